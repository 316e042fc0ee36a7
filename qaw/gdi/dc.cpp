// Device contexts: the plain wrapper and the window, memory, paint and
// off-screen kinds.
#include "qaw/gdi/dc.h"

#include <string.h>

#include <string>

#include "core/stream.h"
#include "core/visibletext.h"
#include "qaw/gdi/icon.h"
#include "qaw/gdi/resources.h"

struct DCPrivate {
    HWND window;
    HDC hdc;
    HGDIOBJ initialPen;
    HGDIOBJ initialBrush;
    HGDIOBJ initialFont;
    HGDIOBJ initialBitmap;
    Reference<IPen> pen;
    Reference<IBrush> brush;
    Reference<IFont> font;
    Reference<IBitmap> bitmap;
    bool utf8 = false;
};

namespace {

// UTF-8 as UTF-16, as a reader is shown it (core/visibletext.h): what
// reorders the text, draws nothing or passes for another character, a
// control, a backslash and a byte that starts no well-formed sequence come
// as the escapes the log writes. For each byte, the number of UTF-16 units
// up to the end of what shows for its character.
struct WideText {
    std::wstring text;
    vector<uint32_t> unitsAfter;

    WideText(char const* chars, uint32_t n, bool mapBytes)
    {
        text.reserve(n);
        if (mapBytes)
            unitsAfter.resize(n, 0);
        for (uint32_t i = 0; i < n;) {
            ShownStep step = shownAt(chars, n, i);
            uint32_t code = step.code;
            if (step.escape[0]) {
                for (char const* e = step.escape; *e; ++e)
                    text += wchar_t(*e);
            } else if (code >= 0x10000) {
                text += wchar_t(0xD800 + ((code - 0x10000) >> 10));
                text += wchar_t(0xDC00 + ((code - 0x10000) & 0x3FF));
            } else {
                text += wchar_t(code);
            }
            for (uint32_t k = 0; mapBytes && k < step.length; ++k)
                unitsAfter[i + k] = uint32_t(text.size());
            i += step.length;
        }
    }
    int size() const { return static_cast<int>(text.size()); }
};

// The bytes of the whole characters among the first `units` UTF-16 units.
int bytesWithin(WideText const& wide, int units)
{
    int bytes = 0;
    while (bytes < int(wide.unitsAfter.size()) && int(wide.unitsAfter[bytes]) <= units)
        ++bytes;
    return bytes;
}

// The first `bytes` of the text for a cut that "..." follows, less a last
// character that shows otherwise there: a joiner the next letter needed
// would show as an escape before the dots.
string keptStart(string const& text, uint32_t bytes)
{
    while (bytes > 0) {
        uint32_t last = bytes - 1;
        while (last > 0 && bytes - last < 4 && (static_cast<unsigned char>(text[last]) & 0xC0) == 0x80)
            --last;
        string cut = text.substr(0, bytes) + "...";
        if (strcmp(shownAt(cut.c_str(), cut.size(), last).escape,
                shownAt(text.c_str(), text.size(), last).escape) == 0)
            return text.substr(0, bytes);
        bytes = last;
    }
    return string();
}

}  // namespace

IDC::IDC(HWND window, HDC hdc) : d(new DCPrivate)
{
    d->window = window;
    d->hdc = hdc;
    d->initialPen = d->initialBrush = d->initialFont = d->initialBitmap = nullptr;
}

IDC::~IDC() { delete d; }

void IDC::setHandle(HDC hdc) { d->hdc = hdc; }

HDC IDC::getHandle() { return d->hdc; }

HWND IDC::getWindow() { return d->window; }

bool IDC::moveTo(int x, int y) { return MoveToEx(d->hdc, x, y, nullptr) != 0; }

bool IDC::moveTo(Point const& p) { return moveTo(p.x, p.y); }

bool IDC::lineTo(int x, int y) { return LineTo(d->hdc, x, y) != 0; }

bool IDC::lineTo(Point const& p) { return lineTo(p.x, p.y); }

