/*
 * Runs CRoundButton2 and CRoundButtonLook on real windows and judges them mainly by their pixels.
 * The fixture shares one ButtonHost across the suite; a test adds a button with Attach, which
 * forces a paint, and then reads the strip bitmap or compares it with what the window prints.
 * RowShown turns that comparison into a row number. Expected colours come from RenderRoundTiles or
 * are written out as numbers. Child windows are destroyed after each test, while the host stays
 * for the next one.
 */
#include "controls/round_button.h"
#include "tests/controls/button_host.h"
#include "tests/controls/pixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

constexpr UINT kButtonId = 1052;
constexpr UINT kOtherId = 1054;
const RgbColor kWhite = MakeRgb(255, 255, 255);

// The button with its strip and the last item state in view.
class ProbedRoundButton : public CRoundButton2 {
public:
    void DrawItem(DRAWITEMSTRUCT* pItem) override {
        // Keeps the ODS_ flags of the latest draw, so a test can tell what Windows reported apart
        // from the row the button chose for it.
        lastItemState = pItem->itemState;
        CRoundButton2::DrawItem(pItem);
    }
    HBITMAP Strip() const { return m_bmpStrip.Get(); }
    RECT StripRect() const { return m_rectStrip; }
    void SetToggle(bool on) { m_bToggle = on; }
    void SetSticky(bool on) { m_bSticky = on; }

    UINT lastItemState = 0;
};

// One host window serves the whole suite: creating and destroying a
// top-level window costs seconds under Wine.
class RoundButtonTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_host = new ButtonHost;
        s_host->Create();
    }
    static void TearDownTestSuite() {
        delete s_host;
        s_host = nullptr;
    }
    void SetUp() override {
        // SetUpTestSuite does not look at the result of Create. A host without a window is caught
        // here, before a test body uses it.
        ASSERT_NE(m_host.m_hWnd, nullptr);
        // An earlier test may have switched the handlers off or moved the focus. Both are put
        // back, so the tests do not depend on their order.
        m_host.SetFocusHandlers(true);
        ::SetFocus(m_host.m_hWnd);
    }
    // The buttons of a test go with it.
    void TearDown() override {
        // Destroying a child changes the list of children, so the first one is fetched anew each
        // time instead of walking from sibling to sibling. The button objects local to the test
        // body have already been destructed by now.
        while (HWND child = ::GetWindow(m_host.m_hWnd, GW_CHILD)) {
            ::DestroyWindow(child);
        }
        PumpPending();
    }

    // A template-like push button of the host, subclassed as a round button
    // and painted once.
    void Attach(ProbedRoundButton& button, const char* text, int width, int height) {
        HWND hWnd = m_host.AddButton(kButtonId, text, width, height);
        // A failed ASSERT in this helper returns from Attach only; the calling test carries on.
        ASSERT_NE(hWnd, nullptr);
        ASSERT_TRUE(button.SubclassWindow(hWnd));
        Paint(button);
    }
    // UpdateWindow sends WM_PAINT straight away instead of leaving it to the queue, so the button
    // has painted by the time this returns. The pump then clears whatever else was waiting.
    static void Paint(CWnd& button) {
        ::InvalidateRect(button.m_hWnd, nullptr, TRUE);
        ::UpdateWindow(button.m_hWnd);
        PumpPending();
    }
    // The five images of the strip, row 0 first.
    static std::vector<Image> StripRows(const ProbedRoundButton& button) {
        const Image strip = ReadBitmap(button.Strip());
        // The images are stacked from top to bottom: a 60x30 button has a strip of 60x150, and row
        // 3 starts at y = 90.
        const int height = strip.height / kRoundLookCount;
        std::vector<Image> rows;
        for (int s = 0; s < kRoundLookCount; ++s) {
            rows.push_back(strip.Band(s * height, height));
        }
        return rows;
    }
    // The strip row the button paints now, or -1 when it matches none.
    static int RowShown(const ProbedRoundButton& button) {
        // The window is printed before the strip is read, so if that paint rebuilds the strip, the
        // rows compared are the new ones. A match needs the same size and the same colour at each
        // pixel, and the lowest matching row is returned.
        const Image painted = PrintClient(button.m_hWnd);
        const std::vector<Image> rows = StripRows(button);
        for (int s = 0; s < kRoundLookCount; ++s) {
            if (painted == rows[static_cast<std::size_t>(s)]) {
                return s;
            }
        }
        return -1;
    }

    static ButtonHost* s_host;
    // A fixture object is constructed for each test, after SetUpTestSuite has run, so s_host
    // already points to the host when this reference is bound.
    ButtonHost& m_host = *s_host;
};

