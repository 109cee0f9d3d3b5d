// "CGProbe 5.7.0.1.dll": the video engine's in-process COM server.
#include "components/cgprobe/class_factory.h"
#include "components/cgprobe/com_object.h"
#include "components/cgprobe/notes.h"
#include "components/cgprobe/registration.h"

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    // Keep the work here small: DllMain runs under the loader lock, where loading libraries or
    // calling COM can deadlock.
    if (reason == DLL_PROCESS_ATTACH) {
        cgprobe::SetModuleHandle(instance);
    }
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
    return cgprobe::GetClassObject(clsid, iid, object);
}

STDAPI DllCanUnloadNow() {
    // S_FALSE keeps COM from unloading code that live objects still need.
    return cgprobe::ModuleInUse() ? S_FALSE : S_OK;
}

STDAPI DllRegisterServer() {
    return cgprobe::RegisterServer();
}

STDAPI DllUnregisterServer() {
    return cgprobe::UnregisterServer();
}

// Null turns the notes off; a writer must stay callable until it is replaced.
void __cdecl SetLogWriter(CgpLogWriterFn writer) {
    cgprobe::SetNoteWriter(writer);
}
}
