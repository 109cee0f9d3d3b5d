// Walks the wizard as a user would, from the welcome page through the three
// DSP/MCU transfers and the video transfer to the congratulations page,
// stopping on every page for a picture of the window.
//
//   page_tour.exe PROGRAM [--stop-at PAGE]
//
// PROGRAM is started from its own folder (it reads its licence from there).
// On each page the tour waits for the page's title and does what the page
// asks of the user (accepts the licence, picks the first listed port). It
// then prints "picture PAGE LEFT TOP WIDTH HEIGHT "TITLE"", waits for a line
// on its input telling that the caller has taken the picture from the screen,
// and presses Continue. On a transfer page it takes three pictures,
// PAGE-before, PAGE-during (bar partly filled) and PAGE-after, around a
// press of Upgrade, and prints "transfer PAGE: SECONDS s" with the page's
// log; the chosen port must lead to a unit that answers, and a transfer that
// fails ends the tour. With --stop-at it ends after that page's picture.
// Any message box, early exit or page that does not come fails the tour
// with a message saying where. At the end it presses Exit on the
// congratulations page, or closes the window where it stopped.

#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "res/resource.h"

namespace {

const DWORD kPageTimeoutMs = 20000;
// A whole image at the real line rate, with room to spare.
const DWORD kTransferTimeoutMs = 180000;
const DWORD kPollMs = 50;
// Time for the page to paint before the caller looks at it; the caller waits
// further until the screen stops changing.
const DWORD kSettleMs = 200;

struct Program {
    HANDLE process = nullptr;
    DWORD processId = 0;
};

// A visible top-level window of the program: a message box (class "#32770")
// when wantDialog is set, its main window otherwise.
struct WindowSearch {
    DWORD processId;
    bool wantDialog;
    HWND found;
};

BOOL CALLBACK MatchTopLevel(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<WindowSearch*>(param);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    if (owner != search->processId || !::IsWindowVisible(window)) {
        return TRUE;
    }
    char className[32] = {};
    ::GetClassNameA(window, className, sizeof(className));
    const bool isDialog = std::strcmp(className, "#32770") == 0;
    if (isDialog == search->wantDialog) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

HWND FindTopLevel(const Program& program, bool dialog) {
    WindowSearch search{program.processId, dialog, nullptr};
    ::EnumWindows(MatchTopLevel, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::string TextOf(HWND window) {
    char text[1024] = {};
    ::GetWindowTextA(window, text, sizeof(text));
    return text;
}

// All the texts of a message box, so that the failure says what it said.
BOOL CALLBACK CollectText(HWND child, LPARAM param) {
    auto* texts = reinterpret_cast<std::string*>(param);
    const std::string text = TextOf(child);
    if (!text.empty()) {
        *texts += " [" + text + "]";
    }
    return TRUE;
}

// Page titles have one of three control IDs, depending on the page.
bool IsShownTitle(HWND child) {
    const int id = ::GetDlgCtrlID(child);
    return (id == IDC_TITLE || id == IDC_TITLE_WORK || id == IDC_TITLE_AGREEMENT) &&
           ::IsWindowVisible(child);
}

struct TitleSearch {
    const char* const* titles;
    HWND found;
};

BOOL CALLBACK MatchTitle(HWND child, LPARAM param) {
    auto* search = reinterpret_cast<TitleSearch*>(param);
    if (!IsShownTitle(child)) {
        return TRUE;
    }
    const std::string shown = TextOf(child);
    for (const char* const* title = search->titles; *title != nullptr; ++title) {
        if (shown == *title) {
            search->found = child;
            return FALSE;
        }
    }
    return TRUE;
}

BOOL CALLBACK CollectTitles(HWND child, LPARAM param) {
    if (IsShownTitle(child)) {
        *reinterpret_cast<std::string*>(param) += " \"" + TextOf(child) + "\"";
    }
    return TRUE;
}

// The titles the window shows now, for a failure report.
std::string ShownTitles(HWND frame) {
    std::string titles;
    ::EnumChildWindows(frame, CollectTitles, reinterpret_cast<LPARAM>(&titles));
    return titles.empty() ? " no page title" : titles;
}

// The title control of the page showing one of the titles, or nullptr.
HWND FindPageTitle(HWND frame, const char* const* titles) {
    TitleSearch search{titles, nullptr};
    ::EnumChildWindows(frame, MatchTitle, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool Fail(const std::string& message) {
    std::fprintf(stderr, "page_tour: %s\n", message.c_str());
    return false;
}

// Waits until found() returns a window, failing on a message box, on the
// program's end or after the timeout.
template <typename Finder>
HWND WaitFor(const Program& program, const std::string& what, Finder found,
             DWORD timeoutMs = kPageTimeoutMs) {
    for (DWORD waited = 0; waited < timeoutMs; waited += kPollMs) {
        if (HWND box = FindTopLevel(program, true)) {
            std::string texts;
            ::EnumChildWindows(box, CollectText, reinterpret_cast<LPARAM>(&texts));
            Fail("a message box came up while waiting for " + what + ":" + texts);
            return nullptr;
        }
        if (::WaitForSingleObject(program.process, 0) == WAIT_OBJECT_0) {
            Fail("the program ended while waiting for " + what);
            return nullptr;
        }
        if (HWND window = found()) {
            return window;
        }
        ::Sleep(kPollMs);
    }
    Fail("timed out waiting for " + what);
    return nullptr;
}

// Sends a message to a window of the program, giving up after a few seconds:
// a handler that opens a message box does not return until the box is closed.
bool Deliver(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    DWORD_PTR result = 0;
    if (::SendMessageTimeoutA(window, message, wParam, lParam, SMTO_NORMAL, 5000, &result) == 0) {
        return Fail("the program did not answer within 5 s (a message box may be up)");
    }
    return true;
}

bool AcceptLicence(HWND page) {
    HWND accept = ::GetDlgItem(page, IDC_ACCEPT);
    if (accept == nullptr || !::IsWindowEnabled(accept)) {
        return Fail("the licence page has no enabled accept button");
    }
    return Deliver(accept, BM_CLICK, 0, 0);
}

// Picks the first port, the way closing the drop-down list on it does,
// unless the page has already selected one.
bool ChooseFirstPort(HWND page) {
    HWND list = ::GetDlgItem(page, IDC_PORT_LIST);
    const LRESULT count = list != nullptr ? ::SendMessageA(list, CB_GETCOUNT, 0, 0) : 0;
    if (count <= 0) {
        return Fail("the serial port page lists no port");
    }
    std::printf("the serial port page lists %ld port(s)\n", static_cast<long>(count));
    if (::SendMessageA(list, CB_GETCURSEL, 0, 0) != CB_ERR) {
        return true;
    }
    ::SendMessageA(list, CB_SETCURSEL, 0, 0);
    return Deliver(page, WM_COMMAND, MAKEWPARAM(IDC_PORT_LIST, CBN_SELENDOK),
                   reinterpret_cast<LPARAM>(list));
}

struct TourStop {
    const char* name;         // the picture's file name, and the --stop-at value
    const char* titles[3];    // the titles the page may show, which tell that it is there
    bool (*userAction)(HWND); // what the user does before going on, if anything
    UINT upgradeId;           // a transfer page's Upgrade button, or 0
    int duringPercent;        // the bar's position for the picture during the transfer
};

const TourStop kTour[] = {
    {"welcome", {"W E L C O M E"}, nullptr, 0, 0},
    {"settings", {"Write Down Your Settings"}, nullptr, 0, 0},
    {"licence", {"End User Software License Agreement"}, AcceptLicence, 0, 0},
    {"folder",
     {"Detected Folder With Upgrade Files", "Select the Directory With Upgrade Files"},
     nullptr,
     0,
     0},
    {"serial-port", {"Connect Serial Cable and Select Port"}, ChooseFirstPort, 0, 0},
    {"standby", {"Place AVR in Standby Mode"}, nullptr, 0, 0},
    {"download-mode", {"Place AVR in Download Mode"}, nullptr, 0, 0},
    {"dsp-part-1", {"Upgrade DSP Firmware"}, nullptr, IDC_UPGRADE_CPU, 30},
    {"normal-mode", {"Return AVR To Normal Mode"}, nullptr, 0, 0},
    {"download-mode-2", {"Place AVR in Download Mode"}, nullptr, 0, 0},
    {"dsp-part-2", {"DSP Firmware Upgrade #2"}, nullptr, IDC_UPGRADE_CPU, 30},
    {"normal-mode-2", {"Return AVR To Normal Mode"}, nullptr, 0, 0},
    {"download-mode-3", {"Place AVR in Download Mode"}, nullptr, 0, 0},
    {"mcu", {"MCU Upgrade"}, nullptr, IDC_UPGRADE_CPU, 30},
    {"normal-mode-3", {"Return AVR To Normal Mode"}, nullptr, 0, 0},
    {"turn-on", {"TURN ON AVR"}, nullptr, 0, 0},
    // The video page's bar moves with time, one step every 1.8 s.
    {"video", {"Upgrade The Video Software"}, nullptr, IDC_UPGRADE_VIDEO, 10},
    {"standby-again", {"Place AVR in Standby Mode"}, nullptr, 0, 0},
    {"reset", {"Reset AVR"}, nullptr, 0, 0},
    {"congratulations", {"Restore Settings"}, nullptr, 0, 0},
};

// Asks the caller for a picture of the window: prints its name and screen
// rectangle, then waits for the caller's line saying it has been taken.
bool AskForPicture(HWND frame, const std::string& name, HWND title) {
    ::Sleep(kSettleMs);
    // A new page is shown before it has set its texts; the program answers a
    // message only once it has done so. On a slow machine the title read
    // before that would be the page template's.
    if (!Deliver(frame, WM_NULL, 0, 0)) {
        return false;
    }
    RECT rect{};
    ::GetWindowRect(frame, &rect);
    std::printf("picture %s %ld %ld %ld %ld \"%s\"\n", name.c_str(), rect.left, rect.top,
                rect.right - rect.left, rect.bottom - rect.top, TextOf(title).c_str());
    std::fflush(stdout);
    char answer[64];
    if (std::fgets(answer, sizeof(answer), stdin) == nullptr) {
        return Fail("nobody took the picture " + name);
    }
    return true;
}

// The progress bar's position, or -1 when the program does not answer.
int BarPosition(HWND bar) {
    DWORD_PTR position = 0;
    if (::SendMessageTimeoutA(bar, PBM_GETPOS, 0, 0, SMTO_NORMAL, 5000, &position) == 0) {
        return -1;
    }
    return static_cast<int>(position);
}

// The log box's text, read across the process boundary.
std::string LogText(HWND log) {
    char text[4096] = {};
    DWORD_PTR copied = 0;
    ::SendMessageTimeoutA(log, WM_GETTEXT, sizeof(text), reinterpret_cast<LPARAM>(text),
                          SMTO_NORMAL, 5000, &copied);
    return text;
}

// Reports a transfer that failed (or, when it only did not end in time, what
// the wait already reported) with the page's log.
bool TransferFailed(HWND page, const std::string& name, bool failed) {
    if (failed) {
        Fail("the " + name + " transfer failed");
    }
    std::fprintf(stderr, "page_tour: the log reads:\n%s\n",
                 LogText(::GetDlgItem(page, IDC_LOG)).c_str());
    return false;
}

// Presses Upgrade on a transfer page and takes its pictures before, during
// and after the transfer, which must succeed (Continue enabled); Upgrade
// enabled again means that it failed.
bool Transfer(const Program& program, HWND frame, HWND page, HWND title, const TourStop& stop) {
    const std::string name = stop.name;
    HWND upgrade = ::GetDlgItem(page, stop.upgradeId);
    HWND bar = ::GetDlgItem(page, IDC_PROGRESS);
    if (upgrade == nullptr || !::IsWindowEnabled(upgrade) || bar == nullptr) {
        return Fail("the " + name + " page has no enabled Upgrade button");
    }
    if (!AskForPicture(frame, name + "-before", title)) {
        return false;
    }
    const DWORD start = ::GetTickCount();
    ::PostMessageA(upgrade, BM_CLICK, 0, 0);
    if (WaitFor(program, "the " + name + " transfer to start",
                [&] { return ::IsWindowEnabled(upgrade) ? nullptr : upgrade; }) == nullptr) {
        return false;
    }
    // Upgrade enabled again means that the transfer failed.
    HWND during = WaitFor(
        program,
        "the bar of the " + name + " transfer to reach " + std::to_string(stop.duringPercent) +
            " %",
        [&] {
            return BarPosition(bar) >= stop.duringPercent ? bar
                   : ::IsWindowEnabled(upgrade)           ? upgrade
                                                          : nullptr;
        },
        kTransferTimeoutMs);
    if (during != bar) {
        return TransferFailed(page, name, during != nullptr);
    }
    if (!AskForPicture(frame, name + "-during", title)) {
        return false;
    }
    HWND next = ::GetDlgItem(page, IDC_CONTINUE);
    HWND ended = WaitFor(
        program, "the " + name + " transfer to end",
        [&] {
            return ::IsWindowEnabled(next) ? next : ::IsWindowEnabled(upgrade) ? upgrade : nullptr;
        },
        kTransferTimeoutMs);
    if (ended != next) {
        return TransferFailed(page, name, ended != nullptr);
    }
    std::printf("transfer %s: %.1f s from Upgrade to Continue; the log reads:\n%s\n", name.c_str(),
                static_cast<double>(::GetTickCount() - start) / 1000.0,
                LogText(::GetDlgItem(page, IDC_LOG)).c_str());
    return AskForPicture(frame, name + "-after", title);
}

bool StartProgram(const std::string& path, Program& program) {
    std::string folder = path;
    const size_t slash = folder.find_last_of("\\/");
    folder = slash == std::string::npos ? "." : folder.substr(0, slash);
    std::string commandLine = "\"" + path + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION started{};
    if (!::CreateProcessA(path.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                          folder.c_str(), &startup, &started)) {
        return Fail("cannot start " + path + " (error " + std::to_string(::GetLastError()) + ")");
    }
    ::CloseHandle(started.hThread);
    program.process = started.hProcess;
    program.processId = started.dwProcessId;
    return true;
}

// Closes the window as the title bar's close box does and waits for the end.
bool CloseProgram(const Program& program, HWND frame) {
    ::PostMessageA(frame, WM_CLOSE, 0, 0);
    if (::WaitForSingleObject(program.process, 10000) == WAIT_OBJECT_0) {
        return true;
    }
    ::TerminateProcess(program.process, 1);
    return Fail("the program did not close when asked");
}

// Leaves the program with its Exit button, as the last page asks.
bool PressExit(const Program& program, HWND page) {
    ::PostMessageA(::GetDlgItem(page, IDC_EXIT), BM_CLICK, 0, 0);
    if (::WaitForSingleObject(program.process, 10000) == WAIT_OBJECT_0) {
        return true;
    }
    return Fail("the program did not end on Exit");
}

bool Walk(const Program& program, const std::string& stopAt) {
    HWND frame = WaitFor(program, "the main window", [&] { return FindTopLevel(program, false); });
    if (frame == nullptr) {
        return false;
    }
    const size_t stops = sizeof(kTour) / sizeof(kTour[0]);
    for (size_t i = 0; i < stops; ++i) {
        const TourStop& stop = kTour[i];
        const std::string what = std::string("the ") + stop.name + " page";
        HWND title = WaitFor(program, what, [&] { return FindPageTitle(frame, stop.titles); });
        if (title == nullptr) {
            return ::IsWindow(frame) ? Fail("the window shows" + ShownTitles(frame)) : false;
        }
        HWND page = ::GetParent(title);
        if (stop.userAction != nullptr && !stop.userAction(page)) {
            return false;
        }
        if (stop.upgradeId != 0 ? !Transfer(program, frame, page, title, stop)
                                : !AskForPicture(frame, stop.name, title)) {
            return false;
        }
        if (i + 1 == stops) {
            return PressExit(program, page);
        }
        if (stopAt == stop.name) {
            break;
        }
        HWND next = ::GetDlgItem(page, IDC_CONTINUE);
        if (WaitFor(program, "Continue to be enabled on " + what,
                    [&] { return ::IsWindowEnabled(next) ? next : nullptr; }) == nullptr) {
            return false;
        }
        // Posted: the next page may open a message box, which the wait for
        // that page reports.
        ::PostMessageA(next, BM_CLICK, 0, 0);
    }
    return CloseProgram(program, frame);
}

} // namespace

int main(int argc, char** argv) {
    std::string stopAt;
    if (argc == 4 && std::strcmp(argv[2], "--stop-at") == 0) {
        stopAt = argv[3];
    } else if (argc != 2) {
        std::fprintf(stderr, "usage: page_tour PROGRAM [--stop-at PAGE]\n");
        return 2;
    }
    bool known = stopAt.empty();
    for (const TourStop& stop : kTour) {
        known = known || stopAt == stop.name;
    }
    if (!known) {
        std::fprintf(stderr, "page_tour: no page is called %s\n", stopAt.c_str());
        return 2;
    }
    Program program;
    if (!StartProgram(argv[1], program)) {
        return 1;
    }
    const bool walked = Walk(program, stopAt);
    if (!walked && ::WaitForSingleObject(program.process, 0) != WAIT_OBJECT_0) {
        ::TerminateProcess(program.process, 1);
    }
    ::CloseHandle(program.process);
    return walked ? 0 : 1;
}
