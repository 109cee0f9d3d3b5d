#include "pages/congratulations.h"

#include "app/main_frame.h"
#include "res/resource.h"

CQV_Congratulations::CQV_Congratulations()
    : CPageView({IDD_CONGRATULATIONS, IDC_TITLE, IDC_BODY, PageColors::Plain, false}) {}

void CQV_Congratulations::OnInitialUpdate() {
    CPageView::OnInitialUpdate();
    m_btnExit.SetFocus();
    ApplyPageFonts();
}
