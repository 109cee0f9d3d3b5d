#include "pages/turn_on_view.h"

#include "app/main_frame.h"
#include "res/resource.h"

CQV_UnitTurnOnView::CQV_UnitTurnOnView()
    : CPageView({IDD_TURN_ON, IDC_TITLE, IDC_BODY, PageColors::Plain, true}) {}

void CQV_UnitTurnOnView::OnInitialUpdate() {
    CPageView::OnInitialUpdate();
    m_btnContinue.SetFocus();
    ApplyPageFonts();
    SetStepBullets();
}
