// A flash job on a unit that tells the CRC-32 of its sectors: a transfer cut
// short resumes where it stopped, an image the unit holds is not written
// again, and a unit that cannot tell gets the whole erase and write.
#include "link/flash_job.h"
#include "serial/posix_serial_port.h"
#include "tests/link/sim_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

using namespace qvlink;

namespace {

// Runs flash jobs against a simulated unit whose flash outlives its restarts, then reads the
// unit's report and flash file to see what was really erased and written. The usual path is
// mcuJob, which opens a port, runs one job and returns the first progress, the measure of how much
// was found already in place. The tests stop the simulator before they read the report or the
// flash. The batching of checksum requests is tested without a process, by a transport in memory
// that answers inside write and records the requests it saw.
constexpr std::size_t kMcuFlash = 0x80000;

Image mcuImage() {
    Image image;
    // The fixed seed gives the same image at each call, and x runs on across both segments so that
    // the second does not repeat the first. Such bytes also leave little for compression to save,
    // which the line byte estimate of the retry test relies on.
    std::uint32_t x = 99;
    // Neither run starts on a 0x1000 boundary. They cover 0x400 to 0x24DEF and 0x40010 to 0x4C35F,
    // so they touch 37 and 13 sectors of 4096 bytes: 204800 bytes of sectors for 200000 bytes of
    // data.
    for (const auto& run : {std::pair<std::uint32_t, std::size_t>{0x000400, 150000},
                            std::pair<std::uint32_t, std::size_t>{0x040010, 50000}}) {
        Segment segment{run.first, std::vector<std::uint8_t>(run.second)};
        for (auto& b : segment.data)
            b = std::uint8_t((x = x * 1103515245 + 12345) >> 16);
        image.segments.push_back(segment);
    }
    return image;
}

// The number after "key": in a target's report.
std::size_t reportNumber(const std::string& report, const std::string& key) {
    const std::size_t at = report.find("\"" + key + "\": ");
    // Throwing keeps a missing key from passing for a count of 0, which one test expects.
    if (at == std::string::npos)
        throw std::runtime_error("no " + key + " in " + report);
    // The 4 skips the two quotes, the colon and the space around the key; stoul then stops at the
    // first character that is not a digit.
    return std::stoul(report.substr(at + key.size() + 4));
}

// One flash job of the MCU; returns the first progress it reported.
std::size_t mcuJob(SimProcess& sim, const Image& image) {
    PosixSerialPort port(sim.port());
    LinkClient client(port);
    // SIZE_MAX lets the first call set the minimum. As progress may not fall, the minimum stays
    // the first value reported.
    std::size_t first = SIZE_MAX, last = 0;
    runFlashJob(client, Target::Mcu, image, [&](std::size_t done, std::size_t total) {
        EXPECT_EQ(total, image.totalBytes());
        EXPECT_GE(done, last);
        first = std::min(first, done);
        last = done;
    });
    EXPECT_EQ(last, image.totalBytes());
    return first;
}

// Checks the bytes outside the image too: the gaps and the rest of the 512 KiB must read 0xFF, so
// a stray write fails the test. Comparing inside EXPECT_TRUE keeps a failure from printing the
// contents.
void expectMcuFlashHolds(const SimProcess& sim, const Image& image) {
    std::vector<std::uint8_t> expected(kMcuFlash, 0xFF);
    for (const Segment& segment : image.segments)
        std::copy(segment.data.begin(), segment.data.end(), expected.begin() + segment.address);
    EXPECT_TRUE(sim.flash("mcu.bin") == expected);
}

TEST(Resume, ARetryAfterAPulledCableWritesOnlyWhatIsMissing) {
    const Image image = mcuImage();
    const std::size_t total = image.totalBytes();
    // Adds 14 bytes for each 1024 of data, so 200000 becomes 202734. The unit falls silent after
    // nine tenths of that, 182460 bytes.
    const std::size_t lineBytes = total * 1038 / 1024;
    SimProcess sim({"--baud", "0", "--silent-after", std::to_string(lineBytes * 9 / 10)});
    {
        PosixSerialPort port(sim.port());
        LinkClient client(port);
        // Sectors have been erased by the time the line dies, so the failure must come as
        // FlashChangedError. The enclosing block closes the port before the unit restarts.
        EXPECT_THROW(runFlashJob(client, Target::Mcu, image, Progress()), FlashChangedError);
    }

    sim.restart({"--baud", "0"});
    // The first progress counts what the unit already holds, here more than 150000 of the 200000
    // bytes.
    EXPECT_GT(mcuJob(sim, image), total * 3 / 4);
    ASSERT_TRUE(sim.stop());
    expectMcuFlashHolds(sim, image);
    std::string mcu = targetReport(sim.report(), "mcu");
    const std::size_t written = reportNumber(mcu, "bytes_written");
    // The missing tenth is about 20000 bytes; the limits of 10000 and 40000 leave room for data
    // that was sent but has to be written again. The report counts only what was done since the
    // restart.
    EXPECT_GT(written, total / 20) << mcu;
    EXPECT_LT(written, total / 5) << mcu;
    EXPECT_NE(mcu.find("\"complete\": true"), std::string::npos) << mcu;

    // Once more: the unit holds the image, so nothing is erased or written.
    sim.restart({"--baud", "0"});
    EXPECT_EQ(mcuJob(sim, image), total);
    ASSERT_TRUE(sim.stop());
    expectMcuFlashHolds(sim, image);
    mcu = targetReport(sim.report(), "mcu");
    EXPECT_EQ(reportNumber(mcu, "bytes_written"), 0u) << mcu;
    EXPECT_EQ(reportNumber(mcu, "bytes_erased"), 0u) << mcu;
    EXPECT_NE(mcu.find("\"complete\": true"), std::string::npos) << mcu;
}

TEST(Resume, AUnitThatCannotTellItsSectorsGetsTheWholeEraseAndWrite) {
    const Image image = mcuImage();
    SimProcess sim({"--baud", "0"});
    // The unit gets the whole image first, so the full rewrite below comes from the withheld
    // ability and not from missing data.
    mcuJob(sim, image);

    sim.restart({"--baud", "0", "--without", "sector-crcs"});
    {
        PosixSerialPort port(sim.port());
        LinkClient client(port);
        EXPECT_FALSE(client.hello(Target::Mcu).can(kFeatureSectorCrcs));
        try {
            // Asks in spite of the missing ability, to see the unit's refusal turned into an error
            // text.
            client.sectorCrcs(0, 1);
            ADD_FAILURE() << "a unit without the ability told its sector checksums";
        } catch (const LinkError& error) {
            EXPECT_STREQ(error.what(), "The unit failed to tell its sector checksums: the unit "
                                       "did not understand a request.");
        }
    }
    // Without checksums the job cannot tell that the image is already there, so progress starts at
    // zero.
    EXPECT_EQ(mcuJob(sim, image), 0u);
    ASSERT_TRUE(sim.stop());
    expectMcuFlashHolds(sim, image);
    const std::string mcu = targetReport(sim.report(), "mcu");
    std::size_t covered = 0;
    // Whole sectors are erased, so the sum exceeds the image: 50 sectors of 4096 bytes make
    // 204800.
    for (const SectorRange& range : eraseRanges(image.segments, 0, 0x1000))
        covered += range.second;
    EXPECT_EQ(reportNumber(mcu, "bytes_erased"), covered) << mcu;
    EXPECT_EQ(reportNumber(mcu, "bytes_written"), image.totalBytes()) << mcu;
}

TEST(Resume, TheSimulatorTakesACommaSeparatedListOfAbilitiesToWithhold) {
    // The process id keeps test processes that run at the same time from sharing one link name.
    const std::string link = testing::TempDir() + "unitsim-without-" + std::to_string(::getpid());
    // A name may be repeated, but an unknown name or an empty element, also one left by a leading
    // or trailing comma, is refused.
    const struct {
        const char* list;
        bool accepted;
    } kCases[] = {
        {"sector-crcs", true},   {"sector-crcs,sector-crcs", true}, {"crcs", false},
        {"sector-crcs,", false}, {",sector-crcs", false},           {"", false},
    };
    for (const auto& c : kCases) {
        // The short --max-time makes a simulator that accepts its options end by itself with
        // status 0.
        const std::string command = std::string(QV_UNITSIM_PATH) + " --link '" + link +
                                    "' --flash-dir '" + testing::TempDir() +
                                    "' --max-time 0.05 --without '" + c.list + "' 2>/dev/null";
        const int status = std::system(command.c_str());
        EXPECT_EQ(WIFEXITED(status) && WEXITSTATUS(status) == 0, c.accepted) << c.list;
    }
}

// A PC held up for seconds in the middle of a write (asleep, or busy with
// other work) finds the unit gone back to 115200 after its idle limit. The
// job greets it again there once and goes on from its sectors, writing
// only what was missing; a second silence (the cable pulled) ends it with
// what was told first.
TEST(Resume, AJobWhoseLineWentQuietAfterProgressGoesOnByItselfOnce) {
    const Image image = mcuImage();
    SimProcess sim({"--baud", "0"});
    {
        PosixSerialPort port(sim.port());
        LinkClient client(port);
        std::vector<std::string> notes;
        bool heldUp = false;
        FlashJobResult result;
        EXPECT_NO_THROW(result = runFlashJob(
                            client, Target::Mcu, image,
                            [&](std::size_t done, std::size_t total) {
                                if (!heldUp && done > total / 3) {
                                    heldUp = true;
                                    std::this_thread::sleep_for(std::chrono::seconds(6));
                                }
                            },
                            [&](const std::string& line) { notes.push_back(line); }));
        EXPECT_TRUE(result.resumed);
        EXPECT_EQ(client.writeRate(), 460800u);
        // Nothing went at the raised rate to the unit gone back meanwhile:
        // it had answered everything, so it was greeted again at once.
        EXPECT_EQ(client.stats().timeouts, 0u);
        const auto resumed = std::find_if(notes.begin(), notes.end(), [](const std::string& n) {
            return n.rfind("The line went quiet after ", 0) == 0;
        });
        ASSERT_NE(resumed, notes.end());
        EXPECT_NE(resumed->find(" of 200000 bytes; the unit was greeted again and the write went "
                                "on from its sectors"),
                  std::string::npos)
            << *resumed;
    }
    ASSERT_TRUE(sim.stop());
    expectMcuFlashHolds(sim, image);
    const std::string mcu = targetReport(sim.report(), "mcu");
    EXPECT_NE(mcu.find("\"complete\": true"), std::string::npos) << mcu;
    EXPECT_LT(reportNumber(mcu, "bytes_written"), image.totalBytes() * 3 / 4) << mcu;

    // The cable pulled at half the image: the greeting goes unanswered, and
    // the job fails as it did.
    SimProcess pulled({"--baud", "0", "--silent-after", std::to_string(image.totalBytes() / 2)});
    PosixSerialPort port(pulled.port());
    LinkClient client(port);
    std::string failure;
    try {
        runFlashJob(client, Target::Mcu, image, Progress());
    } catch (const FlashChangedError& error) {
        failure = error.what();
    } catch (const LinkError& error) {
        failure = std::string("not FlashChangedError: ") + error.what();
    }
    EXPECT_EQ(failure.rfind("The unit stopped answering during the transfer (", 0), 0u) << failure;
}

// A PC held up for 3.8 s after the first answer, with 7 KiB of the window
// still to program. A unit of 1.5 KB/s is still at work when the PC goes on:
// the write goes on at the raised rate, without a new greeting. One of
// 3 KB/s has answered everything 1.4 s before: the greeting at 115200 goes
// unanswered while the unit still holds the raised rate, and again once its
// idle limit has passed; the write goes on from the unit's sectors, at
// 115200 (what is left is too little to raise the rate for).
TEST(Resume, APcHeldUpFindsTheUnitAtTheRateItHolds) {
    Image image;
    Segment segment{0x1000, std::vector<std::uint8_t>(12 * 1024)};
    std::uint32_t x = 7;
    for (auto& b : segment.data)
        b = std::uint8_t((x = x * 1103515245 + 12345) >> 16);
    image.segments.push_back(segment);
    const struct {
        const char* programRate;
        bool resumed;
        std::uint32_t writeRate;
    } cases[] = {{"1500", false, 460800}, {"3000", true, 115200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.programRate);
        SimProcess sim({"--baud", "0", "--erase-ms", "0", "--program-rate", c.programRate});
        {
            PosixSerialPort port(sim.port());
            LinkClient client(port);
            bool heldUp = false;
            FlashJobResult result;
            EXPECT_NO_THROW(
                result =
                    runFlashJob(client, Target::Mcu, image, [&](std::size_t done, std::size_t) {
                        if (!heldUp && done > 0) {
                            heldUp = true;
                            std::this_thread::sleep_for(std::chrono::milliseconds(3800));
                        }
                    }));
            EXPECT_TRUE(heldUp);
            EXPECT_EQ(result.resumed, c.resumed);
            EXPECT_EQ(client.writeRate(), c.writeRate);
        }
        ASSERT_TRUE(sim.stop());
        expectMcuFlashHolds(sim, image);
    }
}

// Before the first erase a failure leaves the flash as it was, and says so
// instead of telling that the old firmware is gone.
TEST(Resume, AFailureBeforeAnyEraseSaysThatTheOldFirmwareStays) {
    const Image image = mcuImage();
    SimProcess sim({"--baud", "0"});
    const auto failure = [&](Target target) -> std::string {
        PosixSerialPort port(sim.port());
        LinkClient client(port);
        const UnitInfo unit = client.hello(target);
        try {
            programImage(client, unit, image, Progress());
        } catch (const FlashChangedError& error) {
            return std::string("FlashChangedError: ") + error.what();
        } catch (const LinkError& error) {
            return error.what();
        }
        return "no failure";
    };
    // The video processor without its flash driver cannot tell its sectors.
    EXPECT_EQ(failure(Target::Video), "The unit failed to tell its sector checksums: no flash "
                                      "driver is running. Nothing was erased: the unit still holds "
                                      "its old firmware.");

    // The unit holds the image, so nothing is erased; then Finish goes unanswered.
    mcuJob(sim, image);
    std::vector<std::string> unanswered = {"--baud", "0"};
    for (int n = 1; n <= 6; ++n)
        unanswered.insert(unanswered.end(), {"--drop-answer", "finish:" + std::to_string(n)});
    sim.restart(unanswered);
    EXPECT_EQ(failure(Target::Mcu),
              "The unit did not answer finish. Nothing was erased: the unit still holds its old "
              "firmware.");
    ASSERT_TRUE(sim.stop());
    expectMcuFlashHolds(sim, image);
}

// A unit of many small sectors, answering SectorCrcs with each sector's
// address for its CRC-32, `shortBy` bytes short.
class ManySectorsUnit : public ByteTransport {
public:
    explicit ManySectorsUnit(std::size_t shortBy = 0) : shortBy_(shortBy) {}

