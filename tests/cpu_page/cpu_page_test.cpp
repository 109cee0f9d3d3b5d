/*
 * Holds the message texts the page tests compare against, and the helpers that read the page
 * through its real window controls. The log, bar and button readers ask the controls afresh on
 * each call, so they can also be used from a timer check while a transfer is running. EveryTick
 * supplies those checks through a thread timer and a file-level pointer to the current instance.
 * Teardown unloads the loader library before the base fixture is taken down.
 */
#include "tests/cpu_page/cpu_page_test.h"

#include <commctrl.h>

namespace cpu_page {
const char kLoaderMissingLog[] =
    "Failed to load required file QV_MCULoader.dll. Unable to proceed.\r\n"
    "Ensure that complete application is downloaded and extracted.\r\n"
    "Try downloading the application again if necessary.\r\n";
const char kLoaderMissingLine[] =
    "Failed to load required file QV_MCULoader.dll. Unable to proceed. Ensure that complete "
    "application is downloaded and extracted. Try downloading the application again if "
    "necessary.\r\n";
const char kConnecting[] = " Connecting to AVR unit.\r\n";
const char kLoading[] = " Loading the new firmware.\r\n";
// Only this text mentions choosing the serial port; kLaterStageFailed leaves that out. \x93 and
// \x94 are the curly quotes of Windows-1252.
const char kDspOneFailed[] =
    " Upgrade failed.\r\n"
    " Please check the connection between the computer and your AVR. \r\n"
    " Make certain that the correct Serial Port has been selected, that the AVR is in \r\n"
    " standby, that the rear panel Download switch is in the Download mode and then \r\n"
    " press the rear panel 'Reset' button once again. \r\n"
    " Press the \x93Upgrade Button\x94 when ready.";
const char kLaterStageFailed[] =
    " Upgrade failed.\r\n"
    " Please check the connection between the computer and your AVR. \r\n"
    " Make certain that the AVR is in standby, that the rear panel Download\r\n"
    " switch is in the Download mode and then press the rear panel 'Reset' button \r\n"
    " once again. \r\n"
    " Press the \x93Upgrade Button\x94 when ready.";
const char* const kSucceeded[3] = {
    " DSP 1 upload successful.\r\n Click continue to proceed.",
    " DSP 2 upload successful.\r\n Click continue to proceed.",
    " MCU  upload successful.\r\n Click continue to proceed.",
};
} // namespace cpu_page

void CpuPageTest::TearDown() {
    // Back and Continue release the library; a test may end anywhere.
    char path[MAX_PATH] = {};
    HMODULE loader = ::GetModuleHandleA("QV_MCULoader.dll");
    if (loader != nullptr && ::GetModuleFileNameA(loader, path, sizeof(path)) > 0) {
        // Each FreeLibrary call drops one reference, so it repeats until the module is gone or a
        // call fails. The full path was read while the module was still loaded.
        while (::GetModuleHandleA(path) != nullptr && ::FreeLibrary(::GetModuleHandleA(path))) {
        }
    }
    AppFixture::TearDown();
}

std::string CpuPageTest::Log() {
    HWND log = Control(IDC_LOG);
    // The extra character is room for the terminating null. GetWindowTextA returns the length
    // without it, so the resize below cuts it off; an empty box gives an empty string.
    std::string text(static_cast<size_t>(::GetWindowTextLengthA(log)) + 1, '\0');
    text.resize(
        static_cast<size_t>(::GetWindowTextA(log, &text[0], static_cast<int>(text.size()))));
    return text;
}

int CpuPageTest::Bar() {
    return static_cast<int>(::SendMessageA(Control(IDC_PROGRESS), PBM_GETPOS, 0, 0));
}

std::string CpuPageTest::Buttons() {
    std::string states;
    const struct {
        int id;
        char letter;
    } buttons[] = {{IDC_EXIT, 'X'}, {IDC_BACK, 'B'}, {IDC_CONTINUE, 'C'}, {IDC_UPGRADE_CPU, 'U'}};
    for (const auto& button : buttons) {
        // A button that is enabled but hidden counts as '-', the same as a disabled one.
        states += Enabled(button.id) && Visible(button.id) ? button.letter : '-';
    }
    return states;
}

namespace {
// A timer callback gets no user pointer, so the instance is reached through this. It holds one
// instance: keep only one EveryTick alive at a time.
EveryTick* g_current = nullptr;
}

EveryTick::EveryTick(std::function<void()> check) : m_check(std::move(check)) {
    g_current = this;
    // With no window, Windows picks the timer's id and returns it; KillTimer needs that id.
    m_timer = ::SetTimer(nullptr, 0, 10, &EveryTick::OnTimer);
}

EveryTick::~EveryTick() {
    ::KillTimer(nullptr, m_timer);
    g_current = nullptr;
}

void CALLBACK EveryTick::OnTimer(HWND, UINT, UINT_PTR, DWORD) {
    if (g_current != nullptr) {
        ++g_current->m_ticks;
        g_current->m_check();
    }
}
