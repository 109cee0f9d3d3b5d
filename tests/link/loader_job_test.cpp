// The loader library's job on the host: what the user is told when a
// transfer fails, and that nothing escapes as an exception.
#include "link/image_writer.h"
#include "link/loader_job.h"
#include "link/posix_serial_port.h"
#include "tests/link/sim_process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <new>

using namespace qvlink;

namespace {

class LoaderJob : public testing::Test {
protected:
    // An MCU image file of `size` bytes at `address`.
    std::string writeImage(std::uint32_t address, std::size_t size) {
        Image image;
        image.segments.push_back({address, std::vector<std::uint8_t>(size, 0x5A)});
        path_ = testing::TempDir() + "AVRq71q72_MCU_9.99.s24";
        std::ofstream(path_, std::ios::binary) << writeSRecords(image);
        return path_;
    }
    void TearDown() override { std::remove(path_.c_str()); }

    std::string path_;
    ProgressMeter progress_;
};

TEST_F(LoaderJob, AnImageBeyondTheUnitsFlashIsRefusedBeforeThePortOpens) {
    bool opened = false;
    const std::string text = runLoaderJob(
        "COM9", writeImage(0x7F000, 0x2000),
        [&](const std::string&) {
            opened = true;
            return std::unique_ptr<ByteTransport>();
        },
        progress_);
    EXPECT_FALSE(opened);
    EXPECT_EQ(text, " The MCU image AVRq71q72_MCU_9.99.s24 does not fit the unit's MCU flash. "
                    "Nothing was sent to the unit.\r\n");
}

TEST_F(LoaderJob, WhateverThePortThrowsEndsInAFailureText) {
    const std::string image = writeImage(0, 0x100);
    const PortOpener throwers[] = {
        [](const std::string&) -> std::unique_ptr<ByteTransport> { throw std::bad_alloc(); },
        [](const std::string&) -> std::unique_ptr<ByteTransport> { throw 42; },
    };
    for (const PortOpener& open : throwers) {
        std::string text;
        EXPECT_NO_THROW(text = runLoaderJob("COM9", image, open, progress_));
        EXPECT_EQ(text.rfind(" Writing the MCU failed: ", 0), 0u) << text;
        EXPECT_EQ(progress_.value(), 0.0f);
    }
}

TEST_F(LoaderJob, AFailedEraseTellsThatTheOldFirmwareIsGone) {
    std::vector<std::string> options = {"--baud", "0"};
    for (int n = 1; n <= 8; ++n)
        options.insert(options.end(), {"--drop-answer", "erase:" + std::to_string(n)});
    SimProcess sim(options);
    const std::string text = runLoaderJob(
        sim.port(), writeImage(0x1000, 0x3000),
        [](const std::string& port) { return std::make_unique<PosixSerialPort>(port); }, progress_);
    EXPECT_EQ(text, " Writing the MCU failed: The unit did not answer erase.\r\n"
                    " The unit no longer holds its old MCU firmware; the MCU holds an incomplete "
                    "image. Run the upgrade again.\r\n");
    EXPECT_LT(progress_.value(), 100.0f);
}

} // namespace
