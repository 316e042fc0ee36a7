#include "core/geometry.h"

#include "core/string.h"

Point::Point(long packed)
    : x(static_cast<short>(static_cast<unsigned long>(packed) & 0xFFFF)),
      y(static_cast<short>((static_cast<unsigned long>(packed) >> 16) & 0xFFFF))
{
}

Rect::Rect(Rect const& r, double factor)
    : left(static_cast<int>(r.left * factor)),
      top(static_cast<int>(r.top * factor)),
      right(static_cast<int>(r.right * factor)),
      bottom(static_cast<int>(r.bottom * factor))
{
}

Rect& Rect::extend(Insets const& in)
{
    left -= in.left;
    top -= in.top;
    right += in.right;
    bottom += in.bottom;
    return *this;
}

Rect& Rect::narrow(Insets const& in)
{
    left += in.left;
    top += in.top;
    right -= in.right;
    bottom -= in.bottom;
    return *this;
}

Rect& Rect::moveBy(int dx, int dy)
{
    left += dx;
    right += dx;
    top += dy;
    bottom += dy;
    return *this;
}

Rect& Rect::scale(Point const& p)
{
    left *= p.x;
    right *= p.x;
    top *= p.y;
    bottom *= p.y;
    return *this;
}

namespace {

// The Win32 notion of empty, which IntersectRect and UnionRect use; it differs
// from Rect::isEmpty.
bool hasNoArea(Rect const& r) { return r.left >= r.right || r.top >= r.bottom; }

inline int minOf(int a, int b) { return a < b ? a : b; }
inline int maxOf(int a, int b) { return a > b ? a : b; }

}  // namespace

Rect Rect::intersect(Rect const& o) const
{
    if (hasNoArea(*this) || hasNoArea(o) || left >= o.right || o.left >= right || top >= o.bottom ||
        o.top >= bottom)
        return Rect();
    return Rect(maxOf(left, o.left), maxOf(top, o.top), minOf(right, o.right), minOf(bottom, o.bottom));
}

Rect Rect::join(Rect const& o) const
{
    if (hasNoArea(*this))
        return hasNoArea(o) ? Rect() : o;
    if (hasNoArea(o))
        return *this;
    return Rect(minOf(left, o.left), minOf(top, o.top), maxOf(right, o.right), maxOf(bottom, o.bottom));
}

namespace {

// Clamped so that a factor beyond 0..200 saturates instead of wrapping round.
int brighten(int v, int percent)
{
    int r = percent > 100 ? v + ((255 - v) * (percent - 100) + 49) / 100 : (percent * v + 50) / 100;
    return r < 0 ? 0 : r > 255 ? 255 : r;
}

}  // namespace

Color Color::brightness(int percent) const
{
    return Color(brighten(red(), percent), brighten(green(), percent), brighten(blue(), percent));
}

bool parseHexColor(char const* text, Color& color)
{
    if (!text || text[0] != '#')
        return false;
    unsigned rgb = 0;
    for (int i = 1; i < 7; ++i) {
        int digit = hexDigitValue(text[i]);
        if (digit < 0)
            return false;
        rgb = rgb << 4 | unsigned(digit);
    }
    if (text[7])
        return false;
    color = Color(int(rgb >> 16), int((rgb >> 8) & 0xFF), int(rgb & 0xFF));
    return true;
}
