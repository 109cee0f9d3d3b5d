#pragma once

#include "image/image.h"

#include <cstdint>
#include <string>

namespace faultmatrix {

// True when the flash file, whose first byte is the flash base, holds
// every segment of the image.
bool flashHolds(const std::string& flashPath, std::uint32_t flashBase, const qvlink::Image& image);

// True when the unit's report calls the target's session complete.
bool unitCallsComplete(const std::string& report, const char* key);

// How many frames the line damaged on purpose, by the unit's report.
long framesDamaged(const std::string& report);

} // namespace faultmatrix
