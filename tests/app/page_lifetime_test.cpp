// A page object lives until its own handlers have returned, however its
// window ends: a switch to the next page from its Continue handler, or a
// close request dispatched by a message loop the page runs itself.

#include "tests/win/support/app_fixture.h"
#include "tests/win/support/gui_driver.h"

#include "app/page_view.h"
#include "framework/doc_template.h"
#include "framework/win_app.h"
#include "res/resource.h"

#include <string>

namespace {
// What the probe page saw, kept outside the page since it is deleted.
struct Witness {
    bool inHandler = false;
    bool deletedInHandler = false;
    int deletions = 0;
    int valueAfterEnd = 0;
    bool quitStillQueued = false;
};
Witness g_witness;

// A settings page whose Continue does what the transfer pages do: switches
// on and then goes on using its members, or pumps messages while a close
// request arrives.
class ProbePage : public CPageView {
public:
    enum class Action { SwitchThenTouch, CloseWhilePumping };

    explicit ProbePage(Action action)
        : CPageView({IDD_SETTINGS, IDC_TITLE, IDC_BODY, PageColors::Plain, true}),
          m_action(action) {}
    ~ProbePage() override {
        g_witness.deletedInHandler = g_witness.inHandler;
        ++g_witness.deletions;
    }

protected:
    void OnContinue() override {
        g_witness.inHandler = true;
        if (m_action == Action::SwitchThenTouch) {
            CPageView::OnContinue();
        } else {
            // The worker has just cleared the busy flag; the loop's last
            // passes still dispatch whatever is waiting.
            ::PostMessageA(Frame()->m_hWnd, WM_CLOSE, 0, 0);
            for (int pass = 0; pass < 50; ++pass) {
                g_witness.quitStillQueued = !CWinApp::PumpWaitingMessages();
            }
        }
        m_nValue = 42;
        m_strText.assign(1000, 'x');
        g_witness.valueAfterEnd = m_nValue + static_cast<int>(m_strText.size());
        g_witness.inHandler = false;
    }

private:
    Action m_action;
    int m_nValue = 0;
    std::string m_strText;
};

// A frame whose window refuses to be created after the object was attached.
int g_failingFrameDeletions = 0;
class FailingFrame : public CFrameWnd {
public:
    ~FailingFrame() override { ++g_failingFrameDeletions; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        return message == WM_CREATE ? -1 : CFrameWnd::WindowProc(message, wParam, lParam);
    }
};

class PageLifetimeTest : public AppFixture {
protected:
    void ShowProbe(ProbePage::Action action) {
        g_witness = Witness{};
        Frame()->ShowNewPage(new ProbePage(action), IDD_SETTINGS);
        PumpPending();
    }
};
} // namespace

TEST_F(PageLifetimeTest, HandlerGoesOnUsingItsMembersAfterSwitching) {
    ShowProbe(ProbePage::Action::SwitchThenTouch);
    ASSERT_TRUE(ClickButton(PageWindow(), IDC_CONTINUE));
    EXPECT_EQ(Frame()->GetCurrentDialog(), IDD_AGREEMENT);
    EXPECT_EQ(g_witness.deletions, 1);
    EXPECT_FALSE(g_witness.deletedInHandler);
    EXPECT_EQ(g_witness.valueAfterEnd, 1042);
}

TEST_F(PageLifetimeTest, CloseDispatchedByThePagesOwnLoopWaitsForTheHandler) {
    ShowProbe(ProbePage::Action::CloseWhilePumping);
    HWND frame = FrameWindow();
    ::SendMessageA(Control(IDC_CONTINUE), BM_CLICK, 0, 0);
    EXPECT_FALSE(::IsWindow(frame));
    EXPECT_EQ(g_witness.deletions, 1);
    EXPECT_FALSE(g_witness.deletedInHandler);
    EXPECT_EQ(g_witness.valueAfterEnd, 1042);
    // The loop saw the program's end and left it for the main message loop.
    EXPECT_TRUE(g_witness.quitStillQueued);
    MSG quit;
    EXPECT_TRUE(::PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

TEST_F(PageLifetimeTest, PageThatCannotBeCreatedIsReportedAndTheOldOneStays) {
    class MissingTemplatePage : public CFormView {
    public:
        MissingTemplatePage() : CFormView(4321) {}
    };
    HWND before = PageWindow();
    MessageBoxWatcher watcher;
    Frame()->ShowNewPage(new MissingTemplatePage(), IDD_SETTINGS);
    PumpPending();
    EXPECT_EQ(PageWindow(), before);
    EXPECT_EQ(::GetDlgCtrlID(before), 0xE900);
    auto boxes = watcher.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Quorvane ");
    EXPECT_EQ(boxes[0].text.rfind("The next page cannot be shown (Windows error ", 0), 0u)
        << boxes[0].text;
}

TEST_F(PageLifetimeTest, FrameWhoseWindowFailsIsDeletedOnce) {
    g_failingFrameDeletions = 0;
    CSingleDocTemplate docTemplate(
        IDR_MAINFRAME, [] { return std::make_unique<CDocument>(); },
        [] { return new FailingFrame(); },
        [] { return new ProbePage(ProbePage::Action::SwitchThenTouch); });
    EXPECT_EQ(docTemplate.OpenDocumentFile(nullptr), nullptr);
    EXPECT_EQ(g_failingFrameDeletions, 1);
}
