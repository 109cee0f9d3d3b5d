/*
 * Lets the user choose the serial port for the upgrade. OnInitialUpdate probes the ports into
 * m_ports, and FillPortList shows them and selects the only port or the one chosen earlier;
 * otherwise OnCbnSelendokPort waits for a pick. Continue stays greyed until one of these has
 * settled on a port. A choice is stored through ChooseComPort in the shared state, where a later
 * visit to the page finds it.
 */
#include "pages/serial_port_view.h"

#include "app/main_frame.h"
#include "app/qv_upgrader_app.h"
#include "framework/command_map.h"
#include "pages/present_ports.h"
#include "portable/serial_ports.h"
#include "res/resource.h"

namespace {
const char kConnectionText[] =
    "Connect the AVR to your computer using a standard RS-232 serial cable. DO NOT use a "
    "\x93null-modem cable\x94, as it will not work. If your computer does not have a serial "
    "port, use a USB-to-serial adaptor that has been approved for use with this program.";
const char kNoPortText[] =
    "Did not detect available COM ports. Check configuration of your hardware";
const char kSinglePortText[] = "The program has detected a single COM port and has automatically "
                               "selected it. Click \x93"
                               "Continue\x94 to proceed";
const char kSeveralPortsText[] = "Select the COM port used to connect your computer to the AVR "
                                 "and then click \x93"
                                 "Continue\x94 to proceed.";
// The no-port status is drawn in this dark red.
constexpr COLORREF kNoPortColor = RGB(160, 28, 28);

} // namespace

CQV_SerialPortView::CQV_SerialPortView()
    : CPageView({IDD_SERIAL_PORT, IDC_TITLE, IDC_BODY, PageColors::Plain, true}) {}

void CQV_SerialPortView::DoDataExchange() {
    CPageView::DoDataExchange();
    BindControl(IDC_PORT_LIST, m_portList);
    BindControl(IDC_PORT_STATUS, m_status);
}

void CQV_SerialPortView::OnInitialUpdate() {
    CPageView::OnInitialUpdate();
    // The focus moves to Back before Continue is greyed, since a disabled button cannot take key
    // presses. FillPortList moves it on to Continue once a port is settled.
    m_btnBack.SetFocus();
    m_btnContinue.EnableWindow(false);
    m_portList.EnableWindow(true);
    ApplyPageFonts();
    m_body.SetWindowText(kConnectionText);
    m_portList.ResetContent();
    EnumeratePorts();
    if (m_ports.empty()) {
        m_status.SetFont(Frame()->GetBoldFont(), true);
        m_status.SetWindowText(kNoPortText);
        m_btnContinue.EnableWindow(false);
        m_portList.EnableWindow(false);
    } else {
        FillPortList();
    }
    SetStepBullets();
}

// Keeps m_bPortFound in step with m_ports; OnCtlColor reads the flag to pick the status colour.
void CQV_SerialPortView::EnumeratePorts() {
    m_ports = FindPresentComPorts();
    m_bPortFound = !m_ports.empty();
}

// The position of an entry in the list must equal its index in m_ports, because OnCbnSelendokPort
// looks the port up by that index. A list that sorted its entries would break this.
void CQV_SerialPortView::FillPortList() {
    m_portList.EnableWindow(true);
    m_portList.ResetContent();
    int earlierChoice = CB_ERR;
    for (size_t k = 0; k < m_ports.size(); ++k) {
        m_portList.AddString(ComPortListEntry(m_ports[k]).c_str());
        // With ports 1, 3 and 7 present and 3 stored, earlierChoice becomes 1. A stored port that
        // has gone matches nothing and leaves CB_ERR.
        if (static_cast<int32_t>(m_ports[k]) == App()->m_nComPort) {
            earlierChoice = static_cast<int>(k);
        }
    }
    m_status.SetFont(Frame()->GetTextFont(), true);
    // A single port replaces whatever was stored before, and the list is greyed because there is
    // nothing to choose.
    if (m_ports.size() == 1) {
        m_status.SetWindowText(kSinglePortText);
        ChooseComPort(m_ports[0]);
        m_portList.SetCurSel(0);
        m_portList.EnableWindow(false);
        m_btnContinue.EnableWindow(true);
        m_btnContinue.SetFocus();
    } else {
        m_status.SetWindowText(kSeveralPortsText);
    }
    // The port is already stored, so only the list and the buttons need to catch up. For a single
    // port chosen before, this just repeats the steps above.
    if (earlierChoice != CB_ERR) {
        m_portList.SetCurSel(earlierChoice);
        m_btnContinue.EnableWindow(true);
        m_btnContinue.SetFocus();
    }
}

void CQV_SerialPortView::OnCbnSelendokPort() {
    int index = m_portList.GetCurSel();
    // The list can confirm a selection while no entry is selected: nothing
    // is chosen then, and Continue stays as it is.
    if (index < 0 || static_cast<size_t>(index) >= m_ports.size()) {
        return;
    }
    ChooseComPort(m_ports[static_cast<size_t>(index)]);
    m_btnContinue.EnableWindow(true);
    m_btnContinue.SetFocus();
}

bool CQV_SerialPortView::OnCommand(UINT nId, UINT nCode) {
    static const CommandEntry<CQV_SerialPortView> kCommands[] = {
        {IDC_PORT_LIST, CBN_SELENDOK, &CQV_SerialPortView::OnCbnSelendokPort},
    };
    return DispatchCommand(this, kCommands, nId, nCode) || CPageView::OnCommand(nId, nCode);
}

// The status label is recognised by its window handle and gets the special colour only while no
// port was found. The brush comes from the base page in either case.
HBRUSH CQV_SerialPortView::OnCtlColor(HDC dc, HWND control, UINT nCtlColor) {
    if (control == m_status.m_hWnd && !m_bPortFound) {
        ::SetTextColor(dc, kNoPortColor);
    }
    return CPageView::OnCtlColor(dc, control, nCtlColor);
}
