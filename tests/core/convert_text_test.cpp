// Text order, version numbers, and the text, boolean, hex, hyperlink and
// enumeration convertors.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "core/convert/convertor.h"
#include "core/convert/device.h"
#include "core/convert/enumconv.h"
#include "core/convert/number.h"
#include "core/convert/numtext.h"
#include "core/convert/text.h"
#include "core/enum.h"
#include "core/listener.h"

namespace {

// Digit runs compare by value, so "eth2" comes before "eth10". Where two runs have the same value,
// the expected answers agree with plain byte order: "file0" is a prefix of "file00", and "a05"
// precedes "a5" because '0' < '5'. The twenty-digit row exceeds 64 bits, so a run can't simply be
// collected into an integer. Byte 0x80 sorts below the letters, as a signed char does. The literal
// holding it is split because a hex escape would otherwise swallow the following '1'.
TEST(NaturalOrder, Pairs)
{
    struct {
        char const* a;
        char const* b;
        // The answer for (a, b) in that order only. A false row doesn't tell "greater" from
        // "equal", which is why the eth and v1 pairs appear in both directions.
        bool less;
    } const cases[] = {
        {"eth2", "eth10", true},
        {"eth10", "eth2", false},
        {"ether1", "ether1a", true},
        {"a1", "b", true},
        {"file0", "file00", true},
        {"a05", "a5", true},
        {"x", "x", false},
        {"a99999999999999999999", "a100000000000000000000", true},
        {"v1.10", "v1.9", false},
        {"v1.9", "v1.10", true},
        {"\x80", "a", true},
        {"a\x80"
         "1",
            "ab1", true},
        {"", "a", true},
        {"a", "", false},
    };
    for (auto const& c : cases)
        EXPECT_EQ(naturalLess(c.a, c.b), c.less) << c.a << " < " << c.b;
}

// Sorting needs a strict weak order: irreflexive, asymmetric, transitive,
// and transitive incomparability. Checked over texts built to meet every
// branch: digit runs at the same and at different places, zeros, high bytes,
// and numbers longer than 64 bits.
TEST(NaturalOrder, StrictWeakOrder)
{
    // The fixed seed keeps the texts the same from run to run. The raw output is reduced with %
    // because the standard fixes the sequence of mt19937 but not that of the distributions.
    std::mt19937 rng(7);
    // An array of characters and not a string literal, so sizeof is exactly 8 with no terminating
    // zero to be drawn.
    char const alphabet[] = {'a', 'b', '0', '1', '2', '9', '\x80', '.'};
    std::vector<string> texts;
    // The loops below visit every triple, 160 * 160 * 160 = 4,096,000 of them, so raising this
    // count makes the test slower by its cube.
    for (int i = 0; i < 160; ++i) {
        string s;
        // Lengths run from 0 to 6, so empty texts and duplicates can turn up; duplicates supply
        // the ties that the last check needs.
        int n = int(rng() % 7);
        for (int k = 0; k < n; ++k)
            s += alphabet[rng() % sizeof alphabet];
        // The 24 digits join any digits already at the end of s, which gives long runs of
        // differing length.
        if (rng() % 8 == 0)
            s += "123456789012345678901234";
        texts.push_back(s);
    }
    for (auto const& a : texts) {
        // ASSERT leaves the test at the first failure; EXPECT could print a message for millions
        // of triples.
        ASSERT_FALSE(naturalLess(a, a)) << a.c_str();
        for (auto const& b : texts) {
            bool ab = naturalLess(a, b), ba = naturalLess(b, a);
            ASSERT_FALSE(ab && ba) << a.c_str() << " " << b.c_str();
            for (auto const& c : texts) {
                if (ab && naturalLess(b, c))
                    ASSERT_TRUE(naturalLess(a, c)) << a.c_str() << " " << b.c_str() << " " << c.c_str();
                // Ties must carry over as well: if a ties with b and b with c, then a ties with c.
                // Otherwise sorting could give results that depend on the input order.
                if (!ab && !ba && !naturalLess(b, c) && !naturalLess(c, b))
                    ASSERT_TRUE(!naturalLess(a, c) && !naturalLess(c, a));
            }
        }
    }
}

TEST(Versions, Parse)
{
    // The bytes from the top are major, minor, stage and a final number. Stage is 0x61 for alpha,
    // 0x62 for beta, 0x63 for rc and 0x66 for a release, so "6.48rc2" is 06 30 63 02. In a release
    // the last byte is the patch number, with 0x80 added for "test": "6.48.1test" ends in 0x81.
    // That leaves patch numbers only up to 127, and "6.48.128" is refused. Text after a space is
    // ignored, and 0 means the text was refused.
    struct {
        char const* text;
        uint32_t version;
    } const cases[] = {
        {"6.48", 0x06306600},
        {"6.48.3", 0x06306603},
        {"6.48rc2", 0x06306302},
        {"6.48beta10", 0x0630620A},
        {"6.48test", 0x06306680},
        {"6.48.1test", 0x06306681},
        {"6.48 (stable)", 0x06306600},
        {"6", 0},
        {"6.", 0},
        {"6.x", 0},
        {"6.48.1rc2", 0},
        {"6.48gamma", 0},
        {"6.48test1", 0},
        {"256.1", 0},
        {"6.48.128", 0},
        {"-6.48", 0},
        {"7.1alpha", 0x07016100},
    };
    for (auto const& c : cases)
        EXPECT_EQ(parseVersion(c.text), c.version) << c.text;
    // The packed values can be compared as plain integers: minor 9 is below 10 although "9" sorts
    // after "1" as text, and stage 0x63 puts the rc below its release 0x66.
    EXPECT_LT(parseVersion("6.9"), parseVersion("6.10"));
    EXPECT_LT(parseVersion("7.0rc1"), parseVersion("7.0"));
}

TEST(TextConvertors, LimitsDescriptionsCategories)
{
    // The bounds are inclusive: 10 symbols pass and 11 fail. A minimum of 0 or a maximum of
    // UINT32_MAX counts as no limit and drops out of the description.
    Reference<IConvertor> c = textConvertor(1, 10, false);
    EXPECT_FALSE(c->isValid(""));
    EXPECT_FALSE(c->isValid("12345678901"));
    EXPECT_TRUE(c->isValid("1234567890"));
    EXPECT_EQ(c->getDescription(), "text with at least 1 and maximum 10 symbols");
    EXPECT_EQ(Reference<IConvertor>(textConvertor(2, UINT32_MAX, false))->getDescription(),
        "text with at least 2 symbols");
    EXPECT_EQ(
        Reference<IConvertor>(textConvertor(0, 5, false))->getDescription(), "text with maximum 5 symbols");
    string lower = "ether1", empty;
    // Without runs, the category is the first letter in upper case, so "ether1" falls under 'E'.
    // An empty text has category 0 and no caption.
    EXPECT_EQ(c->getCategory(&lower), unsigned('E'));
    EXPECT_EQ(c->getCategoryText(&lower), "E");
    EXPECT_EQ(c->getCategory(&empty), 0u);
    EXPECT_EQ(c->getCategoryText(&empty), "");

    // Runs of equal texts in sorted order form one category each.
    Reference<IConvertor> runs = textConvertor(0, UINT32_MAX, true);
    // The convertor remembers the previous text between calls, so the rows must be fed in this
    // order. The last "a" gets 3 and not 1 because "b" ended the first run.
    char const* rows[] = {"a", "a", "b", "a"};
    unsigned const want[] = {1, 1, 2, 3};
    for (int i = 0; i < 4; ++i) {
        string s = rows[i];
        EXPECT_EQ(runs->getCategory(&s), want[i]);
    }
}

TEST(TextConvertors, SecretRevealsNothingWhileHidden)
{
    Reference<IConvertor> c = secretTextConvertor(0, UINT32_MAX);
    int fired = 0;
    // The counter lives in the test's stack frame, so the pointer must be set before the first
    // event, and the listener must be removed before the test ends.
    struct Count : EventListener {
        int* n;
        void invoke(IEvent*) override { ++*n; }
    };
    Reference<Count> listener = new Count();
    listener->n = &fired;
    c->getNotifier()->addListener(listener);
    // The switch belongs to no single convertor, and flipping it notifies listeners because shown
    // text, order and categories all change with it. It has to be switched back below, or later
    // tests would see hidden texts.
    setHidePasswords(true);
    EXPECT_EQ(fired, 1);
    string a = "zzzzz", b = "aaaaa", shorter = "zz";
    EXPECT_EQ(c->toString(&a), "*****");
    EXPECT_FALSE(c->less(&b, &a));  // equal lengths: equal while hidden
    EXPECT_FALSE(c->less(&a, &b));
    // Only length counts while hidden: 2 < 5 puts "zz" first, though by content it would follow
    // "aaaaa".
    EXPECT_TRUE(c->less(&shorter, &b));
    // First letters would give Z and A here and so reveal part of the text; while hidden, both
    // fall into the one category "*".
    EXPECT_EQ(c->getCategory(&a), c->getCategory(&b));
    EXPECT_EQ(c->getCategoryText(&a), "*");
    setHidePasswords(false);
    EXPECT_EQ(fired, 2);
    EXPECT_EQ(c->toString(&a), "zzzzz");
    EXPECT_TRUE(c->less(&b, &a));
    c->getNotifier()->removeListener(listener);
}

TEST(TextConvertors, VersionSortedAndNocase)
{
    Reference<IConvertor> version = versionTextConvertor();
    string a = "6.9", b = "6.10", junk = "junk";
    EXPECT_TRUE(version->less(&a, &b));
    // Text that is no version sorts below real ones, in line with the 0 that parseVersion returns
    // for what it refuses.
    EXPECT_TRUE(version->less(&junk, &a));

    Reference<IConvertor> sorted = sortedTextConvertor();
    string x = "10.0.0.9", y = "10.0.0.10", p = "192.168.1.7", q = "192.168.1.200", alpha = "alpha",
           beta = "Beta";
    EXPECT_TRUE(sorted->less(&x, &y));
    // IPv4 texts are grouped with the last octet zeroed, so .7 and .200 share 192.168.1.0. The
    // IPv6 caption below keeps just the first two groups.
    EXPECT_EQ(sorted->getCategory(&p), sorted->getCategory(&q));
    EXPECT_EQ(sorted->getCategoryText(&p), "192.168.1.0");
    EXPECT_TRUE(sorted->less(&beta, &alpha));  // plain byte order: 'B' < 'a'
    string v6 = "2001:db8:1::5";
    EXPECT_EQ(sorted->getCategoryText(&v6), "2001:db8::");

    Reference<IConvertor> nocase = nocaseTextConvertor();
    string e2 = "Eth2", e10 = "eth10";
    EXPECT_TRUE(nocase->less(&e2, &e10));
}

TEST(TextConvertors, BooleanHexHyperlink)
{
    Reference<IConvertor> mark = markConvertor();
    uint8_t t = 1, f = 0;
    EXPECT_EQ(mark->toString(&t), "!");
    EXPECT_EQ(mark->toString(&f), "");
    EXPECT_TRUE(mark->less(&f, &t));
    EXPECT_FALSE(mark->less(&t, &t));
    // The mark is for display: its own output "!" is not accepted as input.
    EXPECT_FALSE(mark->isValid("!"));
    Reference<IConvertor> yes = yesNoConvertor();
    EXPECT_EQ(yes->toString(&t), "yes");
    EXPECT_EQ(Reference<IConvertor>(noYesConvertor())->toString(&t), "no");

    Reference<IConvertor> hex = hexConvertor();
    vector<unsigned char> bytes {0x0A, 0xFF};
    EXPECT_EQ(hex->toString(&bytes), "0aff");
    EXPECT_TRUE(hex->isValid("0AfF"));
    EXPECT_FALSE(hex->isValid("abc"));
    EXPECT_FALSE(hex->isValid("0g"));
    // Two bytes are held before this call, so a size of 1 shows that the old content is replaced
    // by the good prefix 01; the valid 02 after the bad pair is lost.
    hex->fromString(&bytes, "01zz02");
    ASSERT_EQ(bytes.size(), 1u);  // stops at the first bad pair
    hex->fromString(&bytes, "abc");
    ASSERT_EQ(bytes.size(), 1u);  // odd length: unchanged

    static MapEntry const names[] = {{3, "three"}, {0, nullptr}};
    Reference<IConvertor> link = hyperlinkConvertor(createEnum(names));
    uint32_t id = 4;
    EXPECT_EQ(link->toString(&id), "unknown");
    id = 3;
    EXPECT_EQ(link->toString(&id), "three");
    // All bits set stands for "no reference", unlike 4 above, which is a value without a name.
    id = UINT32_MAX;
    EXPECT_FALSE(link->isSet(&id));
}

// Id 7 stands before 2 under the same name, so a lookup by lowest id would be noticed. The null
// name ends the table, not the id 0, which is a usable entry here.
MapEntry const kTwins[] = {{7, "x"}, {2, "x"}, {5, "five"}, {0, "zero"}, {0, nullptr}};

TEST(EnumConvertors, String2enumAndEnumConvertor)
{
    Reference<IEnum> e = createEnum(kTwins);
    unsigned id = 99;
    EXPECT_TRUE(string2enum("x", e, &id));
    EXPECT_EQ(id, 7u);  // the first in the enumeration's order
    id = 99;
    // Names match by exact case, and a failed lookup leaves the output untouched.
    EXPECT_FALSE(string2enum("X", e, &id));
    EXPECT_EQ(id, 99u);

    // The 5 is the value that clear() writes; unknown text read by fromString gives 0xFFFFFFFF
    // instead.
    Reference<IConvertor> c = enumConvertor(e, 5, false);
    EXPECT_EQ(c->cast(iid::Enum), static_cast<void*>(e.get()));
    uint32_t v = 42;
    EXPECT_EQ(c->toString(&v), "unknown");
    EXPECT_FALSE(c->isSet(&v));
    c->fromString(&v, "nothing");
    EXPECT_EQ(v, 0xFFFFFFFFu);
    c->clear(&v);
    EXPECT_EQ(v, 5u);
    uint32_t unnamed = 42, five = 5, zero = 0;
    // Order goes by name, not id, and an unnamed value comes first. Sorting by the shown "unknown"
    // would have put it after "five".
    EXPECT_TRUE(c->less(&unnamed, &five));
    EXPECT_TRUE(c->less(&five, &zero));  // "five" < "zero"
    EXPECT_FALSE(c->less(&unnamed, &unnamed));
    EXPECT_EQ(c->getCategoryText(&unnamed), "");
}

TEST(EnumConvertors, ValueOrAndSet)
{
    static MapEntry const names[] = {{5, "five"}, {0, "x"}, {2, "z"}, {9, ""}, {0, nullptr}};
    Reference<IEnum> e = createEnum(names);
    Reference<IConvertor> value = enumValueConvertor(e, numberConvertor(10, 0, UINT32_MAX, 0, 0));
    uint32_t v = 5;
    EXPECT_EQ(value->toString(&v), "5 (five)");
    v = 6;
    EXPECT_EQ(value->toString(&v), "6");
    value->fromString(&v, "five");
    EXPECT_EQ(v, 5u);
    // The leading number decides: 7 is stored although the enumeration has no such id, and the
    // words in parentheses are not checked. A bare name works too, as "five" did above.
    value->fromString(&v, "7 (seven)");
    EXPECT_EQ(v, 7u);
    EXPECT_TRUE(value->isValid("7 (anything)"));
    // This convertor hands out an enumeration whose names carry the number, whereas enumConvertor
    // returns the original one.
    IEnum* face = static_cast<IEnum*>(value->cast(iid::Enum));
    ASSERT_NE(face, nullptr);
    string name;
    EXPECT_TRUE(face->lookup(5, &name));
    EXPECT_EQ(name, "5 (five)");

    Reference<IConvertor> set = enumSetConvertor(e);
    // Bit n stands for id n. Id 9 is listed with an empty name and shows as "unknown", while 20 is
    // not listed and is left out.
    uint32_t bits[2] = {(1u << 0) | (1u << 2) | (1u << 9) | (1u << 20), 0};
    EXPECT_EQ(set->toString(bits), "x z unknown");  // bit 20 is no id: not shown
    uint32_t fewer[2] = {1u << 0, 0};
    EXPECT_TRUE(set->less(fewer, bits));
}

}  // namespace
