// Device contexts, drawing resources and the DPI scale.
#include <gtest/gtest.h>

#include "qaw/gdi/dc.h"
#include "qaw/gdi/dpi.h"
#include "qaw/gdi/resources.h"
#include "tests/qaw/ink.h"
#include "tests/qaw/window_fakes.h"
#include "tests/support/win/caption_font.h"
#include "tests/support/win/dialog_font.h"

namespace {

// Puts the process-wide DPI back for the tests that follow.
struct DpiTest : ::testing::Test {
    void TearDown() override { setDpi(96, 96); }
};

TEST_F(DpiTest, SnapRescaleAndZoom)
{
    struct {
        int in, out;
    } snaps[] = {{96, 96}, {97, 120}, {95, 72}, {100, 120}, {110, 96}, {168, 144}, {84, 72}, {50, 72},
        {250, 192}, {192, 192}, {193, 192}, {108, 96}};
    for (auto const& t : snaps)
        EXPECT_EQ(snapDpi(t.in), t.out) << t.in;
    struct {
        int start, zoom, out;
    } rescales[] = {{96, 2, 144}, {96, -1, 72}, {96, -3, 72}, {120, 10, 192}, {96, 0, 96}};
    for (auto const& t : rescales)
        EXPECT_EQ(rescaleDPI(t.start, t.zoom), t.out) << t.start << " " << t.zoom;
    struct {
        int current, zoom;
    } zooms[] = {{144, 2}, {72, -1}, {96, 0}, {192, 3}};
    for (auto const& t : zooms) {
        setDpi(t.current, 96);
        EXPECT_EQ(getZoom(), t.zoom) << t.current;
    }
}

TEST_F(DpiTest, ScaleTruncates)
{
    setDpi(144, 144);
    EXPECT_EQ(dpiScale(11), 16);
    EXPECT_EQ(dpiUnscale(16), 10);
    EXPECT_EQ(dpiScale(Rect(-11, 2, 11, 3)), Rect(-16, 3, 16, 4));
}

TEST_F(DpiTest, EmIsRemeasuredAfterDpiChangeAndRoundsHalvesAway)
{
    setDpi(96, 96);
    int em = emToPixels(1.0f);
    ASSERT_GT(em, 0);
    EXPECT_EQ(emToPixels(0.5f), (em + 1) / 2);
    EXPECT_EQ(emToPixels(-0.5f), -((em + 1) / 2));
    setDpi(192, 192);
    EXPECT_GT(emToPixels(1.0f), em);  // the default font grew with the DPI
}

TEST_F(DpiTest, FontIsRecreatedOnceAfterDpiChange)
{
    setDpi(96, 96);
    Reference<IFont> font = createFont(12, true, false, false, DEFAULT_CHARSET);
    ASSERT_TRUE(font);
    LOGFONTW lf;
    GetObjectW(font->getHandle(), sizeof lf, &lf);
    EXPECT_EQ(lf.lfHeight, -12);
    EXPECT_EQ(lf.lfWeight, FW_BOLD);
    setDpi(144, 144);
    HFONT h = font->getHandle();
    GetObjectW(h, sizeof lf, &lf);
    EXPECT_EQ(lf.lfHeight, -18);
    EXPECT_EQ(lf.lfWeight, FW_BOLD);
    EXPECT_EQ(font->getHandle(), h);
}

TEST(DC, SelectionsAreUndoneToTheInitialObjects)
{
    HDC screen = GetDC(nullptr);
    HDC raw = CreateCompatibleDC(screen);
    HGDIOBJ initialBrush = GetCurrentObject(raw, OBJ_BRUSH);
    HGDIOBJ initialPen = GetCurrentObject(raw, OBJ_PEN);
    {
        Reference<IDC> dc = wrapDC(nullptr, raw);
        Reference<IBrush> a = createSolidBrush(Color(255, 0, 0)), b = createSolidBrush(Color(0, 255, 0));
        EXPECT_TRUE(dc->selectBrush(a));
        EXPECT_TRUE(dc->selectBrush(b));
        EXPECT_EQ(GetCurrentObject(raw, OBJ_BRUSH), b->getHandle());
        dc->restoreObjects();
        EXPECT_EQ(GetCurrentObject(raw, OBJ_BRUSH), initialBrush);

        // save puts the originals back; restore returns to that state.
        Reference<IPen> p1 = createPen(Color(1, 2, 3)), p2 = createPen(PS_DASH, 1, Color(4, 5, 6));
        dc->selectPen(p1);
        int level = dc->save();
        EXPECT_EQ(GetCurrentObject(raw, OBJ_PEN), initialPen);
        dc->selectPen(p2);
        dc->restore(level);
        EXPECT_EQ(GetCurrentObject(raw, OBJ_PEN), initialPen);
    }
    DeleteDC(raw);
    ReleaseDC(nullptr, screen);
}

TEST(DC, TextMeasuring)
{
    Reference<IDC> dc = createScreenDC();
    ASSERT_TRUE(dc);
    dc->selectFont(getDefaultGUIFont());
    int width = -1;
    EXPECT_EQ(dc->ellipsize(string("abc"), 0, &width), string());
    EXPECT_EQ(width, 0);
    string text("Korvel");
    int full = dc->getTextSize(text).x;
    EXPECT_EQ(dc->ellipsize(text, full + 10, &width), text);
    EXPECT_EQ(width, full);
    string longText("a rather long line of text that will not fit");
    string cut = dc->ellipsize(longText, 40, &width);
    EXPECT_LT(cut.size(), longText.size());
    EXPECT_NE(cut.find("..."), string::npos);
    EXPECT_LE(width, 41);

    EXPECT_GT(dc->getCharWidth(static_cast<char>(0xE9)), 0);
    vector<int> ends;
    Point size = dc->getTextExtents(text, ends);
    ASSERT_EQ(ends.size(), text.size());
    EXPECT_EQ(ends.back(), size.x);
    EXPECT_EQ(dc->countFittingChars(text, ends[2]), 3);
}

// A UTF-8 text (a device's file name) is measured and cut as it is shown,
// with what it hides written out: a cut text is a start of the text itself
// and "...", never of the shown escapes, so that it draws again as the
// start of what was shown.
TEST(DC, UtfEightTextIsCutAsItIsShown)
{
    Reference<IDC> dc = createScreenDC();
    ASSERT_TRUE(dc);
    dc->selectFont(getDefaultGUIFont());
    dc->setUtf8Text(true);
    string name("invoice\xe2\x80\xae"
                "fdp.exe");
    string shown("invoice\\u202efdp.exe");
    dc->setUtf8Text(false);
    int plain = dc->getTextSize(shown).x;
    dc->setUtf8Text(true);
    EXPECT_EQ(dc->getTextSize(name).x, plain);
    vector<int> ends;
    dc->getTextExtents(name, ends);
    ASSERT_EQ(ends.size(), name.size());
    EXPECT_EQ(ends[7], ends[8]);  // the escape ends where its last byte does
    EXPECT_EQ(ends[9], ends.back() - dc->getTextSize("fdp.exe").x);
    int width = 0;
    EXPECT_EQ(dc->ellipsize(name, plain + 4, &width), name);
    for (int room = plain - 2; room > 20; room -= 7) {
        string cut = dc->ellipsize(name, room, &width);
        ASSERT_GE(cut.size(), 3u) << room;
        EXPECT_EQ(cut.substr(cut.size() - 3), string("...")) << room;
        string start = cut.substr(0, cut.size() - 3);
        EXPECT_EQ(name.substr(0, start.size()), start) << room;
        EXPECT_LE(width, room + 1) << room;
        EXPECT_EQ(width, dc->getTextSize(cut).x) << room;
    }
    // A ZWNJ the next letter needs goes with that letter, never left before
    // the dots, where it would show as an escape.
    string persian("\xd9\x85\xdb\x8c\xe2\x80\x8c\xd8\xae\xd9\x88\xd8\xa7\xd9\x87\xd9\x85");
    for (int room = dc->getTextSize(persian).x - 1; room > 4; --room) {
        string cut = dc->ellipsize(persian, room, &width);
        EXPECT_EQ(cut.find("\xe2\x80\x8c..."), string::npos) << room;
        EXPECT_EQ(width, dc->getTextSize(cut).x) << room;
    }
}

// A box as wide as a text's size and its trailing overhang shows all of the
// text's ink, in the widgets' fonts at each DPI, whatever its last
// character: an italic leans past the ABC widths, and at small sizes the
// bitmaps a font carries reach past the outline's black box and, in bold,
// stand further apart than the text measures.
TEST_F(DpiTest, TrailingOverhangMakesRoomForAllTheInk)
{
    struct {
        char const* name;
        IFont* (*font)();
    } const fonts[] = {
        {"plain", getDefaultGUIFont}, {"bold", getDefaultBoldFont}, {"italic", getDefaultItalicFont}};
    Color const white(255, 255, 255);
    for (int at : {72, 96, 120, 144, 192}) {
        setDpi(at, at);
        for (auto const& f : fonts) {
            Reference<IDC> screen = createScreenDC();
            Reference<IDC> dc = createCompatibleDC(screen);
            ASSERT_TRUE(dc);
            BITMAPINFO info = topDownInfo(240, 60);
            void* bits = nullptr;
            Reference<IBitmap> bitmap(
                createBitmap(CreateDIBSection(dc->getHandle(), &info, DIB_RGB_COLORS, &bits, nullptr, 0)));
            dc->selectBitmap(bitmap);
            dc->selectFont(f.font());
            dc->setBkMode(TRANSPARENT);
            for (char c = 33; c < 127; ++c) {
                string text = string("aam") + c;
                SCOPED_TRACE((text + " " + f.name + " at " + std::to_string(at).c_str() + " DPI").c_str());
                Reference<IBrush> paper(createSolidBrush(white));
                dc->fillRect(Rect(0, 0, 240, 60), paper);
                int room = dc->getTextSize(text).x + dc->getTrailingOverhang(text);
                dc->drawText(40, 10, text, room, false, true);
                GdiFlush();
                string columns;
                for (int x = 0; x < 240; ++x) {
                    bool ink = false;
                    for (int y = 0; y < 60 && !ink; ++y)
                        ink = (static_cast<uint32_t const*>(bits)[y * 240 + x] & 0xFFFFFF) != 0xFFFFFF;
                    columns += ink ? '#' : '.';
                }
                EXPECT_EQ(trimInk(columns), InkAlone(text, f.font()->getHandle()).columns);
            }
        }
    }
    Reference<IDC> dc = createScreenDC();
    EXPECT_EQ(dc->getTrailingOverhang(string()), 0);
}

TEST(DC, UnrealizedWindowMeasuresOnTheScreen)
{
    Reference<FakeWindow> w = new FakeWindow;
    Reference<IDC> dc = createWindowDC(w);
    ASSERT_TRUE(dc);
    EXPECT_EQ(dc->getWindow(), nullptr);
    EXPECT_NE(dc->getHandle(), nullptr);
}

// Measuring takes no DC of a window: one memory DC serves each measurer in
// turn, a nested measurer gets its own, and none sees what another set.
TEST(DC, MeasuringDCsMeasureAsTheScreenNestAndComeBackClean)
{
    string text("Wide WWWW and narrow iiii");
    Reference<IDC> screen = createScreenDC();
    screen->selectFont(getDefaultGUIFont());
    Point onScreen = screen->getTextSize(text);

    // Drawn on a bitmap of the screen's kind: a monochrome one gets
    // unsmoothed glyphs, whose widths may differ from those a window shows.
    auto depth = [](HDC hdc) {
        BITMAP bitmap = {};
        GetObjectA(GetCurrentObject(hdc, OBJ_BITMAP), sizeof bitmap, &bitmap);
        return int(bitmap.bmBitsPixel);
    };
    int screenDepth = GetDeviceCaps(screen->getHandle(), BITSPIXEL);
    Reference<IDC> outer = createMeasuringDC(nullptr);
    ASSERT_TRUE(outer);
    EXPECT_EQ(depth(outer->getHandle()), screenDepth);
    outer->selectFont(getDefaultGUIFont());
    {
        Reference<IDC> inner = createMeasuringDC(nullptr);
        ASSERT_TRUE(inner);
        EXPECT_EQ(depth(inner->getHandle()), screenDepth);
        EXPECT_NE(inner->getHandle(), outer->getHandle());
        inner->selectFont(getAnsiFixedFont());
        EXPECT_NE(inner->getTextSize(text), onScreen);
        SetMapMode(inner->getHandle(), MM_LOMETRIC);
        SetTextCharacterExtra(inner->getHandle(), 5);
    }
    EXPECT_EQ(outer->getTextSize(text), onScreen);
    outer = nullptr;

    Reference<IDC> next = createMeasuringDC(nullptr);
    ASSERT_TRUE(next);
    HDC h = next->getHandle();
    EXPECT_EQ(depth(h), screenDepth);
    EXPECT_EQ(GetMapMode(h), MM_TEXT);
    EXPECT_EQ(GetTextCharacterExtra(h), 0);
    EXPECT_EQ(GetCurrentObject(h, OBJ_FONT), GetStockObject(SYSTEM_FONT));
    next->selectFont(getDefaultGUIFont());
    EXPECT_EQ(next->getTextSize(text), onScreen);
}

TEST(DC, BitmapBufferIsCopiedToItsAreaOfTheTarget)
{
    Reference<IDC> screen = createScreenDC();
    Reference<IDC> target = createCompatibleDC(screen);
    Reference<IBitmap> canvas = createBitmap(CreateCompatibleBitmap(screen->getHandle(), 20, 20));
    target->selectBitmap(canvas);
    target->fillRect(Rect(0, 0, 20, 20), createSolidBrush(Color(255, 255, 255)));
    {
        // The caller draws in the target's coordinates.
        Reference<IDC> buffer = createBitmapDC(target, Rect(5, 5, 15, 15));
        buffer->fillRect(Rect(0, 0, 20, 20), createSolidBrush(Color(255, 0, 0)));
        EXPECT_EQ(GetPixel(target->getHandle(), 7, 7) & 0xFFFFFF, 0xFFFFFFu);  // not yet copied
    }
    EXPECT_EQ(GetPixel(target->getHandle(), 7, 7) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(GetPixel(target->getHandle(), 14, 14) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(GetPixel(target->getHandle(), 15, 15) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(GetPixel(target->getHandle(), 2, 2) & 0xFFFFFF, 0xFFFFFFu);

    vector<Point> points;
    points.push_back(Point(1, 1));
    vector<Color> colours;
    target->restoreObjects();
    target->getPixels(canvas, points, colours);
    ASSERT_EQ(colours.size(), 1u);
    EXPECT_EQ(colours[0], Color(255, 255, 255));
    EXPECT_EQ(target->getBitmapSize(canvas), Point(20, 20));
}

// Paints take over the last paint's buffer when it is large enough: each
// sees its own area as a fresh buffer would show it, nothing the one before
// left behind, and a paint nested in another gets a buffer of its own.
TEST(DC, AKeptBufferServesTheNextPaintAsAFreshOne)
{
    Reference<IDC> screen = createScreenDC();
    Reference<IDC> target = createCompatibleDC(screen);
    Reference<IBitmap> canvas = createBitmap(CreateCompatibleBitmap(screen->getHandle(), 40, 40));
    target->selectBitmap(canvas);
    Reference<IBrush> white = createSolidBrush(Color(255, 255, 255));
    target->fillRect(Rect(0, 0, 40, 40), white);
    HDC first = nullptr;
    {
        Reference<IDC> buffer = createBitmapDC(target, Rect(0, 0, 30, 30));
        first = buffer->getHandle();
        buffer->fillRect(Rect(0, 0, 30, 30), white);
        buffer->selectFont(getDefaultGUIFont());
        buffer->setTextColor(Color(0, 255, 0));
        buffer->offsetWindowOrigin(3, 3);
        buffer->intersectClip(Rect(0, 0, 2, 2));
    }
    Reference<IDC> buffer = createBitmapDC(target, Rect(5, 5, 15, 15));
    EXPECT_EQ(buffer->getHandle(), first);
    EXPECT_EQ(buffer->getClipBox(), Rect(5, 5, 15, 15));
    EXPECT_EQ(buffer->getTextColor(), Color(0, 0, 0));
    EXPECT_EQ(GetCurrentObject(buffer->getHandle(), OBJ_FONT), GetStockObject(SYSTEM_FONT));
    buffer->fillRect(Rect(0, 0, 40, 40), createSolidBrush(Color(255, 0, 0)));
    {
        Reference<IDC> nested = createBitmapDC(target, Rect(20, 20, 25, 25));
        EXPECT_NE(nested->getHandle(), first);
        nested->fillRect(Rect(20, 20, 25, 25), createSolidBrush(Color(0, 0, 255)));
    }
    buffer = nullptr;
    struct {
        int x, y;
        unsigned rgb;
    } const pixels[] = {{5, 5, 0x0000FFu}, {14, 14, 0x0000FFu}, {15, 15, 0xFFFFFFu}, {4, 4, 0xFFFFFFu},
        {22, 22, 0xFF0000u}, {27, 27, 0xFFFFFFu}};
    for (auto const& p : pixels)
        EXPECT_EQ(GetPixel(target->getHandle(), p.x, p.y) & 0xFFFFFF, p.rgb) << p.x << "," << p.y;
}

}  // namespace

// The test prefix has Wine's symbol font, which draws the title-bar buttons
// of top-level windows.
TEST(DC, CaptionButtonsHaveTheirSymbolFont) { EXPECT_TRUE(hasCaptionFont()); }

// The test prefix has Wine's own fonts: the widgets' dialog font is Tahoma,
// not whatever the machine's fontconfig offers in its place.
TEST(DC, TheDialogFontIsWinesTahoma) { EXPECT_EQ(dialogFontFamily(), string(kDialogFontFamily)); }
