#pragma once
// Tells Windows why the session should not end now, while a transfer runs
// and over the whole span in which the unit is half upgraded: the frame
// refuses to end the session meanwhile, and on Windows Vista and later the
// user sees this reason beside the program's name instead of a program that
// merely does not answer.
//
// Holds nest, all for the one main window: the first one gives the reason,
// the last one to go takes it back, so that a transfer inside the span does
// not take back the span's reason.

#include <windows.h>

class CShutdownBlock {
public:
    // The reason shown for `window` until the last hold goes.
    explicit CShutdownBlock(HWND window);
    CShutdownBlock(const CShutdownBlock&) = delete;
    CShutdownBlock& operator=(const CShutdownBlock&) = delete;
    ~CShutdownBlock();

    // Where the two calls are looked up: user32.dll unless a test gives a
    // module of its own; null goes back to user32.dll.
    static void LookUpIn(HMODULE module);

private:
    using ReasonCreateFn = BOOL(WINAPI*)(HWND, LPCWSTR);
    using ReasonDestroyFn = BOOL(WINAPI*)(HWND);

    static int s_nHolds;
    static HWND s_hWnd;
    // Looked up at run time: Windows 2000 and XP lack both calls. Null
    // while no reason is given.
    static ReasonDestroyFn s_pfnDestroy;
};
