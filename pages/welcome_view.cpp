#include "pages/welcome_view.h"

#include "app/main_frame.h"
#include "res/resource.h"

CQV_UpgraderWelcomeView::CQV_UpgraderWelcomeView()
    : CPageView({IDD_WELCOME, IDC_TITLE, IDC_BODY, PageColors::Plain, true}) {}

void CQV_UpgraderWelcomeView::OnInitialUpdate() {
    CPageView::OnInitialUpdate();
    m_btnContinue.SetFocus();
    ApplyPageFonts();
    SetStepBullets();
    ::SetWindowPos(GetDlgItem(IDC_BULLET_WELCOME), HWND_TOPMOST, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}
