// Geometry and colour values of the window toolkit. Plain values: a Rect has
// the layout of a Win32 RECT and a Color is a COLORREF (0x00BBGGRR).
#pragma once

struct Point {
    int x;
    int y;

    Point() : x(0), y(0) {}
    Point(int x, int y) : x(x), y(y) {}
    // From a packed mouse position (an LPARAM): x in the low 16 bits, y in the
    // high 16 bits, each sign-extended.
    explicit Point(long packed);

    bool operator==(Point const& o) const { return x == o.x && y == o.y; }
    bool operator!=(Point const& o) const { return !(*this == o); }
    Point operator+(Point const& o) const { return Point(x + o.x, y + o.y); }
    // Line first, then column: orders the two ends of a text selection.
    bool operator<(Point const& o) const { return y < o.y || (y == o.y && x < o.x); }
};

// Widths of four borders.
struct Insets {
    int left;
    int top;
    int right;
    int bottom;

    Insets() : left(0), top(0), right(0), bottom(0) {}
    Insets(int left, int top, int right, int bottom) : left(left), top(top), right(right), bottom(bottom) {}
    bool operator==(Insets const& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

// Right and bottom are exclusive.
struct Rect {
    int left;
    int top;
    int right;
    int bottom;

    Rect() : left(0), top(0), right(0), bottom(0) {}
    Rect(int left, int top, int right, int bottom) : left(left), top(top), right(right), bottom(bottom) {}
    // From a top-left corner and a size.
    Rect(Point const& origin, Point const& size)
        : left(origin.x), top(origin.y), right(origin.x + size.x), bottom(origin.y + size.y)
    {
    }
    // Each coordinate times factor, truncated toward zero: turns rectangles
    // kept at 96 DPI into the current DPI and back.
    Rect(Rect const& r, double factor);

    bool operator==(Rect const& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    bool operator!=(Rect const& o) const { return !(*this == o); }

    // Grows by the insets (left/top move out, right/bottom move out).
    Rect& extend(Insets const& in);
    // Shrinks by the insets.
    Rect& narrow(Insets const& in);
    Rect& moveBy(int dx, int dy);
    // Left and right times p.x, top and bottom times p.y.
    Rect& scale(Point const& p);

    // Intersection and union with the results of IntersectRect and UnionRect:
    // no overlap (or an empty operand) gives the all-zero rectangle.
    Rect intersect(Rect const& o) const;
    Rect join(Rect const& o) const;

    // left <= x < right and top <= y < bottom.
    bool includes(Point const& p) const { return left <= p.x && p.x < right && top <= p.y && p.y < bottom; }

    Point topLeft() const { return Point(left, top); }
    Point getSize() const { return Point(right - left, bottom - top); }
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    // Only a rectangle collapsed in both directions counts as empty; a zero
    // width with some height is not.
    bool isEmpty() const { return right == left && bottom == top; }
};

// A Win32 colour reference: red in bits 0-7, green 8-15, blue 16-23.
struct Color {
    unsigned value;

    Color() : value(0) {}
    explicit Color(unsigned rgb) : value(rgb & 0xFFFFFFu) {}
    // Each channel reduced to its low 8 bits.
    Color(int red, int green, int blue)
        : value((unsigned(red) & 0xFF) | (unsigned(green) & 0xFF) << 8 | (unsigned(blue) & 0xFF) << 16)
    {
    }

    int red() const { return value & 0xFF; }
    int green() const { return (value >> 8) & 0xFF; }
    int blue() const { return (value >> 16) & 0xFF; }

    bool operator==(Color const& o) const { return value == o.value; }
    bool operator!=(Color const& o) const { return value != o.value; }

    // 100 keeps the colour; below that towards black (0 = black), above it
    // towards white (200 = white).
    Color brightness(int percent) const;
};

// "#RRGGBB" with hexadecimal digits of either case; false, with color
// untouched, for any other text (no blanks, signs or "0x").
bool parseHexColor(char const* text, Color& color);

// A system colour (GetSysColor of the index). Windows builds only.
struct SysColor : Color {
    explicit SysColor(int index);
};