bool IDC::drawLine(int x1, int y1, int x2, int y2) { return moveTo(x1, y1) && lineTo(x2, y2); }

bool IDC::drawLine(Point const& a, Point const& b) { return drawLine(a.x, a.y, b.x, b.y); }

bool IDC::drawRect(Rect const& r)
{
    return moveTo(r.left, r.top) && lineTo(r.right - 1, r.top) && lineTo(r.right - 1, r.bottom - 1) &&
        lineTo(r.left, r.bottom - 1) && lineTo(r.left, r.top);
}

bool IDC::drawTopLeftEdge(Rect const& r)
{
    return moveTo(r.left, r.bottom - 1) && lineTo(r.left, r.top) && lineTo(r.right - 1, r.top);
}

bool IDC::drawBottomRightEdge(Rect const& r)
{
    return moveTo(r.right - 1, r.top) && lineTo(r.right - 1, r.bottom - 1) && lineTo(r.left, r.bottom - 1);
}

bool IDC::drawEdge(Rect const& r, int edge, int flags)
{
    RECT rc = {r.left, r.top, r.right, r.bottom};
    return DrawEdge(d->hdc, &rc, static_cast<UINT>(edge), static_cast<UINT>(flags)) != 0;
}

bool IDC::drawFocusRect(Rect const& r)
{
    RECT rc = {r.left, r.top, r.right, r.bottom};
    return DrawFocusRect(d->hdc, &rc) != 0;
}

bool IDC::fillRect(Rect const& r, IBrush* brush)
{
    Reference<IBrush> hold(brush);
    RECT rc = {r.left, r.top, r.right, r.bottom};
    return brush && FillRect(d->hdc, &rc, brush->getHandle()) != 0;
}

bool IDC::frameRect(Rect const& r, IBrush* brush)
{
    Reference<IBrush> hold(brush);
    RECT rc = {r.left, r.top, r.right, r.bottom};
    return brush && FrameRect(d->hdc, &rc, brush->getHandle()) != 0;
}

void IDC::setUtf8Text(bool on) { d->utf8 = on; }

bool IDC::hasUtf8Text() { return d->utf8; }

bool IDC::getTextMetrics(TEXTMETRICA* tm) { return GetTextMetricsA(d->hdc, tm) != 0; }

Point IDC::getTextSize(string const& text)
{
    SIZE size = {0, 0};
    if (d->utf8) {
        WideText wide(text.c_str(), text.size(), false);
        GetTextExtentExPointW(d->hdc, wide.text.c_str(), wide.size(), 0, nullptr, nullptr, &size);
    } else {
        GetTextExtentExPointA(
            d->hdc, text.c_str(), static_cast<int>(text.size()), 0, nullptr, nullptr, &size);
    }
    return Point(size.cx, size.cy);
}

Point IDC::getTextExtents(string const& text, vector<int>& ends)
{
    ends.resize(text.size(), 0);
    SIZE size = {0, 0};
    if (d->utf8) {
        // Each byte ends where the last unit of its character ends.
        WideText wide(text.c_str(), text.size(), true);
        vector<int> unitEnds(uint32_t(wide.size()), 0);
        GetTextExtentExPointW(
            d->hdc, wide.text.c_str(), wide.size(), 0, nullptr, wide.size() ? &unitEnds[0] : nullptr, &size);
        for (uint32_t i = 0; i < text.size(); ++i)
            ends[i] = unitEnds[wide.unitsAfter[i] - 1];
    } else {
        GetTextExtentExPointA(d->hdc, text.c_str(), static_cast<int>(text.size()), 0, nullptr,
            text.size() ? &ends[0] : nullptr, &size);
    }
    return Point(size.cx, size.cy);
}

int IDC::getCharWidth(char c)
{
    // The byte value, so characters above 127 are not sign-extended away.
    UINT code = static_cast<unsigned char>(c);
    INT width = 0;
    if (GetCharWidth32A(d->hdc, code, code, &width))
        return width;
    if (GetCharWidthA(d->hdc, code, code, &width))
        return width;
    return 0;
}

