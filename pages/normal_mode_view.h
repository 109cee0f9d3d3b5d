/*
 * Declares an instruction page whose text follows the upgrade's progress.
 */
#pragma once
// Normal-mode page.

#include "app/page_view.h"

class CQV_PlaceNormalModeView : public CPageView {
public:
    CQV_PlaceNormalModeView();

protected:
    void OnInitialUpdate() override;
};
