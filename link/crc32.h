#pragma once

#include <cstddef>
#include <cstdint>

namespace qvlink {

// CRC-32 (IEEE 802.3, the one zlib computes). Pass the previous value to
// continue a running checksum over several pieces.
std::uint32_t crc32Of(const std::uint8_t* data, std::size_t size, std::uint32_t previous = 0);

} // namespace qvlink
