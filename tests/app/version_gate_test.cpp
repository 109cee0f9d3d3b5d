// Starts the real program as a separate process: under Windows versions that
// Wine pretends to be (it refuses the unsupported ones before opening a
// window), and with a file named on its command line.

#include "tests/win/support/gui_driver.h"

#include <gtest/gtest.h>

#include <string>

namespace {
std::string g_programPath;

// Sets Wine's per-program Windows version for QV_Upgrader.exe while alive.
class PretendWindowsVersion {
public:
    explicit PretendWindowsVersion(const char* version) {
        ::RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &m_key,
                          nullptr);
        ::RegSetValueExA(m_key, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(version),
                         static_cast<DWORD>(strlen(version) + 1));
    }
    ~PretendWindowsVersion() {
        ::RegCloseKey(m_key);
        ::RegDeleteKeyA(HKEY_CURRENT_USER, kKey);
    }

private:
    static constexpr const char* kKey = "Software\\Wine\\AppDefaults\\QV_Upgrader.exe";
    HKEY m_key = nullptr;
};

struct RunResult {
    bool sawFrame = false;
    std::vector<MessageBoxWatcher::Seen> boxes;
    DWORD exitCode = STILL_ACTIVE;
};

BOOL CALLBACK CloseFrameOf(HWND window, LPARAM param) {
    auto* run = reinterpret_cast<std::pair<DWORD, bool*>*>(param);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    char className[32] = {};
    ::GetClassNameA(window, className, sizeof(className));
    if (owner == run->first && std::string(className) == "QV.FrameWnd" &&
        ::IsWindowVisible(window)) {
        *run->second = true;
        ::PostMessageA(window, WM_CLOSE, 0, 0);
    }
    return TRUE;
}

// Runs the program; answers its message boxes and closes its window once it shows.
RunResult RunProgram(const std::string& arguments = std::string()) {
    RunResult result;
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    std::string commandLine = "\"" + g_programPath + "\" " + arguments;
    if (!::CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &process)) {
        ADD_FAILURE() << "cannot start " << g_programPath;
        return result;
    }
    MessageBoxWatcher watcher;
    watcher.WatchProcess(process.dwProcessId);
    std::pair<DWORD, bool*> search{process.dwProcessId, &result.sawFrame};
    for (int i = 0; i < 600; ++i) {
        if (::WaitForSingleObject(process.hProcess, 50) == WAIT_OBJECT_0) {
            break;
        }
        ::EnumWindows(&CloseFrameOf, reinterpret_cast<LPARAM>(&search));
    }
    if (::WaitForSingleObject(process.hProcess, 0) != WAIT_OBJECT_0) {
        ::TerminateProcess(process.hProcess, 99);
        ADD_FAILURE() << "the program did not end";
    }
    ::GetExitCodeProcess(process.hProcess, &result.exitCode);
    result.boxes = watcher.Boxes();
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return result;
}
} // namespace

TEST(VersionGate, RefusesUnsupportedVersionsBeforeOpeningAWindow) {
    for (const char* version : {"nt40", "win2k3"}) {
        // Wine's 2003 is 5.2 (accepted); NT 4.0 is refused.
        bool supported = std::string(version) == "win2k3";
        PretendWindowsVersion pretend(version);
        RunResult run = RunProgram();
        SCOPED_TRACE(version);
        EXPECT_EQ(run.sawFrame, supported);
        if (supported) {
            EXPECT_TRUE(run.boxes.empty());
        } else {
            ASSERT_EQ(run.boxes.size(), 1u);
            EXPECT_EQ(run.boxes[0].text, "OS Version not supported");
            EXPECT_EQ(run.boxes[0].caption, "Quorvane ");
            EXPECT_EQ(run.exitCode, 0u);
        }
    }
}

TEST(VersionGate, OpensOnTheVersionsPeopleRun) {
    // Wine reports Windows 2000 with SP4 and XP with SP3; Windows 10 reports
    // 10.0 to the program, whose manifest names it.
    for (const char* version : {"win2k", "winxp", "win7", "win81", "win10"}) {
        PretendWindowsVersion pretend(version);
        RunResult run = RunProgram();
        EXPECT_TRUE(run.sawFrame) << version;
        EXPECT_TRUE(run.boxes.empty()) << version;
    }
}

TEST(VersionGate, TheTestPrefixReportsWindows10) {
    // What the tests see unless a case pretends otherwise.
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    auto rtlGetVersion = reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "RtlGetVersion")));
    ASSERT_NE(rtlGetVersion, nullptr);
    OSVERSIONINFOW version = {};
    version.dwOSVersionInfoSize = sizeof(version);
    ASSERT_EQ(rtlGetVersion(&version), 0);
    EXPECT_EQ(version.dwMajorVersion, 10u);
    RunResult run = RunProgram();
    EXPECT_TRUE(run.sawFrame);
    EXPECT_TRUE(run.boxes.empty());
}

TEST(CommandLine, FileThatCannotBeOpenedIsReportedWholeUnderTheApplicationTitle) {
    const std::string file = "C:\\" + std::string(300, 'n') + ".qv";
    RunResult run = RunProgram("\"" + file + "\"");
    EXPECT_FALSE(run.sawFrame);
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].text, "Cannot open the file " + file + ".");
    EXPECT_EQ(run.boxes[0].caption, "Quorvane ");
    EXPECT_EQ(run.exitCode, 0u);
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc < 2) {
        fprintf(stderr, "usage: version_gate_test <path of QV_Upgrader.exe>\n");
        return 2;
    }
    // CTest hands over a Unix path; Wine sees the root as drive Z:.
    g_programPath = argv[1];
    if (!g_programPath.empty() && g_programPath[0] == '/') {
        g_programPath = "Z:" + g_programPath;
        for (char& c : g_programPath) {
            c = c == '/' ? '\\' : c;
        }
    }
    return RUN_ALL_TESTS();
}
