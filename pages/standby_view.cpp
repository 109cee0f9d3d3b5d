#include "pages/standby_view.h"

#include "app/main_frame.h"
#include "res/resource.h"

CQV_PlaceStandbyModeView::CQV_PlaceStandbyModeView()
    : CPageView({IDD_STANDBY, IDC_TITLE, IDC_BODY, PageColors::Plain, true}) {}

void CQV_PlaceStandbyModeView::OnInitialUpdate() {
    CPageView::OnInitialUpdate();
    m_btnContinue.SetFocus();
    ApplyPageFonts();
    SetStepBullets();
}

UINT CQV_PlaceStandbyModeView::NavigationDialog() const { return static_cast<UINT>(Frame()->GetCurrentDialog()); }
