#pragma once
// Video upgrade page: proves that the unit answers on the chosen port, then
// writes the video image through the engine on a worker thread while the log
// box shows the engine's texts and a timer moves the progress bar.

#include "app/page_view.h"

#include <optional>
#include <string>

class CQV_TesselUpgradeView : public CPageView {
public:
    CQV_TesselUpgradeView();

protected:
    void DoDataExchange() override;
    void OnInitialUpdate() override;
    bool OnCommand(UINT nId, UINT nCode) override;
    void OnTimer(UINT_PTR nIdEvent) override;

    void OnUpgrade();
    bool RunVideoUpgrade();
    bool TestUnitResponse();

    void AppendLog(const std::string& text);
    void ResetProgress();
    void PumpMessages();

private:
    // One pass of the poll loop: the mailbox's text, when new, goes to the log.
    void TakeNewStatus(std::string& strCurrentStatus, std::string& strPreviousStatus);
    // Sleeps until a text is posted, the worker ends or a message arrives.
    void WaitForNews();
    void OnUpgradeSetFocus() { m_btnUpgrade.ShowFocus(nullptr); }
    void OnUpgradeKillFocus() { m_btnUpgrade.HideFocus(nullptr); }

    CWnd m_progress;
    UINT_PTR m_nTimerId = 0;
    CWnd m_log;
    CRoundButton2 m_btnUpgrade;
    CButton m_btnDebug;
    // The exit code of a quit message the pump took from the queue; it is
    // posted again once the attempt is over.
    std::optional<WPARAM> m_quitCode;
};
