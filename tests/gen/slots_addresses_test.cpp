// The address kinds: what each reads, the storage it asks for, the value a
// new object starts with, the fields it packs and the text it shows. The
// texts of device values at large are checked against Python's ipaddress
// (test_address_slots_oracle.py).
#include "gen/slots/addresses.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "api/connection/session.h"
#include "api/packer/packer.h"
#include "core/address.h"
#include "core/convert/filter.h"
#include "core/convert/suffix.h"
#include "core/message.h"
#include "tests/gen/describe_stop.h"
#include "tests/gen/parsed.h"
#include "tests/gen/slot_record.h"
#include "tests/support/fake_link.h"

namespace {

using slottest::Master;
using slottest::Record;
using slottest::text;

// Puts the first octet in the lowest byte, the order the descriptions' numbers use too: v4(127, 0,
// 0, 1) is 0x0100007F, and v4(192, 168, 88, 1) is 0x0158A8C0.
uint32_t v4(unsigned a, unsigned b, unsigned c, unsigned d) { return a | b << 8 | c << 16 | d << 24; }

// A text that does not parse fails the test without stopping it, so the caller still gets an
// address back.
zq::addr6 addr6(char const* textForm)
{
    IPv6Address a {};
    EXPECT_TRUE(a.parse(textForm));
    zq::addr6 out;
    memcpy(out.bytes, a.bytes, 16);
    return out;
}

TEST(AddressSlots, EachKindsStorageDefaultTextAndWidth)
{
    struct Case {
        char const* element;
        // The size passed to addMember. The 16-byte address grows to an Addr6AndU32 once the
        // description has an ifaceid key.
        uint32_t size;
        // False where zeroed memory already is the right start, as for an ipaddr without def; a
        // def makes the slot ask for construction.
        bool construct;
        // True for the kinds stored as Raw or AddressSuffix; the plain number and IPv6 values need
        // no cleanup.
        bool destruct;
        // Compared by pointer, so mbr_type_generic has to return the same object each time it is
        // asked for the same size.
        member_type* type;
        // Default parts can drop out of the text: port 0 is left off, and so is a full 0xFFFFFFFF
        // mask. A macaddr def repeats its low byte six times, so 0x1A2 gives A2 throughout.
        char const* fresh;  // a new object's text
        unsigned width;
    } const cases[] = {
        {"{type:'ipaddr'}", 4, false, false, mbr_type_generic(4), "0.0.0.0", 8},
        {"{type:'ipaddr',def:0x0100007F}", 4, true, false, mbr_type_generic(4), "127.0.0.1", 8},
        {"{type:'netmask',def:0x00FFFFFF}", 4, true, false, mbr_type_generic(4), "24", 5},
        {"{type:'netmask'}", 4, false, false, mbr_type_generic(4), "0", 5},
        {"{type:'ipaddrandport',def:0x0100000A,defport:80}", 8, true, false, mbr_type_NumberPair(),
            "10.0.0.1:80", 11},
        {"{type:'ipaddrandport'}", 8, false, false, mbr_type_NumberPair(), "0.0.0.0", 11},
        {"{type:'network',def:0x0A,defmask:0xFF}", 8, true, false, mbr_type_NumberPair(), "10.0.0.0/8", 5},
        {"{type:'network',defmask:0xFFFFFFFF}", 8, true, false, mbr_type_NumberPair(), "0.0.0.0", 5},
        {"{type:'network',range:1,def:0x0A,defmask:0xFF00000A}", 8, true, false, mbr_type_NumberPair(),
            "10.0.0.0/24", 10},
        {"{type:'ip6addr'}", 16, true, false, mbr_type_generic(16), "::", 12},
        {"{type:'ip6addr',ifaceid:0}", sizeof(Addr6AndU32), true, false,
            mbr_type_generic(sizeof(Addr6AndU32)), "::", 15},
        {"{type:'network6',deflen:64}", sizeof(IPv6Prefix), true, false, mbr_type_generic(sizeof(IPv6Prefix)),
            "::/64", 16},
        {"{type:'addr',allow:'46/'}", sizeof(AddressSuffix), true, true,
            mbr_type_generic(sizeof(AddressSuffix)), "::/0", 15},
        {"{type:'addr',allow:'4'}", sizeof(AddressSuffix), true, true,
            mbr_type_generic(sizeof(AddressSuffix)), "", 15},
        {"{type:'macaddr'}", sizeof(Raw), true, true, mbr_type_Raw(), "00:00:00:00:00:00", 9},
        {"{type:'macaddr',def:255}", sizeof(Raw), true, true, mbr_type_Raw(), "FF:FF:FF:FF:FF:FF", 9},
        {"{type:'macaddr',def:0x1A2,randomdef:0}", sizeof(Raw), true, true, mbr_type_Raw(),
            "A2:A2:A2:A2:A2:A2", 9},
        {"{type:'macnetwork'}", sizeof(ValuePair<Raw>), true, true, mbr_type_generic(sizeof(ValuePair<Raw>)),
            "00:00:00:00:00:00", 15},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.element);
        auto slot = makeSlot(c.element);
        ASSERT_TRUE(slot);
        Master master;
        slot->realize(&master);
        // Stops here on a wrong count, since the checks below index the first entry.
        ASSERT_EQ(master.members.size(), 1u);
        EXPECT_EQ(master.members[0].size, c.size);
        EXPECT_EQ(master.members[0].construct, c.construct);
        EXPECT_EQ(master.members[0].destruct, c.destruct);
        EXPECT_EQ(slot->getMbr().type, c.type);
        // The offset exists only after addMember has run inside realize(); the member description
        // must carry the same one.
        EXPECT_EQ(slot->getMbr().offset, uint32_t(slot->offset));
        Record r(master);
        // valueText takes the start of the record, and the slot finds its own value from there.
        EXPECT_EQ(text(slot->valueText(r.data())), c.fresh);
        EXPECT_EQ(static_cast<ATextSlot*>(slot.get())->charWidth(), c.width);
        EXPECT_EQ(static_cast<ATextSlot*>(slot.get())->alignment(), -1);
    }
}

