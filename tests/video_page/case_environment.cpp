/*
 * Reads a case's settings from environment variables and polls the simulator's report file until a
 * wanted text turns up.
 */
#include "tests/video_page/case_environment.h"

#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {
std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}
} // namespace

CaseEnvironment TheCaseEnvironment() {
    return {Environment("QV_TEST_PORT"), Environment("QV_TEST_WORK"),
            Environment("QV_TEST_PACKAGE")};
}

std::string SimulatorReport(const std::string& work, const std::string& wanted) {
    for (int i = 0; i < 50; ++i) {
        // Opened anew in each round to see the rewritten file; a file that is absent reads as
        // empty text and is tried again.
        std::ifstream in(work + "\\report.json", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        if (text.str().find(wanted) != std::string::npos) {
            return text.str();
        }
        ::Sleep(100);
    }
    return std::string();
}
