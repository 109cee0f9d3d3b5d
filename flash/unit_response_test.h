#pragma once
// The unit response test of the video page: open the chosen port, send the
// five-byte request and wait up to about four seconds for any byte back,
// keeping the window alive meanwhile. The port is closed again before the
// test returns, so that the engine can open it.

#include <windows.h>

#include <functional>
#include <string>

class CUnitResponseTest {
public:
    // `log` appends one text to the page's log box; `pump` dispatches the
    // waiting window messages without waiting.
    CUnitResponseTest(std::function<void(const std::string&)> log, std::function<void()> pump);

    // True when at least one byte came back on the port named "COMn".
    bool TestUnitResponse(const std::string& portName);
    // Waits for the first received byte and counts the bytes that can then be
    // read at once, up to a bound in bytes and time; 0 means no response. No
    // I/O of its own is left pending when it returns.
    DWORD ReadResponse(HANDLE port);

private:
    bool Fail(const char* format, DWORD error);
    bool SendRequest(HANDLE port);
    DWORD CountWaitingBytes(HANDLE port);

    std::function<void(const std::string&)> m_log;
    std::function<void()> m_pump;
};
