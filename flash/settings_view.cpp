#include "flash/settings_view.h"

#include "app/main_frame.h"
#include "res/resource.h"

#include <string>

namespace {
const char kMakerWebSite[] = "www.quorvane.com";
const char kWhyRecord[] =
    "During the upgrade process, all user settings are reset to their factory defaults, erasing "
    "your input/source configurations, tuner presets, video and audio settings and any other "
    "configuration adjustments.\r\n\r\nTo make it easier to re-enter the settings after the "
    "upgrade is finished, we suggest that you use the charts in the back of your Owner\x92s "
    "Manual to record them. If you do not have the manual or wish to make another copy of the "
    "settings worksheets, they are available in the folder created by downloading this software, "
    "or they may be downloaded from the Product Support section of ";
const char kWhenRecorded[] = "When you have finished recording the settings, click \x93"
                             "Continue\x94 to proceed.";
} // namespace

CQV_SettingsView::CQV_SettingsView()
    : CPageView({IDD_SETTINGS, IDC_TITLE, IDC_BODY, PageColors::Plain, true}) {}

void CQV_SettingsView::OnInitialUpdate() {
    CPageView::OnInitialUpdate();
    m_btnContinue.SetFocus();
    ApplyPageFonts();
    const std::string body = std::string(kWhyRecord) + kMakerWebSite + ".\r\n\n" + kWhenRecorded;
    m_body.SetWindowText(body.c_str());
    SetStepBullets();
}
