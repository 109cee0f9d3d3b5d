// The serial port page against real ports: the driver maps the COM numbers
// each case names to pseudo-terminals before the case runs.

#include "tests/win/support/app_fixture.h"
#include "tests/win/support/gui_driver.h"

#include "framework/scoped.h"
#include "res/resource.h"

#include <string>
#include <vector>

namespace {
// The tests compare these texts with the page's character for character, so a change of wording on
// the page has to be repeated here.
const char kNoPortText[] =
    "Did not detect available COM ports. Check configuration of your hardware";
// \x93 and \x94 are the curly quotes of Windows code page 1252. The literal is split after \x93
// because a hex escape takes in every hex digit that follows, and the C of "Continue" is one.
const char kSinglePortText[] = "The program has detected a single COM port and has automatically "
                               "selected it. Click \x93"
                               "Continue\x94 to proceed";
const char kSeveralPortsText[] = "Select the COM port used to connect your computer to the AVR "
                                 "and then click \x93"
                                 "Continue\x94 to proceed.";
const char kConnectionText[] =
    "Connect the AVR to your computer using a standard RS-232 serial cable. DO NOT use a "
    "\x93null-modem cable\x94, as it will not work. If your computer does not have a serial "
    "port, use a USB-to-serial adaptor that has been approved for use with this program.";
const COLORREF kDarkRed = RGB(160, 28, 28);
} // namespace

// Works the page from outside through window messages, and checks both what its controls show and
// what it stores in App(). A test that needs an earlier choice sets it in App() before SwitchTo()
// opens the page.
class SerialPortPage : public AppFixture {
protected:
    HWND List() { return Control(IDC_PORT_LIST); }
    HWND Status() { return Control(IDC_PORT_STATUS); }

    std::vector<std::string> Entries() {
        std::vector<std::string> entries;
        int count = static_cast<int>(::SendMessageA(List(), CB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            // CB_GETLBTEXT is not told the buffer size, so an entry and its terminator have to fit
            // in 64 characters.
            char text[64] = {};
            ::SendMessageA(List(), CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
            entries.push_back(text);
        }
        return entries;
    }
    // CB_ERR (-1) when no entry is selected.
    int Selected() { return static_cast<int>(::SendMessageA(List(), CB_GETCURSEL, 0, 0)); }
    bool Enabled(int id) { return ::IsWindowEnabled(Control(id)) != FALSE; }
    HFONT FontOf(HWND control) {
        return reinterpret_cast<HFONT>(::SendMessageA(control, WM_GETFONT, 0, 0));
    }

    // What the list tells the page when the user confirms an entry.
    void ConfirmEntry(int index) {
        ::SendMessageA(List(), CB_SETCURSEL, index, 0);
        ::SendMessageA(PageWindow(), WM_COMMAND, MAKEWPARAM(IDC_PORT_LIST, CBN_SELENDOK),
                       reinterpret_cast<LPARAM>(List()));
        // CB_SETCURSEL does not notify the parent window, which is why CBN_SELENDOK is sent by
        // hand above.
        PumpPending();
    }

    // The text colour and brush the page gives the status label to draw with.
    COLORREF StatusTextColor(HBRUSH* brush) {
        // The page sets its colour on whatever device context the message carries, so a memory one
        // serves and nothing is drawn. It starts out black, so black is read back if the page sets
        // no colour.
        ScopedMemoryDc dc(::CreateCompatibleDC(nullptr));
        ::SetTextColor(dc, RGB(0, 0, 0));
        *brush = reinterpret_cast<HBRUSH>(::SendMessageA(PageWindow(), WM_CTLCOLORSTATIC,
                                                         reinterpret_cast<WPARAM>(dc.Get()),
                                                         reinterpret_cast<LPARAM>(Status())));
        return ::GetTextColor(dc);
    }

    // Whether the label as drawn on screen shows a pixel of the colour.
    bool ShowsColor(HWND control, COLORREF color) {
        ::RedrawWindow(control, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
        PumpPending();
        RECT client;
        ::GetClientRect(control, &client);
        HDC dc = ::GetDC(control);
        bool found = false;
        for (int y = 0; y < client.bottom && !found; ++y) {
            for (int x = 0; x < client.right && !found; ++x) {
                // The match is exact, so smoothed edge pixels of a letter do not count; one pixel
                // in the full colour is enough and ends both loops.
                found = ::GetPixel(dc, x, y) == color;
            }
        }
        ::ReleaseDC(control, dc);
        return found;
    }
};

// Ports 1 and 3 present.
TEST_F(SerialPortPage, ListsPortsWithoutChoosingAndStoresTheConfirmedOne) {
    SwitchTo(IDD_SERIAL_PORT);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"COM 1", "COM 3"}));
    // With several ports the page makes no choice itself: Continue stays disabled and the focus
    // goes to Back instead.
    EXPECT_EQ(Selected(), CB_ERR);
    EXPECT_TRUE(Enabled(IDC_PORT_LIST));
    EXPECT_FALSE(Enabled(IDC_CONTINUE));
    EXPECT_EQ(::GetFocus(), Control(IDC_BACK));
    EXPECT_EQ(WindowText(Control(IDC_TITLE)), "Connect Serial Cable and Select Port");
    EXPECT_EQ(WindowText(Control(IDC_BODY)), kConnectionText);
    EXPECT_EQ(FontOf(Control(IDC_TITLE)), Frame()->GetTitleFont());
    EXPECT_EQ(FontOf(Control(IDC_BODY)), Frame()->GetTextFont());
    EXPECT_EQ(WindowText(Status()), kSeveralPortsText);
    EXPECT_EQ(FontOf(Status()), Frame()->GetTextFont());
    HBRUSH brush = nullptr;
    EXPECT_EQ(StatusTextColor(&brush), RGB(0, 0, 0));
    EXPECT_EQ(brush, Frame()->GetPageBrush());
    // The test has set no earlier choice, so -1 shows that opening the page stored nothing.
    EXPECT_EQ(App().m_nComPort, -1);

