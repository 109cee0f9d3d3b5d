// The link's timing against units that go silent, stall, erase slowly or
// lose answers: a dead line is noticed within seconds whatever the line
// rate, a fault costs the frames it hits and no more, and an erase is never
// carried out again only because it takes long.
#include "link/flash_job.h"
#include "link/link_client.h"
#include "serial/posix_serial_port.h"
#include "link/retransmit_timer.h"
#include "tests/link/sim_process.h"
#include "tests/link/transfer_helpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

using namespace qvlink;

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kMcuFlash = 0x80000;

Image imageAt0(std::vector<std::uint8_t> bytes) {
    Image image;
    image.segments.push_back({0, std::move(bytes)});
    return image;
}

std::vector<std::uint8_t> randomBytes(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t x = 1;
    for (auto& b : bytes)
        b = std::uint8_t((x = x * 1103515245 + 12345) >> 16);
    return bytes;
}

// A unit whose MCU flash holds other firmware (0x5A), started with `options`.
void holdOtherFirmware(SimProcess& sim, const std::vector<std::string>& options) {
    ASSERT_TRUE(sim.stop());
    const std::vector<std::uint8_t> held(kMcuFlash, 0x5A);
    std::ofstream(sim.flashDir() + "/mcu.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(held.data()), std::streamsize(held.size()));
    sim.restart(options);
}

long bytesErased(const SimProcess& sim) {
    const std::string mcu = targetReport(sim.report(), "mcu");
    const std::size_t at = mcu.find("\"bytes_erased\": ");
    return at == std::string::npos ? -1 : std::stol(mcu.substr(at + 16));
}

// The line bytes of the MCU greeting and the switch to a raised line rate,
// so that a unit can die right after them.
std::size_t greetingBytes() {
    SimProcess sim({"--baud", "0"});
    PosixSerialPort port(sim.port());
    LinkClient client(port);
    client.hello(Target::Mcu);
    client.raiseRate();
    EXPECT_EQ(client.lineRate(), 460800u);
    return client.stats().bytesSent;
}

// Whatever the line rate and the unit's speed, a line that dies is reported
// within 10 s of the last answer: before the first answer of a write, and on
// an unlimited line after the PC has sent far ahead of what 115200 baud
// would carry.
TEST(LinkTiming, ADeadLineIsReportedWithinTenSeconds) {
    const std::string firstFrame = std::to_string(greetingBytes() + 10);
    const struct {
        const char* what;
        std::vector<std::string> options;
        Image image;
    } cases[] = {
        {"instant unit, compressed frames",
         {"--instant", "--silent-after", firstFrame},
         imageAt0(codeLikeBytes(160 * 1024, 7))},
        {"20 KB/s, 1 s erases",
         {"--program-rate", "20000", "--erase-ms", "1000", "--silent-after", firstFrame},
         imageAt0(codeLikeBytes(160 * 1024, 7))},
        {"unlimited line, plain frames, dead at 200,000 bytes",
         {"--baud", "0", "--instant", "--without", "inflate", "--silent-after", "200000"},
         imageAt0(randomBytes(240 * 1024))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SimProcess sim(c.options);
        PosixSerialPort port(sim.port());
        LinkClient client(port);
        client.hello(Target::Mcu);
        Clock::time_point lastAnswer = Clock::now();
        std::string failure;
        try {
            client.write(c.image.segments,
                         [&](std::size_t, std::size_t) { lastAnswer = Clock::now(); },
                         {{0, std::uint32_t(c.image.segments[0].data.size())}});
        } catch (const LinkError& error) {
            failure = error.what();
        }
        EXPECT_EQ(failure.rfind("The unit stopped answering during the transfer", 0), 0u)
            << failure;
        EXPECT_LT(std::chrono::duration<double>(Clock::now() - lastAnswer).count(), 10.0);
    }
}

// Lost erase answers on a unit that erases and programs slowly: the erase
// goes again with the data after it, and nothing else times out, however
// much work the unit still holds from the frames sent before.
TEST(LinkTiming, LostEraseAnswersOnASlowUnitCostOnlyTheirErase) {
    const std::vector<std::vector<std::string>> faults = {
        {"--drop-answer", "erase:2"},
        {"--drop-answer", "erase:1", "--drop-answer", "erase:2"},
    };
    const Image image = imageAt0(codeLikeBytes(40 * 1024, 3));
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.back());
        std::vector<std::string> options = {"--program-rate", "20000", "--erase-ms", "500"};
        options.insert(options.end(), fault.begin(), fault.end());
        SimProcess sim({});
        holdOtherFirmware(sim, options);
        LinkStats stats;
        {
            PosixSerialPort port(sim.port());
            LinkClient client(port);
            EXPECT_NO_THROW(runFlashJob(client, Target::Mcu, image, Progress()));
            stats = client.stats();
        }
        EXPECT_LE(stats.timeouts, 1u);
        ASSERT_TRUE(sim.stop());
        // Each lost answer costs at most one erase piece done again.
        EXPECT_LE(bytesErased(sim), long(image.totalBytes() + 4096 * (fault.size() / 2)));
        std::vector<std::uint8_t> expected(kMcuFlash, 0x5A);
        std::copy(image.segments[0].data.begin(), image.segments[0].data.end(), expected.begin());
        EXPECT_TRUE(sim.flash("mcu.bin") == expected);
    }
}

