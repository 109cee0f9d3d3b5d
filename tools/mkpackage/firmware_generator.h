#pragma once

#include "image/image.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Deterministic sample firmware: code-like bytes in segments whose ends are
// padded with 0xFF, from a seed.
class FirmwareGenerator {
public:
    explicit FirmwareGenerator(std::uint64_t seed) : state_(seed) {}

    // One segment per (address, size) entry; `wordBytes` is the instruction width.
    qvlink::Image image(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& layout,
                        int wordBytes, const std::string& header);
    // Code-like bytes without padding (for the video flash driver).
    std::vector<std::uint8_t> code(std::size_t size, int wordBytes);

private:
    std::uint64_t next();
    std::uint32_t below(std::uint32_t bound) { return std::uint32_t(next() % bound); }
    void appendFunction(std::vector<std::uint8_t>& out, std::size_t room, int wordBytes);

    std::uint64_t state_;
};
