/*
 * Helpers around COM calls: they fetch the text that goes with an object's error, turn a narrow
 * string into a BSTR and create an object from its ProgID. Narrow text is in the ANSI code page,
 * so characters it lacks do not survive ToAnsi.
 */
#include "flash/com_error.h"

#include <vector>

namespace {
std::string ToAnsi(const wchar_t* text) {
    if (text == nullptr || *text == L'\0') {
        return std::string();
    }
    int size = ::WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    // With a length of -1 the size includes the final NUL: 1 means an empty text, 0 a failure.
    if (size <= 1) {
        return std::string();
    }
    std::vector<char> ansi(static_cast<size_t>(size));
    ::WideCharToMultiByte(CP_ACP, 0, text, -1, ansi.data(), size, nullptr, nullptr);
    return std::string(ansi.data());
}
} // namespace

std::string ErrorDescription(IUnknown* object, REFIID iid) {
    if (object == nullptr) {
        return std::string();
    }
    ComPtr<ISupportErrorInfo> support;
    if (FAILED(object->QueryInterface(IID_ISupportErrorInfo, support.OutVoid())) ||
        support->InterfaceSupportsErrorInfo(iid) != S_OK) {
        return std::string();
    }
    ComPtr<IErrorInfo> info;
    // This takes the error object away from the calling thread, so ask once, on the thread of the
    // failed call and straight after it.
    if (::GetErrorInfo(0, info.Out()) != S_OK || !info) {
        return std::string();
    }
    BSTR description = nullptr;
    std::string text;
    if (SUCCEEDED(info->GetDescription(&description))) {
        text = ToAnsi(description);
    }
    ::SysFreeString(description);
    return text;
}

ScopedBstr::ScopedBstr(const std::string& text) : m_bstr(nullptr) {
    int size = ::MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    // At least one zero character, so a failed conversion still gives SysAllocString a terminated,
    // empty string.
    std::vector<wchar_t> wide(static_cast<size_t>(size > 0 ? size : 1), L'\0');
    if (size > 0) {
        ::MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), size);
    }
    m_bstr = ::SysAllocString(wide.data());
}

HRESULT CreateFromProgId(const wchar_t* progId, REFIID iid, void** object) {
    CLSID clsid;
    HRESULT hr = ::CLSIDFromProgID(progId, &clsid);
    if (hr != S_OK) {
        return hr;
    }
    return ::CoCreateInstance(clsid, nullptr, CLSCTX_ALL, iid, object);
}
