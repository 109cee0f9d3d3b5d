#include "tests/win/support/program_process.h"

#include "tests/win/support/gui_driver.h"

ProgramProcess::ProgramProcess(const std::string& program, const std::string& currentDirectory) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    std::string commandLine = "\"" + program + "\"";
    m_started = ::CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                                 currentDirectory.empty() ? nullptr : currentDirectory.c_str(),
                                 &startup, &m_process) != FALSE;
}

ProgramProcess::~ProgramProcess() {
    if (!m_started) {
        return;
    }
    if (!Ended(0)) {
        ::TerminateProcess(m_process.hProcess, 99);
    }
    ::CloseHandle(m_process.hThread);
    ::CloseHandle(m_process.hProcess);
}

bool ProgramProcess::Ended(DWORD milliseconds) const {
    return ::WaitForSingleObject(m_process.hProcess, milliseconds) == WAIT_OBJECT_0;
}

DWORD ProgramProcess::ExitCode() const {
    DWORD code = STILL_ACTIVE;
    ::GetExitCodeProcess(m_process.hProcess, &code);
    return code;
}

HWND ProgramProcess::Frame() const {
    return VisibleFrameOfProcess(Id());
}

bool ProgramProcess::Close(DWORD milliseconds) const {
    if (HWND frame = Frame()) {
        ::PostMessageA(frame, WM_CLOSE, 0, 0);
    }
    return Ended(milliseconds);
}