ButtonHost* RoundButtonTest::s_host = nullptr;

TEST_F(RoundButtonTest, SubclassingTurnsAnyPushButtonIntoAnOwnerDrawnOne) {
    const DWORD kinds[] = {BS_PUSHBUTTON, BS_DEFPUSHBUTTON, BS_CHECKBOX};
    UINT id = 100;
    for (DWORD kind : kinds) {
        HWND hWnd = m_host.AddButton(id++, "E&xit", 60, 19, kind | BS_NOTIFY | BS_CENTER);
        auto button = std::make_unique<CRoundButton2>();
        ASSERT_TRUE(button->SubclassWindow(hWnd));
        // The button type is a number held in the low style bits, not a set of flags, so it is
        // masked out and compared whole. The remaining bits checked below must come through the
        // change of type untouched.
        const DWORD style = static_cast<DWORD>(::GetWindowLongA(hWnd, GWL_STYLE));
        EXPECT_EQ(style & BS_TYPEMASK, static_cast<DWORD>(BS_OWNERDRAW)) << kind;
        EXPECT_EQ(style & (BS_NOTIFY | BS_CENTER | WS_TABSTOP | WS_VISIBLE),
                  static_cast<DWORD>(BS_NOTIFY | BS_CENTER | WS_TABSTOP | WS_VISIBLE))
            << kind;
        // The dialog manager still sees a push button, the default one where
        // the template made it so.
        const LRESULT code = ::SendMessageA(hWnd, WM_GETDLGCODE, 0, 0);
        // Once the type is BS_OWNERDRAW, the style no longer tells whether the button was the
        // default one, so the answer has to reflect the kind it had before subclassing. The former
        // checkbox must answer like a push button that is not the default.
        EXPECT_EQ(code & (DLGC_BUTTON | DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON),
                  DLGC_BUTTON |
                      (kind == BS_DEFPUSHBUTTON ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON))
            << kind;
    }
}

// With room for whole corners (c = n), the strip is the tiles' nine-patch:
// corners copied, edges and centre stretched from the middle column and row.
TEST_F(RoundButtonTest, StripIsTheNinePatchOfTheCornerTiles) {
    ProbedRoundButton button;
    Attach(button, "", 60, 30);
    const RECT rect = button.StripRect();
    ASSERT_EQ(rect.right - rect.left, 60);
    ASSERT_EQ(rect.bottom - rect.top, 30);

    const RoundTiles tiles = RenderRoundTiles(RoundLookParams{});
    const int n = tiles.halfSize, m = tiles.width, w = 60, h = 30;
    // Maps a strip coordinate to a tile coordinate. If n were 8 and m 17, then for a size of 60
    // the coordinate 5 stays 5, 30 becomes the middle 8, and 59 becomes 59 - 60 + 17 = 16. The
    // same rule serves columns and rows.
    auto source = [n, m](int d, int size) { return d < n ? d : d >= size - n ? d - size + m : n; };
    const std::vector<Image> rows = StripRows(button);
    ASSERT_EQ(rows.size(), 5u);
    for (int s = 0; s < kRoundLookCount; ++s) {
        const Image& row = rows[static_cast<std::size_t>(s)];
        ASSERT_EQ(row.width, w);
        ASSERT_EQ(row.height, h);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // The tiles are stacked like the strip, so look s begins at tile row s * m.
                ASSERT_EQ(row.At(x, y), tiles.At(source(x, w), s * m + source(y, h)))
                    << "row " << s << " at " << x << "," << y;
            }
        }
    }
    // The loop compares the strip only with the tile renderer, and an error in the colours
    // themselves would show on both sides. Two centre colours are therefore also given as plain
    // numbers.
    EXPECT_EQ(rows[1].At(30, 15), MakeRgb(0, 62, 118));
    EXPECT_EQ(rows[0].At(30, 15), MakeRgb(213, 213, 213));
}

