#include "link/frame_link.h"

#include <algorithm>

namespace qvlink {

std::size_t FrameLink::send(std::uint8_t type, std::uint8_t seq,
                            const std::vector<std::uint8_t>& payload) {
    const std::vector<std::uint8_t> bytes = encodeFrame(type, seq, payload.data(), payload.size());
    port_.write(bytes.data(), bytes.size());
    lastSent_ = Clock::now();
    ++stats_.framesSent;
    stats_.bytesSent += bytes.size();
    return bytes.size();
}

FrameDecoder::Event FrameLink::receive(Frame& frame, Clock::time_point deadline) {
    std::uint8_t buffer[4096];
    for (;;) {
        const FrameDecoder::Event event = decoder_.next(frame);
        if (event == FrameDecoder::Event::Corrupt)
            ++stats_.corruptReceived;
        if (event == FrameDecoder::Event::Frame)
            lastHeard_ = Clock::now();
        if (event != FrameDecoder::Event::None)
            return event;
        // Past the deadline, what has arrived meanwhile is still taken: the
        // caller may have been busy while the answer came.
        const auto now = Clock::now();
        const auto left = std::max<long long>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1);
        const std::size_t got =
            port_.read(buffer, sizeof buffer, now >= deadline ? 0 : int(std::min(left, 1000LL)));
        if (got == 0 && now >= deadline)
            return FrameDecoder::Event::None;
        decoder_.feed(buffer, got);
    }
}

} // namespace qvlink
