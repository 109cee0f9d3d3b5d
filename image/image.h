#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qvlink {

// One run of consecutive bytes at an address.
struct Segment {
    std::uint32_t address = 0;
    std::vector<std::uint8_t> data;

    std::uint64_t end() const { return std::uint64_t(address) + data.size(); }
};

// A firmware image as read from a file: address-ordered segments that
// neither overlap nor touch (touching runs are merged), and the start
// address when the file gives one.
struct Image {
    std::vector<Segment> segments;
    std::optional<std::uint32_t> startAddress;
    std::string header;

    std::size_t totalBytes() const;
};

// A file that cannot be used as an image. The message names the file and,
// where one is to blame, the line.
class ImageError : public std::runtime_error {
public:
    ImageError(const std::string& source, int line, const std::string& reason);

    int line() const { return line_; }
    const std::string& reason() const { return reason_; }

private:
    int line_;
    std::string reason_;
};

} // namespace qvlink
