/*
 * Switches the main frame from page to page by dialog number and checks the outcome: the new page
 * fills the fixed client area, an unknown number changes nothing, and the old window goes only
 * after its successor is active and visible. That order cannot be seen once a switch is over, so a
 * message hook records it in g_witness while the switch runs.
 */
#include "tests/win/support/app_fixture.h"
#include "tests/win/support/gui_driver.h"

#include "res/resource.h"

#include <vector>

using SwitchViewTest = AppFixture;

namespace {
const UINT kAllPages[] = {183, 179, 130, 163, 165, 182, 101, 166,
                          168, 164, 136, 140, 167, 184};
} // namespace

TEST_F(SwitchViewTest, EveryPageFillsTheFixedClientArea) {
    for (UINT dialog : kAllPages) {
        SwitchTo(dialog);
        SCOPED_TRACE(dialog);
        EXPECT_EQ(Frame()->GetCurrentDialog(), static_cast<int>(dialog));
        // The first standby step has a dialog number of its own but uses the shared standby
        // template, so the frame's number and the page's template differ here.
        UINT expectedTemplate = dialog == IDD_STANDBY_FIRST ? IDD_STANDBY : dialog;
        EXPECT_EQ(Page()->GetTemplateId(), expectedTemplate);
        SIZE client = ClientSize();
        EXPECT_EQ(client.cx, 612);
        EXPECT_EQ(client.cy, 501);
        RECT page;
        ::GetClientRect(PageWindow(), &page);
        EXPECT_EQ(page.right, 612);
        EXPECT_EQ(page.bottom, 501);
        EXPECT_TRUE(::IsWindowVisible(PageWindow()));
    }
}

TEST_F(SwitchViewTest, UnknownDialogKeepsTheCurrentPage) {
    HWND before = PageWindow();
    SwitchTo(999);
    // An unchanged handle means the page was not even rebuilt.
    EXPECT_EQ(PageWindow(), before);
    EXPECT_TRUE(::IsWindow(before));
    EXPECT_EQ(::GetDlgCtrlID(before), 0xE900);
}

namespace {
// Records what the frame showed when the old page's window was destroyed.
struct DestroyWitness {
    HWND oldPage = nullptr;
    CMainFrame* frame = nullptr;
    bool destroyed = false;
    bool newPageWasActive = false;
    bool newPageWasVisible = false;
};
// Global because a hook procedure gets no argument of the test's own.
DestroyWitness g_witness;

// This kind of hook runs before the window procedure receives the message, so at WM_DESTROY the
// old page still has its window and the frame can be asked which view is active.
LRESULT CALLBACK WatchDestroy(int code, WPARAM wParam, LPARAM lParam) {
    auto* message = reinterpret_cast<CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && message->message == WM_DESTROY &&
        message->hwnd == g_witness.oldPage) {
        CFormView* active = g_witness.frame->GetActiveView();
        g_witness.destroyed = true;
        g_witness.newPageWasActive = active != nullptr && active->m_hWnd != g_witness.oldPage;
        g_witness.newPageWasVisible =
            active != nullptr && ::IsWindowVisible(active->m_hWnd) != FALSE;
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}
} // namespace

TEST_F(SwitchViewTest, OldPageIsDestroyedOnlyAfterTheNewOneIsActive) {
    // Sets the page to watch and puts the three flags back to false.
    g_witness = DestroyWitness{PageWindow(), Frame()};
    // Hooks this thread only; no module handle is needed for a procedure within the same process.
    HHOOK hook = ::SetWindowsHookExA(WH_CALLWNDPROC, &WatchDestroy, nullptr,
                                     ::GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    SwitchTo(IDD_SETTINGS);
    ::UnhookWindowsHookEx(hook);
    EXPECT_TRUE(g_witness.destroyed);
    EXPECT_TRUE(g_witness.newPageWasActive);
    EXPECT_TRUE(g_witness.newPageWasVisible);
    EXPECT_FALSE(::IsWindow(g_witness.oldPage));
}

TEST_F(SwitchViewTest, StandbyPageKnowsWhichStepItStandsFor) {
    struct Case {
        UINT dialog;
        UINT back;
        UINT next;
    };
    // Both numbers stand for standby pages, yet 182 lies between 165 and 101, and 140 between 136
    // and 167. The page is shown again before Continue because Back has left it.
    for (Case c : {Case{182, 165, 101}, Case{140, 136, 167}}) {
        SwitchTo(c.dialog);
        ASSERT_TRUE(ClickButton(PageWindow(), IDC_BACK));
        EXPECT_EQ(Frame()->GetCurrentDialog(), static_cast<int>(c.back));
        SwitchTo(c.dialog);
        ASSERT_TRUE(ClickButton(PageWindow(), IDC_CONTINUE));
        EXPECT_EQ(Frame()->GetCurrentDialog(), static_cast<int>(c.next));
    }
}
