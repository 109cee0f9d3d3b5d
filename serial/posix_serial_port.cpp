#include "serial/posix_serial_port.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace qvlink {

namespace {

constexpr int kWriteTimeoutMs = 5000;

std::string systemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// The termios speed of a line rate; B0 for one the system does not name.
speed_t speedOf(std::uint32_t baud) {
    static const struct {
        std::uint32_t baud;
        speed_t speed;
    } kSpeeds[] = {{115200, B115200},   {230400, B230400},   {460800, B460800},
                   {500000, B500000},   {576000, B576000},   {921600, B921600},
                   {1000000, B1000000}, {1500000, B1500000}, {2000000, B2000000}};
    for (const auto& entry : kSpeeds) {
        if (entry.baud == baud)
            return entry.speed;
    }
    return B0;
}

} // namespace

PosixSerialPort::PosixSerialPort(const std::string& path) : path_(path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0)
        throw LinkError(systemError("Cannot open " + path));
    termios settings{};
    if (::tcgetattr(fd_, &settings) != 0) {
        const std::string message = systemError("Cannot read the settings of " + path);
        ::close(fd_);
        throw LinkError(message);
    }
    ::cfmakeraw(&settings);
    settings.c_cflag |= CLOCAL | CREAD;
    ::cfsetispeed(&settings, B115200);
    ::cfsetospeed(&settings, B115200);
    if (::tcsetattr(fd_, TCSANOW, &settings) != 0) {
        const std::string message = systemError("Cannot set up " + path);
        ::close(fd_);
        throw LinkError(message);
    }
    // Whatever arrived before (a late answer meant for an earlier user of
    // the port) is not for this one.
    ::tcflush(fd_, TCIOFLUSH);
}

bool PosixSerialPort::setLineRate(std::uint32_t baud) {
    const speed_t speed = speedOf(baud);
    termios settings{};
    if (speed == B0 || ::tcgetattr(fd_, &settings) != 0)
        return false;
    ::cfsetispeed(&settings, speed);
    ::cfsetospeed(&settings, speed);
    // TCSADRAIN: what was written leaves at the rate it was meant for.
    if (::tcsetattr(fd_, TCSADRAIN, &settings) != 0 || ::tcgetattr(fd_, &settings) != 0)
        return false;
    return ::cfgetospeed(&settings) == speed && ::cfgetispeed(&settings) == speed;
}

PosixSerialPort::~PosixSerialPort() {
    ::close(fd_);
}

void PosixSerialPort::write(const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd_, data, size);
        if (written > 0) {
            data += written;
            size -= std::size_t(written);
            continue;
        }
        if (written < 0 && errno != EAGAIN && errno != EINTR)
            throw LinkError(systemError("Cannot write to " + path_));
        pollfd waiting{fd_, POLLOUT, 0};
        const int ready = ::poll(&waiting, 1, kWriteTimeoutMs);
        if (ready == 0)
            throw LinkError("Writing to " + path_ + " timed out.");
        if (ready < 0 && errno != EINTR)
            throw LinkError(systemError("Cannot write to " + path_));
    }
}

std::size_t PosixSerialPort::read(std::uint8_t* buffer, std::size_t capacity, int timeoutMs) {
    pollfd waiting{fd_, POLLIN, 0};
    const int ready = ::poll(&waiting, 1, timeoutMs);
    if (ready < 0) {
        if (errno == EINTR)
            return 0;
        throw LinkError(systemError("Cannot read from " + path_));
    }
    if (ready == 0)
        return 0;
    const ssize_t got = ::read(fd_, buffer, capacity);
    if (got < 0 && (errno == EAGAIN || errno == EINTR))
        return 0;
    if (got < 0)
        throw LinkError(systemError("Cannot read from " + path_));
    if (got == 0)
        throw LinkError("The line on " + path_ + " was hung up.");
    return std::size_t(got);
}

} // namespace qvlink
