#pragma once

#include "image/image.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace qvlink {

// (address, length) of a run of whole sectors.
using SectorRange = std::pair<std::uint32_t, std::uint32_t>;

// The ranges of whole sectors, counted from the flash base, that hold any
// byte of the segments, in address order; overlapping and touching ranges
// are joined. Sectors that hold no byte of the image are left out. The
// segments must lie at or above the base.
std::vector<SectorRange> eraseRanges(const std::vector<Segment>& segments, std::uint32_t flashBase,
                                     std::uint32_t sectorSize);

// The CRC-32 of each sector of eraseRanges() as a fresh upgrade leaves it:
// 0xFF with the image's bytes laid over it. In address order.
std::vector<std::uint32_t> imageSectorCrcs(const std::vector<Segment>& segments,
                                           std::uint32_t flashBase, std::uint32_t sectorSize);

// The CRC-32 of every sector of the whole flash (address and length, whole
// sectors) as erasing all of it and writing the image leaves it: 0xFF with
// the image's bytes laid over it. In address order.
std::vector<std::uint32_t> flashSectorCrcs(const std::vector<Segment>& segments,
                                           const SectorRange& flash, std::uint32_t sectorSize);

// What a flash job erases and writes.
struct FlashPlan {
    std::vector<SectorRange> erase;
    std::vector<Segment> write; // the image's bytes inside the erased sectors
    std::size_t skipped = 0;    // the image's bytes in sectors that already hold them
};

// The plan when `differs` tells, for each sector of eraseRanges() in
// address order, whether the unit's flash differs there from what the image
// leaves: only differing sectors are erased, joined where they touch, and
// only the image's bytes inside them are written. Throws
// std::invalid_argument when `differs` does not name every such sector.
FlashPlan planFlash(const std::vector<Segment>& segments, std::uint32_t flashBase,
                    std::uint32_t sectorSize, const std::vector<bool>& differs);

// The plan for erasing the whole flash and writing the image, when
// `differs` tells, for every sector of the flash in address order, whether
// the unit's flash differs there from what the erase and the write leave:
// only differing sectors (those of the image and others not blank) are
// erased, and only the image's bytes inside them are written. Throws
// std::invalid_argument when `differs` does not name every sector.
FlashPlan planWholeFlash(const std::vector<Segment>& segments, const SectorRange& flash,
                         std::uint32_t sectorSize, const std::vector<bool>& differs);

// How many sectors eraseRanges() covers.
std::size_t sectorCount(const std::vector<SectorRange>& ranges, std::uint32_t sectorSize);

} // namespace qvlink
