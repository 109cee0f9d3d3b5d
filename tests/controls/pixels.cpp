/*
 * Copies GDI pixels into Image values that tests can compare. Both readers describe the same
 * 32-bit top-down layout and hand the result to FromDib: one reads an existing bitmap, the other
 * has the window paint into a DIB section. When the bitmap cannot be read or the drawing surface
 * cannot be made, the caller gets a 0x0 image.
 */
#include "tests/controls/pixels.h"

#include "framework/scoped.h"

#include <algorithm>

namespace {

BITMAPINFO TopDown32(int width, int height) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    // A negative height makes the DIB top-down, so the first DWORD is the top left pixel, the
    // order in which Image::At counts.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

// 32-bit DIB pixels are blue, green, red, unused.
Image FromDib(const DWORD* bits, int width, int height) {
    Image image;
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        const DWORD v = bits[i];
        // 0x00123456 becomes red 0x12, green 0x34, blue 0x56. The top byte is dropped, so it
        // cannot make equal colours differ.
        image.pixels[i] = MakeRgb((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    }
    return image;
}

} // namespace

Image Image::Band(int y0, int rows) const {
    Image band;
    band.width = width;
    band.height = rows;
    // Rows lie end to end: Band(30, 30) of a 60 wide image copies pixels 1800 to 3599. The caller
    // keeps y0 + rows within the height.
    const auto first = pixels.begin() + static_cast<std::ptrdiff_t>(y0) * width;
    band.pixels.assign(first, first + static_cast<std::ptrdiff_t>(rows) * width);
    return band;
}

Image ReadBitmap(HBITMAP bitmap) {
    BITMAP bm = {};
    if (::GetObjectA(bitmap, sizeof(bm), &bm) == 0) {
        return Image{};
    }
    BITMAPINFO info = TopDown32(bm.bmWidth, bm.bmHeight);
    std::vector<DWORD> bits(static_cast<std::size_t>(bm.bmWidth) *
                            static_cast<std::size_t>(bm.bmHeight));
    HDC screen = ::GetDC(nullptr);
    const int lines = ::GetDIBits(screen, bitmap, 0, static_cast<UINT>(bm.bmHeight), bits.data(),
                                  &info, DIB_RGB_COLORS);
    ::ReleaseDC(nullptr, screen);
    if (lines != bm.bmHeight) {
        return Image{};
    }
    return FromDib(bits.data(), bm.bmWidth, bm.bmHeight);
}

Image PrintClient(HWND window) {
    RECT client;
    ::GetClientRect(window, &client);
    const int width = client.right;
    const int height = client.bottom;
    BITMAPINFO info = TopDown32(width, height);
    void* bits = nullptr;
    CBitmap dib(::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    ScopedMemoryDc dc(::CreateCompatibleDC(nullptr));
    if (!dib.IsValid() || !dc.IsValid()) {
        return Image{};
    }
    {
        ScopedSelect select(dc, dib);
        ::SendMessageA(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc.Get()), PRF_CLIENT);
        ::GdiFlush();
    }
    return FromDib(static_cast<const DWORD*>(bits), width, height);
}

RECT DifferenceBox(const Image& a, const Image& b) {
    // The box starts inside out, so the first difference sets all four sides. Right and bottom are
    // exclusive: a single difference at (3, 4) gives {3, 4, 4, 5}, and right stays 0 only when
    // nothing differs.
    RECT box = {a.width, a.height, 0, 0};
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            if (a.At(x, y) != b.At(x, y)) {
                box.left = std::min<LONG>(box.left, x);
                box.top = std::min<LONG>(box.top, y);
                box.right = std::max<LONG>(box.right, x + 1);
                box.bottom = std::max<LONG>(box.bottom, y + 1);
            }
        }
    }
    if (box.right == 0) {
        ::SetRectEmpty(&box);
    }
    return box;
}
