// The PC side of the protocol against the simulated receiver, over a real
// pseudo-terminal.
#include "link/crc32.h"
#include "link/flash_job.h"
#include "serial/posix_serial_port.h"
#include "link/video_driver.h"
#include "tests/link/sim_process.h"
#include "tests/link/transfer_helpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

using namespace qvlink;
using Clock = std::chrono::steady_clock;

namespace {

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Sends one request frame as it is and returns the status of its answer.
Status rawRequest(ByteTransport& port, Command command, std::uint8_t seq,
                  const std::vector<std::uint8_t>& payload) {
    const auto bytes = encodeFrame(std::uint8_t(command), seq, payload.data(), payload.size());
    port.write(bytes.data(), bytes.size());
    FrameDecoder decoder;
    Frame frame;
    const auto start = Clock::now();
    while (secondsSince(start) < 2) {
        std::uint8_t buffer[256];
        decoder.feed(buffer, port.read(buffer, sizeof buffer, 100));
        if (decoder.next(frame) == FrameDecoder::Event::Frame)
            return replyStatus(frame);
    }
    throw LinkError("no answer");
}

// CPU time (user and system, in clock ticks) the process has used.
long cpuTicks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), {});
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::stol(field);
        if (i == 15)
            stime = std::stol(field);
    }
    return utime + stime;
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
        {"--baud", "0", "--flip-rate", "0.0002", "--drop-rate", "0.0001", "--seed", "9"});
    const Image image = testImage(120000, 30000);
    run(sim, Target::Dsp2, image);
    EXPECT_GT(stats.resends, 5u);
    EXPECT_GT(stats.naksReceived, 0u);
    ASSERT_TRUE(sim.stop());
    expectFlashHolds(sim.flash("dsp2.bin"), image, 0x100000);
    EXPECT_NE(targetReport(sim.report(), "dsp2").find("\"complete\": true"), std::string::npos);
}

