#include "portable/upgrade_log_text.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {
const char kPrefix[] = "QV_Upgrader-";
const char kExtension[] = ".log";
// "2026-12-16_14-03-27": the part of the name after the prefix that dates it.
constexpr std::size_t kStampLength = 19;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Where the name dates its run, and which run of that second it is; run 0
// for a name that is not a log.
std::pair<std::string, long> SortKey(const std::string& name) {
    const std::size_t prefix = sizeof(kPrefix) - 1;
    const std::size_t extension = sizeof(kExtension) - 1;
    if (name.size() < prefix + kStampLength + extension || name.compare(0, prefix, kPrefix) != 0 ||
        name.compare(name.size() - extension, extension, kExtension) != 0) {
        return {"", 0};
    }
    const std::string stamp = name.substr(prefix, kStampLength);
    const char pattern[] = "dddd-dd-dd_dd-dd-dd";
    for (std::size_t i = 0; i < kStampLength; ++i) {
        if (pattern[i] == 'd' ? !IsDigit(stamp[i]) : stamp[i] != pattern[i]) {
            return {"", 0};
        }
    }
    const std::string rest =
        name.substr(prefix + kStampLength, name.size() - prefix - kStampLength - extension);
    if (rest.empty()) {
        return {stamp, 1};
    }
    // "_2" to "_999999": a later run in the same second.
    if (rest.size() < 2 || rest.size() > 7 || rest[0] != '_' || rest[1] == '0' ||
        !std::all_of(rest.begin() + 1, rest.end(), IsDigit)) {
        return {"", 0};
    }
    const long run = std::stol(rest.substr(1));
    return run >= 2 ? std::make_pair(stamp, run) : std::make_pair(std::string(), 0L);
}

} // namespace

std::string LogTimeText(const LogTime& when) {
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", when.year, when.month,
                  when.day, when.hour, when.minute, when.second, when.millisecond);
    return text;
}

std::string UpgradeLogFileName(const LogTime& start, int run) {
    char name[64];
    std::snprintf(name, sizeof name, "%s%04d-%02d-%02d_%02d-%02d-%02d", kPrefix, start.year,
                  start.month, start.day, start.hour, start.minute, start.second);
    std::string result = name;
    if (run > 1) {
        result += "_" + std::to_string(run);
    }
    return result + kExtension;
}

bool IsUpgradeLogFileName(const std::string& name) {
    return SortKey(name).second != 0;
}

std::vector<std::string> UpgradeLogsToDelete(const std::vector<std::string>& names,
                                             std::size_t keep) {
    std::vector<std::pair<std::pair<std::string, long>, std::string>> logs;
    for (const std::string& name : names) {
        auto key = SortKey(name);
        if (key.second != 0) {
            logs.emplace_back(std::move(key), name);
        }
    }
    std::sort(logs.begin(), logs.end());
    std::vector<std::string> doomed;
    for (std::size_t i = 0; i + keep < logs.size(); ++i) {
        doomed.push_back(logs[i].second);
    }
    return doomed;
}

std::string UpgradeLogLines(const LogTime& when, const std::string& text,
                            const std::string& prefix) {
    const std::string stamp = LogTimeText(when) + "  " + prefix;
    std::string lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = text.substr(start, end - start);
        if (line.find_first_not_of(" \t") != std::string::npos) {
            lines += stamp + line + "\r\n";
        }
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return lines;
}
