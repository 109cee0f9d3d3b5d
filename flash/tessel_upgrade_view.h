#pragma once
// Video upgrade page.

#include "app/page_view.h"

class CQV_TesselUpgradeView : public CPageView {
public:
    CQV_TesselUpgradeView();

protected:
    void OnInitialUpdate() override;
};
