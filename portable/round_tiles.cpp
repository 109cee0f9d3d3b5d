#include "portable/round_tiles.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

double Clamp01(double value) {
    return std::min(1.0, std::max(0.0, value));
}

// Truncates toward zero and limits to 0..255; a value that is not a number
// counts as 0.
int ChannelOf(double value) {
    if (!(value > 0.0)) {
        return 0;
    }
    if (value >= 255.0) {
        return 255;
    }
    return static_cast<int>(value);
}

// The tile's half size n for finite positive sizes.
double HalfSizeOf(const RoundLookParams& params) {
    return std::ceil(params.blurWidth / 2.0 + params.radius);
}

// The largest half size whose tile pixels (4 bytes each, five tiles of
// 2n+1 squared) can still be described by a 32-bit bitmap size.
constexpr double kMaxHalfSize = 5180.0;

// Blend weights of the background, the ring and the face at one pixel.
struct Weights {
    double back;
    double ring;
    double face;
};

Weights WeightsAt(const RoundLookParams& p, double faceRadius, int x, int y) {
    const double outer = p.radius;
    const double blur = p.blurWidth;
    const double r = std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y);
    const double l = std::sqrt((x - p.lightX) * (x - p.lightX) + (y - p.lightY) * (y - p.lightY));

    Weights w;
    w.back = Clamp01(2.0 * (r - outer) / blur + 0.5);

    const double ringPosition = (outer + faceRadius - 2.0 * r) / (outer - faceRadius);
    w.ring = (1.0 - p.borderShade * ringPosition * ringPosition) *
             Clamp01(0.5 - 2.0 * (r - outer) / blur) * Clamp01(2.0 * (r - faceRadius) / blur + 0.5);

    const double light = std::min(1.0, std::max(-1.0, 1.0 - p.domeShade * l / p.lightRange));
    const double dome = (p.domeShade > 0.0 ? 1.0 : 1.0 + p.domeShade) -
                        p.domeShade * (r / faceRadius) * (r / faceRadius);
    w.face = dome * Clamp01(0.5 - 2.0 * (r - faceRadius) / blur) * (1.0 + p.lightGain * light);
    return w;
}

RgbColor Blend(const Weights& w, RgbColor back, RgbColor ring, RgbColor face) {
    auto channel = [&w](int b, int r, int f) {
        return ChannelOf(b * w.back + r * w.ring + f * w.face);
    };
    return MakeRgb(channel(RedOf(back), RedOf(ring), RedOf(face)),
                   channel(GreenOf(back), GreenOf(ring), GreenOf(face)),
                   channel(BlueOf(back), BlueOf(ring), BlueOf(face)));
}

} // namespace

bool IsValidRoundLook(const RoundLookParams& params) {
    if (!(params.blurWidth > 0.0) || !(params.radius > 0.0)) {
        return false;
    }
    if (!(params.borderRatio > 0.0 && params.borderRatio < 1.0)) {
        return false;
    }
    return HalfSizeOf(params) <= kMaxHalfSize;
}

RoundTiles RenderRoundTiles(const RoundLookParams& params) {
    const double faceRadius =
        std::min(params.radius, std::max(0.0, params.radius * (1.0 - params.borderRatio)));
    const int n = static_cast<int>(HalfSizeOf(params));
    const int side = 2 * n + 1;

    RoundTiles tiles;
    tiles.halfSize = n;
    tiles.width = side;
    tiles.height = kRoundLookCount * side;
    tiles.pixels.resize(static_cast<std::size_t>(tiles.width) *
                        static_cast<std::size_t>(tiles.height));

    for (int x = -n; x <= n; ++x) {
        for (int y = -n; y <= n; ++y) {
            const Weights w = WeightsAt(params, faceRadius, x, y);
            for (int s = 0; s < kRoundLookCount; ++s) {
                const std::size_t row = static_cast<std::size_t>(n + y + s * side);
                tiles.pixels[row * static_cast<std::size_t>(side) +
                             static_cast<std::size_t>(n + x)] =
                    Blend(w, params.backColor[s], params.borderColor[s], params.faceColor[s]);
            }
        }
    }
    return tiles;
}
