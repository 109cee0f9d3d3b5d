#pragma once

#include "image/image.h"

#include <cstddef>
#include <string>

// What the link benchmarks measure their images with.

// gzip -9 of the image's bytes, end to end without the gaps: bytes in per
// byte out. Uses `dir` for a scratch file.
double gzipRatio(const std::string& dir, const qvlink::Image& image);

// `size` bytes that do not compress, the same every time, from address 0.
qvlink::Image randomImage(std::size_t size);
