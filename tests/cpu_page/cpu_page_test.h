#pragma once
// The DSP/MCU page in real windows: what its tests share.

#include "flash/cpu_upgrade_view.h"
#include "tests/win/support/app_fixture.h"
#include "tests/win/support/gui_driver.h"

#include "res/resource.h"

#include <functional>
#include <string>

namespace cpu_page {
extern const char kLoaderMissingLog[];
extern const char kLoaderMissingLine[];
extern const char kConnecting[];
extern const char kLoading[];
extern const char kDspOneFailed[];
extern const char kLaterStageFailed[];
// By stage: DSP part 1, DSP part 2, MCU.
extern const char* const kSucceeded[3];
} // namespace cpu_page

class CpuPageTest : public AppFixture {
protected:
    void TearDown() override;

    // Where the program looks for its loader library.
    void UseProgramFolder(const std::string& folder) { App().m_strAppDir = folder; }
    // A visit of the page at the stage the shared state holds.
    void OpenPage() { SwitchTo(IDD_CPU_UPGRADE); }
    CQV_CPUUpgradeView* CpuPage() { return dynamic_cast<CQV_CPUUpgradeView*>(Page()); }
    // Clicks Upgrade; the transfer runs to its end inside the click.
    bool ClickUpgrade() { return ClickButton(PageWindow(), IDC_UPGRADE_CPU); }

    std::string Log();
    int Bar();
    bool Enabled(int id) { return ::IsWindowEnabled(Control(id)) != FALSE; }
    bool Visible(int id) { return ::IsWindowVisible(Control(id)) != FALSE; }
    // Exit, Back, Continue and Upgrade enabled, as a string like "-B-U".
    std::string Buttons();
};

// Calls check every 10 ms from whatever loop dispatches this thread's
// messages, such as the page's own pump during a transfer.
class EveryTick {
public:
    explicit EveryTick(std::function<void()> check);
    EveryTick(const EveryTick&) = delete;
    EveryTick& operator=(const EveryTick&) = delete;
    ~EveryTick();

    int Ticks() const { return m_ticks; }

private:
    static void CALLBACK OnTimer(HWND, UINT, UINT_PTR, DWORD);

    std::function<void()> m_check;
    UINT_PTR m_timer = 0;
    int m_ticks = 0;
};
