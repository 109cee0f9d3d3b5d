/*
 * Sends close requests to the program's main window by two routes, the page's Exit button and the
 * system menu's SC_CLOSE, under different flags of the application object. While it is busy, both
 * are refused with a message. In the no-close state SC_CLOSE alone is refused, silently, and with
 * neither flag set it ends the program. The message box watcher is created ahead of the requests
 * whose boxes it collects.
 */
#include "tests/win/support/app_fixture.h"
#include "tests/win/support/gui_driver.h"

#include "res/resource.h"

using CloseGuardTest = AppFixture;

TEST_F(CloseGuardTest, CloseWhileBusyIsRefusedWithAMessage) {
    App().m_bBusy = true;
    MessageBoxWatcher watcher;
    ASSERT_TRUE(ClickButton(PageWindow(), IDC_EXIT));
    ::SendMessageA(FrameWindow(), WM_SYSCOMMAND, SC_CLOSE, 0);
    ASSERT_TRUE(::IsWindow(FrameWindow()));
    auto boxes = watcher.Boxes();
    // One box for the Exit button and one for SC_CLOSE: both routes must meet the same refusal.
    ASSERT_EQ(boxes.size(), 2u);
    for (const auto& box : boxes) {
        EXPECT_EQ(box.text, "Can't close the application now.");
        EXPECT_EQ(box.caption, "Quorvane ");
    }
}

TEST_F(CloseGuardTest, SystemCloseIsIgnoredSilentlyWhileNoCloseIsSet) {
    App().m_bNoClose = true;
    Frame()->DisableCloseMenuItem();
    MessageBoxWatcher watcher;
    ::SendMessageA(FrameWindow(), WM_SYSCOMMAND, SC_CLOSE, 0);
    PumpPending();
    ASSERT_NE(FrameWindow(), nullptr);
    EXPECT_TRUE(watcher.Boxes().empty());
    HMENU menu = ::GetSystemMenu(FrameWindow(), FALSE);
    EXPECT_NE(::GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED, 0u);

    // The Exit button still sends a close request that the frame honours.
    Frame()->EnableCloseMenuItem();
    EXPECT_EQ(::GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED), 0u);
    ASSERT_TRUE(ClickButton(PageWindow(), IDC_EXIT));
    PumpPending();
    EXPECT_EQ(FrameWindow(), nullptr);
}

TEST_F(CloseGuardTest, SystemCloseEndsTheProgramWhenNothingGuardsIt) {
    // Kept in a variable because FrameWindow() gives null once the frame is gone.
    HWND frame = FrameWindow();
    ::SendMessageA(frame, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(::IsWindow(frame));
    // The message loop is told to end.
    MSG quit;
    // PM_REMOVE also takes the quit message off this thread's queue, so a later message loop does
    // not find it.
    EXPECT_TRUE(::PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(App().m_pMainWnd, nullptr);
}
