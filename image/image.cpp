/*
 * Adds up an image's bytes and composes the text of an ImageError, which also keeps line and
 * reason apart for callers.
 */
#include "image/image.h"

namespace qvlink {

namespace {

std::string describe(const std::string& source, int line, const std::string& reason) {
    if (line > 0)
        return source + ", line " + std::to_string(line) + ": " + reason;
    return source + ": " + reason;
}

} // namespace

std::size_t Image::totalBytes() const {
    std::size_t total = 0;
    for (const Segment& segment : segments)
        total += segment.data.size();
    return total;
}

ImageError::ImageError(const std::string& source, int line, const std::string& reason)
    : std::runtime_error(describe(source, line, reason)), line_(line), reason_(reason) {}

} // namespace qvlink
