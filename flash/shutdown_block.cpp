#include "flash/shutdown_block.h"

namespace {
const wchar_t kReason[] = L"Firmware upgrade in progress. Do not turn off the computer.";

HMODULE g_hApiModule = nullptr;

template <typename Fn> Fn FindCall(const char* name) {
    HMODULE module = g_hApiModule != nullptr ? g_hApiModule : ::GetModuleHandleA("user32.dll");
    return module != nullptr
               ? reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name)))
               : nullptr;
}
} // namespace

CShutdownBlock::CShutdownBlock(HWND window) : m_hWnd(window) {
    const auto create = FindCall<ReasonCreateFn>("ShutdownBlockReasonCreate");
    const auto destroy = FindCall<ReasonDestroyFn>("ShutdownBlockReasonDestroy");
    if (create != nullptr && destroy != nullptr && create(m_hWnd, kReason)) {
        m_pfnDestroy = destroy;
    }
}

CShutdownBlock::~CShutdownBlock() {
    if (m_pfnDestroy != nullptr) {
        m_pfnDestroy(m_hWnd);
    }
}

void CShutdownBlock::LookUpIn(HMODULE module) {
    g_hApiModule = module;
}
