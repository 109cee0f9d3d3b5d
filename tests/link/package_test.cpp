// The sample upgrade package: deterministic, readable, realistic.
#include "image/image_file.h"
#include "link/video_driver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

using namespace qvlink;

namespace {

// Checks the package maker by running it as a separate program and reading back the files it
// writes. The suite builds two packages with the same arguments once, before its first test; one
// test compares them byte by byte, and the others load images from pkg-a through readImageFile.
// The tests only read the files, so their order does not matter.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class SamplePackage : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // The directory of an earlier run is removed first, so that a stale file cannot stand in
        // for one the tool failed to write.
        for (const char* dir : {"pkg-a", "pkg-b"}) {
            const std::string command = "rm -rf '" + testing::TempDir() + dir + "' && '" +
                                        QV_MKPACKAGE_PATH + "' --out '" + testing::TempDir() + dir +
                                        "' --version 1.20";
            ASSERT_EQ(std::system(command.c_str()), 0);
        }
    }
    static std::string path(const char* dir, const std::string& file) {
        return testing::TempDir() + dir + "/" + file;
    }
};

TEST_F(SamplePackage, IsTheSameForTheSameSeed) {
    for (const char* file :
         {"firmware/AVRq71q72_DSP1_1.20.s24", "firmware/AVRq71q72_DSP2_1.20.s24",
          "firmware/AVRq71q72_MCU_1.20.s24", "firmware/AVRq71q72_VID_1.20.hex", "isp_16_ext.hex"}) {
        const std::string a = readAll(path("pkg-a", file));
        // readAll gives an empty string for a file it cannot open, so two missing files would
        // otherwise count as equal.
        EXPECT_FALSE(a.empty()) << file;
        EXPECT_TRUE(a == readAll(path("pkg-b", file))) << file;
    }
}

TEST_F(SamplePackage, ImagesHaveRealisticSizesGapsAndPadding) {
    // The limits lie around 512 KiB for the DSPs, 256 KiB for the MCU and 1 MiB for the video
    // image.
    const struct {
        const char* file;
        std::size_t minBytes, maxBytes;
    } images[] = {
        {"firmware/AVRq71q72_DSP1_1.20.s24", 480 * 1024, 544 * 1024},
        {"firmware/AVRq71q72_DSP2_1.20.s24", 480 * 1024, 544 * 1024},
        {"firmware/AVRq71q72_MCU_1.20.s24", 224 * 1024, 288 * 1024},
        {"firmware/AVRq71q72_VID_1.20.hex", 960 * 1024, 1088 * 1024},
    };
    for (const auto& entry : images) {
        const Image image = readImageFile(path("pkg-a", entry.file));
        EXPECT_GE(image.totalBytes(), entry.minBytes) << entry.file;
        EXPECT_LE(image.totalBytes(), entry.maxBytes) << entry.file;
        EXPECT_GE(image.segments.size(), 2u) << entry.file;
        for (const Segment& segment : image.segments)
            EXPECT_EQ(segment.data.back(), 0xFF) << entry.file;
    }
}

TEST_F(SamplePackage, DriverStartsAtItsEntryWhenLoadedIntoTheRamWindow) {
    const Image driver = readImageFile(path("pkg-a", "isp_16_ext.hex"));
    ASSERT_EQ(driver.segments.size(), 1u);
    ASSERT_TRUE(driver.startAddress.has_value());
    const Segment& code = driver.segments[0];
    EXPECT_EQ(code.address, 0x3000u);
    // Fatal, because the copy below would run past the 4096-byte window if the driver were larger.
    // The code starts at 0x3000, the window's first address, so it goes to offset 0.
    ASSERT_LE(code.data.size(), 0x1000u);
    std::vector<std::uint8_t> ram(0x1000, 0);
    std::copy(code.data.begin(), code.data.end(), ram.begin());
    EXPECT_TRUE(checkVideoDriver(ram.data(), ram.size(), 0x3000, *driver.startAddress));
}

} // namespace
