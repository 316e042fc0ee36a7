#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "core/convert/convertor.h"
#include "core/convert/device.h"
#include "core/convert/numtext.h"
#include "core/convert/text.h"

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
        ASSERT_EQ(sortKeyLess(naturalKey(a), naturalKey(b)), naturalLess(a, b))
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
        EXPECT_TRUE(sortKeyLess(naturalKey(string(c.less)), naturalKey(string(c.more)))) << c.less;
        EXPECT_FALSE(sortKeyLess(naturalKey(string(c.more)), naturalKey(string(c.less)))) << c.more;
    }
}

}  // namespace

namespace {

// The address-ordered text column: a strict weak order over mixed texts (the
// circular case of comparing addresses with texts by text is gone), and its
// key orders exactly as its `less`.
TEST(AddressOrder, StrictWeakOrderAndKeyAgree)
{
    Reference<IConvertor> sorted = sortedTextConvertor();
    auto less = [&](string const& a, string const& b) { return sorted->less(&a, &b); };
    string nine = "10.0.0.9", ten = "10.0.0.10", text = "10.0.0.1z";
    EXPECT_TRUE(less(nine, ten));
    EXPECT_TRUE(less(ten, text));
    EXPECT_TRUE(less(nine, text));  // was text < nine by text: a cycle
    EXPECT_FALSE(less(text, nine));

    char const* const pool[] = {"10.0.0.1", "10.0.0.9", "10.0.0.10", "010.0.0.1", "10.1", "::ffff:10.0.0.9",
        "2001:db8::1", "2001:db8::", "fe80::1", "::", "0.0.0.0", "255.255.255.255", "10.0.0.1z", "alpha",
        "Beta", "", "1", ":", "\x80", "10.0.0.9 "};
    std::mt19937 rng(3);
    std::vector<string> texts;
    for (char const* t : pool)
        texts.push_back(string(t));
    for (string const& a : texts) {
        EXPECT_FALSE(less(a, a)) << a.c_str();
        for (string const& b : texts) {
            EXPECT_EQ(sortKeyLess(addressOrderKey(a), addressOrderKey(b)), less(a, b))
                << "[" << a.c_str() << "] [" << b.c_str() << "]";
            for (string const& c : texts)
                if (less(a, b) && less(b, c))
                    EXPECT_TRUE(less(a, c)) << a.c_str() << " " << b.c_str() << " " << c.c_str();
        }
    }
}

}  // namespace

namespace {

// Every text convertor that offers a sort key orders by it exactly as by its
// own `less`, over a pool that mixes cases, digit runs, versions and
// addresses; the secret convertor both while shown and while hidden.
TEST(ConvertorSortKey, AgreesWithLess)
{
    char const* const pool[] = {"", "a", "A", "ab", "Ab", "eth2", "ETH10", "eth10", "6.48", "6.49.2",
        "7.1rc3", "6.48test", "10.0.0.9", "10.0.0.10", "::1", "x", "X9", "x09", "\x80", "pass word"};
    struct {
        char const* name;
        IConvertor* (*make)();
        bool hide;
    } const kinds[] = {
        {"text", [] { return textConvertor(0, UINT32_MAX, false); }, false},
        {"nocase", nocaseTextConvertor, false},
        {"version", versionTextConvertor, false},
        {"sorted", sortedTextConvertor, false},
        {"secret shown", [] { return secretTextConvertor(0, UINT32_MAX); }, false},
        {"secret hidden", [] { return secretTextConvertor(0, UINT32_MAX); }, true},
    };
    for (auto const& kind : kinds) {
        setHidePasswords(kind.hide);
        Reference<IConvertor> c = kind.make();
        for (char const* x : pool) {
            string a(x), ka;
            ASSERT_TRUE(c->sortKey(&a, ka)) << kind.name;
            for (char const* y : pool) {
                string b(y), kb;
                c->sortKey(&b, kb);
                EXPECT_EQ(sortKeyLess(ka, kb), c->less(&a, &b))
                    << kind.name << " [" << x << "] [" << y << "]";
            }
        }
    }
    setHidePasswords(false);
}

// A table's sort reuses one key string for all rows: a key written over a
// longer or shorter one must come out as a fresh one.
TEST(SortKey, AReusedKeyEqualsAFreshOne)
{
    Reference<IConvertor> natural(textConvertor(0, UINT32_MAX, false));
    Reference<IConvertor> address(sortedTextConvertor());
    char const* const texts[] = {"ether100000000000 uplink to the core switch", "e1", "", "10.0.0.1",
        "2001:db8::1", "a", "10.0.0.10 and some more text after it"};
    for (IConvertor* c : {natural.get(), address.get()}) {
        string reused;
        for (char const* t : texts) {
            string text(t);
            string fresh;
            ASSERT_TRUE(c->sortKey(&text, fresh));
            ASSERT_TRUE(c->sortKey(&text, reused));
            EXPECT_EQ(reused, fresh) << t;
            EXPECT_EQ(fresh, c == natural.get() ? naturalKey(text) : addressOrderKey(text)) << t;
        }
    }
}

}  // namespace
