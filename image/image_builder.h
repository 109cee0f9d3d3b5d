#pragma once

#include "image/image.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qvlink {

// The largest amount of data an image may carry (the biggest flash of the
// unit is far smaller).
constexpr std::size_t kMaxImageBytes = 16u * 1024u * 1024u;

// Gathers the data records of a file, then checks and orders them into the
// segments of an image. Every complaint names the record's line.
class ImageBuilder {
public:
    explicit ImageBuilder(std::string source, std::size_t maxBytes = kMaxImageBytes);

    void addData(std::uint64_t address, const std::uint8_t* data, std::size_t size, int line);
    void setStartAddress(std::uint32_t address) { image_.startAddress = address; }
    void setHeader(std::string header) { image_.header = std::move(header); }

    // Orders, checks for overlaps and merges. `endLine` is the line used in
    // the message of an empty image.
    Image finish(int endLine);

    [[noreturn]] void fail(int line, const std::string& reason) const;

private:
    struct Chunk {
        std::uint32_t address;
        std::size_t offset;
        std::size_t size;
        int line;
    };

    std::string source_;
    std::size_t maxBytes_;
    std::vector<std::uint8_t> bytes_;
    std::vector<Chunk> chunks_;
    Image image_;
};

} // namespace qvlink
