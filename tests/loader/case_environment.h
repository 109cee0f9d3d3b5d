#pragma once
// What run_case.sh hands a transfer test case: its settings as environment
// variables (QV_TEST_PORT, QV_TEST_WORK, QV_TEST_PACKAGE, ...) and files such
// as the simulator's report in the work folder. Shared by the loader and the
// engine tests.

#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

// The variable's value, empty when it is not set.
inline std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The whole file, empty when it cannot be read.
inline std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The simulator's report in the work folder once `wanted` shows in it (it
// rewrites the report within a fraction of a second of a change); the last
// one read after four seconds otherwise.
inline std::string reportShowing(const std::string& work, const std::string& wanted) {
    std::string report;
    for (int i = 0; i < 40; ++i) {
        report = readText(work + "\\report.json");
        if (report.find(wanted) != std::string::npos)
            break;
        ::Sleep(100);
    }
    return report;
}
