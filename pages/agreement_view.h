#pragma once
// Licence agreement page.

#include "app/page_view.h"

class CQV_UpgraderAgreementView : public CPageView {
public:
    CQV_UpgraderAgreementView();

protected:
    void OnInitialUpdate() override;
};
