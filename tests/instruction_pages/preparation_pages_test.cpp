#include "tests/win/support/app_fixture.h"
#include "tests/win/support/gui_driver.h"

#include "res/resource.h"

#include <string>

using InstructionPagesTest = AppFixture;

namespace {
const char kWelcome[] =
    "This Loader program enables you to upgrade the internal operating software that runs your "
    "Quorvane AVR. Please follow the instructions carefully, and note that the upgrade process "
    "will take about thirty minutes and require easy access to the rear panel of your AVR.";
const char kSettings[] =
    "During the upgrade process, all user settings are reset to their factory defaults, erasing "
    "your input/source configurations, tuner presets, video and audio settings and any other "
    "configuration adjustments.\r\n\r\nTo make it easier to re-enter the settings after the "
    "upgrade is finished, we suggest that you use the charts in the back of your Owner\x92s "
    "Manual to record them. If you do not have the manual or wish to make another copy of the "
    "settings worksheets, they are available in the folder created by downloading this software, "
    "or they may be downloaded from the Product Support section of www.quorvane.com.\r\n\nWhen "
    "you have finished recording the settings, click \x93"
    "Continue\x94 to proceed.";
const char kStandby[] = "Press the Standby/On switch to place the AVR in the Standby mode. The "
                        "power indication LED should change to Amber.\r\n\r\n\r\nClick \x93"
                        "Continue\x94 when ready to proceed.";
const char kDownload[] =
    "Place your AVR in the DOWNLOAD mode by pushing in on the switch located to the right of the "
    "RS-232 port on the rear panel. If needed, use the tip of a pen to push the button "
    "in.\r\n\r\nAfter the DOWNLOAD switch is pressed in, press the RESET button to the left of "
    "the RS-232 port, and then click \x93"
    "Continue\x94 to  proceed.\r\n\r\n";
const char kNormalDsp[] =
    "Return your AVR to the normal operating mode by pressing the Operate/Download switch so it "
    "pops out. Next press the RESET button.\r\n\r\nPress the Standby/On switch on the front panel "
    "to turn the unit on. Once the AVR powers on, the new DSP software will automatically be "
    "loaded. During this process you will see messages in the front panel display as the memory "
    "is erased and then rewritten. When WRITE COMPLETE appears in the front panel display, press "
    "the Standby/On switch on the front panel to put the unit in the Standby mode and then click "
    "\x93"
    "Continue\x94 to proceed.\r\n";
const char kNormalMcu[] =
    "Return your AVR to the normal operating mode by pressing the Operate/Download switch to the "
    "right of the RS-232 port so that it pops back out . If needed, use the tip of a pen to push "
    "the button.\r\n\r\nAfter the Operate/Download switch is in the OPERATE (out) position, press "
    "the RESET button to the left of the RS-232 port, again using a pen tip if needed. Click \x93"
    "Continue\x94 when ready to proceed.";
const char kTurnOn[] =
    "Press the Standby/On switch on the front panel to turn on your AVR. Wait at least 30 "
    "seconds for the unit to reach its normal operational status and then press \x93"
    "Continue\x94 to proceed.";
const char kReset[] =
    "Reset your AVR by pressing and holding the \x93OK\x94 button on the front panel for "
    "approximately 6 seconds. Release the button when a \x93RESET\x94 message appears in the "
    "front panel display.\r\n\r\n\r\nOnce you have reset your AVR, click \x93"
    "Continue\x94 to proceed to the final step.";
const char kRestore[] =
    "You have now successfully upgraded your AVR. Since the upgrade process erases the system "
    "memory you will need to restore your system settings for input configuration, tuner memory "
    "or any other menu items you had previously customized. If you filled out the settings "
    "worksheets before the upgrade, enter that data.\r\n\r\nYou will also need to run the "
    "Sonacal system to automatically fine tune your system\x92s audio performance or you may "
    "restore the speaker settings manually. Complete information on setup is found in your "
    "Owner\x92s Manual.\r\n\r\nClick \x93"
    "Exit\x94 to close this program.";

// The body text as the label holds it, with the length the label reports,
// so that no byte is lost to a terminator.
std::string BodyText(HWND page) {
    HWND body = ::GetDlgItem(page, IDC_BODY);
    std::string text(static_cast<size_t>(::GetWindowTextLengthA(body)) + 1, '\0');
    text.resize(
        static_cast<size_t>(::GetWindowTextA(body, &text[0], static_cast<int>(text.size()))));
    return text;
}

HFONT FontOf(HWND control) {
    return reinterpret_cast<HFONT>(::SendMessageA(control, WM_GETFONT, 0, 0));
}
} // namespace

