#pragma once
// The upgrade log: one UTF-8 text file per run in the user's local
// application data folder (Quorvane\QV Upgrader\logs), named by the local
// time the program started, the newest 20 kept, for support to read. Writing
// it never stops or slows the upgrade: when the folder cannot be made the
// log stays silent for the run; when a write fails (a full disk), the log
// says which entries are missing as soon as a write succeeds again.

#include "portable/upgrade_log_sink.h"

#include <windows.h>

#include <map>
#include <string>

class CUpgradeLog {
public:
    CUpgradeLog();
    ~CUpgradeLog();
    CUpgradeLog(const CUpgradeLog&) = delete;
    CUpgradeLog& operator=(const CUpgradeLog&) = delete;

    // Opens a new log in Folder(), making the folder as needed, and deletes
    // the oldest logs beyond the newest 20.
    void Start();
    // Writes every line of `text` (the program's ANSI text) time-stamped,
    // each after `prefix`. Any thread.
    void Write(const std::string& text, const std::string& prefix = std::string());
    // Notes the start of the next attempt of `transfer` with the file it
    // writes, as it is now, and the port ("DSP part 1 transfer, attempt 2:
    // started, C:\fw\a.s24 on COM3 (524288 bytes, CRC-32 1A2B3C4D)"), and
    // its end.
    void BeginAttempt(const std::string& transfer, const std::string& file,
                      const std::string& port);
    void EndAttempt(bool succeeded, const std::string& details = std::string());
    void Close();

    // The log of this run; empty when there is none.
    std::string Path() const;
    // %LOCALAPPDATA%\Quorvane\QV Upgrader\logs; empty when the shell cannot tell.
    static std::string Folder();

private:
    void WriteUtf8(const LogTime& when, const std::string& text);
    UpgradeLogSink::Outcome WriteToFile(const std::string& bytes);
    void DeleteOldLogs(const std::string& folder);

    mutable CRITICAL_SECTION m_lock;
    HANDLE m_hFile = INVALID_HANDLE_VALUE;
    UpgradeLogSink m_sink;
    std::string m_strPath;
    std::map<std::string, int> m_attempts;
    std::string m_strAttempt;
};

// The log that the functions below write to: the application's own, from
// the application's start to its end (nullptr: none).
void SetUpgradeLog(CUpgradeLog* log);
// Writes to the running program's log (any thread); nothing without one.
void WriteUpgradeLog(const std::string& text, const std::string& prefix = std::string());
// What the loader library and the video engine hand in: one line of theirs.
void __cdecl WriteComponentNote(const char* line);
// Whether an upgrade file can be read; `figures` then holds its size and
// CRC-32 ("524288 bytes, CRC-32 1A2B3C4D"), else the reason ("Windows
// error 2").
bool UpgradeFileFigures(const char* path, std::string& figures);
// A line for the log about one upgrade file: its name, size and CRC-32.
std::string UpgradeFileNote(const char* kind, const char* path);
