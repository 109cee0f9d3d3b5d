#pragma once
// Standby page, shown before the first transfer (182) and after the video upgrade (140).

#include "app/page_view.h"

class CQV_PlaceStandbyModeView : public CPageView {
public:
    CQV_PlaceStandbyModeView();

protected:
    void OnInitialUpdate() override;
    UINT NavigationDialog() const override;
};
