/*
 * Checks shared by the image fuzz targets; a broken rule ends in abort, which the fuzzer records
 * as a crash and which works in builds without assert.
 */
#pragma once

#include "image/image.h"

#include <cstdlib>
#include <string>

constexpr std::size_t kFuzzMaxBytes = 1 << 20;

inline void require(bool condition) {
    if (!condition)
        std::abort();
}

// Ordered, neither overlapping nor touching, within the size limit.
inline void checkImage(const qvlink::Image& image) {
    require(!image.segments.empty());
    require(image.totalBytes() <= kFuzzMaxBytes);
    for (std::size_t i = 0; i < image.segments.size(); ++i) {
        require(!image.segments[i].data.empty());
        // The end is one past the last byte, so a segment may include address 0xFFFFFFFF.
        require(image.segments[i].end() <= 0x100000000ull);
        // Strictly less: after a segment ending at 0x110 the next may start at 0x111, since one at
        // 0x110 should have been merged.
        if (i > 0)
            require(image.segments[i - 1].end() < image.segments[i].address);
    }
}

inline void checkSameImage(const qvlink::Image& a, const qvlink::Image& b) {
    require(a.segments.size() == b.segments.size());
    for (std::size_t i = 0; i < a.segments.size(); ++i) {
        require(a.segments[i].address == b.segments[i].address);
        require(a.segments[i].data == b.segments[i].data);
    }
}

inline void checkMessage(const qvlink::ImageError& error) {
    require(!error.reason().empty());
    require(error.line() >= 0);
}
