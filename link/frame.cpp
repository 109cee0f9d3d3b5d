#include "link/frame.h"

#include "link/crc32.h"

#include <algorithm>

namespace qvlink {

namespace {

constexpr std::size_t kMaxBody = kFrameHeaderBytes + kMaxFramePayload + kFrameTrailerBytes;
constexpr std::size_t kMaxStuffed = kMaxBody + kMaxBody / 254 + 1;

std::uint8_t headerCheck(const std::uint8_t* header) {
    return static_cast<std::uint8_t>(~(header[0] + header[1] + header[2] + header[3]));
}

std::uint32_t readLe32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

// Appends `body` to `out` with every zero byte replaced: each run of up to
// 254 non-zero bytes is preceded by one code byte, its length plus one.
void stuff(const std::vector<std::uint8_t>& body, std::vector<std::uint8_t>& out) {
    std::size_t code = out.size();
    out.push_back(1);
    for (const std::uint8_t byte : body) {
        if (byte != 0) {
            out.push_back(byte);
            ++out[code];
        }
        if (byte == 0 || out[code] == 0xFF) {
            code = out.size();
            out.push_back(1);
        }
    }
}

// The reverse of stuff(); false when the bytes cannot have come from it.
bool unstuff(const std::uint8_t* in, std::size_t size, std::vector<std::uint8_t>& body) {
    body.clear();
    std::size_t at = 0;
    while (at < size) {
        const std::size_t code = in[at++];
        if (code == 0 || at + code - 1 > size)
            return false;
        body.insert(body.end(), in + at, in + at + code - 1);
        at += code - 1;
        if (code != 0xFF && at < size)
            body.push_back(0);
    }
    return true;
}

} // namespace

std::vector<std::uint8_t> encodeFrame(std::uint8_t type, std::uint8_t seq,
                                      const std::uint8_t* payload, std::size_t size) {
    std::vector<std::uint8_t> body(kFrameHeaderBytes + size + kFrameTrailerBytes);
    body[0] = type;
    body[1] = seq;
    body[2] = static_cast<std::uint8_t>(size);
    body[3] = static_cast<std::uint8_t>(size >> 8);
    body[4] = headerCheck(body.data());
    std::copy(payload, payload + size, body.begin() + kFrameHeaderBytes);
    const std::uint32_t crc = crc32Of(body.data(), kFrameHeaderBytes + size);
    std::uint8_t* trailer = body.data() + kFrameHeaderBytes + size;
    for (int i = 0; i < 4; ++i)
        trailer[i] = static_cast<std::uint8_t>(crc >> (8 * i));

    std::vector<std::uint8_t> line;
    line.reserve(frameLineBytes(size));
    line.push_back(kFrameDelimiter);
    stuff(body, line);
    line.push_back(kFrameDelimiter);
    return line;
}

void FrameDecoder::feed(const std::uint8_t* data, std::size_t size) {
    if (pos_ > 0 && pos_ >= buffer_.size() / 2) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(pos_));
        pos_ = 0;
    }
    buffer_.insert(buffer_.end(), data, data + size);
}

FrameDecoder::Event FrameDecoder::next(Frame& out) {
    for (;;) {
        const auto begin = buffer_.begin() + static_cast<std::ptrdiff_t>(pos_);
        const auto end = std::find(begin, buffer_.end(), kFrameDelimiter);
        const std::size_t size = static_cast<std::size_t>(end - begin);
        if (end == buffer_.end()) {
            // Noise without an end is not kept beyond the longest frame.
            if (size > kMaxStuffed) {
                overlong_ = true;
                buffer_.clear();
                pos_ = 0;
            }
            return Event::None;
        }
        const std::uint8_t* stuffed = buffer_.data() + pos_;
        pos_ += size + 1;
        const bool skip = overlong_ || size == 0 || size > kMaxStuffed;
        overlong_ = false;
        if (skip)
            continue;
        const Event event = decode(stuffed, size, out);
        if (event != Event::None)
            return event;
    }
}

FrameDecoder::Event FrameDecoder::decode(const std::uint8_t* stuffed, std::size_t size,
                                         Frame& out) {
    if (!unstuff(stuffed, size, body_) || body_.size() < kFrameHeaderBytes)
        return Event::None;
    const std::uint8_t* header = body_.data();
    if (header[4] != headerCheck(header))
        return Event::None;
    out.type = header[0];
    out.seq = header[1];
    out.payload.clear();
    const std::size_t length = header[2] | std::size_t(header[3]) << 8;
    if (length > kMaxFramePayload)
        return Event::None;
    if (body_.size() != kFrameHeaderBytes + length + kFrameTrailerBytes)
        return Event::Corrupt;
    const std::uint32_t crc = crc32Of(header, kFrameHeaderBytes + length);
    if (crc != readLe32(header + kFrameHeaderBytes + length))
        return Event::Corrupt;
    out.payload.assign(header + kFrameHeaderBytes, header + kFrameHeaderBytes + length);
    return Event::Frame;
}

} // namespace qvlink
