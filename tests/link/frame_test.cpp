#include "link/flash_job.h"
#include "link/frame.h"
#include "link/protocol.h"
#include "link/video_driver.h"

#include <gtest/gtest.h>

using namespace qvlink;

namespace {

std::vector<std::uint8_t> pattern(std::size_t size, unsigned seed) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = std::uint8_t((i * 131 + seed) ^ (i >> 3));
    return bytes;
}

std::vector<Frame> decodeAll(const std::vector<std::uint8_t>& stream, std::size_t piece,
                             std::size_t* corrupt = nullptr) {
    FrameDecoder decoder;
    std::vector<Frame> frames;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
        decoder.feed(stream.data() + at, std::min(piece, stream.size() - at));
        Frame frame;
        FrameDecoder::Event event;
        while ((event = decoder.next(frame)) != FrameDecoder::Event::None) {
            if (event == FrameDecoder::Event::Frame)
                frames.push_back(frame);
            else if (corrupt)
                ++*corrupt;
        }
    }
    return frames;
}

TEST(FrameCodec, RoundTripsEverySizeWhateverTheChunking) {
    std::vector<std::uint8_t> stream = {0x00, 0x7E, 0x05, 0x06, 0x00, 0x00, 0xF5};
    std::vector<Frame> sent;
    for (std::size_t size : {std::size_t(0), std::size_t(1), std::size_t(1024), kMaxFramePayload}) {
        Frame frame{std::uint8_t(0x03 + size % 7), std::uint8_t(size), pattern(size, 9)};
        // Payloads full of start bytes must not confuse the decoder.
        if (size == 1024)
            std::fill(frame.payload.begin(), frame.payload.end(), kFrameStart);
        const std::vector<std::uint8_t> bytes = encodeFrame(frame);
        EXPECT_EQ(bytes.size(), size + kFrameOverhead);
        stream.insert(stream.end(), bytes.begin(), bytes.end());
        sent.push_back(frame);
    }
    for (std::size_t piece : {std::size_t(1), std::size_t(7), stream.size()}) {
        const std::vector<Frame> got = decodeAll(stream, piece);
        ASSERT_EQ(got.size(), sent.size()) << "piece " << piece;
        for (std::size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(got[i].type, sent[i].type);
            EXPECT_EQ(got[i].seq, sent[i].seq);
            EXPECT_EQ(got[i].payload, sent[i].payload);
        }
    }
}

TEST(FrameCodec, EveryFlippedBitIsCaughtAndTheNextFrameStillArrives) {
    const std::vector<std::uint8_t> good = encodeFrame(0x03, 42, pattern(40, 1).data(), 40);
    const std::vector<std::uint8_t> next = encodeFrame(0x04, 43, pattern(12, 2).data(), 12);
    std::size_t corruptSeen = 0;
    for (std::size_t bit = 0; bit < good.size() * 8; ++bit) {
        std::vector<std::uint8_t> stream = good;
        stream[bit / 8] ^= std::uint8_t(1u << (bit % 8));
        stream.insert(stream.end(), next.begin(), next.end());
        // The line carries on after a damaged frame, as it does during a transfer.
        for (int i = 0; i < 3; ++i)
            stream.insert(stream.end(), next.begin(), next.end());
        std::size_t corrupt = 0;
        const std::vector<Frame> got = decodeAll(stream, 5, &corrupt);
        corruptSeen += corrupt;
        ASSERT_FALSE(got.empty()) << "bit " << bit;
        for (const Frame& frame : got) {
            ASSERT_EQ(frame.seq, 43) << "bit " << bit;
            EXPECT_EQ(frame.payload, pattern(12, 2));
        }
        EXPECT_GE(got.size(), 3u) << "bit " << bit;
    }
    // Payload and CRC damage leaves the header sound: those are reported for a quick resend.
    EXPECT_GE(corruptSeen, (good.size() - kFrameHeaderBytes) * 8);
}

TEST(FrameCodec, RejectsAnOversizedLengthAndResynchronises) {
    std::vector<std::uint8_t> stream = {kFrameStart, 0x03, 0x00, 0xFF, 0xFF};
    stream.push_back(std::uint8_t(~(0x03 + 0xFF + 0xFF)));
    const std::vector<std::uint8_t> good = encodeFrame(0x01, 7, nullptr, 0);
    stream.insert(stream.end(), good.begin(), good.end());
    const std::vector<Frame> got = decodeAll(stream, stream.size());
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].seq, 7);
}

TEST(Protocol, PayloadReaderRefusesToReadPastTheEnd) {
    const std::vector<std::uint8_t> payload = PayloadWriter().u16(0x1234).u8(9).take();
    PayloadReader reader(payload);
    EXPECT_EQ(reader.u16(), 0x1234);
    EXPECT_THROW(reader.u16(), ProtocolError);
}

