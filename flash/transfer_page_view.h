#pragma once
// What the two transfer pages share: the progress bar 1015, the read-only
// log box 1014, and a message pump that keeps the window alive while a
// handler waits for its worker thread.

#include "app/page_view.h"

#include <string>

class CTransferPageView : public CPageView {
public:
    using CPageView::CPageView;

protected:
    void DoDataExchange() override;

    // Appends text to the log box, repaints it at once and invalidates the
    // whole page. The log box is not scrolled.
    void AppendLog(const std::string& text);
    // Progress bar at 0, log box emptied.
    void ResetProgress();
    // The text, to be appended next, with its lines broken where they would
    // run past the log box's right edge: for the texts the loader and the
    // engine compose.
    std::string FitToLog(const std::string& text) const;
    void SetProgress(int position);
    // Dispatches every message waiting in this thread's queue, never waits;
    // a quit request stays queued for the program's message loop.
    static void PumpMessages();

    CWnd m_progress;
    CWnd m_log;
};
