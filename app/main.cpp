// The program's entry: the UI thread's COM apartment, the application object
// and the message loop.

#include "app/qv_upgrader_app.h"
#include "framework/com.h"

namespace {
// Constructed before the application object, destroyed after it.
ComApartment g_comApartment;
CQV_UpgraderApp theApp;

// Keeps the current directory out of the DLL search for the whole process.
// Windows 2000 lacks SetDllDirectoryA, so it is looked up at run time.
void RemoveCurrentDirectoryFromDllSearch() {
    using SetDllDirectoryFn = BOOL(WINAPI*)(LPCSTR);
    const auto setDllDirectory = reinterpret_cast<SetDllDirectoryFn>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "SetDllDirectoryA")));
    if (setDllDirectory != nullptr) {
        setDllDirectory("");
    }
}
} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    RemoveCurrentDirectoryFromDllSearch();
    CWinApp* app = CurrentApp();
    if (!app->InitInstance()) {
        return 0;
    }
    return app->Run();
}
