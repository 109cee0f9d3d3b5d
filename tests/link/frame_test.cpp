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
    // Noise and a response test between frames are skipped.
    std::vector<std::uint8_t> stream = {0x7E, 0x00, 0x05, 0x06, 0x00, 0x00, 0xF5};
    std::vector<Frame> sent;
    for (std::size_t size : {std::size_t(0), std::size_t(1), std::size_t(253), std::size_t(254),
                             std::size_t(1024), std::size_t(2000), kMaxFramePayload}) {
        Frame frame{std::uint8_t(0x03 + size % 7), std::uint8_t(size), pattern(size, 9)};
        // Payloads of delimiters, and of runs without any, must not confuse the decoder.
        if (size == 1024)
            std::fill(frame.payload.begin(), frame.payload.end(), kFrameDelimiter);
        if (size == 2000)
            std::fill(frame.payload.begin(), frame.payload.end(), 0xFF);
        const std::vector<std::uint8_t> bytes = encodeFrame(frame);
        EXPECT_LE(bytes.size(), frameLineBytes(size));
        EXPECT_EQ(std::count(bytes.begin(), bytes.end(), kFrameDelimiter), 2) << size;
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

TEST(FrameCodec, StuffingCostsAtMostHalfAPercentOfARandomPayload) {
    std::uint32_t x = 7;
    for (std::size_t size : {std::size_t(1024), std::size_t(4096)}) {
        std::vector<std::uint8_t> payload(size);
        for (auto& byte : payload)
            byte = std::uint8_t((x = x * 1103515245 + 12345) >> 16);
        const std::size_t body = kFrameHeaderBytes + size + kFrameTrailerBytes;
        const std::size_t stuffing = encodeFrame(3, 1, payload.data(), size).size() - 2 - body;
        EXPECT_LE(double(stuffing), 0.005 * double(body)) << size;
    }
}

// Each fault costs exactly the frame it hits: the frames after it all arrive.
TEST(FrameCodec, EveryFlippedBitOrLostByteCostsOnlyItsFrame) {
    const std::vector<std::uint8_t> good = encodeFrame(0x03, 42, pattern(300, 1).data(), 300);
    const std::vector<std::uint8_t> next = encodeFrame(0x04, 43, pattern(12, 2).data(), 12);
    std::size_t corruptSeen = 0;
    std::size_t cases = 0;
    const auto check = [&](std::vector<std::uint8_t> stream, const std::string& what) {
        ++cases;
        for (int i = 0; i < 3; ++i)
            stream.insert(stream.end(), next.begin(), next.end());
        std::size_t corrupt = 0;
        const std::vector<Frame> got = decodeAll(stream, 5, &corrupt);
        corruptSeen += corrupt;
        // A lost delimiter or closing code may leave the frame whole; never anything else.
        ASSERT_GE(got.size(), 3u) << what;
        for (std::size_t i = 0; i < got.size(); ++i) {
            const bool hit = got.size() == 4 && i == 0;
            ASSERT_EQ(got[i].seq, hit ? 42 : 43) << what;
            EXPECT_EQ(got[i].payload, hit ? pattern(300, 1) : pattern(12, 2)) << what;
        }
    };
    for (std::size_t bit = 8; bit < (good.size() - 1) * 8; ++bit) {
        std::vector<std::uint8_t> stream = good;
        stream[bit / 8] ^= std::uint8_t(1u << (bit % 8));
        check(stream, "bit " + std::to_string(bit));
    }
    for (std::size_t at = 0; at < good.size(); ++at) {
        std::vector<std::uint8_t> stream = good;
        stream.erase(stream.begin() + std::ptrdiff_t(at));
        check(stream, "byte " + std::to_string(at));
    }
    // Most damage leaves the header sound and is reported, for a quick resend.
    EXPECT_GE(double(corruptSeen), 0.8 * double(cases));
}

// A payload may hold anything, a whole frame too: no damage to the frame
// that carries it makes the receiver take the frame inside.
TEST(FrameCodec, AFrameInsideAPayloadIsNeverTakenWhateverByteIsHit) {
    const std::vector<std::uint8_t> inner =
        encodeFrame(0x02, 0x55, PayloadWriter().u32(0x40000).u32(0x1000).take().data(), 8);
    std::vector<std::uint8_t> payload = pattern(600, 3);
    std::copy(inner.begin(), inner.end(), payload.begin() + 300);
    const std::vector<std::uint8_t> outer = encodeFrame(0x03, 7, payload.data(), payload.size());
    std::size_t cases = 0;
    const auto check = [&](const std::vector<std::uint8_t>& stream) {
        ++cases;
        for (const Frame& frame : decodeAll(stream, stream.size()))
            ASSERT_EQ(frame.seq, 7) << "case " << cases;
    };
    for (std::size_t at = 0; at < outer.size(); ++at) {
        for (int bit = 0; bit < 8; ++bit) {
            std::vector<std::uint8_t> stream = outer;
            stream[at] ^= std::uint8_t(1u << bit);
            check(stream);
        }
        std::vector<std::uint8_t> stream = outer;
        stream.erase(stream.begin() + std::ptrdiff_t(at));
        check(stream);
    }
    EXPECT_EQ(cases, outer.size() * 9);
}

TEST(FrameCodec, DropsARunTooLongForAFrameAndResynchronises) {
    std::vector<std::uint8_t> stream(3 * kMaxFramePayload, 0x7E);
    const std::vector<std::uint8_t> good = encodeFrame(0x01, 7, nullptr, 0);
    stream.insert(stream.end(), good.begin(), good.end());
    for (std::size_t piece : {std::size_t(100), stream.size()}) {
        const std::vector<Frame> got = decodeAll(stream, piece);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].seq, 7);
    }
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
