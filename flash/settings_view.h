#pragma once
// Settings page: the user records the unit's settings before the upgrade.
// Before it shows, it makes sure the video engine can be created, and
// registers the engine's library from the program's folder when it cannot.

#include "app/page_view.h"

#include <string>

class CQV_SettingsView : public CPageView {
public:
    CQV_SettingsView();

    // Whether an engine object can be created.
    static bool IsEngineRegistered();
    // Whether the engine library in `appDir` registered itself; every
    // failure has shown its message box.
    static bool RegisterEngine(const std::string& appDir);

protected:
    void OnInitialUpdate() override;
};
