#pragma once
// A failed engine call as the video flashing engine sees it: the HRESULT and
// the failing object's error description, and the helpers that raise it.

#include "framework/com.h"

#include <oleauto.h>

#include <string>

struct ComError {
    HRESULT hr;
    // The failing object's error information, in the ANSI code page; empty
    // when the object gives none.
    std::string description;
};

// The description the object set for a failure of `iid`, read only when the
// object says it supports error information for that interface.
std::string ErrorDescription(IUnknown* object, REFIID iid);

// Raises a ComError when `hr` is a failure code of a call on `object`.
template <typename Interface> void CheckCall(HRESULT hr, Interface* object, REFIID iid) {
    if (FAILED(hr)) {
        throw ComError{hr, ErrorDescription(object, iid)};
    }
}

// A BSTR made from ANSI text, freed with the guard.
class ScopedBstr {
public:
    explicit ScopedBstr(const std::string& text);
    ScopedBstr(const ScopedBstr&) = delete;
    ScopedBstr& operator=(const ScopedBstr&) = delete;
    ~ScopedBstr() { ::SysFreeString(m_bstr); }
    BSTR Get() const { return m_bstr; }

private:
    BSTR m_bstr;
};

// Creates an object from its ProgID with no outer object and CLSCTX_ALL;
// returns the HRESULT of the first step that fails.
HRESULT CreateFromProgId(const wchar_t* progId, REFIID iid, void** object);
