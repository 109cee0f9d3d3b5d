#include "flash/keep_awake.h"

namespace {
FARPROC FindKernelExport(const char* name) {
    HMODULE kernel = ::GetModuleHandleA("kernel32.dll");
    return kernel != nullptr ? ::GetProcAddress(kernel, name) : nullptr;
}
} // namespace

CKeepSystemAwake::CKeepSystemAwake()
    : m_pfnSetState(reinterpret_cast<SetExecutionStateFn>(
          reinterpret_cast<void*>(FindKernelExport("SetThreadExecutionState")))) {
    if (m_pfnSetState != nullptr) {
        m_pfnSetState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
    }
}

CKeepSystemAwake::~CKeepSystemAwake() {
    if (m_pfnSetState != nullptr) {
        m_pfnSetState(ES_CONTINUOUS);
    }
}
