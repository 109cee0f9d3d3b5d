#pragma once
// The real program started as a process of its own, for tests that need a
// whole copy of it: ended when the object goes.

#include <windows.h>

#include <string>

class ProgramProcess {
public:
    // Starts `program` (a Windows path) in `currentDirectory`, or in the
    // test's own when it is empty.
    explicit ProgramProcess(const std::string& program,
                            const std::string& currentDirectory = std::string());
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;
    // A copy that still runs is ended (exit code 99).
    ~ProgramProcess();

    bool Started() const { return m_started; }
    DWORD Id() const { return m_process.dwProcessId; }
    bool Ended(DWORD milliseconds) const;
    DWORD ExitCode() const;
    // Its visible frame, or null.
    HWND Frame() const;
    // Asks its frame to close and waits up to `milliseconds` for the end.
    bool Close(DWORD milliseconds) const;

private:
    bool m_started = false;
    PROCESS_INFORMATION m_process = {};
};
