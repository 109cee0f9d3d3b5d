// The upgrade log on a disk that fills up: a file size limit makes the
// system refuse the writes past it, as a full disk does, until it is raised.

#include "portable/upgrade_log_sink.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// The process's file size limit, put back however the test ends.
class FileSizeLimit {
public:
    FileSizeLimit() {
        ::getrlimit(RLIMIT_FSIZE, &m_original);
        // Writes past the limit fail with EFBIG instead of ending the process.
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
    }
    ~FileSizeLimit() {
        Lift();
        std::signal(SIGXFSZ, m_handler);
    }
    void Set(rlim_t bytes) {
        rlimit limit = m_original;
        limit.rlim_cur = bytes;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    void Lift() { ::setrlimit(RLIMIT_FSIZE, &m_original); }

private:
    rlimit m_original{};
    void (*m_handler)(int) = nullptr;
};

LogTime At(int second, int millisecond = 0) {
    return {2026, 12, 16, 14, 3, second, millisecond};
}

} // namespace

TEST(UpgradeLogSink, AFullDiskLeavesAMarkWhereEntriesAreMissing) {
    char path[] = "/tmp/upgrade-log-sink.XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    UpgradeLogSink sink([fd](const std::string& bytes) {
        UpgradeLogSink::Outcome outcome;
        while (outcome.written < bytes.size()) {
            const ssize_t n =
                ::write(fd, bytes.data() + outcome.written, bytes.size() - outcome.written);
            if (n <= 0) {
                outcome.error = static_cast<unsigned long>(errno);
                break;
            }
            outcome.written += std::size_t(n);
        }
        return outcome;
    });
    const std::string first = UpgradeLogLines(At(1), "Page 183 shown: W E L C O M E");
    const std::string second = UpgradeLogLines(At(2), "Port chosen: COM3");
    const std::string third = UpgradeLogLines(At(3, 250), "Video transfer, attempt 1: started");
    {
        FileSizeLimit limit;
        // The third entry is cut after 30 bytes; the fourth finds no room.
        limit.Set(first.size() + second.size() + 30);
        sink.Write(At(1), first);
        sink.Write(At(2), second);
        sink.Write(At(3, 250), third);
        sink.Write(At(4), UpgradeLogLines(At(4), "Log box: Erasing FLASH..."));
        limit.Lift();
        sink.Write(At(5), UpgradeLogLines(At(5), "Video transfer, attempt 1: failed"));
        // Full again, this time at the end of a line.
        std::ifstream sofar(path, std::ios::binary);
        const std::string written((std::istreambuf_iterator<char>(sofar)), {});
        limit.Set(written.size());
        sink.Write(At(6), UpgradeLogLines(At(6), "QV Upgrader ended"));
        limit.Lift();
        sink.Write(At(7), UpgradeLogLines(At(7), "QV Upgrader started"));
    }
    ::close(fd);
    std::ifstream in(path, std::ios::binary);
    const std::string log((std::istreambuf_iterator<char>(in)), {});
    std::remove(path);

    const std::string efbig = std::to_string(EFBIG);
    const std::string expected =
        first + second + third.substr(0, 30) + "\r\n" +
        "2026-12-16 14:03:05.000  The log could not be written from 2026-12-16 14:03:03.250 on "
        "(Windows error " +
        efbig +
        "): 2 entries are missing. The line above was cut short.\r\n"
        "2026-12-16 14:03:05.000  Video transfer, attempt 1: failed\r\n"
        "2026-12-16 14:03:07.000  The log could not be written from 2026-12-16 14:03:06.000 on "
        "(Windows error " +
        efbig +
        "): 1 entry is missing.\r\n"
        "2026-12-16 14:03:07.000  QV Upgrader started\r\n";
    EXPECT_EQ(log, expected);
}
