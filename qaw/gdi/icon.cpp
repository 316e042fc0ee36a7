/*
 * Builds icons from ICON resources, palette bitmaps and PNG sprite sheets, and picks the handle
 * that serves a requested size. The loaders turn their pixels into HICONs and pass them to an
 * IIcon, which owns them from then on and destroys them with itself. An icon is either given its
 * handles at once or asks make() and makeDisabled() for them on first use. The grey variant is an
 * IIcon of its own, held by reference. The decoded sprite sheets are shared by the sprite requests
 * and stay in memory until releaseSpriteSheets().
 */
#include "qaw/gdi/icon.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "core/fatal.h"
#include "core/paths.h"
#include "core/png.h"
#include "core/stream.h"
#include "core/vector.h"

// made is 15, the bits of all four slots (1 + 2 + 4 + 8), so a null handle counts as given too and
// make() is not asked for it. The same goes for the grey variant.
IIcon::IIcon(HICON handle16, HICON handle20, HICON handle24, HICON handle32, IIcon* disabled)
    : handles(new HICON[4] {handle16, handle20, handle24, handle32}),
      disabled(disabled),
      made(15),
      disabledMade(true)
{
}

IIcon::IIcon() : handles(new HICON[4] {nullptr, nullptr, nullptr, nullptr}), made(0), disabledMade(false) {}

HICON IIcon::make(int) { return nullptr; }

IIcon* IIcon::makeDisabled() { return nullptr; }

// Handles answered by getHandle() and getSmallHandle() are borrowed: they end here, with the icon.
IIcon::~IIcon()
{
    for (int i = 0; i < 4; ++i) {
        if (handles[i])
            DestroyIcon(handles[i]);
    }
    delete[] handles;
}

HICON IIcon::getHandle(int size)
{
    // Indexes into handles: 0 = 16, 1 = 20, 2 = 24, 3 = 32 pixels.
    static const int upTo16[] = {0, 1, 2, 3, -1};
    static const int upTo20[] = {1, 0, 2, 3, -1};
    static const int upTo24[] = {2, 3, 0, -1};
    static const int above24[] = {3, 0, -1};
    // Each list names slots in order of preference and ends with -1. Size 18 takes upTo20: the
    // 20-pixel handle first, then 16, 24 and 32.
    int const* order = size <= 16 ? upTo16 : size <= 20 ? upTo20 : size <= 24 ? upTo24 : above24;
    // Made on demand, the nearest size is there unless make() has none.
    static const int sizes[] = {16, 20, 24, 32};
    // Only the preferred slot is made on demand; the loop below falls back on slots that are
    // already filled.
    if (!(made & 1u << *order)) {
        // Marked before the call and whatever it answers, so a make() that has no such size is
        // asked once.
        made |= 1u << *order;
        handles[*order] = make(sizes[*order]);
    }
    for (; *order >= 0; ++order) {
        if (handles[*order])
            return handles[*order];
    }
    return handles[0];
}

HICON IIcon::getSmallHandle()
{
    if (!(made & 1u)) {
        made |= 1u;
        handles[0] = make(16);
    }
    return handles[0];
}

// The answer is borrowed: this icon's reference keeps the grey variant alive. A null from
// makeDisabled() is remembered as well, and the icon then stands in for its own grey variant.
IIcon* IIcon::getDisabled()
{
    if (!disabledMade) {
        disabledMade = true;
        disabled = makeDisabled();
    }
    return disabled ? disabled.get() : this;
}

IIcon* loadIcon(HINSTANCE instance, int id)
{
    // Loaded without LR_SHARED, the handle belongs to the caller, as it must for ~IIcon to destroy
    // it.
    auto load = [instance](int resource, int size) {
        return (HICON)LoadImageA(
            instance, MAKEINTRESOURCEA(resource), IMAGE_ICON, size, size, LR_DEFAULTCOLOR);
    };
    HICON small = load(id, 16);
    if (!small) {
        logStream << "Icon not found instance=" << (void const*)instance << ", id=" << id << endl;
        return nullptr;
    }
    // A larger image that is missing leaves a null slot, which getHandle() passes over.
    return new IIcon(small, load(id + 2000, 20), load(id + 2000, 24), load(id + 3000, 32));
}

