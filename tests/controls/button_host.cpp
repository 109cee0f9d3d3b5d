/*
 * Registers a window class, opens a visible top-level window and makes it the parent of BUTTON
 * controls, so that they receive real Windows messages. Create has to succeed before AddButton,
 * because the children take m_hWnd as their parent. Their notifications come back through
 * WindowProc, which turns focus changes into calls on the button object and leaves the other
 * commands to Default.
 */
#include "tests/controls/button_host.h"

#include "controls/round_button.h"

namespace {
const char kHostClass[] = "QV.ButtonHost";
}

ButtonHost::~ButtonHost() {
    DestroyWindow();
}

bool ButtonHost::Create() {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = &CWnd::StaticWindowProc;
    wc.hInstance = ::GetModuleHandleA(nullptr);
    wc.hCursor = ::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.hbrBackground = static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = kHostClass;
    // The class stays registered after a host window is gone, so a second host in the same process
    // finds it there, and that counts as success.
    if (::RegisterClassA(&wc) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        return false;
    }
    HWND hWnd =
        ::CreateWindowExA(0, kHostClass, "round button host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40,
                          40, 320, 200, nullptr, nullptr, wc.hInstance, this);
    if (hWnd == nullptr) {
        return false;
    }
    ::SetForegroundWindow(hWnd);
    PumpPending();
    return true;
}

HWND ButtonHost::AddButton(UINT id, const char* text, int width, int height, DWORD style) {
    return ::CreateWindowExA(0, "BUTTON", text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, 10, 10,
                             width, height, m_hWnd, reinterpret_cast<HMENU>(id),
                             ::GetModuleHandleA(nullptr), nullptr);
}

LRESULT ButtonHost::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && m_bFocusHandlers) {
        // A child that is no CRoundButton2 gives null here, and its notification goes on to
        // Default.
        auto* button = dynamic_cast<CRoundButton2*>(FromHandle(reinterpret_cast<HWND>(lParam)));
        if (button != nullptr && HIWORD(wParam) == BN_SETFOCUS) {
            button->ShowFocus(nullptr);
            return 0;
        }
        if (button != nullptr && HIWORD(wParam) == BN_KILLFOCUS) {
            button->HideFocus(nullptr);
            return 0;
        }
    }
    if (message == WM_CTLCOLORBTN) {
        return reinterpret_cast<LRESULT>(::GetStockObject(WHITE_BRUSH));
    }
    return Default(message, wParam, lParam);
}

void PumpPending() {
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
}
