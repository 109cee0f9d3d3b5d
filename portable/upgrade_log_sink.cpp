#include "portable/upgrade_log_sink.h"

std::string UpgradeLogGapLine(const LogTime& now, const LogTime& since, unsigned long error,
                              std::size_t missing, bool lineCut) {
    std::string text = "The log could not be written from " + LogTimeText(since) +
                       " on (Windows error " + std::to_string(error) +
                       "): " + std::to_string(missing) +
                       (missing == 1 ? " entry is missing." : " entries are missing.");
    if (lineCut) {
        text += " The line above was cut short.";
    }
    return (lineCut ? "\r\n" : "") + UpgradeLogLines(now, text);
}

void UpgradeLogSink::Write(const LogTime& when, const std::string& entry) {
    if (!m_write || entry.empty()) {
        return;
    }
    const std::string bytes =
        m_failing ? UpgradeLogGapLine(when, m_since, m_error, m_missing, m_endsInsideLine) + entry
                  : entry;
    const Outcome outcome = m_write(bytes);
    if (outcome.written >= bytes.size()) {
        m_failing = false;
        m_missing = 0;
        m_endsInsideLine = false;
        return;
    }
    if (!m_failing) {
        m_failing = true;
        m_since = when;
        m_error = outcome.error;
    }
    ++m_missing;
    if (outcome.written > 0) {
        m_endsInsideLine = bytes[outcome.written - 1] != '\n';
    }
}
