/*
 * Paints a push button by copying one row of a prepared strip bitmap, and keeps the states that
 * choose the row. DrawItem is the hub: it recreates the strip when the item rectangle changed or a
 * setter raised m_bRedraw, lets BuildFaces and then DrawCaptions fill it, and copies the row
 * ChooseRow picks. The setters for look, font and colours do not paint; their effect shows at the
 * next DrawItem. WindowProc updates the latch and answers the dialog manager in the push button's
 * place.
 */
#include "controls/round_button.h"

#include <algorithm>
#include <cstring>

namespace {

LOGFONTA DefaultCaptionFont() {
    LOGFONTA font = {};
    // A positive height asks for a cell of 16 units including internal leading; a negative one
    // would give the character height.
    font.lfHeight = 16;
    font.lfWeight = FW_BOLD;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfOutPrecision = OUT_DEFAULT_PRECIS;
    font.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    font.lfQuality = ANTIALIASED_QUALITY;
    font.lfPitchAndFamily = 0;
    std::strcpy(font.lfFaceName, "Arial");
    return font;
}

int Width(const RECT& rect) {
    return rect.right - rect.left;
}
int Height(const RECT& rect) {
    return rect.bottom - rect.top;
}

} // namespace

CRoundButton2::CRoundButton2() : m_logFont(DefaultCaptionFont()) {
    m_font.Reset(::CreateFontIndirectA(&m_logFont));
    std::fill(std::begin(m_textColor), std::end(m_textColor), RGB(255, 255, 255));
}

