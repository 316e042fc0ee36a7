// Every kind that accepts typed input reads back its own text: for random
// values, toString -> isValid -> fromString gives the same value.
#include <gtest/gtest.h>

#include <limits.h>
#include <string.h>

#include <functional>
#include <random>

#include "core/address.h"
#include "core/convert/address.h"
#include "core/convert/convertor.h"
#include "core/convert/enumconv.h"
#include "core/convert/mac.h"
#include "core/convert/number.h"
#include "core/convert/suffix.h"
#include "core/convert/text.h"
#include "core/convert/time.h"
#include "core/enum.h"

namespace {

// All tests and generators in the file draw from this one engine. The fixed seed makes a full run
// repeatable, but the values a test gets depend on what was drawn before it, so running one test
// alone or adding a draw changes them.
std::mt19937_64 rng(20261214);

uint32_t any32() { return uint32_t(rng()); }
// Small and edge values as often as large ones.
uint32_t some32()
{
    // Each branch is equally likely: 0 to 19, the top three values, multiples of 1000 that can be
    // written with a suffix, and any 32 bits. Cast to a signed type, the top three become -1 to
    // -3.
    switch (rng() % 4) {
    case 0:
        return uint32_t(rng() % 20);
    case 1:
        return UINT32_MAX - uint32_t(rng() % 3);
    case 2:
        return uint32_t(rng() % 100000) * 1000;
    }
    return any32();
}

// The caller supplies a generator and an equality, and has to name T, since it cannot be deduced
// from a lambda passed as std::function. The equality is called with the made value first and the
// one read back second.
template <class T>
void roundTrip(char const* kind, IConvertor* c, std::function<T()> make,
    std::function<bool(T const&, T const&)> same, T start = T())
{
    for (int i = 0; i < 400; ++i) {
        T value = make();
        string text = c->toString(&value);
        // Validity is checked before reading, so a text that a convertor writes but would refuse
        // from a user fails here with the text in the message.
        ASSERT_TRUE(c->isValid(text)) << kind << ": " << text.c_str();
        // The target is a fresh value, not a copy of the original. A part that fromString forgets
        // to set then shows up as a difference, unless it equals the default.
        T back = start;
        c->fromString(&back, text);
        ASSERT_TRUE(same(value, back))
            << kind << ": " << text.c_str() << " reads as " << c->toString(&back).c_str();
    }
}

template <class T> bool equal(T const& a, T const& b) { return a == b; }

bool samePair(NumberPair const& a, NumberPair const& b) { return a.first == b.first && a.second == b.second; }

template <class T> bool sameList(vector<T> const& a, vector<T> const& b)
{
    // Sizes are compared first, as the loop indexes both lists by the length of the first.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!(a[i] == b[i]))
            return false;
    }
    return true;
}

