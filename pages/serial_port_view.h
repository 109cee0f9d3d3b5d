#pragma once
// Serial port page.

#include "app/page_view.h"

class CQV_SerialPortView : public CPageView {
public:
    CQV_SerialPortView();

protected:
    void OnInitialUpdate() override;
};