void CRoundButton2::PreSubclassWindow() {
    // Whatever kind of push button the template made, we draw it ourselves.
    LONG style = ::GetWindowLongA(m_hWnd, GWL_STYLE);
    // Read before BS_OWNERDRAW goes in: both styles share the BS_TYPEMASK bits, so the default
    // mark is gone afterwards.
    m_bDefault = (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
    ::SetWindowLongA(m_hWnd, GWL_STYLE, (style & ~BS_TYPEMASK) | BS_OWNERDRAW);
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    CButton::PreSubclassWindow();
}

void CRoundButton2::DrawItem(DRAWITEMSTRUCT* pItem) {
    HDC dc = pItem->hDC;
    const RECT& item = pItem->rcItem;
    bool redraw = !::EqualRect(&m_rectStrip, &item) || m_bRedraw;
    if (redraw) {
        ResizeStrip(dc, item);
        m_bRedraw = false;
    }
    if (!m_bmpStrip.IsValid()) {
        return;
    }

    ScopedMemoryDc memory(::CreateCompatibleDC(dc));
    if (!memory.IsValid()) {
        return;
    }
    ScopedSelect strip(memory, m_bmpStrip);

    std::string caption = GetWindowText();
    // A new caption keeps the strip's size and needs only new contents; BuildFaces paints over the
    // old text.
    if (caption != m_strCaptionCache) {
        redraw = true;
    }
    m_strCaptionCache = caption;
    if (redraw) {
        BuildFaces(memory);
        DrawCaptions(memory);
    }

    // The rows lie one below the other: on a button 30 pixels high, the pressed look (row 3) is
    // copied from y = 90.
    const int height = Height(m_rectStrip);
    ::BitBlt(dc, item.left, item.top, Width(m_rectStrip), height, memory, 0,
             ChooseRow(pItem->itemState) * height, SRCCOPY);
}

// The first match wins: a disabled button looks disabled even while latched, and a latched one
// does not show the focus. The focused look follows m_bFocusLook, not the ODS_FOCUS bit.
int CRoundButton2::ChooseRow(UINT itemState) const {
    if (itemState & ODS_DISABLED) {
        return kRowDisabled;
    }
    if (itemState & ODS_SELECTED) {
        return kRowPressed;
    }
    if (m_bLatched) {
        return kRowLatched;
    }
    if (m_bFocusLook) {
        return kRowFocused;
    }
    return kRowNormal;
}

void CRoundButton2::ResizeStrip(HDC dc, const RECT& rect) {
    m_bmpStrip.Reset(::CreateCompatibleBitmap(dc, Width(rect), kRoundLookCount * Height(rect)));
    // After a failure the empty rectangle differs from that of a visible item, so the next
    // DrawItem tries again.
    if (m_bmpStrip.IsValid()) {
        m_rectStrip = rect;
    } else {
        ::SetRectEmpty(&m_rectStrip);
    }
}

// Expects the strip to be selected into memoryDc already: the tiles are created compatible with
// that DC, and a fresh memory DC would make them monochrome. GetCornerTiles also has to run before
// GetEdgeSize, because the rendering sets that size.
void CRoundButton2::BuildFaces(HDC memoryDc) {
    HBITMAP tileBitmap = m_look.GetCornerTiles(memoryDc);
    ScopedMemoryDc tiles(::CreateCompatibleDC(memoryDc));
    if (!tiles.IsValid()) {
        return;
    }
    ScopedSelect select(tiles, tileBitmap);

    const int n = m_look.GetEdgeSize().cx;
    const int m = 2 * n + 1;
    const int w = Width(m_rectStrip);
    const int h = Height(m_rectStrip);
    // A tile is read as 2n + 1 pixels square: corners of n pixels around one middle row and
    // column, which are stretched into the edges and the centre. c is the corner as drawn, limited
    // so that opposite corners never overlap. With n = 20 on a button of 100 by 30, c = min(20,
    // 50, 15) = 15; the left and right edges then have no height left.
    const int c = std::min(n, std::min(w / 2, h / 2));

    auto copy = [&](int x, int y, int cx, int cy, int sx, int sy, int scx, int scy) {
        ::StretchBlt(memoryDc, x, y, cx, cy, tiles, sx, sy, scx, scy, SRCCOPY);
    };
    // Tiles and strip stack the looks in the same order. With m = 41 and h = 30, look 2 is read
    // from tile row 82 on and drawn from strip row 60 on.
    for (int s = 0; s < kRoundLookCount; ++s) {
        const int y0 = s * h;
        const int t0 = s * m;
        copy(0, y0, c, c, 0, t0, n, n);                         // top-left corner
        copy(0, y0 + h - c, c, c, 0, t0 + m - n, n, n);         // bottom-left corner
        copy(w - c, y0, c, c, m - n, t0, n, n);                 // top-right corner
        copy(w - c, y0 + h - c, c, c, m - n, t0 + m - n, n, n); // bottom-right corner
        copy(c, y0, w - 2 * c, c, n, t0, 1, n);                 // top edge
        copy(c, y0 + h - c, w - 2 * c, c, n, t0 + m - n, 1, n); // bottom edge
        copy(0, y0 + c, c, h - 2 * c, 0, t0 + n, n, 1);         // left edge
        copy(w - c, y0 + c, c, h - 2 * c, m - n, t0 + n, n, 1); // right edge
        copy(c, y0 + c, w - 2 * c, h - 2 * c, n, t0 + n, 1, 1); // centre
    }
}

// Runs after BuildFaces, which would otherwise cover the text; the transparent background lets the
// face show through.
void CRoundButton2::DrawCaptions(HDC memoryDc) {
    const int oldMode = ::SetBkMode(memoryDc, TRANSPARENT);
    const COLORREF oldColor = ::SetTextColor(memoryDc, RGB(0, 0, 0));
    // Put back at the end, since a font must not be deleted while a DC holds it and SetCaptionFont
    // may replace m_font.
    HGDIOBJ oldFont = ::SelectObject(memoryDc, m_font);
    const std::string caption = GetWindowText();
    const int height = Height(m_rectStrip);
    for (int s = 0; s < kRoundLookCount; ++s) {
        ::SetTextColor(memoryDc, m_textColor[s]);
        // The item rectangle moved down by s rows: from (0, 0, 100, 30), look 2 gets the rows 60
        // to 90.
        RECT rect = {m_rectStrip.left, m_rectStrip.top + s * height, m_rectStrip.right,
                     m_rectStrip.bottom + s * height};
        ::DrawTextA(memoryDc, caption.c_str(), -1, &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    ::SelectObject(memoryDc, oldFont);
    ::SetBkMode(memoryDc, oldMode);
    ::SetTextColor(memoryDc, oldColor);
}

void CRoundButton2::ShowFocus(CWnd*) {
    Invalidate(true);
    SetFocusLook(true);
}

void CRoundButton2::HideFocus(CWnd*) {
    Invalidate(true);
    SetFocusLook(false);
}

void CRoundButton2::SetLook(const CRoundButtonLook& look) {
    m_look = look;
    m_bRedraw = true;
}

bool CRoundButton2::SetCaptionFont(const LOGFONTA* pLogFont) {
    if (pLogFont == nullptr) {
        return false;
    }
    // Created before anything is replaced, so a failure leaves the old font, its description and
    // the strip untouched.
    HFONT font = ::CreateFontIndirectA(pLogFont);
    if (font == nullptr) {
        return false;
    }
    m_font.Reset(font);
    m_logFont = *pLogFont;
    m_bRedraw = true;
    return true;
}

bool CRoundButton2::GetCaptionFont(LOGFONTA* pLogFont) const {
    if (pLogFont == nullptr) {
        return false;
    }
    *pLogFont = m_logFont;
    return true;
}

// pColors must point to kRoundLookCount colours in the order of Row, so index 3 colours the
// pressed caption.
bool CRoundButton2::SetCaptionColors(const COLORREF* pColors) {
    if (pColors == nullptr) {
        return false;
    }
    std::copy(pColors, pColors + kRoundLookCount, m_textColor);
    m_bRedraw = true;
    return true;
}

bool CRoundButton2::GetCaptionColors(COLORREF* pColors) const {
    if (pColors == nullptr) {
        return false;
    }
    std::copy(std::begin(m_textColor), std::end(m_textColor), pColors);
    return true;
}

LRESULT CRoundButton2::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_LBUTTONUP:
        // The latch changes before the base class handles the release, so code that runs from
        // there on finds the new state.
        OnLButtonUp();
        break;
    case WM_GETDLGCODE:
        // Owner drawing hides the push button from the dialog manager. Answer
        // as a push button does, and as the default one while focused, so that
        // Enter presses the focused button and the page's default only when
        // no button has the focus.
        return DLGC_BUTTON |
               (m_bDefault || ::GetFocus() == m_hWnd ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
    case BM_SETSTYLE:
        // The dialog manager moves the default style between push buttons;
        // this button keeps drawing its own look.
        m_bDefault = (wParam & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
        if (lParam != 0) {
            Invalidate(false);
        }
        // Not passed on: the standard button would take over the new style and lose BS_OWNERDRAW.
        return 0;
    }
    return CButton::WindowProc(message, wParam, lParam);
}

// Sticky wins over toggle: with both set, a latched button is released and at once latched again.
// With neither set, a click leaves the latch alone.
void CRoundButton2::OnLButtonUp() {
    if (m_bToggle) {
        m_bLatched = !m_bLatched;
    }
    if (m_bSticky) {
        m_bLatched = true;
    }
}