// A button smaller than two tile halves gets corners of half its width or
// height, c = min(n, W/2, H/2): the face centre spans exactly [c, size - c).
TEST_F(RoundButtonTest, SmallButtonsShrinkTheCorners) {
    struct Case {
        int width;
        int height;
        int corner;
    };
    // The height limits 40x13 (13 / 2 = 6) and 12x9 (9 / 2 = 4); the width limits 13x40 and 17x60
    // (17 / 2 = 8). Halves round down and each limiting side is odd, so exactly one centre pixel
    // is left along it: 13 - 2 * 6 = 1.
    const Case cases[] = {{40, 13, 6}, {13, 40, 6}, {15, 15, 7}, {12, 9, 4}, {17, 60, 8}};
    const RoundTiles tiles = RenderRoundTiles(RoundLookParams{});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        ProbedRoundButton button;
        Attach(button, "", c.width, c.height);
        const std::vector<Image> rows = StripRows(button);
        ASSERT_EQ(rows.size(), 5u);
        const int midX = c.width / 2, midY = c.height / 2;
        for (int s = 0; s < kRoundLookCount; ++s) {
            const Image& row = rows[static_cast<std::size_t>(s)];
            const RgbColor centre = tiles.At(tiles.halfSize, s * tiles.width + tiles.halfSize);
            for (int x = c.corner; x < c.width - c.corner; ++x) {
                EXPECT_EQ(row.At(x, midY), centre) << "row " << s << " x " << x;
            }
            for (int y = c.corner; y < c.height - c.corner; ++y) {
                EXPECT_EQ(row.At(midX, y), centre) << "row " << s << " y " << y;
            }
            // The pixels next to the span must differ from the centre. Without these four checks,
            // corners that are too small, or a row filled with the centre colour, would pass the
            // loops above.
            EXPECT_NE(row.At(c.corner - 1, midY), centre) << "row " << s;
            EXPECT_NE(row.At(c.width - c.corner, midY), centre) << "row " << s;
            EXPECT_NE(row.At(midX, c.corner - 1), centre) << "row " << s;
            EXPECT_NE(row.At(midX, c.height - c.corner), centre) << "row " << s;
            EXPECT_EQ(row.At(0, 0), kWhite);
            EXPECT_EQ(row.At(c.width - 1, 0), kWhite);
            EXPECT_EQ(row.At(0, c.height - 1), kWhite);
            EXPECT_EQ(row.At(c.width - 1, c.height - 1), kWhite);
        }
        // The next case puts a button with the same id in the same place, so this one is removed
        // first.
        button.DestroyWindow();
    }
}

TEST_F(RoundButtonTest, StateChoosesTheRow) {
    ProbedRoundButton button;
    Attach(button, "E&xit", 80, 30);
    ASSERT_EQ(RowShown(button), CRoundButton2::kRowNormal);

    ::SendMessageA(button.m_hWnd, BM_SETSTATE, TRUE, 0);
    EXPECT_EQ(RowShown(button), CRoundButton2::kRowPressed);

    // The button is still held down from the BM_SETSTATE above, so disabled and selected apply
    // together, and the disabled row has to win.
    button.EnableWindow(false);
    EXPECT_EQ(RowShown(button), CRoundButton2::kRowDisabled);
    EXPECT_EQ(button.lastItemState & (ODS_DISABLED | ODS_SELECTED),
              static_cast<UINT>(ODS_DISABLED | ODS_SELECTED));

    ::SendMessageA(button.m_hWnd, BM_SETSTATE, FALSE, 0);
    EXPECT_EQ(RowShown(button), CRoundButton2::kRowDisabled);
    button.EnableWindow(true);
    EXPECT_EQ(RowShown(button), CRoundButton2::kRowNormal);
}

