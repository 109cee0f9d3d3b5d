/*
 * Collects record bytes in one buffer, with a chunk noting where each run belongs, so records may
 * come in any address order. finish sorts the chunks, refuses overlaps and joins neighbours into
 * segments. It moves the image out, so a builder serves for one file.
 */
#include "image/image_builder.h"

#include <algorithm>

namespace qvlink {

ImageBuilder::ImageBuilder(std::string source, std::size_t maxBytes)
    : source_(std::move(source)), maxBytes_(maxBytes) {}

void ImageBuilder::fail(int line, const std::string& reason) const {
    throw ImageError(source_, line, reason);
}

void ImageBuilder::addData(std::uint64_t address, const std::uint8_t* data, std::size_t size,
                           int line) {
    // The sum is 64-bit and cannot wrap at 32 bits; data ending exactly at 0x100000000 is
    // accepted.
    if (address + size > 0x100000000ull)
        fail(line, "data runs past the end of the 32-bit address space");
    if (size == 0)
        return;
    if (bytes_.size() + size > maxBytes_)
        fail(line, "image is larger than " + std::to_string(maxBytes_) + " bytes");
    // An offset is stored because bytes_ may move as it grows, which would invalidate a pointer.
    chunks_.push_back({static_cast<std::uint32_t>(address), bytes_.size(), size, line});
    bytes_.insert(bytes_.end(), data, data + size);
}

Image ImageBuilder::finish(int endLine) {
    if (chunks_.empty())
        fail(endLine, "the file holds no data");
    std::stable_sort(chunks_.begin(), chunks_.end(),
                     [](const Chunk& a, const Chunk& b) { return a.address < b.address; });
    // Chunks are sorted and never empty, so any overlap shows up between two neighbours.
    for (std::size_t i = 1; i < chunks_.size(); ++i) {
        const Chunk& before = chunks_[i - 1];
        const Chunk& after = chunks_[i];
        if (std::uint64_t(before.address) + before.size > after.address) {
            // Address order can differ from file order; the later line gets the blame and the
            // message cites the earlier one.
            const int later = std::max(before.line, after.line);
            const int earlier = std::min(before.line, after.line);
            fail(later, "data overlaps the data of line " + std::to_string(earlier));
        }
    }
    for (const Chunk& chunk : chunks_) {
        const std::uint8_t* from = bytes_.data() + chunk.offset;
        // With 16 bytes at 0x100, a chunk at 0x110 extends the segment, while one at 0x120 starts
        // another.
        if (image_.segments.empty() || image_.segments.back().end() != chunk.address)
            image_.segments.push_back({chunk.address, {}});
        std::vector<std::uint8_t>& into = image_.segments.back().data;
        into.insert(into.end(), from, from + chunk.size);
    }
    return std::move(image_);
}

} // namespace qvlink
