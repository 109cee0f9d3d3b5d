#pragma once

#include "image/image.h"
#include "link/unit_flash.h"

#include <cstddef>
#include <string>

// What the link benchmarks measure their images with.

// gzip -9 of the image's bytes, end to end without the gaps: bytes in per
// byte out. Uses `dir` for a scratch file.
double gzipRatio(const std::string& dir, const qvlink::Image& image);

// `size` bytes that do not compress, the same every time, from address 0.
qvlink::Image randomImage(std::size_t size);

// What a fresh (erased) unit does for an image: the sectors that hold a
// byte other than 0xFF are erased and their bytes of the image programmed;
// the others are found equal and skipped.
struct FreshUnitWork {
    std::size_t sectors = 0;
    std::size_t bytes = 0;
};

FreshUnitWork freshUnitWork(const qvlink::Image& image, const qvlink::FlashGeometry& flash);
