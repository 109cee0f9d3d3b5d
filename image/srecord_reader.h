#pragma once

#include "image/image.h"
#include "image/image_builder.h"

#include <string>
#include <string_view>

namespace qvlink {

// Reads Motorola S-records: S0 header, S1/S2/S3 data with 16/24/32-bit
// addresses, S5/S6 record counts, S7/S8/S9 end with the start address.
// Throws ImageError naming `source` and the line at fault.
Image readSRecords(std::string_view text, const std::string& source,
                   std::size_t maxBytes = kMaxImageBytes);

} // namespace qvlink
