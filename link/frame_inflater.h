#pragma once

#include "link/protocol.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace qvlink {

// The unit's side of compressed data frames: inflates DataZ frames in line
// order into one raw deflate stream. A frame that starts a new stream resets
// it; any other frame must begin where the stream left off.
class FrameInflater {
public:
    // `windowBits`: the deflate window kept (9..15); `maxInflated`: the most
    // bytes one frame may inflate to.
    FrameInflater(int windowBits, std::size_t maxInflated);
    ~FrameInflater();
    FrameInflater(const FrameInflater&) = delete;
    FrameInflater& operator=(const FrameInflater&) = delete;

    // Forgets the stream (a new session): the next frame must start one.
    void forget() { live_ = false; }
    // Inflates the frame into `out` (exactly frame.length bytes) and answers
    // Ok; BadRequest for a malformed frame, StreamBroken for a frame that
    // does not continue the stream or does not inflate to its length (the
    // stream is then lost until a frame starts a new one).
    Status inflate(const DeflatedFrame& frame, std::vector<std::uint8_t>& out);

private:
    struct Stream;
    std::unique_ptr<Stream> stream_;
    std::size_t maxInflated_;
    bool live_ = false;
    std::uint64_t end_ = 0; // address after the last byte inflated
};

} // namespace qvlink
