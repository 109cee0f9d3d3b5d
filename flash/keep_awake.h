#pragma once
// Keeps Windows from sleeping while a transfer runs: a unit that loses power
// or link in the middle of a write is the one disaster of an upgrade.

#include <windows.h>

class CKeepSystemAwake {
public:
    // Asks Windows to keep the system running until this object goes.
    CKeepSystemAwake();
    CKeepSystemAwake(const CKeepSystemAwake&) = delete;
    CKeepSystemAwake& operator=(const CKeepSystemAwake&) = delete;
    // Lets the system sleep again as it likes.
    ~CKeepSystemAwake();

private:
    using SetExecutionStateFn = EXECUTION_STATE(WINAPI*)(EXECUTION_STATE);
    // Looked up at run time: the call may be missing from the running Windows.
    SetExecutionStateFn m_pfnSetState;
};
