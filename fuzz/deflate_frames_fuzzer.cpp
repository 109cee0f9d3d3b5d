// Compressed data frames. Whatever a DataZ payload holds, the unit's
// inflater hands out exactly the bytes it announces or refuses the frame;
// and whatever the image, the PC's deflater cuts frames that fit their
// budget and inflate back to the image.
#include "link/frame_deflater.h"
#include "link/frame_inflater.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr std::size_t kMaxInflated = 16384;

// Payloads from the line: each led by its length (2 bytes, little-endian).
void inflatePayloads(const std::uint8_t* data, std::size_t size) {
    qvlink::FrameInflater inflater(15, kMaxInflated);
    std::vector<std::uint8_t> out;
    while (size >= 2) {
        const std::size_t length = std::min<std::size_t>(data[0] | data[1] << 8, size - 2);
        qvlink::PayloadReader reader(data + 2, length);
        data += 2 + length;
        size -= 2 + length;
        qvlink::DeflatedFrame frame;
        try {
            frame = qvlink::decodeDeflatedFrame(reader);
        } catch (const qvlink::ProtocolError&) {
            continue;
        }
        if (inflater.inflate(frame, out) == qvlink::Status::Ok &&
            (out.size() != frame.length || out.size() > kMaxInflated))
            std::abort();
    }
}

// The image round trip, with a budget and a window from the first byte.
void roundTrip(std::uint8_t settings, const std::uint8_t* data, std::size_t size) {
    const std::size_t budget = 64 + std::size_t(settings % 32) * 64;
    const int windowBits = 9 + settings / 32 % 7;
    qvlink::FrameDeflater deflater(windowBits);
    qvlink::FrameInflater inflater(windowBits, kMaxInflated);
    std::vector<std::uint8_t> deflated, out;
    for (std::size_t at = 0; at < size;) {
        qvlink::DeflatedFrame frame;
        const std::size_t taken =
            deflater.deflate(data + at, std::min(size - at, kMaxInflated), budget, deflated);
        if (taken == 0 || deflated.size() > budget)
            std::abort();
        frame.address = std::uint32_t(at);
        frame.flags = at == 0 ? qvlink::kNewStream : 0;
        frame.length = std::uint16_t(taken);
        frame.deflated = deflated.data();
        frame.deflatedSize = deflated.size();
        if (inflater.inflate(frame, out) != qvlink::Status::Ok ||
            !std::equal(out.begin(), out.end(), data + at, data + at + taken))
            std::abort();
        at += taken;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    if (data[0] & 0x80)
        roundTrip(data[1], data + 2, size - 2);
    else
        inflatePayloads(data + 1, size - 1);
    return 0;
}
