#pragma once
// Where the upgrade log's entries go, kept honest when the disk fills up or
// the drive goes away: a failed write does not stop the program, and the
// first write that succeeds again is preceded by a line that says which
// entries are missing since when, and ends a line a failed write cut short.

#include "portable/upgrade_log_text.h"

#include <cstddef>
#include <functional>
#include <string>
#include <utility>

class UpgradeLogSink {
public:
    struct Outcome {
        std::size_t written = 0;
        unsigned long error = 0; // the system's error code when not all was written
    };
    // Writes bytes to the end of the log; says how many went out.
    using WriteFn = std::function<Outcome(const std::string& bytes)>;

    explicit UpgradeLogSink(WriteFn write = WriteFn()) : m_write(std::move(write)) {}

    // Writes one entry (whole lines ended by CR LF, or the byte order mark)
    // made at `when`.
    void Write(const LogTime& when, const std::string& entry);

private:
    WriteFn m_write;
    // Since the first failed write: when it came, its error, how many
    // entries are missing and whether the log now ends inside a line.
    bool m_failing = false;
    LogTime m_since;
    unsigned long m_error = 0;
    std::size_t m_missing = 0;
    bool m_endsInsideLine = false;
};

// "2026-12-16 14:05:00.000  The log could not be written from 2026-12-16
// 14:03:27.123 on (Windows error 112): 3 entries are missing." and, when
// `lineCut`, " The line above was cut short." One line ended by CR LF, after
// a line break of its own when `lineCut`.
std::string UpgradeLogGapLine(const LogTime& now, const LogTime& since, unsigned long error,
                              std::size_t missing, bool lineCut);