namespace {

const DWORD colorKey = 0x00FFC0C0;  // red 255, green 192, blue 192 as an RGBQUAD word

// A COLORREF has red in its lowest byte, an RGBQUAD has blue first, so the channels are moved one
// by one instead of copying the word.
RGBQUAD quadOf(COLORREF c) { return RGBQUAD {GetBValue(c), GetGValue(c), GetRValue(c), 0}; }

// Black, two greys and white become the system colours for text, shadows and window. The remaining
// colours, apart from the key, are scaled so that 192 lands on the system's light colour: with a
// light channel of 227, 192 gives 227, 128 gives 151, and 255 would give 301 and is cut to 255.
RGBQUAD mapPaletteEntry(RGBQUAD q)
{
    int r = q.rgbRed, g = q.rgbGreen, b = q.rgbBlue;
    if (r == 0 && g == 0 && b == 0)
        return quadOf(GetSysColor(COLOR_WINDOWTEXT));
    if (r == 64 && g == 64 && b == 64)
        return quadOf(GetSysColor(COLOR_3DDKSHADOW));
    if (r == 128 && g == 128 && b == 128)
        return quadOf(GetSysColor(COLOR_BTNSHADOW));
    // The key colour turns black because transparent pixels are combined with the screen by XOR,
    // where black changes nothing.
    if (r == 255 && g == 192 && b == 192)
        return RGBQUAD {0, 0, 0, 0};
    if (r == 255 && g == 255 && b == 255)
        return quadOf(GetSysColor(COLOR_WINDOW));
    COLORREF light = GetSysColor(COLOR_3DLIGHT);
    auto scale = [](int channel, int lightChannel) {
        int v = channel * lightChannel / 192;
        return (BYTE)(v > 255 ? 255 : v);
    };
    return RGBQUAD {scale(b, GetBValue(light)), scale(g, GetGValue(light)), scale(r, GetRValue(light)), 0};
}

}  // namespace

