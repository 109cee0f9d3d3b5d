#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace qvlink {

// The PC's side of compressed data frames: one raw deflate stream that runs
// on across frames, so each frame is compressed against the bytes of the
// frames before it. Every frame's bytes end with a sync flush, so the unit
// can inflate them as they come.
class FrameDeflater {
public:
    static constexpr std::size_t kSmallestBudget = 64;

    // `windowBits`: the deflate window the unit keeps (9..15).
    explicit FrameDeflater(int windowBits);
    ~FrameDeflater();
    FrameDeflater(const FrameDeflater&) = delete;
    FrameDeflater& operator=(const FrameDeflater&) = delete;

    // The next frame begins a new stream with an empty dictionary.
    void restart();
    // Compresses a prefix of `data` (of `size` bytes, at least one) whose
    // deflate bytes fit `budget` (at least kSmallestBudget) and come close to
    // it, into `out`; returns how many bytes of `data` it took. The stream
    // goes on after them.
    std::size_t deflate(const std::uint8_t* data, std::size_t size, std::size_t budget,
                        std::vector<std::uint8_t>& out);

private:
    struct Stream;
    std::unique_ptr<Stream> stream_;
    double ratio_ = 2.0; // of the frame before: input bytes per deflate byte
};

} // namespace qvlink
