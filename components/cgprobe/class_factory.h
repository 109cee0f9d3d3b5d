#pragma once
// The class objects DllGetClassObject hands out.

#include <objbase.h>

namespace cgprobe {

// The class object of "CGProbe.GProbeEngine" or "CGProbe.Buffer".
HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** object);

} // namespace cgprobe
