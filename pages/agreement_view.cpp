#include "pages/agreement_view.h"

#include "app/main_frame.h"
#include "res/resource.h"

CQV_UpgraderAgreementView::CQV_UpgraderAgreementView()
    : CPageView({IDD_AGREEMENT, IDC_TITLE_AGREEMENT, IDC_BODY, PageColors::TransparentStatics, false}) {}

void CQV_UpgraderAgreementView::OnInitialUpdate() {
    CPageView::OnInitialUpdate();
    m_btnContinue.SetFocus();
    ApplyPageFonts();
    SetStepBullets();
}