TEST(RoundTrip, Numbers)
{
    for (unsigned base : {2u, 8u, 10u, 16u, 36u}) {
        Reference<IConvertor> c = numberConvertor(base, 0, UINT32_MAX, 0, 1);
        roundTrip<uint32_t>("number", c, some32, equal<uint32_t>);
    }
    Reference<IConvertor> i = integerConvertor(INT_MIN, INT_MAX, 0, 0);
    roundTrip<int32_t>(
        "integer", i, [] { return int32_t(some32()); }, equal<int32_t>);
    Reference<IConvertor> u = unsignedConvertor(0, UINT32_MAX);
    roundTrip<uint32_t>("unsigned", u, some32, equal<uint32_t>);
    Reference<IConvertor> u64 = unsigned64Convertor(0, 0, UINT32_MAX, UINT32_MAX);
    // Half of the values use all 64 bits. The rest are multiples of 10^9 below 10^14, which can be
    // written with a G and so exercise the suffix when read back.
    roundTrip<uint64_t>(
        "unsigned64", u64, [] { return rng() % 2 ? rng() : (rng() % 100000) * 1000000000ull; },
        equal<uint64_t>);
    Reference<IConvertor> n64 = number64Convertor(0, 0, UINT32_MAX, UINT32_MAX, 0, 0);
    roundTrip<uint64_t>(
        "number64", n64, [] { return uint64_t(rng()); }, equal<uint64_t>);
    // A divisor of 1 has no fraction at all. With trimming the text loses trailing zeros, and it
    // still has to read back as the same stored number.
    for (uint32_t divisor : {1u, 10u, 100u, 1000u}) {
        for (bool trim : {false, true}) {
            Reference<IConvertor> f = fixedPointConvertor(divisor, INT_MIN, INT_MAX, trim);
            roundTrip<int32_t>(
                "fixed point", f, [] { return int32_t(some32()); }, equal<int32_t>);
        }
    }
    for (bool suffixed : {false, true}) {
        Reference<IConvertor> r = rangeConvertor(suffixed ? 10 : 16, 0, UINT32_MAX, suffixed);
        roundTrip<NumberPair>(
            "range", r,
            [] {
                // The ends are put in order first, because a reversed range is not valid text.
                uint32_t a = some32(), b = some32();
                return NumberPair {a < b ? a : b, a < b ? b : a};
            },
            samePair);
    }
    Reference<IConvertor> ir = integerRangeConvertor(INT_MIN, INT_MAX);
    roundTrip<NumberPair>(
        "integer range", ir,
        [] {
            // The comparison is done on signed values and only the result is stored as unsigned.
            // Compared as unsigned, -1 would count as larger than 1 and the pair would be stored
            // the wrong way round.
            int32_t a = int32_t(some32()), b = int32_t(some32());
            return NumberPair {uint32_t(a < b ? a : b), uint32_t(a < b ? b : a)};
        },
        samePair);
    auto list = [] {
        vector<uint32_t> v;
        // One to five elements, to stay inside the limits of 1 and 5 that the counted lists below
        // are made with.
        unsigned n = 1 + unsigned(rng() % 5);
        for (unsigned k = 0; k < n; ++k)
            v.push_back(some32());
        return v;
    };
    for (unsigned base : {8u, 10u, 16u}) {
        Reference<IConvertor> l = numberListConvertor(base, 0, UINT32_MAX);
        roundTrip<vector<uint32_t>>("number list", l, list, sameList<uint32_t>);
        Reference<IConvertor> cu = countedNumberListConvertor(1, 5, base, 0, UINT32_MAX);
        roundTrip<vector<uint32_t>>("counted list", cu, list, sameList<uint32_t>);
        Reference<IConvertor> cs = countedIntegerListConvertor(1, 5, base, INT_MIN, INT_MAX);
        roundTrip<vector<uint32_t>>("counted integer list", cs, list, sameList<uint32_t>);
    }
    static MapEntry const names[] = {{7, "seven"}, {0, nullptr}};
    Reference<IConvertor> rl = rangeListConvertor(10, 0, UINT32_MAX, 0, 0, createEnum(names));
    roundTrip<RangeList>(
        "range list", rl,
        [] {
            RangeList r;
            // Zero to three ranges, so the empty list and its empty text are covered too.
            unsigned n = unsigned(rng() % 4);
            for (unsigned k = 0; k < n; ++k) {
                uint32_t a = some32(), b = some32();
                if (a == 7 || b == 7)
                    a = b = 7;  // a named value is written as its name alone
                r.first.push_back(a < b ? a : b);
                r.last.push_back(a < b ? b : a);
            }
            return r;
        },
        [](RangeList const& a, RangeList const& b) {
            return sameList(a.first, b.first) && sameList(a.last, b.last);
        });
}

