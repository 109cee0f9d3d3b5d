#include "app/shutdown_block.h"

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

int CShutdownBlock::s_nHolds = 0;
HWND CShutdownBlock::s_hWnd = nullptr;
CShutdownBlock::ReasonDestroyFn CShutdownBlock::s_pfnDestroy = nullptr;

CShutdownBlock::CShutdownBlock(HWND window) {
    if (s_nHolds++ > 0) {
        return;
    }
    s_hWnd = window;
    const auto create = FindCall<ReasonCreateFn>("ShutdownBlockReasonCreate");
    const auto destroy = FindCall<ReasonDestroyFn>("ShutdownBlockReasonDestroy");
    if (create != nullptr && destroy != nullptr && create(window, kReason)) {
        s_pfnDestroy = destroy;
    }
}

CShutdownBlock::~CShutdownBlock() {
    if (--s_nHolds > 0) {
        return;
    }
    if (s_pfnDestroy != nullptr) {
        s_pfnDestroy(s_hWnd);
    }
    s_pfnDestroy = nullptr;
    s_hWnd = nullptr;
}

void CShutdownBlock::LookUpIn(HMODULE module) {
    g_hApiModule = module;
}