TEST_F(InstructionPagesTest, ProgramOpensOnTheVisibleWelcomePage) {
    ASSERT_EQ(Page()->GetTemplateId(), static_cast<UINT>(IDD_WELCOME));
    EXPECT_TRUE(::IsWindowVisible(PageWindow()));
    EXPECT_EQ(BodyText(PageWindow()), kWelcome);
    EXPECT_EQ(::GetFocus(), Control(IDC_CONTINUE));
    EXPECT_EQ(Control(IDC_BACK), nullptr);
    EXPECT_TRUE(::IsWindowEnabled(Control(IDC_EXIT)));
    ASSERT_TRUE(ClickButton(PageWindow(), IDC_CONTINUE));
    EXPECT_EQ(Frame()->GetCurrentDialog(), IDD_SETTINGS);
}

TEST_F(InstructionPagesTest, PagesShowTheirTitleAndTextInThePageFonts) {
    struct Case {
        UINT dialog;
        const char* title;
        const char* body;
    };
    const Case cases[] = {
        {IDD_WELCOME, "W E L C O M E", kWelcome},
        {IDD_SETTINGS, "Write Down Your Settings", kSettings},
        {IDD_STANDBY_FIRST, "Place AVR in Standby Mode", kStandby},
        {IDD_DOWNLOAD_MODE, "Place AVR in Download Mode", kDownload},
        {IDD_TURN_ON, "TURN ON AVR", kTurnOn},
        {IDD_STANDBY, "Place AVR in Standby Mode", kStandby},
        {IDD_FINAL, "Reset AVR", kReset},
        {IDD_CONGRATULATIONS, "Restore Settings", kRestore},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dialog);
        SwitchTo(c.dialog);
        ASSERT_EQ(Frame()->GetCurrentDialog(), static_cast<int>(c.dialog));
        EXPECT_EQ(WindowText(Control(IDC_TITLE)), c.title);
        EXPECT_EQ(BodyText(PageWindow()), c.body);
        EXPECT_EQ(FontOf(Control(IDC_TITLE)), Frame()->GetTitleFont());
        EXPECT_EQ(FontOf(Control(IDC_BODY)), Frame()->GetTextFont());
    }
}

TEST_F(InstructionPagesTest, TextsKeepTheirTypographicBytesAndSpacing) {
    SwitchTo(IDD_DOWNLOAD_MODE);
    std::string download = BodyText(PageWindow());
    EXPECT_NE(download.find("click \x93"
                            "Continue\x94 to  proceed.\r\n\r\n"),
              std::string::npos);
    EXPECT_EQ(download.substr(download.size() - 4), "\r\n\r\n");

    App().m_bMcuDone = true;
    SwitchTo(IDD_NORMAL_MODE);
    EXPECT_NE(BodyText(PageWindow()).find("pops back out . If"), std::string::npos);

    SwitchTo(IDD_CONGRATULATIONS);
    std::string restore = BodyText(PageWindow());
    EXPECT_NE(restore.find("system\x92s audio"), std::string::npos);
    EXPECT_NE(restore.find("Owner\x92s Manual"), std::string::npos);
    // Single Windows-1252 bytes, not UTF-8 sequences.
    EXPECT_EQ(restore.find("\xE2\x80"), std::string::npos);
}

TEST_F(InstructionPagesTest, NormalModeTextFollowsTheLastImageWritten) {
    struct Case {
        bool dsp1, dsp2, mcu;
        const char* text;
    };
    const Case cases[] = {
        {false, false, false, "Static"}, // the template's text stays
        {true, false, false, kNormalDsp}, {false, true, false, kNormalDsp},
        {true, true, false, kNormalDsp},  {true, true, true, kNormalMcu},
        {false, false, true, kNormalMcu}, {true, false, true, kNormalMcu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dsp1 << c.dsp2 << c.mcu);
        App().m_bDsp1Done = c.dsp1;
        App().m_bDsp2Done = c.dsp2;
        App().m_bMcuDone = c.mcu;
        SwitchTo(IDD_NORMAL_MODE);
        EXPECT_EQ(BodyText(PageWindow()), c.text);
    }
}

