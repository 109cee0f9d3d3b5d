// Starts the real program twice: the second copy, started while the first
// one runs (minimised, as a user who forgot it would have it), opens no
// window of its own, brings the first one to the front, says so and ends.

#include "tests/win/support/gui_driver.h"
#include "tests/win/support/program_process.h"
#include "tests/win/support/windows_path.h"

#include <gtest/gtest.h>

#include <string>

namespace {
std::string g_programPath;

const char kAlreadyRunning[] =
    "QV Upgrader is already running: its window has been brought to the front. Go on with the "
    "upgrade there; two copies at once would break each other's transfer.";

// A copy of the program, closed (or ended) when the object goes.
class Copy : public ProgramProcess {
public:
    Copy() : ProgramProcess(g_programPath) {}
    ~Copy() {
        if (Started()) {
            Close(20000);
        }
    }

    // The copy's frame once it shows, within 30 seconds.
    HWND WaitForFrame() const {
        for (int i = 0; i < 600; ++i) {
            if (HWND frame = Frame()) {
                return frame;
            }
            if (Ended(50)) {
                return nullptr;
            }
        }
        return nullptr;
    }
};
} // namespace

TEST(SecondCopy, BringsTheFirstToTheFrontSaysSoAndEnds) {
    Copy first;
    ASSERT_TRUE(first.Started());
    HWND firstFrame = first.WaitForFrame();
    ASSERT_NE(firstFrame, nullptr);
    ::ShowWindow(firstFrame, SW_MINIMIZE);
    ASSERT_TRUE(::IsIconic(firstFrame));

    bool secondShowedAFrame = false;
    std::vector<MessageBoxWatcher::Seen> boxes;
    DWORD exitCode = STILL_ACTIVE;
    {
        Copy second;
        ASSERT_TRUE(second.Started());
        MessageBoxWatcher watcher;
        watcher.WatchProcess(second.Id());
        for (int i = 0; i < 600 && !second.Ended(50); ++i) {
            if (HWND frame = VisibleFrameOfProcess(second.Id())) {
                secondShowedAFrame = true;
                ::PostMessageA(frame, WM_CLOSE, 0, 0);
            }
        }
        ASSERT_TRUE(second.Ended(0));
        exitCode = second.ExitCode();
        boxes = watcher.Boxes();
    }
    EXPECT_FALSE(secondShowedAFrame);
    EXPECT_EQ(exitCode, 0u);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Quorvane ");
    EXPECT_EQ(boxes[0].text, kAlreadyRunning);
    EXPECT_FALSE(::IsIconic(firstFrame));
    EXPECT_TRUE(::IsWindowVisible(firstFrame));
    EXPECT_FALSE(first.Ended(0));
}

TEST(SecondCopy, OnceTheFirstHasEndedTheNextStartOpensItsWindow) {
    {
        Copy first;
        ASSERT_NE(first.WaitForFrame(), nullptr);
    }
    Copy next;
    MessageBoxWatcher watcher;
    watcher.WatchProcess(next.Id());
    EXPECT_NE(next.WaitForFrame(), nullptr);
    EXPECT_TRUE(watcher.Boxes().empty());
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc < 2) {
        fprintf(stderr, "usage: second_copy_test <path of QV_Upgrader.exe>\n");
        return 2;
    }
    g_programPath = WindowsPath(argv[1]);
    return RUN_ALL_TESTS();
}
