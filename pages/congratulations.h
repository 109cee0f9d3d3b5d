#pragma once
// Congratulations page: the last step. It lets the window close again and
// tells the user to restore their settings.

#include "app/page_view.h"
#include "framework/scoped.h"

class CQV_Congratulations : public CPageView {
public:
    CQV_Congratulations();

protected:
    void DoDataExchange() override;
    void OnInitialUpdate() override;

private:
    CStatic m_congrats;
    // Label 1107 draws with it for as long as the page is shown.
    CFont m_fontCongrats;
};
