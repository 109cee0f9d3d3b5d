// Compressed data frames: the PC's deflater against the unit's inflater,
// without a line between them.
#include "link/frame_deflater.h"
#include "link/frame_inflater.h"
#include "tests/link/transfer_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace qvlink;

namespace {

// Cuts generated bytes into compressed frames with a FrameDeflater and hands them straight to a
// FrameInflater. Unless the deflater is restarted for every frame, the cuts form one chain: a
// frame builds on the stream left by those before it, so the frames have to be inflated in the
// order they were cut. The refusal tests first bring an inflater to a known place in that chain,
// offer it a frame that does not fit there, and then use good frames to see whether the stream
// survived.
constexpr std::size_t kMaxInflated = 16384;

// The frame only points into `deflated`, so a Cut has to outlive every use of its frame. Moving a
// Cut hands the buffer over and keeps the pointer good; a copy's frame would still point at the
// source's bytes.
struct Cut {
    DeflatedFrame frame;
    std::vector<std::uint8_t> deflated;
};

// Cuts `bytes` (at `address`) into compressed frames of at most `budget`
// deflate bytes; `restartEach` starts a new stream with every frame.
std::vector<Cut> cutFrames(const std::vector<std::uint8_t>& bytes, std::uint32_t address,
                           std::size_t budget, bool restartEach) {
    FrameDeflater deflater(15);
    std::vector<Cut> cuts;
    // The step is what deflate() reports as taken, which can be less than it was offered when the
    // budget fills first. The loop ends only because each call takes at least one byte.
    for (std::size_t at = 0; at < bytes.size();) {
        if (restartEach)
            deflater.restart();
        Cut cut;
        const std::size_t taken = deflater.deflate(
            bytes.data() + at, std::min(bytes.size() - at, kMaxInflated), budget, cut.deflated);
        cut.frame.address = address + std::uint32_t(at);
        // The flag has to agree with restart() above: it tells the inflater whether to begin
        // afresh or to continue from the previous frame.
        cut.frame.flags = cuts.empty() || restartEach ? kNewStream : 0;
        // At most kMaxInflated bytes are offered, and 16384 fits in 16 bits, so the cast loses
        // nothing.
        cut.frame.length = std::uint16_t(taken);
        cuts.push_back(std::move(cut));
        at += taken;
    }
    // The pointers are set once the vector has stopped growing, so they do not depend on how its
    // elements were relocated.
    for (Cut& cut : cuts) {
        cut.frame.deflated = cut.deflated.data();
        cut.frame.deflatedSize = cut.deflated.size();
    }
    return cuts;
}

// Counts deflate bytes alone, without the address, flags and length that go with each frame.
std::size_t deflatedSize(const std::vector<Cut>& cuts) {
    std::size_t size = 0;
    for (const Cut& cut : cuts)
        size += cut.deflated.size();
    return size;
}

// The bound on the frame count is in whole numbers: 60000 deflate bytes at a budget of 1000 would
// give 60 * 11 / 10 + 2 = 68, so at most 67 frames pass. The 2 leaves room for a part-filled last
// frame when the total is small.
TEST(DeflateFrames, FramesFitTheirBudgetAndInflateBackToTheImage) {
    const std::vector<std::uint8_t> bytes = codeLikeBytes(200000, 7);
    for (const std::size_t budget : {128u, 1000u, 4096u}) {
        SCOPED_TRACE(budget);
        const std::vector<Cut> cuts = cutFrames(bytes, 0x1000, budget, false);
        FrameInflater inflater(15, kMaxInflated);
        std::vector<std::uint8_t> inflated, out;
        for (const Cut& cut : cuts) {
            EXPECT_LE(cut.deflated.size(), budget);
            ASSERT_EQ(inflater.inflate(cut.frame, out), Status::Ok);
            inflated.insert(inflated.end(), out.begin(), out.end());
        }
        EXPECT_TRUE(inflated == bytes);
        // Frames come close to their budget: few more than the least possible.
        EXPECT_LT(cuts.size(), deflatedSize(cuts) / budget * 11 / 10 + 2);
    }
}

TEST(DeflateFrames, AStreamAcrossFramesCompressesBetterThanFramesAlone) {
    const std::vector<std::uint8_t> bytes = codeLikeBytes(100000, 3);
    const std::size_t across = deflatedSize(cutFrames(bytes, 0, 1024, false));
    // Restarting for every frame throws away what earlier frames could be matched against. The
    // stream kept across frames has to come out more than a tenth smaller than this, and below
    // half the plain size.
    const std::size_t alone = deflatedSize(cutFrames(bytes, 0, 1024, true));
    EXPECT_LT(across * 2, bytes.size());
    EXPECT_LT(across * 10, alone * 9);
}

// Erased flash squeezes into almost nothing: the unit's limit per frame
// bounds the input, not the budget.
TEST(DeflateFrames, InputStopsAtTheMostOneFrameMayInflateTo) {
    // 40000 bytes split as 16384 + 16384 + 7232, which makes three frames although none comes near
    // the budget of 1024.
    const std::vector<Cut> cuts = cutFrames(std::vector<std::uint8_t>(40000, 0xFF), 0, 1024, false);
    ASSERT_EQ(cuts.size(), 3u);
    EXPECT_EQ(cuts[0].frame.length, kMaxInflated);
    EXPECT_EQ(cuts[2].frame.length, 40000 - 2 * kMaxInflated);
}

TEST(DeflateFrames, TheInflaterRefusesFramesThatDoNotContinueItsStream) {
    const std::vector<Cut> cuts = cutFrames(codeLikeBytes(30000, 5), 0x2000, 1024, false);
    ASSERT_GE(cuts.size(), 4u);
    std::vector<std::uint8_t> out;
    const std::vector<std::uint8_t> garbage(50, 0x55);
    // Takes the frame by value, so a change leaves the cut itself intact for later checks; the
    // copy still points at the cut's deflate bytes unless `change` redirects it.
    auto with = [](DeflatedFrame frame, auto change) {
        change(frame);
        return frame;
    };
    struct Case {
        const char* what;
        DeflatedFrame frame;
        Status status;
    };
    // One inflater serves all the refusals up to the good cuts[1], so a refused frame that
    // disturbed the stream would make a later check fail.
    FrameInflater inflater(15, kMaxInflated);
    // Without a stream, only a frame that starts one is taken.
    EXPECT_EQ(inflater.inflate(cuts[1].frame, out), Status::StreamBroken);
    ASSERT_EQ(inflater.inflate(cuts[0].frame, out), Status::Ok);
    const Case cases[] = {
        {"skips a frame", cuts[2].frame, Status::StreamBroken},
        {"another address", with(cuts[1].frame, [](DeflatedFrame& f) { f.address += 1; }),
         Status::StreamBroken},
        {"no deflate bytes", with(cuts[1].frame, [](DeflatedFrame& f) { f.deflatedSize = 0; }),
         Status::BadRequest},
        {"nothing to inflate", with(cuts[1].frame, [](DeflatedFrame& f) { f.length = 0; }),
         Status::BadRequest},
        {"beyond the limit",
         with(cuts[1].frame, [](DeflatedFrame& f) { f.length = kMaxInflated + 1; }),
         Status::BadRequest},
        {"unknown flag", with(cuts[1].frame, [](DeflatedFrame& f) { f.flags = 0x02; }),
         Status::BadRequest},
    };
    // The inflater stands right after cuts[0] throughout. Each altered copy of cuts[1] has a
    // single field changed, so the status expected can be put down to that field.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(inflater.inflate(c.frame, out), c.status);
    }
    // None of those moved the stream: the next frame still continues it.
    ASSERT_EQ(inflater.inflate(cuts[1].frame, out), Status::Ok);

