// Whatever bytes arrive, the decoder only hands out frames that are sound
// and re-encode to bytes found in the input.
#include "link/frame.h"

#include <algorithm>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    // The first byte picks the chunk size the bytes arrive in.
    const std::size_t piece = std::size_t(data[0] % 64) + 1;
    const std::uint8_t* stream = data + 1;
    const std::size_t length = size - 1;
    qvlink::FrameDecoder decoder;
    for (std::size_t at = 0; at < length; at += piece) {
        decoder.feed(stream + at, std::min(piece, length - at));
        qvlink::Frame frame;
        qvlink::FrameDecoder::Event event;
        while ((event = decoder.next(frame)) != qvlink::FrameDecoder::Event::None) {
            if (event != qvlink::FrameDecoder::Event::Frame)
                continue;
            if (frame.payload.size() > qvlink::kMaxFramePayload)
                std::abort();
            const std::vector<std::uint8_t> bytes = qvlink::encodeFrame(frame);
            if (std::search(stream, stream + length, bytes.begin(), bytes.end()) == stream + length)
                std::abort();
        }
    }
    return 0;
}
