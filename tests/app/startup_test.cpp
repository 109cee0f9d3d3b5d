/*
 * Examines the program as it stands right after starting, before a test has changed anything: the
 * main window's size, styles and title, the first page, the shared fields of the application
 * object and the caption of its message boxes.
 */
#include "tests/win/support/app_fixture.h"
#include "tests/win/support/gui_driver.h"

#include "res/resource.h"

using StartupTest = AppFixture;

TEST_F(StartupTest, OpensTheWelcomePageInAFixedWindowWithoutMenu) {
    // The client area is measured because the borders and caption around it vary with the Windows
    // theme.
    SIZE client = ClientSize();
    EXPECT_EQ(client.cx, 612);
    EXPECT_EQ(client.cy, 501);
    EXPECT_EQ(Page()->GetTemplateId(), static_cast<UINT>(IDD_WELCOME));
    EXPECT_EQ(::GetMenu(FrameWindow()), nullptr);

    LONG style = ::GetWindowLongA(FrameWindow(), GWL_STYLE);
    EXPECT_TRUE(::IsWindowVisible(FrameWindow()));
    // A sizing border or a maximize button would let the user change the fixed size.
    EXPECT_EQ(style & (WS_THICKFRAME | WS_MAXIMIZEBOX), 0);
    EXPECT_NE(style & WS_CAPTION, 0);
    EXPECT_NE(style & WS_SYSMENU, 0);
    EXPECT_NE(style & WS_MINIMIZEBOX, 0);
    EXPECT_EQ(WindowText(FrameWindow()),
              "Quorvane Software Installer for AVR Q71 / AVR Q72 / AVR Q720 HD");

    // The page fills the client area.
    RECT page;
    ::GetClientRect(PageWindow(), &page);
    EXPECT_EQ(page.right, 612);
    EXPECT_EQ(page.bottom, 501);
    EXPECT_EQ(::GetDlgCtrlID(PageWindow()), 0xE900);
}

TEST_F(StartupTest, SharedStateStartsEmpty) {
    EXPECT_EQ(App().m_nCpuStage, 0);
    EXPECT_EQ(App().m_nComPort, -1);
    EXPECT_TRUE(App().m_strComPort.empty());
    for (const char* buffer : {App().m_szFolder, App().m_szMcuFile, App().m_szDsp1File,
                               App().m_szDsp2File, App().m_szVidFile}) {
        EXPECT_STREQ(buffer, "");
    }
    EXPECT_FALSE(App().m_bBusy);
    EXPECT_FALSE(App().m_bNoClose);

    char module[MAX_PATH] = {};
    ::GetModuleFileNameA(nullptr, module, sizeof(module));
    std::string expected(module);
    // Cuts at the last backslash, removing it along with the file name: C:\Tools\a.exe becomes
    // C:\Tools. The module is the test program itself, since the application runs inside its
    // process.
    expected.erase(expected.rfind('\\'));
    EXPECT_EQ(App().m_strAppDir, expected);
}

TEST_F(StartupTest, MessageBoxesCarryTheApplicationTitle) {
    // The watcher must exist first, because AfxMessageBox returns only after the box has been
    // answered.
    MessageBoxWatcher watcher;
    AfxMessageBox("probe", MB_OK);
    auto boxes = watcher.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Quorvane ");
    EXPECT_EQ(boxes[0].text, "probe");
}
