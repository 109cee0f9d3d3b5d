/*
 * Computes a CRC-32 through zlib, feeding each piece's result into the next call.
 */
#include "link/crc32.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace qvlink {

std::uint32_t crc32Of(const std::uint8_t* data, std::size_t size, std::uint32_t previous) {
    uLong crc = previous;
    while (size > 0) {
        // zlib takes the length as uInt, which can be narrower than size_t.
        const std::size_t piece = std::min<std::size_t>(size, std::numeric_limits<uInt>::max());
        crc = ::crc32(crc, data, static_cast<uInt>(piece));
        data += piece;
        size -= piece;
    }
    return static_cast<std::uint32_t>(crc);
}

} // namespace qvlink
