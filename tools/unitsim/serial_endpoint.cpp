/*
 * Opens the simulator's end of the line, either as a pseudo-terminal master or as a real device,
 * and owns the descriptors and the published link until destruction. Both factories fill a local
 * endpoint step by step, so a throw halfway lets its destructor release what was opened. A
 * non-empty linkPath_ marks the pseudo-terminal case, and the rate methods and the destructor go
 * by it.
 */
#include "tools/unitsim/serial_endpoint.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Reads errno, so call it straight after the failed call, before another one overwrites it.
std::runtime_error systemFailure(const std::string& what) {
    return std::runtime_error(what + ": " + std::strerror(errno));
}

// Searched in both directions, as a speed_t constant need not equal its rate in numbers. A rate
// missing here reads as 0 in peerRate() and is refused by setDeviceRate().
const struct {
    std::uint32_t baud;
    speed_t speed;
} kSpeeds[] = {{9600, B9600},      {19200, B19200},   {38400, B38400},     {57600, B57600},
               {115200, B115200},  {230400, B230400}, {460800, B460800},   {500000, B500000},
               {576000, B576000},  {921600, B921600}, {1000000, B1000000}, {1500000, B1500000},
               {2000000, B2000000}};

void makeRaw(int fd, const std::string& name) {
    termios settings{};
    if (::tcgetattr(fd, &settings) != 0)
        throw systemFailure("cannot read the settings of " + name);
    ::cfmakeraw(&settings);
    // 8 data bits, no parity, one stop bit, no flow control of either kind:
    // an adaptor may come with RTS/CTS or two stop bits set.
    settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    // CSIZE masks the whole size field, which must be cleared before CS8 is put in.
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    settings.c_cflag |= CS8 | CLOCAL | CREAD;
    ::cfsetispeed(&settings, B115200);
    ::cfsetospeed(&settings, B115200);
    if (::tcsetattr(fd, TCSANOW, &settings) != 0)
        throw systemFailure("cannot set up " + name);
}

} // namespace

SerialEndpoint SerialEndpoint::pseudoTerminal(const std::string& linkPath) {
    SerialEndpoint endpoint;
    endpoint.fd_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (endpoint.fd_ < 0 || ::grantpt(endpoint.fd_) != 0 || ::unlockpt(endpoint.fd_) != 0)
        throw systemFailure("cannot open a pseudo-terminal");
    const char* peer = ::ptsname(endpoint.fd_);
    if (peer == nullptr)
        throw systemFailure("cannot name the pseudo-terminal");
    endpoint.peerPath_ = peer;
    endpoint.peerFd_ = ::open(peer, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (endpoint.peerFd_ < 0)
        throw systemFailure("cannot open " + endpoint.peerPath_);
    // Done before the link appears: a terminal in its default mode would echo the simulator's
    // answers back to it.
    makeRaw(endpoint.peerFd_, endpoint.peerPath_);
    ::fcntl(endpoint.fd_, F_SETFL, ::fcntl(endpoint.fd_, F_GETFL) | O_NONBLOCK);

    struct stat existing {};
    // lstat looks at the link itself, so a dangling link is found and replaced too, while anything
    // but a symlink is kept and reported.
    if (::lstat(linkPath.c_str(), &existing) == 0) {
        if (!S_ISLNK(existing.st_mode))
            throw std::runtime_error(linkPath + " exists and is not a symlink");
        ::unlink(linkPath.c_str());
    }
    if (::symlink(peer, linkPath.c_str()) != 0)
        throw systemFailure("cannot create the link " + linkPath);
    // Set only once the link exists, so that a failure above never makes the destructor remove a
    // path this object did not create.
    endpoint.linkPath_ = linkPath;
    return endpoint;
}

SerialEndpoint SerialEndpoint::device(const std::string& path) {
    SerialEndpoint endpoint;
    endpoint.fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (endpoint.fd_ < 0)
        throw systemFailure("cannot open " + path);
    makeRaw(endpoint.fd_, path);
    endpoint.peerPath_ = path;
    return endpoint;
}

std::uint32_t SerialEndpoint::peerRate() const {
    termios settings{};
    // On Linux the master reads the settings it shares with the peer.
    if (!linkPath_.empty() && ::tcgetattr(fd_, &settings) == 0) {
        for (const auto& entry : kSpeeds) {
            if (entry.speed == ::cfgetospeed(&settings))
                return entry.baud;
        }
    }
    return 0;
}

bool SerialEndpoint::setDeviceRate(std::uint32_t baud) {
    if (!linkPath_.empty())
        return true;
    for (const auto& entry : kSpeeds) {
        termios settings{};
        if (entry.baud != baud || ::tcgetattr(fd_, &settings) != 0)
            continue;
        ::cfsetispeed(&settings, entry.speed);
        ::cfsetospeed(&settings, entry.speed);
        return ::tcsetattr(fd_, TCSADRAIN, &settings) == 0;
    }
    return false;
}

// The source must give up descriptors and link, or its destructor would close and unlink what the
// new object now owns. The path is cleared explicitly because a moved-from string has no
// guaranteed content.
SerialEndpoint::SerialEndpoint(SerialEndpoint&& other) noexcept
    : fd_(other.fd_), peerFd_(other.peerFd_), linkPath_(std::move(other.linkPath_)),
      peerPath_(std::move(other.peerPath_)) {
    other.fd_ = -1;
    other.peerFd_ = -1;
    other.linkPath_.clear();
}

SerialEndpoint::~SerialEndpoint() {
    if (!linkPath_.empty())
        ::unlink(linkPath_.c_str());
    if (peerFd_ >= 0)
        ::close(peerFd_);
    if (fd_ >= 0)
        ::close(fd_);
}
