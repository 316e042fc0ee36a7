#include "qaw/widget/art.h"

#include <string.h>
#include <windows.h>

#include "qaw/gdi/icon.h"

namespace {

typedef ArtCanvas Canvas;

const unsigned kInk = 0xFF2F4F6F;
const unsigned kGreen = 0xFF2E8B3A;
const unsigned kRed = 0xFFC0392B;
const unsigned kPaper = 0xFFF4F6F8;
const unsigned kArrow = 0xFF000000;

unsigned sysArgb(int index) { return ArtCanvas::sysColor(index); }

// The box of a check box or radio button takes 13 of 16 pixels, centred.
int boxSide(int s) { return s * 13 / 16; }

void paintCheckBox(Canvas& c, unsigned face)
{
    int b = boxSide(c.size), o = (c.size - b) / 2;
    c.fill(o, o, o + b, o + b, face);
    c.frame(o, o, o + b, o + b, 1, sysArgb(COLOR_BTNSHADOW));
    c.frame(o + 1, o + 1, o + b - 1, o + b - 1, 1, sysArgb(COLOR_3DDKSHADOW));
}

// The classic tick: seven columns of a three-pixel stroke, scaled whole.
void paintTick(Canvas& c, unsigned ink)
{
    int u = c.size / 12 > 1 ? c.size / 12 : 1;
    int w = 7 * u, h = 7 * u;
    int x0 = (c.size - w) / 2, y0 = (c.size - h) / 2;
    for (int k = 0; k < 7; ++k) {
        int dy = (k < 3 ? k + 2 : 6 - k) * u;
        c.fill(x0 + k * u, y0 + dy, x0 + (k + 1) * u, y0 + dy + 3 * u, ink);
    }
}

void paintRadio(Canvas& c, unsigned face)
{
    int b = boxSide(c.size), o = (c.size - b) / 2, centre2 = 2 * o + b;
    c.disc(centre2, centre2, b, 0, sysArgb(COLOR_BTNSHADOW));
    c.disc(centre2, centre2, b - 2, 0, face);
}

void paintDot(Canvas& c, unsigned ink)
{
    int b = boxSide(c.size), o = (c.size - b) / 2;
    c.disc(2 * o + b, 2 * o + b, b * 5 / 13, 0, ink);
}

// The measures most pictures share: a stroke of an eighth of the icon, at
// least a pixel, and a margin of an eighth.
int stroke(const Canvas& c) { return c.size / 8 > 1 ? c.size / 8 : 1; }
int margin(const Canvas& c) { return c.size / 8; }

// A sheet of paper with a thin ink border.
void paintPage(Canvas& c, int x0, int y0, int x1, int y1)
{
    c.fill(x0, y0, x1, y1, kPaper);
    c.frame(x0, y0, x1, y1, 1, kInk);
}

void paintPlaceholder(Canvas& c)
{
    int s = c.size, t = stroke(c), m = margin(c);
    c.fill(m, m, s - m, s - m, kPaper);
    c.frame(m, m, s - m, s - m, t > 1 ? t / 2 + 1 : 1, kInk);
    c.fill(s / 2 - t, s / 2 - t, s / 2 + t, s / 2 + t, kInk);
}

void paintAdd(Canvas& c)
{
    int s = c.size, t = stroke(c), m = margin(c);
    c.fill(s / 2 - t, m, s / 2 + t, s - m, kGreen);
    c.fill(m, s / 2 - t, s - m, s / 2 + t, kGreen);
}

void paintRemove(Canvas& c)
{
    int s = c.size, t = stroke(c), m = margin(c);
    c.fill(m, s / 2 - t, s - m, s / 2 + t, kRed);
}

void paintFlatBox(Canvas& c)
{
    int b = boxSide(c.size), o = (c.size - b) / 2;
    c.frame(o, o, o + b, o + b, 1, sysArgb(COLOR_BTNSHADOW));
}

// A triangle pointing down, its width odd so the tip is one pixel.
void paintDropArrow(Canvas& c)
{
    int s = c.size, w = (s / 2) | 1, x = (s - w) / 2, y = (s - (w + 1) / 2) / 2;
    for (int i = 0; i <= w / 2; ++i)
        c.fill(x + i, y + i, x + w - i, y + i + 1, sysArgb(COLOR_BTNTEXT));
}

// The negation sign: a bar with its right end bent down.
void paintNotMark(Canvas& c)
{
    int s = c.size, b = boxSide(s), o = (s - b) / 2, u = s / 16 > 1 ? s / 16 : 1;
    int top = o + b / 2 - u, left = o + 3 * u, right = o + b - 3 * u;
    c.fill(left, top, right, top + 2 * u, kRed);
    c.fill(right - 2 * u, top, right, top + 4 * u, kRed);
}

// A text caret between serifs: type a value.
void paintProvideValue(Canvas& c)
{
    int s = c.size, t = stroke(c), m = margin(c);
    c.fill(s / 2 - t / 2, m, s / 2 - t / 2 + t, s - m, kInk);
    c.fill(s / 2 - 2 * t, m, s / 2 + 2 * t, m + t, kInk);
    c.fill(s / 2 - 2 * t, s - m - t, s / 2 + 2 * t, s - m, kInk);
}

// An arrow back to a stop bar: return to the default.
void paintSetDefault(Canvas& c)
{
    int s = c.size, t = stroke(c), m = margin(c), h = s / 4, mid = s / 2 - 1;
    c.fill(m, m, m + t, s - m, kInk);
    c.arrow(m + t + 1, mid, h, 2, kInk);
    c.fill(m + t + h, mid - t / 2, s - m, mid - t / 2 + t, kInk);
}

// Minus in the upper half, plus in the lower: two stacked zones.
void paintRemoveAdd(Canvas& c)
{
    int s = c.size, t = stroke(c), m = margin(c), h = s / 2, a = s / 4;
    c.fill(m, a - t / 2, s - m, a - t / 2 + t, kRed);
    c.fill(m, h + a - t / 2, s - m, h + a - t / 2 + t, kGreen);
    c.fill(s / 2 - t / 2, h + m / 2 + 1, s / 2 - t / 2 + t, s - m / 2 - 1, kGreen);
}

// A ring with four teeth, one out of each side.
void paintSettings(Canvas& c)
{
    int s = c.size, t = stroke(c), m = margin(c), a = s / 2 - t, b = s / 2 + t;
    c.disc(s, s, s - 2 * m, s / 3, kInk);
    c.fill(a, 0, b, m + t, kInk);
    c.fill(a, s - m - t, b, s, kInk);
    c.fill(0, a, m + t, b, kInk);
    c.fill(s - m - t, a, s, b, kInk);
}

// A scroll arrow in direction `dir` (as ArtCanvas::arrow), as deep as a
// quarter of the icon, centred: 4 rows at 16 pixels.
void paintScrollArrow(Canvas& c, int dir)
{
    int s = c.size, h = s / 4, mid = s / 2 - 1, lead = (s - h) / 2, tail = lead + h - 1;
    if (dir == 0)
        c.arrow(mid, lead, h, 0, kArrow);
    else if (dir == 1)
        c.arrow(mid, tail, h, 1, kArrow);
    else if (dir == 2)
        c.arrow(lead, mid, h, 2, kArrow);
    else
        c.arrow(tail, mid, h, 3, kArrow);
}

// One arrow centred in each half, so that two stacked zones split it.
void paintUpDown(Canvas& c)
{
    int s = c.size, h = s / 4, mid = s / 2 - 1, lead = (s / 2 - h) / 2;
    c.arrow(mid, lead, h, 0, kArrow);
    c.arrow(mid, s / 2 + lead + h - 1, h, 1, kArrow);
}

// A cross of square steps, two strokes of width t.
void paintDisable(Canvas& c)
{
    int s = c.size, t = stroke(c), m = margin(c);
    for (int i = m; i < s - m; ++i) {
        c.fill(i, i, i + t, i + t, kRed);
        c.fill(s - i - t, i, s - i, i + t, kRed);
    }
}

// A speech box with lines of text and a tail at its lower left.
void paintComment(Canvas& c)
{
    int s = c.size, t = stroke(c), m = margin(c), bottom = s - 2 * m - t;
    paintPage(c, m, m, s - m, bottom);
    for (int y = m + 2 * t; y + t <= bottom - t; y += 2 * t)
        c.fill(m + 2 * t, y, s - m - 2 * t, y + (t + 1) / 2, kInk);
    for (int i = 0; i < 2 * t + m / 2; ++i)
        c.fill(m + 2 * t, bottom + i, m + 2 * t + (2 * t + m / 2 - i), bottom + i + 1, kInk);
}

// A funnel: a trapezoid narrowing onto a stem.
void paintFilter(Canvas& c)
{
    int s = c.size, t = stroke(c), m = margin(c), stem = s / 2 - t / 2 - (t > 1 ? 0 : 1);
    for (int y = m, w = s / 2 - m; y<s / 2 + t; ++y, w = w> t ? w - 1 : t)
        c.fill(s / 2 - w, y, s / 2 + w, y + 1, kInk);
    c.fill(stem, s / 2 + t, stem + t + 1, s - m, kInk);
}

// Two overlapping pages.
void paintCopy(Canvas& c)
{
    int s = c.size, m = margin(c);
    paintPage(c, m, m, s - 3 * m, s - 3 * m);
    paintPage(c, 3 * m, 3 * m, s - m, s - m);
}

// A page on a board with its clip.
void paintPaste(Canvas& c)
{
    int s = c.size, t = stroke(c), m = margin(c);
    c.fill(m, m + t, s - 2 * m, s - m, 0xFFB08850);
    c.fill(s / 2 - 2 * t, m - t / 2, s / 2 + t, m + 2 * t, kInk);
    paintPage(c, 2 * m + t, 3 * m, s - m, s - m - t / 2);
}

void paint(Canvas& c, Art kind)
{
    switch (kind) {
    case Art::Placeholder:
        return paintPlaceholder(c);
    case Art::Add:
        return paintAdd(c);
    case Art::Remove:
        return paintRemove(c);
    case Art::Settings:
        return paintSettings(c);
    case Art::ArrowUp:
        return paintScrollArrow(c, 0);
    case Art::ArrowDown:
        return paintScrollArrow(c, 1);
    case Art::ArrowLeft:
        return paintScrollArrow(c, 2);
    case Art::ArrowRight:
        return paintScrollArrow(c, 3);
    case Art::UpDown:
        return paintUpDown(c);
    case Art::CheckBox:
        return paintCheckBox(c, sysArgb(COLOR_WINDOW));
    case Art::CheckBoxPressed:
        return paintCheckBox(c, sysArgb(COLOR_BTNFACE));
    case Art::CheckMark:
        return paintTick(c, sysArgb(COLOR_WINDOWTEXT));
    case Art::CheckMarkDisabled:
        return paintTick(c, sysArgb(COLOR_GRAYTEXT));
    case Art::RadioBox:
        return paintRadio(c, sysArgb(COLOR_WINDOW));
    case Art::RadioBoxPressed:
        return paintRadio(c, sysArgb(COLOR_BTNFACE));
    case Art::RadioDot:
        return paintDot(c, sysArgb(COLOR_WINDOWTEXT));
    case Art::RadioDotDisabled:
        return paintDot(c, sysArgb(COLOR_GRAYTEXT));
    case Art::FlatBox:
        return paintFlatBox(c);
    case Art::DropArrow:
        return paintDropArrow(c);
    case Art::NotMark:
        return paintNotMark(c);
    case Art::ProvideValue:
        return paintProvideValue(c);
    case Art::SetDefault:
        return paintSetDefault(c);
    case Art::RemoveAdd:
        return paintRemoveAdd(c);
    case Art::Enable:
        return paintTick(c, kGreen);
    case Art::Disable:
        return paintDisable(c);
    case Art::Comment:
        return paintComment(c);
    case Art::Filter:
        return paintFilter(c);
    case Art::Copy:
        return paintCopy(c);
    case Art::Paste:
        return paintPaste(c);
    }
}

HICON makeIcon(ArtPainter painter, int kind, int size, bool grey)
{
    BITMAPV5HEADER h = {};
    h.bV5Size = sizeof h;
    h.bV5Width = size;
    h.bV5Height = -size;
    h.bV5Planes = 1;
    h.bV5BitCount = 32;
    h.bV5Compression = BI_BITFIELDS;
    h.bV5RedMask = 0x00FF0000;
    h.bV5GreenMask = 0x0000FF00;
    h.bV5BlueMask = 0x000000FF;
    h.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP colour =
        CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&h), DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    if (!colour || !bits)
        return nullptr;
    memset(bits, 0, static_cast<size_t>(size) * size * 4);
    Canvas c = {size, static_cast<unsigned*>(bits)};
    painter(c, kind);
    // The disabled variant: the same shapes in a light grey.
    for (int i = 0; grey && i < size * size; ++i)
        if (c.px[i] >> 24)
            c.px[i] = 0xFFA8A8A8;
    HBITMAP mask = CreateBitmap(size, size, 1, 1, nullptr);
    ICONINFO info = {};
    info.fIcon = TRUE;
    info.hbmColor = colour;
    info.hbmMask = mask;
    HICON icon = CreateIconIndirect(&info);
    DeleteObject(colour);
    DeleteObject(mask);
    return icon;
}

void paintArt(Canvas& c, int kind) { paint(c, static_cast<Art>(kind)); }

}  // namespace

namespace {

class PaintedIcon : public IIcon {
public:
    PaintedIcon(ArtPainter painter, int kind, bool grey) : painter(painter), kind(kind), grey(grey) {}

protected:
    HICON make(int size) override { return makeIcon(painter, kind, size, grey); }
    IIcon* makeDisabled() override { return grey ? nullptr : new PaintedIcon(painter, kind, true); }

private:
    ArtPainter painter;
    int kind;
    bool grey;
};

}  // namespace

IIcon* createPaintedIcon(ArtPainter painter, int kind) { return new PaintedIcon(painter, kind, false); }

IIcon* createArtIcon(Art kind) { return createPaintedIcon(paintArt, static_cast<int>(kind)); }

void paintArtPixels(Art kind, int size, unsigned* argb)
{
    memset(argb, 0, static_cast<size_t>(size) * size * 4);
    Canvas c = {size, argb};
    paint(c, kind);
}
