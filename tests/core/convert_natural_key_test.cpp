#include <gtest/gtest.h>

#include <random>

#include "core/convert/numtext.h"

namespace {

// The key order is the natural order itself: checked against naturalLess on
// random texts over the bytes that matter (zeros, digits, the neighbours of
// the digits, bytes with the top bit set, NUL) and long digit runs.
TEST(NaturalKey, OrdersAsTheNaturalOrder)
{
    char const alphabet[] = {'0', '1', '5', '9', '/', ':', 'a', '.', char(0x80), char(0xFF), '\0'};
    std::mt19937 rng(7);
    auto randomText = [&] {
        string s;
        unsigned n = rng() % 14;
        for (unsigned i = 0; i < n; ++i) {
            if (rng() % 16 == 0) {
                // A run longer than a one-byte length marker holds.
                for (unsigned k = 8 + rng() % 6; k > 0; --k)
                    s += char('0' + rng() % 10);
            } else {
                s += alphabet[rng() % sizeof alphabet];
            }
        }
        return s;
    };
    for (int i = 0; i < 200000; ++i) {
        string a = randomText(), b = i % 4 ? randomText() : a + randomText();
        ASSERT_EQ(naturalKeyLess(naturalKey(a), naturalKey(b)), naturalLess(a, b))
            << "[" << a.c_str() << "] [" << b.c_str() << "]";
    }
}

TEST(NaturalKey, Examples)
{
    struct {
        char const* less;
        char const* more;
    } const cases[] = {
        {"ether2", "ether10"},
        {"a05", "a012"},
        {"a00", "a05"},
        {"a1x", "a10"},
        {"x12345678", "x123456789"},
        {"x123456789", "x123456790"},
        {"x999999999", "x1000000000"},
        {"\x80z", "a"},  // bytes with the top bit sort before ASCII
        {"vlan", "vlan1"},
    };
    for (auto const& c : cases) {
        EXPECT_TRUE(naturalKeyLess(naturalKey(string(c.less)), naturalKey(string(c.more)))) << c.less;
        EXPECT_FALSE(naturalKeyLess(naturalKey(string(c.more)), naturalKey(string(c.less)))) << c.more;
    }
}

}  // namespace