int IDC::countFittingChars(string const& text, int maxWidth)
{
    INT fit = 0;
    SIZE size;
    if (d->utf8) {
        WideText wide(text.c_str(), text.size(), true);
        if (!GetTextExtentExPointW(d->hdc, wide.text.c_str(), wide.size(), maxWidth, &fit, nullptr, &size))
            return 0;
        return bytesWithin(wide, fit);
    }
    if (!GetTextExtentExPointA(
            d->hdc, text.c_str(), static_cast<int>(text.size()), maxWidth, &fit, nullptr, &size))
        return 0;
    return fit;
}

int IDC::getTrailingOverhang(string const& text)
{
    // The text drawn and looked at: what GDI says of glyphs differs from
    // what it draws, by the bitmaps a font carries for small sizes (drawn
    // wider, and at some sizes placed further apart, than the text
    // measures), the lean of an italic or the weight of a bold that GDI
    // makes itself, and the smoothing of the edges. A long text's end
    // stands for it.
    uint32_t const kTail = 256;
    string drawn = text.size() > kTail ? text.substr(text.size() - kTail) : text;
    int length = static_cast<int>(drawn.size());
    // Measured and drawn as this DC draws text: UTF-8 or the ANSI code page.
    WideText wide(drawn.c_str(), d->utf8 ? drawn.size() : 0, false);
    SIZE size = {0, 0};
    bool measured = d->utf8 ? GetTextExtentPoint32W(d->hdc, wide.text.c_str(), wide.size(), &size)
                            : GetTextExtentPoint32A(d->hdc, drawn.c_str(), length, &size);
    if (!length || !measured || size.cx < 0 || size.cy <= 0)
        return 0;
    int margin = size.cy;  // more than any glyph leans or reaches out
    long long area = (static_cast<long long>(size.cx) + 2 * margin) * size.cy;
    if (area > 16 * 1024 * 1024)
        return 0;
    int width = size.cx + 2 * margin;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -size.cy;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC memory = CreateCompatibleDC(d->hdc);
    void* bits = nullptr;
    HBITMAP bitmap = memory ? CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
    int inkEnd = 0;
    if (bitmap && bits) {
        HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
        HGDIOBJ oldFont = SelectObject(memory, GetCurrentObject(d->hdc, OBJ_FONT));
        uint32_t* pixels = static_cast<uint32_t*>(bits);
        size_t count = static_cast<size_t>(area);
        for (size_t i = 0; i < count; ++i)
            pixels[i] = 0xFFFFFF;
        SetBkMode(memory, TRANSPARENT);
        SetTextColor(memory, RGB(0, 0, 0));
        if (d->utf8)
            TextOutW(memory, margin, 0, wide.text.c_str(), wide.size());
        else
            TextOutA(memory, margin, 0, drawn.c_str(), length);
        GdiFlush();
        for (int x = width - 1; x >= 0 && !inkEnd; --x)
            for (int y = 0; y < size.cy; ++y)
                if ((pixels[size_t(y) * size_t(width) + size_t(x)] & 0xFFFFFF) != 0xFFFFFF) {
                    inkEnd = x + 1;
                    break;
                }
        SelectObject(memory, oldFont);
        SelectObject(memory, oldBitmap);
    }
    if (bitmap)
        DeleteObject(bitmap);
    if (memory)
        DeleteDC(memory);
    int past = inkEnd - (margin + size.cx);
    return past > 0 ? past : 0;
}

bool IDC::textOut(int x, int y, char const* chars, int length)
{
    if (d->utf8) {
        WideText wide(chars, length > 0 ? uint32_t(length) : 0, false);
        return TextOutW(d->hdc, x, y, wide.text.c_str(), wide.size()) != 0;
    }
    return TextOutA(d->hdc, x, y, chars, length) != 0;
}

bool IDC::textOut(Point const& p, char const* chars, int length) { return textOut(p.x, p.y, chars, length); }

