// The program's entry: the UI thread's COM apartment, the application object
// and the message loop.

#include "app/qv_upgrader_app.h"
#include "framework/com.h"

namespace {
// Constructed before the application object, destroyed after it.
ComApartment g_comApartment;
CQV_UpgraderApp theApp;
} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    CWinApp* app = CurrentApp();
    if (!app->InitInstance()) {
        return 0;
    }
    return app->Run();
}
