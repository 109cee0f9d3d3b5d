// The wizard can be used from the keyboard: every page has a focused
// control, the focus survives a message box, and Enter presses the focused
// round button.

#include "tests/win/support/app_fixture.h"
#include "tests/win/support/gui_driver.h"

#include "framework/win_app.h"
#include "res/resource.h"

namespace {
class KeyboardTest : public AppFixture {
protected:
    // A key press as the message loop gets it.
    void PressKey(WPARAM key) {
        HWND focus = ::GetFocus();
        ::PostMessageA(focus, WM_KEYDOWN, key, 1);
        ::PostMessageA(focus, WM_KEYUP, key, 0xC0000001);
        CWinApp::PumpWaitingMessages();
        PumpPending();
    }
};
} // namespace

TEST_F(KeyboardTest, PageWhoseStartFocusesNothingGivesItsFirstTabStopTheFocus) {
    SwitchTo(IDD_SETTINGS);
    ASSERT_TRUE(ClickButton(PageWindow(), IDC_CONTINUE));
    ASSERT_EQ(Frame()->GetCurrentDialog(), IDD_AGREEMENT);
    HWND focus = ::GetFocus();
    ASSERT_NE(focus, nullptr);
    EXPECT_TRUE(::IsChild(PageWindow(), focus));
    EXPECT_EQ(focus, ::GetNextDlgTabItem(PageWindow(), nullptr, FALSE));
}

TEST_F(KeyboardTest, FocusReturnsToItsControlAfterAMessageBox) {
    SwitchTo(IDD_SETTINGS);
    HWND back = Control(IDC_BACK);
    ::SetFocus(back);
    ASSERT_EQ(::GetFocus(), back);
    App().m_bBusy = true;
    MessageBoxWatcher watcher;
    ::SendMessageA(FrameWindow(), WM_CLOSE, 0, 0);
    PumpPending();
    ASSERT_EQ(watcher.Boxes().size(), 1u);
    EXPECT_EQ(::GetFocus(), back);
}

TEST_F(KeyboardTest, EnterPressesTheFocusedButtonNotTheTemplatesDefault) {
    SwitchTo(IDD_SETTINGS);
    ::SetFocus(Control(IDC_BACK));
    PressKey(VK_RETURN);
    EXPECT_EQ(Frame()->GetCurrentDialog(), IDD_WELCOME);

    // With the focus on Continue, the page's default, Enter goes on.
    ASSERT_EQ(::GetFocus(), Control(IDC_CONTINUE));
    PressKey(VK_RETURN);
    EXPECT_EQ(Frame()->GetCurrentDialog(), IDD_SETTINGS);
}
