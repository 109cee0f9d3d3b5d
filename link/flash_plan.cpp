/*
 * Works out which whole sectors an image touches, what CRC-32 each should have once written, and,
 * from the comparison results, which sectors to erase and which bytes to write. Sector bytes that
 * no segment covers count as 0xFF, the value an erase is taken to leave. The CRC and plan
 * functions of one job walk the same ranges, so an entry of the CRC list and the entry of differs
 * at the same index mean the same sector. Segments must come in address order without overlaps,
 * because ranges are merged and CRCs run in one forward pass.
 */
#include "link/flash_plan.h"

#include "link/crc32.h"

#include <algorithm>
#include <stdexcept>

namespace qvlink {

std::vector<SectorRange> eraseRanges(const std::vector<Segment>& segments, std::uint32_t flashBase,
                                     std::uint32_t sectorSize) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
    for (const Segment& segment : segments) {
        const std::uint64_t offset = segment.address - flashBase;
        const std::uint64_t end = segment.end() - flashBase;
        // Sectors are counted from the flash base, the start rounded down and the end up: with
        // base 0 and 4096-byte sectors, a segment from 5000 to 9000 gives 4096 to 12288.
        const std::uint64_t first = flashBase + offset / sectorSize * sectorSize;
        const std::uint64_t last = flashBase + (end + sectorSize - 1) / sectorSize * sectorSize;
        // Segments that share a sector, or whose sectors touch, become one range, so no sector is
        // listed twice. Looking only at the last span relies on address order.
        if (!spans.empty() && first <= spans.back().second)
            spans.back().second = std::max(spans.back().second, last);
        else
            spans.emplace_back(first, last);
    }
    std::vector<SectorRange> ranges;
    for (const auto& span : spans)
        ranges.emplace_back(std::uint32_t(span.first), std::uint32_t(span.second - span.first));
    return ranges;
}

std::size_t sectorCount(const std::vector<SectorRange>& ranges, std::uint32_t sectorSize) {
    std::size_t count = 0;
    for (const SectorRange& range : ranges)
        count += range.second / sectorSize;
    return count;
}

namespace {

// Continues the running CRC over `length` bytes of 0xFF, at most 4096 at a time; a length of 0
// returns `crc` unchanged.
std::uint32_t crcOfErased(std::uint64_t length, std::uint32_t crc) {
    static const std::vector<std::uint8_t> erased(4096, 0xFF);
    while (length > 0) {
        const std::size_t piece = std::size_t(std::min<std::uint64_t>(length, erased.size()));
        crc = crc32Of(erased.data(), piece, crc);
        length -= piece;
    }
    return crc;
}

// The CRC-32 of each sector of `ranges` as 0xFF with the image's bytes laid
// over it, in address order.
std::vector<std::uint32_t> sectorCrcsOver(const std::vector<SectorRange>& ranges,
                                          const std::vector<Segment>& segments,
                                          std::uint32_t sectorSize) {
    std::vector<std::uint32_t> crcs;
    auto segment = segments.begin();
    for (const SectorRange& range : ranges) {
        const std::uint64_t rangeEnd = std::uint64_t(range.first) + range.second;
        for (std::uint64_t sector = range.first; sector < rangeEnd; sector += sectorSize) {
            const std::uint64_t sectorEnd = sector + sectorSize;
            std::uint64_t at = sector;
            std::uint32_t crc = 0;
            // Segments that end at or before this sector are dropped for good. The loop below
            // moves a copy, since a segment may reach on into the next sector.
            while (segment != segments.end() && segment->end() <= sector)
                ++segment;
            for (auto s = segment; s != segments.end() && s->address < sectorEnd; ++s) {
                // For the sector from 4096 to 8192 and a segment from 5000 to 9000 this takes 904
                // bytes of 0xFF, then 3192 image bytes and no tail; the next sector takes 808
                // image bytes and 3288 of 0xFF.
                const std::uint64_t from = std::max<std::uint64_t>(s->address, sector);
                const std::uint64_t to = std::min(s->end(), sectorEnd);
                crc = crcOfErased(from - at, crc);
                crc = crc32Of(s->data.data() + (from - s->address), std::size_t(to - from), crc);
                at = to;
            }
            crcs.push_back(crcOfErased(sectorEnd - at, crc));
        }
    }
    return crcs;
}

} // namespace

std::vector<std::uint32_t> imageSectorCrcs(const std::vector<Segment>& segments,
                                           std::uint32_t flashBase, std::uint32_t sectorSize) {
    return sectorCrcsOver(eraseRanges(segments, flashBase, sectorSize), segments, sectorSize);
}

std::vector<std::uint32_t> flashSectorCrcs(const std::vector<Segment>& segments,
                                           const SectorRange& flash, std::uint32_t sectorSize) {
    return sectorCrcsOver({flash}, segments, sectorSize);
}

namespace {

// The plan over the sectors of `ranges`; `differs` names each of them.
FlashPlan planOver(const std::vector<SectorRange>& ranges, const std::vector<Segment>& segments,
                   std::uint32_t sectorSize, const std::vector<bool>& differs) {
    // Runs of differing sectors, joined where they touch.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
    std::size_t index = 0;
    for (const SectorRange& range : ranges) {
        const std::uint64_t rangeEnd = std::uint64_t(range.first) + range.second;
        for (std::uint64_t sector = range.first; sector < rangeEnd; sector += sectorSize) {
            // A count that does not match would pair outcomes with the wrong sectors, so both
            // directions throw, before the caller has a plan to carry out.
            if (index >= differs.size())
                throw std::invalid_argument("fewer sector outcomes than sectors");
            if (!differs[index++])
                continue;
            if (!spans.empty() && spans.back().second == sector)
                spans.back().second += sectorSize;
            else
                spans.emplace_back(sector, sector + sectorSize);
        }
    }
    if (index != differs.size())
        throw std::invalid_argument("more sector outcomes than sectors");

    FlashPlan plan;
    std::size_t written = 0;
    for (const auto& span : spans)
        plan.erase.emplace_back(std::uint32_t(span.first), std::uint32_t(span.second - span.first));
    for (const Segment& segment : segments) {
        // Each write is the overlap of a segment with a span, so sectors that already match split
        // a segment into several writes. If only the sector at 8192 differs, a segment from 5000
        // to 9000 gives one write of 808 bytes, and 3192 count as skipped.
        for (const auto& span : spans) {
            const std::uint64_t from = std::max<std::uint64_t>(segment.address, span.first);
            const std::uint64_t to = std::min(segment.end(), span.second);
            if (from >= to)
                continue;
            const auto begin = segment.data.begin() + std::ptrdiff_t(from - segment.address);
            plan.write.push_back(
                {std::uint32_t(from),
                 std::vector<std::uint8_t>(begin, begin + std::ptrdiff_t(to - from))});
            written += std::size_t(to - from);
        }
    }
    std::size_t total = 0;
    for (const Segment& segment : segments)
        total += segment.data.size();
    plan.skipped = total - written;
    return plan;
}

} // namespace

FlashPlan planFlash(const std::vector<Segment>& segments, std::uint32_t flashBase,
                    std::uint32_t sectorSize, const std::vector<bool>& differs) {
    return planOver(eraseRanges(segments, flashBase, sectorSize), segments, sectorSize, differs);
}

FlashPlan planWholeFlash(const std::vector<Segment>& segments, const SectorRange& flash,
                         std::uint32_t sectorSize, const std::vector<bool>& differs) {
    // Sectors outside the image take part here: one that differs is erased and, with no segment
    // over it, gets no write.
    return planOver({flash}, segments, sectorSize, differs);
}

} // namespace qvlink
