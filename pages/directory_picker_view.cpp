#include "pages/directory_picker_view.h"

#include "app/main_frame.h"
#include "res/resource.h"

CQV_DirectoryPickerView::CQV_DirectoryPickerView()
    : CPageView({IDD_DIRECTORY_PICKER, IDC_TITLE_WORK, IDC_BODY_WORK, PageColors::TransparentStatics, false}) {}

void CQV_DirectoryPickerView::OnInitialUpdate() {
    CPageView::OnInitialUpdate();
    m_btnContinue.SetFocus();
    ApplyPageFonts();
    SetStepBullets();
}