bool IDC::textOut(int x, int y, string const& text)
{
    return textOut(x, y, text.c_str(), static_cast<int>(text.size()));
}

bool IDC::textOut(Point const& p, string const& text) { return textOut(p.x, p.y, text); }

namespace {

const UINT kTextFlags = DT_SINGLELINE | DT_NOPREFIX;

int drawTextIn(HDC hdc, bool utf8, string const& text, RECT* box, UINT flags)
{
    if (utf8) {
        WideText wide(text.c_str(), text.size(), false);
        return DrawTextExW(hdc, &wide.text[0], wide.size(), box, flags, nullptr);
    }
    // DrawTextEx only writes to the text with DT_MODIFYSTRING.
    return DrawTextExA(
        hdc, const_cast<char*>(text.c_str()), static_cast<int>(text.size()), box, flags, nullptr);
}

}  // namespace

bool IDC::drawText(int x, int y, string const& text, int width, bool ellipsis, bool alignLeft)
{
    RECT box = {x, y, x + width, y + 16384};
    UINT flags = kTextFlags | (ellipsis ? DT_END_ELLIPSIS : 0) | (alignLeft ? 0 : DT_RIGHT);
    return drawTextIn(d->hdc, d->utf8, text, &box, flags) != 0;
}

bool IDC::drawText(Point const& p, string const& text, int width, bool ellipsis, bool alignLeft)
{
    return drawText(p.x, p.y, text, width, ellipsis, alignLeft);
}

int IDC::drawTextAndMeasure(int x, int y, string const& text, int width, bool ellipsis)
{
    RECT box = {x, y, x + width, y + 16384};
    UINT flags = kTextFlags | (ellipsis ? DT_END_ELLIPSIS : 0);
    drawTextIn(d->hdc, d->utf8, text, &box, flags);
    drawTextIn(d->hdc, d->utf8, text, &box, flags | DT_CALCRECT);
    return box.right - box.left;
}

int IDC::drawTextAndMeasure(Point const& p, string const& text, int width, bool ellipsis)
{
    return drawTextAndMeasure(p.x, p.y, text, width, ellipsis);
}

string IDC::ellipsize(string const& text, int width, int* outWidth)
{
    if (outWidth)
        *outWidth = 0;
    if (width <= 0)
        return string();
    if (d->utf8) {
        // Room for the ellipsis that DT_MODIFYSTRING may write past the text.
        WideText wide(text.c_str(), text.size(), true);
        int units = wide.size();
        std::wstring whole = wide.text;
        wide.text.append(5, L'\0');
        RECT box = {0, 0, width + 1, 16384};
        if (!DrawTextExW(d->hdc, &wide.text[0], units, &box,
                DT_MODIFYSTRING | DT_END_ELLIPSIS | DT_NOPREFIX | DT_CALCRECT | DT_SINGLELINE, nullptr))
            return string();
        if (outWidth)
            *outWidth = box.right - box.left;
        // The shown text cut and "..." after it: the bytes whose whole
        // characters, escapes included, stay, so that the result draws as
        // the start of this text does.
        int kept = int(wcsnlen(wide.text.c_str(), wide.text.size()));
        if (kept == units && wide.text.compare(0, size_t(units), whole) == 0)
            return text;
        string cut = keptStart(text, uint32_t(bytesWithin(wide, kept > 3 ? kept - 3 : 0))) + "...";
        if (outWidth)
            *outWidth = getTextSize(cut).x;
        return cut;
    }
    // Room for the ellipsis that DT_MODIFYSTRING may write past the text.
    uint32_t n = text.size();
    char* buffer = new char[n + 5];
    memcpy(buffer, text.c_str(), n);
    memset(buffer + n, 0, 5);
    RECT box = {0, 0, width + 1, 16384};
    int ok = DrawTextExA(d->hdc, buffer, static_cast<int>(n), &box,
        DT_MODIFYSTRING | DT_END_ELLIPSIS | DT_NOPREFIX | DT_CALCRECT | DT_SINGLELINE, nullptr);
    string result;
    if (ok) {
        if (outWidth)
            *outWidth = box.right - box.left;
        result = string(buffer, static_cast<uint32_t>(strnlen(buffer, n + 4)));
    }
    delete[] buffer;
    return result;
}

