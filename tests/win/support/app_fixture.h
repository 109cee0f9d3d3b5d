#pragma once
// Starts the real application object in this test process: the frame with
// the welcome page, exactly as the program does, and closes it afterwards.

#include "app/main_frame.h"
#include "app/qv_upgrader_app.h"
#include "framework/com.h"
#include "framework/form_view.h"

#include <gtest/gtest.h>

#include <memory>

class AppFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    CQV_UpgraderApp& App() { return *m_app; }
    CMainFrame* Frame() { return m_app->MainFrame(); }
    HWND FrameWindow() { return Frame() != nullptr ? Frame()->m_hWnd : nullptr; }
    CFormView* Page() { return Frame() != nullptr ? Frame()->GetActiveView() : nullptr; }
    HWND PageWindow() { return Page() != nullptr ? Page()->m_hWnd : nullptr; }
    HWND Control(int id) { return ::GetDlgItem(PageWindow(), id); }
    // Switches pages as the program does, and lets the window settle.
    void SwitchTo(UINT dialogId);
    SIZE ClientSize();

private:
    ComApartment m_apartment;
    std::unique_ptr<CQV_UpgraderApp> m_app;
};
