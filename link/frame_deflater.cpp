#include "link/frame_deflater.h"

#include "serial/transport.h"

#include <algorithm>
#include <zlib.h>

namespace qvlink {

namespace {

// A frame whose deflate bytes fill this share of the budget is taken
// without trying more input.
constexpr double kFullEnough = 0.94;
// Aim below the budget when scaling the input, so the next try fits.
constexpr double kAim = 0.97;
constexpr int kTries = 6;

} // namespace

// A z_stream must not move once initialised: zlib's state points back at it.
struct FrameDeflater::Stream {
    z_stream z{};
    bool ready = false;

    Stream() = default;
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    ~Stream() {
        if (ready)
            deflateEnd(&z);
    }
    static std::unique_ptr<Stream> copyOf(Stream& from) {
        auto copy = std::make_unique<Stream>();
        if (deflateCopy(&copy->z, &from.z) != Z_OK)
            throw LinkError("Out of memory while compressing the image.");
        copy->ready = true;
        return copy;
    }
};

FrameDeflater::FrameDeflater(int windowBits) : stream_(std::make_unique<Stream>()) {
    if (deflateInit2(&stream_->z, Z_BEST_COMPRESSION, Z_DEFLATED, -windowBits, 9,
                     Z_DEFAULT_STRATEGY) != Z_OK)
        throw LinkError("Out of memory while compressing the image.");
    stream_->ready = true;
}

FrameDeflater::~FrameDeflater() = default;

void FrameDeflater::restart() {
    deflateReset(&stream_->z);
}

std::size_t FrameDeflater::deflate(const std::uint8_t* data, std::size_t size, std::size_t budget,
                                   std::vector<std::uint8_t>& out) {
    struct Try {
        std::unique_ptr<Stream> stream;
        std::vector<std::uint8_t> bytes;
        std::size_t taken = 0;
    };
    budget = std::max(budget, kSmallestBudget);
    Try fitting;                    // the longest input yet whose bytes fit
    std::size_t tooMany = size + 1; // the shortest input yet whose bytes did not
    std::size_t input =
        std::clamp<std::size_t>(std::size_t(double(budget) * ratio_ * kAim), 1, size);
    for (int tries = 0;; ++tries) {
        Try attempt{Stream::copyOf(*stream_), {}, input};
        z_stream& z = attempt.stream->z;
        z.next_in = const_cast<Bytef*>(data);
        z.avail_in = uInt(input);
        std::size_t used = 0;
        do {
            attempt.bytes.resize(used + input / 4 + budget + 64);
            z.next_out = attempt.bytes.data() + used;
            z.avail_out = uInt(attempt.bytes.size() - used);
            ::deflate(&z, Z_SYNC_FLUSH);
            used = attempt.bytes.size() - z.avail_out;
        } while (z.avail_out == 0);
        attempt.bytes.resize(used);

        const double perByte = double(input) / double(std::max<std::size_t>(used, 1));
        std::size_t next;
        if (used <= budget) {
            fitting = std::move(attempt);
            if (input == size || double(used) >= kFullEnough * double(budget))
                break;
            next =
                std::min(size, std::max(input + 1, std::size_t(double(budget) * perByte * kAim)));
            next = std::min(next, tooMany - 1);
        } else {
            tooMany = input;
            next = std::max<std::size_t>(1, std::size_t(double(budget) * perByte * kAim));
            next = std::min(next, input - 1);
        }
        // Once the tries are spent, take what fits; without it, shrink on.
        if (next <= fitting.taken || (tries + 1 >= kTries && fitting.stream))
            break;
        input = next;
    }
    stream_ = std::move(fitting.stream);
    ratio_ = double(fitting.taken) / double(std::max<std::size_t>(fitting.bytes.size(), 1));
    out = std::move(fitting.bytes);
    return fitting.taken;
}

} // namespace qvlink