bool IDC::drawIcon(int x, int y, IIcon* icon, int size)
{
    if (!icon)
        return false;
    return DrawIconEx(d->hdc, x, y, icon->getHandle(size), size, size, 0, nullptr, DI_NORMAL) != 0;
}

bool IDC::drawIcon(Point const& p, IIcon* icon, int size) { return drawIcon(p.x, p.y, icon, size); }

bool IDC::drawDisabledIcon(int x, int y, IIcon* icon, int size)
{
    return icon && drawIcon(x, y, icon->getDisabled(), size);
}

bool IDC::drawDisabledIcon(Point const& p, IIcon* icon, int size)
{
    return drawDisabledIcon(p.x, p.y, icon, size);
}

Point IDC::getBitmapSize(IBitmap* bitmap)
{
    BITMAPINFOHEADER header;
    ZeroMemory(&header, sizeof header);
    header.biSize = sizeof header;
    if (bitmap)
        GetDIBits(d->hdc, bitmap->getHandle(), 0, 0, nullptr, reinterpret_cast<BITMAPINFO*>(&header),
            DIB_RGB_COLORS);
    return Point(header.biWidth, header.biHeight);
}

bool IDC::drawBitmap(Rect const& r, IBitmap* bitmap)
{
    Reference<IDC> temp(createCompatibleDC(this));
    if (!temp || !bitmap)
        return false;
    temp->selectBitmap(bitmap);
    return BitBlt(d->hdc, r.left, r.top, r.width(), r.height(), temp->getHandle(), 0, 0, SRCCOPY) != 0;
}

void IDC::getPixels(IBitmap* bitmap, vector<Point> const& points, vector<Color>& out)
{
    out.resize(points.size(), Color());
    Reference<IDC> temp(createCompatibleDC(this));
    if (!temp || !bitmap)
        return;
    temp->selectBitmap(bitmap);
    for (uint32_t i = 0; i < points.size(); ++i)
        out[i] = Color(static_cast<unsigned>(GetPixel(temp->getHandle(), points[i].x, points[i].y)));
}

namespace {

// One kind of selectable object: remembers the original and holds the wrapper.
template <class W> bool selectInto(HDC hdc, W* wrapper, HGDIOBJ handle, HGDIOBJ& initial, Reference<W>& held)
{
    HGDIOBJ old = SelectObject(hdc, handle);
    if (!old)
        return false;
    if (!held)
        initial = old;
    held = wrapper;
    return true;
}

}  // namespace

bool IDC::selectPen(IPen* pen)
{
    return pen && selectInto(d->hdc, pen, pen->getHandle(), d->initialPen, d->pen);
}

bool IDC::selectBrush(IBrush* brush)
{
    return brush && selectInto(d->hdc, brush, brush->getHandle(), d->initialBrush, d->brush);
}

bool IDC::selectFont(IFont* font)
{
    if (!font)
        return false;
    HFONT h = font->getHandle();
    if (!selectInto(d->hdc, font, h, d->initialFont, d->font)) {
        logStream << "WARNING: DC::selectFont failed f=" << static_cast<void*>(h) << endl;
        return false;
    }
    return true;
}

bool IDC::selectBitmap(IBitmap* bitmap)
{
    if (!bitmap)
        return false;
    HBITMAP h = bitmap->getHandle();
    if (!selectInto(d->hdc, bitmap, h, d->initialBitmap, d->bitmap)) {
        logStream << "WARNING: DC::selectBitmap failed f=" << static_cast<void*>(h) << endl;
        return false;
    }
    return true;
}

