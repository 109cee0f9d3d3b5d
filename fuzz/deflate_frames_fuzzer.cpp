// The PC's compressed data frames: whatever the image, the deflater cuts
// frames that fit their budget and inflate back to the image. The first
// byte picks the budget and the deflate window.
#include "link/frame_deflater.h"
#include "link/frame_inflater.h"

#include <algorithm>
#include <cstdlib>

namespace {
constexpr std::size_t kMaxInflated = 16384;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const std::uint8_t settings = data[0];
    ++data;
    --size;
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
    return 0;
}
