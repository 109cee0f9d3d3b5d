#include "flash/transfer_page_view.h"

#include "app/upgrade_log.h"
#include "framework/scoped.h"
#include "framework/win_app.h"
#include "portable/log_lines.h"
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

std::string CTransferPageView::FitToLog(const std::string& text) const {
    RECT area = {};
    m_log.SendMessage(EM_GETRECT, 0, reinterpret_cast<LPARAM>(&area));
    const LONG width = area.right - area.left;
    ScopedMemoryDc dc(::CreateCompatibleDC(nullptr));
    if (!dc.IsValid() || width <= 0) {
        return text;
    }
    ScopedSelect font(dc, reinterpret_cast<HFONT>(m_log.SendMessage(WM_GETFONT)));
    // The text goes on with the log's last line.
    const std::string shown = m_log.GetWindowText();
    const std::size_t lastLine = shown.rfind('\n');
    return BreakLongLines(
        text,
        [&dc, width](const std::string& line) {
            SIZE size = {};
            ::GetTextExtentPoint32A(dc, line.c_str(), static_cast<int>(line.size()), &size);
            return size.cx <= width;
        },
        lastLine == std::string::npos ? shown : shown.substr(lastLine + 1));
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
