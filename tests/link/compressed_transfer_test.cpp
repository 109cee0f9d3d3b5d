// Compressed data frames over a real pseudo-terminal against the simulated
// receiver: what reaches the flash, what crosses the line, and losses.
#include "link/flash_job.h"
#include "serial/posix_serial_port.h"
#include "tests/link/sim_process.h"
#include "tests/link/transfer_helpers.h"

#include <gtest/gtest.h>

#include <regex>

using namespace qvlink;

namespace {

// Firmware-like code, a stretch of random bytes that goes plain, and more
// code after a gap.
Image mixedImage() {
    Image image;
    std::vector<std::uint8_t> first = codeLikeBytes(90000, 11);
    const Image random = testImage(6000, 100);
    first.insert(first.begin() + 40000, random.segments[0].data.begin(),
                 random.segments[0].data.end());
    image.segments.push_back({0x000400, first});
    image.segments.push_back({0x040010, codeLikeBytes(30000, 12)});
    return image;
}

std::size_t reportNumber(const std::string& report, const std::string& key) {
    std::smatch match;
    if (!std::regex_search(report, match, std::regex("\"" + key + "\": ([0-9]+)")))
        return 0;
    return std::stoul(match[1]);
}

struct Transfer {
    LinkStats stats;
    std::size_t lineBytesToUnit = 0; // as the unit counted them
};

// One flash job of `image` to the MCU; checks the flash and that the unit
// calls it complete.
Transfer transfer(const std::vector<std::string>& options, const Image& image,
                  LinkSettings settings = {}) {
    std::vector<std::string> all = {"--baud", "0"};
    all.insert(all.end(), options.begin(), options.end());
    SimProcess sim(all);
    Transfer result;
    {
        PosixSerialPort port(sim.port());
        LinkClient client(port, settings);
        std::size_t last = 0;
        runFlashJob(client, Target::Mcu, image, [&](std::size_t done, std::size_t total) {
            EXPECT_GE(done, last);
            EXPECT_EQ(total, image.totalBytes());
            last = done;
        });
        EXPECT_EQ(last, image.totalBytes());
        result.stats = client.stats();
    }
    EXPECT_TRUE(sim.stop());
    expectFlashHolds(sim.flash("mcu.bin"), image, 0x80000);
    const std::string report = sim.report();
    EXPECT_NE(targetReport(report, "mcu").find("\"complete\": true"), std::string::npos);
    result.lineBytesToUnit = reportNumber(report, "bytes_received");
    return result;
}

TEST(CompressedTransfer, LeavesTheImageExactAndCrossesTheLineInFewerBytes) {
    const Image image = mixedImage();
    const Transfer t = transfer({}, image);
    EXPECT_GT(t.stats.deflatedFrames, 5u);
    // Nearly all of it went compressed: the random stretch goes plain or
    // rides inside a frame that shrinks as a whole.
    EXPECT_GT(t.stats.inflatedBytes, image.totalBytes() - 6000);
    EXPECT_LT(t.lineBytesToUnit, image.totalBytes() * 3 / 4);
    EXPECT_EQ(t.stats.streamRestarts, 0u);
}

// Both ends stay compatible: a unit that does not announce inflating gets
// plain frames, and a PC that does not compress is served by one that does.
TEST(CompressedTransfer, PlainFramesWhereEitherEndDoesNotCompress) {
    LinkSettings plainPc;
    plainPc.deflatedBlock = 0;
    const struct {
        const char* what;
        std::vector<std::string> options;
        LinkSettings settings;
    } cases[] = {{"unit without inflate", {"--without", "inflate"}, {}},
                 {"PC that does not compress", {}, plainPc}};
    const Image image = mixedImage();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Transfer t = transfer(c.options, image, c.settings);
        EXPECT_EQ(t.stats.deflatedFrames, 0u);
        EXPECT_GT(t.lineBytesToUnit, image.totalBytes());
    }
}

TEST(CompressedTransfer, BytesThatDoNotShrinkGoPlain) {
    const Image image = testImage(50000, 9000);
    const Transfer t = transfer({}, image);
    EXPECT_EQ(t.stats.deflatedFrames, 0u);
    // Plain frames carry image bytes at 0.97 of the line or better, requests included.
    EXPECT_LT(double(t.stats.bytesSent), double(image.totalBytes()) / 0.97);
}

// Losses while compressing: the frames after a lost one were compressed
// against bytes the unit never saw; the stream starts again at the lost one
// and the flash ends exact.
TEST(CompressedTransfer, LossesRestartTheStreamAndTheImageEndsExact) {
    const struct {
        const char* what;
        std::vector<std::string> options;
    } cases[] = {
        {"flips and drops", {"--flip-rate", "0.0002", "--drop-rate", "0.0001", "--seed", "9"}},
        {"a very noisy line", {"--flip-rate", "0.001", "--seed", "4"}},
        {"a lost answer", {"--drop-answer", "dataz:3"}},
    };
    const Image image = mixedImage();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Transfer t = transfer(c.options, image);
        EXPECT_GT(t.stats.deflatedFrames, 5u);
        EXPECT_GT(t.stats.streamRestarts, 0u);
    }
}

TEST(CompressedTransfer, AVideoUpgradeThroughTheDriverIsCompressedToo) {
    SimProcess sim({"--baud", "0"});
    PosixSerialPort port(sim.port());
    LinkClient client(port);
    const Image image = mixedImage();
    writeVideo(client, image);
    EXPECT_GT(client.stats().deflatedFrames, 5u);
    ASSERT_TRUE(sim.stop());
    expectFlashHolds(sim.flash("video.bin"), image, 0x200000);
}

} // namespace
