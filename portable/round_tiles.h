#pragma once
// The corner tiles of the round push button, computed pixel by pixel: a
// rounded rim with soft edges, a shaded ring and a face lit from above, one
// square tile per look. The button composes every size from these tiles.

#include <cstddef>
#include <cstdint>
#include <vector>

// A colour as 0x00BBGGRR, the layout of a GDI COLORREF.
using RgbColor = std::uint32_t;

constexpr RgbColor MakeRgb(int red, int green, int blue) {
    return static_cast<RgbColor>(red) | (static_cast<RgbColor>(green) << 8) |
           (static_cast<RgbColor>(blue) << 16);
}
constexpr int RedOf(RgbColor color) {
    return static_cast<int>(color & 0xFF);
}
constexpr int GreenOf(RgbColor color) {
    return static_cast<int>((color >> 8) & 0xFF);
}
constexpr int BlueOf(RgbColor color) {
    return static_cast<int>((color >> 16) & 0xFF);
}

// Looks of a button, in the order of the tile rows: disabled, normal,
// latched, pressed, focused.
constexpr int kRoundLookCount = 5;

struct RoundLookParams {
    double blurWidth = 2.0;   // width over which every edge blends
    double radius = 7.0;      // outer radius of the rounding
    double borderRatio = 0.3; // ring width as a fraction of the radius
    double borderShade = 0.2; // darkening of the ring toward its edges
    double domeShade = 0.2;   // darkening of the face toward its rim
    double lightX = 0.0;      // light spot relative to the tile centre
    double lightY = -6.0;
    double lightRange = 6.0; // distance scale of the light fall-off
    double lightGain = 0.8;  // strength of the light
    RgbColor backColor[kRoundLookCount] = {MakeRgb(255, 255, 255), MakeRgb(255, 255, 255),
                                           MakeRgb(255, 255, 255), MakeRgb(255, 255, 255),
                                           MakeRgb(255, 255, 255)};
    RgbColor borderColor[kRoundLookCount] = {MakeRgb(230, 230, 230), MakeRgb(30, 70, 120),
                                             MakeRgb(170, 170, 170), MakeRgb(80, 118, 152),
                                             MakeRgb(0, 180, 255)};
    RgbColor faceColor[kRoundLookCount] = {MakeRgb(130, 130, 130), MakeRgb(0, 38, 72),
                                           MakeRgb(15, 80, 100), MakeRgb(10, 100, 180),
                                           MakeRgb(0, 38, 72)};
};

// False for parameters the tile formulas cannot use: a blur width or radius
// that is not a positive finite number, a border ratio outside the open
// range 0 to 1, or a tile too large to address.
bool IsValidRoundLook(const RoundLookParams& params);

// The tiles of all looks stacked vertically: each tile is 2n+1 pixels
// square, tile s starts at y = s * (2n+1), and its centre pixel is (n, n).
struct RoundTiles {
    int halfSize = 0;             // n
    int width = 0;                // 2n+1
    int height = 0;               // 5 * (2n+1)
    std::vector<RgbColor> pixels; // top row first

    RgbColor At(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
};

// Renders the tiles of valid parameters.
RoundTiles RenderRoundTiles(const RoundLookParams& params);
