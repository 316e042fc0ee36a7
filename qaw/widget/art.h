// Small pictures the widgets need, painted in code at every icon size so
// they stay crisp at any DPI.
#pragma once

#include <windows.h>

class IIcon;

// ARGB pixels of one square picture, painted with coverage-free shapes:
// every edge sits on a pixel boundary, so nothing blurs.
struct ArtCanvas {
    int size;
    unsigned* px;
    void fill(int x0, int y0, int x1, int y1, unsigned argb)
    {
        for (int y = y0 < 0 ? 0 : y0; y < y1 && y < size; ++y)
            for (int x = x0 < 0 ? 0 : x0; x < x1 && x < size; ++x)
                px[y * size + x] = argb;
    }
    void frame(int x0, int y0, int x1, int y1, int t, unsigned argb)
    {
        fill(x0, y0, x1, y0 + t, argb);
        fill(x0, y1 - t, x1, y1, argb);
        fill(x0, y0, x0 + t, y1, argb);
        fill(x1 - t, y0, x1, y1, argb);
    }
    void disc(int cx2, int cy2, int r2, int inner2, unsigned argb)
    {
        // Centre and radii in half pixels: pixel centres are tested.
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                int dx = 2 * x + 1 - cx2, dy = 2 * y + 1 - cy2;
                int d = dx * dx + dy * dy;
                if (d <= r2 * r2 && d >= inner2 * inner2)
                    px[y * size + x] = argb;
            }
    }
    // A solid triangle pointing up (dir 0), down (1), left (2) or right (3),
    // `h` rows deep, its point on (cx, cy).
    void arrow(int cx, int cy, int h, int dir, unsigned argb)
    {
        for (int i = 0; i < h; ++i) {
            // Row i of the triangle, counted from the point, is 2i + 1 wide.
            if (dir == 0)
                fill(cx - i, cy + i, cx + i + 1, cy + i + 1, argb);
            else if (dir == 1)
                fill(cx - i, cy - i, cx + i + 1, cy - i + 1, argb);
            else if (dir == 2)
                fill(cx + i, cy - i, cx + i + 1, cy + i + 1, argb);
            else
                fill(cx - i, cy - i, cx - i + 1, cy + i + 1, argb);
        }
    }
    // A system colour of the moment, opaque.
    static unsigned sysColor(int index)
    {
        COLORREF c = GetSysColor(index);
        return 0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
    }
};

// Paints picture `kind` of a set onto a cleared (transparent) canvas.
typedef void (*ArtPainter)(ArtCanvas& canvas, int kind);

// A new icon (count 0) at 16, 20, 24 and 32 pixels, with a light grey
// disabled variant of the same shapes; each is painted when first asked for.
IIcon* createPaintedIcon(ArtPainter painter, int kind);

enum class Art {
    Placeholder,  // a toolbar button whose own icon is missing
    Add,
    Remove,
    Settings,
    // Scroll arrows and the up-down pair of compact buttons.
    ArrowUp,
    ArrowDown,
    ArrowLeft,
    ArrowRight,
    UpDown,
    // Check box and radio button parts in the system colours of the moment:
    // the box, the box pressed or disabled, the mark, the mark of a disabled
    // box, and the flat box of a read-only one.
    CheckBox,
    CheckBoxPressed,
    CheckMark,
    CheckMarkDisabled,
    RadioBox,
    RadioBoxPressed,
    RadioDot,
    RadioDotDisabled,
    FlatBox,
    DropArrow,  // the combo box's button
    // The value views' switches and buttons: the mark of a checked "Not"
    // switch, "Provide new value", "Set to default", and the remove-over-add
    // pair of a list row.
    NotMark,
    ProvideValue,
    SetDefault,
    RemoveAdd,
    // The table pane's commands.
    Enable,
    Disable,
    Comment,
    Filter,
    Copy,
    Paste,
};

// A new icon (count 0) at 16, 20, 24 and 32 pixels.
IIcon* createArtIcon(Art kind);
// The picture's pixels at any size: size x size ARGB values, top row first.
// Icons the executable carries as resources are these drawings written out.
void paintArtPixels(Art kind, int size, unsigned* argb);
