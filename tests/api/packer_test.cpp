// Member packers and the packer list: what each kind writes into a message,
// byte for byte against messages built field by field with literal typed ids,
// what it reads back, and what it lists for the device to erase.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "api/packer/members.h"
#include "api/packer/recordview.h"
#include "core/convert/convertor.h"
#include "core/convert/suffix.h"
#include "tests/support/log_capture.h"

namespace {

using zq::message;

// One record with a member of every value type the kinds handle.
struct Rec {
    uint8_t flag = 0;
    uint8_t present = 0;
    uint32_t u = 0;
    uint64_t big = 0;
    NumberPair pair {0, 0};
    string text;
    Raw raw;
    Array list;
    BigArray bigs;
    zq::addr6 a6 {};
    Addr6AndU32 a6n {};
    AddressSuffix suffix;
    vector<string> strings;
    vector<Raw> raws;
    vector<zq::flat_message> messages;
    vector<zq::addr6> a6s;
    vector<Addr6AndU32> a6nList;
    ValuePair<Raw> rawPair;
    ValuePair<Array> lists;
    ValuePair<vector<Raw>> rawLists;

    // clear() puts the suffix in its empty state, so that a record which a case leaves alone
    // starts out the same each time.
    Rec() { suffix.clear(); }
};

// Builds the member descriptor from a field pointer. The offset is measured on a real static Rec,
// of which just the addresses are used, and the type is deduced from the field, so a case can't
// describe a field with a type that isn't its own.
template <class T> member mem(T Rec::*field)
{
    static Rec probe;
    uint32_t offset = uint32_t(reinterpret_cast<char*>(&(probe.*field)) - reinterpret_cast<char*>(&probe));
    return member(offset, memberTypeOf<T>());
}

std::vector<unsigned char> flat(message const& m)
{
    vector<unsigned char> v;
    m.flattenToVector(v);
    return std::vector<unsigned char>(v.begin(), v.end());
}

// Gives 2001:: with the last byte as passed, so addr(1) is 2001::1; cases that need distinct
// addresses vary just that byte.
zq::addr6 addr(unsigned char last)
{
    zq::addr6 a {};
    a.bytes[0] = 0x20;
    a.bytes[1] = 0x01;
    a.bytes[15] = last;
    return a;
}

Raw rawOf(std::initializer_list<unsigned char> b) { return Raw(b.begin(), b.end()); }

// Field 0xFF0014 as a u32 array (type bits 0x88). It lists the typed ids of fields the device is
// to erase, which a message that merely lacks those fields would not express.
constexpr unsigned kErase = 0x88FF0014;

// One packing example. expect runs on a message that start has already prepared, so it states
// changes and not the full content: a start field that must survive needs no mention, one that
// must go has to be erased in expect.
struct PackCase {
    // Becomes part of the test's name with other characters turned to underscores, so two names
    // may not differ in punctuation alone.
    char const* name;
    std::function<IMemberPacker*()> make;
    std::function<void(Rec&)> fill;
    std::function<void(message&)> start;  // what the message holds before packing
    std::function<void(message&)> expect;
};

// Stands for an empty message in start, for no change in expect and for an absent field in the
// unpack cases.
void none(message&) {}

// Message ids are written out literally, so that a wrong type in a packer shows up. The top byte
// holds the type in hex: 00 bool, 08 u32, 10 u64, 18 addr6, 20 string, 28 message, 30 raw; adding
// 80 makes an array of that type. So 0x88000004 is field 4 as a u32 array. A packer is given the
// plain number and adds the type itself.
std::vector<PackCase> packCases()
{
    return {
        {"bool true", [] { return createBoolPacker(mem(&Rec::flag), 5); }, [](Rec& r) { r.flag = 1; }, none,
            [](message& m) { m.setBool(0x00000005, true); }},
        {"typed id given to a bool packer is used as its number",
            [] { return createBoolPacker(mem(&Rec::flag), 0x08000005); }, [](Rec& r) { r.flag = 1; }, none,
            [](message& m) { m.setBool(0x00000005, true); }},
        {"not bool writes the inverse", [] { return createNotBoolPacker(mem(&Rec::flag), 0xFE000A); },
            [](Rec& r) { r.flag = 0; }, none, [](message& m) { m.setBool(0x00FE000A, true); }},
        {"flag true sets the bool", [] { return createFlagPacker(mem(&Rec::flag), 9); },
            [](Rec& r) { r.flag = 1; }, none, [](message& m) { m.setBool(9, true); }},
        {"flag false removes the field and lists it", [] { return createFlagPacker(mem(&Rec::flag), 9); },
            [](Rec& r) { r.flag = 0; }, [](message& m) { m.setBool(9, true); },
            [](message& m) {
                // False is expressed by absence: the bool that start put in goes away, and the id
                // is listed so that the device drops its copy too. A bool's type bits are 0, which
                // is why the plain 9 is the typed id.
                m.eraseBool(9);
                m.setU32Array(kErase, vector<unsigned> {9});
            }},
        {"bool as u32", [] { return createBoolAsU32Packer(mem(&Rec::flag), 3); }, [](Rec& r) { r.flag = 1; },
            none, [](message& m) { m.setU32(0x08000003, 1); }},
        {"bit packer ORs into the field", [] { return createBitPacker(mem(&Rec::flag), 3, 0x04); },
            [](Rec& r) { r.flag = 1; }, [](message& m) { m.setU32(0x08000003, 0x01); },
            [](message& m) { m.setU32(0x08000003, 0x05); }},
        {"bit packer never clears a bit", [] { return createBitPacker(mem(&Rec::flag), 3, 0x04); },
            [](Rec& r) { r.flag = 0; }, [](message& m) { m.setU32(0x08000003, 0x05); },
            [](message& m) { m.setU32(0x08000003, 0x05); }},
        {"bit packer writes 0 when nothing is set", [] { return createBitPacker(mem(&Rec::flag), 3, 0x04); },
            [](Rec& r) { r.flag = 0; }, none, [](message& m) { m.setU32(0x08000003, 0); }},
        {"not-bit packer sets its bit for a false member",
            [] { return createNotBitPacker(mem(&Rec::flag), 3, 0x10); }, [](Rec& r) { r.flag = 0; },
            [](message& m) { m.setU32(0x08000003, 0x01); }, [](message& m) { m.setU32(0x08000003, 0x11); }},
        {"equals true writes the constant", [] { return createEqualsPacker(mem(&Rec::flag), 3, 3); },
            [](Rec& r) { r.flag = 1; }, none, [](message& m) { m.setU32(0x08000003, 3); }},
        {"equals false writes 0", [] { return createEqualsPacker(mem(&Rec::flag), 3, 3); },
            [](Rec& r) { r.flag = 0; }, none, [](message& m) { m.setU32(0x08000003, 0); }},
        {"bool set: the first id is the higher bit", [] { return createBoolSetPacker(mem(&Rec::u), 7, 8); },
            [](Rec& r) { r.u = 1; }, none,
            [](message& m) {
                // Of the value 1 bit 0 is set, and that belongs to the second id, 8; the first id,
                // 7, stands for bit 1.
                m.setBool(7, false);
                m.setBool(8, true);
            }},
        {"u32", [] { return createU32Packer(mem(&Rec::u), 0xFE0010); }, [](Rec& r) { r.u = 0x12345678; },
            none, [](message& m) { m.setU32(0x08FE0010, 0x12345678); }},
        {"u32 replaces a field of the same key", [] { return createU32Packer(mem(&Rec::u), 4); },
            [](Rec& r) { r.u = 2; }, [](message& m) { m.setU32(0x08000004, 1); },
            [](message& m) { m.setU32(0x08000004, 2); }},
        {"u32 as bool", [] { return createU32AsBoolPacker(mem(&Rec::u), 4); }, [](Rec& r) { r.u = 7; }, none,
            [](message& m) { m.setBool(4, true); }},
        {"scaled u32 divides rounding down", [] { return createScaledU32Packer(mem(&Rec::u), 4, 1000); },
            [](Rec& r) { r.u = 2999; }, none, [](message& m) { m.setU32(0x08000004, 2); }},
        {"u32 as array", [] { return createU32AsArrayPacker(mem(&Rec::u), 4); }, [](Rec& r) { r.u = 9; },
            none, [](message& m) { m.setU32Array(0x88000004, vector<unsigned> {9}); }},
        {"u64", [] { return createU64Packer(mem(&Rec::big), 4); },
            [](Rec& r) { r.big = 0x0102030405060708ull; }, none,
            [](message& m) { m.setU64(0x10000004, 0x0102030405060708ull); }},
        {"u64 as array", [] { return createU64AsArrayPacker(mem(&Rec::big), 4); }, [](Rec& r) { r.big = 5; },
            none, [](message& m) { m.setU64Array(0x90000004, vector<unsigned long long> {5}); }},
        {"pair with second and enable", [] { return createNumberPairPacker(mem(&Rec::pair), 1, 2, 3); },
            [](Rec& r) {
                // A pair other than (0, 0) counts as set, which the third id reports as a bool.
                r.pair = {10, 20};
            },
            none,
            [](message& m) {
                m.setU32(0x08000001, 10);
                m.setU32(0x08000002, 20);
                m.setBool(3, true);
            }},
        {"pair (0, 0) clears the enable bool",
            [] { return createNumberPairPacker(mem(&Rec::pair), 1, 2, 3); },
            [](Rec& r) {
                // (0, 0) means no pair, yet both numbers are still written; the false bool is what
                // tells the reader.
                r.pair = {0, 0};
            },
            none,
            [](message& m) {
                m.setU32(0x08000001, 0);
                m.setU32(0x08000002, 0);
                m.setBool(3, false);
            }},
        {"pair without second id writes first only",
            [] { return createNumberPairPacker(mem(&Rec::pair), 1, kNoField, kNoField); },
            [](Rec& r) {
                // The second value here is the complement of 7, which unpack rebuilds by itself
                // when there is no second id. Another second value would be lost in this form.
                r.pair = {7, 0xFFFFFFF8};
            },
            none, [](message& m) { m.setU32(0x08000001, 7); }},
        {"pair as array always writes two", [] { return createNumberPairAsArrayPacker(mem(&Rec::pair), 6); },
            [](Rec& r) {
                // Equal halves aren't shortened to one element, although unpack would read a
                // single 9 as (9, 9).
                r.pair = {9, 9};
            },
            none,
            [](message& m) {
                m.setU32Array(0x88000006, vector<unsigned> {9, 9});
            }},
        {"pair bit", [] { return createNumberPairBitPacker(mem(&Rec::pair), 6, 35); },
            [](Rec& r) {
                // Bit 35 is taken within the 32 bits of first: 35 - 32 = 3, and 0x08 has bit 3
                // set.
                r.pair = {0x08, 0};
            },
            none, [](message& m) { m.setBool(6, true); }},
        {"addr6", [] { return createAddr6Packer(mem(&Rec::a6), 0xFE0030); }, [](Rec& r) { r.a6 = addr(1); },
            none, [](message& m) { m.setAddr6(0x18FE0030, addr(1)); }},
        {"addr6 and u32", [] { return createAddr6AndU32Packer(mem(&Rec::a6n), 1, 2); },
            [](Rec& r) {
                r.a6n = {addr(2), 64};
            },
            none,
            [](message& m) {
                m.setAddr6(0x18000001, addr(2));
                m.setU32(0x08000002, 64);
            }},
        {"string", [] { return createStringPacker(mem(&Rec::text), 0xFE0009); },
            [](Rec& r) { r.text = "ether1"; }, none, [](message& m) { m.setString(0x20FE0009, "ether1"); }},
        {"raw", [] { return createRawPacker(mem(&Rec::raw), 2); },
            [](Rec& r) {
                r.raw = rawOf({0, 1, 255});
            },
            none,
            [](message& m) {
                m.setRaw(0x30000002, rawOf({0, 1, 255}));
            }},
        {"raw pair", [] { return createRawPairPacker(mem(&Rec::rawPair), 2, 3); },
            [](Rec& r) {
                r.rawPair = {rawOf({1}), rawOf({2, 2})};
            },
            none,
            [](message& m) {
                m.setRaw(0x30000002, rawOf({1}));
                m.setRaw(0x30000003, rawOf({2, 2}));
            }},
        {"optional with its byte clear packs nothing",
            [] { return createOptionalPacker(mem(&Rec::present), createStringPacker(mem(&Rec::text), 3)); },
            [](Rec& r) {
                // The value is there, but the byte decides alone; nothing is written, not even a
                // request to erase.
                r.present = 0;
                r.text = "x";
            },
            none, none},
        {"optional with its byte set packs the inner value",
            [] { return createOptionalPacker(mem(&Rec::present), createStringPacker(mem(&Rec::text), 3)); },
            [](Rec& r) {
                r.present = 1;
                r.text = "x";
            },
            none, [](message& m) { m.setString(0x20000003, "x"); }},
        {"u32 list", [] { return createU32ArrayPacker(mem(&Rec::list), 4, kNoField, false); },
            [](Rec& r) {
                r.list = {1, 2};
            },
            none,
            [](message& m) {
                m.setU32Array(0x88000004, vector<unsigned> {1, 2});
            }},
        {"empty u32 list without flag writes an empty array",
            [] { return createU32ArrayPacker(mem(&Rec::list), 4, kNoField, false); }, [](Rec&) {}, none,
            [](message& m) { m.setU32Array(0x88000004, vector<unsigned>()); }},
        {"empty u32 list with flag asks the device to erase",
            [] { return createU32ArrayPacker(mem(&Rec::list), 4, kNoField, true); }, [](Rec&) {}, none,
            [](message& m) { m.setU32Array(kErase, vector<unsigned> {0x88000004}); }},
        {"empty u32 list with enable writes the bool false",
            [] { return createU32ArrayPacker(mem(&Rec::list), 4, 5, false); }, [](Rec&) {}, none,
            [](message& m) {
                // The enable bool is false because the list is empty. The empty array is still
                // written, since the erase flag isn't given.
                m.setU32Array(0x88000004, vector<unsigned>());
                m.setBool(5, false);
            }},
        {"empty string list with flag lists the string-array id",
            [] { return createStringArrayPacker(mem(&Rec::strings), 4, kNoField, true); }, [](Rec&) {}, none,
            [](message& m) { m.setU32Array(kErase, vector<unsigned> {0xA0000004}); }},
        {"string list", [] { return createStringArrayPacker(mem(&Rec::strings), 4, kNoField, true); },
            [](Rec& r) {
                r.strings = {"a", "bc"};
            },
            none,
            [](message& m) {
                m.setStringArray(0xA0000004, vector<string> {"a", "bc"});
            }},
        {"bool list packs one byte per element", [] { return createBoolArrayPacker(mem(&Rec::list), 4); },
            [](Rec& r) {
                // Non-zero elements become 1, so the 7 doesn't come back as 7 after a round trip.
                r.list = {0, 7, 1};
            },
            none,
            [](message& m) {
                m.setBoolArray(0x80000004, vector<unsigned char> {0, 1, 1});
            }},
        {"u64 list", [] { return createU64ArrayPacker(mem(&Rec::bigs), 4); },
            [](Rec& r) { r.bigs = {1ull << 40}; }, none,
            [](message& m) { m.setU64Array(0x90000004, vector<unsigned long long> {1ull << 40}); }},
        {"raw list", [] { return createRawArrayPacker(mem(&Rec::raws), 4); },
            [](Rec& r) {
                // An empty element holds its place; the message still has two entries.
                r.raws = {rawOf({1}), Raw()};
            },
            none,
            [](message& m) {
                m.setRawArray(0xB0000004, vector<Raw> {rawOf({1}), Raw()});
            }},
        {"addr6 list", [] { return createAddr6ArrayPacker(mem(&Rec::a6s), 4); },
            [](Rec& r) {
                r.a6s = {addr(1), addr(2)};
            },
            none,
            [](message& m) {
                m.setAddr6Array(0x98000004, vector<zq::addr6> {addr(1), addr(2)});
            }},
        {"u32 list pair with enable", [] { return createU32ArrayPairPacker(mem(&Rec::lists), 4, 5, 6); },
            [](Rec& r) {
                r.lists = {{1}, {2, 3}};
            },
            none,
            [](message& m) {
                m.setU32Array(0x88000004, vector<unsigned> {1});
                m.setU32Array(0x88000005, vector<unsigned> {2, 3});
                m.setBool(6, true);
            }},
        {"interleaved lists", [] { return createInterleavedU32ArrayPacker(mem(&Rec::lists), 4); },
            [](Rec& r) {
                // The halves are zipped as first[0], second[0], first[1], second[1]. The 9 in the
                // message beforehand is replaced, unlike in the appending packer below.
                r.lists = {{1, 3}, {2, 4}};
            },
            [](message& m) { m.setU32Array(0x88000004, {9}); },
            [](message& m) {
                m.setU32Array(0x88000004, vector<unsigned> {1, 2, 3, 4});
            }},
        {"interleaved lists with a short second half stay in bounds",
            [] { return createInterleavedU32ArrayPacker(mem(&Rec::lists), 4); },
            [](Rec& r) {
                r.lists = {{1, 3}, {2}};
            },
            none,
            [](message& m) {
                // With no second[1] to read, the first half's value 3 is written again, giving 1,
                // 2, 3, 3 instead of a read past the end.
                m.setU32Array(0x88000004, vector<unsigned> {1, 2, 3, 3});
            }},
        {"address and number lists append after what is there",
            [] { return createAddr6AndU32ArrayPacker(mem(&Rec::a6nList), 4, 5, 6); },
            [](Rec& r) {
                r.a6nList = {{addr(1), 64}};
            },
            [](message& m) {
                // This kind extends both arrays in step: addr(9) with 128 stays in front and
                // addr(1) with 64 follows. Packing twice into one message would therefore list the
                // addresses twice.
                m.setAddr6Array(0x98000004, vector<zq::addr6> {addr(9)});
                m.setU32Array(0x88000005, vector<unsigned> {128});
            },
            [](message& m) {
                m.setAddr6Array(0x98000004, vector<zq::addr6> {addr(9), addr(1)});
                m.setU32Array(0x88000005, vector<unsigned> {128, 64});
                m.setBool(6, true);
            }},
    };
}

class PackKinds : public ::testing::TestWithParam<PackCase> {};

TEST_P(PackKinds, WritesExactlyTheExpectedFields)
{
    PackCase const& c = GetParam();
    Reference<IMemberPacker> packer = c.make();
    Rec r;
    c.fill(r);
    message got, expected;
    c.start(got);
    // start runs on both messages, so that what was there before packing is part of the
    // comparison. Comparing the flat bytes catches fields that should not be there as well as
    // wrong values.
    c.start(expected);
    c.expect(expected);
    packer->pack(got, &r);
    EXPECT_EQ(flat(got), flat(expected));
}

INSTANTIATE_TEST_SUITE_P(
    Packers, PackKinds, ::testing::ValuesIn(packCases()), [](::testing::TestParamInfo<PackCase> const& info) {
        // The test library accepts letters, digits and underscores in these names, so "u32 list"
        // becomes u32_list. The cast matters because isalnum is undefined for negative char
        // values.
        std::string n;
        for (char const* p = info.param.name; *p; ++p)
            n += isalnum((unsigned char)*p) ? *p : '_';
        return n;
    });

// A few packed forms written out byte by byte, so the cases above do not only
// agree with the message writer they both go through.
TEST(PackedBytes, FlagEraseAndNestedAddressAreTheDeviceBytes)
{
    Rec r;
    message m;
    Reference<IMemberPacker> flag = createFlagPacker(mem(&Rec::flag), 5);
    flag->pack(m, &r);
    // The record's flag is 0 by default, so this is the erase form. kErase, 0x88FF0014, appears
    // low byte first as 14 00 FF 88, and the listed id 5 ends the message as 05 00 00 00.
    std::vector<unsigned char> erase = {
        0x4D, 0x32, 0x14, 0x00, 0xFF, 0x88, 0x01, 0x00, 0x05, 0x00, 0x00, 0x00};
    EXPECT_EQ(flat(m), erase);

    r.suffix.address = IPv6Address::fromIPv4(0x0100000A);  // 10.0.0.1
    r.suffix.kind = 1;
    r.suffix.prefix = 24;
    message direct;
    Reference<IMemberPacker> address = createAddressPacker(mem(&Rec::suffix), kNoField);
    address->pack(direct, &r);
    EXPECT_EQ(direct.getU32(0x08FEFF20, 0), 0x0100000Au);
    EXPECT_EQ(direct.getU32(0x08FEFF25, 0), 24u);
    // No interface was set and the address is IPv4, so neither an interface field nor an IPv6
    // address field appears.
    EXPECT_FALSE(direct.hasU32(0x08FEFF22));
    EXPECT_FALSE(direct.hasScalar(0x18FEFF21));
}

TEST(AddressPacker, NestedFormRoundTripsEveryPart)
{
    Rec r;
    r.suffix.address = IPv6Address::fromIPv4(0);
    memcpy(r.suffix.address.bytes, addr(7).bytes, 16);
    r.suffix.kind = 2;
    r.suffix.prefix = 64;
    // -1 stands for no table. It isn't sent as a number: the field is left out, and unpack has to
    // turn its absence back into -1.
    r.suffix.table = -1;
    r.suffix.interfaceId = 12;
    r.suffix.text = "note";
    r.suffix.name = "";
    Reference<IMemberPacker> p = createAddressPacker(mem(&Rec::suffix), 0xFE0040);
    message m;
    p->pack(m, &r);
    ASSERT_TRUE(m.hasScalar(0x28FE0040));
    message nested(m.getMessageRef(0x28FE0040));
    EXPECT_FALSE(nested.hasU32(0x08FEFF23));  // no table
    EXPECT_EQ(nested.getString(0x20FEFF27), string("note"));

    Rec back;
    // Being other than -1, this value makes the table check below fail if unpack leaves the member
    // alone.
    back.suffix.table = 5;
    p->unpack(m, &back);
    EXPECT_EQ(back.suffix.kind, 2u);
    EXPECT_EQ(memcmp(back.suffix.address.bytes, r.suffix.address.bytes, 16), 0);
    EXPECT_EQ(back.suffix.prefix, 64);
    EXPECT_EQ(back.suffix.table, -1);
    EXPECT_EQ(back.suffix.interfaceId, 12);
    EXPECT_EQ(back.suffix.text, string("note"));
    EXPECT_TRUE(back.suffix.name.empty());
}

// Two inputs that are easy to mix up: without field 0xFE0040 the message says nothing about the
// address and the value stays, whereas a nested message that is present but empty means no address
// and resets the value.
TEST(AddressPacker, AbsentNestedLeavesTheValueAndEmptyNestedIsNoAddress)
{
    Reference<IMemberPacker> p = createAddressPacker(mem(&Rec::suffix), 0xFE0040);
    Rec r;
    r.suffix.kind = 1;
    r.suffix.prefix = 8;
    message none;
    p->unpack(none, &r);
    EXPECT_EQ(r.suffix.kind, 1u);
    EXPECT_EQ(r.suffix.prefix, 8);

    message m;
    m.setMessage(0x28FE0040, message());
    p->unpack(m, &r);
    EXPECT_EQ(r.suffix.kind, 0u);
    EXPECT_EQ(r.suffix.prefix, -1);
    zq::addr6 zero {};
    EXPECT_EQ(memcmp(r.suffix.address.bytes, zero.bytes, 16), 0);
}

// With kNoField there is no enclosing field whose presence could be tested, so the interface field
// alone is enough for has(). erase() lists 7 ids although the message held one: it goes by the
// fields of the form, not by the ones it finds.
TEST(AddressPacker, DirectFormIsPresentThroughItsOwnFieldsAndErasesThemAll)
{
    Reference<IMemberPacker> p = createAddressPacker(mem(&Rec::suffix), kNoField);
    message m;
    EXPECT_FALSE(p->has(m));
    m.setU32(0x08FEFF22, 3);
    EXPECT_TRUE(p->has(m));
    p->erase(m);
    EXPECT_FALSE(p->has(m));
    EXPECT_EQ(m.countU32Array(kErase), 7u);
}

// One unpacking example, run twice: from a message by UnpackKinds and from a view on the same
// bytes by UnpackKindsThroughViews. Where before fills the record, it does so with values that
// must either survive or be replaced, so that a packer which leaves a member alone can be told
// from one that resets it.
struct UnpackCase {
    char const* name;
    std::function<IMemberPacker*()> make;
    std::function<void(Rec&)> before;
    std::function<void(message&)> msg;
    std::function<bool(Rec const&)> check;
};

std::vector<UnpackCase> unpackCases()
{
    // The member starts out true, so keeping it and turning it false give different results; from
    // 0 both would look alike.
    auto flagSet = [](Rec& r) { r.flag = 1; };
    return {
        {"absent bool keeps a true member", [] { return createBoolPacker(mem(&Rec::flag), 5); }, flagSet,
            none, [](Rec const& r) { return r.flag == 1; }},
        {"absent bool with default turns it false",
            [] { return createBoolPackerWithDefault(mem(&Rec::flag), 5); }, flagSet, none,
            [](Rec const& r) { return r.flag == 0; }},
        {"absent flag turns it false", [] { return createFlagPacker(mem(&Rec::flag), 5); }, flagSet, none,
            [](Rec const& r) { return r.flag == 0; }},
        {"not bool of true is false", [] { return createNotBoolPacker(mem(&Rec::flag), 5); }, flagSet,
            [](message& m) { m.setBool(5, true); }, [](Rec const& r) { return r.flag == 0; }},
        {"bit packer reads its mask only", [] { return createBitPacker(mem(&Rec::flag), 3, 0x04); }, flagSet,
            [](message& m) { m.setU32(0x08000003, 0x01); }, [](Rec const& r) { return r.flag == 0; }},
        {"equals 4 against 3 is false", [] { return createEqualsPacker(mem(&Rec::flag), 3, 3); }, flagSet,
            [](message& m) { m.setU32(0x08000003, 4); }, [](Rec const& r) { return r.flag == 0; }},
        {"bool set changes only the bits present", [] { return createBoolSetPacker(mem(&Rec::u), 7, 8); },
            [](Rec& r) { r.u = 0x10; },
            [](message& m) {
                // Id 7 sets bit 1 and id 8 clears bit 0, while 0x10 belongs to neither id and
                // stays: 0x10 | 0x02 = 0x12.
                m.setBool(7, true);
                m.setBool(8, false);
            },
            [](Rec const& r) { return r.u == 0x12; }},
        {"u32 with default when absent", [] { return createU32PackerWithDefault(mem(&Rec::u), 4, 77); },
            [](Rec& r) { r.u = 5; }, none, [](Rec const& r) { return r.u == 77; }},
        {"u32 as bool is 0 or 1", [] { return createU32AsBoolPacker(mem(&Rec::u), 4); },
            [](Rec& r) { r.u = 9; }, [](message& m) { m.setBool(4, true); },
            [](Rec const& r) { return r.u == 1; }},
        {"scaled u32 multiplies", [] { return createScaledU32Packer(mem(&Rec::u), 4, 1000); },
            [](Rec& r) { r.u = 1; }, [](message& m) { m.setU32(0x08000004, 5); },
            [](Rec const& r) { return r.u == 5000; }},
        {"u32 as array: an empty array leaves the member",
            [] { return createU32AsArrayPacker(mem(&Rec::u), 4); }, [](Rec& r) { r.u = 3; },
            [](message& m) { m.setU32Array(0x88000004, vector<unsigned>()); },
            [](Rec const& r) { return r.u == 3; }},
        {"u32 as array with default", [] { return createU32AsArrayPackerWithDefault(mem(&Rec::u), 4, 8); },
            [](Rec& r) { r.u = 3; }, none, [](Rec const& r) { return r.u == 8; }},
        {"u64 with default", [] { return createU64PackerWithDefault(mem(&Rec::big), 4, 1ull << 33); },
            [](Rec& r) { r.big = 3; }, none, [](Rec const& r) { return r.big == 1ull << 33; }},
        {"pair without second id: second is the complement",
            [] { return createNumberPairPacker(mem(&Rec::pair), 1, kNoField, kNoField); }, [](Rec&) {},
            [](message& m) { m.setU32(0x08000001, 7); },
            [](Rec const& r) { return r.pair.first == 7 && r.pair.second == 0xFFFFFFF8; }},
        {"pair with a false enable is (0, 0)",
            [] { return createNumberPairPacker(mem(&Rec::pair), 1, 2, 3); }, [](Rec&) {},
            [](message& m) {
                m.setU32(0x08000001, 7);
                m.setU32(0x08000002, 9);
                m.setBool(3, false);
            },
            [](Rec const& r) { return r.pair.first == 0 && r.pair.second == 0; }},
        {"pair with default starts from (0, 0)",
            [] { return createNumberPairPackerWithDefault(mem(&Rec::pair), 1, 2); },
            [](Rec& r) {
                // The default form doesn't build on the earlier pair, so the missing second field
                // yields 0, not the 6 set here.
                r.pair = {5, 6};
            },
            [](message& m) { m.setU32(0x08000001, 7); },
            [](Rec const& r) { return r.pair.first == 7 && r.pair.second == 0; }},
        {"pair as array of one", [] { return createNumberPairAsArrayPacker(mem(&Rec::pair), 6); },
            [](Rec&) {}, [](message& m) { m.setU32Array(0x88000006, vector<unsigned> {9}); },
            [](Rec const& r) { return r.pair.first == 9 && r.pair.second == 9; }},
        {"pair as array of three", [] { return createNumberPairAsArrayPacker(mem(&Rec::pair), 6); },
            [](Rec&) {},
            [](message& m) {
                // The third element is ignored. With a single element, as in the case above, that
                // one serves as both halves.
                m.setU32Array(0x88000006, vector<unsigned> {9, 12, 15});
            },
            [](Rec const& r) { return r.pair.first == 9 && r.pair.second == 12; }},
        {"pair bit absent keeps the bit and complements",
            [] { return createNumberPairBitPacker(mem(&Rec::pair), 6, 3); },
            [](Rec& r) {
                // An absent bool leaves bit 3 of first as it was, but second is still rewritten as
                // the complement: ~0x08 is 0xFFFFFFF7, in place of the 0 set here.
                r.pair = {0x08, 0};
            },
            none, [](Rec const& r) { return r.pair.first == 0x08 && r.pair.second == ~0x08u; }},
        {"addr6 and u32: all ones reads as 0", [] { return createAddr6AndU32Packer(mem(&Rec::a6n), 1, 2); },
            [](Rec&) {},
            [](message& m) {
                m.setAddr6(0x18000001, addr(3));
                // 0xFFFFFFFF in the number field is stored as 0, whereas a number such as the 48
                // in the round trip below is taken as it is.
                m.setU32(0x08000002, 0xFFFFFFFF);
            },
            [](Rec const& r) { return r.a6n.address == addr(3) && r.a6n.number == 0; }},
        {"string absent keeps", [] { return createStringPacker(mem(&Rec::text), 3); },
            [](Rec& r) { r.text = "keep"; }, none, [](Rec const& r) { return r.text == string("keep"); }},
        {"string with default absent empties",
            [] { return createStringPackerWithDefault(mem(&Rec::text), 3); }, [](Rec& r) { r.text = "keep"; },
            none, [](Rec const& r) { return r.text.empty(); }},
        {"raw with default absent empties", [] { return createRawPackerWithDefault(mem(&Rec::raw), 3); },
            [](Rec& r) { r.raw = rawOf({1}); }, none, [](Rec const& r) { return r.raw.empty(); }},
        {"raw pair keeps an absent half", [] { return createRawPairPacker(mem(&Rec::rawPair), 2, 3); },
            [](Rec& r) {
                // The halves are read separately: field 3 replaces second, while the absent field
                // 2 leaves first at 1.
                r.rawPair = {rawOf({1}), rawOf({2})};
            },
            [](message& m) { m.setRaw(0x30000003, rawOf({9})); },
            [](Rec const& r) { return r.rawPair.first == rawOf({1}) && r.rawPair.second == rawOf({9}); }},
        {"optional without the field clears the byte and keeps the value",
            [] { return createOptionalPacker(mem(&Rec::present), createStringPacker(mem(&Rec::text), 3)); },
            [](Rec& r) {
                // The byte alone tells that the value is gone. Whoever reads text must look at
                // present first, since the old text is still there.
                r.present = 1;
                r.text = "old";
            },
            none, [](Rec const& r) { return r.present == 0 && r.text == string("old"); }},
        {"u32 list absent without flag keeps",
            [] { return createU32ArrayPacker(mem(&Rec::list), 4, kNoField, false); },
            [](Rec& r) { r.list = {1}; }, none, [](Rec const& r) { return r.list == Array {1}; }},
        {"u32 list empty in the message empties",
            [] { return createU32ArrayPacker(mem(&Rec::list), 4, kNoField, false); },
            [](Rec& r) { r.list = {1}; }, [](message& m) { m.setU32Array(0x88000004, vector<unsigned>()); },
            [](Rec const& r) { return r.list.empty(); }},
        {"u32 list absent with flag empties",
            [] { return createU32ArrayPacker(mem(&Rec::list), 4, kNoField, true); },
            [](Rec& r) { r.list = {1}; }, none, [](Rec const& r) { return r.list.empty(); }},
        {"u32 list with a false enable empties though present",
            [] { return createU32ArrayPacker(mem(&Rec::list), 4, 5, false); }, [](Rec& r) { r.list = {1}; },
            [](message& m) {
                // The array has content, but the false bool marks the list as off, so neither the
                // 3 nor the earlier 1 remains.
                m.setU32Array(0x88000004, vector<unsigned> {3});
                m.setBool(5, false);
            },
            [](Rec const& r) { return r.list.empty(); }},
        {"bool list reads the bytes", [] { return createBoolArrayPacker(mem(&Rec::list), 4); }, [](Rec&) {},
            [](message& m) {
                m.setBoolArray(0x80000004, vector<unsigned char> {1, 0});
            },
            [](Rec const& r) {
                return r.list == Array {1, 0};
            }},
        {"interleaved drops an odd last element",
            [] { return createInterleavedU32ArrayPacker(mem(&Rec::lists), 4); },
            [](Rec& r) {
                r.lists = {{7}, {7}};
            },
            [](message& m) {
                // 1, 2 and 3, 4 form pairs; the 5 has no partner and is dropped. The earlier 7s
                // are replaced, not extended.
                m.setU32Array(0x88000004, vector<unsigned> {1, 2, 3, 4, 5});
            },
            [](Rec const& r) {
                return r.lists.first == Array {1, 3} && r.lists.second == Array {2, 4};
            }},
        {"address lists pad missing numbers with 128",
            [] { return createAddr6AndU32ArrayPacker(mem(&Rec::a6nList), 4, 5, kNoField); }, [](Rec&) {},
            [](message& m) {
                // There are two addresses but a single number. The first gets 64, and the second
                // gets 128, the full length of an IPv6 address.
                m.setAddr6Array(0x98000004, vector<zq::addr6> {addr(1), addr(2)});
                m.setU32Array(0x88000005, vector<unsigned> {64});
            },
            [](Rec const& r) {
                return r.a6nList.size() == 2 && r.a6nList[0].number == 64 && r.a6nList[1].number == 128 &&
                    r.a6nList[1].address == addr(2);
            }},
        {"address list without the numbers keeps the list",
            [] { return createAddr6AndU32ArrayPacker(mem(&Rec::a6nList), 4, 5, kNoField); },
            [](Rec& r) {
                // Padding applies to a number array that is too short. If the array is missing
                // altogether, the new address isn't taken over either and the list stays as it
                // was.
                r.a6nList = {{addr(9), 1}};
            },
            [](message& m) { m.setAddr6Array(0x98000004, vector<zq::addr6> {addr(1)}); },
            [](Rec const& r) { return r.a6nList.size() == 1 && r.a6nList[0].address == addr(9); }},
        {"u32 list pair with a false enable empties both",
            [] { return createU32ArrayPairPacker(mem(&Rec::lists), 4, 5, 6); },
            [](Rec& r) {
                r.lists = {{1}, {2}};
            },
            [](message& m) { m.setBool(6, false); },
            [](Rec const& r) { return r.lists.first.empty() && r.lists.second.empty(); }},
    };
}

class UnpackKinds : public ::testing::TestWithParam<UnpackCase> {};
// A class of its own, because test suites are told apart by their class; both take the cases of
// unpackCases().
class UnpackKindsThroughViews : public ::testing::TestWithParam<UnpackCase> {};

TEST_P(UnpackKinds, ReadsByTheKindsRule)
{
    UnpackCase const& c = GetParam();
    Reference<IMemberPacker> packer = c.make();
    Rec r;
    c.before(r);
    message m;
    c.msg(m);
    packer->unpack(m, &r);
    EXPECT_TRUE(c.check(r));
}

INSTANTIATE_TEST_SUITE_P(Packers, UnpackKinds, ::testing::ValuesIn(unpackCases()),
    [](::testing::TestParamInfo<UnpackCase> const& info) {
        std::string n;
        for (char const* p = info.param.name; *p; ++p)
            n += isalnum((unsigned char)*p) ? *p : '_';
        return n;
    });

// erase() is called on an empty message, so ids are listed whether or not the field is there, and
// the second call lists them again without looking for duplicates. The table also shows what is
// left out: the enable bool 3 of the pair and the number field 2 that goes with the single
// address.
TEST(MemberPacker, EraseListsTheTypedIdEveryTime)
{
    struct {
        std::function<IMemberPacker*()> make;
        std::vector<unsigned> listed;
    } cases[] = {
        {[] { return createBoolPacker(mem(&Rec::flag), 5); }, {5}},
        {[] { return createU32Packer(mem(&Rec::u), 5); }, {0x08000005}},
        {[] { return createNumberPairPacker(mem(&Rec::pair), 1, 2, 3); }, {0x08000001, 0x08000002}},
        {[] { return createBoolSetPacker(mem(&Rec::u), 7, 8); }, {7, 8}},
        {[] { return createAddr6AndU32Packer(mem(&Rec::a6n), 1, 2); }, {0x18000001}},
        {[] { return createStringArrayPacker(mem(&Rec::strings), 4, 5, true); }, {0xA0000004}},
        {[] { return createAddr6AndU32ArrayPacker(mem(&Rec::a6nList), 4, 5, 6); }, {0x98000004, 0x88000005}},
    };
    for (auto& c : cases) {
        Reference<IMemberPacker> p = c.make();
        message m;
        p->erase(m);
        p->erase(m);
        vector<unsigned> erased = m.getU32Array(kErase);
        std::vector<unsigned> twice = c.listed;
        // Two calls give the list twice in a row, for the pair 1, 2, 1, 2, not 1, 1, 2, 2.
        twice.insert(twice.end(), c.listed.begin(), c.listed.end());
        EXPECT_EQ(std::vector<unsigned>(erased.begin(), erased.end()), twice);
    }
}

// The counterpart to the listing above: fields that erase() doesn't list also stay in the message.
// The two packers can share it because they use different numbers, 4 and 5 against 1 and 2.
TEST(MemberPacker, EraseLeavesEnableAndNumberFields)
{
    Rec r;
    r.list = {1};
    r.a6n = {addr(1), 5};
    message m;
    Reference<IMemberPacker> list = createU32ArrayPacker(mem(&Rec::list), 4, 5, false);
    Reference<IMemberPacker> a6n = createAddr6AndU32Packer(mem(&Rec::a6n), 1, 2);
    list->pack(m, &r);
    a6n->pack(m, &r);
    list->erase(m);
    a6n->erase(m);
    EXPECT_TRUE(m.hasBool(5));
    EXPECT_TRUE(m.hasU32(0x08000002));
    EXPECT_FALSE(m.hasArray(0x88000004));
    EXPECT_FALSE(m.hasScalar(0x18000001));
}

// has() asks whether there is a value to read, and what counts as one depends on the kind. The
// flag and bool packers look at the same false bool and disagree, as do the two array forms
// looking at the same empty array in field 6.
TEST(MemberPacker, HasFollowsEachKindsRule)
{
    message m;
    m.setBool(5, false);
    m.setU32Array(0x88000006, vector<unsigned>());
    m.setU32(0x08000001, 1);
    Reference<IMemberPacker> flag = createFlagPacker(mem(&Rec::flag), 5);
    Reference<IMemberPacker> boolean = createBoolPacker(mem(&Rec::flag), 5);
    Reference<IMemberPacker> asArray = createU32AsArrayPacker(mem(&Rec::u), 6);
    Reference<IMemberPacker> pairAsArray = createNumberPairAsArrayPacker(mem(&Rec::pair), 6);
    Reference<IMemberPacker> pair = createNumberPairPacker(mem(&Rec::pair), 1, 2, kNoField);
    Reference<IMemberPacker> single = createNumberPairPacker(mem(&Rec::pair), 1, kNoField, kNoField);
    EXPECT_FALSE(flag->has(m));  // present but false
    EXPECT_TRUE(boolean->has(m));
    EXPECT_FALSE(asArray->has(m));  // present but empty
    EXPECT_TRUE(pairAsArray->has(m));
    EXPECT_FALSE(pair->has(m));  // needs both
    EXPECT_TRUE(single->has(m));
}

// Rec has no operator==, so the comparison goes field by field; a member added to Rec goes
// unnoticed by the round trip until it gets a line here. The function must return void for the
// ASSERT inside it to compile.
void expectSameRecord(Rec const& out, Rec const& in)
{
    EXPECT_EQ(out.flag, in.flag);
    EXPECT_EQ(out.u, in.u);
    EXPECT_EQ(out.big, in.big);
    EXPECT_EQ(out.pair.first, in.pair.first);
    EXPECT_EQ(out.pair.second, in.pair.second);
    EXPECT_EQ(out.text, in.text);
    EXPECT_EQ(out.raw, in.raw);
    EXPECT_EQ(out.list, in.list);
    EXPECT_EQ(out.bigs, in.bigs);
    EXPECT_EQ(out.a6, in.a6);
    EXPECT_EQ(out.a6n.address, in.a6n.address);
    EXPECT_EQ(out.a6n.number, in.a6n.number);
    EXPECT_EQ(out.strings, in.strings);
    EXPECT_EQ(out.raws, in.raws);
    EXPECT_EQ(out.a6s, in.a6s);
    // On different sizes this leaves the function before the loop can index past the end of the
    // shorter list. The checks after the loop are then skipped, but the calling test goes on.
    ASSERT_EQ(out.a6nList.size(), in.a6nList.size());
    for (unsigned i = 0; i < in.a6nList.size(); ++i) {
        EXPECT_EQ(out.a6nList[i].address, in.a6nList[i].address);
        EXPECT_EQ(out.a6nList[i].number, in.a6nList[i].number);
    }
    EXPECT_EQ(out.rawPair.first, in.rawPair.first);
    EXPECT_EQ(out.rawPair.second, in.rawPair.second);
    EXPECT_EQ(out.lists.first, in.lists.first);
    EXPECT_EQ(out.lists.second, in.lists.second);
    EXPECT_EQ(out.rawLists.first, in.rawLists.first);
    EXPECT_EQ(out.rawLists.second, in.rawLists.second);
    EXPECT_EQ(out.suffix.kind, in.suffix.kind);
    EXPECT_EQ(out.suffix.prefix, in.suffix.prefix);
    EXPECT_EQ(out.suffix.interfaceId, in.suffix.interfaceId);
    EXPECT_EQ(out.suffix.name, in.suffix.name);
}

// Every kind's value survives pack, flatten, unflatten and unpack.
TEST(MemberPacker, ValuesRoundTripThroughTheFlatForm)
{
    Rec in;
    in.flag = 1;
    in.u = 0xDEADBEEF;
    in.big = 0xFEDCBA9876543210ull;
    // 6 isn't the complement of 5, so the pair needs the second field it gets below; without it
    // unpack would compute 0xFFFFFFFA.
    in.pair = {5, 6};
    // The explicit length keeps the zero byte and the b after it; strings are packed by length,
    // not up to the first zero.
    in.text = string("a\0b", 3);
    in.raw = rawOf({0, 255});
    in.list = {1, 0xFFFFFFFF};
    in.bigs = {1, 2};
    in.a6 = addr(4);
    in.a6n = {addr(5), 48};
    in.strings = {"", "x"};
    in.raws = {rawOf({3})};
    in.a6s = {addr(6)};
    in.a6nList = {{addr(7), 32}, {addr(8), 128}};
    in.rawPair = {rawOf({1}), rawOf({})};
    // Both halves have two elements, because the interleaved form can't express different lengths:
    // a short second half would come back padded.
    in.lists = {{1, 3}, {2, 4}};
    // These lists may differ in length, as they go into separate fields, 21 and 22.
    in.rawLists = {{rawOf({1})}, {rawOf({2}), rawOf({})}};
    in.suffix.kind = 1;
    in.suffix.address = IPv6Address::fromIPv4(0x0100000A);
    in.suffix.prefix = 24;
    in.suffix.interfaceId = 3;
    in.suffix.name = "gw";

    Reference<IPacker> list = createPacker();
    // addKey rather than add, since pack() skips members that aren't keys. The field numbers don't
    // overlap: packers with two fields also take the next number (5, 12, 17, 19 and 22), and a new
    // packer must not reuse one that is taken.
    list->addKey(createBoolPacker(mem(&Rec::flag), 1), 1);
    list->addKey(createU32Packer(mem(&Rec::u), 2), 2);
    list->addKey(createU64Packer(mem(&Rec::big), 3), 3);
    list->addKey(createNumberPairPacker(mem(&Rec::pair), 4, 5, kNoField), 4);
    list->addKey(createStringPacker(mem(&Rec::text), 6), 6);
    list->addKey(createRawPacker(mem(&Rec::raw), 7), 7);
    list->addKey(createU32ArrayPacker(mem(&Rec::list), 8, kNoField, false), 8);
    list->addKey(createU64ArrayPacker(mem(&Rec::bigs), 9), 9);
    list->addKey(createAddr6Packer(mem(&Rec::a6), 10), 10);
    list->addKey(createAddr6AndU32Packer(mem(&Rec::a6n), 11, 12), 11);
    list->addKey(createStringArrayPacker(mem(&Rec::strings), 13, kNoField, false), 13);
    list->addKey(createRawArrayPacker(mem(&Rec::raws), 14), 14);
    list->addKey(createAddr6ArrayPacker(mem(&Rec::a6s), 15), 15);
    list->addKey(createAddr6AndU32ArrayPacker(mem(&Rec::a6nList), 16, 17, kNoField), 16);
    list->addKey(createRawPairPacker(mem(&Rec::rawPair), 18, 19), 18);
    list->addKey(createInterleavedU32ArrayPacker(mem(&Rec::lists), 20), 20);
    list->addKey(createRawArrayPairPacker(mem(&Rec::rawLists), 21, 22, kNoField), 21);
    list->addKey(createAddressPacker(mem(&Rec::suffix), 23), 23);

    message m;
    list->pack(m, &in);
    vector<unsigned char> bytes;
    m.flattenToVector(bytes);
    // Parsing the bytes again makes a type or length that flattens wrongly show up, which
    // unpacking from m itself would hide.
    message back(bytes.data(), bytes.size());
    Rec out;
    list->unpack(back, &out);
    expectSameRecord(out, in);

    // Read in place, the same record comes out, from the same start.
    RecordView view;
    // The view refers to the buffer, so bytes must stay alive and unchanged until the last
    // unpackView().
    ASSERT_TRUE(view.open(bytes.data(), bytes.size()));
    // A new record, not out: members that unpackView() failed to write would otherwise still hold
    // the right values from the first unpack.
    Rec fromView;
    list->unpackView(view, &fromView);
    expectSameRecord(fromView, in);
}

// Every kind reads a record view as it reads the message of the same bytes,
// whatever the record holds before: the unpack cases again, through views.
TEST_P(UnpackKindsThroughViews, ReadsAsFromTheMessage)
{
    UnpackCase const& c = GetParam();
    Reference<IMemberPacker> packer = c.make();
    message m;
    c.msg(m);
    vector<unsigned char> bytes;
    m.flattenToVector(bytes);
    RecordView view;
    // Cases with an absent field can flatten a message without fields, so open() has to accept
    // that too and not treat it as broken input.
    ASSERT_TRUE(view.open(bytes.data(), bytes.size()));
    Rec r;
    c.before(r);
    packer->unpackView(view, &r);
    EXPECT_TRUE(c.check(r));
}

// Same list as for UnpackKinds: a case added to unpackCases() is run on both paths, so its rule
// must hold for messages and views alike.
INSTANTIATE_TEST_SUITE_P(Packers, UnpackKindsThroughViews, ::testing::ValuesIn(unpackCases()),
    [](::testing::TestParamInfo<UnpackCase> const& info) {
        std::string n;
        for (char const* p = info.param.name; *p; ++p)
            n += isalnum((unsigned char)*p) ? *p : '_';
        return n;
    });

TEST(MemberPacker, ValueCopiesInAndOut)
{
    Rec r;
    // Values are passed as untyped pointers, so the caller has to supply the type the member has:
    // a string here, a ValuePair<Array> further down.
    Reference<IMemberPacker> optional =
        createOptionalPacker(mem(&Rec::present), createStringPacker(mem(&Rec::text), 3));
    // present is still 0, so getValue() leaves its target alone; the text makes that visible,
    // where an empty string would not.
    string out = "untouched";
    optional->getValue(&r, &out);
    EXPECT_EQ(out, string("untouched"));
    string in = "set";
    // Storing a value also sets the presence byte, without which the following getValue() would
    // leave its target alone again.
    optional->setValue(&r, &in);
    EXPECT_EQ(r.present, 1);
    optional->getValue(&r, &out);
    EXPECT_EQ(out, string("set"));

    Reference<IMemberPacker> lists = createU32ArrayPairPacker(mem(&Rec::lists), 4, 5, kNoField);
    ValuePair<Array> v {{1, 2}, {3}};
    lists->setValue(&r, &v);
    ValuePair<Array> back;
    lists->getValue(&r, &back);
    EXPECT_EQ(back.first, v.first);
    EXPECT_EQ(back.second, v.second);
}

TEST(MemberPacker, ZeroScaleIsRefusedNotDividedBy)
{
    // Capturing starts before the packer is made, since the refusal is logged on creation and not
    // on packing.
    LogCapture log;
    Reference<IMemberPacker> p = createScaledU32Packer(mem(&Rec::u), 4, 0);
    ASSERT_TRUE(p);
    EXPECT_TRUE(log.contains("scale 0 refused"));
    Rec r;
    r.u = 42;
    message m;
    p->pack(m, &r);
    // The packer exists but doesn't scale: 42 goes out as 42, as if the scale were 1. An integer
    // division by 0 here would be undefined.
    EXPECT_EQ(m.getU32(0x08000004), 42u);
}

// Shows which members a packer list calls, and in which order. unpack() records the bare tag,
// setValue() the tag plus 100 and getValue() the tag plus 200. pack() leaves its trace in the
// message instead, as a u32 field numbered after the tag.
class CountingPacker : public IMemberPacker {
public:
    explicit CountingPacker(std::vector<int>* calls, int tag) : calls(calls), tag(tag) {}
    void unpack(zq::message const&, void*) override { calls->push_back(tag); }
    void pack(zq::message& m, void const*) override { m.setU32(0x08000000 | unsigned(tag), 1); }
    bool has(zq::message const&) override { return false; }
    void erase(zq::message&) override {}
    void setValue(void*, void const*) override { calls->push_back(100 + tag); }
    void getValue(void const*, void*) override { calls->push_back(200 + tag); }

private:
    std::vector<int>* calls;
    int tag;
};

TEST(PackerList, EmptyListDoesNothing)
{
    Reference<IPacker> list = createPacker();
    message m;
    Rec r;
    list->unpack(m, &r);
    list->pack(m, &r);
    EXPECT_EQ(flat(m), flat(message()));
    EXPECT_FALSE(list->has(1));
    EXPECT_FALSE(list->isKey(1));
    uint32_t v = 0;
    // There is no member under id 1, and the false result is how a caller learns that nothing was
    // copied.
    EXPECT_FALSE(list->setValue(1, &r, &v));
    EXPECT_FALSE(list->getValue(1, &r, &v));
}

TEST(PackerList, PacksKeysOnlyAndUnpacksEachMemberOnce)
{
    std::vector<int> calls;
    Reference<IPacker> list = createPacker();
    // Two members share id 3 around a key with id 7. pack() writes the key member alone, unpack()
    // runs through all three in the order they were added, and access by id stops at the first
    // match, so the packer with tag 3 is reached by unpack() alone.
    list->add(new CountingPacker(&calls, 1), 3);
    list->addKey(new CountingPacker(&calls, 2), 7);
    list->add(new CountingPacker(&calls, 3), 3);
    EXPECT_TRUE(list->isKey(7));
    EXPECT_TRUE(list->has(7));
    EXPECT_FALSE(list->isKey(3));
    message m;
    Rec r;
    list->pack(m, &r);
    EXPECT_FALSE(m.hasU32(0x08000001));
    EXPECT_TRUE(m.hasU32(0x08000002));
    list->unpack(m, &r);
    EXPECT_EQ(calls, (std::vector<int> {1, 2, 3}));
    calls.clear();
    // A null value pointer works here because CountingPacker ignores it; the member packers tested
    // above copy through that pointer.
    EXPECT_TRUE(list->setValue(3, &r, nullptr));
    EXPECT_TRUE(list->getValue(3, &r, nullptr));
    EXPECT_EQ(calls, (std::vector<int> {101, 201}));  // the first under id 3 only
}

}  // namespace