TEST(RoundTrip, Addresses)
{
    // A hardware address is held as a byte vector, here with six random bytes.
    typedef vector<unsigned char> Bytes;
    auto mac = [] {
        Bytes b;
        for (int k = 0; k < 6; ++k)
            b.push_back(uint8_t(rng()));
        return b;
    };
    Reference<IConvertor> m = macAddressConvertor(true);
    roundTrip<Bytes>("mac", m, mac, sameList<unsigned char>);
    Reference<IConvertor> ip = ipAddressConvertor(true);
    roundTrip<uint32_t>("ip", ip, any32, equal<uint32_t>);
    Reference<IConvertor> mask = netmaskConvertor(true);
    roundTrip<uint32_t>(
        "netmask", mask,
        [] {
            // The prefix length runs from 0 to 32 inclusive, since only masks with their set bits
            // in one leading run are generated.
            uint32_t n = uint32_t(rng() % 33);
            // Length 0 is handled apart because shifting a 32-bit value by 32 is undefined. For 24
            // the result is 0xFFFFFF00, stored as the bytes 255, 255, 255, 0.
            uint32_t h = n ? 0xFFFFFFFFu << (32 - n) : 0;
            unsigned char b[4] = {uint8_t(h >> 24), uint8_t(h >> 16), uint8_t(h >> 8), uint8_t(h)};
            uint32_t v;
            memcpy(&v, b, 4);
            return v;
        },
        equal<uint32_t>);
    Reference<IConvertor> range = ipAddressRangeConvertor(false);
    roundTrip<NumberPair>(
        "ip range", range,
        [] {
            uint32_t a = any32(), b = any32();
            // Ranges compare in host order; build them there.
            auto net = [](uint32_t h) {
                unsigned char x[4] = {uint8_t(h >> 24), uint8_t(h >> 16), uint8_t(h >> 8), uint8_t(h)};
                uint32_t v;
                memcpy(&v, x, 4);
                return v;
            };
            // Half of the ranges are aligned blocks. With k = 8, low is 0xFF and the range runs
            // from the address ending in 0 to the one ending in 255. With k = 0 both ends are the
            // same address.
            if (rng() % 2) {
                unsigned k = unsigned(rng() % 33);
                // A shift by 32 is undefined, so the whole address space gets its own value.
                uint32_t low = k == 32 ? UINT32_MAX : (1u << k) - 1;
                return NumberPair {net(a & ~low), net(a | low)};
            }
            // The order is decided on the host numbers before the bytes are laid out; on a
            // little-endian machine the stored words can compare the other way.
            return NumberPair {net(a < b ? a : b), net(a < b ? b : a)};
        },
        samePair);
    auto v6 = [] {
        IPv6Address a {};
        // Two bytes out of three are zero on average, which produces the runs of zeros that IPv6
        // text shortens to a double colon.
        for (auto& b : a.bytes)
            b = rng() % 3 ? 0 : uint8_t(rng());
        // A quarter of the addresses are replaced by ones made from an IPv4 address, so that both
        // settings of dotted meet them.
        if (rng() % 4 == 0)
            a = IPv6Address::fromIPv4(any32());
        return a;
    };
    for (bool dotted : {false, true}) {
        Reference<IConvertor> c = ipv6AddressConvertor(true, dotted);
        roundTrip<IPv6Address>("ipv6", c, v6, equal<IPv6Address>);
    }
    Reference<IConvertor> net6 = ipv6NetworkAddressConvertor(true, false);
    roundTrip<IPv6Prefix>(
        "ipv6 network", net6,
        [v6] {
            IPv6Prefix p {v6(), uint32_t(rng() % 129)};
            return p;
        },
        [](IPv6Prefix const& a, IPv6Prefix const& b) {
            // The unspecified address alone reads as length 0.
            return a.address == b.address &&
                (a.length == b.length || (a.address.isUnspecified() && a.length == 128));
        });
    Reference<IConvertor> as = asNumberConvertor();
    roundTrip<uint32_t>("as number", as, some32, equal<uint32_t>);
    Reference<IConvertor> pair = asPairConvertor(nullptr);
    roundTrip<NumberPair>(
        "as pair", pair,
        [] {
            // Both halves stay within 16 bits, unlike the single numbers just above, which use the
            // full 32.
            return NumberPair {uint32_t(rng() % 65536), uint32_t(rng() % 65536)};
        },
        samePair);
}

