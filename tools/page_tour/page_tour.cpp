// Walks the wizard as a user would, from the welcome page to the download-mode
// page, stopping on every page for a picture of the window.
//
//   page_tour.exe PROGRAM [--stop-at PAGE]
//
// PROGRAM is started from its own folder (it reads its licence from there).
// On each page the tour waits for the page's title and does what the page
// asks of the user (accepts the licence, picks the first listed port). It
// then prints "picture PAGE LEFT TOP WIDTH HEIGHT "TITLE"", waits for a line
// on its input telling that the caller has taken the picture from the screen,
// and presses Continue. With --stop-at it ends after that page's picture. Any
// message box, early exit or page that does not come fails the tour with a
// message saying where. The program is closed at the end.

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "res/resource.h"

namespace {

const DWORD kPageTimeoutMs = 20000;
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
HWND WaitFor(const Program& program, const std::string& what, Finder found) {
    for (DWORD waited = 0; waited < kPageTimeoutMs; waited += kPollMs) {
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
};

const TourStop kTour[] = {
    {"welcome", {"W E L C O M E"}, nullptr},
    {"settings", {"Write Down Your Settings"}, nullptr},
    {"licence", {"End User Software License Agreement"}, AcceptLicence},
    {"folder",
     {"Detected Folder With Upgrade Files", "Select the Directory With Upgrade Files"},
     nullptr},
    {"serial-port", {"Connect Serial Cable and Select Port"}, ChooseFirstPort},
    {"standby", {"Place AVR in Standby Mode"}, nullptr},
    {"download-mode", {"Place AVR in Download Mode"}, nullptr},
};

// Asks the caller for a picture of the window: prints its name and screen
// rectangle, then waits for the caller's line saying it has been taken.
bool AskForPicture(HWND frame, const TourStop& stop, HWND title) {
    ::Sleep(kSettleMs);
    RECT rect{};
    ::GetWindowRect(frame, &rect);
    std::printf("picture %s %ld %ld %ld %ld \"%s\"\n", stop.name, rect.left, rect.top,
                rect.right - rect.left, rect.bottom - rect.top, TextOf(title).c_str());
    std::fflush(stdout);
    char answer[64];
    if (std::fgets(answer, sizeof(answer), stdin) == nullptr) {
        return Fail("nobody took the picture of the " + std::string(stop.name) + " page");
    }
    return true;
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
        if (!AskForPicture(frame, stop, title)) {
            return false;
        }
        if (stopAt == stop.name || i + 1 == stops) {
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
