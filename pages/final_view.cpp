#include "pages/final_view.h"

#include "app/main_frame.h"
#include "res/resource.h"

CQV_FinalView::CQV_FinalView()
    : CPageView({IDD_FINAL, IDC_TITLE, IDC_BODY, PageColors::Plain, true}) {
    // The reset page's Continue keeps the look of its last repaint.
    m_bContinueShowsFocus = false;
}

void CQV_FinalView::OnInitialUpdate() {
    CPageView::OnInitialUpdate();
    m_btnContinue.SetFocus();
    ApplyPageFonts();
    SetStepBullets();
}
