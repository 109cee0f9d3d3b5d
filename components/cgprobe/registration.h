#pragma once
// Self-registration: the two classes with their ProgIDs, and the type
// library, under HKEY_CLASSES_ROOT.

#include <objbase.h>

namespace cgprobe {

// S_OK; E_ACCESSDENIED when the user may not write the keys;
// SELFREG_E_CLASS or SELFREG_E_TYPELIB when that part fails otherwise.
HRESULT RegisterServer();
// Removes what RegisterServer wrote; keys already gone are no failure.
HRESULT UnregisterServer();

} // namespace cgprobe