TEST_F(RoundButtonTest, FocusLookFollowsThePagesNotifications) {
    ProbedRoundButton button;
    Attach(button, "E&xit", 80, 30);
    // This button is never subclassed and serves only as another place for the focus to go.
    // BS_NOTIFY is the style that makes a button report gaining and losing the focus to its
    // parent.
    HWND other = m_host.AddButton(kOtherId, "Other", 60, 19, BS_PUSHBUTTON | BS_NOTIFY);

    button.SetFocus();
    PumpPending();
    // Confirms that the focus really moved, so that a wrong row below points to the path from
    // BN_SETFOCUS through the host to ShowFocus.
    EXPECT_EQ(::GetFocus(), button.m_hWnd);
    EXPECT_EQ(RowShown(button), CRoundButton2::kRowFocused);

    // Pressed wins over the focus look.
    ::SendMessageA(button.m_hWnd, BM_SETSTATE, TRUE, 0);
    EXPECT_EQ(RowShown(button), CRoundButton2::kRowPressed);
    ::SendMessageA(button.m_hWnd, BM_SETSTATE, FALSE, 0);

    ::SetFocus(other);
    PumpPending();
    EXPECT_EQ(RowShown(button), CRoundButton2::kRowNormal);
}

TEST_F(RoundButtonTest, KeyboardFocusAloneKeepsTheNormalRow) {
    m_host.SetFocusHandlers(false);
    ProbedRoundButton button;
    Attach(button, "E&xit", 80, 30);

    button.SetFocus();
    PumpPending();
    EXPECT_EQ(RowShown(button), CRoundButton2::kRowNormal);
    // Windows did report the focus in the item state, so the normal row above shows that this flag
    // alone does not select the focused look.
    EXPECT_NE(button.lastItemState & ODS_FOCUS, 0u);
}

TEST_F(RoundButtonTest, ReleasingTheMouseLatchesToggleAndStickyButtons) {
    m_host.SetFocusHandlers(false); // a click also takes the focus
    // Client coordinates within the 80x30 buttons. Press and release share the point, because a
    // release outside the button would not count as a click.
    const LPARAM inside = MAKELPARAM(20, 10);
    auto click = [inside](HWND hWnd) {
        ::SendMessageA(hWnd, WM_LBUTTONDOWN, MK_LBUTTON, inside);
        ::SendMessageA(hWnd, WM_LBUTTONUP, 0, inside);
        PumpPending();
    };

    ProbedRoundButton plain;
    Attach(plain, "Plain", 80, 30);
    click(plain.m_hWnd);
    EXPECT_EQ(RowShown(plain), CRoundButton2::kRowNormal);
    plain.DestroyWindow();

    ProbedRoundButton toggle;
    toggle.SetToggle(true);
    Attach(toggle, "Toggle", 80, 30);
    click(toggle.m_hWnd);
    EXPECT_EQ(RowShown(toggle), CRoundButton2::kRowLatched);
    click(toggle.m_hWnd);
    EXPECT_EQ(RowShown(toggle), CRoundButton2::kRowNormal);
    toggle.DestroyWindow();

    ProbedRoundButton sticky;
    sticky.SetSticky(true);
    Attach(sticky, "Sticky", 80, 30);
    click(sticky.m_hWnd);
    // The second click is what tells the two kinds apart: two clicks bring the toggle button back
    // to normal, while the sticky one stays latched.
    click(sticky.m_hWnd);
    EXPECT_EQ(RowShown(sticky), CRoundButton2::kRowLatched);
}

// A marker painted into the strip survives a repaint that only copies, and
// disappears when the strip is built again.
TEST_F(RoundButtonTest, CaptionChangeRebuildsTheStripButEnableChangeDoesNot) {
    ProbedRoundButton button;
    Attach(button, "E&xit", 80, 30);
    const RgbColor marker = MakeRgb(255, 0, 255);
    const int mx = 10, my = 15; // in the face, left of the caption
    auto mark = [&] {
        ScopedMemoryDc dc(::CreateCompatibleDC(nullptr));
        // The selection ends with the lambda. A bitmap can be selected into only one device
        // context at a time, and the button needs its strip again for the next paint.
        ScopedSelect select(dc, button.Strip());
        ::SetPixel(dc, mx, my, marker);          // row 0
        ::SetPixel(dc, mx, my + 30 * 3, marker); // row 3
    };

    mark();
    // The disabled and the pressed look use the two marked rows, so a marker in the printed window
    // proves that the row was copied from the existing strip. For the 30 pixel high button the
    // marks lie at y = 15 and y = 105.
    button.EnableWindow(false);
    Image painted = PrintClient(button.m_hWnd);
    EXPECT_EQ(painted.At(mx, my), marker);

    ::SendMessageA(button.m_hWnd, BM_SETSTATE, TRUE, 0);
    button.EnableWindow(true);
    painted = PrintClient(button.m_hWnd);
    EXPECT_EQ(painted.At(mx, my), marker);
    ::SendMessageA(button.m_hWnd, BM_SETSTATE, FALSE, 0);

    const Image exitRow = StripRows(button)[1];
    button.SetWindowText("< &Back");
    Paint(button);
    painted = PrintClient(button.m_hWnd);
    // Both comparisons are needed: the first shows that the old caption is gone, the second that
    // the window paints from the strip as it is now.
    EXPECT_NE(painted, exitRow);
    EXPECT_EQ(painted, StripRows(button)[1]);
    EXPECT_NE(StripRows(button)[0].At(mx, my), marker);
    EXPECT_NE(StripRows(button)[3].At(mx, my), marker);
}

