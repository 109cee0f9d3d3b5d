#pragma once
// Welcome page: the first step of the wizard.

#include "app/page_view.h"

class CQV_UpgraderWelcomeView : public CPageView {
public:
    CQV_UpgraderWelcomeView();

protected:
    void OnInitialUpdate() override;
};
