/*
 * Fills firmware images with pseudo-random bytes shaped like machine code. Both image() and code()
 * are built from runs made by appendFunction(), whose choices all come from the one state_ that
 * next() advances. The bytes therefore depend on the seed and on every earlier call, so an added,
 * dropped or reordered draw changes what is generated after it.
 */
#include "tools/mkpackage/firmware_generator.h"

#include <algorithm>

namespace {

// A handful of frequent opcodes, as compiled code has.
constexpr std::uint8_t kOpcodes[] = {0x0C, 0x0C, 0x20, 0x20, 0x20, 0x44, 0x44, 0x45,
                                     0x0A, 0x08, 0x56, 0x57, 0x60, 0x62, 0x80, 0x84,
                                     0xA0, 0xC0, 0x00, 0x00, 0x0E, 0x1C, 0x3F, 0x4B};

} // namespace

// SplitMix64: the state moves by a fixed odd step and the mixing works on a copy, so even seed 0
// gives a varied sequence.
std::uint64_t FirmwareGenerator::next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

void FirmwareGenerator::appendFunction(std::vector<std::uint8_t>& out, std::size_t room,
                                       int wordBytes) {
    // Takes 8 to 127 words, cut to the whole words that fit; a room smaller than one word appends
    // nothing.
    const std::size_t words = std::min<std::size_t>(room / wordBytes, 8 + below(120));
    for (std::size_t i = 0; i < words; ++i) {
        if (below(10) == 0) {
            // Literal data: a constant of a table.
            for (int b = 0; b < wordBytes; ++b)
                out.push_back(std::uint8_t(next()));
            continue;
        }
        out.push_back(kOpcodes[below(sizeof kOpcodes)]);
        for (int b = 1; b < wordBytes; ++b)
            out.push_back(std::uint8_t(below(4) == 0 ? below(256) : below(16)));
    }
}

std::vector<std::uint8_t> FirmwareGenerator::code(std::size_t size, int wordBytes) {
    std::vector<std::uint8_t> out;
    // The room is never less than one word, or the loop would not end: for size 5 and 2-byte
    // words, the last pass brings 4 bytes to 6 and resize() cuts them to 5.
    while (out.size() < size)
        appendFunction(out, std::max<std::size_t>(size - out.size(), std::size_t(wordBytes)),
                       wordBytes);
    out.resize(size);
    return out;
}

qvlink::Image
FirmwareGenerator::image(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& layout,
                         int wordBytes, const std::string& header) {
    qvlink::Image result;
    result.header = header;
    for (const auto& [address, size] : layout) {
        std::vector<std::uint8_t> data;
        // Code fills 85..95 % of the segment; the rest is erased-state padding.
        const std::size_t used = size - size * (5 + below(11)) / 100;
        while (data.size() + 16 < used) {
            appendFunction(data, used - data.size(), wordBytes);
            // Functions start on 16-byte boundaries.
            while (data.size() % 16 != 0)
                data.push_back(0xFF);
        }
        data.resize(size, 0xFF);
        result.segments.push_back({address, std::move(data)});
    }
    // The first entry gives the start address, even if a later one is lower, so layout must not be
    // empty.
    result.startAddress = layout.front().first;
    return result;
}
