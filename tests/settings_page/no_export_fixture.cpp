// A library of the engine's name that has no registration export.
#include <windows.h>

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() {
    return S_OK;
}