    // Index 1 is the second entry, "COM 3". The stored name has no space, unlike the one in the
    // list.
    ConfirmEntry(1);
    EXPECT_EQ(App().m_nComPort, 3);
    EXPECT_EQ(App().m_strComPort, "COM3");
    EXPECT_TRUE(Enabled(IDC_CONTINUE));
    EXPECT_EQ(::GetFocus(), Control(IDC_CONTINUE));

    ASSERT_TRUE(ClickButton(PageWindow(), IDC_CONTINUE));
    EXPECT_EQ(Frame()->GetCurrentDialog(), IDD_STANDBY_FIRST);
    EXPECT_EQ(App().m_strComPort, "COM3");
}

// Ports 3 and 12 present.
TEST_F(SerialPortPage, ListsPortsInAscendingOrderAndStoresTwoDigitNumbers) {
    SwitchTo(IDD_SERIAL_PORT);
    // The order is by number: sorted as text, "COM 12" would come before "COM 3".
    EXPECT_EQ(Entries(), (std::vector<std::string>{"COM 3", "COM 12"}));
    ConfirmEntry(1);
    EXPECT_EQ(App().m_nComPort, 12);
    EXPECT_EQ(App().m_strComPort, "COM12");
    // A second confirmation on the same page replaces the first, number and name alike.
    ConfirmEntry(0);
    EXPECT_EQ(App().m_nComPort, 3);
    EXPECT_EQ(App().m_strComPort, "COM3");
}

// Only port 4 present.
TEST_F(SerialPortPage, SinglePortIsChosenInPlaceOfTheEarlierChoice) {
    // Port 2 is not present in this case, so the values checked below can only come from the
    // page's own choice.
    App().m_nComPort = 2;
    App().m_strComPort = "COM2";
    SwitchTo(IDD_SERIAL_PORT);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"COM 4"}));
    EXPECT_EQ(Selected(), 0);
    EXPECT_FALSE(Enabled(IDC_PORT_LIST));
    EXPECT_TRUE(Enabled(IDC_CONTINUE));
    EXPECT_EQ(::GetFocus(), Control(IDC_CONTINUE));
    // Stored on opening the page, with no confirmation; the list is disabled, so the user could
    // not give one.
    EXPECT_EQ(App().m_nComPort, 4);
    EXPECT_EQ(App().m_strComPort, "COM4");
    EXPECT_EQ(WindowText(Status()), kSinglePortText);
    EXPECT_EQ(FontOf(Status()), Frame()->GetTextFont());
}

