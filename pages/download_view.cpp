#include "pages/download_view.h"

#include "app/main_frame.h"
#include "res/resource.h"

CQV_UpgraderDownloadView::CQV_UpgraderDownloadView()
    : CPageView({IDD_DOWNLOAD_MODE, IDC_TITLE, IDC_BODY, PageColors::Plain, true}) {}

void CQV_UpgraderDownloadView::OnInitialUpdate() {
    CPageView::OnInitialUpdate();
    m_btnContinue.SetFocus();
    ApplyPageFonts();
    SetStepBullets();
}
