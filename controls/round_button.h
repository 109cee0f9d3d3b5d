#pragma once
// The owner-drawn round push button of the pages. It composes five full-size
// images (disabled, normal, latched, pressed, focused) from the look's corner
// tiles into one strip bitmap with their captions, and paints by copying one
// image of the strip. The strip is rebuilt only when the size, the caption or
// the look changes.

#include "controls/round_button_look.h"
#include "framework/controls.h"
#include "framework/scoped.h"

#include <windows.h>

#include <string>

class CRoundButton2 : public CButton {
public:
    // Rows of the strip, one image per look.
    enum Row {
        kRowDisabled = 0,
        kRowNormal = 1,
        kRowLatched = 2,
        kRowPressed = 3,
        kRowFocused = 4
    };

    CRoundButton2();
    ~CRoundButton2() override = default;

    void PreSubclassWindow() override;
    void DrawItem(DRAWITEMSTRUCT* pItem) override;

    // The page's focus notifications: mark the button as having (or no longer
    // having) the focus and repaint it. The button has already taken or given
    // up the focus when its page hears of it, so nothing else is done here.
    void ShowFocus(CWnd* pOldWnd);
    void HideFocus(CWnd* pNewWnd);
    void SetFocusLook(bool bFocusLook) { m_bFocusLook = bFocusLook; }

    void SetLook(const CRoundButtonLook& look);
    bool SetCaptionFont(const LOGFONTA* pLogFont);
    bool GetCaptionFont(LOGFONTA* pLogFont) const;
    bool SetCaptionColors(const COLORREF* pColors);
    bool GetCaptionColors(COLORREF* pColors) const;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnLButtonUp();

    // (Re)creates the strip for an item rectangle, compatible with dc.
    void ResizeStrip(HDC dc, const RECT& rect);
    // Composes the five button images from the corner tiles.
    void BuildFaces(HDC memoryDc);
    void DrawCaptions(HDC memoryDc);
    int ChooseRow(UINT itemState) const;

    RECT m_rectStrip = {0, 0, 0, 0};
    CBitmap m_bmpStrip;
    CFont m_font;
    LOGFONTA m_logFont;
    COLORREF m_textColor[kRoundLookCount];
    std::string m_strCaptionCache;
    bool m_bToggle = false;
    bool m_bSticky = false;
    bool m_bFocusLook = false;
    bool m_bLatched = false;
    bool m_bRedraw = false;
    // Whether the dialog manager counts this as the default push button: the
    // template's BS_DEFPUSHBUTTON at first, then as it moves the default.
    bool m_bDefault = false;
    CRoundButtonLook m_look;
};
