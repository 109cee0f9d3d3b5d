/*
 * Builds a flash driver image and checks one found in RAM. Both sides share one 32-byte header
 * layout, so a change to the field order in one must be made in the other. The check moves from
 * magic to header fields to CRC, each step making the next one's reads valid.
 */
#include "link/video_driver.h"

#include "link/crc32.h"
#include "link/protocol.h"

#include <algorithm>
#include <cstring>

namespace qvlink {

std::vector<std::uint8_t> buildVideoDriver(const std::vector<std::uint8_t>& code,
                                           std::uint32_t loadAddress, std::uint32_t entryOffset,
                                           const std::string& name) {
    char paddedName[8] = {};
    // A longer name is cut to 8 bytes; one of exactly 8 is stored without a NUL.
    std::memcpy(paddedName, name.data(), std::min<std::size_t>(name.size(), sizeof paddedName));
    std::vector<std::uint8_t> driver =
        PayloadWriter()
            .bytes(kVideoDriverMagic, sizeof kVideoDriverMagic)
            .u32(loadAddress + std::uint32_t(kVideoDriverHeaderBytes) + entryOffset)
            .u32(std::uint32_t(kVideoDriverHeaderBytes + code.size()))
            .u32(crc32Of(code.data(), code.size()))
            .u32(0)
            .bytes(paddedName, sizeof paddedName)
            .take();
    driver.insert(driver.end(), code.begin(), code.end());
    return driver;
}

std::optional<std::string> checkVideoDriver(const std::uint8_t* ram, std::size_t size,
                                            std::uint32_t ramBase, std::uint32_t entry) {
    if (size < kVideoDriverHeaderBytes ||
        std::memcmp(ram, kVideoDriverMagic, sizeof kVideoDriverMagic) != 0)
        return std::nullopt;
    PayloadReader header(ram + sizeof kVideoDriverMagic,
                         kVideoDriverHeaderBytes - sizeof kVideoDriverMagic);
    const std::uint32_t wantedEntry = header.u32();
    const std::uint32_t length = header.u32();
    const std::uint32_t crc = header.u32();
    header.u32();
    const std::uint8_t* name = header.bytes(8);
    // These bounds must hold before the CRC: they keep `length` minus the header from wrapping and
    // the read inside `ram`. With `ramBase` 0x1000 and `length` 0x120, entries 0x1020 to 0x111F
    // pass. The sum is 64 bits wide so that a window near the top of the address space does not
    // wrap.
    if (entry != wantedEntry || length > size || length < kVideoDriverHeaderBytes ||
        entry < ramBase + kVideoDriverHeaderBytes || entry >= std::uint64_t(ramBase) + length)
        return std::nullopt;
    if (crc32Of(ram + kVideoDriverHeaderBytes, length - kVideoDriverHeaderBytes) != crc)
        return std::nullopt;
    // Stops at the first NUL, or after all 8 bytes if there is none.
    return std::string(name, std::find(name, name + 8, std::uint8_t(0)));
}

} // namespace qvlink
