#include "flash/unit_response_test.h"

#include "framework/scoped.h"
#include "portable/video_flash_report.h"

#include <algorithm>

namespace {
// The request a unit answers with any byte; the bytes sum to 0 modulo 256.
const BYTE DataToSend[5] = {0x05, 0x06, 0x00, 0x00, 0xF5};

// The four waits for the first byte, the page's messages run between them.
constexpr int kResponseWaits = 4;
constexpr DWORD kResponseWaitMs = 1000;
// The line keeps the driver's flow control, so a write can be held back; it
// gets this long before it is cancelled and the test fails.
constexpr DWORD kWriteWaitMs = 3000;
// How long a read of a byte already received may take to complete.
constexpr DWORD kReadAtOnceMs = 20;
// Any answer counts, so the count of an answer is cut short: a line that
// never goes quiet (a device that transmits all the time) must not hold
// the page, which dispatches no messages meanwhile.
constexpr DWORD kMostBytesCounted = 1024;
constexpr DWORD kLongestCountMs = 500;

// One overlapped operation on the port whose structure and buffer live in
// this object: the operation is cancelled and its completion awaited before
// the object goes away, so the system never writes into freed memory.
class OverlappedIo {
public:
    explicit OverlappedIo(HANDLE port)
        : m_port(port), m_event(::CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
        m_overlapped.hEvent = m_event;
    }
    OverlappedIo(const OverlappedIo&) = delete;
    OverlappedIo& operator=(const OverlappedIo&) = delete;
    ~OverlappedIo() { Cancel(); }

    bool IsValid() const { return m_event.IsValid(); }
    HANDLE Event() const { return m_event; }

    // Each Start... returns true when the operation completed at once; false
    // with Pending() set when it runs on; false otherwise (error in Error()).
    bool StartCommEventWait() {
        Prepare();
        return Finish(::WaitCommEvent(m_port, &m_mask, &m_overlapped));
    }
    bool StartRead() {
        Prepare();
        m_byte = 0;
        return Finish(::ReadFile(m_port, &m_byte, 1, &m_transferred, &m_overlapped));
    }
    bool StartWrite(const BYTE* data, DWORD size) {
        Prepare();
        return Finish(::WriteFile(m_port, data, size, &m_transferred, &m_overlapped));
    }
    // Collects a pending operation whose event is signalled.
    bool Complete() {
        m_pending = false;
        if (::GetOverlappedResult(m_port, &m_overlapped, &m_transferred, FALSE)) {
            return true;
        }
        m_error = ::GetLastError();
        return false;
    }
    void Cancel() {
        if (m_pending) {
            ::CancelIo(m_port);
            ::GetOverlappedResult(m_port, &m_overlapped, &m_transferred, TRUE);
            m_pending = false;
        }
    }

    bool Pending() const { return m_pending; }
    DWORD Transferred() const { return m_transferred; }
    DWORD Error() const { return m_error; }

private:
    void Prepare() {
        ::ResetEvent(m_event);
        m_transferred = 0;
        m_error = ERROR_SUCCESS;
    }
    bool Finish(BOOL done) {
        if (done) {
            return true;
        }
        m_error = ::GetLastError();
        m_pending = m_error == ERROR_IO_PENDING;
        return false;
    }

    HANDLE m_port;
    ScopedHandle m_event;
    OVERLAPPED m_overlapped = {};
    DWORD m_mask = 0;
    BYTE m_byte = 0;
    DWORD m_transferred = 0;
    DWORD m_error = ERROR_SUCCESS;
    bool m_pending = false;
};

// Waits for the first byte: through the comm event where the port supports
// it, else through one-byte reads (pseudo-terminals under Wine end the comm
// event wait at once instead of letting it pend). A read that ends by its
// time-out with nothing received is started again.
class FirstByteWait {
public:
    explicit FirstByteWait(HANDLE port) : m_io(port) {}

    bool IsValid() const { return m_io.IsValid(); }
    bool Arrived() const { return m_arrived; }
    // The port cannot deliver a byte: waiting on is pointless.
    bool Failed() const { return m_failed; }
    // Bytes the wait itself took from the line.
    DWORD BytesTaken() const { return m_bytesTaken; }

    // Waits up to `milliseconds` for the first byte; true once it came.
    bool WaitFor(DWORD milliseconds) {
        const DWORD start = ::GetTickCount();
        for (;;) {
            if (!m_io.Pending() && !m_arrived && !m_failed) {
                StartNext();
            }
            const DWORD elapsed = ::GetTickCount() - start;
            if (m_arrived || m_failed || elapsed >= milliseconds) {
                return m_arrived;
            }
            if (!m_io.Pending()) {
                // A read that ended at once with nothing: try again shortly.
                ::Sleep(std::min<DWORD>(kIdleRetryMs, milliseconds - elapsed));
            } else if (::WaitForSingleObject(m_io.Event(), milliseconds - elapsed) ==
                       WAIT_OBJECT_0) {
                Collect();
            }
        }
    }

private:
    static constexpr DWORD kIdleRetryMs = 10;