// Ports 2 and 5 present.
TEST_F(SerialPortPage, EarlierChoiceStillPresentIsSelectedAgain) {
    App().m_nComPort = 5;
    App().m_strComPort = "COM5";
    SwitchTo(IDD_SERIAL_PORT);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"COM 2", "COM 5"}));
    // The earlier port is found by its number, not its position: COM 5 is the second entry, index
    // 1.
    EXPECT_EQ(Selected(), 1);
    EXPECT_TRUE(Enabled(IDC_PORT_LIST));
    EXPECT_TRUE(Enabled(IDC_CONTINUE));
    EXPECT_EQ(::GetFocus(), Control(IDC_CONTINUE));
    EXPECT_EQ(WindowText(Status()), kSeveralPortsText);
    EXPECT_EQ(App().m_nComPort, 5);
    EXPECT_EQ(App().m_strComPort, "COM5");
}

// Ports 2 and 5 present. A confirmation while no entry is selected chooses
// nothing.
TEST_F(SerialPortPage, EarlierChoiceGoneLeavesNothingSelectedAndKeepsIt) {
    App().m_nComPort = 7;
    App().m_strComPort = "COM7";
    SwitchTo(IDD_SERIAL_PORT);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"COM 2", "COM 5"}));
    EXPECT_EQ(Selected(), CB_ERR);
    EXPECT_FALSE(Enabled(IDC_CONTINUE));
    // The old choice stays stored although it is not in the list. What holds the user back is the
    // disabled Continue button, not a cleared value.
    EXPECT_EQ(App().m_nComPort, 7);
    EXPECT_EQ(App().m_strComPort, "COM7");

    // Index -1 clears the selection, so the page gets a confirmation while the list reports
    // CB_ERR. It has to leave both the stored port and the button as they were.
    ConfirmEntry(-1);
    EXPECT_EQ(Selected(), CB_ERR);
    EXPECT_EQ(App().m_nComPort, 7);
    EXPECT_EQ(App().m_strComPort, "COM7");
    EXPECT_FALSE(Enabled(IDC_CONTINUE));

    // A valid entry confirmed afterwards is still taken and replaces port 7.
    ConfirmEntry(0);
    EXPECT_EQ(App().m_nComPort, 2);
    EXPECT_EQ(App().m_strComPort, "COM2");
    EXPECT_TRUE(Enabled(IDC_CONTINUE));
}

// No port present.
TEST_F(SerialPortPage, NoPortIsReportedInBoldDarkRedAndNothingCanBeChosen) {
    // An earlier choice is set so that the end of the test can tell whether finding no port wipes
    // it.
    App().m_nComPort = 3;
    App().m_strComPort = "COM3";
    SwitchTo(IDD_SERIAL_PORT);
    EXPECT_TRUE(Entries().empty());
    EXPECT_FALSE(Enabled(IDC_PORT_LIST));
    EXPECT_FALSE(Enabled(IDC_CONTINUE));
    EXPECT_EQ(WindowText(Status()), kNoPortText);
    EXPECT_EQ(FontOf(Status()), Frame()->GetBoldFont());
    HBRUSH brush = nullptr;
    EXPECT_EQ(StatusTextColor(&brush), kDarkRed);
    EXPECT_EQ(brush, Frame()->GetPageBrush());
    // The check above covers the colour the page hands out; this one looks for it on screen. The
    // body text must not show it, which also proves that the pixel search does not match just
    // anything.
    EXPECT_TRUE(ShowsColor(Status(), kDarkRed));
    EXPECT_FALSE(ShowsColor(Control(IDC_BODY), kDarkRed));
    EXPECT_EQ(App().m_nComPort, 3);
    EXPECT_EQ(App().m_strComPort, "COM3");
}
