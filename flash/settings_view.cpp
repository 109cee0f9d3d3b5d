#include "flash/settings_view.h"

#include "app/main_frame.h"
#include "res/resource.h"

CQV_SettingsView::CQV_SettingsView()
    : CPageView({IDD_SETTINGS, IDC_TITLE, IDC_BODY, PageColors::Plain, true}) {}

void CQV_SettingsView::OnInitialUpdate() {
    CPageView::OnInitialUpdate();
    m_btnContinue.SetFocus();
    ApplyPageFonts();
    SetStepBullets();
}