HICON iconFromPaletteBitmap(void const* resource, size_t size, int id)
{
    BITMAPINFOHEADER const* h = (BITMAPINFOHEADER const*)resource;
    // The size is tested first, so the header's fields are read only when a whole header is there.
    if (size < sizeof(BITMAPINFOHEADER) || h->biSize < sizeof(BITMAPINFOHEADER) || h->biPlanes != 1 ||
        (h->biBitCount != 4 && h->biBitCount != 8) || h->biCompression != BI_RGB) {
        logStream << "ERROR: bad bmp format id=" << id << endl;
        if (size >= sizeof(BITMAPINFOHEADER))
            logStream << "biPlanes=" << h->biPlanes << ", biBitCount=" << h->biBitCount
                      << ", biCompression=" << (unsigned)h->biCompression << endl;
        return nullptr;
    }
    unsigned maxColors = 1u << h->biBitCount;
    // biClrUsed of 0 means a full palette: 16 entries at 4 bits, 256 at 8.
    unsigned colors = h->biClrUsed ? h->biClrUsed : maxColors;
    int width = h->biWidth, height = h->biHeight;
    // Rows are padded to 4 bytes: 17 pixels take 12 bytes at 4 bits (9 rounded up) and 20 at 8
    // bits.
    unsigned rowBytes =
        h->biBitCount == 4 ? (((unsigned)width + 1) / 2 + 3) & ~3u : ((unsigned)width + 3) & ~3u;
    // A built-in resource, but a malformed one must not be read past its end.
    unsigned long long need =
        (unsigned long long)h->biSize + colors * 4ull + (unsigned long long)rowBytes * (unsigned)height;
    // need is a 64-bit sum: a 16 by 16 bitmap at 4 bits with a 40-byte header and 16 colours needs
    // 40 + 64 + 128 = 232 bytes. A negative height, which marks top-down rows, is refused here, so
    // the mask loop can count on bottom-up ones.
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096 || colors > maxColors || need > size) {
        logStream << "ERROR: bad bmp format id=" << id << endl;
        logStream << "biPlanes=" << h->biPlanes << ", biBitCount=" << h->biBitCount
                  << ", biCompression=" << (unsigned)h->biCompression << endl;
        return nullptr;
    }

    // A fresh header with the mapped palette right behind it. The source header may be longer than
    // BITMAPINFOHEADER, so its palette is found through its own biSize, and the copy's biSize is
    // set to the plain length.
    vector<char> info(sizeof(BITMAPINFOHEADER) + colors * 4);
    memcpy(info.data(), h, sizeof(BITMAPINFOHEADER));
    ((BITMAPINFOHEADER*)info.data())->biSize = sizeof(BITMAPINFOHEADER);
    RGBQUAD const* palette = (RGBQUAD const*)((char const*)resource + h->biSize);
    RGBQUAD* mapped = (RGBQUAD*)(info.data() + sizeof(BITMAPINFOHEADER));
    // Without the key colour in the palette, entry 0 stays the transparent one. With it, the first
    // matching entry counts.
    unsigned transparent = 0;
    bool keyFound = false;
    for (unsigned i = 0; i < colors; ++i) {
        DWORD word;
        memcpy(&word, &palette[i], 4);
        if (!keyFound && (word & 0x00FFFFFF) == colorKey) {
            transparent = i;
            keyFound = true;
        }
        mapped[i] = mapPaletteEntry(palette[i]);
    }
    unsigned char const* bits = (unsigned char const*)(palette + colors);

    HDC screen = GetDC(nullptr);
    if (!screen) {
        logStream << "ERROR: loadIconFromBitmap could not get ScreenDC" << endl;
        return nullptr;
    }
    // The bits keep their palette indexes and only the palette was changed, so the mask below can
    // still be built by comparing indexes.
    HBITMAP color = CreateDIBitmap(screen, (BITMAPINFOHEADER const*)info.data(), CBM_INIT, bits,
        (BITMAPINFO const*)info.data(), DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    if (!color) {
        logStream << "ERROR: CreateDIBitmap failed" << endl;
        return nullptr;
    }

    // CreateBitmap expects rows padded to 2 bytes: 16 pixels take 2 bytes, 20 pixels take 4.
    unsigned maskRow = (((unsigned)width + 7) / 8 + 1) & ~1u;
    vector<unsigned char> mask((size_t)maskRow * height, 0);
    for (int y = 0; y < height; ++y) {
        unsigned char const* row = bits + (size_t)(height - 1 - y) * rowBytes;  // stored bottom-up
        for (int x = 0; x < width; ++x) {
            // At 4 bits the left pixel of a pair is in the high half of the byte, so even x shifts
            // and odd x masks.
            unsigned index = h->biBitCount == 8 ? row[x] : (x & 1) ? row[x / 2] & 15 : row[x / 2] >> 4;
            // A set mask bit means transparent, and the leftmost pixel is the highest bit: x = 10
            // sets 0x20 in byte 1 of the row.
            if (index == transparent)
                mask[(size_t)y * maskRow + x / 8] |= (unsigned char)(0x80 >> (x & 7));
        }
    }
    HBITMAP maskBitmap = CreateBitmap(width, height, 1, 1, mask.data());
    if (!maskBitmap) {
        DeleteObject(color);
        logStream << "ERROR: CreateMaskBitmap failed" << endl;
        return nullptr;
    }
    ICONINFO ii = {TRUE, 0, 0, maskBitmap, color};
    HICON icon = CreateIconIndirect(&ii);
    if (!icon)
        logStream << "ERROR: CreateIconIndirect failed error=" << (unsigned)GetLastError() << endl;
    // CreateIconIndirect copies both bitmaps, so they are deleted whether it succeeded or not.
    DeleteObject(maskBitmap);
    DeleteObject(color);
    return icon;
}

namespace {

constexpr AssertPoint kBitmapMissing {"qaw/gdi", 198};

// quiet covers just a bitmap that cannot be found or loaded, which then gives null instead of the
// assertion. One that is found but malformed is logged and gives null in both modes.
HICON convertBitmapResource(HINSTANCE instance, int id, bool quiet)
{
    HRSRC found = FindResourceA(instance, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(2) /* RT_BITMAP */);
    HGLOBAL loaded = nullptr;
    void const* data = nullptr;
    if (found) {
        loaded = LoadResource(instance, found);
        if (!loaded) {
            logStream << "ERROR: LoadResource failed error=" << (unsigned)GetLastError() << endl;
        } else {
            data = LockResource(loaded);
            if (!data)
                logStream << "ERROR: could not lock bitmap error=" << (unsigned)GetLastError() << endl;
        }
    }
    if (!data) {
        if (quiet)
            return nullptr;
        logStream << "ERROR: Bitmap not found id=" << id << ", error=" << (unsigned)GetLastError() << endl;
        assertFailed(kBitmapMissing);
    }
    return iconFromPaletteBitmap(data, SizeofResource(instance, found), id);
}

}  // namespace

