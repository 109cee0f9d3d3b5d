#include "flash/cpu_upgrade_view.h"

#include "app/main_frame.h"
#include "res/resource.h"

CQV_CPUUpgradeView::CQV_CPUUpgradeView()
    : CPageView({IDD_CPU_UPGRADE, IDC_TITLE_WORK, IDC_BODY_WORK, PageColors::TransparentStatics, false}) {}

void CQV_CPUUpgradeView::OnInitialUpdate() {
    CPageView::OnInitialUpdate();
    m_btnContinue.SetFocus();
    ApplyPageFonts();
    SetStepBullets();
}