TEST(RoundTrip, AddressWithSuffix)
{
    // Some names contain the characters that also separate the parts of an address, as in vlan/1
    // and a%b@c. Reading cannot just cut at the first slash or percent sign.
    static MapEntry const interfaces[] = {{3, "ether1"}, {4, "vlan/1"}, {5, "a%b@c"}, {0, nullptr}};
    // The value 0 is used by a real entry here, so the end of the table is told by the null name
    // and not by the zero.
    static MapEntry const tables[] = {{0, "main"}, {7, "v/p"}, {0, nullptr}};
    Reference<IEnum> ifs = createEnum(interfaces), tbl = createEnum(tables);
    using namespace addressFlags;
    for (unsigned flags :
        {kIPv4 | kPrefix | kInterface | kTable | kText, kIPv4 | kIPv6 | kPrefix | kInterface,
            kIPv6 | kPrefix | kTable, kIPv4 | kInterface, kIPv4 | kIPv6 | kInterface | kText}) {
        Reference<IConvertor> c = addressConvertor(flags, ifs, tbl);
        roundTrip<AddressSuffix>(
            "address", c,
            [flags] {
                AddressSuffix v;
                v.clear();
                // With only one family allowed the choice is fixed; with both it is made at
                // random.
                bool v4 = (flags & kIPv4) && (!(flags & kIPv6) || rng() % 2);
                // The address is left out about one time in five, and only where an interface is
                // allowed. The kind then stays 0, which makes the interface below mandatory so
                // that the value is not empty.
                if (rng() % 5 || !(flags & kInterface)) {
                    if (v4) {
                        // IPv4 addresses are kept in the 16-byte form too, and the kind tells the
                        // families apart: 1 here, 2 for IPv6.
                        v.address = IPv6Address::fromIPv4(any32());
                        v.kind = 1;
                    } else {
                        for (auto& b : v.address.bytes)
                            b = uint8_t(rng());
                        v.kind = 2;
                    }
                    if (flags & kPrefix) {
                        v.prefix = int16_t(rng() % (v4 ? 33 : 129));
                        // Bits beyond the prefix are cleared before the round trip. An IPv4
                        // address fills the last 32 of 128 bits, so its length is counted from bit
                        // 96: a /24 keeps 96 + 24 = 120 bits.
                        v.address.mask(uint32_t(v.prefix) + (v4 ? 96 : 0));
                        if (v4 && v.address.bytes[10] != 0xFF)
                            v.address = IPv6Address::fromIPv4(v.address.toIPv4());
                    }
                }
                if ((flags & kInterface) && (v.kind == 0 || rng() % 2))
                    v.interfaceId = int32_t(3 + rng() % 4);  // 6 has no name: "*6"
                // Half of the chosen tables are 7, whose name contains a slash; the others run
                // from 0 to 8, where most have no name.
                if ((flags & kTable) && rng() % 2)
                    v.table = int16_t(rng() % 2 ? 7 : rng() % 9);
                // The first text contains every separator, so whatever follows the start of the
                // text part must be taken literally.
                if ((flags & kText) && rng() % 2)
                    v.text = rng() % 2 ? "a/b%c@d&e" : "note";
                return v;
            },
            [](AddressSuffix const& a, AddressSuffix const& b) {
                // The name is never set by the generator, so this also checks that reading does
                // not put an interface or a text into it by mistake.
                return a.address == b.address && a.prefix == b.prefix && a.table == b.table &&
                    a.interfaceId == b.interfaceId && a.text == b.text && a.name == b.name &&
                    a.kind == b.kind;
            });
    }
}

// Whatever text a field accepts, under every combination of allowed parts,
// the text written for what it read reads back to itself: the fuzzer's
// property, over texts that put lengths where no address was given.
TEST(RoundTrip, AddressWithSuffixTexts)
{
    static MapEntry const names[] = {{3, "ether1"}, {4, "vlan/1"}, {7, "all"}, {0, nullptr}};
    Reference<IEnum> e = createEnum(names);
    // Many of these are valid only for some sets of parts, and several could be split in more than
    // one way: vlan/1/3 may be a name with a length, and ether1/39 has a length that no IPv4
    // address could have.
    char const* const texts[] = {"ether1/39", "ether1/8", "/39", "/8", "/0", "/128", "^/50", "*5/20",
        "vlan/1/3", "%ether1/33", "1.2.3.4%ether1/40", "", "ether1", "%ether1", "@all", "&x",
        "10.0.0.0/8%ether1@all&t", "::/64", "::ffff:1.2.3.4/120", "0.0.0.0", "::", "name/5", "*5@all",
        "a&b/c"};
    using namespace addressFlags;
    unsigned const bits[] = {kIPv4, kIPv6, kTable, kPrefix, kInterface, kText, kName};
    // Seven flags give 2^7 = 128 sets. Bit b of the counter switches on bits[b], so 9, which is 1
    // + 8, means kIPv4 with kPrefix.
    for (unsigned combination = 0; combination < 128; ++combination) {
        unsigned flags = 0;
        for (unsigned b = 0; b < 7; ++b) {
            if (combination & (1u << b))
                flags |= bits[b];
        }
        // One enum serves as both interfaces and tables, so a word such as all can be meant as
        // either.
        Reference<IConvertor> c = addressConvertor(flags, e, e);
        for (char const* text : texts) {
            // Refused texts are skipped. The test makes no statement about which texts a set of
            // flags should accept, only about what happens to the accepted ones.
            if (!c->isValid(text))
                continue;
            AddressSuffix v, again;
            v.clear();
            again.clear();
            c->fromString(&v, text);
            // The shown text may differ from the typed one. What is required is that it is valid
            // under the same flags and that reading and writing it once more changes nothing, so
            // texts are compared here and not the values.
            string shown = c->toString(&v);
            EXPECT_TRUE(c->isValid(shown)) << "flags " << flags << ": " << text << " -> " << shown.c_str();
            c->fromString(&again, shown);
            EXPECT_EQ(c->toString(&again), shown) << "flags " << flags << ": " << text;
        }
    }
}

