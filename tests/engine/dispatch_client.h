#pragma once
// A late-bound client of the video engine: it calls methods by name through
// IDispatch, as scripting clients do.

#include <oaidl.h>
#include <oleauto.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace dispatch {

// A VARIANT that clears itself.
struct Value {
    VARIANT v;
    Value() { VariantInit(&v); }
    explicit Value(long number) : Value() {
        v.vt = VT_I4;
        v.lVal = number;
    }
    explicit Value(const std::string& text) : Value() {
        const std::wstring wide(text.begin(), text.end());
        v.vt = VT_BSTR;
        v.bstrVal = SysAllocString(wide.c_str());
    }
    explicit Value(IDispatch* object) : Value() {
        v.vt = VT_DISPATCH;
        v.pdispVal = object;
        object->AddRef();
    }
    Value(const Value& other) : Value() { VariantCopy(&v, const_cast<VARIANT*>(&other.v)); }
    Value& operator=(const Value&) = delete;
    ~Value() { VariantClear(&v); }
};

struct Outcome {
    HRESULT hr = E_FAIL;
    Value result;
    std::string description; // from EXCEPINFO when the method failed
    SCODE scode = S_OK;
};

// Calls `name` on `object` with the arguments in their declared order.
inline Outcome Invoke(IDispatch* object, const wchar_t* name, std::initializer_list<Value> args) {
    Outcome outcome;
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    outcome.hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(outcome.hr)) {
        return outcome;
    }
    // DISPPARAMS holds the arguments last first.
    std::vector<VARIANT> reversed;
    for (auto it = args.end(); it != args.begin();) {
        --it;
        reversed.push_back(it->v);
    }
    DISPPARAMS params = {reversed.data(), nullptr, UINT(reversed.size()), 0};
    EXCEPINFO exception = {};
    UINT badArgument = 0;
    outcome.hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                                &outcome.result.v, &exception, &badArgument);
    if (outcome.hr == DISP_E_EXCEPTION) {
        if (exception.pfnDeferredFillIn != nullptr) {
            exception.pfnDeferredFillIn(&exception);
        }
        outcome.scode = exception.scode;
        const UINT length = SysStringLen(exception.bstrDescription);
        for (UINT i = 0; i < length; ++i) {
            outcome.description += char(exception.bstrDescription[i]);
        }
        SysFreeString(exception.bstrDescription);
        SysFreeString(exception.bstrSource);
        SysFreeString(exception.bstrHelpFile);
    }
    return outcome;
}

} // namespace dispatch
