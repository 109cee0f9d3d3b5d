// Stand-ins for the engine library: a DllRegisterServer that answers
// QV_FIXTURE_RESULT, and (with QV_FIXTURE_MARKER) a library that leaves a
// file beside itself when anything loads it.
#include <windows.h>
#include <olectl.h>

#include <string>

#ifdef QV_FIXTURE_MARKER
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        char path[MAX_PATH] = "";
        GetModuleFileNameA(instance, path, MAX_PATH);
        std::string marker = path;
        marker = marker.substr(0, marker.find_last_of('\\')) + "\\loaded.txt";
        HANDLE file = CreateFileA(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
        }
    }
    return TRUE;
}
#endif

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
    return QV_FIXTURE_RESULT;
}
