/*
 * Checks the arithmetic of points, rectangles and colours against tables of worked values, and on
 * Windows also against the system's own functions. The tests share no state, so each can run
 * alone. Many rows pin edge behaviour that callers could notice: sign extension, exclusive edges,
 * rounding, and what counts as an empty rectangle.
 */
#include "core/geometry.h"

#include <gtest/gtest.h>

#include <random>

#ifdef _WIN32
#include <windows.h>
#endif

TEST(Geometry, PointFromPackedMousePosition)
{
    struct Case {
        unsigned long packed;
        int x, y;
    } cases[] = {
        {0x00000000ul, 0, 0},
        {0xFFFF0001ul, 1, -1},
        {0x0001FFFFul, -1, 1},
        {0x7FFF8000ul, -32768, 32767},
        {0x00640032ul, 50, 100},
    };
    for (auto const& c : cases) {
        // The low 16 bits are x and the high 16 bits y, both signed: 0xFFFF0001 gives x 1, y -1.
        // Going through int first sign-extends the value where long has 64 bits, as a 32-bit long
        // would hold it.
        Point p(static_cast<long>(static_cast<int>(c.packed)));
        EXPECT_EQ(p.x, c.x) << std::hex << c.packed;
        EXPECT_EQ(p.y, c.y) << std::hex << c.packed;
    }
}

TEST(Geometry, HexColorTexts)
{
    struct Case {
        char const* text;
        bool ok;
        Color color;
    } const cases[] = {
        {"#FF8000", true, Color(255, 128, 0)},
        {"#00ff80", true, Color(0, 255, 128)},
        {"#aBcDeF", true, Color(0xAB, 0xCD, 0xEF)},
        {"#000000", true, Color(0, 0, 0)},
        // What a number reader would let through.
        {"#0x1020", false, Color()},
        {"# 12345", false, Color()},
        {"#+12345", false, Color()},
        {"#-00001", false, Color()},
        {"#12345g", false, Color()},
        {"#12345", false, Color()},
        {"#1234567", false, Color()},
        {"FF8000", false, Color()},
        {"", false, Color()},
        {nullptr, false, Color()},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "null");
        // A start value that is not the default shows that a rejected text leaves the caller's
        // colour untouched.
        Color color(1, 2, 3);
        EXPECT_EQ(parseHexColor(c.text, color), c.ok);
        EXPECT_EQ(color, c.ok ? c.color : Color(1, 2, 3));
    }
}

TEST(Geometry, PointOrderIsLineThenColumn)
{
    // y decides first and x only breaks ties, so (5, 1) comes before (0, 2).
    EXPECT_TRUE(Point(5, 1) < Point(0, 2));
    EXPECT_FALSE(Point(0, 2) < Point(5, 1));
    EXPECT_TRUE(Point(1, 3) < Point(2, 3));
    EXPECT_FALSE(Point(2, 3) < Point(2, 3));
    EXPECT_EQ(Point(1, 2) + Point(-3, 4), Point(-2, 6));
}

TEST(Geometry, RectBasics)
{
    // isEmpty holds here only when width and height are both zero; a rectangle with one zero side
    // is not empty, although intersect and join treat it as such.
    EXPECT_FALSE(Rect(10, 10, 10, 50).isEmpty());
    EXPECT_TRUE(Rect(10, 10, 10, 10).isEmpty());
    EXPECT_FALSE(Rect(10, 10, 20, 10).isEmpty());

    EXPECT_EQ(Rect(Point(3, 4), Point(10, 20)), Rect(3, 4, 13, 24));
    EXPECT_EQ(Rect(3, 4, 13, 24).getSize(), Point(10, 20));
    // Fractions are cut off, not rounded: 101 x 1.5 = 151.5 becomes 151 and 75 x 1.5 = 112.5
    // becomes 112.
    EXPECT_EQ(Rect(Rect(0, 0, 101, 75), 1.5), Rect(0, 0, 151, 112));
    // Truncation toward zero for negative coordinates too.
    EXPECT_EQ(Rect(Rect(-3, -1, 5, 7), 0.5), Rect(-1, 0, 2, 3));

    Rect r(0, 0, 10, 10);
    EXPECT_TRUE(r.includes(Point(0, 0)));
    // Left and top belong to the rectangle, right and bottom do not, so 9 is the last coordinate
    // inside.
    EXPECT_TRUE(r.includes(Point(9, 9)));
    EXPECT_FALSE(r.includes(Point(10, 5)));
    EXPECT_FALSE(r.includes(Point(5, 10)));
    EXPECT_FALSE(r.includes(Point(-1, 5)));

    Insets in(1, 2, 3, 4);
    // Each inset moves its own side outwards: 10 - 1, 10 - 2, 20 + 3, 20 + 4. narrow with the same
    // insets undoes it.
    Rect grown = Rect(10, 10, 20, 20).extend(in);
    EXPECT_EQ(grown, Rect(9, 8, 23, 24));
    EXPECT_EQ(grown.narrow(in), Rect(10, 10, 20, 20));
    EXPECT_EQ(Rect(1, 2, 3, 4).moveBy(10, -20), Rect(11, -18, 13, -16));
    // Scaling by a negative factor does not swap the sides, so top (-2) ends up below bottom (-4)
    // in value.
    EXPECT_EQ(Rect(1, 2, 3, 4).scale(Point(2, -1)), Rect(2, -2, 6, -4));
}

