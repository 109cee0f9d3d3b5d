#include "flash/transfer_page_view.h"

#include "res/resource.h"

#include <commctrl.h>

#include <string>

void CTransferPageView::DoDataExchange() {
    CPageView::DoDataExchange();
    BindControl(IDC_PROGRESS, m_progress);
    BindControl(IDC_LOG, m_log);
}

void CTransferPageView::AppendLog(const char* text) {
    const std::string all = m_log.GetWindowText() + text;
    m_log.SetWindowText(all.c_str());
    ::UpdateWindow(m_log.m_hWnd);
    Invalidate(true);
}

void CTransferPageView::ResetProgress() {
    SetProgress(0);
    m_log.SetWindowText("");
}

void CTransferPageView::SetProgress(int position) {
    m_progress.SendMessage(PBM_SETPOS, static_cast<WPARAM>(position));
}

void CTransferPageView::PumpMessages() {
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // The program's own message loop must still see it and end.
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
}
