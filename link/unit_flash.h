#pragma once

#include "link/protocol.h"

#include <cstdint>

namespace qvlink {

// The flash the unit has for each target. The unit's greeting tells the
// same; this table lets a job refuse an image that cannot fit before it
// opens the port.
struct FlashGeometry {
    std::uint32_t base;
    std::uint32_t size;
    std::uint32_t sectorSize;
};

FlashGeometry unitFlash(Target target);

} // namespace qvlink
