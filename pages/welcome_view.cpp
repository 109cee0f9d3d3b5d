#include "pages/welcome_view.h"

#include "app/main_frame.h"
#include "res/resource.h"

namespace {
const char kWelcomeText[] =
    "This Loader program enables you to upgrade the internal operating software that runs your "
    "Quorvane AVR. Please follow the instructions carefully, and note that the upgrade process "
    "will take about thirty minutes and require easy access to the rear panel of your AVR.";
} // namespace

CQV_UpgraderWelcomeView::CQV_UpgraderWelcomeView()
    : CPageView({IDD_WELCOME, IDC_TITLE, IDC_BODY, PageColors::Plain, true}) {}

void CQV_UpgraderWelcomeView::OnInitialUpdate() {
    CPageView::OnInitialUpdate();
    m_btnContinue.SetFocus();
    ApplyPageFonts();
    m_body.SetWindowText(kWelcomeText);
    SetStepBullets();
    ::SetWindowPos(GetDlgItem(IDC_BULLET_WELCOME), HWND_TOPMOST, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}
