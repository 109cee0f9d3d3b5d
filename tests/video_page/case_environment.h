#pragma once
// What run_case.sh tells a case: its COM port, its work folder (the
// simulator's flash files and report) and the package folder.

#include <string>

struct CaseEnvironment {
    std::string port;    // COM12
    std::string work;    // Z:\tmp\video-case.XXXX
    std::string package; // Z:\...\build\package64
};

// Empty fields when the case was not started by run_case.sh.
CaseEnvironment TheCaseEnvironment();

// The simulator's JSON report, read once it shows the wanted text (the
// simulator rewrites it within 200 ms of a change); empty after 5 s without.
std::string SimulatorReport(const std::string& work, const std::string& wanted);
