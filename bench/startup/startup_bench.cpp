// Start-up time of programs to their first shown window: each program is
// started from its own folder, timed until a visible top-level window of it
// exists and the program waits for input, then closed. Prints the median of
// several runs for each program and the ratio of each to the first one.
//   startup_bench RUNS YARDSTICK.exe PROGRAM.exe...
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
struct Search {
    DWORD processId;
    HWND window;
};

BOOL CALLBACK FindShownWindow(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    if (owner == search->processId && ::IsWindowVisible(window) &&
        ::GetWindow(window, GW_OWNER) == nullptr) {
        search->window = window;
        return FALSE;
    }
    return TRUE;
}

std::string FolderOf(const std::string& path) {
    size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Milliseconds to the first shown window, or a negative value on failure.
double TimeOneStart(const std::string& program) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    std::string commandLine = "\"" + program + "\"";
    std::string folder = FolderOf(program);
    LARGE_INTEGER frequency, begin, end;
    ::QueryPerformanceFrequency(&frequency);
    ::QueryPerformanceCounter(&begin);
    if (!::CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                          folder.c_str(), &startup, &process)) {
        std::fprintf(stderr, "cannot start %s (error %lu)\n", program.c_str(),
                     static_cast<unsigned long>(::GetLastError()));
        return -1;
    }
    Search search{process.dwProcessId, nullptr};
    for (int i = 0; i < 30000 && search.window == nullptr; ++i) {
        if (::WaitForSingleObject(process.hProcess, 1) == WAIT_OBJECT_0) {
            break;
        }
        ::EnumWindows(&FindShownWindow, reinterpret_cast<LPARAM>(&search));
    }
    double elapsed = -1;
    if (search.window != nullptr) {
        ::WaitForInputIdle(process.hProcess, 10000);
        ::QueryPerformanceCounter(&end);
        elapsed = 1000.0 * static_cast<double>(end.QuadPart - begin.QuadPart) /
                  static_cast<double>(frequency.QuadPart);
        ::PostMessageA(search.window, WM_CLOSE, 0, 0);
    }
    if (::WaitForSingleObject(process.hProcess, 10000) != WAIT_OBJECT_0) {
        ::TerminateProcess(process.hProcess, 1);
        elapsed = -1;
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return elapsed;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: startup_bench RUNS YARDSTICK.exe PROGRAM.exe...\n");
        return 2;
    }
    int runs = std::max(1, std::atoi(argv[1]));
    // The programs take turns, so a change in the machine's load falls on all.
    std::vector<std::vector<double>> times(argc);
    for (int p = 2; p < argc; ++p) {
        TimeOneStart(argv[p]); // warms the file cache and the wineserver
    }
    for (int run = 0; run < runs; ++run) {
        for (int p = 2; p < argc; ++p) {
            double ms = TimeOneStart(argv[p]);
            if (ms < 0) {
                return 1;
            }
            times[p].push_back(ms);
        }
    }
    double yardstick = Median(times[2]);
    for (int p = 2; p < argc; ++p) {
        std::string name = argv[p];
        name = name.substr(name.find_last_of("\\/") + 1);
        double median = Median(times[p]);
        std::printf("startup %-22s median %7.1f ms over %d runs  %.2fx\n", name.c_str(), median,
                    runs, median / yardstick);
    }
    return 0;
}
