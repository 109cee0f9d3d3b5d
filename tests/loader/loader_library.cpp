/*
 * Loads the DLL by its full path beside the running program and looks up three exports by name. If
 * loading fails the pointers stay null, so callers check them before use; once the destructor has
 * unloaded the DLL they must not be called.
 */
#include "tests/loader/loader_library.h"

std::string programFolder() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, length);
    return folder.substr(0, folder.find_last_of('\\'));
}

LoaderLibrary::LoaderLibrary() {
    module = LoadLibraryA((programFolder() + "\\QV_MCULoader.dll").c_str());
    if (module == nullptr)
        return;
    consoleMain = reinterpret_cast<QvConsoleMainFn>(
        reinterpret_cast<void*>(GetProcAddress(module, "console_main")));
    getPercentComplete = reinterpret_cast<QvGetPercentCompleteFn>(
        reinterpret_cast<void*>(GetProcAddress(module, "GetPercentComplete")));
    setPercentComplete = reinterpret_cast<QvSetPercentCompleteFn>(
        reinterpret_cast<void*>(GetProcAddress(module, "SetPercentComplete")));
}

LoaderLibrary::~LoaderLibrary() {
    if (module != nullptr)
        FreeLibrary(module);
}