    // Answers are made at once, inside the client's own write, and wait in pending_ until read.
    // The loop takes each complete frame, since one call may bring several or only a part of one.
    void write(const std::uint8_t* data, std::size_t size) override {
        decoder_.feed(data, size);
        Frame frame;
        while (decoder_.next(frame) == FrameDecoder::Event::Frame) {
            PayloadWriter answer;
            answer.u8(std::uint8_t(Status::Ok));
            PayloadReader request(frame.payload);
            if (frame.type == std::uint8_t(Command::Hello)) {
                UnitInfo info;
                info.target = Target::Mcu;
                info.maxBlock = 1024;
                info.window = 8;
                info.flashSize = 0x100000;
                info.sectorSize = kSectorSize;
                info.sectorEraseMs = 0;
                info.features = kFeatureSectorCrcs;
                const auto body = encodeUnitInfo(info);
                answer.bytes(body.data(), body.size());
            } else {
                // Anything but Hello is read as a SectorCrcs request: a 32-bit address, then a
                // 16-bit count.
                const std::uint32_t address = request.u32();
                const std::uint16_t count = request.u16();
                requests.emplace_back(address, count);
                for (std::uint16_t i = 0; i < count; ++i)
                    answer.u32(address + i * kSectorSize);
            }
            std::vector<std::uint8_t> payload = answer.take();
            // Only these answers are cut, so the greeting still succeeds. With shortBy 4 and three
            // sectors, the 13 bytes of status and checksums become 9.
            if (frame.type == std::uint8_t(Command::SectorCrcs))
                payload.resize(payload.size() - shortBy_);
            // The request's type with the reply flag, and its sequence number, tie the answer to
            // the request.
            const auto bytes =
                encodeFrame(frame.type | kReplyFlag, frame.seq, payload.data(), payload.size());
            pending_.insert(pending_.end(), bytes.begin(), bytes.end());
        }
    }
    std::size_t read(std::uint8_t* buffer, std::size_t capacity, int) override {
        // Gives what fits and keeps the rest for the next call. With nothing pending it returns 0
        // at once, whatever wait was asked for.
        const std::size_t size = std::min(capacity, pending_.size());
        std::copy(pending_.begin(), pending_.begin() + std::ptrdiff_t(size), buffer);
        pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(size));
        return size;
    }

