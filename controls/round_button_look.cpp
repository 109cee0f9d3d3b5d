/*
 * Keeps the parameters of a look and turns them into a bitmap of corner tiles on demand. Changing
 * the parameters only marks the tiles stale; the next GetCornerTiles renders them, and later calls
 * return the same bitmap. The edge size comes from that rendering too, so it lags behind the
 * parameters until then.
 */
#include "controls/round_button_look.h"

#include <vector>

CRoundButtonLook& CRoundButtonLook::operator=(const CRoundButtonLook& other) {
    if (this != &other) {
        m_params = other.m_params;
        m_bTilesValid = false;
    }
    return *this;
}

bool CRoundButtonLook::SetParams(const RoundLookParams* params) {
    if (params == nullptr || !IsValidRoundLook(*params)) {
        return false;
    }
    m_params = *params;
    m_bTilesValid = false;
    return true;
}

bool CRoundButtonLook::GetParams(RoundLookParams* params) const {
    if (params == nullptr) {
        return false;
    }
    *params = m_params;
    return true;
}

HBITMAP CRoundButtonLook::GetCornerTiles(HDC dc) {
    if (!m_bTilesValid) {
        RenderCornerTiles(dc);
        m_bTilesValid = true;
    }
    // The bitmap stays owned by m_bmpTiles, and the next rendering replaces it, so callers should
    // not keep the handle.
    return m_bmpTiles.Get();
}

bool CRoundButtonLook::RenderCornerTiles(HDC dc) {
    ScopedMemoryDc memory(::CreateCompatibleDC(dc));
    if (!memory.IsValid()) {
        return false;
    }
    const RoundTiles tiles = RenderRoundTiles(m_params);
    m_sizeEdge = {tiles.halfSize, tiles.halfSize};
    m_bmpTiles.Reset(::CreateCompatibleBitmap(dc, tiles.width, tiles.height));
    if (!m_bmpTiles.IsValid()) {
        return false;
    }

    // 32-bit top-down DIB pixels are blue, green, red, unused.
    std::vector<DWORD> bits(tiles.pixels.size());
    for (std::size_t i = 0; i < bits.size(); ++i) {
        const RgbColor c = tiles.pixels[i];
        // Red 255, green 128, blue 0 becomes 0x00FF8000.
        bits[i] = static_cast<DWORD>(BlueOf(c) | (GreenOf(c) << 8) | (RedOf(c) << 16));
    }
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = tiles.width;
    // The negative height declares the first row as the top one; a positive height would turn the
    // tiles upside down.
    info.bmiHeader.biHeight = -tiles.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;

    ScopedSelect select(memory, m_bmpTiles);
    return ::StretchDIBits(memory, 0, 0, tiles.width, tiles.height, 0, 0, tiles.width, tiles.height,
                           bits.data(), &info, DIB_RGB_COLORS, SRCCOPY) != 0;
}