// Each kind read from the fields its ids name, shown, and packed back into
// the same fields; ids of another letter, or half a pair, bind nothing.
TEST(AddressSlots, PackTheFieldsTheirIdsName)
{
    // One message serves all rows. An id is a type letter and a field number: u1 is U32 field 1,
    // a4 the IPv6 address in field 4, r6 the raw bytes in field 6. Rows pick the fields they need
    // and must ignore the rest.
    zq::message in;
    in.setU32(zq::fieldKey(1, zq::U32Type), v4(192, 168, 88, 1));
    in.setU32(zq::fieldKey(2, zq::U32Type), v4(255, 255, 252, 0));
    in.setU32(zq::fieldKey(3, zq::U32Type), 8291);
    in.setAddr6(zq::fieldKey(4, zq::Addr6Type), addr6("2001:db8::1"));
    in.setU32(zq::fieldKey(5, zq::U32Type), 48);
    in.setRaw(zq::fieldKey(6, zq::RawType), zq::bytes {0x00, 0x0C, 0x42, 0xAA, 0xBB, 0xCC});
    in.setRaw(zq::fieldKey(7, zq::RawType), zq::bytes {0xFF, 0xFF, 0xFF, 0, 0, 0});
    struct Case {
        char const* element;
        // Whether the slot has a packer after realize(). Two-field kinds need both ids with the
        // right letters: network6 binds with a4 and u5 but not with a4 and a5.
        bool bound;
        // For an unbound slot this is the text of a new object, as unpack passes over slots
        // without a packer. A range whose two ids both name u1 starts and ends at one address and
        // shows just that address.
        char const* text;
    } const cases[] = {
        {"{type:'ipaddr',id:'u1'}", true, "192.168.88.1"},
        {"{type:'ipaddr',id:'s1'}", false, "0.0.0.0"},
        {"{type:'netmask',id:'u2'}", true, "22"},
        {"{type:'network',id:'u1',maskid:'u2'}", true, "192.168.88.1/22"},
        {"{type:'network',id:'u1'}", false, "0.0.0.0/0"},
        {"{type:'network',range:1,id:'u1',maskid:'u1'}", true, "192.168.88.1"},
        {"{type:'ipaddrandport',id:'u1',portid:'u3'}", true, "192.168.88.1:8291"},
        {"{type:'ipaddrandport',portid:'u3'}", false, "0.0.0.0"},
        {"{type:'ip6addr',id:'a4'}", true, "2001:db8::1"},
        {"{type:'ip6addr',id:'u4'}", false, "::"},
        {"{type:'network6',id:'a4',maskid:'u5'}", true, "2001:db8::1/48"},
        {"{type:'network6',id:'a4',maskid:'a5'}", false, "::/0"},
        {"{type:'ip6addr',id:'a4',ifaceid:'u3'}", true, "2001:db8::1"},  // no interface list natively
        {"{type:'macaddr',id:'r6'}", true, "00:0C:42:AA:BB:CC"},
        {"{type:'macnetwork',id:'r6',maskid:'r7'}", true, "00:0C:42:AA:BB:CC/FF:FF:FF:00:00:00"},
        {"{type:'macnetwork',id:'r6'}", false, "00:00:00:00:00:00"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.element);
        auto slot = makeSlot(c.element);
        Master master;
        slot->realize(&master);
        EXPECT_EQ(slot->packer != nullptr, c.bound);
        Record r(master);
        r.unpack(in);
        EXPECT_EQ(text(slot->valueText(r.data())), c.text);
        if (!slot->packer)
            continue;
        // The round trip goes through an empty message and a new record, so the second text can
        // come only from what pack wrote.
        zq::message out;
        r.pack(out);
        EXPECT_TRUE(slot->packer->has(out));
        Record again(master);
        again.unpack(out);
        EXPECT_EQ(text(slot->valueText(again.data())), c.text);
    }
}

