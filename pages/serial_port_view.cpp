#include "pages/serial_port_view.h"

#include "app/main_frame.h"
#include "res/resource.h"

CQV_SerialPortView::CQV_SerialPortView()
    : CPageView({IDD_SERIAL_PORT, IDC_TITLE, IDC_BODY, PageColors::Plain, true}) {}

void CQV_SerialPortView::OnInitialUpdate() {
    CPageView::OnInitialUpdate();
    m_btnContinue.SetFocus();
    ApplyPageFonts();
    SetStepBullets();
}