IIcon* loadIconFromBitmap(HINSTANCE instance, int id, int disabledId)
{
    Reference<IIcon> disabled;
    // Passing 0 as the grey icon's own disabledId ends the recursion after one level.
    if (disabledId != 0)
        disabled = loadIconFromBitmap(instance, disabledId, 0);
    // Loaded first and not quietly: the 16-pixel image is required, while the larger ones below
    // may be missing and leave null slots.
    HICON small = convertBitmapResource(instance, id, false);
    if (!small)
        return nullptr;
    return new IIcon(small, convertBitmapResource(instance, id + 1000, true),
        convertBitmapResource(instance, id + 2000, true), convertBitmapResource(instance, id + 3000, true),
        disabled);
}

namespace {

// One decoded sheet, four bytes a pixel. header describes a single icon cell, not the sheet, so
// the bitmaps cut from the sheet can share it. A sheet that could not be used still exists, with
// null pixels, and loadSpriteIcon() answers null for it.
struct SpriteSheet {
    BITMAPINFOHEADER header;
    unsigned width = 0;
    unsigned height = 0;
    int iconSize = 0;
    unsigned char* pixels = nullptr;

    SpriteSheet(char const* localName, string const& fallback, int size);
    ~SpriteSheet() { free(pixels); }
    SpriteSheet(SpriteSheet const&) = delete;
    SpriteSheet& operator=(SpriteSheet const&) = delete;
};

SpriteSheet::SpriteSheet(char const* localName, string const& fallback, int size)
{
    memset(&header, 0, sizeof header);
    // A sheet in the current directory wins over the one at the fallback path.
    FILE* file = fopen(localName, "rb");
    if (!file) {
        if (fallback.empty())
            return;
        file = fopen(fallback.c_str(), "rb");
        if (!file) {
            logStream << "ERROR: could not open icons file" << endl;
            return;
        }
    }
    pixels = loadPNG(file, width, height);
    fclose(file);
    iconSize = (int)(width / 32);
    if (iconSize != size) {
        logStream << "ERROR: sprite png should have 32 icons in a row" << endl;
        free(pixels);
        pixels = nullptr;
        logStream << "ERROR: loadPNG failed" << endl;
        return;
    }
    if (!pixels) {
        logStream << "ERROR: loadPNG failed" << endl;
        return;
    }
    header.biSize = sizeof header;
    header.biWidth = size;
    header.biHeight = -size;  // top-down rows
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    header.biXPelsPerMeter = 2834;
    header.biYPelsPerMeter = 2834;
}

// The 16, 24 and 32 pixel sheets. They are created and released together, so sheets[0] alone tells
// whether they are there.
SpriteSheet* sheets[3] = {nullptr, nullptr, nullptr};

// Cuts one cell out of the sheet and makes the icon and its grey variant. The caller owns both
// handles. *grey is set only when the icon itself was made, which getSpriteIcon() relies on.
HICON loadSpriteIcon(SpriteSheet* sheet, int index, HICON* grey)
{
    *grey = nullptr;
    unsigned x0, y0;
    if (!sheet->pixels ||
        !spriteOrigin(index, (unsigned)sheet->iconSize, sheet->width, sheet->height, x0, y0))
        return nullptr;
    unsigned size = (unsigned)sheet->iconSize;
    vector<unsigned char> color((size_t)size * size * 4), mask((size_t)size * size * 4),
        gray((size_t)size * size * 4);
    for (unsigned y = 0; y < size; ++y) {
        unsigned char const* src = sheet->pixels + ((size_t)(y0 + y) * sheet->width + x0) * 4;
        for (unsigned x = 0; x < size; ++x, src += 4) {
            size_t o = ((size_t)y * size + x) * 4;
            unsigned char r = src[0], g = src[1], b = src[2], a = src[3];
            // The sheet's pixels are red, green, blue, alpha; a 32-bit DIB wants blue first.
            color[o] = b;
            color[o + 1] = g;
            color[o + 2] = r;
            color[o + 3] = a;
            // The mask hides only fully transparent pixels; partly transparent ones are left to
            // their alpha.
            unsigned char m = a == 0 ? 0xFF : 0;
            mask[o] = mask[o + 1] = mask[o + 2] = m;
            mask[o + 3] = 0;
            // Grey is the plain average at half the opacity: 200, 100, 60 with alpha 200 gives 120
            // with alpha 100.
            unsigned char v = (unsigned char)((r + g + b) / 3);
            gray[o] = gray[o + 1] = gray[o + 2] = v;
            gray[o + 3] = a / 2;
        }
    }
    HDC screen = GetDC(nullptr);
    if (!screen) {
        logStream << "ERROR: loadSpriteIcon could not get ScreenDC" << endl;
        return nullptr;
    }
    BITMAPINFO const* info = (BITMAPINFO const*)&sheet->header;
    HBITMAP colorBitmap =
        CreateDIBitmap(screen, &sheet->header, CBM_INIT, color.data(), info, DIB_RGB_COLORS);
    HBITMAP maskBitmap = CreateDIBitmap(screen, &sheet->header, CBM_INIT, mask.data(), info, DIB_RGB_COLORS);
    HBITMAP greyBitmap = CreateDIBitmap(screen, &sheet->header, CBM_INIT, gray.data(), info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    HICON icon = nullptr;
    // A failed grey bitmap is no error here: the icon is still made, and just its grey variant is
    // missing.
    if (!colorBitmap || !maskBitmap) {
        logStream << "ERROR: CreateDIBitmap failed" << endl;
    } else {
        ICONINFO ii = {TRUE, 0, 0, maskBitmap, colorBitmap};
        icon = CreateIconIndirect(&ii);
        if (!icon) {
            logStream << "ERROR: CreateIconIndirect failed error=" << (unsigned)GetLastError() << endl;
        } else if (greyBitmap) {
            ICONINFO gi = {TRUE, 0, 0, maskBitmap, greyBitmap};
            *grey = CreateIconIndirect(&gi);
        }
    }
    // The icons hold copies of the bitmaps, so the mask could serve both and is deleted here with
    // the rest.
    if (colorBitmap)
        DeleteObject(colorBitmap);
    if (maskBitmap)
        DeleteObject(maskBitmap);
    if (greyBitmap)
        DeleteObject(greyBitmap);
    return icon;
}

}  // namespace

IIcon* getSpriteIcon(int index)
{
    if (!sheets[0]) {
        sheets[0] = new SpriteSheet("icons16.png", iconSheetPath16, 16);
        sheets[1] = new SpriteSheet("icons24.png", iconSheetPath24, 24);
        sheets[2] = new SpriteSheet("icons32.png", iconSheetPath32, 32);
    }
    HICON normal[3], grey[3];
    for (int i = 0; i < 3; ++i)
        normal[i] = loadSpriteIcon(sheets[i], index, &grey[i]);
    Reference<IIcon> disabled;
    if (grey[0]) {
        // There is no 20-pixel sheet, so that slot stays null and getHandle(20) falls back to the
        // 16-pixel handle.
        disabled = new IIcon(grey[0], nullptr, grey[1], grey[2]);
    } else {
        // Without a 16-pixel grey icon there is no grey variant, and the larger handles have no
        // other owner.
        if (grey[1])
            DestroyIcon(grey[1]);
        if (grey[2])
            DestroyIcon(grey[2]);
    }
    // grey[0] is null as well in this case, so the larger grey handles were already destroyed
    // above and only the normal ones are left.
    if (!normal[0]) {
        // Nothing to show at the base size: the icon is not there.
        if (normal[1])
            DestroyIcon(normal[1]);
        if (normal[2])
            DestroyIcon(normal[2]);
        return nullptr;
    }
    return new IIcon(normal[0], nullptr, normal[1], normal[2], disabled);
}

// Icons already made stay valid, since their handles hold copies of the pixels.
void releaseSpriteSheets()
{
    for (int i = 0; i < 3; ++i) {
        delete sheets[i];
        sheets[i] = nullptr;
    }
}
