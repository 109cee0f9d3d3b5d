#pragma once

#include "image/image.h"

#include <cstdint>
#include <string>

namespace faultmatrix {

// The sample images start at address 0. For a unit whose flash starts at
// `base`, each image is moved up by `base` and written under `folder` with
// the file name of the package (the name tells the target), in the
// package's format. Returns the moved image, as read back from the new
// file; throws when it does not read back as written.
qvlink::Image writeShiftedImage(const qvlink::Image& image, std::uint32_t base,
                                const std::string& relativePath, const std::string& folder);

} // namespace faultmatrix