TEST_F(InstructionPagesTest, ButtonStatesFollowTheUpgradeState) {
    enum Focus { Continue, Any };
    struct Case {
        UINT dialog;
        bool dsp1Done, vidDone;
        bool exitEnabled, backEnabled;
        Focus focus;
    };
    const Case cases[] = {
        {IDD_STANDBY_FIRST, false, false, true, true, Continue},
        {IDD_STANDBY, false, true, false, true, Continue},
        {IDD_STANDBY, false, false, true, true, Continue},
        {IDD_DOWNLOAD_MODE, false, false, true, true, Continue},
        {IDD_DOWNLOAD_MODE, true, false, false, true, Continue},
        {IDD_NORMAL_MODE, false, false, false, false, Continue},
        {IDD_NORMAL_MODE, true, false, false, false, Continue},
        {IDD_TURN_ON, true, false, false, true, Continue},
        {IDD_FINAL, true, false, true, true, Any},
        {IDD_FINAL, true, true, false, true, Any},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.dialog << " dsp1 " << c.dsp1Done << " video " << c.vidDone);
        App().m_bDsp1Done = c.dsp1Done;
        App().m_bVidDone = c.vidDone;
        SwitchTo(c.dialog);
        EXPECT_EQ(::IsWindowEnabled(Control(IDC_EXIT)) != FALSE, c.exitEnabled);
        EXPECT_EQ(::IsWindowEnabled(Control(IDC_BACK)) != FALSE, c.backEnabled);
        EXPECT_TRUE(::IsWindowEnabled(Control(IDC_CONTINUE)));
        if (c.focus == Continue) {
            EXPECT_EQ(::GetFocus(), Control(IDC_CONTINUE));
        }
    }
}

TEST_F(InstructionPagesTest, ResetPageLeavesTheFocusWhereItWas) {
    SwitchTo(IDD_STANDBY);
    ASSERT_EQ(::GetFocus(), Control(IDC_CONTINUE));
    ASSERT_TRUE(ClickButton(PageWindow(), IDC_CONTINUE));
    ASSERT_EQ(Frame()->GetCurrentDialog(), IDD_FINAL);
    EXPECT_NE(::GetFocus(), Control(IDC_CONTINUE));
}

TEST_F(InstructionPagesTest, CongratulationsLetsTheWindowCloseAgain) {
    App().m_bNoClose = true;
    Frame()->DisableCloseMenuItem();
    SwitchTo(IDD_CONGRATULATIONS);
    EXPECT_FALSE(App().m_bNoClose);
    HMENU menu = ::GetSystemMenu(FrameWindow(), FALSE);
    EXPECT_EQ(::GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED), 0u);
    EXPECT_TRUE(::IsWindowEnabled(Control(IDC_EXIT)));
    EXPECT_EQ(Control(IDC_BACK), nullptr);
    EXPECT_EQ(Control(IDC_CONTINUE), nullptr);

    HWND frame = FrameWindow();
    ::SendMessageA(frame, WM_SYSCOMMAND, SC_CLOSE, 0);
    PumpPending();
    EXPECT_FALSE(::IsWindow(frame));
}

TEST_F(InstructionPagesTest, CongratulationsLabelOwnsItsBoldFontWhileShown) {
    SwitchTo(IDD_CONGRATULATIONS);
    HWND label = Control(IDC_CONGRATULATIONS);
    EXPECT_EQ(WindowText(label), "CONGRATULATIONS!");
    HFONT font = FontOf(label);
    ASSERT_NE(font, nullptr);
    EXPECT_NE(font, Frame()->GetBoldFont());
    LOGFONTA logFont = {};
    ASSERT_EQ(::GetObjectA(font, sizeof(logFont), &logFont), static_cast<int>(sizeof(logFont)));
    EXPECT_STREQ(logFont.lfFaceName, "Arial");
    EXPECT_EQ(logFont.lfHeight, 16);
    EXPECT_EQ(logFont.lfWeight, FW_BOLD);
    EXPECT_EQ(logFont.lfOutPrecision, OUT_OUTLINE_PRECIS);
    EXPECT_EQ(logFont.lfQuality, ANTIALIASED_QUALITY);

    // Covered and uncovered: the label repaints with the same, still living font.
    ::RedrawWindow(PageWindow(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    PumpFor(50);
    EXPECT_EQ(FontOf(label), font);
    EXPECT_EQ(::GetObjectType(font), static_cast<DWORD>(OBJ_FONT));

    // The page gives its font back when it goes.
    SwitchTo(IDD_WELCOME);
    EXPECT_EQ(::GetObjectType(font), 0u);
}
