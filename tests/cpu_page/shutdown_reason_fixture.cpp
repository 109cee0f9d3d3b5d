// A stand-in (never shipped) for the two calls of user32.dll that give
// Windows a reason not to end the session now; the page's transfer looks
// them up here when a test says so. It keeps what it was told, for the test
// to read back through FixtureShutdownReason. Its .def file exports the
// stand-ins under the names of the calls.
#include <windows.h>

#include <string>

namespace {
HWND g_window = nullptr;
std::wstring g_reason;
bool g_active = false;
int g_created = 0;
} // namespace

extern "C" {

BOOL WINAPI StandInReasonCreate(HWND window, LPCWSTR reason) {
    g_window = window;
    g_reason = reason != nullptr ? reason : L"";
    g_active = true;
    ++g_created;
    return TRUE;
}

BOOL WINAPI StandInReasonDestroy(HWND window) {
    if (!g_active || window != g_window) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    g_active = false;
    return TRUE;
}

// The window and reason given last, whether the reason is still in force,
// and how often one was given.
void WINAPI FixtureShutdownReason(HWND* window, const wchar_t** reason, BOOL* active,
                                  int* created) {
    *window = g_window;
    *reason = g_reason.c_str();
    *active = g_active ? TRUE : FALSE;
    *created = g_created;
}
}
