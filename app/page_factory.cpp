#include "app/page_factory.h"

#include "flash/cpu_upgrade_view.h"
#include "flash/settings_view.h"
#include "flash/tessel_upgrade_view.h"
#include "pages/agreement_view.h"
#include "pages/congratulations.h"
#include "pages/directory_picker_view.h"
#include "pages/download_view.h"
#include "pages/final_view.h"
#include "pages/normal_mode_view.h"
#include "pages/serial_port_view.h"
#include "pages/standby_view.h"
#include "pages/turn_on_view.h"
#include "pages/welcome_view.h"
#include "res/resource.h"

namespace {
template <typename Page> CFormView* Make() { return new Page(); }

struct PageFactoryEntry {
    UINT nDialogId;
    CFormView* (*create)();
};

// Every page class is built from its own template; 182 is the standby page.
const PageFactoryEntry kPageFactory[] = {
    {IDD_DOWNLOAD_MODE, &Make<CQV_UpgraderDownloadView>},
    {IDD_AGREEMENT, &Make<CQV_UpgraderAgreementView>},
    {IDD_VIDEO_UPGRADE, &Make<CQV_TesselUpgradeView>},
    {IDD_STANDBY, &Make<CQV_PlaceStandbyModeView>},
    {IDD_DIRECTORY_PICKER, &Make<CQV_DirectoryPickerView>},
    {IDD_TURN_ON, &Make<CQV_UnitTurnOnView>},
    {IDD_SERIAL_PORT, &Make<CQV_SerialPortView>},
    {IDD_CPU_UPGRADE, &Make<CQV_CPUUpgradeView>},
    {IDD_FINAL, &Make<CQV_FinalView>},
    {IDD_NORMAL_MODE, &Make<CQV_PlaceNormalModeView>},
    {IDD_SETTINGS, &Make<CQV_SettingsView>},
    {IDD_STANDBY_FIRST, &Make<CQV_PlaceStandbyModeView>},
    {IDD_WELCOME, &Make<CQV_UpgraderWelcomeView>},
    {IDD_CONGRATULATIONS, &Make<CQV_Congratulations>},
};
} // namespace

CFormView* CreatePageForDialog(UINT nDialogId) {
    for (const PageFactoryEntry& entry : kPageFactory) {
        if (entry.nDialogId == nDialogId) {
            return entry.create();
        }
    }
    return nullptr;
}
