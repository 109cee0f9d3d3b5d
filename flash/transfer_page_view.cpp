#include "flash/transfer_page_view.h"

#include "app/upgrade_log.h"
#include "framework/win_app.h"
#include "res/resource.h"

#include <commctrl.h>

#include <string>

void CTransferPageView::DoDataExchange() {
    CPageView::DoDataExchange();
    BindControl(IDC_PROGRESS, m_progress);
    BindControl(IDC_LOG, m_log);
}

void CTransferPageView::AppendLog(const std::string& text) {
    WriteUpgradeLog(text, "Log box: ");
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
    CWinApp::PumpWaitingMessages();
}
