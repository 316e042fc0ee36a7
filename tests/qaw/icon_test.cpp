/*
 * Checks how icons and cursors are made and which handle answers a requested size: icons painted
 * on demand, built from given handles, cut from PNG sheets or converted from palette bitmaps, and
 * the drag cursor. The sheet tests compute their expected pixels with the same function that
 * filled the sheet, and read the real ones back from the icon's bitmaps through GDI. Loaded sheets
 * outlive a call, so the sheet fixture releases them before and after each test.
 */
#include "qaw/gdi/icon.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <windows.h>

#include <string>
#include <vector>

#include "core/paths.h"
#include "qaw/gdi/cursor.h"
#include "qaw/widget/art.h"
#include "tests/qaw/window_picture.h"
#include "tests/support/log_capture.h"
#include "tests/support/png_maker.h"
#include "tests/support/tempfolder.h"

namespace {

using namespace pngmaker;

// The sheet's pixel at (x, y): R, G, B from the position, A varying.
unsigned char channel(unsigned x, unsigned y, int c)
{
    switch (c) {
    case 0:
        // The cast wraps at 256: x = 100, y = 0 gives 300, stored as 44.
        return (unsigned char)(x * 3 + y);
    case 1:
        return (unsigned char)(y * 5);
    case 2:
        return (unsigned char)(x ^ y);
    default:
        // Fully transparent where x + y is a multiple of 7, opaque elsewhere, so any icon cut from
        // the sheet has both kinds of pixel: (17, 18) is clear, (16, 16) is not.
        return (x + y) % 7 == 0 ? 0 : 255;
    }
}

bool writeSheet(std::string const& path, unsigned width, unsigned height)
{
    Bytes raw;
    for (unsigned y = 0; y < height; ++y) {
        // Every PNG scanline starts with its filter type, and 0 means the bytes are stored
        // unfiltered. A row therefore takes 1 + 4 * width bytes.
        raw.push_back(0);
        for (unsigned x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c)
                raw.push_back(channel(x, y, c));
    }
    Bytes file = png(width, height, raw);
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    fwrite(file.data(), 1, file.size(), f);
    return fclose(f) == 0;
}

// The colour (B, G, R per pixel, alpha dropped) or mask bitmap of an icon.
std::vector<unsigned> iconPixels(HICON icon, bool mask, int* sizeOut = nullptr)
{
    ICONINFO ii;
    std::vector<unsigned> out;
    // On failure the result is empty and sizeOut stays untouched, which is why iconWidth starts
    // from 0.
    if (!GetIconInfo(icon, &ii))
        return out;
    BITMAP bm;
    // A monochrome icon has no colour bitmap, so the mask gives the size. Only the width is used,
    // because such a mask is twice as high, with the AND and XOR parts stacked.
    GetObjectA(ii.hbmColor ? ii.hbmColor : ii.hbmMask, sizeof bm, &bm);
    int size = bm.bmWidth;
    BITMAPINFO info = topDownInfo(size, size);
    out.resize((size_t)size * size);
    HDC screen = GetDC(nullptr);
    // The one-bit mask is converted to full pixels on the way: a set bit, which is transparent,
    // reads as white and a clear bit as 0.
    GetDIBits(screen, mask ? ii.hbmMask : ii.hbmColor, 0, size, out.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    for (unsigned& p : out)
        p &= 0xFFFFFF;
    // GetIconInfo makes new bitmaps for the caller, who has to delete them.
    if (ii.hbmColor)
        DeleteObject(ii.hbmColor);
    if (ii.hbmMask)
        DeleteObject(ii.hbmMask);
    if (sizeOut)
        *sizeOut = size;
    return out;
}

HICON plainIcon()
{
    // Every call creates a separate icon, so comparing handles is enough to tell which slot was
    // chosen.
    BYTE andMask[4] = {0, 0, 0, 0}, xorMask[4] = {0, 0, 0, 0};
    return CreateIcon(nullptr, 1, 1, 1, 1, andMask, xorMask);
}

// The painter is a plain function without a state of its own, so it records its calls here. The
// test clears the list before it starts.
std::vector<int> paintedSizes;

void recordingPainter(ArtCanvas& canvas, int)
{
    paintedSizes.push_back(canvas.size);
    canvas.fill(0, 0, canvas.size, canvas.size, 0xFF336699u);
}

int iconWidth(HICON icon)
{
    int size = 0;
    iconPixels(icon, false, &size);
    return size;
}

// Each handle of a painted icon costs the window system several round trips:
// a size is painted when it is first asked for, and only once.
TEST(Icons, PaintedIconsPaintEachSizeWhenFirstAskedFor)
{
    paintedSizes.clear();
    Reference<IIcon> icon = createPaintedIcon(recordingPainter, 0);
    EXPECT_TRUE(paintedSizes.empty());
    HICON h24 = icon->getHandle(24);
    ASSERT_NE(h24, nullptr);
    EXPECT_EQ(iconWidth(h24), 24);
    // 22 is served by the 24 handle, and the list checked next shows that nothing was painted
    // again.
    EXPECT_EQ(icon->getHandle(22), h24);
    EXPECT_EQ(paintedSizes, std::vector<int> {24});
    HICON h16 = icon->getSmallHandle();
    EXPECT_EQ(iconWidth(h16), 16);
    EXPECT_EQ(icon->getHandle(8), h16);

    // The disabled icon is made once and paints nothing until a size is asked of it. Its size 32
    // then goes through the same painter and adds the third entry.
    IIcon* grey = icon->getDisabled();
    ASSERT_NE(grey, icon.get());
    EXPECT_EQ(icon->getDisabled(), grey);
    EXPECT_EQ(paintedSizes, (std::vector<int> {24, 16}));
    EXPECT_EQ(iconWidth(grey->getHandle(32)), 32);
    EXPECT_EQ(grey->getDisabled(), grey);
    EXPECT_EQ(paintedSizes, (std::vector<int> {24, 16, 32}));
}

TEST(Icons, HandleForEachRequestedSize)
{
    // Which handles exist (16, 20, 24, 32), then the size asked and the
    // handle expected (index, or -1 for none).
    const struct {
        bool present[4];
        int size;
        int expected;
    } cases[] = {
        {{1, 1, 1, 1}, 8, 0},
        {{1, 1, 1, 1}, 16, 0},
        {{0, 1, 1, 1}, 16, 1},
        {{0, 0, 0, 1}, 12, 3},
        {{1, 1, 1, 1}, 17, 1},
        {{1, 0, 1, 1}, 20, 0},
        {{0, 0, 1, 1}, 20, 2},
        {{1, 1, 1, 1}, 24, 2},
        {{1, 1, 0, 1}, 22, 3},
        {{1, 1, 0, 0}, 24, 0},
        {{0, 1, 0, 0}, 24, -1},
        {{1, 1, 1, 1}, 28, 3},
        {{1, 1, 1, 0}, 32, 0},
        {{0, 1, 1, 0}, 48, -1},
        {{0, 0, 0, 0}, 16, -1},
    };
    // The rows show that a missing size does not simply take the nearest one. Without a 20, size
    // 20 takes the 16 before the 24; without a 24, size 22 goes up to the 32; without a 32, size
    // 32 drops to the 16 although a 24 exists. With only a 20 present, size 24 gets nothing.
    for (auto const& c : cases) {
        HICON h[4];
        for (int i = 0; i < 4; ++i)
            h[i] = c.present[i] ? plainIcon() : nullptr;
        Reference<IIcon> icon = new IIcon(h[0], h[1], h[2], h[3]);
        EXPECT_EQ(icon->getHandle(c.size), c.expected < 0 ? nullptr : h[c.expected]) << c.size;
        // The small handle is the 16 slot as it stands, null included: with slots 20 to 32 filled,
        // getHandle(16) gives the 20 but this gives null.
        EXPECT_EQ(icon->getSmallHandle(), h[0]);
        // Without a grey icon passed to the constructor, an icon is its own disabled form.
        EXPECT_EQ(icon->getDisabled(), icon.get());
    }
    Reference<IIcon> grey = new IIcon(plainIcon(), nullptr, nullptr, nullptr);
    Reference<IIcon> withGrey = new IIcon(plainIcon(), nullptr, nullptr, nullptr, grey);
    EXPECT_EQ(withGrey->getDisabled(), grey.get());
}

// The local names are relative, so the sheets land in the working directory. They are deleted
// before a test as well as after it, since one left by an aborted run would be found by the next.
class SpriteSheets : public ::testing::Test {
protected:
    void SetUp() override
    {
        releaseSpriteSheets();
        folder = temp.path();
        for (char const* n : local)
            DeleteFileA(n);
    }
    void TearDown() override
    {
        releaseSpriteSheets();
        for (char const* n : local)
            DeleteFileA(n);
        iconSheetPath16 = iconSheetPath24 = iconSheetPath32 = string();
    }
    char const* local[3] = {"icons16.png", "icons24.png", "icons32.png"};
    TempFolder temp {"icons"};
    std::string folder;
};

TEST_F(SpriteSheets, IconsAreCutFromTheirRowAndColumn)
{
    // Each width is 32 icons of 16, 24 or 32 pixels. The heights give three rows in the first
    // sheet and two in the others.
    ASSERT_TRUE(writeSheet("icons16.png", 512, 48));
    ASSERT_TRUE(writeSheet("icons24.png", 768, 48));
    ASSERT_TRUE(writeSheet("icons32.png", 1024, 64));
    LogCapture log;
    Reference<IIcon> icon = getSpriteIcon(33);
    ASSERT_NE(icon, nullptr) << log.text().c_str();
    EXPECT_EQ(log.text().size(), 0u) << log.text().c_str();

    int size = 0;
    std::vector<unsigned> color = iconPixels(icon->getHandle(16), false, &size);
    std::vector<unsigned> mask = iconPixels(icon->getHandle(16), true);
    ASSERT_EQ(size, 16);
    std::vector<unsigned> grey = iconPixels(icon->getDisabled()->getHandle(16), false);
    for (unsigned y = 0; y < 16; ++y) {
        for (unsigned x = 0; x < 16; ++x) {
            unsigned sx = 16 + x, sy = 16 + y;  // icon 33: row 1, column 1
            // At the icon's first pixel sx and sy are 16, so r = 64, g = 80, b = 0 and alpha is
            // 255. The colour is then 0x405000, and the grey is 144 / 3 = 48 in all three
            // channels.
            unsigned r = channel(sx, sy, 0), g = channel(sx, sy, 1), b = channel(sx, sy, 2);
            unsigned a = channel(sx, sy, 3);
            SCOPED_TRACE(testing::Message() << x << "," << y);
            // The colour under a transparent pixel is left unchecked; there only the mask counts.
            if (a)
                EXPECT_EQ(color[y * 16 + x], b | g << 8 | r << 16);
            EXPECT_EQ(mask[y * 16 + x], a == 0 ? 0xFFFFFFu : 0u);
            unsigned v = (r + g + b) / 3;
            if (a)
                EXPECT_EQ(grey[y * 16 + x], v | v << 8 | v << 16);
        }
    }
    EXPECT_NE(icon->getDisabled(), icon.get());
    // No 20-pixel handle: 20 takes the 16, and 28 the 32.
    EXPECT_EQ(icon->getHandle(20), icon->getHandle(16));
    iconPixels(icon->getHandle(28), false, &size);
    EXPECT_EQ(size, 32);
    iconPixels(icon->getHandle(24), false, &size);
    EXPECT_EQ(size, 24);

    // 96 would be the first icon of a fourth row, which no sheet has.
    for (int index : {-1, -32, 96, 1000})
        EXPECT_EQ(getSpriteIcon(index), nullptr) << index;
    // Icon 95 is row 2, column 31, the last of the 16-pixel sheet. The other two sheets end at 63,
    // so one sheet holding the index is enough.
    Reference<IIcon> last = getSpriteIcon(95);
    EXPECT_NE(last, nullptr);
}

TEST_F(SpriteSheets, AShortLastRowIsNeverReadPastTheSheet)
{
    // 40 pixels make two full rows and half of a third, so 63 is the last whole icon.
    ASSERT_TRUE(writeSheet("icons16.png", 512, 40));
    Reference<IIcon> inside = getSpriteIcon(63);
    EXPECT_NE(inside, nullptr);
    EXPECT_EQ(getSpriteIcon(64), nullptr);  // its row would run 8 pixels past the end
}

TEST_F(SpriteSheets, WrongWidthGivesNoIcons)
{
    // 480 pixels hold only 30 icons of 16.
    ASSERT_TRUE(writeSheet("icons16.png", 480, 16));
    LogCapture log;
    EXPECT_EQ(getSpriteIcon(0), nullptr);
    EXPECT_NE(std::string(log.text().c_str())
                  .find("ERROR: sprite png should have 32 icons in a row\nERROR: loadPNG failed\n"),
        std::string::npos)
        << log.text().c_str();
}

TEST_F(SpriteSheets, DeviceSheetsAreTheFallback)
{
    // The file lies in the temporary folder under another name, so it can be reached only through
    // the configured path.
    ASSERT_TRUE(writeSheet(folder + "\\a.png", 512, 16));
    iconSheetPath16 = (folder + "\\a.png").c_str();
    iconSheetPath24 = (folder + "\\missing.png").c_str();
    LogCapture log;
    Reference<IIcon> icon = getSpriteIcon(5);
    ASSERT_NE(icon, nullptr);
    EXPECT_NE(std::string(log.text().c_str()).find("ERROR: could not open icons file"), std::string::npos);
    // Sheets are read once: a later change of the paths has no effect until released.
    iconSheetPath16 = string();
    Reference<IIcon> again = getSpriteIcon(5);
    EXPECT_NE(again, nullptr);
    releaseSpriteSheets();
    // After the release the sheets are looked up again, and now the first path is empty and the
    // second names no file.
    EXPECT_EQ(getSpriteIcon(5), nullptr);
}

// A 4 x 2 eight-bit palette bitmap resource as it sits in the program.
Bytes paletteBitmap(std::vector<RGBQUAD> const& palette, Bytes const& indexes, WORD bits = 8)
{
    BITMAPINFOHEADER h = {};
    h.biSize = sizeof h;
    h.biWidth = 4;
    h.biHeight = 2;
    h.biPlanes = 1;
    h.biBitCount = bits;
    h.biClrUsed = (DWORD)palette.size();
    // Header, palette and pixel rows follow each other without gaps. Rows of a bitmap are padded
    // to four bytes, and four one-byte pixels need no padding. The bits argument changes only the
    // header, never the data.
    Bytes out((unsigned char*)&h, (unsigned char*)&h + sizeof h);
    out.insert(out.end(), (unsigned char const*)palette.data(),
        (unsigned char const*)(palette.data() + palette.size()));
    // Rows are stored bottom-up.
    out.insert(out.end(), indexes.begin() + 4, indexes.end());
    out.insert(out.end(), indexes.begin(), indexes.begin() + 4);
    return out;
}

// The tables' drag cursor is made in code: a monochrome cursor whose hot
// spot is the arrow's tip, opaque there and clear in the far corner.
TEST(Cursors, TheDragCursorPointsWithTheArrowsTip)
{
    Reference<ICursor> cursor = createDragCursor();
    ASSERT_NE(cursor.get(), nullptr);
    ICONINFO info = {};
    ASSERT_TRUE(GetIconInfo(cursor->getHandle(), &info));
    EXPECT_FALSE(info.fIcon);
    EXPECT_EQ(info.xHotspot, 0u);
    EXPECT_EQ(info.yHotspot, 0u);
    EXPECT_EQ(info.hbmColor, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, info.hbmMask);
    // A monochrome cursor's mask bitmap has the AND part on top and the XOR part below. Both
    // points are read from the AND part, where black covers the screen and white lets it show.
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 31, 31), RGB(255, 255, 255));
    // A bitmap cannot be deleted while it is selected into a device context.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(info.hbmMask);
}