TEST(AddressSlots, ThePrefixOfAnIpv6NetworkStaysWhenOnlyTheAddressComes)
{
    // The constructor sets the length to 64, and unpacking a message without field 5 must leave it
    // there rather than reset it to 0.
    auto slot = makeSlot("{type:'network6',id:'a4',maskid:'u5',deflen:64}");
    Master master;
    slot->realize(&master);
    Record r(master);
    zq::message addressOnly;
    addressOnly.setAddr6(zq::fieldKey(4, zq::Addr6Type), addr6("fd00::"));
    r.unpack(addressOnly);
    EXPECT_EQ(text(slot->valueText(r.data())), "fd00::/64");
    // has() wants both fields, so the address alone is not enough even though unpack has just used
    // it.
    EXPECT_FALSE(slot->packer->has(addressOnly));
    zq::message out;
    r.pack(out);
    // Pack writes the length kept from deflen, although no message ever supplied it.
    EXPECT_EQ(out.getU32(zq::fieldKey(5, zq::U32Type), 0), 64u);
    slot->packer->erase(out);
    EXPECT_FALSE(out.hasScalar(zq::fieldKey(4, zq::Addr6Type)));
    EXPECT_FALSE(out.hasU32(zq::fieldKey(5, zq::U32Type)));
    // Besides removing both values, erase lists their two keys under SYS_ERASE.
    EXPECT_EQ(out.getU32Array(SYS_ERASE.key()).size(), 2u);
}

// The host address keeps its texts whatever its letters: the record always
// destroys them (the sanitizers see them freed), and copies own their own.
TEST(AddressSlots, HostAddressesCarryTheirQualifiers)
{
    // Each letter of allow sets one flag, and id m9 makes the slot read its fields from the
    // message nested in field 9.
    auto slot = makeSlot("{type:'addr',allow:'46/R',id:'m9'}");
    auto* a = static_cast<SAddress*>(slot.get());
    EXPECT_EQ(
        a->allow, addressAllow::kIPv4 | addressAllow::kIPv6 | addressAllow::kPrefix | addressAllow::kText);
    Master master;
    slot->realize(&master);
    zq::message nested;
    nested.setU32(0x08FEFF20, v4(10, 5, 0, 0));
    nested.setU32(0x08FEFF25, 16);
    // A heap-allocated text makes a leak or a shared buffer visible to the sanitizers; a short one
    // could sit inside the string object.
    nested.setString(0x20FEFF27, "a text long enough to live on the heap, not inside the string");
    zq::message in;
    in.setMessage(zq::fieldKey(9, zq::MessageType), zq::flat_message(nested));
    Record r(master);
    r.unpack(in);
    std::string shown = text(slot->valueText(r.data()));
    // Only a part is searched for, because the R letter lets the text qualifier into the value as
    // well.
    EXPECT_NE(shown.find("10.5.0.0/16"), std::string::npos) << shown;
    Record copy(master);
    // The destination comes first and is already constructed, so copy assigns over live members.
    // Changing the source's text afterwards must leave the copy as it was.
    slot->copy(copy.data(), r.data());
    r.value<AddressSuffix>(slot.get()).text = "changed";
    EXPECT_EQ(text(slot->valueText(copy.data())), shown);

    // Without an id the fields are the object's own.
    auto direct = makeSlot("{type:'addr',allow:'4/'}");
    Master second;
    direct->realize(&second);
    ASSERT_TRUE(direct->packer);
    Record d(second);
    d.unpack(nested);
    // The same nested message also holds a text, but without R in allow only the address and
    // prefix show.
    EXPECT_EQ(text(direct->valueText(d.data())), "10.5.0.0/16");
}

// Fills each call with a different run: the first gives 1, 2, 3 and so on, the second 17, 18, 19.
// The counter lives as long as the process, so no test may rely on exact bytes.
bool scriptedRandom(unsigned char* out, unsigned length)
{
    static unsigned calls = 0;
    for (unsigned i = 0; i < length; ++i)
        out[i] = uint8_t(calls * 16 + i + 1);
    ++calls;
    return true;
}
bool failingRandom(unsigned char*, unsigned) { return false; }