TEST_F(RoundButtonTest, SizeChangeRebuildsTheStrip) {
    ProbedRoundButton button;
    Attach(button, "E&xit", 80, 30);
    ::SetWindowPos(button.m_hWnd, nullptr, 0, 0, 100, 24,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    Paint(button);
    const RECT rect = button.StripRect();
    EXPECT_EQ(rect.right - rect.left, 100);
    EXPECT_EQ(rect.bottom - rect.top, 24);
    // RowShown compares sizes too, so a strip left at 80x30 could not match the 100x24 window and
    // would give -1.
    EXPECT_EQ(RowShown(button), CRoundButton2::kRowNormal);
}

// The caption: one line, centred both ways, the ampersand shown as an
// underlined x rather than printed.
TEST_F(RoundButtonTest, ExitCaptionIsCentredWithTheXUnderlined) {
    const int w = 80, h = 30;
    // Each caption gets a fresh button of the same size, so the rows differ only by their text.
    auto normalRow = [&](const char* text) {
        ProbedRoundButton button;
        Attach(button, text, w, h);
        Image row = StripRows(button)[1];
        button.DestroyWindow();
        return row;
    };
    const Image blank = normalRow("");
    const Image plain = normalRow("Exit");
    const Image marked = normalRow("E&xit");

    // The face is the same in both images, so what differs is the ink of the caption.
    const RECT ink = DifferenceBox(blank, plain);
    ASSERT_FALSE(::IsRectEmpty(&ink));
    // Right is exclusive, so ink from 28 to 52 has its middle at 40, which is w / 2. Letters need
    // not sit in the middle of their line height, so the vertical tolerance is wider.
    EXPECT_NEAR((ink.left + ink.right) / 2.0, w / 2.0, 1.5);
    EXPECT_NEAR((ink.top + ink.bottom) / 2.0, h / 2.0, 3.0);
    EXPECT_LT(ink.bottom - ink.top, 16);

    const RECT markedInk = DifferenceBox(blank, marked);
    // A printed ampersand would make the centred text wider and move both edges.
    EXPECT_EQ(markedInk.left, ink.left);
    EXPECT_EQ(markedInk.right, ink.right);

    // The two captions differ only in the mark, so this box holds just the underline. With ink
    // from 28 to 52 a quarter is 6, and the line must lie strictly between 34 and 46, clear of the
    // outer letters.
    const RECT underline = DifferenceBox(plain, marked);
    ASSERT_FALSE(::IsRectEmpty(&underline));
    EXPECT_GE(underline.top, ink.bottom - 1);
    EXPECT_LE(underline.bottom - underline.top, 2);
    EXPECT_GT(underline.left, ink.left + (ink.right - ink.left) / 4);
    EXPECT_LT(underline.right, ink.right - (ink.right - ink.left) / 4);
}

TEST_F(RoundButtonTest, AccessorsRefuseNullAndRebuildWithWhatTheyAreGiven) {
    ProbedRoundButton button;
    Attach(button, "E&xit", 80, 30);
    EXPECT_FALSE(button.SetCaptionFont(nullptr));
    EXPECT_FALSE(button.GetCaptionFont(nullptr));
    EXPECT_FALSE(button.SetCaptionColors(nullptr));
    EXPECT_FALSE(button.GetCaptionColors(nullptr));

    LOGFONTA font = {};
    ASSERT_TRUE(button.GetCaptionFont(&font));
    EXPECT_EQ(font.lfHeight, 16);
    EXPECT_EQ(font.lfWeight, 700);
    EXPECT_EQ(font.lfQuality, ANTIALIASED_QUALITY);
    EXPECT_STREQ(font.lfFaceName, "Arial");

    // The colour calls take a bare pointer without a length, so the array must have room for all
    // five colours.
    COLORREF colors[5];
    ASSERT_TRUE(button.GetCaptionColors(colors));
    EXPECT_TRUE(
        std::all_of(colors, colors + 5, [](COLORREF c) { return c == RGB(255, 255, 255); }));

    // Black captions: the caption's ink turns black in every row.
    const Image before = StripRows(button)[1];
    // Zero is RGB(0, 0, 0), so the empty initializer makes all five entries black.
    const COLORREF black[5] = {};
    ASSERT_TRUE(button.SetCaptionColors(black));
    Paint(button);
    const Image after = StripRows(button)[1];
    EXPECT_NE(before, after);
    EXPECT_NE(std::find(after.pixels.begin(), after.pixels.end(), MakeRgb(0, 0, 0)),
              after.pixels.end());

    // A bigger caption font draws a taller caption.
    const Image blank = [&] {
        // This button lies over the first one, which still exists. That does no harm, because the
        // images compared here come from the strips and not from the screen.
        ProbedRoundButton empty;
        Attach(empty, "", 80, 30);
        Image row = StripRows(empty)[1];
        empty.DestroyWindow();
        return row;
    }();
    const RECT small = DifferenceBox(blank, after);
    // The other fields still hold what GetCaptionFont returned, so only the height changes.
    font.lfHeight = 24;
    ASSERT_TRUE(button.SetCaptionFont(&font));
    Paint(button);
    const RECT large = DifferenceBox(blank, StripRows(button)[1]);
    EXPECT_GT(large.bottom - large.top, small.bottom - small.top);
    LOGFONTA stored = {};
    ASSERT_TRUE(button.GetCaptionFont(&stored));
    EXPECT_EQ(stored.lfHeight, 24);
}

TEST_F(RoundButtonTest, LookRefusesBadParamsAndANewLookRepaints) {
    CRoundButtonLook look;
    RoundLookParams params;
    ASSERT_TRUE(look.GetParams(&params));
    EXPECT_FALSE(look.GetParams(nullptr));
    EXPECT_FALSE(look.SetParams(nullptr));

    RoundLookParams bad = params;
    bad.radius = 0.0;
    // This colour is acceptable in itself but travels with a refused radius. Finding the old
    // colour in kept below shows that a refused set is not stored in part.
    bad.faceColor[1] = MakeRgb(200, 0, 0);
    EXPECT_FALSE(look.SetParams(&bad));
    bad = params;
    bad.borderRatio = 1.0;
    EXPECT_FALSE(look.SetParams(&bad));
    RoundLookParams kept;
    ASSERT_TRUE(look.GetParams(&kept));
    // Exact comparison of doubles is right here, because the values are only stored and read back,
    // not calculated.
    EXPECT_EQ(kept.radius, 7.0);
    EXPECT_EQ(kept.borderRatio, 0.3);
    EXPECT_EQ(kept.faceColor[1], MakeRgb(0, 38, 72));

    RoundLookParams red = params;
    red.faceColor[1] = MakeRgb(100, 0, 0);
    ASSERT_TRUE(look.SetParams(&red));

    ProbedRoundButton button;
    Attach(button, "", 60, 30);
    // The changed look has not been given to this button yet, so it shows the default face: 38 *
    // 1.64 is about 62 and 72 * 1.64 about 118.
    EXPECT_EQ(StripRows(button)[1].At(30, 15), MakeRgb(0, 62, 118));
    button.SetLook(look);
    Paint(button);
    // 100 lit by the light spot above: 100 * 1.64.
    EXPECT_EQ(StripRows(button)[1].At(30, 15), MakeRgb(164, 0, 0));
}

} // namespace
