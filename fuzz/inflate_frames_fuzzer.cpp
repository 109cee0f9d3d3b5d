// Compressed data frames as they come from the line: whatever a DataZ
// payload holds, the unit's inflater hands out exactly the bytes it
// announces or refuses the frame.
#include "link/frame_inflater.h"

#include <algorithm>
#include <cstdlib>

namespace {
constexpr std::size_t kMaxInflated = 16384;
} // namespace

// The input is a run of payloads, each led by its length (2 bytes,
// little-endian), handed to one inflater in turn.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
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
    return 0;
}
