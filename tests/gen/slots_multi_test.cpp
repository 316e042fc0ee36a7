// The list kinds: the storage each asks for, the accessor that reads its
// elements, packing whole lists, copies that own what they copy, and the
// descriptions that stop the program.
#include "gen/slots/multi.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "api/packer/packer.h"
#include "core/address.h"
#include "core/convert/array.h"
#include "core/convert/convertor.h"
#include "core/message.h"
#include "core/trace.h"
#include "tests/gen/describe_stop.h"
#include "tests/gen/parsed.h"
#include "tests/gen/slot_record.h"

namespace {

using slottest::Master;
using slottest::Record;
using slottest::text;

// An unchecked cast: it holds only for slots made from one of the list kinds, which derive from
// SMulti.
SMulti* list(std::unique_ptr<Slot> const& slot) { return static_cast<SMulti*>(slot.get()); }

TEST(ListSlots, EachKindsStorageAccessorAndPacker)
{
    // One row for each form of description: the bytes and construction the slot asks of the
    // record, the member type it reports, the size of one element as the accessor hands it out,
    // and whether the ids given are enough for a packer.
    struct Case {
        char const* element;
        uint32_t size;
        bool construct;
        // Compared as a pointer, so the generic rows pass only if mbr_type_generic() returns the
        // same object whenever it is asked for the same size.
        member_type* type;
        unsigned elementSize;
        // False where ids are absent, of the wrong type, or incomplete: multiip6addr takes 'A1'
        // but not 'U1', and multinetwork6 needs its maskid while multinetwork does without one.
        bool bound;
    } const cases[] = {
        {"{type:'multi',id:'M1',c:{type:'string',id:'s1'}}", sizeof(Raw), true, mbr_type_Raw(),
            sizeof(string), true},
        {"{type:'multinumber',id:'U1',c:{type:'number'}}", sizeof(Array), true, mbr_type_Array(), 4, true},
        {"{type:'multinumber',id:'B1',showdef:1,c:{type:'number'}}", sizeof(Array) + 1, true,
            mbr_type_Array(), 4, true},
        {"{type:'multinumber',c:{type:'number'}}", sizeof(Array), true, mbr_type_Array(), 4, false},
        {"{type:'multiipaddr',id:'U1',c:{type:'ipaddr'}}", sizeof(Array), true, mbr_type_Array(), 4, true},
        {"{type:'multiip6addr',id:'A1',c:{type:'ip6addr'}}", sizeof(vector<IPv6Address>), true,
            mbr_type_generic(sizeof(vector<IPv6Address>)), 16, true},
        {"{type:'multiip6addr',id:'U1',c:{type:'ip6addr'}}", sizeof(vector<IPv6Address>), true,
            mbr_type_generic(sizeof(vector<IPv6Address>)), 16, false},
        {"{type:'multinumberrange',id:'U1',id2:'U2',c:{type:'number'}}", 2 * sizeof(Array), true,
            mbr_type_generic(2 * sizeof(Array)), 8, true},
        {"{type:'multinetwork',id:'U1',c:{type:'network'}}", 2 * sizeof(Array), true,
            mbr_type_generic(2 * sizeof(Array)), 8, true},
        {"{type:'multinetwork6',id:'A1',maskid:'U2',c:{type:'network6'}}", sizeof(vector<IPv6Prefix>), true,
            mbr_type_generic(sizeof(vector<IPv6Prefix>)), 20, true},
        {"{type:'multinetwork6',id:'A1',c:{type:'network6'}}", sizeof(vector<IPv6Prefix>), true,
            mbr_type_generic(sizeof(vector<IPv6Prefix>)), 20, false},
        {"{type:'multimacnetwork',id:'R1',maskid:'R2',c:{type:'macnetwork'}}", 2 * sizeof(vector<Raw>), true,
            mbr_type_generic(2 * sizeof(vector<Raw>)), 2 * sizeof(Raw), true},
        {"{type:'multibignumber',id:'Q1',c:{type:'number'}}", sizeof(BigArray), true, mbr_type_BigArray(), 8,
            true},
        {"{type:'multibits',id:'u1',c:{type:'number'}}", 8, false, mbr_type_NumberPair(), 4, true},
        {"{type:'multitristate',id:'u1',maskid:'u2',c:{type:'number'}}", 8, false, mbr_type_NumberPair(), 8,
            true},
        {"{type:'multitristatearray',id:'U1',oid:'U2',c:{type:'number'}}", 2 * sizeof(Array), true,
            mbr_type_generic(2 * sizeof(Array)), 8, true},
        {"{type:'multitristatearray',id:'U1',c:{type:'number'}}", 2 * sizeof(Array), true,
            mbr_type_generic(2 * sizeof(Array)), 8, false},
        {"{type:'multistring',id:'S1',c:{type:'string'}}", sizeof(vector<string>), true,
            mbr_type_StringArray(), sizeof(string), true},
        {"{type:'multiraw',id:'R1',c:{type:'raw'}}", sizeof(vector<Raw>), true,
            mbr_type_generic(sizeof(vector<Raw>)), sizeof(Raw), true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.element);
        auto slot = makeSlot(c.element);
        ASSERT_TRUE(slot);
        Master master;
        // Layout comes first: it registers the member with the master, and the checks of size,
        // type and accessor below depend on it.
        slot->realize(&master);
        // A kind that keeps two arrays, such as multinumberrange, still registers a single member
        // of twice the size.
        ASSERT_EQ(master.members.size(), 1u);
        EXPECT_EQ(master.members[0].size, c.size);
        EXPECT_EQ(master.members[0].construct, c.construct);
        // Construction and destruction go together. The bit kinds hold a plain pair of numbers and
        // need neither; the others own memory.
        EXPECT_EQ(master.members[0].destruct, c.construct);
        EXPECT_EQ(slot->getMbr().type, c.type);
        ASSERT_TRUE(slot->elementAccessor());
        EXPECT_EQ(slot->elementAccessor()->elementSize(), c.elementSize);
        EXPECT_EQ(slot->packer != nullptr, c.bound);
        // The empty name leads to the element slot itself. Other names find nothing here, as the
        // answer for "x" shows.
        EXPECT_EQ(slot->findSubSlot(""), list(slot)->element);
        EXPECT_EQ(slot->findSubSlot("x"), nullptr);
        Record r(master);
        // A record that has read nothing must count as an empty list and show an empty text, for
        // the bit pairs as well as for the arrays.
        EXPECT_EQ(slot->elementAccessor()->count(r.at(slot.get())), 0u);
        EXPECT_EQ(text(slot->valueText(r.data())), "");
    }
}

TEST(ListSlots, CountsFromTheDescription)
{
    // Without a usable max the limit is 256, and a max that is text counts as none. A max of 0 is
    // taken as written, even when min is larger: the two are not brought into line with each
    // other.
    struct Case {
        char const* element;
        uint32_t min, max;
    } const cases[] = {
        {"{type:'multistring',c:{type:'string'}}", 0, 256},
        {"{type:'multistring',max:'many',c:{type:'string'}}", 0, 256},
        {"{type:'multistring',max:0,min:2,c:{type:'string'}}", 2, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.element);
        auto slot = makeSlot(c.element);
        EXPECT_EQ(list(slot)->minCount, c.min);
        EXPECT_EQ(list(slot)->maxCount, c.max);
    }
}

// What the device sends, and the text the list shows of it.
TEST(ListSlots, ListsReadFromDeviceFields)
{
    zq::message in;
    // Bits 0, 2 and 4 are set, which the multibits row lists as "0, 2, 4".
    in.setU32(zq::fieldKey(1, zq::U32Type), 0x15);
    in.setU32(zq::fieldKey(2, zq::U32Type), 0x4);
    in.setU32Array(zq::fieldKey(3, zq::U32ArrayType), vector<uint32_t> {0x0A, 0xFF, 0x01A8C0, 0xFFFFFF});
    in.setU32Array(zq::fieldKey(4, zq::U32ArrayType), vector<uint32_t> {10, 20});
    // The upper ends that id2 pairs with the array above by position: 10 goes with 15, 20 with 25.
    in.setU32Array(zq::fieldKey(5, zq::U32ArrayType), vector<uint32_t> {15, 25});
    in.setU64Array(zq::fieldKey(6, zq::U64ArrayType), vector<unsigned long long> {1, 5000000000ull});
    in.setStringArray(zq::fieldKey(7, zq::StringArrayType), vector<string> {"ether1", "wlan1"});
    // The masks for the network row with a maskid: 0xFF is /8 and 0xFFFF is /16, paired by
    // position with the addresses in field 4.
    in.setU32Array(zq::fieldKey(8, zq::U32ArrayType), vector<uint32_t> {0xFF, 0xFFFF});
    struct Case {
        char const* element;
        char const* text;
    } const cases[] = {
        {"{type:'multibits',id:'u1',c:{type:'number'}}", "0, 2, 4"},
        {"{type:'multinetwork',id:'U3',c:{type:'network'}}", "10.0.0.0/8, 192.168.1.0/24"},
        {"{type:'multinetwork',id:'U4',maskid:'U8',c:{type:'network'}}", "10.0.0.0/8, 20.0.0.0/16"},
        {"{type:'multinumberrange',id:'U4',id2:'U5',c:{type:'network',range:1}}",
            "10.0.0.0-15.0.0.0, 20.0.0.0-25.0.0.0"},
        {"{type:'multiipaddr',id:'U4',c:{type:'ipaddr'}}", "10.0.0.0, 20.0.0.0"},
        {"{type:'multinumber',id:'U4',c:{type:'number'}}", "10, 20"},
        {"{type:'multistring',id:'S7',c:{type:'string'}}", "ether1, wlan1"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.element);
        auto slot = makeSlot(c.element);
        // A fresh master for each row, so the record holds just the one list under test.
        Master master;
        slot->realize(&master);
        Record r(master);
        r.unpack(in);
        EXPECT_EQ(text(slot->valueText(r.data())), c.text);
    }

    // Three-state bits: set in "on", or negated in "off".
    auto tristate = makeSlot("{type:'multitristate',id:'u2',maskid:'u1',c:{type:'number'}}");
    Master master;
    tristate->realize(&master);
    Record r(master);
    zq::message bits;
    // Field 2 is the id and holds the bits that are on; field 1 is the maskid and holds those that
    // are off. Bit 0 on and bit 2 off must give two elements, 0 plain and 2 negated; bit 1 is in
    // neither field and gives none.
    bits.setU32(zq::fieldKey(2, zq::U32Type), 0x1);
    bits.setU32(zq::fieldKey(1, zq::U32Type), 0x4);
    r.unpack(bits);
    IArrayAccessor* a = tristate->elementAccessor();
    ASSERT_EQ(a->count(r.at(tristate.get())), 2u);
    NegatableElement e {};
    a->elementAt(r.at(tristate.get()), 0, &e);
    EXPECT_EQ(e.value, 0u);
    EXPECT_FALSE(e.negated);
    a->elementAt(r.at(tristate.get()), 1, &e);
    EXPECT_EQ(e.value, 2u);
    EXPECT_TRUE(e.negated);
}

TEST(ListSlots, NetworksWithoutAMaskFieldPackInterleaved)
{
    auto slot = makeSlot("{type:'multinetwork',id:'U3',c:{type:'network'}}");
    Master master;
    slot->realize(&master);
    Record r(master);
    IArrayAccessor* a = slot->elementAccessor();
    // In each pair the first number is the address and the second the mask, the layout in which
    // append() takes an element of this kind.
    NumberPair const nets[] = {{0x0A, 0xFF}, {0x01A8C0, 0xFFFFFF}};
    for (NumberPair const& n : nets)
        a->append(r.at(slot.get()), &n);
    zq::message out;
    r.pack(out);
    // With no maskid both halves go out under the one id, address before mask, so two networks
    // make four words.
    vector<uint32_t> const& words = out.getU32ArrayRef(zq::fieldKey(3, zq::U32ArrayType));
    EXPECT_EQ(std::vector<uint32_t>(words.begin(), words.end()),
        (std::vector<uint32_t> {0x0A, 0xFF, 0x01A8C0, 0xFFFFFF}));
}

// "multi": element messages packed by the element's own fields.
struct MultiList : ::testing::Test {
    // Sets up slot and master for a new description and may be called again within a test. Both
    // old objects are replaced, so a Record built on them should have ended by then; the loop
    // below keeps its records inside the loop body for that.
    void make(char const* element)
    {
        slot = makeSlot(element);
        master = std::make_unique<Master>();
        slot->realize(master.get());
    }
    // Declared before the master and therefore destroyed after it, so the master does not outlast
    // the slot that was realized on it.
    std::unique_ptr<Slot> slot;
    std::unique_ptr<Master> master;
};

// Builds what a device would send for a "multi" list: every name becomes a message of its own with
// the text in string field 1, the 's1' of the element descriptions, and these messages form the
// array in the given field.
zq::message namesMessage(uint32_t field, std::vector<char const*> const& names)
{
    zq::message msg;
    // The reference is to the array inside msg, so the items pushed below are already part of the
    // message that is returned.
    vector<zq::flat_message>& items = msg.editMessageArray(zq::fieldKey(field, zq::MessageArrayType));
    for (char const* n : names) {
        zq::message item;
        item.setString(zq::fieldKey(1, zq::StringType), n);
        items.push_back(zq::flat_message(item));
    }
    return msg;
}

TEST_F(MultiList, ReadsAndPacksElementMessages)
{
    make("{type:'multi',id:'M9',c:{type:'string',id:'s1'}}");
    Record r(*master);
    r.unpack(namesMessage(9, {"ether1", "a name long enough to be on the heap for the sanitizers"}));
    EXPECT_EQ(
        text(slot->valueText(r.data())), "ether1, a name long enough to be on the heap for the sanitizers");
    zq::message out;
    r.pack(out);
    vector<zq::flat_message> const& items = out.getMessageArrayRef(zq::fieldKey(9, zq::MessageArrayType));
    ASSERT_EQ(items.size(), 2u);
    // The items travel flattened. One has to be turned back into a message before its field can be
    // read.
    EXPECT_EQ(text(zq::message(items[1]).getString(zq::fieldKey(1, zq::StringType))),
        "a name long enough to be on the heap for the sanitizers");

    // A record copied holds its own texts: changing or ending the first
    // leaves the copy whole.
    auto copy = std::make_unique<Record>(*master);
    slot->copy(copy->data(), r.data());
    // Unpacking replaces the list and does not add to it: two names give way to the single
    // "other".
    r.unpack(namesMessage(9, {"other"}));
    EXPECT_EQ(text(slot->valueText(copy->data())),
        "ether1, a name long enough to be on the heap for the sanitizers");
    EXPECT_EQ(text(slot->valueText(r.data())), "other");
}

TEST_F(MultiList, OptionalListsAndTheirEnableField)
{
    // The three ways to describe the list: required, optional, and optional with an enable field.
    // The flags say what happens on reading a message without the list and on packing an empty
    // one.
    struct Case {
        char const* element;
        bool absentKeeps;     // a message without the list keeps it
        bool emptyErased;     // an empty list packs as an erased field
        int enableWhenEmpty;  // -1: no enable field sent
    } const cases[] = {
        {"{type:'multi',id:'M9',c:{type:'string',id:'s1'}}", true, false, -1},
        {"{type:'multi',id:'M9',opt:1,c:{type:'string',id:'s1'}}", false, true, -1},
        {"{type:'multi',id:'M9',opt:1,optid:'b8',c:{type:'string',id:'s1'}}", true, false, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.element);
        make(c.element);
        Record r(*master);
        r.unpack(namesMessage(9, {"ether1"}));
        // This message has neither the list nor the enable field. Only the plain optional list
        // takes that for an empty list; with an optid, silence about both leaves the earlier
        // element in place.
        r.unpack(zq::message());
        EXPECT_EQ(slot->elementAccessor()->count(r.at(slot.get())), c.absentKeeps ? 1u : 0u);
        // Has read nothing, so its list is empty when it is packed.
        Record empty(*master);
        zq::message out;
        empty.pack(out);
        // Erasing a field means naming it in this array. The list with an enable field does not
        // use it, because there b8 = false already says that the list is off.
        EXPECT_EQ(out.getU32Array(SYS_ERASE.key()).size(), c.emptyErased ? 1u : 0u);
        EXPECT_EQ(out.hasBool(zq::fieldKey(8, zq::BoolType)), c.enableWhenEmpty >= 0);
        // The fallback is true, so the check passes only if the field was really sent as false.
        if (c.enableWhenEmpty >= 0)
            EXPECT_FALSE(out.getBool(zq::fieldKey(8, zq::BoolType), true));
    }
    // With an enable field that says the list is off, an absent list clears.
    make("{type:'multi',id:'M9',opt:1,optid:'b8',c:{type:'string',id:'s1'}}");
    Record r(*master);
    r.unpack(namesMessage(9, {"ether1"}));
    zq::message off;
    // The same empty list as in the third row above, but now b8 is sent and false, which clears
    // the element read before.
    off.setBool(zq::fieldKey(8, zq::BoolType), false);
    r.unpack(off);
    EXPECT_EQ(slot->elementAccessor()->count(r.at(slot.get())), 0u);
}

TEST_F(MultiList, ElementsPastTheListAndPartialAreasReadNothing)
{
    make("{type:'multi',id:'M9',c:{type:'string',id:'s1'}}");
    Record r(*master);
    r.unpack(namesMessage(9, {"a", "b", "c"}));
    IArrayAccessor* a = slot->elementAccessor();
    // Raw room for one element, in 64-bit words for alignment. Dividing by 8 and adding one word
    // is enough for sizes that are no multiple of 8: 20 bytes get 3 words, or 24 bytes.
    std::vector<uint64_t> e(a->elementSize() / 8 + 1);
    // elementAt() fills a string that must already exist, so the area is constructed first. It is
    // also destroyed by hand below, since the vector knows only about numbers.
    a->construct(e.data());
    // There are three elements, so index 3 is the first one past the end. It must leave the string
    // empty.
    a->elementAt(r.at(slot.get()), 3, e.data());
    EXPECT_EQ(text(*reinterpret_cast<string*>(e.data())), "");
    // The same area is used again, so a failed read must not spoil it for the next one.
    a->elementAt(r.at(slot.get()), 1, e.data());
    EXPECT_EQ(text(*reinterpret_cast<string*>(e.data())), "b");
    a->destroy(e.data());
    // A byte area that is not a whole number of elements counts the whole
    // ones; appending goes behind the last whole one.
    Raw& bytes = r.value<Raw>(slot.get());
    // Adds half an element of zero bytes. The count rounds down, so three and a half elements are
    // still 3.
    bytes.resize(bytes.size() + a->elementSize() / 2, 0);
    EXPECT_EQ(a->count(&bytes), 3u);
}

TEST(ListSlots, NumberListsStartWithTheirInitialElements)
{
    // The list starts with defsize copies of the element's def, or of 0 when the element has none.
    // Without defsize it starts empty, and max cuts it down: defsize 2 with max 1 leaves one
    // element. The last row shows a limit of 4096 that applies even where max allows more.
    struct Case {
        char const* element;
        std::vector<uint32_t> start;
    } const cases[] = {
        {"{type:'multinumber',defsize:3,c:{type:'number',def:7}}", {7, 7, 7}},
        {"{type:'multinumber',c:{type:'number',def:7}}", {}},
        {"{type:'multinumber',defsize:2,max:1,c:{type:'number'}}", {0}},
        // A device asking for billions of elements gets a bounded list.
        {"{type:'multiipaddr',defsize:0xFFFFFFFF,max:0xFFFFFFFF,c:{type:'ipaddr'}}",
            std::vector<uint32_t>(4096, 0)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.element);
        auto slot = makeSlot(c.element);
        Master master;
        slot->realize(&master);
        Record r(master);
        Array const& got = r.value<Array>(slot.get());
        EXPECT_EQ(std::vector<uint32_t>(got.begin(), got.end()), c.start);
    }
}

TEST(ListSlots, ShownDefaultsKeepWhereTheValueCameFrom)
{
    auto slot = makeSlot("{type:'multinumber',id:'U3',showdef:1,c:{type:'number'}}");
    Master master;
    slot->realize(&master);
    // With showdef the slot stores one more byte behind the array and describes it as a member, so
    // that other code can find it.
    member state = list(slot)->defaultValueMember();
    ASSERT_TRUE(state.type);
    Record r(master);
    unsigned char const& byte = *reinterpret_cast<unsigned char*>(r.at(slot.get()) + sizeof(Array));
    // The member's offset counts from the start of the record and not from the start of the list's
    // value.
    EXPECT_EQ(uint32_t(reinterpret_cast<char const*>(&byte) - static_cast<char*>(r.data())), state.offset);
    zq::message defaults;
    defaults.setU32Array(zq::fieldKey(3, zq::U32ArrayType), vector<uint32_t> {1, 2});
    r.unpack(zq::message());
    // The byte is 0 while nothing has been received, 2 once the list came from the defaults and 1
    // once it came from the device. It is a reference into the record, so it follows the calls
    // below.
    EXPECT_EQ(byte, 0);
    // unpackNested() is the way defaults come in, while the record's own unpack() stands for the
    // device. The same message therefore gives 2 here and 1 further down.
    slot->packer->unpackNested(defaults, r.at(slot.get()));
    EXPECT_EQ(byte, 2);
    EXPECT_EQ(text(slot->valueText(r.data())), "1, 2");
    r.unpack(defaults);
    EXPECT_EQ(byte, 1);
    // Defaults without this field change nothing: a value from the device keeps its 1.
    slot->packer->unpackNested(zq::message(), r.at(slot.get()));
    EXPECT_EQ(byte, 1);
}

TEST(ListSlots, CopiesOwnTheirElements)
{
    // Three ways of storing elements: strings, a plain pair of bit sets, and two vectors of raw
    // bytes. All are laid out in one record, so copying one slot must leave its neighbours alone.
    std::unique_ptr<Slot> slots[] = {
        makeSlot("{type:'multistring',id:'S7',c:{type:'string'}}"),
        makeSlot("{type:'multibits',id:'u1',maskid:'u2',c:{type:'number'}}"),
        makeSlot("{type:'multimacnetwork',id:'R1',maskid:'R2',c:{type:'macnetwork'}}"),
    };
    Master master;
    for (auto& s : slots)
        s->realize(&master);
    zq::message in;
    in.setStringArray(zq::fieldKey(7, zq::StringType | zq::ArrayBit),
        vector<string> {"a text long enough to be on the heap for the sanitizers", "b"});
    // Bits 0 and 2 under the id, with bit 1 in the mask field, are shown as "0, 2".
    in.setU32(zq::fieldKey(1, zq::U32Type), 0x5);
    in.setU32(zq::fieldKey(2, zq::U32Type), 0x2);
    // Number 1 is used twice in this message, here and for the bits above. The type is part of the
    // key, so the two do not collide.
    in.setRawArray(zq::fieldKey(1, zq::RawType | zq::ArrayBit), vector<zq::bytes> {zq::bytes(6, 0x11)});
    in.setRawArray(zq::fieldKey(2, zq::RawType | zq::ArrayBit), vector<zq::bytes> {zq::bytes(6, 0xFF)});
    // On the heap so that it can be ended before the copy is read.
    auto source = std::make_unique<Record>(master);
    source->unpack(in);
    Record copy(master);
    std::vector<std::string> before;
    for (auto& s : slots) {
        s->copy(copy.data(), source->data());
        before.push_back(text(s->valueText(source->data())));
    }
    // From here on a copy that still shared memory with the source would read freed memory.
    source.reset();
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(text(slots[i]->valueText(copy.data())), before[i]);
    // Fixed texts as well, because two empty lists would also have matched each other in the loop.
    EXPECT_EQ(before[0], "a text long enough to be on the heap for the sanitizers, b");
    EXPECT_EQ(before[1], "0, 2");
}

TEST(ListSlots, AccessorsHaveOneOwner)
{
    // The factory attaches first; the layout keeps what it finds.
    auto slot = makeSlot("{type:'multibits',id:'u1',c:{type:'number'}}");
    IArrayAccessor* attached = slot->elementAccessor();
    ASSERT_TRUE(attached);
    Master master;
    slot->realize(&master);
    EXPECT_EQ(slot->elementAccessor(), attached);
    // The slot holds the one reference. A second one taken at layout would show as 2.
    EXPECT_EQ(attached->getCount(), 1);
    // A kind the factory leaves alone gets its accessor at layout.
    auto strings = makeSlot("{type:'multistring',id:'S1',c:{type:'string'}}");
    EXPECT_EQ(strings->elementAccessor(), nullptr);
    // Layout is what creates the accessor for this kind, so code that needs it has to run after
    // realize().
    strings->realize(&master);
    EXPECT_TRUE(strings->elementAccessor());
}

TEST(ListSlots, TuplesPairTheElementsOfTwoLists)
{
    // The children are two lists with a plain number between them. Only the lists become items of
    // the tuple, and sep goes between the halves of a pair.
    auto slot = makeSlot("{type:'multituple',sep:'-',c:[{type:'multinumber',id:'U1',c:{type:'number'}},"
                         "{type:'number'},{type:'multistring',id:'S2',c:{type:'string'}}]}");
    auto* tuple = static_cast<SMultiTuple*>(slot.get());
    ASSERT_EQ(tuple->items.size(), 2u);  // the plain number makes no list
    Master master;
    slot->realize(&master);
    // The tuple stores and packs nothing itself: the two members and the two packed entries belong
    // to its lists.
    EXPECT_EQ(master.members.size(), 2u);
    EXPECT_EQ(master.packed.size(), 2u);
    zq::message in;
    in.setU32Array(zq::fieldKey(1, zq::U32ArrayType), vector<uint32_t> {80, 443});
    in.setStringArray(zq::fieldKey(2, zq::StringType | zq::ArrayBit), vector<string> {"http", "https"});
    auto r = std::make_unique<Record>(master);
    r->unpack(in);
    // Elements are joined by position: 80 goes with http and 443 with https.
    EXPECT_EQ(text(slot->valueText(r->data())), "80-http, 443-https");
    Record copy(master);
    // A copy of the tuple has to copy both lists, as the source record ends before the text is
    // read.
    slot->copy(copy.data(), r->data());
    r.reset();
    EXPECT_EQ(text(slot->valueText(copy.data())), "80-http, 443-https");
}

TEST(ListSlots, DescriptionsThatStop)
{
    // In order: a string id on a list of numbers, an element kind the list cannot hold, no element
    // at all, a "multi" without an id, and a tuple with a single list. The expected text ends at
    // the colon, so it does not depend on what follows there.
    StopCase const cases[] = {
        {"{type:'multinumber',id:'s1',c:{type:'number'}}", "ASSERT in gen/slots/multi:"},
        {"{type:'multistring',c:{type:'networkmap'}}", "ASSERT in gen/slots/multi:"},
        {"{type:'multistring'}", "ASSERT in gen/slots/multi:"},
        {"{type:'multi',c:{type:'string',id:'s1'}}", "ASSERT in gen/slots/multi:"},
        {"{type:'multituple',c:[{type:'multinumber',id:'U1',c:{type:'number'}}]}",
            "ASSERT in gen/slots/multi:"},
    };
    expectStops("slot", cases);
}

}  // namespace