void IDC::restoreObjects()
{
    if (d->pen)
        SelectObject(d->hdc, d->initialPen);
    if (d->brush)
        SelectObject(d->hdc, d->initialBrush);
    if (d->font)
        SelectObject(d->hdc, d->initialFont);
    if (d->bitmap)
        SelectObject(d->hdc, d->initialBitmap);
}

int IDC::setROP2(int mode) { return SetROP2(d->hdc, mode); }

int IDC::setBkMode(int mode) { return SetBkMode(d->hdc, mode); }

bool IDC::setBkColor(Color const& c) { return SetBkColor(d->hdc, c.value) != CLR_INVALID; }

bool IDC::setTextColor(Color const& c) { return SetTextColor(d->hdc, c.value) != CLR_INVALID; }

Color IDC::getTextColor() { return Color(static_cast<unsigned>(GetTextColor(d->hdc))); }

bool IDC::isPointVisible(int x, int y) { return PtVisible(d->hdc, x, y) != 0; }

bool IDC::isPointVisible(Point const& p) { return isPointVisible(p.x, p.y); }

bool IDC::isRectVisible(Rect const& r)
{
    RECT rc = {r.left, r.top, r.right, r.bottom};
    return RectVisible(d->hdc, &rc) != 0;
}

Rect IDC::getClipBox()
{
    RECT rc = {0, 0, 0, 0};
    if (GetClipBox(d->hdc, &rc) == ERROR)
        return Rect();
    return Rect(rc.left, rc.top, rc.right, rc.bottom);
}

bool IDC::resetClip() { return SelectClipRgn(d->hdc, nullptr) != ERROR; }

bool IDC::intersectClip(Rect const& r)
{
    return IntersectClipRect(d->hdc, r.left, r.top, r.right, r.bottom) != ERROR;
}

bool IDC::excludeClip(Rect const& r)
{
    return ExcludeClipRect(d->hdc, r.left, r.top, r.right, r.bottom) != ERROR;
}

bool IDC::bitBlt(Rect const& dst, IDC* src, DWORD rop, Point const& srcOrigin)
{
    Reference<IDC> hold(src);
    return src &&
        BitBlt(d->hdc, dst.left, dst.top, dst.width(), dst.height(), src->getHandle(), srcOrigin.x,
            srcOrigin.y, rop) != 0;
}

bool IDC::offsetWindowOrigin(int dx, int dy) { return OffsetWindowOrgEx(d->hdc, dx, dy, nullptr) != 0; }

bool IDC::offsetViewportOrigin(int dx, int dy) { return OffsetViewportOrgEx(d->hdc, dx, dy, nullptr) != 0; }

int IDC::save()
{
    restoreObjects();
    d->pen = nullptr;
    d->brush = nullptr;
    d->font = nullptr;
    d->bitmap = nullptr;
    return SaveDC(d->hdc);
}

bool IDC::restore(int level) { return RestoreDC(d->hdc, level) != 0; }