    // A frame that inflates to more or fewer bytes than it announces, or
    // does not inflate at all, breaks the stream until a new one starts.
    const Case broken[] = {
        {"longer than announced", with(cuts[2].frame, [](DeflatedFrame& f) { f.length -= 1; }),
         Status::StreamBroken},
        {"shorter than announced", with(cuts[2].frame, [](DeflatedFrame& f) { f.length += 1; }),
         Status::StreamBroken},
        {"cut short", with(cuts[2].frame, [](DeflatedFrame& f) { f.deflatedSize /= 2; }),
         Status::StreamBroken},
        {"not deflate",
         with(cuts[2].frame,
              [&](DeflatedFrame& f) {
                  // With this flag the frame is not turned away for failing to continue the
                  // stream, so its bytes do get inflated. It shows that a failed start leaves no
                  // stream behind either.
                  f.flags = kNewStream;
                  f.deflated = garbage.data();
                  f.deflatedSize = garbage.size();
              }),
         Status::StreamBroken},
    };
    // Every case needs its own inflater, since the one before ends with a broken and restarted
    // stream. Frames 0 and 1 go in first, so that cuts[2] is the frame due next.
    for (const Case& c : broken) {
        SCOPED_TRACE(c.what);
        FrameInflater fresh(15, kMaxInflated);
        ASSERT_EQ(fresh.inflate(cuts[0].frame, out), Status::Ok);
        ASSERT_EQ(fresh.inflate(cuts[1].frame, out), Status::Ok);
        EXPECT_EQ(fresh.inflate(c.frame, out), c.status);
        // The intact cuts[2] would have been taken had the stream survived; cuts[0] is then
        // accepted because it carries kNewStream.
        EXPECT_EQ(fresh.inflate(cuts[2].frame, out), Status::StreamBroken);
        EXPECT_EQ(fresh.inflate(cuts[0].frame, out), Status::Ok);
    }
}

// After cuts[0] the frame cuts[1] would be the rightful next one, so its refusal can only come
// from forget().
TEST(DeflateFrames, AGreetingForgetsTheStream) {
    const std::vector<Cut> cuts = cutFrames(codeLikeBytes(10000, 9), 0, 512, false);
    ASSERT_GE(cuts.size(), 2u);
    FrameInflater inflater(15, kMaxInflated);
    std::vector<std::uint8_t> out;
    ASSERT_EQ(inflater.inflate(cuts[0].frame, out), Status::Ok);
    inflater.forget();
    EXPECT_EQ(inflater.inflate(cuts[1].frame, out), Status::StreamBroken);
}

} // namespace
