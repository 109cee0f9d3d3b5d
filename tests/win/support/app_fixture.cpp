/*
 * Builds the application object and its frame before a test and takes them down afterwards, frame
 * first, since the frame is reached through m_app.
 */
#include "tests/win/support/app_fixture.h"

#include "tests/win/support/gui_driver.h"

void AppFixture::SetUp() {
    m_app = std::make_unique<CQV_UpgraderApp>();
    ASSERT_TRUE(m_app->InitInstance());
    ASSERT_NE(FrameWindow(), nullptr);
    PumpPending();
}

void AppFixture::TearDown() {
    if (FrameWindow() != nullptr) {
        m_app->m_bBusy = false;
        ::DestroyWindow(FrameWindow());
    }
    PumpPending();
    m_app.reset();
}

void AppFixture::SwitchTo(UINT dialogId) {
    Frame()->SwitchView(dialogId);
    PumpPending();
}

SIZE AppFixture::ClientSize() {
    RECT client;
    ::GetClientRect(FrameWindow(), &client);
    // A client rectangle starts at 0,0, so right and bottom are its size.
    return SIZE{client.right, client.bottom};
}
