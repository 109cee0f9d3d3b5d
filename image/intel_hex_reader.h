#pragma once

#include "image/image.h"
#include "image/image_builder.h"

#include <string>
#include <string_view>

namespace qvlink {

// Reads Intel HEX: data (00), end of file (01), extended segment (02) and
// linear (04) addresses, start segment (03) and linear (05) addresses.
// Throws ImageError naming `source` and the line at fault.
Image readIntelHex(std::string_view text, const std::string& source,
                   std::size_t maxBytes = kMaxImageBytes);

} // namespace qvlink
