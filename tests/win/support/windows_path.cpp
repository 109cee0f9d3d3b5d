/*
 * Turns a Unix path such as /tmp/a.hex into Z:\tmp\a.hex; relative and empty paths pass unchanged.
 */
#include "tests/win/support/windows_path.h"

std::string WindowsPath(const std::string& path) {
    if (path.empty() || path[0] != '/') {
        return path;
    }
    std::string windows = "Z:" + path;
    for (char& c : windows) {
        c = c == '/' ? '\\' : c;
    }
    return windows;
}
