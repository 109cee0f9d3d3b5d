/*
 * Checks that SerialEndpoint::device sets up a serial line completely, whatever state it finds the
 * line in. Each case opens a pseudo-terminal, spoils the settings of its device side through
 * presetLine, and lets the endpoint open the same path. The test then reads the settings back
 * through the endpoint's own descriptor. The Terminal must outlive the endpoint, as it holds the
 * master side open.
 */
#include "tools/unitsim/serial_endpoint.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

// A pseudo-terminal whose device side keeps the line settings a real
// adaptor may come with.
class Terminal {
public:
    Terminal() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        // The device side can be opened only after grantpt and unlockpt. If a step fails the path
        // stays empty, which the test asserts against.
        if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0)
            path_ = ::ptsname(master_);
    }
    ~Terminal() {
        if (master_ >= 0)
            ::close(master_);
    }
    const std::string& path() const { return path_; }

private:
    int master_ = -1;
    std::string path_;
};

bool presetLine(const std::string& path, tcflag_t iflags, tcflag_t cflags) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0)
        return false;
    termios settings{};
    bool done = ::tcgetattr(fd, &settings) == 0;
    // The flags are added to those present, and 9600 baud is set so that the endpoint has a speed
    // to change as well.
    settings.c_iflag |= iflags;
    settings.c_cflag |= cflags;
    ::cfsetispeed(&settings, B9600);
    ::cfsetospeed(&settings, B9600);
    done = done && ::tcsetattr(fd, TCSANOW, &settings) == 0;
    ::close(fd);
    return done;
}

struct Preset {
    const char* name;
    tcflag_t iflags;
    tcflag_t cflags;
};

class DeviceLine : public ::testing::TestWithParam<Preset> {};

TEST_P(DeviceLine, IsRaw115200EightDataBitsNoParityOneStopBitNoFlowControl) {
    Terminal terminal;
    ASSERT_FALSE(terminal.path().empty());
    ASSERT_TRUE(presetLine(terminal.path(), GetParam().iflags, GetParam().cflags));

    const SerialEndpoint endpoint = SerialEndpoint::device(terminal.path());
    termios line{};
    ASSERT_EQ(::tcgetattr(endpoint.fd(), &line), 0);
    // Each preset turns on at least one of the flags checked here, so an endpoint that merely kept
    // the old settings would fail.
    EXPECT_EQ(line.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(line.c_cflag & CSTOPB, 0u);
    EXPECT_EQ(line.c_cflag & PARENB, 0u);
    EXPECT_EQ(line.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(line.c_iflag & (IXON | IXOFF | IXANY), 0u);
    EXPECT_EQ(::cfgetospeed(&line), speed_t(B115200));
    EXPECT_EQ(::cfgetispeed(&line), speed_t(B115200));
}

INSTANTIATE_TEST_SUITE_P(AdaptorDefaults, DeviceLine,
                         ::testing::Values(Preset{"rtsCts", 0, CRTSCTS},
                                           Preset{"twoStopBits", 0, CSTOPB},
                                           Preset{"xonXoff", IXON | IXOFF | IXANY, 0},
                                           Preset{"all", IXON | IXOFF | IXANY, CRTSCTS | CSTOPB}),
                         [](const ::testing::TestParamInfo<Preset>& preset) {
                             return std::string(preset.param.name);
                         });

} // namespace
