#include "app/keep_awake.h"

namespace {
// Looked up at run time: the call may be missing from the running Windows.
void SetExecutionState(EXECUTION_STATE state) {
    using SetExecutionStateFn = EXECUTION_STATE(WINAPI*)(EXECUTION_STATE);
    HMODULE kernel = ::GetModuleHandleA("kernel32.dll");
    const auto set = kernel != nullptr
                         ? reinterpret_cast<SetExecutionStateFn>(reinterpret_cast<void*>(
                               ::GetProcAddress(kernel, "SetThreadExecutionState")))
                         : nullptr;
    if (set != nullptr) {
        set(state);
    }
}
} // namespace

int CKeepSystemAwake::s_nHolds = 0;

CKeepSystemAwake::CKeepSystemAwake() {
    if (s_nHolds++ == 0) {
        SetExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
    }
}

CKeepSystemAwake::~CKeepSystemAwake() {
    if (--s_nHolds == 0) {
        SetExecutionState(ES_CONTINUOUS);
    }
}