namespace {

class WindowDC : public IDC {
public:
    WindowDC(HWND window, HDC hdc) : IDC(window, hdc) {}
    ~WindowDC() override
    {
        if (getHandle()) {
            restoreObjects();
            ReleaseDC(getWindow(), getHandle());
        }
    }
};

// Measuring needs no window: text measures the same on every DC of the
// screen, while fetching a window's or the screen's DC costs the window
// system several round trips each time. One memory DC serves the measurer
// of the moment and is kept for the next; a measurer nested in another gets
// one of its own. Its state is saved on the way in and restored on the way
// out, so no measurer sees what the one before it set.
HDC spareMeasuringDC = nullptr;

// A memory DC starts on a monochrome bitmap, on which the font engine draws
// unsmoothed glyphs whose widths need not be those of the smoothed ones a
// window shows: the measuring DC draws on a bitmap of the screen's kind.
HDC newMeasuringDC()
{
    HDC screen = GetDC(nullptr);
    HDC hdc = CreateCompatibleDC(screen);
    HBITMAP bitmap = hdc ? CreateCompatibleBitmap(screen, 1, 1) : nullptr;
    if (screen)
        ReleaseDC(nullptr, screen);
    if (bitmap)
        SelectObject(hdc, bitmap);
    return hdc;
}

// The DC and the bitmap it draws on.
void deleteMeasuringDC(HDC hdc)
{
    HGDIOBJ bitmap = GetCurrentObject(hdc, OBJ_BITMAP);
    DeleteDC(hdc);
    if (bitmap)
        DeleteObject(bitmap);
}

class MeasuringDC : public IDC {
public:
    MeasuringDC(HWND window, HDC hdc) : IDC(window, hdc), level(SaveDC(hdc)) {}
    ~MeasuringDC() override
    {
        restoreObjects();
        RestoreDC(getHandle(), level);
        if (!spareMeasuringDC)
            spareMeasuringDC = getHandle();
        else
            deleteMeasuringDC(getHandle());
    }

private:
    int level;
};

class MemoryDC : public IDC {
public:
    MemoryDC(HWND window, HDC hdc) : IDC(window, hdc) {}
    ~MemoryDC() override
    {
        if (getHandle()) {
            restoreObjects();
            DeleteDC(getHandle());
        }
    }
};

class PaintDC : public IDC {
public:
    explicit PaintDC(HWND window) : IDC(window, nullptr) { setHandle(BeginPaint(window, &ps)); }
    ~PaintDC() override
    {
        restoreObjects();
        if (getHandle())
            EndPaint(getWindow(), &ps);
    }

private:
    PAINTSTRUCT ps;
};

// A paint's off-screen buffer: making a bitmap and selecting it into a
// memory DC costs Wine more than a one-line repaint draws. The largest
// buffer so far, up to kKeptPixels, is kept, its bitmap selected and its
// state restored, for the next paint that fits in it; a paint nested in
// another, or a larger one, makes its own. Whole-window paints of a large
// window are rare and cost far more than the buffer: theirs is not kept.
constexpr int64_t kKeptPixels = 1920 * 1200;

struct SpareBuffer {
    HDC dc = nullptr;
    HGDIOBJ previousBitmap = nullptr;
    Reference<IBitmap> bitmap;
    int width = 0;
    int height = 0;
    int bits = 0;
};
SpareBuffer spareBuffer;

void deleteBuffer(SpareBuffer& b)
{
    if (b.dc) {
        SelectObject(b.dc, b.previousBitmap);
        DeleteDC(b.dc);
    }
    b = SpareBuffer();
}

int bitsPerPixel(HDC hdc) { return GetDeviceCaps(hdc, BITSPIXEL) * GetDeviceCaps(hdc, PLANES); }

class BitmapDC : public IDC {
public:
    BitmapDC(IDC* target, Rect const& area) : IDC(target->getWindow(), nullptr), target(target)
    {
        this->area = area.intersect(target->getClipBox());
        int width = this->area.width(), height = this->area.height();
        own.bits = bitsPerPixel(target->getHandle());
        if (spareBuffer.dc && spareBuffer.bits == own.bits && spareBuffer.width >= width &&
            spareBuffer.height >= height) {
            own = spareBuffer;
            spareBuffer = SpareBuffer();
        } else {
            own.dc = CreateCompatibleDC(target->getHandle());
            if (!own.dc) {
                logStream << "CreateCompatibleDC failed for BitmapDC" << endl;
                setHandle(target->getHandle());
                return;
            }
            HBITMAP bitmap = CreateCompatibleBitmap(target->getHandle(), width, height);
            if (!bitmap) {
                logStream << "CreateCompatibleBitmap failed for BitmapDC" << endl;
                DeleteDC(own.dc);
                own.dc = nullptr;
                setHandle(target->getHandle());
                return;
            }
            own.bitmap = createBitmap(bitmap);
            own.previousBitmap = SelectObject(own.dc, bitmap);
            own.width = width;
            own.height = height;
        }
        buffer = own.bitmap;
        level = SaveDC(own.dc);
        // A kept buffer may be larger than the area: what lies past the
        // area is not this paint's.
        IntersectClipRect(own.dc, 0, 0, width, height);
        setHandle(own.dc);
        offsetWindowOrigin(this->area.left, this->area.top);
    }

