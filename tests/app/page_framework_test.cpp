/*
 * Walks the wizard's pages inside the running program and checks what the page framework gives
 * them: step bullets, navigation targets, background brush and window styles. A test switches to a
 * page by its dialog number, then asks Windows about the page's window or clicks a button and
 * reads the frame's current dialog. Bullets are judged by stacking order alone, which FilledSteps
 * turns into a count to compare with StepOfPage.
 */
#include "tests/win/support/app_fixture.h"
#include "tests/win/support/gui_driver.h"

#include "portable/navigation.h"
#include "res/resource.h"

#include <set>
#include <vector>

using PageFrameworkTest = AppFixture;

namespace {
// Control IDs in step order, entry 0 being step 1. They cannot be computed from the step: 1106
// comes first and 1104 is not among them.
const int kBullets[kStepCount] = {1106, 1092, 1093, 1094, 1095, 1096, 1097,
                                  1098, 1099, 1100, 1101, 1102, 1103, 1105};

// The page's children from the top of the stacking order down.
std::vector<HWND> StackingOrder(HWND page) {
    std::vector<HWND> order;
    for (HWND child = ::GetWindow(page, GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        order.push_back(child);
    }
    return order;
}

// How many steps show a filled box: raised bullets lie above every other
// control, lowered ones below all of them.
int FilledSteps(HWND page) {
    std::vector<HWND> order = StackingOrder(page);
    std::set<HWND> bullets;
    for (int id : kBullets) {
        bullets.insert(::GetDlgItem(page, id));
    }
    // Positions of the first and last control that is not a bullet. With three raised bullets, two
    // other controls and eleven lowered bullets, the others sit at 3 and 4, so positions 0 to 2
    // are raised and 5 to 15 lowered.
    size_t firstOther = order.size(), lastOther = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        if (bullets.count(order[i]) == 0) {
            firstOther = std::min(firstOther, i);
            lastOther = i;
        }
    }
    int filled = 0;
    for (int step = 0; step < kStepCount; ++step) {
        size_t at = 0;
        // Every bullet has to be a child of the page, since finding it is what ends this walk.
        while (order[at] != ::GetDlgItem(page, kBullets[step])) {
            ++at;
        }
        bool raised = at < firstOther;
        bool lowered = at > lastOther;
        // A bullet lying between other controls is neither raised nor lowered and fails here.
        EXPECT_TRUE(raised != lowered) << "bullet of step " << step + 1;
        if (raised) {
            // The count so far must equal the index of the raised bullet. If steps 0 and 1 are
            // filled and 2 is not, a raised bullet at index 3 meets a count of 2 and fails.
            EXPECT_EQ(filled, step) << "steps are filled from the first one on";
            ++filled;
        }
    }
    return filled;
}
} // namespace

TEST_F(PageFrameworkTest, EachPageFillsTheBoxesOfTheStepsReached) {
    const UINT pages[] = {183, 179, 130, 163, 165, 182, 101, 166, 168, 164, 136, 140, 167};
    for (UINT dialog : pages) {
        SwitchTo(dialog);
        EXPECT_EQ(FilledSteps(PageWindow()), StepOfPage(dialog)) << dialog;
    }
    // The congratulations page changes no bullet: all fourteen show filled,
    // because the template lists them above the step list.
    SwitchTo(IDD_CONGRATULATIONS);
    EXPECT_EQ(FilledSteps(PageWindow()), kStepCount);
}

TEST_F(PageFrameworkTest, ConditionalTargetsFollowTheUpgradeState) {
    SwitchTo(IDD_DOWNLOAD_MODE);
    ASSERT_TRUE(ClickButton(PageWindow(), IDC_BACK));
    EXPECT_EQ(Frame()->GetCurrentDialog(), IDD_STANDBY_FIRST);

    // This flag alone moves the Back target of the download page from the first standby page to
    // the normal mode page.
    App().m_bDsp1Done = true;
    SwitchTo(IDD_DOWNLOAD_MODE);
    ASSERT_TRUE(ClickButton(PageWindow(), IDC_BACK));
    EXPECT_EQ(Frame()->GetCurrentDialog(), IDD_NORMAL_MODE);

    ASSERT_TRUE(ClickButton(PageWindow(), IDC_CONTINUE));
    EXPECT_EQ(Frame()->GetCurrentDialog(), IDD_DOWNLOAD_MODE);

    // With this flag set as well, Continue on the normal mode page no longer returns to the
    // download page but goes on to the turn-on page.
    App().m_bMcuDone = true;
    SwitchTo(IDD_NORMAL_MODE);
    ASSERT_TRUE(ClickButton(PageWindow(), IDC_CONTINUE));
    EXPECT_EQ(Frame()->GetCurrentDialog(), IDD_TURN_ON);
}

TEST_F(PageFrameworkTest, PagesPaintWhite) {
    for (UINT dialog : {183u, 130u, 165u, 184u}) {
        SwitchTo(dialog);
        HDC dc = ::GetDC(PageWindow());
        HBRUSH brush = reinterpret_cast<HBRUSH>(::SendMessageA(
            PageWindow(), WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(dc),
            reinterpret_cast<LPARAM>(PageWindow())));
        ::ReleaseDC(PageWindow(), dc);
        // Comparing handles shows that the page answers with the frame's own brush, not one it
        // made itself.
        EXPECT_EQ(brush, Frame()->GetPageBrush()) << dialog;
    }
}

TEST_F(PageFrameworkTest, InstructionPagesDropFrameAndTabStopStyles) {
    struct Case {
        UINT dialog;
        bool tabStop;
    };
    for (Case c : {Case{183, false}, Case{165, false}, Case{167, false}, Case{130, true},
                   Case{163, true}}) {
        SwitchTo(c.dialog);
        LONG style = ::GetWindowLongA(PageWindow(), GWL_STYLE);
        EXPECT_EQ((style & WS_TABSTOP) != 0, c.tabStop) << c.dialog;
        EXPECT_EQ(style & WS_THICKFRAME, 0) << c.dialog;
    }
}