TEST(RoundTrip, TextsAndTimes)
{
    auto text = [] {
        string s;
        unsigned n = unsigned(rng() % 12);
        for (unsigned k = 0; k < n; ++k)
            s += char(1 + rng() % 255);
        return s;
    };
    Reference<IConvertor> t = textConvertor(0, UINT32_MAX, false);
    roundTrip<string>("text", t, text, equal<string>);
    Reference<IConvertor> hex = hexConvertor();
    roundTrip<vector<unsigned char>>(
        "hex", hex,
        [] {
            vector<unsigned char> b;
            // Zero to eight bytes, so an empty value is included.
            unsigned n = unsigned(rng() % 9);
            for (unsigned k = 0; k < n; ++k)
                b.push_back(uint8_t(rng()));
            return b;
        },
        sameList<unsigned char>);
    static MapEntry const names[] = {{1, "one"}, {20, "twenty"}, {3, "three"}, {0, nullptr}};
    Reference<IEnum> e = createEnum(names);
    Reference<IConvertor> en = enumConvertor(e, 0, false);
    roundTrip<uint32_t>(
        "enum", en,
        [] {
            // Only values that have a name are drawn, so the round trip always goes through a
            // name. They are not in numeric order, and an index into the table must not be
            // mistaken for a value.
            return uint32_t(std::vector<int> {1, 20, 3}[rng() % 3]);
        },
        equal<uint32_t>);
    Reference<IConvertor> date = dateConvertor();
    // Any 32-bit value is used, not only midnights, so the text has to keep the time of day as
    // well.
    roundTrip<uint32_t>("date", date, any32, equal<uint32_t>);
    Reference<IConvertor> dt = dateAndTimeConvertor(false, 1, false);
    roundTrip<NumberPair>(
        "date and time", dt,
        [] {
            // The value is split into the start of its day and the seconds since then: 90061
            // becomes 86400 and 3661. The two parts add up to the original and cannot overflow.
            uint32_t total = any32();
            return NumberPair {total - total % 86400, total % 86400};
        },
        samePair);
    Reference<IConvertor> time = timeConvertor();
    roundTrip<uint32_t>(
        "time", time, [] { return uint32_t(rng() % 86400); }, equal<uint32_t>);
    Reference<IConvertor> zone = timezoneConvertor();
    // Dividing and multiplying by 60 leaves whole minutes and rounds towards zero, so -90 becomes
    // -60 and -3 becomes 0. Offsets of both signs are covered.
    roundTrip<int32_t>(
        "timezone", zone, [] { return int32_t(some32()) / 60 * 60; }, equal<int32_t>);
    // The stored number counts 1/divisor seconds, and the full 32-bit range must survive. At
    // divisor 1 the largest value is 49710 days, 6 hours, 28 minutes and 15 seconds.
    for (uint32_t divisor : {1u, 10u, 1000u}) {
        Reference<IConvertor> i = timeIntervalConvertor(0, UINT32_MAX, divisor);
        roundTrip<uint32_t>("interval", i, some32, equal<uint32_t>);
    }
}

}  // namespace
