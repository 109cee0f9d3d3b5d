#pragma once

#include "link/protocol.h"

#include <cstdint>
#include <set>
#include <string>
#include <utility>

struct SimOptions {
    std::string linkPath;   // publish the pty peer as this symlink
    std::string devicePath; // or serve this tty device
    std::string flashDir = "unitsim-flash";
    std::string reportPath;
    long baud = 115200; // 0: no line-rate emulation
    bool noAnswer = false;
    long long silentAfter = -1; // bytes received before the line goes dead
    double flipRate = 0;
    double dropRate = 0;
    long long stallAfter = -1;
    long stallMs = 0;
    std::set<qvlink::Target> refused;
    std::uint32_t flashBase = 0; // where every target's flash starts
    long eraseMs = 0;            // time to erase one sector, announced in the greeting
    // What the greeting announces the unit can do (UnitFeature bits).
    std::uint8_t features = qvlink::kFeatureInflate;
    // (request type, n): the answer to the n-th request of that type is lost.
    std::set<std::pair<std::uint8_t, long>> droppedAnswers;
    std::uint64_t seed = 1;
    double maxSeconds = 0;
};

// Parses the command line; on a mistake prints why and the usage to stderr
// and returns false.
bool parseOptions(int argc, char** argv, SimOptions& options);
