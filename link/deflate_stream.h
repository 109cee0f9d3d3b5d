#pragma once

#include "link/frame_deflater.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace qvlink {

// The compressed frames of one transfer: one deflate stream that runs on
// across frames, and the deflate budget of each frame. A lost frame sends
// the stream back to its first byte (every frame compressed after it built
// on bytes the unit never inflated) and halves the budget; frames that
// keep arriving double it again.
class DeflateStream {
public:
    struct Piece {
        std::vector<std::uint8_t> payload; // of the DataZ request
        std::size_t taken = 0;             // image bytes it stands for
        std::size_t budget = 0;            // the deflate budget it was cut to
        std::size_t deflated = 0;          // its deflate bytes
    };

    DeflateStream(int windowBits, std::size_t largestBudget, std::size_t smallestBudget,
                  int maxLosses);

    // The next frame of at most `size` bytes from `address`. When its bytes
    // would not shrink, the piece has no payload and `taken` tells how many
    // bytes were tried: they go plain, and the next compressed frame starts
    // a new stream.
    Piece next(std::uint32_t address, const std::uint8_t* data, std::size_t size);
    // A frame cut to `budget` that begins at `address` was lost. Throws
    // LinkError when frames lost this often at the smallest budget there.
    void lost(std::uint32_t address, std::size_t budget);
    // A frame that begins at `address` arrived whole.
    void delivered(std::uint32_t address);
    std::size_t budget() const { return budget_; }

private:
    FrameDeflater deflater_;
    std::size_t largestBudget_;
    std::size_t smallestBudget_;
    int maxLosses_;
    std::size_t budget_;
    int fitsSinceLoss_ = 0;
    // Where the unit's stream leaves off once every frame sent arrives; none
    // when the next frame must start a new stream.
    std::optional<std::uint64_t> end_;
    // Frames lost at the smallest budget, by their first address.
    std::map<std::uint32_t, int> lossesAt_;
};

} // namespace qvlink
