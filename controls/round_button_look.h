#pragma once
// The look of a round button: its shape, shading and colours, and the corner
// tiles rendered from them once, as a bitmap in the format of the strip.

#include "framework/scoped.h"
#include "portable/round_tiles.h"

#include <windows.h>

class CRoundButtonLook {
public:
    CRoundButtonLook() = default;
    // A copy takes the parameters; its tiles are rendered again when needed.
    CRoundButtonLook(const CRoundButtonLook& other) : m_params(other.m_params) {}
    CRoundButtonLook& operator=(const CRoundButtonLook& other);

    // Takes a copy of *params; false, and nothing changes, for null or for
    // parameters the tiles cannot be rendered from.
    bool SetParams(const RoundLookParams* params);
    bool GetParams(RoundLookParams* params) const;

    // The tiles, rendered on first use in the format of dc.
    HBITMAP GetCornerTiles(HDC dc);
    // (n, n): half the tile size of the last rendering.
    SIZE GetEdgeSize() const { return m_sizeEdge; }

private:
    bool RenderCornerTiles(HDC dc);

    bool m_bTilesValid = false;
    SIZE m_sizeEdge = {0, 0};
    CBitmap m_bmpTiles;
    RoundLookParams m_params;
};