    BitmapDC(IDC* target, IBitmap* bitmap) : IDC(target->getWindow(), nullptr), target(target), buffer(bitmap)
    {
        HDC memory = CreateCompatibleDC(target->getHandle());
        if (!memory) {
            logStream << "CreateCompatibleDC failed for BitmapDC" << endl;
            buffer = nullptr;
            setHandle(target->getHandle());
            return;
        }
        previousBitmap = SelectObject(memory, buffer->getHandle());
        setHandle(memory);
        area = getClipBox();
        offsetWindowOrigin(area.left, area.top);
    }

    ~BitmapDC() override
    {
        restoreObjects();
        if (!buffer)
            return;
        // Straight BitBlt: bitBlt would count this object while it dies.
        BitBlt(target->getHandle(), area.left, area.top, area.width(), area.height(), getHandle(), area.left,
            area.top, SRCCOPY);
        if (!own.dc) {
            SelectObject(getHandle(), previousBitmap);
            DeleteDC(getHandle());
            return;
        }
        RestoreDC(own.dc, level);
        int64_t pixels = int64_t(own.width) * own.height;
        if (pixels <= kKeptPixels &&
            (!spareBuffer.dc || pixels > int64_t(spareBuffer.width) * spareBuffer.height)) {
            deleteBuffer(spareBuffer);
            spareBuffer = own;
        } else {
            deleteBuffer(own);
        }
    }

private:
    Reference<IDC> target;
    Rect area;
    Reference<IBitmap> buffer;
    HGDIOBJ previousBitmap = nullptr;  // a given bitmap's
    // The area's buffer (dc null for a given bitmap) and its saved state.
    SpareBuffer own;
    int level = 0;
};

}  // namespace

IDC* wrapNativeDC(HWND window, HDC hdc) { return new IDC(window, hdc); }

IDC* createScreenDC()
{
    HDC hdc = GetDC(nullptr);
    if (!hdc) {
        logStream << "createScreenDC failed error=" << static_cast<unsigned>(GetLastError()) << endl;
        return nullptr;
    }
    return new WindowDC(nullptr, hdc);
}

IDC* createMeasuringDC(HWND window)
{
    HDC hdc = spareMeasuringDC;
    spareMeasuringDC = nullptr;
    if (!hdc)
        hdc = newMeasuringDC();
    if (!hdc) {
        logStream << "createMeasuringDC failed error=" << static_cast<unsigned>(GetLastError()) << endl;
        return nullptr;
    }
    return new MeasuringDC(window, hdc);
}

IDC* createNativeWindowDCEx(HWND hwnd, HRGN region, int flags)
{
    if (!hwnd)
        return createScreenDC();
    HDC hdc = GetDCEx(hwnd, region, static_cast<DWORD>(flags));
    if (!hdc) {
        logStream << "GetDCEx failed error=" << static_cast<unsigned>(GetLastError()) << endl;
        return nullptr;
    }
    return new WindowDC(hwnd, hdc);
}

IDC* createCompatibleDC(IDC* dc)
{
    HDC hdc = CreateCompatibleDC(dc ? dc->getHandle() : nullptr);
    if (!hdc) {
        logStream << "createCompatibleDC failed error=" << static_cast<unsigned>(GetLastError()) << endl;
        return nullptr;
    }
    return new MemoryDC(dc ? dc->getWindow() : nullptr, hdc);
}

IDC* createNativePaintDC(HWND window)
{
    PaintDC* dc = new PaintDC(window);
    if (!dc->getHandle()) {
        delete dc;
        return nullptr;
    }
    return dc;
}

IDC* createBitmapDC(IDC* target, Rect const& area) { return target ? new BitmapDC(target, area) : nullptr; }

IDC* createBitmapDC(IDC* target, IBitmap* bitmap)
{
    return target && bitmap ? new BitmapDC(target, bitmap) : nullptr;
}
