#include "link/frame_inflater.h"

#include <zlib.h>

namespace qvlink {

struct FrameInflater::Stream {
    z_stream z{};
};

FrameInflater::FrameInflater(int windowBits, std::size_t maxInflated)
    : stream_(std::make_unique<Stream>()), maxInflated_(maxInflated) {
    if (inflateInit2(&stream_->z, -windowBits) != Z_OK)
        throw std::bad_alloc();
}

FrameInflater::~FrameInflater() {
    inflateEnd(&stream_->z);
}

Status FrameInflater::inflate(const DeflatedFrame& frame, std::vector<std::uint8_t>& out) {
    if (frame.length == 0 || frame.length > maxInflated_ || frame.deflatedSize == 0 ||
        (frame.flags & ~kNewStream) != 0)
        return Status::BadRequest;
    if (frame.flags & kNewStream)
        inflateReset(&stream_->z);
    else if (!live_ || frame.address != end_)
        return Status::StreamBroken;
    live_ = false; // until this frame has inflated whole

    // One byte more than announced: output that fills it is too long.
    out.resize(std::size_t(frame.length) + 1);
    z_stream& z = stream_->z;
    z.next_in = const_cast<Bytef*>(frame.deflated);
    z.avail_in = uInt(frame.deflatedSize);
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    const int result = ::inflate(&z, Z_SYNC_FLUSH);
    const std::size_t produced = out.size() - z.avail_out;
    if ((result != Z_OK && result != Z_STREAM_END) || z.avail_in != 0 || produced != frame.length)
        return Status::StreamBroken;
    out.resize(produced);
    // A stream the PC ended takes no more frames.
    live_ = result == Z_OK;
    end_ = std::uint64_t(frame.address) + frame.length;
    return Status::Ok;
}

} // namespace qvlink
