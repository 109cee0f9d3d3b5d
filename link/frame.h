#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qvlink {

// A frame on the line:
//   0x7E | type | seq | length (2, little-endian) | header check | payload | CRC-32 (4, LE)
// The header check is the complement of the byte sum of type, seq and
// length; the CRC-32 covers everything from the type to the end of the
// payload.
constexpr std::uint8_t kFrameStart = 0x7E;
constexpr std::size_t kFrameHeaderBytes = 6;
constexpr std::size_t kFrameTrailerBytes = 4;
constexpr std::size_t kFrameOverhead = kFrameHeaderBytes + kFrameTrailerBytes;
constexpr std::size_t kMaxFramePayload = 4096 + 64;

struct Frame {
    std::uint8_t type = 0;
    std::uint8_t seq = 0;
    std::vector<std::uint8_t> payload;
};

std::vector<std::uint8_t> encodeFrame(std::uint8_t type, std::uint8_t seq,
                                      const std::uint8_t* payload, std::size_t size);
inline std::vector<std::uint8_t> encodeFrame(const Frame& frame) {
    return encodeFrame(frame.type, frame.seq, frame.payload.data(), frame.payload.size());
}

// Finds frames in a byte stream. Bytes outside frames are skipped; a frame
// whose header is sound but whose CRC fails is reported as corrupt (with its
// type and seq, so the receiver can ask for it again) and skipped whole.
class FrameDecoder {
public:
    enum class Event { None, Frame, Corrupt };

    void feed(const std::uint8_t* data, std::size_t size);
    // The next complete frame or corrupt frame in the bytes fed so far.
    Event next(Frame& out);
    // True while the start of a frame is waiting for the rest of it.
    bool midFrame() const;

private:
    std::vector<std::uint8_t> buffer_;
    std::size_t pos_ = 0;
};

} // namespace qvlink