TEST(Protocol, UnitInfoRoundTrips) {
    UnitInfo info;
    info.target = Target::Video;
    info.version = 1;
    info.maxBlock = 4096;
    info.window = 16;
    info.flashBase = 0x10000;
    info.flashSize = 0x200000;
    info.sectorSize = 0x10000;
    info.name = "unit";
    const std::vector<std::uint8_t> bytes = encodeUnitInfo(info);
    PayloadReader reader(bytes);
    const UnitInfo back = decodeUnitInfo(reader);
    EXPECT_EQ(back.target, info.target);
    EXPECT_EQ(back.maxBlock, info.maxBlock);
    EXPECT_EQ(back.flashSize, info.flashSize);
    EXPECT_EQ(back.sectorSize, info.sectorSize);
    EXPECT_EQ(back.name, info.name);
    EXPECT_EQ(back.sectorEraseMs, std::nullopt);

    // The erase timing rides after the name; a reader that takes the rest
    // as text still sees the name first.
    info.sectorEraseMs = 350;
    const std::vector<std::uint8_t> timed = encodeUnitInfo(info);
    PayloadReader timedReader(timed);
    const UnitInfo withTiming = decodeUnitInfo(timedReader);
    EXPECT_EQ(withTiming.name, info.name);
    EXPECT_EQ(withTiming.sectorEraseMs, 350u);
    EXPECT_STREQ(std::string(timed.begin() + 17, timed.end()).c_str(), "unit");
    EXPECT_EQ(withTiming.features, 0u);

    // Abilities ride after the timing; an older reader stops at the timing.
    info.features = kFeatureInflate | kFeatureSectorCrcs;
    info.inflateWindowBits = 12;
    info.maxInflated = 8192;
    const std::vector<std::uint8_t> able = encodeUnitInfo(info);
    PayloadReader ableReader(able);
    const UnitInfo withFeatures = decodeUnitInfo(ableReader);
    EXPECT_EQ(withFeatures.name, info.name);
    EXPECT_EQ(withFeatures.sectorEraseMs, 350u);
    EXPECT_TRUE(withFeatures.can(kFeatureInflate));
    EXPECT_TRUE(withFeatures.can(kFeatureSectorCrcs));
    EXPECT_EQ(withFeatures.inflateWindowBits, 12u);
    EXPECT_EQ(withFeatures.maxInflated, 8192u);
    EXPECT_EQ(able.size(), timed.size() + 4);

    // A unit that announces inflating must tell its window and limit.
    std::vector<std::uint8_t> cut(able.begin(), able.end() - 1);
    PayloadReader cutReader(cut);
    EXPECT_THROW(decodeUnitInfo(cutReader), ProtocolError);
}

TEST(FlashJob, EraseRangesCoverWholeSectorsAndJoinNeighbours) {
    std::vector<Segment> segments;
    segments.push_back({0x0010, std::vector<std::uint8_t>(0x10)});
    segments.push_back({0x0F00, std::vector<std::uint8_t>(0x200)});  // crosses into sector 1
    segments.push_back({0x1800, std::vector<std::uint8_t>(0x10)});   // sector 1 again
    segments.push_back({0x5000, std::vector<std::uint8_t>(0x1000)}); // exactly sector 5
    const auto ranges = eraseRanges(segments, 0, 0x1000);
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0], std::make_pair(0x0u, 0x2000u));
    EXPECT_EQ(ranges[1], std::make_pair(0x5000u, 0x1000u));

    // Sectors count from the flash base, which need not be a multiple of their size.
    for (Segment& segment : segments)
        segment.address += 0x10800;
    const auto shifted = eraseRanges(segments, 0x10800, 0x1000);
    ASSERT_EQ(shifted.size(), 2u);
    EXPECT_EQ(shifted[0], std::make_pair(0x10800u, 0x2000u));
    EXPECT_EQ(shifted[1], std::make_pair(0x15800u, 0x1000u));
}

TEST(VideoDriver, OnlyAnIntactDriverStartsAtItsEntry) {
    const std::vector<std::uint8_t> driver = buildVideoDriver(pattern(300, 5), 0x3000, 8, "ISP");
    std::vector<std::uint8_t> ram(0x1000, 0);
    std::copy(driver.begin(), driver.end(), ram.begin());
    const std::uint32_t entry = 0x3000 + kVideoDriverHeaderBytes + 8;
    EXPECT_EQ(checkVideoDriver(ram.data(), ram.size(), 0x3000, entry), std::string("ISP"));
    EXPECT_EQ(checkVideoDriver(ram.data(), ram.size(), 0x3000, entry + 1), std::nullopt);
    EXPECT_EQ(checkVideoDriver(ram.data(), 200, 0x3000, entry), std::nullopt);
    ram[kVideoDriverHeaderBytes + 100] ^= 1;
    EXPECT_EQ(checkVideoDriver(ram.data(), ram.size(), 0x3000, entry), std::nullopt);
}

} // namespace
