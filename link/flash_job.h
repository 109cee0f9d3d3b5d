#pragma once

#include "link/image.h"
#include "link/link_client.h"
#include "link/unit_flash.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace qvlink {

struct FlashJobResult {
    UnitInfo unit;
    std::size_t bytes = 0;
};

// A job that failed after its first erase request: the unit may no longer
// hold its old firmware, only part of the new one.
class FlashChangedError : public LinkError {
public:
    using LinkError::LinkError;
};

// The ranges (address, length) that must be erased before the segments are
// written, in whole sectors counted from the flash base; overlapping and
// touching ranges are joined. Sectors that hold no byte of the image are
// left alone. The segments must lie at or above the base.
std::vector<std::pair<std::uint32_t, std::uint32_t>>
eraseRanges(const std::vector<Segment>& segments, std::uint32_t flashBase,
            std::uint32_t sectorSize);

// True when every segment lies inside the flash.
bool fitsFlash(const Image& image, const FlashGeometry& flash);

// Erases, writes, verifies every segment and closes the session, on a unit
// already greeted (the video processor with its flash driver running).
// Throws FlashChangedError on any failure; returning means the unit
// confirmed the CRC-32 of every byte of the image.
void programImage(LinkClient& client, const UnitInfo& unit, const Image& image,
                  const Progress& progress);

// One whole flash job: greeting, check that the image fits, erase, write,
// verify every segment, close the session. Throws LinkError on any failure
// (FlashChangedError once erasing has begun); returning means the unit
// confirmed the CRC-32 of every byte of the image.
FlashJobResult runFlashJob(LinkClient& client, Target target, const Image& image,
                           const Progress& progress);

} // namespace qvlink
