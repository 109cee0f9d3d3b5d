/*
 * Supplies the link tests with repeatable data and with checks on where it ends up. testImage()
 * and codeLikeBytes() draw from the same linear congruential generator, one with a fixed seed and
 * one with the caller's, so a failing run can be repeated exactly. writeVideo() sends an image
 * through a client, and expectFlashHolds() compares flash contents with an image.
 */
#include "tests/link/transfer_helpers.h"

#include "link/flash_job.h"
#include "link/video_driver.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace qvlink;

// The gap needs firstSize below 0x3FC10, the distance from 0x400 to 0x40010. The generator runs on
// from the first segment into the second, so the two do not start with the same bytes.
Image testImage(std::size_t firstSize, std::size_t secondSize) {
    Image image;
    std::vector<std::uint8_t> first(firstSize), second(secondSize);
    std::uint32_t x = 12345;
    for (auto& b : first)
        b = std::uint8_t((x = x * 1103515245 + 12345) >> 16);
    for (auto& b : second)
        b = std::uint8_t((x = x * 1103515245 + 12345) >> 16);
    // Needs a secondSize of at least 11.
    second[10] = 0xFF; // an erased-looking byte is programmed all the same
    image.segments.push_back({0x000400, first});
    image.segments.push_back({0x040010, second});
    return image;
}

std::vector<std::uint8_t> codeLikeBytes(std::size_t size, std::uint32_t seed) {
    static const std::uint8_t kOpcodes[] = {0x0C, 0x94, 0x2F, 0xE0, 0x80, 0x91, 0x08, 0x95,
                                            0xCF, 0x93, 0x1F, 0x92, 0x60, 0xE8, 0x70, 0xF4};
    std::vector<std::uint8_t> bytes;
    std::uint32_t x = seed;
    auto next = [&x] { return (x = x * 1103515245 + 12345) >> 8; };
    while (bytes.size() < size) {
        const std::uint32_t r = next();
        switch (r % 8) {
        case 5: // an idiom met before, such as a common call sequence
            // With 64 bytes or fewer nothing is appended and the loop draws again. Above that,
            // size - length is at least 65 - 63 = 2, so the modulus below is never zero.
            if (bytes.size() > 64) {
                const std::size_t length = 12 + r / 8 % 52;
                // The source lies wholly in bytes already written. With 100 bytes and length 12
                // the remainder is 0 to 87, so the copy starts between 87 and 0.
                const std::size_t from =
                    bytes.size() - 1 -
                    r / 512 % std::min<std::size_t>(bytes.size() - length, 30000) - length;
                for (std::size_t i = 0; i < length; ++i)
                    bytes.push_back(bytes[from + i]);
            }
            break;
        case 7: // erased padding
            bytes.insert(bytes.end(), 8 + r / 8 % 40, 0xFF);
            break;
        case 6: // a table of nearby addresses
            // Four 16-bit values 6 apart, low byte first: base 300 gives 2C 01, 32 01, 38 01, 3E
            // 01.
            for (std::uint32_t i = 0, base = r / 8 % 4096; i < 4; ++i) {
                bytes.push_back(std::uint8_t(base + i * 6));
                bytes.push_back(std::uint8_t((base + i * 6) >> 8));
            }
            break;
        default: // an instruction with a small operand
            bytes.push_back(kOpcodes[r / 8 % 16]);
            bytes.push_back(std::uint8_t(r / 128 % 24));
            break;
        }
    }
    // The last step may overshoot by part of a run or copy, which is cut off here.
    bytes.resize(size);
    return bytes;
}

void expectFlashHolds(const std::vector<std::uint8_t>& flash, const Image& image,
                      std::size_t flashSize) {
    // A wrong size leaves this function at once, but the calling test goes on. Every segment has
    // to end within flashSize, as the copy below does not check it.
    ASSERT_EQ(flash.size(), flashSize);
    std::vector<std::uint8_t> expected(flashSize, 0xFF);
    for (const Segment& segment : image.segments)
        std::copy(segment.data.begin(), segment.data.end(), expected.begin() + segment.address);
    EXPECT_TRUE(flash == expected);
}

void writeVideo(LinkClient& client, const Image& image) {
    const UnitInfo unit = client.hello(Target::Video);
    std::vector<std::uint8_t> code(2000);
    for (std::size_t i = 0; i < code.size(); ++i)
        code[i] = std::uint8_t(i * 3);
    // The RAM window is set before the driver is written to its base. The run then starts past the
    // driver's header and has to answer with the same name that was built into it.
    client.setParam(Param::RamWindowBase, 0x3000);
    client.setParam(Param::RamWindowSize, 0x1000);
    client.writeRam({{0x3000, buildVideoDriver(code, 0x3000, 0, "ISP16X")}});
    EXPECT_EQ(client.run(0x3000 + kVideoDriverHeaderBytes), "ISP16X");
    programImage(client, unit, image, Progress());
}
