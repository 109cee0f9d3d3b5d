#pragma once
// Self-registration: the two classes with their ProgIDs, and the type
// library, in the machine's classes, or in the current user's own classes
// when the machine's cannot be written (a user who is not an administrator,
// or not elevated).

#include <objbase.h>

namespace cgprobe {

// S_OK; E_ACCESSDENIED when the user may write neither the machine's nor
// the own classes; SELFREG_E_CLASS or SELFREG_E_TYPELIB when that part fails
// otherwise.
HRESULT RegisterServer();
// Removes what RegisterServer wrote, from both places; keys already gone are
// no failure.
HRESULT UnregisterServer();

} // namespace cgprobe