    static constexpr std::uint32_t kSectorSize = 0x40;
    std::vector<std::pair<std::uint32_t, std::uint16_t>> requests;

private:
    std::size_t shortBy_;
    FrameDecoder decoder_;
    std::deque<std::uint8_t> pending_;
};

TEST(Resume, SectorCrcsAreAskedInBatchesThatFitAFrame) {
    ManySectorsUnit unit;
    LinkClient client(unit);
    client.hello(Target::Mcu);
    // Two full batches and a remainder of five, so the last request must be a short one. Since the
    // unit answers with addresses, a value put at the wrong index shows up below.
    const std::size_t count = 2 * kMaxSectorCrcs + 5;
    const std::vector<std::uint32_t> crcs = client.sectorCrcs(0x1000, count);
    ASSERT_EQ(crcs.size(), count);
    for (std::size_t i = 0; i < count; ++i)
        ASSERT_EQ(crcs[i], 0x1000 + i * ManySectorsUnit::kSectorSize) << i;
    const std::uint32_t batch = kMaxSectorCrcs * ManySectorsUnit::kSectorSize;
    const std::vector<std::pair<std::uint32_t, std::uint16_t>> expected = {
        {0x1000, kMaxSectorCrcs}, {0x1000 + batch, kMaxSectorCrcs}, {0x1000 + 2 * batch, 5}};
    EXPECT_EQ(unit.requests, expected);

    // One checksum of the three is missing here; the client must refuse the answer instead of
    // returning two values.
    ManySectorsUnit shortAnswers(4);
    LinkClient second(shortAnswers);
    second.hello(Target::Mcu);
    EXPECT_THROW(second.sectorCrcs(0, 3), LinkError);
}

} // namespace
