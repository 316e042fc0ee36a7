// Address convertors and the address-with-suffix reader and writer.
#include <gtest/gtest.h>

#include "core/address.h"
#include "core/convert/address.h"
#include "core/convert/convertor.h"
#include "core/convert/suffix.h"
#include "core/convert/wrap.h"
#include "core/enum.h"
#include "core/member.h"

namespace {

// Builds expected values with parseIPv4, which is stricter than the parseDottedIPv4 tested below.
// The result is in network order, and 0 stands in after a failed parse.
uint32_t ip(char const* text)
{
    uint32_t v = 0;
    EXPECT_TRUE(parseIPv4(text, v)) << text;
    return v;
}

TEST(AddressTexts, DottedIPv4)
{
    // Parts may be hexadecimal or octal here: 0x0A is 10 and 010 is 8, while "08.1" fails because
    // 8 is no octal digit. Parts are limited to 255 before narrowing: 4294967297 is 2^32 + 1 and
    // would otherwise pass as 1.
    struct {
        char const* text;
        char const* address;  // null: rejected
    } const cases[] = {
        {"10.5", "10.0.0.5"},
        {"1.2.3", "1.2.0.3"},
        {"0x0A.1.2.3", "10.1.2.3"},
        {"010.0.0.1", "8.0.0.1"},
        {"192.168.1", "192.168.0.1"},
        {"10", nullptr},
        {"1.2.3.4.5", nullptr},
        {"256.1.1.1", nullptr},
        {"1.2.3.", nullptr},
        {"-1.2.3.4", nullptr},
        {"1..2", nullptr},
        {"1.2.3.4 ", nullptr},
        {"08.1", nullptr},
        {"0x100.1", nullptr},
        {"", nullptr},
        {"4294967297.1", nullptr},
    };
    for (auto const& c : cases) {
        uint32_t v = 0x01020304;
        bool ok = parseDottedIPv4(c.text, v);
        EXPECT_EQ(ok, c.address != nullptr) << c.text;
        // EXPECT does not end the loop, so c.address has to be tested again before it is compared
        // as text.
        if (ok && c.address)
            EXPECT_EQ(ipv4ToString(v), c.address) << c.text;
    }
    // A mask with a gap in its ones has no prefix length and gives an empty text, which differs
    // from "0" for the empty mask.
    struct {
        char const* mask;
        char const* text;
    } const masks[] = {
        {"255.255.255.0", "24"}, {"0.0.0.0", "0"}, {"255.255.255.255", "32"}, {"255.0.255.0", ""}};
    for (auto const& m : masks)
        EXPECT_EQ(prefixLengthText(ip(m.mask)), m.text) << m.mask;
}

TEST(AddressConvertors, NetworksAndRanges)
{
    Reference<IConvertor> net = networkAddressConvertor(false, true);
    EXPECT_TRUE(net->isValid("10.0.0.0/8"));
    EXPECT_TRUE(net->isValid("10.0.0.0/255.0.0.0"));
    // The address has a bit set outside the /8, so it is a host and not a network.
    EXPECT_FALSE(net->isValid("10.0.0.1/8"));
    EXPECT_FALSE(net->isValid("10.0.0.0/"));
    EXPECT_FALSE(net->isValid("10.0.0.0/33"));
    // A /24 leaves eight host bits, so the extra text runs from .0 to .255. A single address has
    // no range to show.
    EXPECT_EQ(net->getExtraText("192.168.1.0/24"), "192.168.1.0 - 192.168.1.255");
    EXPECT_EQ(net->getExtraText("192.168.1.1"), "");
    // The second number is the netmask, not the length. With all ones in it the address is written
    // without a suffix.
    NumberPair p {ip("10.0.0.0"), ip("255.0.0.0")};
    EXPECT_EQ(net->toString(&p), "10.0.0.0/8");
    p.second = 0xFFFFFFFF;
    EXPECT_EQ(net->toString(&p), "10.0.0.0");

    Reference<IConvertor> range = ipAddressRangeConvertor(false);
    struct {
        char const* first;
        char const* last;
        char const* text;
    } const ranges[] = {{"10.0.0.0", "10.0.0.255", "10.0.0.0/24"},
        {"10.0.0.1", "10.0.0.5", "10.0.0.1-10.0.0.5"}, {"0.0.0.0", "255.255.255.255", "0.0.0.0/0"},
        {"10.0.0.7", "10.0.0.7", "10.0.0.7"}};
    for (auto const& r : ranges) {
        NumberPair v {ip(r.first), ip(r.last)};
        EXPECT_EQ(range->toString(&v), r.text);
        // No row holds a raw 1, so a fromString that wrote nothing would fail the comparison.
        NumberPair back {1, 1};
        range->fromString(&back, r.text);
        EXPECT_EQ(back.first, v.first) << r.text;
        EXPECT_EQ(back.second, v.second) << r.text;
    }
    // Text that cannot be read as a range comes back as it is.
    EXPECT_EQ(range->getExtraText("junk"), "junk");

    Reference<IConvertor> mask = netmaskConvertor(false);
    uint32_t m = ip("255.0.255.0");
    EXPECT_EQ(mask->toString(&m), "");
    EXPECT_FALSE(mask->isValid("0"));
    EXPECT_TRUE(mask->isValid("255.255.0.0"));
    EXPECT_FALSE(mask->isValid("255.0.255.0"));  // could not be shown back
    EXPECT_FALSE(mask->isValid("1.10"));
    EXPECT_FALSE(net->isValid("10.0.0.0/255.0.255.0"));

    Reference<IConvertor> v4 = ipAddressConvertor(false);
    EXPECT_FALSE(v4->isValid("0.0.0.0"));
    EXPECT_TRUE(Reference<IConvertor>(ipAddressConvertor(true))->isValid("0.0.0.0"));
    uint32_t a = ip("10.0.0.2"), b = ip("9.255.255.255");
    // As raw little-endian numbers these would be 0xFFFFFF09 and 0x0200000A, the wrong way round.
    EXPECT_TRUE(v4->less(&b, &a));  // host order
}

TEST(AddressConvertors, Ipv6MacAndAs)
{
    Reference<IConvertor> v6 = ipv6AddressConvertor(false, true);
    IPv6Address a {};
    // IPv4 text is stored in mapped form in the IPv6 field and shown without the ::ffff: again.
    v6->fromString(&a, "10.1.2.3");
    EXPECT_TRUE(a.isMapped());
    EXPECT_EQ(v6->toString(&a), "10.1.2.3");
    EXPECT_FALSE(v6->isValid("::"));
    Reference<IConvertor> net6 = ipv6NetworkAddressConvertor(false, true);
    EXPECT_TRUE(net6->isValid("2001:db8::/32"));
    EXPECT_FALSE(net6->isValid("2001:db8::1/32"));
    EXPECT_FALSE(net6->isValid("2001:db8::/129"));
    // The first and last address stand on separate lines here, while the IPv4 convertor joins them
    // with a dash.
    EXPECT_EQ(net6->getExtraText("2001:db8::/32"), "2001:db8::\n2001:db8:ffff:ffff:ffff:ffff:ffff:ffff");

    Reference<IConvertor> mm = macAddressMaskConvertor();
    // A missing mask means all ones, and a mask of all ones is not written, so the first two rows
    // show the same text. An empty text is valid and shows as the zero address, but a slash needs
    // a mask behind it.
    struct {
        char const* text;
        char const* shown;
    } const macs[] = {{"00:11:22:33:44:55", "00:11:22:33:44:55"},
        {"00:11:22:33:44:55/FF:FF:FF:FF:FF:FF", "00:11:22:33:44:55"},
        {"00:11:22:33:44:55/FF:FF:FF:00:00:00", "00:11:22:33:44:55/FF:FF:FF:00:00:00"},
        {"", "00:00:00:00:00:00"}};
    for (auto const& k : macs) {
        // The convertor gets only a pointer to this unnamed struct, so the two vectors must stay
        // in this order.
        struct {
            vector<unsigned char> address, mask;
        } v;
        ASSERT_TRUE(mm->isValid(k.text)) << k.text;
        mm->fromString(&v, k.text);
        EXPECT_EQ(mm->toString(&v), k.shown);
    }
    EXPECT_FALSE(mm->isValid("00:11:22:33:44:55/"));

    Reference<IConvertor> as = asNumberConvertor();
    uint32_t n = 0;
    // The dotted form is high half and low half: 1 * 65536 + 10 = 65546. It is written back as one
    // plain number.
    as->fromString(&n, "1.10");
    EXPECT_EQ(n, 65546u);
    EXPECT_EQ(as->toString(&n), "65546");
    // Each half of the dotted form must fit 16 bits and the plain form 32 bits. Signs are refused,
    // even a plus.
    struct {
        char const* text;
        bool ok;
    } const asTexts[] = {{"65536.1", false}, {"1.65536", false}, {"65536", true}, {"-1", false},
        {"4294967295", true}, {"4294967296", false}, {"1.", false}, {"+5", false}};
    for (auto const& k : asTexts)
        EXPECT_EQ(as->isValid(k.text), k.ok) << k.text;

    static MapEntry const names[] = {{70000, "big"}, {0, nullptr}};
    Reference<IConvertor> pair = asPairConvertor(createEnum(names));
    NumberPair v {65000, 100};
    EXPECT_EQ(pair->toString(&v), "65000:100");
    // 70001 and 70000 differ in that the enumeration holds only 70000, and that alone makes the
    // next text valid. The name "big" is accepted without a second number.
    EXPECT_FALSE(pair->isValid("70001:1"));
    EXPECT_TRUE(pair->isValid("70000:1"));
    EXPECT_TRUE(pair->isValid("big"));
    // This is 2^32 + 1, which would become 1 if it wrapped.
    EXPECT_FALSE(pair->isValid("4294967297:0"));
    EXPECT_FALSE(pair->isValid("-1:0"));
}

// The unspecified address is :: and its IPv4-mapped form ::ffff:0.0.0.0
// alike: neither is valid where zero is not allowed, nor set.
TEST(AddressConvertors, BothUnspecifiedFormsAreZero)
{
    // The references own the convertors; the table below only borrows plain pointers, so they must
    // outlive it.
    Reference<IConvertor> v6 = ipv6AddressConvertor(false, true);
    Reference<IConvertor> net6 = ipv6NetworkAddressConvertor(false, false);
    struct {
        IConvertor* c;
        char const* text;
        bool valid;
    } const cases[] = {
        {v6, "::", false},
        {v6, "0.0.0.0", false},
        {v6, "::ffff:0.0.0.0", false},
        {v6, "::ffff:0:0", false},
        {v6, "::ffff:0.0.0.1", true},
        {v6, "0.0.0.1", true},
        {v6, "::1", true},
        {v6, "::0.0.0.0", false},
        {net6, "::/0", false},
        {net6, "::ffff:0.0.0.0/96", false},
        {net6, "::ffff:0.0.0.0", false},
        {net6, "::ffff:0.0.0.1/128", true},
    };
    for (auto const& k : cases)
        EXPECT_EQ(k.c->isValid(k.text), k.valid) << k.c->getDescription().c_str() << ": " << k.text;

    IPv6Address mapped {};
    ASSERT_TRUE(mapped.parse("::ffff:0.0.0.0"));
    EXPECT_FALSE(v6->isSet(&mapped));
    IPv6Prefix prefix {mapped, 0};
    // A prefix is unset when its address is unspecified and its length is 0. With length 96 the
    // same address counts as set.
    EXPECT_FALSE(net6->isSet(&prefix));
    prefix.length = 96;
    EXPECT_TRUE(net6->isSet(&prefix));

    // An IPv4 or IPv6 field, neither allowing zero, refuses 0.0.0.0 in
    // either form.
    struct Either {
        uint32_t v4;
        IPv6Address v6;
    };
    vector<member> members;
    // Each member gives the offset and size of one field, and the convertor at the same position
    // in forms belongs to it. Both lists must keep the same order.
    members.push_back(member(offsetof(Either, v4), mbr_type_generic(4)));
    members.push_back(member(offsetof(Either, v6), mbr_type_generic(16)));
    vector<Reference<IConvertor>> forms;
    forms.push_back(ipAddressConvertor(false));
    forms.push_back(ipv6AddressConvertor(false, true));
    Reference<IConvertor> alt = altConvertor(members, forms);
    // The IPv4 convertor refuses this as zero, and the IPv6 one must refuse it too, or the text
    // would get in as a mapped address.
    EXPECT_FALSE(alt->isValid("0.0.0.0"));
    EXPECT_FALSE(alt->isValid("::ffff:0.0.0.0"));
    EXPECT_TRUE(alt->isValid("10.0.0.1"));
}

// Two names contain characters that also separate the parts of an address text, so "vlan/1" checks
// that a slash after the % stays in the name.
MapEntry const kInterfaceNames[] = {{3, "ether1"}, {4, "vlan/1"}, {5, "a@b"}, {0, nullptr}};
// The list ends at the null name, not at the number 0, which here belongs to "main".
MapEntry const kTableNames[] = {{0, "main"}, {7, "vpn"}, {0, nullptr}};

using namespace addressFlags;

TEST(AddressSuffix, ReadAndWrite)
{
    Reference<IEnum> ifs = createEnum(kInterfaceNames), tables = createEnum(kTableNames);
    // The kind is 1 for an IPv4 address, 2 for IPv6 and 0 for none, and -1 marks a missing prefix
    // or interface. A single IPv4 address gets prefix 32 when prefixes are allowed and is written
    // with it. "*9" is an interface given by number; 2147483648 is one more than an int can hold.
    struct {
        unsigned flags;
        char const* text;
        char const* written;  // null: rejected
        int prefix, interface;
        unsigned kind;
    } const cases[] = {
        {kIPv4 | kPrefix | kInterface, "10.0.0.0/8%ether1", "10.0.0.0/8%ether1", 8, 3, 1},
        {kIPv4 | kPrefix | kInterface, "10.0.0.1", "10.0.0.1/32", 32, -1, 1},
        {kIPv4 | kPrefix, "10.0.0.0/33", nullptr, 0, 0, 0},
        {kIPv4 | kPrefix, "10.0.0.0/65568", nullptr, 0, 0, 0},  // 65568 narrows to 32 in 16 bits
        {kIPv6 | kPrefix, "2001:db8::/128", "2001:db8::/128", 128, -1, 2},
        {kIPv6 | kPrefix, "2001:db8::/129", nullptr, 0, 0, 0},
        {kIPv4 | kInterface, "ether1", "ether1", -1, 3, 0},
        // An interface-only value writes no address, so it reads back alike.
        {kIPv4 | kPrefix | kInterface, "ether1", "ether1", -1, 3, 0},
        {kIPv4 | kPrefix, "10.0.0.0/8/8", nullptr, 0, 0, 0},
        {kIPv4, "10.0.0.1%ether1", nullptr, 0, 0, 0},
        {kIPv4 | kInterface, "10.0.0.1%vlan/1", "10.0.0.1%vlan/1", -1, 4, 1},
        {kIPv4 | kInterface, "10.0.0.1%*9", "10.0.0.1%*9", -1, 9, 1},
        {kIPv4 | kInterface, "10.0.0.1%*2147483648", nullptr, 0, 0, 0},
        {kIPv4 | kIPv6 | kPrefix, "::ffff:1.2.3.4/100", "::ffff:1.2.3.4/100", 100, -1, 2},
        {kIPv4 | kIPv6, "1.2.3.4", "1.2.3.4", -1, -1, 1},
    };
    for (auto const& c : cases) {
        AddressSuffix v;
        v.clear();
        bool ok = parseAddressSuffix(c.text, c.flags, ifs, tables, v);
        // ASSERT stops here on a mismatch, so the lines after the continue run only with a parsed
        // value and a non-null expected text.
        ASSERT_EQ(ok, c.written != nullptr) << c.text;
        if (!ok)
            continue;
        EXPECT_EQ(v.prefix, c.prefix) << c.text;
        EXPECT_EQ(v.interfaceId, c.interface) << c.text;
        EXPECT_EQ(v.kind, c.kind) << c.text;
        string text = addressSuffixText(v, c.flags, ifs, tables);
        EXPECT_EQ(text, c.written) << c.text;
        AddressSuffix back;
        back.clear();
        ASSERT_TRUE(parseAddressSuffix(text, c.flags, ifs, tables, back)) << text.c_str();
        EXPECT_EQ(memcmp(back.address.bytes, v.address.bytes, 16), 0) << c.text;
        EXPECT_EQ(back.prefix, v.prefix);
        EXPECT_EQ(back.interfaceId, v.interfaceId);
        EXPECT_EQ(back.kind, v.kind) << c.text;
    }
}

TEST(AddressSuffix, TablesTextsAndEmpty)
{
    Reference<IEnum> ifs = createEnum(kInterfaceNames), tables = createEnum(kTableNames);
    unsigned const flags = kIPv4 | kTable | kText;
    AddressSuffix v;
    v.clear();
    // The text part runs to the end, so the slash and percent sign after the & are plain
    // characters.
    ASSERT_TRUE(parseAddressSuffix("1.2.3.4@vpn&a/b%c", flags, ifs, tables, v));
    EXPECT_EQ(v.table, 7);
    EXPECT_EQ(v.text, "a/b%c");
    EXPECT_EQ(addressSuffixText(v, flags, ifs, tables), "1.2.3.4@vpn&a/b%c");
    // A table the enumeration cannot name is written as its number and read back.
    v.table = 12;
    EXPECT_EQ(addressSuffixText(v, flags, ifs, tables), "1.2.3.4@12&a/b%c");
    AddressSuffix back;
    ASSERT_TRUE(parseAddressSuffix("1.2.3.4@12", flags, ifs, tables, back));
    EXPECT_EQ(back.table, 12);
    EXPECT_FALSE(parseAddressSuffix("1.2.3.4@40000", flags, ifs, tables, back));
    // A table may be given only once.
    EXPECT_FALSE(parseAddressSuffix("1.2.3.4@vpn@vpn", flags, ifs, tables, back));

    Reference<IConvertor> c = addressConvertor(kIPv4 | kIPv6 | kPrefix, ifs, tables);
    AddressSuffix empty;
    empty.clear();
    EXPECT_EQ(c->toString(&empty), "");
    EXPECT_FALSE(c->isSet(&empty));
    EXPECT_EQ(c->getDescription(), "address");
    AddressSuffix x, y;
    x.clear();
    y.clear();
    c->fromString(&x, "10.0.0.1");
    c->fromString(&y, "10.0.0.1/8");
    // Both addresses are equal, so the prefix decides: 8 comes before the 32 that x got by
    // default.
    EXPECT_TRUE(c->less(&y, &x));
    // A value is not less than itself, as sorting requires of a strict order.
    EXPECT_FALSE(c->less(&x, &x));
}

}  // namespace
