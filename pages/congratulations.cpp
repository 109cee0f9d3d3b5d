/*
 * Sets up the last page of the upgrade. OnInitialUpdate lifts the close lock held in the shared
 * application state and the frame, then fills in the page text and gives one label a bold font of
 * its own. DoDataExchange must have bound that label first.
 */
#include "pages/congratulations.h"

#include "app/main_frame.h"
#include "app/qv_upgrader_app.h"
#include "res/resource.h"

#include <cstring>

namespace {
const char kRestoreText[] =
    "You have now successfully upgraded your AVR. Since the upgrade process erases the system "
    "memory you will need to restore your system settings for input configuration, tuner memory "
    "or any other menu items you had previously customized. If you filled out the settings "
    "worksheets before the upgrade, enter that data.\r\n\r\nYou will also need to run the "
    "Sonacal system to automatically fine tune your system\x92s audio performance or you may "
    "restore the speaker settings manually. Complete information on setup is found in your "
    "Owner\x92s Manual.\r\n\r\nClick \x93"
    "Exit\x94 to close this program.";

// Zeroing the structure leaves the fields not set here at their defaults, such as width 0, which
// lets Windows match the width to the height. A positive lfHeight means the height of the
// character cell. The caller owns the returned handle.
HFONT CreateCongratsFont() {
    LOGFONTA font;
    std::memset(&font, 0, sizeof(font));
    std::strcpy(font.lfFaceName, "Arial");
    font.lfHeight = 16;
    font.lfWeight = FW_BOLD;
    font.lfOutPrecision = OUT_OUTLINE_PRECIS;
    font.lfQuality = ANTIALIASED_QUALITY;
    return ::CreateFontIndirectA(&font);
}
} // namespace

CQV_Congratulations::CQV_Congratulations()
    : CPageView({IDD_CONGRATULATIONS, IDC_TITLE, IDC_BODY, PageColors::Plain, false}) {}

void CQV_Congratulations::DoDataExchange() {
    CPageView::DoDataExchange();
    BindControl(IDC_CONGRATULATIONS, m_congrats);
}

void CQV_Congratulations::OnInitialUpdate() {
    CPageView::OnInitialUpdate();
    // The upgrade is over: the window may be closed from its title bar
    // again, and Windows may end the session or sleep.
    App()->m_bNoClose = false;
    Frame()->EnableCloseMenuItem();
    Frame()->ReleaseLockedSpan();
    ApplyPageFonts();
    m_body.SetWindowText(kRestoreText);
    m_fontCongrats.Reset(CreateCongratsFont());
    m_congrats.SetFont(m_fontCongrats, true);
}
