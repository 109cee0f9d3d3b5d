#pragma once
// A client of the video engine that knows only its published contract: the
// ProgIDs, the interface identifiers as text, and that method n of an
// interface is the n-th entry of its table after the three IUnknown and four
// IDispatch entries (index 6 + n). It uses no header of the engine.

#include "framework/com.h"

#include <objbase.h>
#include <oleauto.h>

#include <string>

namespace slot {

const wchar_t kEngineProgId[] = L"CGProbe.GProbeEngine";
const wchar_t kBufferProgId[] = L"CGProbe.Buffer";
const wchar_t kEngineIid[] = L"{F53D8E52-A5E9-42D1-912C-FA25C2C79ACE}";
const wchar_t kBufferIid[] = L"{0B3EEBEC-D920-4C8B-88CF-50C4F8E05350}";
const wchar_t kOptionsIid[] = L"{01755F82-3A1D-49CC-99E6-4584489E7210}";
const wchar_t kInterpreterIid[] = L"{E0585ACF-D307-4D37-908A-A4CE0B05C4A1}";

inline IID Iid(const wchar_t* text) {
    IID iid = {};
    IIDFromString(const_cast<LPOLESTR>(text), &iid);
    return iid;
}

// Calls method `n` of `object` with the given arguments.
template <typename... Args> HRESULT Call(IUnknown* object, int n, Args... args) {
    using Method = HRESULT(STDMETHODCALLTYPE*)(IUnknown*, Args...);
    void** table = *reinterpret_cast<void***>(object);
    return reinterpret_cast<Method>(table[6 + n])(object, args...);
}

using Ref = ComPtr<IUnknown>;

// Creates an object as the program does: ProgID to class identifier, then
// creation with CLSCTX_ALL and the interface.
inline HRESULT Create(const wchar_t* progId, const wchar_t* iid, Ref& object) {
    CLSID clsid;
    const HRESULT hr = CLSIDFromProgID(progId, &clsid);
    if (FAILED(hr)) {
        return hr;
    }
    return CoCreateInstance(clsid, nullptr, CLSCTX_ALL, Iid(iid), object.OutVoid());
}

// A BSTR made from ANSI text, freed at the end of the full expression.
class Text {
public:
    explicit Text(const std::string& text) {
        std::wstring wide(text.begin(), text.end());
        m_bstr = SysAllocString(wide.c_str());
    }
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    ~Text() { SysFreeString(m_bstr); }
    operator BSTR() const { return m_bstr; }

private:
    BSTR m_bstr;
};

// The description of the error information the object left for a failed
// call of interface `iid`, checked the way automation clients check it;
// "(no error information)" when there is none.
inline std::string ErrorDescription(IUnknown* object, const wchar_t* iid) {
    ISupportErrorInfo* support = nullptr;
    if (FAILED(object->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)))) {
        return "(no ISupportErrorInfo)";
    }
    const HRESULT supported = support->InterfaceSupportsErrorInfo(Iid(iid));
    support->Release();
    IErrorInfo* info = nullptr;
    if (supported != S_OK || GetErrorInfo(0, &info) != S_OK || info == nullptr) {
        return "(no error information)";
    }
    BSTR description = nullptr;
    info->GetDescription(&description);
    info->Release();
    std::string text;
    const UINT length = SysStringLen(description);
    if (length > 0) {
        text.resize(
            WideCharToMultiByte(CP_ACP, 0, description, int(length), nullptr, 0, nullptr, nullptr));
        WideCharToMultiByte(CP_ACP, 0, description, int(length), &text[0], int(text.size()),
                            nullptr, nullptr);
    }
    SysFreeString(description);
    return text;
}

} // namespace slot
