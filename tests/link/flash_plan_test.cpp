// Which sectors a flash job erases and which bytes it writes, from the
// sectors that differ on the unit.
#include "link/crc32.h"
#include "link/flash_plan.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace qvlink;

namespace {

// Checks flash planning on small made-up images, with sectors of 0x100 bytes to keep the tables
// readable. One table of cases serves two tests: planFlash() has to turn the per-sector verdicts
// into erase ranges and pieces to write, and imageSectorCrcs() has to give one CRC for each of
// those same sectors, in the same order. The whole-flash variants are checked separately, because
// there the verdicts cover every sector of the flash and not just those the image touches.
constexpr std::uint32_t kSector = 0x100;
using Run = std::pair<std::uint32_t, std::uint32_t>; // address, size

// Fills the runs from one fixed pseudo-random sequence that carries on from run to run, so the
// bytes are the same on every call while segments differ from each other. A run must not be empty,
// because its first byte is overwritten.
std::vector<Segment> segmentsAt(const std::vector<Run>& runs) {
    std::vector<Segment> segments;
    std::uint32_t x = 7;
    for (const Run& run : runs) {
        Segment segment{run.first, std::vector<std::uint8_t>(run.second)};
        for (auto& b : segment.data)
            b = std::uint8_t((x = x * 1103515245 + 12345) >> 16);
        segment.data[0] = 0xFF; // erased-looking bytes belong to the image all the same
        segments.push_back(segment);
    }
    return segments;
}

// `differs` counts touched sectors in address order, leaving out untouched ones and counting a
// shared sector once. `erase` is in whole sectors, while `write` keeps to the image's own bytes;
// the sizes in `write` plus `skipped` add up to the image's size.
struct PlanCase {
    const char* name;
    std::uint32_t base;
    std::vector<Run> segments;
    std::vector<bool> differs; // one per sector the image touches
    std::vector<SectorRange> erase;
    std::vector<Run> write;
    std::size_t skipped;
};

// In the unaligned case the image runs from 0x1050 to 0x11D0 and the sectors start at 0x1040 and
// 0x1140. Only the second differs, so 0x11D0 - 0x1140 = 0x90 bytes are written and 0x1140 - 0x1050
// = 0xF0 are skipped.
const PlanCase kPlanCases[] = {
    {"nothing differs", 0, {{0x080, 0x300}}, {false, false, false, false}, {}, {}, 0x300},
    {"everything differs",
     0,
     {{0x080, 0x300}},
     {true, true, true, true},
     {{0, 0x400}},
     {{0x080, 0x300}},
     0},
    {"the middle differs",
     0,
     {{0x080, 0x300}},
     {false, true, true, false},
     {{0x100, 0x200}},
     {{0x100, 0x200}},
     0x100},
    {"sectors apart are erased apart",
     0,
     {{0x080, 0x300}},
     {true, false, true, false},
     {{0, 0x100}, {0x200, 0x100}},
     {{0x080, 0x80}, {0x200, 0x100}},
     0x180},
    {"two segments share a sector",
     0,
     {{0x010, 0x20}, {0x0F0, 0x20}},
     {true, false},
     {{0, 0x100}},
     {{0x010, 0x20}, {0x0F0, 0x10}},
     0x10},
    {"only the second of two ranges differs",
     0,
     {{0x000, 0x100}, {0x500, 0x80}},
     {false, true},
     {{0x500, 0x100}},
     {{0x500, 0x80}},
     0x100},
    {"sectors count from an unaligned base",
     0x1040,
     {{0x1050, 0x180}},
     {false, true},
     {{0x1140, 0x100}},
     {{0x1140, 0x90}},
     0xF0},
};

TEST(FlashPlan, ErasesAndWritesOnlyTheSectorsThatDiffer) {
    for (const PlanCase& c : kPlanCases) {
        SCOPED_TRACE(c.name);
        const std::vector<Segment> segments = segmentsAt(c.segments);
        const FlashPlan plan = planFlash(segments, c.base, kSector, c.differs);
        EXPECT_EQ(plan.erase, c.erase);
        EXPECT_EQ(plan.skipped, c.skipped);
        ASSERT_EQ(plan.write.size(), c.write.size());
        for (std::size_t i = 0; i < c.write.size(); ++i) {
            const Segment& piece = plan.write[i];
            EXPECT_EQ(piece.address, c.write[i].first);
            ASSERT_EQ(piece.data.size(), c.write[i].second);
            // The piece holds the image's bytes at its address.
            const Segment* from = nullptr;
            // A piece has to lie wholly within one segment; one that joined two segments would
            // find no source here and stop the test before the pointer is used. The table's
            // segments do not overlap, so at most one matches.
            for (const Segment& segment : segments) {
                if (segment.address <= piece.address && piece.end() <= segment.end())
                    from = &segment;
            }
            ASSERT_NE(from, nullptr);
            EXPECT_TRUE(std::equal(piece.data.begin(), piece.data.end(),
                                   from->data.begin() + (piece.address - from->address)));
        }
    }
}

// The image spans 0x080 to 0x380 and so touches four sectors. Three verdicts are one too few and
// five one too many, and both have to be refused.
TEST(FlashPlan, EverySectorTheImageTouchesMustBeJudged) {
    const std::vector<Segment> segments = segmentsAt({{0x080, 0x300}});
    EXPECT_THROW(planFlash(segments, 0, kSector, {true, true, true}), std::invalid_argument);
    EXPECT_THROW(planFlash(segments, 0, kSector, {true, true, true, true, true}),
                 std::invalid_argument);
}

// Each sector's CRC-32 is that of 0xFF with the image laid over it, as a
// flash erased and written whole holds it.
TEST(FlashPlan, SectorCrcsAreThoseOfTheImageOverErasedFlash) {
    for (const PlanCase& c : kPlanCases) {
        SCOPED_TRACE(c.name);
        const std::vector<Segment> segments = segmentsAt(c.segments);
        // Offsets count from the case's base, so the unaligned case fits the same buffer. The
        // furthest sector in the table ends 0x600 past its base, well within 0x2000.
        std::vector<std::uint8_t> flash(0x2000, 0xFF);
        for (const Segment& segment : segments)
            std::copy(segment.data.begin(), segment.data.end(),
                      flash.begin() + (segment.address - c.base));
        std::vector<std::uint32_t> expected;
        // The second member of a range is a size, not an end. Ranges are walked sector by sector,
        // which yields the CRCs in the order `differs` uses; the count check below ties the two
        // together.
        for (const SectorRange& range : eraseRanges(segments, c.base, kSector)) {
            for (std::uint32_t at = range.first; at < range.first + range.second; at += kSector)
                expected.push_back(crc32Of(flash.data() + (at - c.base), kSector));
        }
        EXPECT_EQ(expected.size(), c.differs.size());
        EXPECT_EQ(imageSectorCrcs(segments, c.base, kSector), expected);
    }
}

// Erasing the whole flash and writing the image: every sector of the flash
// is judged, those outside the image against erased bytes.
TEST(FlashPlan, WholeFlashErasesDifferingSectorsInAndOutsideTheImage) {
    struct Case {
        const char* name;
        std::vector<bool> differs; // the flash's six sectors
        std::vector<SectorRange> erase;
        // The qualifier is needed: a TEST body is a member of a class derived from testing::Test,
        // which has a member Run of its own that would hide the alias.
        std::vector<::Run> write;
        std::size_t skipped;
    };
    // The image covers the second and third sectors of a flash of six.
    const SectorRange flash{0x1000, 6 * kSector};
    const std::vector<Segment> segments = segmentsAt({{0x1180, 0x100}});
    // Verdict i stands for the sector at 0x1000 + i * 0x100, so index 4 is 0x1400, which is erased
    // with nothing to write. `skipped` counts image bytes only: in the last case 0x1180 to 0x1200
    // stays, giving 0x80, and sector 0x1300 is erased without adding to `write`.
    const Case cases[] = {
        {"the unit holds the image and is blank elsewhere",
         {false, false, false, false, false, false},
         {},
         {},
         0x100},
        {"a sector outside the image is not blank",
         {false, false, false, false, true, false},
         {{0x1400, kSector}},
         {},
         0x100},
        {"everything differs",
         {true, true, true, true, true, true},
         {{0x1000, 6 * kSector}},
         {{0x1180, 0x100}},
         0},
        {"the image's second sector and the one after it differ",
         {false, false, true, true, false, false},
         {{0x1200, 2 * kSector}},
         {{0x1200, 0x80}},
         0x80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FlashPlan plan = planWholeFlash(segments, flash, kSector, c.differs);
        EXPECT_EQ(plan.erase, c.erase);
        EXPECT_EQ(plan.skipped, c.skipped);
        ASSERT_EQ(plan.write.size(), c.write.size());
        for (std::size_t i = 0; i < c.write.size(); ++i) {
            EXPECT_EQ(plan.write[i].address, c.write[i].first);
            EXPECT_EQ(plan.write[i].data.size(), c.write[i].second);
        }
    }
    // The flash has six sectors, so five verdicts are refused even though the image itself touches
    // only two.
    EXPECT_THROW(planWholeFlash(segments, flash, kSector, std::vector<bool>(5, true)),
                 std::invalid_argument);

    // Builds the flash as it should end up: erased bytes with the image laid over them. The four
    // sectors without image bytes stay at 0xFF, so their CRCs are those of a blank sector.
    std::vector<std::uint8_t> expected(flash.second, 0xFF);
    std::copy(segments[0].data.begin(), segments[0].data.end(),
              expected.begin() + (segments[0].address - flash.first));
    const std::vector<std::uint32_t> crcs = flashSectorCrcs(segments, flash, kSector);
    // This has to stop the test on a mismatch, since the loop below indexes `expected` by the
    // number of CRCs returned and would read past its six sectors.
    ASSERT_EQ(crcs.size(), 6u);
    for (std::size_t i = 0; i < crcs.size(); ++i)
        EXPECT_EQ(crcs[i], crc32Of(expected.data() + i * kSector, kSector)) << "sector " << i;
}

} // namespace
