#include "components/cgprobe/registration.h"

#include "components/cgprobe/cgprobe.h"
#include "components/cgprobe/com_object.h"

#include <olectl.h>

#include <string>

namespace cgprobe {

namespace {

struct ClassEntry {
    const CLSID* clsid;
    const char* progId;
    const char* name;
};

const ClassEntry kClasses[] = {
    {&CLSID_GProbeEngine, "CGProbe.GProbeEngine", "CGProbe engine"},
    {&CLSID_Buffer, "CGProbe.Buffer", "CGProbe memory image"},
};

constexpr WORD kTypeLibMajor = 5;
constexpr WORD kTypeLibMinor = 7;

std::string GuidText(const GUID& guid) {
    wchar_t wide[40] = L"";
    StringFromGUID2(guid, wide, 40);
    std::string text;
    for (const wchar_t* c = wide; *c != L'\0'; ++c) {
        text += char(*c);
    }
    return text;
}

// Writes the default value (name empty) or a named value of a key under
// HKEY_CLASSES_ROOT, creating the key. Returns the registry's error code.
LONG SetValue(const std::string& key, const char* name, const std::string& value) {
    HKEY handle = nullptr;
    LONG result =
        RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_SET_VALUE, nullptr, &handle, nullptr);
    if (result != ERROR_SUCCESS) {
        return result;
    }
    result = RegSetValueExA(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                            DWORD(value.size() + 1));
    RegCloseKey(handle);
    return result;
}

// Deletes a key under HKEY_CLASSES_ROOT with everything below it.
LONG DeleteTree(const std::string& key) {
    HKEY handle = nullptr;
    LONG result = RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0,
                                KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE, &handle);
    if (result == ERROR_FILE_NOT_FOUND) {
        return ERROR_SUCCESS;
    }
    if (result != ERROR_SUCCESS) {
        return result;
    }
    char child[256];
    for (;;) {
        DWORD length = sizeof child;
        result = RegEnumKeyExA(handle, 0, child, &length, nullptr, nullptr, nullptr, nullptr);
        if (result != ERROR_SUCCESS) {
            break;
        }
        result = DeleteTree(key + "\\" + child);
        if (result != ERROR_SUCCESS) {
            RegCloseKey(handle);
            return result;
        }
    }
    RegCloseKey(handle);
    result = RegDeleteKeyA(HKEY_CLASSES_ROOT, key.c_str());
    return result == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : result;
}

// Access denied is the user's lack of rights and reported as such; any other
// failure of a part is reported as that part's failure.
HRESULT PartResult(LONG error, HRESULT partFailure) {
    if (error == ERROR_SUCCESS) {
        return S_OK;
    }
    return error == ERROR_ACCESS_DENIED ? E_ACCESSDENIED : partFailure;
}

LONG RegisterClass(const ClassEntry& entry, const std::string& modulePath) {
    const std::string clsid = GuidText(*entry.clsid);
    const std::string key = "CLSID\\" + clsid;
    const std::string libid = GuidText(LIBID_CGProbeLib);
    const struct {
        std::string key;
        const char* name;
        std::string value;
    } values[] = {
        {key, nullptr, entry.name},
        {key + "\\InprocServer32", nullptr, modulePath},
        {key + "\\InprocServer32", "ThreadingModel", "Apartment"},
        {key + "\\ProgID", nullptr, entry.progId},
        {key + "\\TypeLib", nullptr, libid},
        {key + "\\Version", nullptr, "5.7"},
        {entry.progId, nullptr, entry.name},
        {std::string(entry.progId) + "\\CLSID", nullptr, clsid},
    };
    for (const auto& value : values) {
        const LONG result = SetValue(value.key, value.name, value.value);
        if (result != ERROR_SUCCESS) {
            return result;
        }
    }
    return ERROR_SUCCESS;
}

HRESULT RegisterTypeLibrary(const std::string& modulePath) {
    const std::wstring path = WideFromAnsi(modulePath);
    ITypeLib* library = nullptr;
    if (FAILED(LoadTypeLibEx(path.c_str(), REGKIND_NONE, &library))) {
        return SELFREG_E_TYPELIB;
    }
    const HRESULT hr = RegisterTypeLib(library, const_cast<LPOLESTR>(path.c_str()), nullptr);
    library->Release();
    if (SUCCEEDED(hr)) {
        return S_OK;
    }
    return hr == E_ACCESSDENIED ? E_ACCESSDENIED : SELFREG_E_TYPELIB;
}

} // namespace

HRESULT RegisterServer() {
    const std::string modulePath = ModulePath();
    if (modulePath.empty()) {
        return SELFREG_E_CLASS;
    }
    for (const ClassEntry& entry : kClasses) {
        const HRESULT hr = PartResult(RegisterClass(entry, modulePath), SELFREG_E_CLASS);
        if (FAILED(hr)) {
            return hr;
        }
    }
    return RegisterTypeLibrary(modulePath);
}

HRESULT UnregisterServer() {
    for (const ClassEntry& entry : kClasses) {
        for (const std::string& key :
             {"CLSID\\" + GuidText(*entry.clsid), std::string(entry.progId)}) {
            const HRESULT hr = PartResult(DeleteTree(key), SELFREG_E_CLASS);
            if (FAILED(hr)) {
                return hr;
            }
        }
    }
    const SYSKIND system = sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32;
    BSTR registeredPath = nullptr;
    if (FAILED(QueryPathOfRegTypeLib(LIBID_CGProbeLib, kTypeLibMajor, kTypeLibMinor, LOCALE_NEUTRAL,
                                     &registeredPath))) {
        return S_OK;
    }
    SysFreeString(registeredPath);
    const HRESULT hr =
        UnRegisterTypeLib(LIBID_CGProbeLib, kTypeLibMajor, kTypeLibMinor, LOCALE_NEUTRAL, system);
    if (SUCCEEDED(hr)) {
        return S_OK;
    }
    return hr == E_ACCESSDENIED ? E_ACCESSDENIED : SELFREG_E_TYPELIB;
}

} // namespace cgprobe
