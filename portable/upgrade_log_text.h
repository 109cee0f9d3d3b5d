#pragma once
// The upgrade log's file names, which logs to delete, and its time-stamped
// lines. The log is one UTF-8 text file per run, named by the local time the
// program started.

#include <cstddef>
#include <string>
#include <vector>

struct LogTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

// How many logs are kept, the newest one included.
constexpr std::size_t kUpgradeLogsKept = 20;

// "QV_Upgrader-2026-12-16_14-03-27.log" for the first run started in that
// second; "QV_Upgrader-2026-12-16_14-03-27_2.log" for the second, and so on.
std::string UpgradeLogFileName(const LogTime& start, int run = 1);

// True for a name UpgradeLogFileName makes; other files are never touched.
bool IsUpgradeLogFileName(const std::string& name);

// The logs among `names` to delete so that the newest `keep` of them stay,
// oldest first. Names that are not logs are left out.
std::vector<std::string> UpgradeLogsToDelete(const std::vector<std::string>& names,
                                             std::size_t keep = kUpgradeLogsKept);

// "2026-12-16 14:03:27.123": a moment as the log writes it.
std::string LogTimeText(const LogTime& when);

// One entry of the log: every line of `text` (CR LF, LF or CR ends a line)
// after the time stamp "2026-12-16 14:03:27.123  " and `prefix`, each ended
// by CR LF. Lines with nothing but blanks are left out.
std::string UpgradeLogLines(const LogTime& when, const std::string& text,
                            const std::string& prefix = std::string());
