#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qvlink {

// The video processor's flash driver is loaded into its RAM window and
// started at its entry point. It begins with a header:
//   magic "QVISP16\0" (8) | entry address (4, LE) | length with header (4, LE)
//   | CRC-32 of the bytes after the header (4, LE) | reserved (4) | name (8, NUL-padded)
constexpr std::size_t kVideoDriverHeaderBytes = 32;
constexpr char kVideoDriverMagic[8] = {'Q', 'V', 'I', 'S', 'P', '1', '6', '\0'};

// A driver image: header followed by `code`, to be loaded at `loadAddress`
// and started at loadAddress + header + entryOffset.
std::vector<std::uint8_t> buildVideoDriver(const std::vector<std::uint8_t>& code,
                                           std::uint32_t loadAddress, std::uint32_t entryOffset,
                                           const std::string& name);

// The driver's name when `ram` (the window at `ramBase`) holds a sound
// driver whose entry point is `entry`; nothing otherwise.
std::optional<std::string> checkVideoDriver(const std::uint8_t* ram, std::size_t size,
                                            std::uint32_t ramBase, std::uint32_t entry);

} // namespace qvlink
