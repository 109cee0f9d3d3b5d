#pragma once
// DSP/MCU upgrade page.

#include "app/page_view.h"

class CQV_CPUUpgradeView : public CPageView {
public:
    CQV_CPUUpgradeView();

protected:
    void OnInitialUpdate() override;
};
