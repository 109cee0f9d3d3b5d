#pragma once

#include "image/image.h"
#include "image/image_builder.h"

#include <string>

namespace qvlink {

// Reads an image file: S-records for .s24 (and .s19/.s28/.s37/.srec/.mot),
// Intel HEX for .hex. Throws ImageError when the file cannot be read or
// is not a sound image.
Image readImageFile(const std::string& path, std::size_t maxBytes = kMaxImageBytes);

// The file name without its folder, as used in messages.
std::string baseName(const std::string& path);

} // namespace qvlink
