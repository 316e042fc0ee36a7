// IDC: a counted wrapper around a Windows device context. It remembers the
// objects it replaced, holds what it selected and puts the originals back
// before it gives the device context up.
#pragma once

#include <windows.h>

#include "core/base.h"
#include "core/geometry.h"
#include "core/string.h"
#include "core/vector.h"

class IBitmap;
class IBrush;
class IFont;
class IIcon;
class IPen;
struct DCPrivate;

class IDC : public virtual IBase {
public:
    ~IDC() override;

    HDC getHandle();
    HWND getWindow();

    bool moveTo(int x, int y);
    bool moveTo(Point const& p);
    bool lineTo(int x, int y);
    bool lineTo(Point const& p);
    bool drawLine(int x1, int y1, int x2, int y2);
    bool drawLine(Point const& a, Point const& b);
    bool drawRect(Rect const& r);
    bool drawTopLeftEdge(Rect const& r);
    bool drawBottomRightEdge(Rect const& r);
    bool drawEdge(Rect const& r, int edge, int flags);
    bool drawFocusRect(Rect const& r);
    bool fillRect(Rect const& r, IBrush* brush);
    bool frameRect(Rect const& r, IBrush* brush);

    // Texts given to this DC are UTF-8 instead of the system's code page:
    // device file names, which are written to disk as the UTF-16 of their
    // UTF-8 and are shown as those names. A byte that is no UTF-8 shows as
    // U+FFFD; extents and fitting counts stay in bytes.
    void setUtf8Text(bool on);
    bool hasUtf8Text();

    bool getTextMetrics(TEXTMETRICA* tm);
    Point getTextSize(string const& text);
    Point getTextExtents(string const& text, vector<int>& ends);
    int getCharWidth(char c);
    int countFittingChars(string const& text, int maxWidth);
    // Pixels the text's ink, as GDI draws it in the selected font, reaches
    // past the right end of its size (0 when it stays inside): a box as
    // wide as the text's size cuts that much off its last character.
    int getTrailingOverhang(string const& text);
    bool textOut(int x, int y, string const& text);
    bool textOut(Point const& p, string const& text);
    bool textOut(int x, int y, char const* chars, int length);
    bool textOut(Point const& p, char const* chars, int length);
    bool drawText(int x, int y, string const& text, int width, bool ellipsis, bool alignLeft);
    bool drawText(Point const& p, string const& text, int width, bool ellipsis, bool alignLeft);
    int drawTextAndMeasure(int x, int y, string const& text, int width, bool ellipsis);
    int drawTextAndMeasure(Point const& p, string const& text, int width, bool ellipsis);
    string ellipsize(string const& text, int width, int* outWidth);

    bool drawIcon(int x, int y, IIcon* icon, int size);
    bool drawIcon(Point const& p, IIcon* icon, int size);
    bool drawDisabledIcon(int x, int y, IIcon* icon, int size);
    bool drawDisabledIcon(Point const& p, IIcon* icon, int size);
    Point getBitmapSize(IBitmap* bitmap);
    bool drawBitmap(Rect const& r, IBitmap* bitmap);
    void getPixels(IBitmap* bitmap, vector<Point> const& points, vector<Color>& out);

    bool selectPen(IPen* pen);
    bool selectBrush(IBrush* brush);
    bool selectFont(IFont* font);
    bool selectBitmap(IBitmap* bitmap);
    void restoreObjects();

    int setROP2(int mode);
    int setBkMode(int mode);
    bool setBkColor(Color const& c);
    bool setTextColor(Color const& c);
    Color getTextColor();
    bool isPointVisible(int x, int y);
    bool isPointVisible(Point const& p);
    bool isRectVisible(Rect const& r);
    Rect getClipBox();
    bool resetClip();
    bool intersectClip(Rect const& r);
    bool excludeClip(Rect const& r);
    bool bitBlt(Rect const& dst, IDC* src, DWORD rop, Point const& srcOrigin);
    bool offsetWindowOrigin(int dx, int dy);
    bool offsetViewportOrigin(int dx, int dy);
    int save();
    bool restore(int level);

    IDC(IDC const&) = delete;
    IDC& operator=(IDC const&) = delete;

protected:
    IDC(HWND window, HDC hdc);
    void setHandle(HDC hdc);

private:
    friend IDC* wrapNativeDC(HWND window, HDC hdc);
    DCPrivate* d;
};

// These take the native window handle; the forms that take an IWindow stand
// beside the window (qaw/window/windowdc.h).
// A plain wrapper over an HDC that the caller keeps owning.
IDC* wrapNativeDC(HWND window, HDC hdc);
IDC* createScreenDC();
// A DC for measuring text, never for drawing: a memory DC of the screen's
// kind, which measures as the window's own DC would without asking the
// window system for one. getWindow() answers the window given.
IDC* createMeasuringDC(HWND window);
IDC* createNativeWindowDCEx(HWND window, HRGN region, int flags);
IDC* createCompatibleDC(IDC* dc);
IDC* createNativePaintDC(HWND window);
// Off-screen buffer over the part of `area` inside the target's clip box,
// copied onto the target when the last reference goes.
IDC* createBitmapDC(IDC* target, Rect const& area);
IDC* createBitmapDC(IDC* target, IBitmap* bitmap);