TEST(Geometry, IntersectAndJoinFollowTheWin32Rules)
{
    struct Case {
        Rect a, b, intersection, join;
    } cases[] = {
        {{0, 0, 10, 10}, {5, 5, 15, 15}, {5, 5, 10, 10}, {0, 0, 15, 15}},
        {{0, 0, 10, 10}, {10, 0, 20, 10}, {0, 0, 0, 0}, {0, 0, 20, 10}},  // touching
        {{0, 0, 10, 10}, {20, 20, 30, 30}, {0, 0, 0, 0}, {0, 0, 30, 30}},
        {{0, 0, 0, 10}, {0, 0, 10, 10}, {0, 0, 0, 0}, {0, 0, 10, 10}},  // zero width
        {{5, 5, 1, 1}, {0, 0, 2, 2}, {0, 0, 0, 0}, {0, 0, 2, 2}},       // inverted
        {{5, 5, 1, 1}, {7, 7, 3, 3}, {0, 0, 0, 0}, {0, 0, 0, 0}},       // both empty
        {{2, 2, 4, 4}, {0, 0, 10, 10}, {2, 2, 4, 4}, {0, 0, 10, 10}},
    };
    // An empty intersection comes back as all zeros, not as the touching edge, and join ignores an
    // empty operand. Both orders are tried because neither operation may depend on which operand
    // comes first.
    for (auto const& c : cases) {
        EXPECT_EQ(c.a.intersect(c.b), c.intersection);
        EXPECT_EQ(c.b.intersect(c.a), c.intersection);
        EXPECT_EQ(c.a.join(c.b), c.join);
        EXPECT_EQ(c.b.join(c.a), c.join);
    }
}

#ifdef _WIN32
TEST(Geometry, IntersectAndJoinMatchUser32)
{
    static_assert(sizeof(Rect) == sizeof(RECT), "Rect must have the layout of RECT");
    std::mt19937 rng(5);
    // Coordinates from -5 to 15 in no order make inverted, zero-width and disjoint rectangles
    // frequent. The fixed seed repeats the same sequence on every run.
    auto coord = [&] { return int(rng() % 21) - 5; };
    for (int i = 0; i < 5000; ++i) {
        Rect a(coord(), coord(), coord(), coord());
        Rect b(coord(), coord(), coord(), coord());
        RECT ra = {a.left, a.top, a.right, a.bottom}, rb = {b.left, b.top, b.right, b.bottom}, out;
        IntersectRect(&out, &ra, &rb);
        EXPECT_EQ(a.intersect(b), Rect(out.left, out.top, out.right, out.bottom));
        UnionRect(&out, &ra, &rb);
        EXPECT_EQ(a.join(b), Rect(out.left, out.top, out.right, out.bottom));
    }
}

TEST(Geometry, SysColorIsTheSystemColour)
{
    EXPECT_EQ(SysColor(COLOR_BTNFACE).value, GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(Color(255, 0, 0).value, RGB(255, 0, 0));
}
#endif

TEST(Geometry, ColourChannelsAndBrightness)
{
    // Each channel keeps its low 8 bits, so 0x112 becomes 0x12 and -1 becomes 0xFF. Red is the
    // lowest byte and blue the third.
    Color c(0x112, 0x34, -1);
    EXPECT_EQ(c.value, 0xFF3412u);
    EXPECT_EQ(c.red(), 0x12);
    EXPECT_EQ(c.green(), 0x34);
    EXPECT_EQ(c.blue(), 0xFF);

    struct Case {
        int value, percent, expected;
    } cases[] = {
        {100, 150, 177}, {101, 50, 51}, {200, 100, 200}, {200, 0, 0}, {0, 200, 255}, {77, 200, 255},
        {255, 50, 128}, {1, 101, 4}, {0, 300, 255}, {10, -50, 0},  // beyond the useful range: saturates
    };
    // Below 100 percent a channel moves towards 0, above it towards 255: 100 at 150 goes half of
    // the remaining 155, to 177. Halves do not all round one way (50.5 gives 51, 177.5 gives 177),
    // so a rewritten formula has to reproduce these rows.
    for (auto const& k : cases) {
        Color out = Color(k.value, k.value, k.value).brightness(k.percent);
        EXPECT_EQ(out.red(), k.expected) << k.value << " at " << k.percent;
        EXPECT_EQ(out.green(), k.expected);
        EXPECT_EQ(out.blue(), k.expected);
    }
    // Channels are independent.
    EXPECT_EQ(Color(100, 0, 255).brightness(150), Color(177, 127, 255));
}
