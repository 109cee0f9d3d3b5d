#pragma once
// Turn-on page.

#include "app/page_view.h"

class CQV_UnitTurnOnView : public CPageView {
public:
    CQV_UnitTurnOnView();

protected:
    void OnInitialUpdate() override;
};