    void StartNext() {
        if (!m_reading) {
            if (m_io.StartCommEventWait()) {
                m_arrived = true;
            } else if (!m_io.Pending()) {
                m_reading = true;
            }
            return;
        }
        if (m_io.StartRead()) {
            Took();
        } else if (!m_io.Pending() && m_io.Error() != ERROR_TIMEOUT) {
            m_failed = true;
        }
    }
    // The pending operation's event is signalled.
    void Collect() {
        const bool done = m_io.Complete();
        if (!m_reading) {
            m_arrived = done;
            m_reading = !done;
        } else if (done) {
            Took();
        } else if (m_io.Error() != ERROR_TIMEOUT) {
            m_failed = true;
        }
    }
    void Took() {
        m_bytesTaken += m_io.Transferred();
        m_arrived = m_bytesTaken > 0;
    }

    OverlappedIo m_io;
    bool m_reading = false;
    bool m_arrived = false;
    bool m_failed = false;
    DWORD m_bytesTaken = 0;
};
} // namespace

CUnitResponseTest::CUnitResponseTest(std::function<void(const std::string&)> log,
                                     std::function<void()> pump)
    : m_log(std::move(log)), m_pump(std::move(pump)) {}

bool CUnitResponseTest::Fail(const char* format, DWORD error) {
    m_log(FormatStatusText(format, static_cast<long>(error)));
    return false;
}

bool CUnitResponseTest::TestUnitResponse(const std::string& portName) {
    const std::string device = "\\\\.\\" + portName;
    ScopedFile port(::CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr));
    if (!port.IsValid()) {
        m_log("Unable to initialize COM port. Please make sure it is not already in use.\r\n");
        return false;
    }
    DCB dcb = {};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(port, &dcb)) {
        return Fail("Error: %d, Unable to retreive DCB values. \r\n", ::GetLastError());
    }
    dcb.BaudRate = CBR_115200;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    if (!::SetCommState(port, &dcb)) {
        return Fail("Error: %d, Unable to set DCB values. \r\n", ::GetLastError());
    }
    COMMTIMEOUTS timeouts = {};
    if (::GetCommTimeouts(port, &timeouts)) {
        timeouts.ReadTotalTimeoutMultiplier = 200;
        if (!::SetCommTimeouts(port, &timeouts)) {
            return Fail("Error: %d, Unable to set timeout values. \r\n", ::GetLastError());
        }
    }
    if (!::SetCommMask(port, EV_RXCHAR)) {
        return Fail("Error : Failed to Set Comm Mask Reason: %d. \r\n", ::GetLastError());
    }
    if (!SendRequest(port)) {
        return false;
    }
    if (ReadResponse(port) > 0) {
        port.Reset();
        m_log("AVR response test successful. \r\n");
        return true;
    }
    m_log("AVR didn't respond properly.\r\nPlease check connection between the computer and "
          "your AVR.");
    return false;
}

bool CUnitResponseTest::SendRequest(HANDLE port) {
    const char* kWriteFailed = "Error: %d, Unable to send data to COM port. \r\n";
    OverlappedIo write(port);
    if (!write.IsValid()) {
        return Fail(kWriteFailed, ::GetLastError());
    }
    if (!write.StartWrite(DataToSend, sizeof DataToSend)) {
        if (!write.Pending()) {
            return Fail(kWriteFailed, write.Error());
        }
        if (::WaitForSingleObject(write.Event(), kWriteWaitMs) != WAIT_OBJECT_0) {
            write.Cancel();
            return Fail(kWriteFailed, ERROR_TIMEOUT);
        }
        if (!write.Complete()) {
            return Fail(kWriteFailed, write.Error());
        }
    }
    if (write.Transferred() != sizeof DataToSend) {
        return Fail(kWriteFailed, ERROR_TIMEOUT);
    }
    return true;
}

DWORD CUnitResponseTest::ReadResponse(HANDLE port) {
    FirstByteWait wait(port);
    if (!wait.IsValid()) {
        return 0;
    }
    for (int i = 0; i < kResponseWaits; ++i) {
        if (wait.WaitFor(kResponseWaitMs)) {
            break;
        }
        if (wait.Failed()) {
            return 0;
        }
        m_pump();
    }
    if (!wait.Arrived()) {
        return 0;
    }
    return wait.BytesTaken() + CountWaitingBytes(port);
}

DWORD CUnitResponseTest::CountWaitingBytes(HANDLE port) {
    OverlappedIo read(port);
    if (!read.IsValid()) {
        return 0;
    }
    DWORD count = 0;
    const DWORD start = ::GetTickCount();
    while (count < kMostBytesCounted && ::GetTickCount() - start < kLongestCountMs) {
        if (!read.StartRead()) {
            // Some ports (Wine's) let every read pend, even for a byte that is
            // already there: such a read still counts when it ends at once.
            if (!read.Pending() ||
                ::WaitForSingleObject(read.Event(), kReadAtOnceMs) != WAIT_OBJECT_0 ||
                !read.Complete()) {
                break; // the destructor cancels a read still pending
            }
        }
        if (read.Transferred() == 0) {
            break;
        }
        count += read.Transferred();
    }
    return count;
}
