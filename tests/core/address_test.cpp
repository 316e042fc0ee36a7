/*
 * Checks reading, writing, comparing and masking of MAC, IPv4 and IPv6 addresses and IPv6
 * prefixes, and the byte layout of socket addresses. Tables of texts go through the parsers with
 * an explicit length, and the results are compared with values built by small helpers or with the
 * text written back. An IPv4 address is a uint32_t in network order, and inside an IPv6 address it
 * sits in the last 32 bits behind ::ffff:, so an IPv4 /8 is prefix length 96 + 8 = 104. The
 * helpers for IPv4 and IPv6 values call the parsers themselves, so a broken parser also shows up
 * in tests of other operations.
 */
#include "core/address.h"

#include <gtest/gtest.h>

#include <string.h>

#include "core/stream.h"

namespace {

// The size is passed along, so a zero byte inside the string makes the comparison fail instead of
// cutting the text short.
std::string text(const string& s) { return std::string(s.c_str(), s.size()); }

// Bytes not listed stay zero, so mac({0x80}) is 80:00:00:00:00:00. The loop has no bound of its
// own: pass at most six values.
MacAddress mac(std::initializer_list<unsigned> b)
{
    MacAddress m {};
    int i = 0;
    for (unsigned v : b)
        m.bytes[i++] = static_cast<unsigned char>(v);
    return m;
}

// Uses EXPECT, not ASSERT, because ASSERT can only be used in functions that return void. After a
// failed parse the test is marked failed and goes on with whatever the address then holds.
IPv6Address v6(const char* s)
{
    IPv6Address a {};
    EXPECT_TRUE(a.parse(s, uint32_t(strlen(s)))) << s;
    return a;
}

// The result is in network order, so tests step and order it through ipv4Add and ipv4Less, not
// with plain + and <.
uint32_t v4(const char* s)
{
    uint32_t a = 0;
    EXPECT_TRUE(parseIPv4(s, uint32_t(strlen(s)), a)) << s;
    return a;
}

TEST(MacAddress, ParsesEveryAcceptedShape)
{
    // The number of groups sets how many bytes each one fills, with zeros in front: "1-2" has two
    // groups of three bytes and gives 0,0,1,0,0,2, while "1:2:3" has three groups of two. A group
    // with more digits takes more room: in "1234567-1" the first uses four bytes, so the second is
    // padded to the two that are left.
    struct Case {
        const char* text;
        MacAddress expected;
    } const cases[] = {
        {"00:11:22:33:44:55", mac({0x00, 0x11, 0x22, 0x33, 0x44, 0x55})},
        {"00-11-22-33-44-55", mac({0x00, 0x11, 0x22, 0x33, 0x44, 0x55})},
        {"0011.2233.4455", mac({0x00, 0x11, 0x22, 0x33, 0x44, 0x55})},
        {"001122334455", mac({0x00, 0x11, 0x22, 0x33, 0x44, 0x55})},
        {"aA:bB:cC:dD:eE:fF", mac({0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF})},
        {"0:1:2:3:4:5", mac({0, 1, 2, 3, 4, 5})}, {"1-2", mac({0, 0, 1, 0, 0, 2})},
        {"0011:2233:4455", mac({0x00, 0x11, 0x22, 0x33, 0x44, 0x55})}, {"1:2:3", mac({0, 1, 0, 2, 0, 3})},
        {"112233.445566", mac({0x11, 0x22, 0x33, 0x44, 0x55, 0x66})},
        {"1.2.3.4.5.6", mac({1, 2, 3, 4, 5, 6})},
        {"123:4:5:6:7", mac({0x12, 0x03, 4, 5, 6, 7})},  // an odd last digit is a byte of its own
        {"0011:22:33:4455", mac({0x00, 0x11, 0x22, 0x33, 0x44, 0x55})},
        {"1234567-1", mac({0x12, 0x34, 0x56, 0x07, 0x00, 0x01})},  // padding stops where room ends
    };
    for (auto const& c : cases) {
        MacAddress m {};
        ASSERT_TRUE(m.parse(c.text, uint32_t(strlen(c.text)))) << c.text;
        EXPECT_EQ(m, c.expected) << c.text;
    }
}

TEST(MacAddress, RefusesMalformedTexts)
{
    // The separators must agree, none may stand at an end or be doubled, and exactly six bytes
    // must come out. "00:11:22:33:44" yields five bytes and is refused, while five groups pass in
    // "123:4:5:6:7" because its first group gives two bytes.
    const char* bad[] = {
        "",
        "00:11-22:33:44:55",
        ":00:11:22:33:44:55",
        "00:11:22:33:44:55:",
        "00::11:22:33:44",
        "00:11:22:33:44:55:66",
        "0:1:2:3:4:5:6",
        "00:11:22:33:44",
        "0011223344",
        "00112233445566",
        "00:11:22:33:44:5g",
        "0011.2233.44556",
        "11223344.5566",
        "00 11 22 33 44 55",
        "1-2-3-4-5-6-7",
    };
    for (const char* t : bad) {
        // No text in the table holds an FF byte, so anything written before the refusal would
        // break the isBroadcast() check below.
        MacAddress m = kMacBroadcast;
        EXPECT_FALSE(m.parse(t, uint32_t(strlen(t)))) << t;
        EXPECT_TRUE(m.isBroadcast()) << t << ": a failed parse leaves the value";
    }
    // The text ends at a zero byte inside the given length.
    MacAddress m {};
    // The 20 covers the 17 characters of the address, the zero byte and ":6". Reading past the
    // zero would make a seventh group and a refusal.
    EXPECT_TRUE(m.parse("00:11:22:33:44:55\0:66", 20));
    // Here the zero leaves only four bytes of address, and the ":44:5" behind it must not be used
    // to complete them.
    EXPECT_FALSE(m.parse("00:11:22:33\0:44:55", 17));
    EXPECT_TRUE(m.parse(string("1-2")));
}

TEST(MacAddress, TextNumberAndOrder)
{
    MacAddress m = mac({0x00, 0x0c, 0x42, 0xab, 0xCD, 0xef});
    EXPECT_EQ(text(m.toString()), "00:0C:42:AB:CD:EF");
    // The first byte is the highest of the 48 bits, so the number reads in the same order as the
    // text.
    EXPECT_EQ(m.toNumber(), 0x000c42abcdefull);
    EXPECT_EQ(MacAddress::fromNumber(0x000c42abcdefull), m);
    // Only the low 48 bits count: the FFFF on top is dropped and the 1 lands in the last byte.
    EXPECT_EQ(MacAddress::fromNumber(0xFFFF000000000001ull), mac({0, 0, 0, 0, 0, 1}));

    // Bytes compare unsigned: 0x80 is above 0x7F.
    EXPECT_EQ(mac({0x80}).compare(mac({0x7F})), 1);
    EXPECT_EQ(mac({0x7F}).compare(mac({0x80})), -1);
    EXPECT_EQ(mac({1, 2, 3}).compare(mac({1, 2, 3})), 0);
    EXPECT_EQ(mac({0, 0, 0, 0, 0, 1}).compare(mac({0, 0, 0, 0, 0, 2})), -1);

    EXPECT_TRUE(MacAddress {}.isZero());
    EXPECT_FALSE(mac({0, 0, 0, 0, 0, 1}).isZero());
    EXPECT_TRUE(kMacBroadcast.isBroadcast());
    EXPECT_EQ(text(kMacBroadcast.toString()), "FF:FF:FF:FF:FF:FF");
    EXPECT_FALSE(mac({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}).isBroadcast());
}

TEST(IPv4, ParseShortFormsAndRefusals)
{
    struct Case {
        const char* text;
        const char* expected;  // null: refused
    } const cases[] = {
        {"10.1", "10.0.0.1"},
        {"10.2.3", "10.2.0.3"},
        {"1.2.3.4", "1.2.3.4"},
        {"0.0.0.0", "0.0.0.0"},
        {"255.255.255.255", "255.255.255.255"},
        {"010.0.0.1", nullptr},
        {"256.0.0.1", nullptr},
        {"1.2.3.4.5", nullptr},
        {"1", nullptr},
        {"1.", nullptr},
        {".1.2", nullptr},
        {"1..2", nullptr},
        {"1000.1", nullptr},
        {"0001.1", nullptr},
        {"1.2.3.4 ", nullptr},
        {"1.2.3.x", nullptr},
        {"", nullptr},
    };
    for (auto const& c : cases) {
        // A recognisable start value shows that a refused text leaves the output as it was.
        uint32_t a = 0x01020304;
        bool ok = parseIPv4(c.text, uint32_t(strlen(c.text)), a);
        if (c.expected) {
            ASSERT_TRUE(ok) << c.text;
            EXPECT_EQ(text(ipv4ToString(a)), c.expected) << c.text;
        } else {
            EXPECT_FALSE(ok) << c.text;
            EXPECT_EQ(a, 0x01020304u) << c.text;
        }
    }
    // Network order: the first part is the first byte in memory.
    uint32_t a = v4("192.168.1.2");
    unsigned char b[4];
    memcpy(b, &a, 4);
    EXPECT_EQ(b[0], 192);
    EXPECT_EQ(b[3], 2);
    // Stops at a zero byte within the length.
    EXPECT_TRUE(parseIPv4("1.2.3.4\0.5", 9, a));
    EXPECT_EQ(text(ipv4ToString(a)), "1.2.3.4");
}

TEST(IPv4, AddAndOrderAsHostNumbers)
{
    // The sum is made on the host number, so 255 + 1 carries from the last byte into the third.
    // The same holds downwards, and the top address wraps around to 0.0.0.0.
    EXPECT_EQ(text(ipv4ToString(ipv4Add(v4("10.0.0.255"), 1))), "10.0.1.0");
    EXPECT_EQ(text(ipv4ToString(ipv4Add(v4("10.0.1.0"), -1))), "10.0.0.255");
    EXPECT_EQ(text(ipv4ToString(ipv4Add(v4("255.255.255.255"), 1))), "0.0.0.0");
    EXPECT_TRUE(ipv4Less(v4("9.255.255.255"), v4("10.0.0.0")));
    EXPECT_FALSE(ipv4Less(v4("10.0.0.0"), v4("9.255.255.255")));
    // Loaded as they lie on a little-endian machine, these are 0x02000001 and 0x01000002, which
    // would compare the other way round.
    EXPECT_TRUE(ipv4Less(v4("1.0.0.2"), v4("2.0.0.1")));  // not the memory order
    EXPECT_FALSE(ipv4Less(v4("1.1.1.1"), v4("1.1.1.1")));
}

TEST(IPv6Address, Texts)
{
    struct Case {
        const char* in;
        const char* out;
        const char* outAsIPv4;
    } const cases[] = {
        {"::ffff:10.0.0.1", "::ffff:10.0.0.1", "10.0.0.1"},
        {"1:0:0:0:0:0:0:2", "1::2", "1::2"},
        {"1:0:0:2:0:0:0:3", "1:0:0:2::3", "1:0:0:2::3"},
        {"1:0:2:3:4:5:6:7", "1:0:2:3:4:5:6:7", "1:0:2:3:4:5:6:7"},
        {"1:0:0:2:2:0:0:3", "1::2:2:0:0:3", "1::2:2:0:0:3"},  // equal runs: the first
        {"::", "::", "::"},
        {"::1", "::1", "::1"},
        {"1::", "1::", "1::"},
        {"::1.2.3.4", "::1.2.3.4", "::1.2.3.4"},
        {"::ffff:0.0.0.0", "::ffff:0.0.0.0", "0.0.0.0"},
        {"::fffe:1.2.3.4", "::fffe:102:304", "::fffe:102:304"},
        {"FE80::ABCD", "fe80::abcd", "fe80::abcd"},
    };
    for (auto const& c : cases) {
        IPv6Address a = v6(c.in);
        EXPECT_EQ(text(a.toString()), c.out) << c.in;
        EXPECT_EQ(text(a.toString(true)), c.outAsIPv4) << c.in;
    }
    ostringstream os;
    os << v6("::ffff:10.0.0.1");
    EXPECT_EQ(text(os.str()), "::ffff:10.0.0.1");
}

TEST(IPv6Address, ParseEdges)
{
    const char* good[] = {
        "1:2:3:4:5:6:1.2.3.4", "1::1.2.3.4", "1:2:3:4:5:6:7::", "::2:3:4:5:6:7:8",
        "1:2:3:4:5:6::1.2.3.4",  // "::" of no groups before a completing IPv4 tail
        "::10.1",                // the IPv4 tail takes the short forms too
        "000001::",              // groups are limited by value, not by digits
    };
    for (const char* t : good)
        EXPECT_TRUE(IPv6Address {}.parse(t, uint32_t(strlen(t)))) << t;
    EXPECT_EQ(text(v6("::10.1").toString()), "::10.0.0.1");
    // The six groups and the IPv4 tail already make eight, so "::" adds nothing. The tail is then
    // written as groups: 1.2 is 0x0102 and 3.4 is 0x0304.
    EXPECT_EQ(text(v6("1:2:3:4:5:6::1.2.3.4").toString()), "1:2:3:4:5:6:102:304");

    // The IPv4 tail counts as two groups: after seven groups it makes nine, after five without
    // "::" only seven. Between eight plain groups "::" has nothing to stand for and is refused,
    // unlike before a completing IPv4 tail.
    const char* bad[] = {
        "1:2:3:4:5:6:7:1.2.3.4",
        "1.2.3.4",
        ":1::",
        "1::2::3",
        "1:2:3:4:5:6:7:8:9",
        "1:2:3:4::5:6:7:8",
        "1:2:3:4:5:6:7:8::",
        "1:",
        "::1:",
        "10000::",
        ":::",
        "1:2:3:4:5:6:7",
        "1:2:3:4:5:1.2.3.4",
        "::1.2.3.4:5",
        "::1.2.3.256",
        "g::",
        "",
        "::ffff:1.2.3.4/8",
    };
    for (const char* t : bad) {
        IPv6Address a = v6("::1");
        EXPECT_FALSE(a.parse(t, uint32_t(strlen(t)))) << t;
        EXPECT_EQ(a, v6("::1")) << t << ": a failed parse leaves the value";
    }
    IPv6Address a {};
    // Length 12 covers the seven characters, the zero byte and "junk", which must be ignored.
    EXPECT_TRUE(a.parse("fe80::1\0junk", 12));
    EXPECT_EQ(a, v6("fe80::1"));
}

TEST(IPv6Address, MappedUnspecifiedAndMasks)
{
    IPv6Address m = IPv6Address::fromIPv4(v4("10.0.0.1"));
    EXPECT_TRUE(m.isMapped());
    EXPECT_EQ(m, v6("::ffff:10.0.0.1"));
    EXPECT_EQ(m.toIPv4(), v4("10.0.0.1"));
    EXPECT_FALSE(v6("::1.2.3.4").isMapped());
    EXPECT_TRUE(v6("::").isUnspecified());
    EXPECT_TRUE(v6("::ffff:0.0.0.0").isUnspecified());
    EXPECT_FALSE(v6("::1").isUnspecified());
    EXPECT_FALSE(v6("::ffff:0.0.0.1").isUnspecified());

    IPv6Address a = v6("ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff");
    // The limit falls inside the second byte: 13 bits are one full byte and five bits more, so
    // 0xffff becomes 0xfff8.
    a.mask(13);
    EXPECT_EQ(a, v6("fff8::"));
    a = v6("1234:5678::9");
    a.mask(128);
    EXPECT_EQ(a, v6("1234:5678::9"));
    // Lengths above 128 act as 128, so nothing is cleared.
    a.mask(200);
    EXPECT_EQ(a, v6("1234:5678::9"));
    a.mask(0);
    EXPECT_EQ(a, v6("::"));
    EXPECT_EQ(IPv6Address::prefixMask(0), v6("::"));
    EXPECT_EQ(IPv6Address::prefixMask(1), v6("8000::"));
    EXPECT_EQ(IPv6Address::prefixMask(64), v6("ffff:ffff:ffff:ffff::"));
    EXPECT_EQ(IPv6Address::prefixMask(127), v6("ffff:ffff:ffff:ffff:ffff:ffff:ffff:fffe"));
    EXPECT_EQ(IPv6Address::prefixMask(128), v6("ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"));
    // 300 must be capped, not narrowed: cut to eight bits it would be 44.
    EXPECT_EQ(IPv6Address::prefixMask(300), v6("ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"));
}

TEST(IPv6Address, SocketAddressLayouts)
{
    uint16_t family;
    // A mapped address comes out in the 16-byte IPv4 layout, not the IPv6 one. Port 8291 is 0x2063
    // and is stored high byte first, right after the two family bytes; the last eight bytes are
    // zero.
    SocketAddress s = v6("::ffff:192.168.88.1").toSocketAddress(8291);
    ASSERT_EQ(s.length, 16u);
    // The family is in the machine's own byte order, unlike the port, so it is copied into a
    // uint16_t before it is compared.
    memcpy(&family, s.bytes, 2);
    EXPECT_EQ(family, 2);
    const unsigned char v4Expected[] = {0x20, 0x63, 192, 168, 88, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(s.bytes + 2, v4Expected, sizeof v4Expected), 0);

    IPv6Address a = v6("fe80::1:2");
    s = a.toSocketAddress(5678);
    ASSERT_EQ(s.length, 28u);
    memcpy(&family, s.bytes, 2);
    EXPECT_EQ(family, 23);
    // Port 5678 is 0x162E, high byte first.
    EXPECT_EQ(s.bytes[2], 0x16);
    EXPECT_EQ(s.bytes[3], 0x2E);
    const unsigned char zero[4] = {};
    EXPECT_EQ(memcmp(s.bytes + 4, zero, 4), 0);  // flow information
    EXPECT_EQ(memcmp(s.bytes + 8, a.bytes, 16), 0);
    EXPECT_EQ(memcmp(s.bytes + 24, zero, 4), 0);  // scope

    // And back.
    IPv6Address back;
    ASSERT_TRUE(IPv6Address::fromSocketAddress(s.bytes, s.length, back));
    EXPECT_EQ(back, a);
    // This trip goes through the 16-byte layout, and the address must come back in its mapped
    // form.
    s = v6("::ffff:10.1.2.3").toSocketAddress(1);
    ASSERT_TRUE(IPv6Address::fromSocketAddress(s.bytes, s.length, back));
    EXPECT_EQ(back, v6("::ffff:10.1.2.3"));
    // Unknown families and short buffers give :: and false.
    unsigned char other[28] = {17};
    // Unlike a failed parse, a failed conversion overwrites the output with "::". A nonzero start
    // value makes that visible.
    back = a;
    EXPECT_FALSE(IPv6Address::fromSocketAddress(other, sizeof other, back));
    EXPECT_EQ(back, v6("::"));
    // The first 4 bytes of the IPv4 layout hold just the family and port, so there is no address
    // to read.
    EXPECT_FALSE(IPv6Address::fromSocketAddress(s.bytes, 4, back));
    EXPECT_FALSE(IPv6Address::fromSocketAddress(nullptr, 0, back));
}

TEST(IPv6Prefix, Texts)
{
    // A full length of 128 is left out, except for an unspecified address, because a lone "::" is
    // read back as length 0. In IPv4 form 96 is taken off the length: 104 becomes /8, and 80 has
    // no such form.
    struct Case {
        const char* address;
        uint32_t length;
        const char* out;
        const char* outAsIPv4;
    } const cases[] = {
        {"::ffff:10.0.0.0", 104, "::ffff:10.0.0.0/104", "10.0.0.0/8"},
        {"::ffff:10.0.0.1", 128, "::ffff:10.0.0.1", "10.0.0.1"},
        {"::", 128, "::/128", "::/128"},
        {"::ffff:0.0.0.0", 128, "::ffff:0.0.0.0/128", "0.0.0.0/32"},
        {"::", 0, "::/0", "::/0"},
        {"2001:db8::", 32, "2001:db8::/32", "2001:db8::/32"},
        {"fe80::1", 128, "fe80::1", "fe80::1"},
        // A mapped address under a prefix shorter than 96 is shown in IPv6 form.
        {"::ffff:10.0.0.0", 80, "::ffff:10.0.0.0/80", "::ffff:10.0.0.0/80"},
        {"::ffff:0.0.0.0", 96, "::ffff:0.0.0.0/96", "0.0.0.0/0"},
    };
    for (auto const& c : cases) {
        IPv6Prefix p {v6(c.address), c.length};
        EXPECT_EQ(text(p.toString()), c.out) << c.address << "/" << c.length;
        EXPECT_EQ(text(p.toString(true)), c.outAsIPv4) << c.address << "/" << c.length;
    }
}

TEST(IPv6Prefix, Parse)
{
    // An address without a length means 128, or 0 if it is unspecified. The length takes digits
    // only, leading zeros included, and must not exceed 128. Plain IPv4 text is refused here.
    struct Case {
        const char* text;
        const char* address;  // null: refused
        uint32_t length;
    } const cases[] = {
        {"2001:db8::/32", "2001:db8::", 32},
        {"2001:db8::1/64", "2001:db8::1", 64},  // host bits are kept
        {"::/0", "::", 0},
        {"::1/128", "::1", 128},
        {"::1/0128", "::1", 128},
        {"fe80::1", "fe80::1", 128},
        {"::", "::", 0},  // the unspecified address alone is everything
        {"::ffff:0.0.0.0", "::ffff:0.0.0.0", 0},
        {"::ffff:10.0.0.0/104", "::ffff:10.0.0.0", 104},
        {"::/129", nullptr, 0},
        {"::/", nullptr, 0},
        {"::/-1", nullptr, 0},
        {"::/+1", nullptr, 0},
        {"::/ 1", nullptr, 0},
        {"::/1x", nullptr, 0},
        {"::/1/2", nullptr, 0},
        {"::/99999999999999999999", nullptr, 0},
        {"10.0.0.0/8", nullptr, 0},
        {"/8", nullptr, 0},
        {"", nullptr, 0},
    };
    for (auto const& c : cases) {
        // Length 7 is expected by no row, so a refused text that still wrote a length would be
        // noticed.
        IPv6Prefix p {v6("1::"), 7};
        bool ok = p.parse(c.text, uint32_t(strlen(c.text)));
        if (!c.address) {
            EXPECT_FALSE(ok) << c.text;
            EXPECT_EQ(p.length, 7u) << c.text;
            continue;
        }
        ASSERT_TRUE(ok) << c.text;
        EXPECT_EQ(p.address, v6(c.address)) << c.text;
        EXPECT_EQ(p.length, c.length) << c.text;
    }
}

TEST(IPv6Prefix, Netmasks)
{
    for (uint32_t n = 0; n <= 32; ++n) {
        // The shift is done in 64 bits so that n = 32 is defined; the low half then holds n
        // leading ones. For n = 8 it is 0xFF000000, for n = 0 it is zero.
        const uint32_t host = uint32_t(0xFFFFFFFF00000000ull >> n);
        // Storing the highest byte first gives the mask in network order on any machine.
        const unsigned char b[4] = {static_cast<unsigned char>(host >> 24),
            static_cast<unsigned char>(host >> 16), static_cast<unsigned char>(host >> 8),
            static_cast<unsigned char>(host)};
        uint32_t mask;
        memcpy(&mask, b, 4);
        IPv6Prefix p = IPv6Prefix::fromNetmask(mask);
        EXPECT_EQ(p.length, 96 + n);
        EXPECT_EQ(p.toNetmask(), mask) << n;
    }
    EXPECT_EQ(IPv6Prefix::fromNetmask(v4("255.255.255.0")).length, 120u);
    EXPECT_EQ(IPv6Prefix::fromNetmask(v4("255.0.255.0")).length, 104u);  // stops at the first zero bit
    // 255 gives eight ones and 254 seven more before the first zero bit, so the length is 96 + 15
    // = 111; the ones after the gap are ignored.
    EXPECT_EQ(IPv6Prefix::fromNetmask(v4("255.254.255.255")).length, 111u);
    EXPECT_EQ((IPv6Prefix {v6("::"), 96}.toNetmask()), 0u);
    // A length of 96 or less leaves no ones for the IPv4 part, and one above 128 fills all 32
    // bits.
    EXPECT_EQ((IPv6Prefix {v6("::"), 64}.toNetmask()), 0u);
    EXPECT_EQ((IPv6Prefix {v6("::"), 200}.toNetmask()), v4("255.255.255.255"));
}

TEST(IPv6Prefix, Includes)
{
    IPv6Prefix net {v6("::ffff:10.0.0.0"), 104};
    EXPECT_TRUE(net.includes({v6("::ffff:10.1.2.3"), 128}));
    EXPECT_TRUE(net.includes({v6("::ffff:10.1.0.0"), 112}));
    EXPECT_TRUE(net.includes(net));
    EXPECT_FALSE(net.includes({v6("::ffff:11.0.0.0"), 128}));
    // The address matches, but a /96 covers more than the /104, so it cannot lie inside it.
    EXPECT_FALSE(net.includes({v6("::ffff:10.0.0.0"), 96}));  // shorter prefix
    // Length 105 ends one bit into the second IPv4 byte, so only its top bit counts: 255 has it
    // set like 128, and 127 does not.
    IPv6Prefix odd {v6("::ffff:10.128.0.0"), 105};
    EXPECT_TRUE(odd.includes({v6("::ffff:10.255.0.1"), 128}));
    EXPECT_FALSE(odd.includes({v6("::ffff:10.127.0.1"), 128}));
    EXPECT_TRUE((IPv6Prefix {v6("::"), 0}.includes({v6("1234::"), 128})));
    EXPECT_TRUE((IPv6Prefix {v6("1::1"), 128}.includes({v6("1::1"), 128})));
    EXPECT_FALSE((IPv6Prefix {v6("1::1"), 128}.includes({v6("1::2"), 128})));
    // Lengths past 128 from a hostile peer read no further than the address.
    EXPECT_TRUE((IPv6Prefix {v6("1::1"), 4000}.includes({v6("1::1"), 5000})));
}

}  // namespace