// A unit that takes no byte for a second loses nothing: the frames that
// time out go again, and the answers to their first sends do not make the
// frames sent in between look lost.
TEST(LinkTiming, AStallCostsOnlyTheFramesThatTimedOut) {
    SimProcess sim(
        {"--instant", "--without", "inflate", "--stall-after", "20000", "--stall-ms", "1000"});
    const Image image = imageAt0(randomBytes(48 * 1024));
    LinkStats stats;
    {
        PosixSerialPort port(sim.port());
        LinkClient client(port);
        runFlashJob(client, Target::Mcu, image, Progress());
        stats = client.stats();
    }
    EXPECT_GT(stats.timeouts, 0u);
    EXPECT_LE(stats.resends, stats.timeouts);
    ASSERT_TRUE(sim.stop());
    expectFlashHolds(sim.flash("mcu.bin"), image, kMcuFlash);
}

// A PC held up for a while (a busy machine) finds the answers that came
// meanwhile waiting: none of the frames they answer counts as overdue.
TEST(LinkTiming, APcHeldUpTakesTheAnswersThatCameMeanwhile) {
    const struct {
        const char* what;
        std::vector<std::string> options;
    } cases[] = {
        {"plain frames", {"--instant", "--without", "inflate"}},
        {"compressed frames at 20 KB/s", {"--program-rate", "20000"}},
    };
    const Image image = imageAt0(codeLikeBytes(64 * 1024, 11));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SimProcess sim(c.options);
        PosixSerialPort port(sim.port());
        LinkClient client(port);
        int answers = 0;
        runFlashJob(client, Target::Mcu, image, [&](std::size_t done, std::size_t) {
            if (done > 0 && ++answers <= 2)
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        });
        EXPECT_EQ(client.stats().timeouts, 0u);
        EXPECT_EQ(client.stats().resends, 0u);
    }
}

// A unit that announces more than the longest erase the PC allows for
// (20 s a sector) is awaited that long and more: its erase is carried out
// once, and the job succeeds.
TEST(LinkTiming, AnEraseBeyondTheLongestAllowedIsCarriedOutOnce) {
    SimProcess sim({"--instant", "--erase-ms", "25000", "--without", "inflate"});
    const Image image = imageAt0(randomBytes(4000));
    {
        PosixSerialPort port(sim.port());
        LinkClient client(port);
        EXPECT_NO_THROW(runFlashJob(client, Target::Mcu, image, Progress()));
    }
    ASSERT_TRUE(sim.stop());
    EXPECT_EQ(bytesErased(sim), 4096);
    expectFlashHolds(sim.flash("mcu.bin"), image, kMcuFlash);
}

// However steady the unit's measured times, a frame is allowed half its
// expected work beyond it, and back-offs lengthen the wait boundedly.
TEST(LinkTiming, TheMarginGrowsWithTheWorkAndBacksOffBoundedly) {
    RetransmitTimer timer(115200, std::chrono::milliseconds(5000));
    for (int i = 0; i < 100; ++i)
        timer.measured(std::chrono::milliseconds(50));
    const struct { double kib; } cases[] = {{1}, {4}, {16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kib);
        const auto work = timer.programTime(c.kib);
        EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(work).count(),
                  std::int64_t(50 * c.kib));
        EXPECT_GE(timer.margin(work, c.kib, true), work / 2 + std::chrono::milliseconds(300));
    }
    const auto work = timer.programTime(16);
    const auto base = timer.margin(work, 16, true);
    for (int i = 0; i < 10; ++i)
        timer.timedOut();
    EXPECT_EQ(timer.margin(work, 16, true), 4 * base);
    timer.measured(std::chrono::milliseconds(50));
    EXPECT_EQ(timer.margin(work, 16, true), base);
}

} // namespace