// At one damaged byte in a thousand most 1 KiB frames are lost; their
// halves, and the halves of those, get through.
TEST_F(LinkSession, AVeryNoisyLineIsRiddenOutWithShorterFrames) {
    SimProcess sim({"--baud", "0", "--flip-rate", "0.001", "--seed", "4"});
    const Image image = testImage(60000, 100);
    run(sim, Target::Mcu, image);
    EXPECT_GT(stats.splits, 10u);
    ASSERT_TRUE(sim.stop());
    expectFlashHolds(sim.flash("mcu.bin"), image, 0x80000);
    EXPECT_NE(targetReport(sim.report(), "mcu").find("\"complete\": true"), std::string::npos);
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
    // The video processor is reached with the unit on, the others in download mode.
    const struct {
        Target target;
        const char* text;
    } silent[] = {{Target::Dsp1, "The unit does not answer. Check the cable, the port and that "
                                 "the unit is in download mode."},
                  {Target::Video, "The unit does not answer. Check the cable, the port and that "
                                  "the unit is switched on."}};
    for (const auto& c : silent) {
        SimProcess sim({"--no-answer"});
        PosixSerialPort port(sim.port());
        LinkClient client(port);
        const auto start = Clock::now();
        try {
            client.hello(c.target);
            ADD_FAILURE() << "a silent unit answered";
        } catch (const LinkError& error) {
            EXPECT_STREQ(error.what(), c.text);
        }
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
    EXPECT_EQ(rawRequest(port, Command::SectorCrcs, 90, PayloadWriter().u32(0).u16(1).take()),
              Status::NoDriver);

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
    for (const auto& range : eraseRanges(image.segments, unit.flashBase, unit.sectorSize))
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

// Every request type, its answer lost once: the request goes again and the
// job ends as if nothing had happened.
class LostAnswer : public testing::TestWithParam<const char*> {};

TEST_P(LostAnswer, IsRecoveredWithoutFailingTheJob) {
    SimProcess sim({"--baud", "0", "--drop-answer", GetParam()});
    PosixSerialPort port(sim.port());
    LinkClient client(port);
    const Image image = testImage(70000, 5000);
    writeVideo(client, image);
    EXPECT_GT(client.stats().resends, 0u);
    ASSERT_TRUE(sim.stop());
    expectFlashHolds(sim.flash("video.bin"), image, 0x200000);
    EXPECT_NE(targetReport(sim.report(), "video").find("\"complete\": true"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(EveryRequest, LostAnswer,
                         testing::Values("hello", "setparam:2", "ramdata", "run", "sectorcrcs",
                                         "erase:2", "data:3", "verify", "finish"),
                         [](const testing::TestParamInfo<const char*>& param) {
                             std::string name = param.param;
                             return name.substr(0, name.find(':'));
                         });

TEST_F(LinkSession, SectorCrcsAreToldForWholeSectorsInsideTheFlashOnly) {
    SimProcess sim({"--baud", "0"});
    PosixSerialPort port(sim.port());
    const auto sectors = [](std::uint32_t address, std::uint16_t count) {
        return PayloadWriter().u32(address).u16(count).take();
    };
    EXPECT_EQ(rawRequest(port, Command::SectorCrcs, 60, sectors(0, 1)), Status::NoSession);
    LinkClient client(port);
    EXPECT_TRUE(client.hello(Target::Mcu).can(kFeatureSectorCrcs));
    const struct {
        std::uint32_t address;
        std::uint16_t count;
        Status status;
    } kCases[] = {
        {0, 128, Status::Ok},                        // the whole flash
        {0x7F000, 1, Status::Ok},                    // its last sector
        {0x7F000, 2, Status::OutOfRange},            // past its end
        {0x80000, 1, Status::OutOfRange},            // after it
        {0x800, 1, Status::BadRequest},              // not a sector start
        {0, 0, Status::BadRequest},                  // no sector
        {0, kMaxSectorCrcs + 1, Status::BadRequest}, // more than one answer holds
    };
    std::uint8_t seq = 60;
    for (const auto& c : kCases)
        EXPECT_EQ(rawRequest(port, Command::SectorCrcs, ++seq, sectors(c.address, c.count)),
                  c.status)
            << std::hex << c.address << " " << std::dec << c.count;

    // A fresh flash is erased: every sector reads as 4 KiB of 0xFF.
    const std::vector<std::uint8_t> erased(0x1000, 0xFF);
    const std::vector<std::uint32_t> crcs = client.sectorCrcs(0x7E000, 2);
    EXPECT_EQ(crcs, std::vector<std::uint32_t>(2, crc32Of(erased.data(), erased.size())));
    client.erase(0x7F000, 0x1000);
    client.write({{0x7F010, {1, 2, 3}}}, Progress());
    std::vector<std::uint8_t> written = erased;
    written[0x10] = 1;
    written[0x11] = 2;
    written[0x12] = 3;
    EXPECT_EQ(client.sectorCrcs(0x7F000, 1)[0], crc32Of(written.data(), written.size()));
}

TEST_F(LinkSession, AFinishSentAgainIsAnsweredOkOnlyForTheSessionItClosed) {
    SimProcess sim({"--baud", "0"});
    PosixSerialPort port(sim.port());
    LinkClient client(port);
    client.hello(Target::Mcu);
    EXPECT_EQ(rawRequest(port, Command::Finish, 40, {}), Status::Ok);
    EXPECT_EQ(rawRequest(port, Command::Finish, 40, {}), Status::Ok);
    EXPECT_EQ(rawRequest(port, Command::Finish, 41, {}), Status::NoSession);
}

// A unit that forgets a session once it is finished: it loses its answer to
// the first Finish when told to, and answers a Finish without a session
// with NoSession.
class ForgetfulUnit : public ByteTransport {
public:
    explicit ForgetfulUnit(bool loseFirstAnswer) : loseFirstAnswer_(loseFirstAnswer) {}

    void write(const std::uint8_t* data, std::size_t size) override {
        decoder_.feed(data, size);
        Frame frame;
        while (decoder_.next(frame) == FrameDecoder::Event::Frame) {
            const Status status = finishes_++ == 0 ? Status::Ok : Status::NoSession;
            if (finishes_ == 1 && loseFirstAnswer_)
                continue;
            const std::uint8_t payload = std::uint8_t(status);
            const auto bytes = encodeFrame(frame.type | kReplyFlag, frame.seq, &payload, 1);
            pending_.insert(pending_.end(), bytes.begin(), bytes.end());
        }
    }
    std::size_t read(std::uint8_t* buffer, std::size_t capacity, int timeoutMs) override {
        if (pending_.empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(timeoutMs, 10)));
            return 0;
        }
        const std::size_t size = std::min(capacity, pending_.size());
        std::copy(pending_.begin(), pending_.begin() + std::ptrdiff_t(size), buffer);
        pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(size));
        return size;
    }

private:
    bool loseFirstAnswer_;
    int finishes_ = 0;
    FrameDecoder decoder_;
    std::vector<std::uint8_t> pending_;
};

TEST_F(LinkSession, NoSessionAfterAResentFinishMeansTheSessionWasClosed) {
    ForgetfulUnit lostAnswer(true);
    LinkClient client(lostAnswer);
    EXPECT_NO_THROW(client.finish());
    EXPECT_EQ(client.stats().resends, 1u);

    // Without a send before it, NoSession is a failure.
    ForgetfulUnit closed(false);
    LinkClient second(closed);
    second.finish();
    EXPECT_THROW(second.finish(), LinkError);
}

TEST_F(LinkSession, ALateAnswerMeantForAnEarlierClientIsNeverTaken) {
    SimProcess sim({"--baud", "9600"});
    LinkSettings impatient;
    impatient.helloTimeoutMs = 1;
    auto greetAndGiveUp = [&] {
        PosixSerialPort port(sim.port());
        LinkClient client(port, impatient);
        EXPECT_THROW(client.hello(Target::Dsp1), LinkError);
    };

    // The answers reach the port after the earlier client closed it: the
    // next one opens an empty port.
    greetAndGiveUp();
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    {
        PosixSerialPort port(sim.port());
        std::uint8_t buffer[512];
        EXPECT_EQ(port.read(buffer, sizeof buffer, 300), 0u);
    }

    // The answers are still on the line when the next client greets.
    greetAndGiveUp();
    PosixSerialPort port(sim.port());
    LinkClient client(port);
    EXPECT_EQ(client.hello(Target::Mcu).target, Target::Mcu);
}

TEST_F(LinkSession, SectorsCountFromAFlashBaseThatIsNotSectorAligned) {
    SimProcess sim({"--baud", "0", "--flash-base", "0x10800"});
    Image image = testImage(9000, 3000);
    for (Segment& segment : image.segments)
        segment.address += 0x10800;
    run(sim, Target::Mcu, image);
    ASSERT_TRUE(sim.stop());
    for (Segment& segment : image.segments)
        segment.address -= 0x10800;
    expectFlashHolds(sim.flash("mcu.bin"), image, 0x80000);
}

TEST_F(LinkSession, AnEraseIsAwaitedAsLongAsTheUnitSaysItTakes) {
    // 18 + 1 sectors of 200 ms: beyond a fixed 2 s plus 25 ms per sector.
    SimProcess sim({"--baud", "0", "--erase-ms", "200"});
    const Image image = testImage(70000, 100);
    const auto start = Clock::now();
    run(sim, Target::Dsp1, image);
    EXPECT_GT(secondsSince(start), 3.7);
    EXPECT_EQ(stats.resends, 0u);
    ASSERT_TRUE(sim.stop());
    expectFlashHolds(sim.flash("dsp1.bin"), image, 0x100000);
}

TEST_F(LinkSession, TheSimulatorWaitsQuietlyWhileThePcDoesNotRead) {
    SimProcess sim({"--baud", "0"});
    PosixSerialPort port(sim.port());
    const auto payload = PayloadWriter().bytes(kHelloMagic, 4).u8(kProtocolVersion).u8(1).take();
    const auto hello = encodeFrame(std::uint8_t(Command::Hello), 0, payload.data(), payload.size());
    std::vector<std::uint8_t> requests;
    for (int i = 0; i < 4000; ++i)
        requests.insert(requests.end(), hello.begin(), hello.end());
    // 64 KB of greetings ask for 300 KB of answers that nobody reads.
    port.write(requests.data(), requests.size());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const long before = cpuTicks(sim.pid());
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const long used = cpuTicks(sim.pid()) - before;
    EXPECT_LT(used, sysconf(_SC_CLK_TCK) / 5) << "ticks in one second";
}

TEST_F(LinkSession, TheLineRunsAtTheEmulatedRateAndAtTheRaisedOne) {
    const struct {
        const char* rates;
        double leastSeconds;
    } cases[] = {
        // 23 KiB of payload cannot cross a 11,520 bytes/s line in under two
        // seconds, nor a 46,080 bytes/s one in under half a second.
        {"none", 2.0},
        {"460800", 0.5},
    };
    const Image image = testImage(23040, 16);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rates);
        SimProcess sim({"--baud", "115200", "--rates", c.rates});
        const auto start = Clock::now();
        run(sim, Target::Mcu, image);
        EXPECT_GT(secondsSince(start), c.leastSeconds);
    }
}

} // namespace
