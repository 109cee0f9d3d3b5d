#pragma once
// Tells Windows, while a transfer runs, why the session should not end now:
// the frame refuses to end the session meanwhile, and on Windows Vista and
// later the user sees this reason beside the program's name instead of a
// program that merely does not answer.

#include <windows.h>

class CShutdownBlock {
public:
    // The reason shown for `window` until this object goes.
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

    HWND m_hWnd;
    // Looked up at run time: Windows 2000 and XP lack both calls.
    ReasonDestroyFn m_pfnDestroy = nullptr;
};
