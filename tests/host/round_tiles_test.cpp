#include "portable/round_tiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

const RgbColor kWhite = MakeRgb(255, 255, 255);

// Pixel (dx, dy) from the centre of tile `row`.
RgbColor TilePixel(const RoundTiles& tiles, int row, int dx, int dy) {
    const int n = tiles.halfSize;
    return tiles.At(n + dx, n + dy + row * (2 * n + 1));
}

} // namespace

TEST(RoundTiles, DefaultLookMakesSeventeenPixelTiles) {
    const RoundTiles tiles = RenderRoundTiles(RoundLookParams{});
    EXPECT_EQ(tiles.halfSize, 8);
    EXPECT_EQ(tiles.width, 17);
    EXPECT_EQ(tiles.height, 85);
    EXPECT_EQ(tiles.pixels.size(), 17u * 85u);
}

TEST(RoundTiles, DefaultLookPixels) {
    const RoundTiles tiles = RenderRoundTiles(RoundLookParams{});
    EXPECT_EQ(TilePixel(tiles, 0, 0, 0), MakeRgb(213, 213, 213));
    EXPECT_EQ(TilePixel(tiles, 1, 0, 0), MakeRgb(0, 62, 118));
    EXPECT_EQ(TilePixel(tiles, 4, 0, 0), MakeRgb(0, 62, 118));
    // The light lifts the blue of the pressed face past 255.
    EXPECT_EQ(TilePixel(tiles, 3, 0, 0), MakeRgb(16, 164, 255));
    // Half background, part ring, on the outer radius.
    EXPECT_EQ(TilePixel(tiles, 1, 0, -7), MakeRgb(139, 155, 175));
    for (int row = 0; row < kRoundLookCount; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(TilePixel(tiles, row, -8, -8), kWhite);
        EXPECT_EQ(TilePixel(tiles, row, 8, -8), kWhite);
        EXPECT_EQ(TilePixel(tiles, row, -8, 8), kWhite);
        EXPECT_EQ(TilePixel(tiles, row, 8, 8), kWhite);
    }
}

TEST(RoundTiles, LightFromAboveKeepsTheTileSymmetricLeftToRightOnly) {
    const RoundTiles tiles = RenderRoundTiles(RoundLookParams{});
    for (int row = 0; row < kRoundLookCount; ++row) {
        for (int dy = -8; dy <= 8; ++dy) {
            for (int dx = 1; dx <= 8; ++dx) {
                ASSERT_EQ(TilePixel(tiles, row, -dx, dy), TilePixel(tiles, row, dx, dy))
                    << "row " << row << " at " << dx << "," << dy;
            }
        }
    }
    EXPECT_NE(TilePixel(tiles, 1, 0, -3), TilePixel(tiles, 1, 0, 3));
}

TEST(RoundTiles, ChannelsAreLimitedToByteRange) {
    RoundLookParams params;
    params.borderShade = 50.0; // drives the ring weight far below zero
    const RoundTiles tiles = RenderRoundTiles(params);
    EXPECT_EQ(TilePixel(tiles, 1, 0, -7), MakeRgb(0, 0, 0));
}

TEST(RoundTiles, TileSizeFollowsBlurAndRadius) {
    struct Case {
        double blurWidth;
        double radius;
        int halfSize;
    };
    const Case cases[] = {{2.0, 7.0, 8}, {3.0, 10.0, 12}, {0.5, 1.0, 2}, {1.0, 0.25, 1}};
    for (const Case& c : cases) {
        RoundLookParams params;
        params.blurWidth = c.blurWidth;
        params.radius = c.radius;
        ASSERT_TRUE(IsValidRoundLook(params));
        const RoundTiles tiles = RenderRoundTiles(params);
        EXPECT_EQ(tiles.halfSize, c.halfSize) << c.blurWidth << " " << c.radius;
        EXPECT_EQ(tiles.width, 2 * c.halfSize + 1);
        EXPECT_EQ(tiles.height, 5 * (2 * c.halfSize + 1));
    }
}

TEST(RoundTiles, RefusesParametersThatDivideByZeroOrCannotBeSized) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        double blurWidth;
        double radius;
        double borderRatio;
        bool valid;
    };
    const Case cases[] = {
        {"defaults", 2.0, 7.0, 0.3, true},
        {"thin ring", 2.0, 7.0, 0.01, true},
        {"thick ring", 2.0, 7.0, 0.99, true},
        {"no blur", 0.0, 7.0, 0.3, false},
        {"negative blur", -2.0, 7.0, 0.3, false},
        {"no radius", 2.0, 0.0, 0.3, false},
        {"negative radius", 2.0, -7.0, 0.3, false},
        {"no ring", 2.0, 7.0, 0.0, false},
        {"ring without face", 2.0, 7.0, 1.0, false},
        {"negative ratio", 2.0, 7.0, -0.3, false},
        {"ratio above one", 2.0, 7.0, 1.5, false},
        {"blur not a number", nan, 7.0, 0.3, false},
        {"radius not a number", 2.0, nan, 0.3, false},
        {"ratio not a number", 2.0, 7.0, nan, false},
        {"infinite radius", 2.0, inf, 0.3, false},
        {"infinite blur", inf, 7.0, 0.3, false},
        {"tile too large to address", 2.0, 1e9, 0.3, false},
    };
    for (const Case& c : cases) {
        RoundLookParams params;
        params.blurWidth = c.blurWidth;
        params.radius = c.radius;
        params.borderRatio = c.borderRatio;
        EXPECT_EQ(IsValidRoundLook(params), c.valid) << c.what;
    }
}
