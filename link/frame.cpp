#include "link/frame.h"

#include "link/crc32.h"

#include <algorithm>

namespace qvlink {

namespace {

std::uint8_t headerCheck(const std::uint8_t* header) {
    return static_cast<std::uint8_t>(~(header[1] + header[2] + header[3] + header[4]));
}

std::uint32_t readLe32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

} // namespace

std::vector<std::uint8_t> encodeFrame(std::uint8_t type, std::uint8_t seq,
                                      const std::uint8_t* payload, std::size_t size) {
    std::vector<std::uint8_t> bytes(kFrameOverhead + size);
    bytes[0] = kFrameStart;
    bytes[1] = type;
    bytes[2] = seq;
    bytes[3] = static_cast<std::uint8_t>(size);
    bytes[4] = static_cast<std::uint8_t>(size >> 8);
    bytes[5] = headerCheck(bytes.data());
    std::copy(payload, payload + size, bytes.begin() + kFrameHeaderBytes);
    const std::uint32_t crc = crc32Of(bytes.data() + 1, kFrameHeaderBytes - 1 + size);
    std::uint8_t* trailer = bytes.data() + kFrameHeaderBytes + size;
    for (int i = 0; i < 4; ++i)
        trailer[i] = static_cast<std::uint8_t>(crc >> (8 * i));
    return bytes;
}

void FrameDecoder::feed(const std::uint8_t* data, std::size_t size) {
    if (pos_ > 0 && pos_ >= buffer_.size() / 2) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(pos_));
        pos_ = 0;
    }
    buffer_.insert(buffer_.end(), data, data + size);
}

bool FrameDecoder::midFrame() const {
    return pos_ < buffer_.size() && buffer_[pos_] == kFrameStart;
}

FrameDecoder::Event FrameDecoder::next(Frame& out) {
    for (;;) {
        const auto start = std::find(buffer_.begin() + static_cast<std::ptrdiff_t>(pos_),
                                     buffer_.end(), kFrameStart);
        const std::size_t at = static_cast<std::size_t>(start - buffer_.begin());
        pos_ = at;
        if (buffer_.size() - pos_ < kFrameHeaderBytes)
            return Event::None;
        const std::uint8_t* header = buffer_.data() + pos_;
        const std::size_t size = header[3] | std::size_t(header[4]) << 8;
        if (header[5] != headerCheck(header) || size > kMaxFramePayload) {
            ++pos_;
            continue;
        }
        const std::size_t total = kFrameOverhead + size;
        if (buffer_.size() - pos_ < total)
            return Event::None;
        const std::uint32_t crc = crc32Of(header + 1, kFrameHeaderBytes - 1 + size);
        out.type = header[1];
        out.seq = header[2];
        if (crc != readLe32(header + kFrameHeaderBytes + size)) {
            out.payload.clear();
            pos_ += total;
            return Event::Corrupt;
        }
        out.payload.assign(header + kFrameHeaderBytes, header + kFrameHeaderBytes + size);
        pos_ += total;
        return Event::Frame;
    }
}

} // namespace qvlink
