#pragma once
// What every engine object shares: the module's object count, IUnknown with
// a real reference count, IDispatch served from the engine's type library,
// ISupportErrorInfo, and the turning of failures into HRESULTs with error
// information.

#include "components/cgprobe/engine_error.h"

#include <oaidl.h>
#include <objbase.h>
#include <oleauto.h>

#include <string>

namespace cgprobe {

// Live objects and server locks, for DllCanUnloadNow.
void ModuleAddRef();
void ModuleRelease();
bool ModuleInUse();

// The full path of the engine's DLL.
std::string ModulePath();
void SetModuleHandle(HMODULE module);

// The type information of one of the engine's interfaces, from the type
// library the DLL carries.
HRESULT LoadInterfaceTypeInfo(REFIID iid, ITypeInfo** info);

// Sets the thread's COM error information and returns `code`.
HRESULT ReportError(REFIID iid, const char* source, HRESULT code, const std::string& description);

// Runs `body`; a thrown failure becomes its HRESULT with error information.
template <typename Body> HRESULT Guarded(REFIID iid, const char* source, Body&& body) noexcept {
    try {
        body();
        return S_OK;
    } catch (...) {
        const EngineError error = CurrentFailure();
        return ReportError(iid, source, error.Code(), error.what());
    }
}

// Text conversions between the ANSI code page and UTF-16.
std::wstring WideFromAnsi(const std::string& text);
std::string AnsiFromBstr(BSTR text);
// Throws E_OUTOFMEMORY.
BSTR BstrFromAnsi(const std::string& text);

template <typename Interface> class DualObject : public Interface, public ISupportErrorInfo {
public:
    DualObject(const IID& iid, const char* source) : m_iid(iid), m_source(source) {
        ModuleAddRef();
    }
    DualObject(const DualObject&) = delete;
    DualObject& operator=(const DualObject&) = delete;
    virtual ~DualObject() {
        if (m_typeInfo != nullptr) {
            m_typeInfo->Release();
        }
        ModuleRelease();
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
            IsEqualIID(riid, m_iid)) {
            *object = static_cast<Interface*>(this);
        } else if (IsEqualIID(riid, IID_ISupportErrorInfo)) {
            *object = static_cast<ISupportErrorInfo*>(this);
        } else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(InterlockedIncrement(&m_refs)); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG left = InterlockedDecrement(&m_refs);
        if (left == 0) {
            delete this;
        }
        return ULONG(left);
    }

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (count == nullptr) {
            return E_POINTER;
        }
        *count = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
        if (info == nullptr) {
            return E_POINTER;
        }
        *info = nullptr;
        if (index != 0) {
            return DISP_E_BADINDEX;
        }
        const HRESULT hr = TypeInfo();
        if (SUCCEEDED(hr)) {
            m_typeInfo->AddRef();
            *info = m_typeInfo;
        }
        return hr;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID,
                                            DISPID* ids) override {
        if (!IsEqualIID(riid, IID_NULL)) {
            return DISP_E_UNKNOWNINTERFACE;
        }
        const HRESULT hr = TypeInfo();
        return FAILED(hr) ? hr : DispGetIDsOfNames(m_typeInfo, names, count, ids);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* exception,
                                     UINT* badArgument) override {
        if (!IsEqualIID(riid, IID_NULL)) {
            return DISP_E_UNKNOWNINTERFACE;
        }
        const HRESULT hr = TypeInfo();
        if (FAILED(hr)) {
            return hr;
        }
        return m_typeInfo->Invoke(static_cast<Interface*>(this), id, flags, params, result,
                                  exception, badArgument);
    }

    HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) override {
        return IsEqualIID(riid, m_iid) ? S_OK : S_FALSE;
    }

protected:
    template <typename Body> HRESULT Call(Body&& body) noexcept {
        return Guarded(m_iid, m_source, body);
    }
    // A method the unit cannot serve: E_NOTIMPL with the reason.
    HRESULT NotImplemented(const std::string& reason) noexcept {
        return ReportError(m_iid, m_source, E_NOTIMPL, reason);
    }

private:
    HRESULT TypeInfo() {
        return m_typeInfo != nullptr ? S_OK : LoadInterfaceTypeInfo(m_iid, &m_typeInfo);
    }

    LONG m_refs = 1;
    const IID& m_iid;
    const char* m_source;
    ITypeInfo* m_typeInfo = nullptr;
};

} // namespace cgprobe
