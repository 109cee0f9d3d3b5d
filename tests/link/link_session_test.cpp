// The PC side of the protocol against the simulated receiver, over a real
// pseudo-terminal.
#include "link/crc32.h"
#include "link/flash_job.h"
#include "link/posix_serial_port.h"
#include "link/video_driver.h"
#include "tests/link/sim_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <unistd.h>

using namespace qvlink;
using Clock = std::chrono::steady_clock;

namespace {

Image testImage(std::size_t firstSize, std::size_t secondSize) {
    Image image;
    std::vector<std::uint8_t> first(firstSize), second(secondSize);
    std::uint32_t x = 12345;
    for (auto& b : first)
        b = std::uint8_t((x = x * 1103515245 + 12345) >> 16);
    for (auto& b : second)
        b = std::uint8_t((x = x * 1103515245 + 12345) >> 16);
    second[10] = 0xFF; // an erased-looking byte is programmed all the same
    image.segments.push_back({0x000400, first});
    image.segments.push_back({0x040010, second});
    return image;
}

// The flash holds the image and is erased (0xFF) everywhere else.
void expectFlashHolds(const std::vector<std::uint8_t>& flash, const Image& image,
                      std::size_t flashSize) {
    ASSERT_EQ(flash.size(), flashSize);
    std::vector<std::uint8_t> expected(flashSize, 0xFF);
    for (const Segment& segment : image.segments)
        std::copy(segment.data.begin(), segment.data.end(), expected.begin() + segment.address);
    EXPECT_TRUE(flash == expected);
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

class LinkSession : public testing::Test {
protected:
    void run(SimProcess& sim, Target target, const Image& image) {
        PosixSerialPort port(sim.port());
        LinkClient client(port);
        std::size_t last = 0;
        runFlashJob(client, target, image, [&](std::size_t done, std::size_t total) {
            EXPECT_GE(done, last);
            EXPECT_EQ(total, image.totalBytes());
            last = done;
        });
        EXPECT_EQ(last, image.totalBytes());
        stats = client.stats();
    }
    LinkStats stats;
};

TEST_F(LinkSession, FlashJobLeavesAnIdenticalImageThatTheUnitCallsComplete) {
    SimProcess sim({"--baud", "0"});
    const Image image = testImage(40000, 9000);
    run(sim, Target::Mcu, image);
    EXPECT_EQ(stats.resends, 0u);
    ASSERT_TRUE(sim.stop());
    expectFlashHolds(sim.flash("mcu.bin"), image, 0x80000);
    const std::string mcu = targetReport(sim.report(), "mcu");
    EXPECT_NE(mcu.find("\"bytes_written\": 49000,"), std::string::npos) << mcu;
    EXPECT_NE(mcu.find("\"complete\": true"), std::string::npos) << mcu;
}

TEST_F(LinkSession, DamagedAndLostBytesAreResentUntilTheImageIsIdentical) {
    SimProcess sim(
        {"--baud", "0", "--flip-rate", "0.0002", "--drop-rate", "0.0001", "--seed", "7"});
    const Image image = testImage(120000, 30000);
    run(sim, Target::Dsp2, image);
    EXPECT_GT(stats.resends, 5u);
    EXPECT_GT(stats.naksReceived, 0u);
    ASSERT_TRUE(sim.stop());
    expectFlashHolds(sim.flash("dsp2.bin"), image, 0x100000);
    EXPECT_NE(targetReport(sim.report(), "dsp2").find("\"complete\": true"), std::string::npos);
}

TEST_F(LinkSession, AShortStallIsRiddenOut) {
    SimProcess sim({"--baud", "0", "--stall-after", "20000", "--stall-ms", "1500"});
    const Image image = testImage(50000, 100);
    const auto start = Clock::now();
    run(sim, Target::Dsp1, image);
    EXPECT_GT(secondsSince(start), 1.4);
    ASSERT_TRUE(sim.stop());
    expectFlashHolds(sim.flash("dsp1.bin"), image, 0x100000);
}

TEST_F(LinkSession, APulledCableFailsWithinSecondsAndLeavesAPartialImage) {
    SimProcess sim({"--baud", "0", "--silent-after", "40000"});
    const Image image = testImage(60000, 20000);
    PosixSerialPort port(sim.port());
    LinkClient client(port);
    std::size_t acknowledged = 0;
    const auto start = Clock::now();
    EXPECT_THROW(runFlashJob(client, Target::Mcu, image,
                             [&](std::size_t done, std::size_t) { acknowledged = done; }),
                 LinkError);
    EXPECT_LT(secondsSince(start), 10.0);
    EXPECT_GT(acknowledged, 0u);
    EXPECT_LT(acknowledged, 40000u);
    ASSERT_TRUE(sim.stop());
    const std::string mcu = targetReport(sim.report(), "mcu");
    EXPECT_NE(mcu.find("\"complete\": false"), std::string::npos) << mcu;
    EXPECT_EQ(mcu.find("\"bytes_written\": 0,"), std::string::npos) << mcu;
    const std::vector<std::uint8_t> flash = sim.flash("mcu.bin");
    ASSERT_EQ(flash.size(), 0x80000u);
    EXPECT_TRUE(std::equal(image.segments[0].data.begin(), image.segments[0].data.begin() + 1000,
                           flash.begin() + 0x400));
    EXPECT_EQ(flash[0x40010], 0xFF);
}

TEST_F(LinkSession, GreetingFailsQuicklyWhenNoUnitAnswersOrTheTargetIsRefused) {
    {
        SimProcess sim({"--no-answer"});
        PosixSerialPort port(sim.port());
        LinkClient client(port);
        const auto start = Clock::now();
        EXPECT_THROW(client.hello(Target::Dsp1), LinkError);
        EXPECT_LT(secondsSince(start), 4.0);
    }
    SimProcess sim({"--baud", "0", "--refuse", "dsp2"});
    PosixSerialPort port(sim.port());
    LinkClient client(port);
    try {
        client.hello(Target::Dsp2);
        ADD_FAILURE() << "refused target accepted";
    } catch (const LinkError& error) {
        EXPECT_STREQ(error.what(), "The unit refused to load the DSP part 2.");
    }
    EXPECT_EQ(client.hello(Target::Dsp1).target, Target::Dsp1);
}

TEST_F(LinkSession, TheResponseTestIsAnsweredOutsideFrames) {
    SimProcess sim({});
    PosixSerialPort port(sim.port());
    port.write(kResponseTest, sizeof kResponseTest);
    std::vector<std::uint8_t> answer;
    const auto start = Clock::now();
    while (answer.size() < sizeof kResponseTestAnswer && secondsSince(start) < 2) {
        std::uint8_t buffer[16];
        const std::size_t got = port.read(buffer, sizeof buffer, 100);
        answer.insert(answer.end(), buffer, buffer + got);
    }
    EXPECT_EQ(answer, std::vector<std::uint8_t>(std::begin(kResponseTestAnswer),
                                                std::end(kResponseTestAnswer)));
    ASSERT_TRUE(sim.stop());
    EXPECT_NE(sim.report().find("\"response_tests\": 1"), std::string::npos);
}

TEST_F(LinkSession, TheVideoFlashIsWrittenOnlyThroughARunningDriver) {
    SimProcess sim({"--baud", "0"});
    PosixSerialPort port(sim.port());
    LinkClient client(port);
    const UnitInfo unit = client.hello(Target::Video);
    EXPECT_THROW(client.erase(0, unit.sectorSize), LinkError);

    std::vector<std::uint8_t> code(2000);
    for (std::size_t i = 0; i < code.size(); ++i)
        code[i] = std::uint8_t(i * 3);
    const std::uint32_t entry = 0x3000 + kVideoDriverHeaderBytes;
    client.setParam(Param::RamWindowBase, 0x3000);
    client.setParam(Param::RamWindowSize, 0x1000);
    client.setParam(Param::FlashBank, 0);
    client.setParam(Param::OperationTimeoutMs, 90000);
    client.writeRam({{0x3000, buildVideoDriver(code, 0x3000, 0, "ISP16X")}});
    EXPECT_THROW(client.run(entry + 2), LinkError);
    EXPECT_EQ(client.run(entry), "ISP16X");

    const Image image = testImage(70000, 5000);
    for (const auto& range : eraseRanges(image.segments, unit.sectorSize))
        client.erase(range.first, range.second);
    client.write(image.segments, Progress());
    for (const Segment& segment : image.segments)
        client.verify(segment.address, std::uint32_t(segment.data.size()),
                      crc32Of(segment.data.data(), segment.data.size()));
    EXPECT_THROW(client.verify(image.segments[0].address, 16, 0), LinkError);
    client.finish();
    ASSERT_TRUE(sim.stop());
    expectFlashHolds(sim.flash("video.bin"), image, 0x200000);
    // The failed verify above keeps the unit from calling the image complete.
    EXPECT_NE(targetReport(sim.report(), "video").find("\"complete\": false"), std::string::npos);
}

TEST_F(LinkSession, TheLineRunsAtTheEmulatedRate) {
    SimProcess sim({"--baud", "115200"});
    const Image image = testImage(23040, 16);
    const auto start = Clock::now();
    run(sim, Target::Mcu, image);
    // 23 KiB of payload cannot cross a 11,520 bytes/s line in under two seconds.
    EXPECT_GT(secondsSince(start), 2.0);
}

} // namespace