TEST(AddressSlots, RandomMacAddressesComeFromTheProgramsRandomSource)
{
    // Nothing below is handed this object: creating it is what puts its random function in use,
    // and destroying it ends that.
    std::unique_ptr<FakeLinkPlatform> source(new FakeLinkPlatform(scriptedRandom));
    auto slot = makeSlot("{type:'macaddr',randomdef:1}");
    Master master;
    slot->realize(&master);
    std::set<std::string> seen;
    // The address is drawn when a record constructs the slot, not when the description is read, so
    // one slot gives three different values.
    for (int i = 0; i < 3; ++i) {
        Record r(master);
        Raw const& mac = r.value<Raw>(slot.get());
        ASSERT_EQ(mac.size(), 6u);
        // The script's first byte is 1, 17, 33 and so on, never 2, so this value shows that the
        // slot sets the byte itself.
        EXPECT_EQ(mac[0], 0x02);  // locally administered, unicast
        seen.insert(text(slot->valueText(r.data())));
    }
    EXPECT_EQ(seen.size(), 3u);
    // A source that fails gives a fixed local address, never stale memory.
    source.reset();
    // The old source has to be gone first: reset(new ...) on its own would construct the new one
    // before destroying the old.
    source.reset(new FakeLinkPlatform(failingRandom));
    Record r(master);
    EXPECT_EQ(text(slot->valueText(r.data())), "02:00:00:00:00:00");
    source.reset();
    // "def" after "randomdef" wins; "randomdef" 0 changes nothing.
    EXPECT_EQ(static_cast<SMacAddress*>(makeSlot("{type:'macaddr',randomdef:1,def:3}").get())->def, 3);
    // The temporary slot lives until the end of the full expression, so def is read while its
    // owner still exists.
    EXPECT_EQ(static_cast<SMacAddress*>(makeSlot("{type:'macaddr',def:3,randomdef:0}").get())->def, 3);
}

TEST(AddressSlots, ZonedOnlyWithAnInterfaceKey)
{
    // Only the key's presence counts.
    auto zoned = makeSlot("{type:'ip6addr',ifaceid:0}");
    // Both slots share this master, so the plain one becomes entry 1, behind the zoned one.
    Master master;
    zoned->realize(&master);
    EXPECT_EQ(master.members[0].size, sizeof(Addr6AndU32));
    auto plain = makeSlot("{type:'ip6addr'}");
    plain->realize(&master);
    EXPECT_EQ(master.members[1].size, 16u);
}

// A null filter is the valid answer for a kind that cannot be tested. A list follows its element:
// multinetwork over netmask has none because netmask has none, while multiipaddr over ipaddr has
// one.
TEST(AddressSlots, FiltersOfferWhatTheKindCanTest)
{
    struct Case {
        char const* element;
        bool hasFilter;
        std::vector<unsigned> operators;  // empty: not checked
    } const cases[] = {
        {"{type:'network',range:1}", true,
            {filterOp::kIn, filterOp::kNotIn, filterOp::kContains, filterOp::kContainsNot}},
        {"{type:'ipaddr'}", true, {}},
        {"{type:'netmask'}", false, {}},
        {"{type:'ip6addr',ifaceid:1}", false, {}},
        {"{type:'macnetwork'}", true, {}},
        {"{type:'addr',allow:'4'}", true, {}},
        // Lists filter through their element's filter, or not at all.
        {"{type:'multiipaddr',c:{type:'ipaddr'}}", true, {}},
        {"{type:'multinetwork6',c:{type:'network6'}}", true, {}},
        {"{type:'multinetwork',c:{type:'netmask'}}", false, {}},
        {"{type:'multituple',c:[{type:'multinumber',c:{type:'number'}},{type:'multistring',c:{type:'string'}}"
         "]}",
            false, {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.element);
        auto slot = makeSlot(c.element);
        Master master;
        slot->realize(&master);
        IFilter* filter = slot->getFilter();
        EXPECT_EQ(filter != nullptr, c.hasFilter);
        // Leaves before the filter is used when there is none, and when the row names no operators
        // to compare.
        if (!filter || c.operators.empty())
            continue;
        vector<unsigned> ops;
        filter->getOperators(ops);
        std::vector<unsigned> got(ops.begin(), ops.end());
        std::vector<unsigned> want = c.operators;
        // Both sides are sorted because only the set of operators matters here, not the order the
        // filter lists them in.
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
    }
}

TEST(AddressSlots, DescriptionsThatStop)
{
    // Each row pairs a description with the full output expected before it stops. In '4x' a valid
    // letter precedes the unknown one and only the error line appears; with 'x' alone an assert
    // line follows it.
    StopCase const cases[] = {
        {"{type:'addr',allow:'4x'}", "ERROR: unknown flag in saddress allow\n"},
        {"{type:'addr',allow:'x'}", "ERROR: unknown flag in saddress allow\nASSERT in gen/slots:2130\n"},
    };
    expectStops("slot", cases);
}

}  // namespace
