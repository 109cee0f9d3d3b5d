#pragma once
// Serial port page: finds the COM ports present by opening each of them,
// lists them, and stores the one the user picks (or the only one there is).

#include "app/page_view.h"
#include "framework/combo_box.h"

#include <cstdint>
#include <vector>

class CQV_SerialPortView : public CPageView {
public:
    CQV_SerialPortView();

protected:
    void DoDataExchange() override;
    void OnInitialUpdate() override;
    bool OnCommand(UINT nId, UINT nCode) override;
    HBRUSH OnCtlColor(HDC dc, HWND control, UINT nCtlColor) override;

private:
    // Probes \\.\COM1 to \\.\COM255 in ascending order.
    void EnumeratePorts();
    void FillPortList();
    void OnCbnSelendokPort();

    CComboBox m_portList;
    CStatic m_status;
    std::vector<uint32_t> m_ports;
    bool m_bPortFound = false;
};
