#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qvlink {

// A frame on the line is its body, byte-stuffed so that it holds no zero
// byte, between two zero bytes:
//   0x00 | stuffed(type | seq | length (2, LE) | header check | payload | CRC-32 (4, LE)) | 0x00
// The stuffing (consistent overhead byte stuffing) replaces every zero of
// the body by the distance to the next one, so a zero on the line always
// ends a frame: whatever a payload holds, and whatever damage a frame
// takes, the receiver finds the next frame at its boundary. The header
// check is the complement of the byte sum of type, seq and length; the
// CRC-32 covers everything from the type to the end of the payload.
constexpr std::uint8_t kFrameDelimiter = 0x00;
constexpr std::size_t kFrameHeaderBytes = 5;
constexpr std::size_t kFrameTrailerBytes = 4;
constexpr std::size_t kMaxFramePayload = 4096 + 64;

// Line bytes of a frame with `payload` bytes at most (the stuffing adds one
// byte per 254 bytes of body, and one more).
constexpr std::size_t frameLineBytes(std::size_t payload) {
    const std::size_t body = kFrameHeaderBytes + payload + kFrameTrailerBytes;
    return 2 + body + body / 254 + 1;
}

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

// Finds frames in a byte stream. Bytes between frames are skipped. A frame
// whose header is sound but whose length or CRC fails is reported as
// corrupt (with its type and seq, so the receiver can ask for it again);
// anything else that is not a frame is dropped as line noise.
class FrameDecoder {
public:
    enum class Event { None, Frame, Corrupt };

    void feed(const std::uint8_t* data, std::size_t size);
    // The next complete frame or corrupt frame in the bytes fed so far.
    Event next(Frame& out);

private:
    Event decode(const std::uint8_t* stuffed, std::size_t size, Frame& out);

    std::vector<std::uint8_t> buffer_;
    std::size_t pos_ = 0;   // start of the bytes not yet looked at
    bool overlong_ = false; // skipping a run too long to be a frame
    std::vector<std::uint8_t> body_;
};

} // namespace qvlink
