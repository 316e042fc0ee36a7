/*
 * Checks how hardware addresses are read from text, written back, validated and ordered. Parsing
 * is tested first on its own, through parseMacText, and then through the convertor, which works on
 * a byte vector reached by an untyped pointer. The vector may have a length other than six, and
 * the cases pin what happens then: a fixed placeholder as text, zeros for missing bytes in
 * comparisons, and no reads past the end. Empty text deserves care, since it stands for the zero
 * address in full mode but for no bytes in partial mode.
 */
#include <gtest/gtest.h>

#include "core/base.h"
#include "core/convert/convertor.h"
#include "core/convert/mac.h"

namespace {

typedef vector<unsigned char> Bytes;

Bytes bytes(std::initializer_list<unsigned char> b) { return Bytes(b); }

struct ParseCase {
    char const* text;
    // Full mode wants exactly six bytes, or no text at all. Partial mode takes up to six, for
    // values that give only the beginning of an address.
    bool full;  // parsed in full mode
    bool ok;
    Bytes expected;
};

TEST(MacConvertor, ParseTable)
{
    Bytes const zero6 = bytes({0, 0, 0, 0, 0, 0});
    Bytes const seq = bytes({0x00, 0x11, 0x22, 0x33, 0x44, 0x55});
    ParseCase const cases[] = {
        {"00:11:22:33:44:55", true, true, seq},
        {"00-11-22-33-44-55", true, true, seq},
        {"001122334455", true, true, seq},
        {"0-1-2-3-4-5", true, true, bytes({0, 1, 2, 3, 4, 5})},
        {"aa:BB:cc:Dd:eE:ff", true, true, bytes({0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF})},
        {" 00 : 11:22:33:44:55 ", true, true, seq},  // blanks are skipped
        {"00:11-22:33-44:55", true, true, seq},      // either separator, even mixed
        {"00:11:22:33:44:55:", true, true, seq},     // a separator may end the text
        {"", true, true, zero6},                     // nothing at all is the zero address
        {"   ", true, true, zero6},
        {":00:11:22:33:44:55", true, false, {}},      // leading separator
        {"00::11:22:33:44:55", true, false, {}},      // doubled separator
        {"00:11:22:33:44", true, false, {}},          // five bytes
        {"00:11:22:33:44:55:66", true, false, {}},    // seven bytes
        {"0011223344556677889900", true, false, {}},  // far too many: must not overrun
        {"00.11.22.33.44.55", true, false, {}},       // '.' is not a separator here
        {"00:11:22:33:44:5g", true, false, {}},
        {"00:11:22:33:44:55x", true, false, {}},
        {"00:11:22", false, true, bytes({0x00, 0x11, 0x22})},  // partial mode: up to 6
        {"", false, true, {}},
        {"00:11:22:33:44:55:66", false, false, {}},
    };
    for (ParseCase const& c : cases) {
        // The output starts with a value that no case expects, so a failed parse that clears or
        // partly fills it is noticed.
        Bytes out = bytes({9});
        bool ok = parseMacText(c.text, out, c.full);
        EXPECT_EQ(ok, c.ok) << '"' << c.text << '"';
        if (c.ok)
            EXPECT_TRUE(out == c.expected) << '"' << c.text << '"';
        else
            EXPECT_TRUE(out == bytes({9})) << "failure changed the output: \"" << c.text << '"';
    }
}

TEST(MacConvertor, TextOfSixBytesAndOfAnyOtherLength)
{
    EXPECT_STREQ(macText(bytes({0x00, 0x0A, 0xBC, 0xDE, 0xF1, 0x23})).c_str(), "00:0A:BC:DE:F1:23");
    EXPECT_STREQ(macText(Bytes()).c_str(), "XX:XX:XX:XX:XX:XX");
    EXPECT_STREQ(macText(bytes({1, 2, 3, 4, 5, 6, 7})).c_str(), "XX:XX:XX:XX:XX:XX");
}

TEST(MacConvertor, ValidityFollowsTheAllowZeroFlag)
{
    Reference<IConvertor> anyMac = macAddressConvertor(true);
    // This convertor refuses the zero address. Empty text parses as that address, so it is refused
    // as well, although the parse itself succeeds.
    Reference<IConvertor> nonZero = macAddressConvertor(false);
    struct {
        char const* text;
        bool withZero;
        bool withoutZero;
    } const cases[] = {
        {"00:11:22:33:44:55", true, true},
        {"00:00:00:00:00:00", true, false},
        {"", true, false},
        {"00:00:00:00:00:01", true, true},
        {"not a mac", false, false},
        {"00:11:22:33:44", false, false},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(anyMac->isValid(c.text), c.withZero) << c.text;
        EXPECT_EQ(nonZero->isValid(c.text), c.withoutZero) << c.text;
    }
    EXPECT_STREQ(anyMac->getDescription().c_str(), "MAC address");
    EXPECT_STREQ(nonZero->getDescription().c_str(), "MAC address");
}

TEST(MacConvertor, ValueOperations)
{
    Reference<IConvertor> c = macAddressConvertor(true);
    EXPECT_EQ(c->cast(iid::Convertor), static_cast<void*>(static_cast<IConvertor*>(c.get())));
    // A convertor that is not an enumeration answers null, so callers must check the result of a
    // cast.
    EXPECT_EQ(c->cast(iid::Enum), nullptr);

    Bytes v;
    c->fromString(&v, "02-00-00-00-00-01");
    EXPECT_TRUE(v == bytes({2, 0, 0, 0, 0, 1}));
    EXPECT_STREQ(c->toString(&v).c_str(), "02:00:00:00:00:01");
    c->fromString(&v, "bad");  // stores nothing
    EXPECT_TRUE(v == bytes({2, 0, 0, 0, 0, 1}));
    EXPECT_TRUE(c->isSet(&v));
    // The first three bytes form the category, the first one highest: 02, 00, 00 gives 0x020000.
    // Addresses that share these bytes fall into one group.
    EXPECT_EQ(c->getCategory(&v), 0x020000u);
    EXPECT_STREQ(c->getCategoryText(&v).c_str(), "02:00:00...");

    // Clearing stores six zero bytes and does not empty the vector. Both forms count as not set,
    // but only the empty one has no category text.
    c->clear(&v);
    EXPECT_TRUE(v == bytes({0, 0, 0, 0, 0, 0}));
    EXPECT_FALSE(c->isSet(&v));
    Bytes empty;
    EXPECT_FALSE(c->isSet(&empty));
    EXPECT_EQ(c->getCategory(&empty), 0u);
    EXPECT_STREQ(c->getCategoryText(&empty).c_str(), "");
    Bytes shortSet = bytes({0, 0, 1});  // fewer than 6 bytes: only those are read
    EXPECT_TRUE(c->isSet(&shortSet));

    // Defaults of the interface.
    EXPECT_FALSE(c->isUnset(&v));
    EXPECT_STREQ(c->getExtraText(c->toString(&v)).c_str(), "");
    EXPECT_EQ(c->getNotifier(), nullptr);
    EXPECT_EQ(c->getStyle(&v), 0u);
    // Filled with nonzero bytes so that the default, the zero address, can be seen to replace
    // them.
    Bytes d = bytes({1, 2, 3, 4, 5, 6});
    c->setDefault(&d);
    EXPECT_TRUE(d == bytes({0, 0, 0, 0, 0, 0}));
}

TEST(MacConvertor, OrderIsUnsignedBytesWithEmptyFirst)
{
    Reference<IConvertor> c = macAddressConvertor(false);
    // The values 7F and 80 lie on either side of the sign bit: compared as signed bytes, 80 would
    // be negative and sort first.
    Bytes empty, low = bytes({0x7F, 0, 0, 0, 0, 0}), high = bytes({0x80, 0, 0, 0, 0, 0});
    Bytes lastByte = bytes({0x7F, 0, 0, 0, 0, 1}), shortOne = bytes({0x7F});
    EXPECT_TRUE(c->less(&empty, &low));
    EXPECT_FALSE(c->less(&low, &empty));
    EXPECT_FALSE(c->less(&empty, &empty));
    EXPECT_TRUE(c->less(&low, &high));  // unsigned: 0x80 is above 0x7F
    EXPECT_FALSE(c->less(&high, &low));
    EXPECT_TRUE(c->less(&low, &lastByte));
    EXPECT_FALSE(c->less(&low, &low));
    // A short vector is read as if padded with zeros, never beyond its end.
    EXPECT_FALSE(c->less(&shortOne, &low));
    EXPECT_FALSE(c->less(&low, &shortOne));
    // With padding, 7F alone equals 7F:00:00:00:00:00, so neither is less than the other, and it
    // sorts before the address ending in 01.
    EXPECT_TRUE(c->less(&shortOne, &lastByte));
}

}  // namespace
