/*
 * Shared support for the DLL's COM objects: the module's use count, its path and type library,
 * text conversion between the ANSI code page and UTF-16, and error reporting. CurrentFailure turns
 * the exception being handled into an EngineError; ReportError publishes a description for the
 * calling thread. SetModuleHandle has to run before type information is loaded, because a null
 * handle makes ModulePath name the process's executable instead of the DLL.
 */
#include "components/cgprobe/com_object.h"

#include "image/image.h"
#include "serial/transport.h"
#include "portable/connection_string.h"

#include <cstdio>
#include <new>
#include <vector>

namespace cgprobe {

namespace {

LONG g_moduleRefs = 0;
HMODULE g_module = nullptr;

} // namespace

std::wstring WideFromAnsi(const std::string& text) {
    if (text.empty()) {
        return std::wstring();
    }
    // The first call only measures, the second converts. Empty text has returned already, since
    // the function treats a source length of 0 as an error.
    const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(std::size_t(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), &wide[0], length);
    return wide;
}

void ModuleAddRef() {
    InterlockedIncrement(&g_moduleRefs);
}
void ModuleRelease() {
    InterlockedDecrement(&g_moduleRefs);
}
bool ModuleInUse() {
    // Exchanging 0 for 0 never changes the count; it is an atomic read.
    return InterlockedCompareExchange(&g_moduleRefs, 0, 0) != 0;
}

void SetModuleHandle(HMODULE module) {
    g_module = module;
}

std::string ModulePath() {
    std::vector<char> path(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameA(g_module, path.data(), DWORD(path.size()));
        if (length == 0) {
            return std::string();
        }
        // A truncated path is reported as filling the whole buffer, so only a smaller length is
        // complete. Otherwise the buffer doubles, 260 to 520 to 1040, and the call is repeated.
        if (length < path.size()) {
            return std::string(path.data(), length);
        }
        path.resize(path.size() * 2);
    }
}

HRESULT LoadInterfaceTypeInfo(REFIID iid, ITypeInfo** info) {
    const std::wstring path = WideFromAnsi(ModulePath());
    ITypeLib* library = nullptr;
    HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, &library);
    if (FAILED(hr)) {
        return hr;
    }
    ITypeInfo* found = nullptr;
    hr = library->GetTypeInfoOfGuid(iid, &found);
    library->Release();
    if (FAILED(hr)) {
        return hr;
    }
    // A dual interface is found as its dispatch description; calls go
    // through the interface table described by its vtable twin.
    HREFTYPE vtable = 0;
    // Index -1 asks for the other half of a dual interface. The caller gets one reference either
    // way: to the twin, with `found` released, or to `found` itself if there is no twin.
    if (SUCCEEDED(found->GetRefTypeOfImplType(UINT(-1), &vtable)) &&
        SUCCEEDED(found->GetRefTypeInfo(vtable, info))) {
        found->Release();
        return S_OK;
    }
    *info = found;
    return S_OK;
}

// Returns `code` even when the error object cannot be made, so the caller loses at most the
// description.
HRESULT ReportError(REFIID iid, const char* source, HRESULT code, const std::string& description) {
    ICreateErrorInfo* create = nullptr;
    if (SUCCEEDED(CreateErrorInfo(&create))) {
        const std::wstring wideSource = WideFromAnsi(source);
        const std::wstring wideDescription = WideFromAnsi(description);
        create->SetGUID(iid);
        create->SetSource(const_cast<LPOLESTR>(wideSource.c_str()));
        create->SetDescription(const_cast<LPOLESTR>(wideDescription.c_str()));
        IErrorInfo* info = nullptr;
        if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
            SetErrorInfo(0, info);
            info->Release();
        }
        create->Release();
    }
    return code;
}

// Call only from within a catch handler: the bare `throw` needs an exception in flight and
// otherwise terminates the process. The std::exception handler must stay behind the specific ones,
// or it would take those derived from it.
EngineError CurrentFailure() {
    try {
        throw;
    } catch (const EngineError& error) {
        return error;
    } catch (const ConnectionStringError& error) {
        return EngineError(CGP_E_CONNECTION_STRING, error.what());
    } catch (const qvlink::ImageError& error) {
        return EngineError(CGP_E_FILE, error.what());
    } catch (const qvlink::LinkError& error) {
        return EngineError(CGP_E_LINK, error.what());
    } catch (const std::bad_alloc&) {
        return EngineError(E_OUTOFMEMORY, "The engine ran out of memory.");
    } catch (const std::exception& error) {
        return EngineError(E_FAIL, std::string("Internal engine error: ") + error.what());
    } catch (...) {
        return EngineError(E_FAIL, "Internal engine error.");
    }
}

std::string Hex(unsigned long value) {
    // Ten characters and the terminator fit, as long has 32 bits on Windows; 26 becomes
    // 0x0000001A.
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", value);
    return text;
}

std::string AnsiFromBstr(BSTR text) {
    // A null BSTR has length 0, so it reads as empty text.
    const UINT length = SysStringLen(text);
    if (length == 0) {
        return std::string();
    }
    const int size =
        WideCharToMultiByte(CP_ACP, 0, text, int(length), nullptr, 0, nullptr, nullptr);
    std::string ansi(std::size_t(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, int(length), &ansi[0], size, nullptr, nullptr);
    return ansi;
}

// The caller owns the result and frees it with SysFreeString. Failure throws, so null is never
// returned.
BSTR BstrFromAnsi(const std::string& text) {
    const std::wstring wide = WideFromAnsi(text);
    BSTR result = SysAllocStringLen(wide.data(), UINT(wide.size()));
    if (result == nullptr) {
        throw EngineError(E_OUTOFMEMORY, "The engine ran out of memory.");
    }
    return result;
}

} // namespace cgprobe
