#pragma once
// Real pixels read back from GDI: bitmaps and what a window paints.

#include "portable/round_tiles.h"

#include <windows.h>

#include <ostream>
#include <vector>

struct Image {
    int width = 0;
    int height = 0;
    std::vector<RgbColor> pixels; // top row first

    RgbColor At(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
    // Rows y0 .. y0 + rows - 1.
    Image Band(int y0, int rows) const;
    bool operator==(const Image& other) const {
        return width == other.width && height == other.height && pixels == other.pixels;
    }
    bool operator!=(const Image& other) const { return !(*this == other); }
};

// Test failures name the size, not every pixel.
inline void PrintTo(const Image& image, std::ostream* out) {
    *out << image.width << "x" << image.height << " image";
}

// The pixels of a bitmap that is not selected into any device context.
Image ReadBitmap(HBITMAP bitmap);
// What the window paints into its client area (WM_PRINTCLIENT).
Image PrintClient(HWND window);

// Bounding box of the pixels in which two images of one size differ; empty
// when they are equal.
RECT DifferenceBox(const Image& a, const Image& b);