TEST(BitmapIcons, ColourKeyAndPaletteMapping)
{
    // RGBQUAD lists blue first: odd is red 10, green 20, blue 30, and key is red 255, green 192,
    // blue 192.
    const RGBQUAD black = {0, 0, 0, 0}, odd = {30, 20, 10, 0}, key = {192, 192, 255, 0},
                  white = {255, 255, 255, 0};
    Bytes indexes = {0, 1, 2, 3, 2, 2, 1, 0};
    Bytes res = paletteBitmap({black, odd, key, white}, indexes);
    HICON icon = iconFromPaletteBitmap(res.data(), res.size(), 300);
    ASSERT_NE(icon, nullptr);
    std::vector<unsigned> mask = iconPixels(icon, true);
    std::vector<unsigned> color = iconPixels(icon, false);
    DestroyIcon(icon);
    ASSERT_EQ(mask.size(), 16u);  // 4 x 4: the first two rows are ours
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(mask[i], indexes[i] == 2 ? 0xFFFFFFu : 0u) << i;
    COLORREF text = GetSysColor(COLOR_WINDOWTEXT), window = GetSysColor(COLOR_WINDOW);
    COLORREF light = GetSysColor(COLOR_3DLIGHT);
    // A COLORREF has red in its low byte, while the pixels read back have blue there.
    auto bgr = [](COLORREF c) { return (unsigned)(GetBValue(c) | GetGValue(c) << 8 | GetRValue(c) << 16); };
    EXPECT_EQ(color[0], bgr(text));
    EXPECT_EQ(color[3], bgr(window));
    // Colours other than black, white and the key are scaled by the system's light 3D colour over
    // 192, rounded down. With a light red of 227, 10 becomes 2270 / 192 = 11.
    unsigned r = 10 * GetRValue(light) / 192, g = 20 * GetGValue(light) / 192,
             b = 30 * GetBValue(light) / 192;
    EXPECT_EQ(color[1], b | g << 8 | r << 16);

    // Without the key colour, palette index 0 is the transparent one.
    res = paletteBitmap({odd, black, white, white}, indexes);
    icon = iconFromPaletteBitmap(res.data(), res.size(), 301);
    ASSERT_NE(icon, nullptr);
    mask = iconPixels(icon, true);
    DestroyIcon(icon);
    // Index 0 stands at pixels 0 and 7. Black is at index 1 now and stays opaque.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(mask[i], indexes[i] == 0 ? 0xFFFFFFu : 0u) << i;
}

TEST(BitmapIcons, RefusesOtherFormatsAndShortResources)
{
    Bytes indexes = {0, 1, 2, 3, 2, 2, 1, 0};
    Bytes res = paletteBitmap({{0, 0, 0, 0}}, indexes, 24);
    {
        LogCapture log;
        EXPECT_EQ(iconFromPaletteBitmap(res.data(), res.size(), 310), nullptr);
        EXPECT_EQ(std::string(log.text().c_str()),
            "ERROR: bad bmp format id=310\nbiPlanes=1, biBitCount=24, biCompression=0\n");
    }
    res = paletteBitmap({{0, 0, 0, 0}, {1, 1, 1, 0}}, indexes);
    LogCapture log;
    // The whole resource is 40 + 8 + 8 = 56 bytes. One byte less cuts into the last pixel row, and
    // the icon is refused.
    EXPECT_EQ(iconFromPaletteBitmap(res.data(), res.size() - 1, 311), nullptr);
    EXPECT_TRUE(log.contains("ERROR: bad bmp format id=311"));
}

}  // namespace
