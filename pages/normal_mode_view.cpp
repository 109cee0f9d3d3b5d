#include "pages/normal_mode_view.h"

#include "app/main_frame.h"
#include "res/resource.h"

CQV_PlaceNormalModeView::CQV_PlaceNormalModeView()
    : CPageView({IDD_NORMAL_MODE, IDC_TITLE, IDC_BODY, PageColors::Plain, true}) {}

void CQV_PlaceNormalModeView::OnInitialUpdate() {
    CPageView::OnInitialUpdate();
    m_btnContinue.SetFocus();
    ApplyPageFonts();
    SetStepBullets();
}
