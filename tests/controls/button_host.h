#pragma once
// A real top-level window that hosts buttons under test, as a page does: it
// hands WM_DRAWITEM to the button objects (through CWnd) and, when asked to,
// answers their focus notifications with ShowFocus / HideFocus.

#include "framework/wnd.h"

#include <windows.h>

class ButtonHost : public CWnd {
public:
    ButtonHost() = default;
    ~ButtonHost() override;

    bool Create();
    // A child push button with the given style bits, at (10, 10).
    HWND AddButton(UINT id, const char* text, int width, int height,
                   DWORD style = BS_DEFPUSHBUTTON | BS_NOTIFY);
    // Whether BN_SETFOCUS / BN_KILLFOCUS call the button's focus look.
    void SetFocusHandlers(bool on) { m_bFocusHandlers = on; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    bool m_bFocusHandlers = true;
};

// Dispatches every waiting message of this thread.
void PumpPending();
