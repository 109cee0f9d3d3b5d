#pragma once

#include "link/image.h"
#include "link/link_client.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace qvlink {

struct FlashJobResult {
    UnitInfo unit;
    std::size_t bytes = 0;
};

// The sector-aligned ranges (address, length) that must be erased before
// the segments are written; overlapping and touching ranges are joined.
std::vector<std::pair<std::uint32_t, std::uint32_t>>
eraseRanges(const std::vector<Segment>& segments, std::uint32_t sectorSize);

// One whole flash job: greeting, check that the image fits, erase, write,
// verify every segment, close the session. Throws LinkError on any failure;
// returning means the unit confirmed the CRC-32 of every byte written.
FlashJobResult runFlashJob(LinkClient& client, Target target, const Image& image,
                           const Progress& progress);

} // namespace qvlink
