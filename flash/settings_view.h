#pragma once
// Settings page: the user records the unit's settings before the upgrade.

#include "app/page_view.h"

class CQV_SettingsView : public CPageView {
public:
    CQV_SettingsView();

protected:
    void OnInitialUpdate() override;
};
