#include "flash/tessel_upgrade_view.h"

#include "app/main_frame.h"
#include "res/resource.h"

CQV_TesselUpgradeView::CQV_TesselUpgradeView()
    : CPageView({IDD_VIDEO_UPGRADE, IDC_TITLE_WORK, IDC_BODY_WORK, PageColors::TransparentStatics,
                 false}) {}

void CQV_TesselUpgradeView::OnInitialUpdate() {
    CPageView::OnInitialUpdate();
    m_btnContinue.SetFocus();
    ApplyPageFonts();
    SetStepBullets();
}
