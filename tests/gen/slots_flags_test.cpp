// The boolean and flag kinds: what each reads and stores, the message
// fields they pack, the row flags and colours of the state kinds, and the
// links that carry values from one object's fields to another's.
#include "gen/slots/flags.h"

#include <gtest/gtest.h>

#include <stddef.h>
#include <string.h>

#include <functional>
#include <memory>
#include <string>

#include "api/object/object.h"
#include "api/packer/packer.h"
#include "core/message.h"
#include "core/msgnames.h"
#include "gen/reader.h"
#include "gen/slots/conversions.h"
#include "gen/slots/numbers.h"
#include "gen/slots/text.h"
#include "gen/type/keys.h"
#include "gen/type/packer.h"
#include "gen/type/type.h"
#include "core/flag.h"
#include "tests/gen/described_type.h"
#include "tests/gen/parsed.h"

namespace {

// Unlike a bare field list, the text given here is the whole description with its own braces and
// name.
std::unique_ptr<CType> readType(std::string const& text) { return readDescribedType(text); }

// Copies at most four bytes into a zeroed number, so a one-byte flag and a four-byte number are
// read by the same code. The slot must have a member type, since its size is read from there.
uint32_t valueOf(IObject* object, Slot* slot)
{
    uint32_t v = 0;
    uint32_t size = slot->getMbr().type->size;
    memcpy(&v, reinterpret_cast<char*>(object) + slot->offset, size < 4 ? size : 4);
    return v;
}

// Fits just the kinds stored in one byte. It writes straight into the record, so states can be set
// up that need no message.
void setByte(IObject* object, Slot* slot, uint8_t value)
{
    reinterpret_cast<uint8_t*>(object)[slot->offset] = value;
}

std::string text(string const& s) { return std::string(s.c_str(), s.size()); }

TEST(FlagKinds, StorageDefaultsAndTheFieldsEachPacks)
{
    typedef std::function<void(zq::message&)> Fill;
    // In the table, "bit" is a mask: 0x14 & 4 is not 0 and reads as 1, while 0x13 & 4 is 0 and
    // reads as 0, or 1 with inv. A flag's "val" is compared instead: 2 in the field gives 1. With
    // inv on a plain bool the stored byte is the opposite of the field.
    struct Case {
        char const* element;
        uint32_t size;
        uint32_t initial;   // in a new object
        Fill fill;          // the device's message
        uint32_t read;      // the value unpacked from it
        char const* shown;  // valueText after the read; null: none
        int32_t tag;
    } const cases[] = {
        {"{type:'bool',name:'b',id:'b5'}", 1, 0, [](zq::message& m) { m.set(zq::bool_id(5), true); }, 1,
            "yes", -1},
        {"{type:'bool',name:'b',id:'b5',def:1}", 1, 1, [](zq::message& m) { m.set(zq::bool_id(5), false); },
            0, "no", -1},
        {"{type:'bool',name:'b',id:'b5',inv:1}", 1, 0, [](zq::message& m) { m.set(zq::bool_id(5), false); },
            1, "yes", -1},
        {"{type:'bool',name:'b',id:'b5',opt:1}", 1, 0, [](zq::message& m) { m.set(zq::bool_id(5), true); }, 1,
            "yes", -1},
        {"{type:'bool',name:'b',id:'u5'}", 1, 0, [](zq::message& m) { m.set(zq::u32_id(5), 7u); }, 1, "yes",
            -1},
        {"{type:'bool',name:'b',id:'u5',bit:4}", 1, 0, [](zq::message& m) { m.set(zq::u32_id(5), 0x14u); }, 1,
            "yes", -1},
        {"{type:'bool',name:'b',id:'u5',bit:4}", 1, 0, [](zq::message& m) { m.set(zq::u32_id(5), 0x13u); }, 0,
            "no", -1},
        {"{type:'bool',name:'b',id:'u5',bit:4,inv:1}", 1, 0,
            [](zq::message& m) { m.set(zq::u32_id(5), 0x13u); }, 1, "yes", -1},
        // No field of its own: the enable state is the negated standard one.
        {"{type:'enable'}", 1, 1, [](zq::message& m) { m.set(zq::STD_DISABLED, true); }, 0, nullptr, 1},
        {"{type:'enable',id:'b9'}", 1, 1, [](zq::message& m) { m.set(zq::bool_id(9), false); }, 0, nullptr,
            1},
        {"{type:'invalid'}", 1, 0, [](zq::message& m) { m.set(zq::STD_INACTIVE, true); }, 1, nullptr, -1},
        {"{type:'dynamic'}", 1, 0, [](zq::message& m) { m.set(zq::STD_DYNAMIC, true); }, 1, nullptr, 2},
        {"{type:'active'}", 1, 1, [](zq::message& m) { m.set(zq::STD_DISABLED, true); }, 0, nullptr, 7},
        {"{type:'preset'}", 1, 0, [](zq::message& m) { m.set(zq::bool_id(0xFE000D), true); }, 1, nullptr, -1},
        {"{type:'flag',name:'f',id:'b3'}", 1, 0, [](zq::message& m) { m.set(zq::bool_id(3), true); }, 1,
            nullptr, -1},
        {"{type:'flag',name:'f',id:'b3',inv:1}", 1, 0, [](zq::message& m) { m.set(zq::bool_id(3), true); }, 0,
            nullptr, -1},
        {"{type:'flag',name:'f',id:'u3',val:2}", 1, 0, [](zq::message& m) { m.set(zq::u32_id(3), 2u); }, 1,
            nullptr, -1},
        {"{type:'numflag',name:'n',id:'u4'}", 4, 0, [](zq::message& m) { m.set(zq::u32_id(4), 6u); }, 6,
            nullptr, -1},
        {"{type:'numflag',name:'n',id:'u4',def:3}", 4, 3, [](zq::message& m) { m.set(zq::u32_id(4), 6u); }, 6,
            nullptr, -1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.element);
        std::unique_ptr<CType> type = readType(std::string("{name:'T',c:[") + c.element + "]}");
        // Each described type has a single field, so the type's packer and the slot's packer
        // handle the same value.
        ASSERT_EQ(type->slots.size(), 1u);
        Slot* slot = type->slots[0];
        ASSERT_TRUE(slot->packer);
        // Member types are compared by address, which works because one shared type stands for
        // each size.
        EXPECT_EQ(slot->getMbr().type, mbr_type_generic(c.size));
        EXPECT_EQ(slot->tag, c.tag);
        Reference<IObject> o(type->createObject());
        // Checked before unpacking, so a default cannot be mistaken for a value that was read.
        EXPECT_EQ(valueOf(o.get(), slot), c.initial);
        zq::message in;
        c.fill(in);
        type->packer->unpack(in, o.get());
        EXPECT_EQ(valueOf(o.get(), slot), c.read);
        if (c.shown)
            EXPECT_EQ(text(slot->valueText(o.get())), c.shown);
        // Packed again and read into a new object, the value comes back.
        zq::message out;
        // The slot's packer takes the address of the value, whereas the type's packer takes the
        // whole object. For the bool with def:1 the second object starts at 1, so reading back 0
        // proves that a false value really was packed.
        slot->packer->pack(out, reinterpret_cast<char*>(o.get()) + slot->offset);
        Reference<IObject> again(type->createObject());
        type->packer->unpack(out, again.get());
        EXPECT_EQ(valueOf(again.get(), slot), c.read);
    }
}

TEST(FlagKinds, TristateIsAChoiceAndANotFlag)
{
    auto slot = makeSlot("{type:'tristate',name:'t',values:{type:'static',map:['any','tcp','udp']}}");
    ASSERT_TRUE(slot);
    // The eight bytes are two halves: the choice in the first four and the negation after it.
    EXPECT_EQ(slot->getMbr().type, mbr_type_generic(8));
    EXPECT_EQ(slot->packer, nullptr);
    unsigned char record[16] = {};
    // The text is read at the record plus this offset, so byte 8 holds the choice and byte 12 the
    // negation. Choice 2 is the third name in the map, "udp", and a set negation puts "!" before
    // it.
    slot->offset = 8;
    record[8] = 2;
    EXPECT_EQ(text(slot->valueText(record)), "udp");
    record[12] = 1;
    EXPECT_EQ(text(slot->valueText(record)), "!udp");
}

// The letters (and names) of a row's flags.
std::string letters(IObject* o)
{
    // getFlags() fills the list in display order. A flag whose character is 0 has no letter and is
    // left out of the text.
    vector<IFlag*> flags;
    o->getFlags(flags);
    std::string out;
    for (IFlag* f : flags)
        if (f->getChar())
            out += f->getChar();
    return out;
}

// A separator follows every flag, also one without a text, so "enabled;;" stands for two flags of
// which the second is empty.
std::string names(IObject* o)
{
    vector<IFlag*> flags;
    o->getFlags(flags);
    std::string out;
    for (IFlag* f : flags)
        out += text(f->getText()) + ";";
    return out;
}

TEST(FlagKinds, StateRowsLettersAndColours)
{
    std::unique_ptr<CType> type =
        readType("{name:'T',c:[{type:'dynamic'},{type:'enable'},{type:'invalid'},{type:'preset'}]}");
    Slot* dynamic = type->slots[0];
    Slot* enable = type->slots[1];
    Slot* invalid = type->slots[2];
    Slot* preset = type->slots[3];
    // A default colour stands for a row with nothing to mark.
    Color const black;
    struct Case {
        // The cases fix the order of precedence: a disabled row is grey even when invalid, and an
        // invalid one keeps its colour even when it is also a preset. The letters follow their own
        // rule, as "I*" shows both marks in one row.
        uint8_t dynamic, enabled, invalid, preset;
        char const* letters;
        char const* names;
        Color color;
        bool readOnly;
    } const cases[] = {
        {0, 1, 0, 0, "", "enabled;;", black, false},
        {1, 0, 0, 0, "D", "dynamic;;", kDisabledColor, true},   // a disabled dynamic row: no "X"
        {0, 0, 1, 0, "X", "disabled;", kDisabledColor, false},  // invalid and disabled: grey, not red
        {0, 1, 1, 0, "I", "enabled;invalid;", kInvalidColor, false},
        {1, 1, 1, 0, "DI", "dynamic;invalid;", kInvalidColor, true},
        {0, 1, 0, 1, "*", "enabled;;default;", kDefaultColor, false},
        {0, 1, 1, 1, "I*", "enabled;invalid;default;", kInvalidColor, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.names);
        Reference<IObject> o(type->createObject());
        // The bytes are set in the finished object, replacing the defaults; enable, for one, would
        // otherwise start at 1.
        setByte(o.get(), dynamic, c.dynamic);
        setByte(o.get(), enable, c.enabled);
        setByte(o.get(), invalid, c.invalid);
        setByte(o.get(), preset, c.preset);
        EXPECT_EQ(letters(o.get()), c.letters);
        EXPECT_EQ(names(o.get()), c.names);
        EXPECT_EQ(o->getColor().value, c.color.value);
        // Whether a row can be edited depends on the dynamic byte here: true in both dynamic rows
        // and false in the rest, disabled or not.
        EXPECT_EQ(type->isReadOnlyObject(o.get()), c.readOnly);
    }
    // Active rows are named, never lettered.
    std::unique_ptr<CType> active = readType("{name:'A',c:[{type:'active'}]}");
    Reference<IObject> o(active->createObject());
    // A new object of this type is active without being set, as the default of the kind is 1.
    EXPECT_EQ(names(o.get()), "active;");
    setByte(o.get(), active->slots[0], 0);
    EXPECT_EQ(names(o.get()), "inactive;");
}

TEST(FlagKinds, LetterFlagsShareTheirBand)
{
    // Two flags of band 2: the first one's letter keeps its place; its
    // letterless unset flag gives way to the second.
    std::unique_ptr<CType> type = readType(
        "{name:'T',c:[{type:'flag',name:'running',hint:'R',band:2,id:'b1'},"
        "{type:'flag',name:'slave',hint:'S',band:2,id:'b2'},{type:'flag',name:'hw',hint:'H',id:'b3'}]}");
    // With running and slave both set, the first holds the band. With both unset, the last one is
    // named, but unset flags give no letter, so the third case shows just "H". The flag hw has no
    // band in common with them and is listed in every case, set or not.
    struct Case {
        uint8_t running, slave, hw;
        char const* names;
        char const* letters;
    } const cases[] = {
        {1, 1, 0, "running;hw;", "R"},
        {0, 1, 0, "slave;hw;", "S"},
        {0, 0, 1, "slave;hw;", "H"},
        {1, 0, 1, "running;hw;", "RH"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.names);
        Reference<IObject> o(type->createObject());
        setByte(o.get(), type->slots[0], c.running);
        setByte(o.get(), type->slots[1], c.slave);
        setByte(o.get(), type->slots[2], c.hw);
        EXPECT_EQ(names(o.get()), c.names);
        EXPECT_EQ(letters(o.get()), c.letters);
    }
    // The unset flag is grey, the set one black.
    Reference<IObject> o(type->createObject());
    vector<IFlag*> flags;
    o->getFlags(flags);
    // Three flag fields give two entries, because running and slave share one. The second entry is
    // then hw, still unset in a new object.
    ASSERT_EQ(flags.size(), 2u);
    EXPECT_EQ(flags[1]->getColor().value, kUnsetFlagColor.value);
}

// A key that is a number sets the value, and one that is not takes the previous value plus one:
// after '5' the key x becomes 6. The member '9' has an empty name and is dropped, and '2' starts
// again from 2.
TEST(FlagKinds, NumberFlagsCountOnFromTheLastKey)
{
    std::unique_ptr<CType> type =
        readType("{name:'T',c:[{type:'numflag',name:'state',id:'u1',band:3,"
                 "c:{'5':['up','U'],x:['down','d'],'9':['','z'],'2':['two','W']}}]}");
    SNumFlag* slot = static_cast<SNumFlag*>(type->slots[0]);
    ASSERT_EQ(slot->pairs.size(), 3u);  // the unnamed member adds nothing
    EXPECT_EQ(slot->pairs[0].value, 5u);
    EXPECT_EQ(slot->pairs[1].value, 6u);
    EXPECT_EQ(slot->pairs[2].value, 2u);
    EXPECT_TRUE(slot->isReadOnly());
    struct Case {
        uint32_t value;
        char const* names;
        char const* letters;
    } const cases[] = {{5, "up;", "U"}, {6, "down;", "d"}, {2, "two;", "W"}, {9, ";", ""}, {0, ";", ""}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.value);
        Reference<IObject> o(type->createObject());
        // The value is a four-byte number, so the one-byte setter used for the other flags would
        // not do here.
        memcpy(reinterpret_cast<char*>(o.get()) + slot->offset, &c.value, 4);
        EXPECT_EQ(names(o.get()), c.names);
        EXPECT_EQ(letters(o.get()), c.letters);
    }
    // Built in code, the same pairs.
    std::unique_ptr<SNumFlag> built(snumflag()->addPair(1, "on", "O"));
    EXPECT_EQ(built->pairs[0].flag->getChar(), 'O');
    EXPECT_EQ(text(built->pairs[0].flag->getText()), "on");
}

TEST(FlagKinds, ToggleModesAndBuilders)
{
    auto slot = makeSlot("{type:'toggle',name:'view',id:100,modes:['a','b',3,'c']}");
    SToggle* toggle = static_cast<SToggle*>(slot.get());
    // The number among the modes is skipped and leaves no gap: "c" moves up to index 2.
    ASSERT_EQ(toggle->modes.size(), 3u);
    EXPECT_STREQ(toggle->modes[2], "c");
    EXPECT_EQ(toggle->id, 100u);

    // The builder's arguments are the field id, the mask and whether to invert. Bit 0x8 is set in
    // field 7, so the inverted flag reads 0. The byte starts at 1, so an unpack that did nothing
    // would be noticed.
    std::unique_ptr<SBool> b(sbool("on")->idBit(7, 0x8, true));
    zq::message m;
    m.set(zq::u32_id(7), 0x8u);
    unsigned char value = 1;
    b->packer->unpack(m, &value);
    EXPECT_EQ(value, 0);
    // The letter is given as a character and kept as a one-letter hint text.
    std::unique_ptr<SFlag> f(sflag("hw", 'H'));
    EXPECT_STREQ(f->name, "hw");
    EXPECT_EQ(text(f->hint), "H");
    // No name is passed; the builder gives the field its standard one.
    std::unique_ptr<SEnable> e(senable());
    EXPECT_STREQ(e->name, "enable");
}

// Conversions

struct LinkFixture {
    // The key nameval makes the field "name" the object's name, which the id_str conversion hands
    // on. The types are declared before the objects made from them, so they are destroyed after
    // them.
    std::unique_ptr<CType> source = readType(
        "{name:'S',nameval:'name',c:[{type:'string',name:'name',id:'s1'},{type:'number',name:'n',id:'u2'},"
        "{type:'string',name:'secret',id:'s3'}]}");
    // The field radix16 reads and shows its number in base 16, so a conversion that goes through
    // text gives another value than one that copies the number.
    std::unique_ptr<CType> target =
        readType("{name:'D',c:[{type:'string',name:'text',id:'s1'},{type:'number',name:'n',id:'u2'},"
                 "{type:'bool',name:'b',id:'b3'},{type:'number',name:'radix16',radix:16,id:'u4'}]}");
    Reference<IObject> from = source->createObject();
    Reference<IObject> to = target->createObject();
    // Conversions take plain record pointers, so these hide the references from the steps of the
    // table.
    void* src() { return from.get(); }
    void* dst() { return to.get(); }
};

Slot* slotNamed(CType* type, char const* name) { return type->slot(name); }

// One entry with presave is enough to set the mark of the whole list, while the entry keeps its
// own as well. An element without "src" leaves the source null, which later means the object
// itself.
TEST(Links, ReadingLinkElements)
{
    Parsed p("[{dst:'a'},{src:'x',dst:'b',presave:1},{dst:'c',conv:'put',val:5,bool:1},"
             "{dst:'d',conv:'any_network',id:'u10',mid:'u11'},{dst:'e'}]");
    LinkList list;
    // The elements are siblings in the parsed array, and readLink() appends them to the list in
    // that order.
    for (JSNode const* n = p.root->firstChild(); n; n = n->next)
        readLink(n, list);
    ASSERT_EQ(list.entries.size(), 5u);
    EXPECT_TRUE(list.presave);
    EXPECT_EQ(list.entries[0].src, nullptr);
    EXPECT_STREQ(list.entries[1].src, "x");
    EXPECT_EQ(list.entries[1].presave, 1);
    // Entries without a conversion share one.
    EXPECT_EQ(list.entries[0].conversion, identityConversion());
    EXPECT_EQ(list.entries[4].conversion, identityConversion());
    EXPECT_NE(list.entries[2].conversion, identityConversion());

    LinkList plain;
    // Adds a link in code without presave, so the list's mark has to stay false.
    addLink(plain, nullptr, "a", nullptr, false);
    EXPECT_FALSE(plain.presave);
}

TEST(Links, EachConversion)
{
    typedef std::function<void(LinkFixture&)> Step;
    // A step may be null when there is nothing to prepare. The fixture is made anew for each case,
    // so a value set by one cannot reach the next.
    struct Case {
        char const* name;
        char const* src;  // null: the object itself
        char const* dst;
        uint32_t value;
        // With this set, a constant is stored as a truth value in one byte: 5 put into the bool
        // reads back as 1, not 5.
        bool asByte;
        Step before;
        Step check;
    } const cases[] = {
        {"put", nullptr, "n", 7, false, nullptr,
            [](LinkFixture& f) { EXPECT_EQ(valueOf(f.to.get(), slotNamed(f.target.get(), "n")), 7u); }},
        {"put", nullptr, "b", 5, true, nullptr,
            [](LinkFixture& f) { EXPECT_EQ(valueOf(f.to.get(), slotNamed(f.target.get(), "b")), 1u); }},
        // A constant meant for a number is not written over a text.
        {"put", nullptr, "text", 7, false, nullptr,
            [](LinkFixture& f) {
                EXPECT_EQ(text(*valueIn<string>(slotNamed(f.target.get(), "text"), f.dst())), "");
            }},
        {"u32_u32", "n", "n", 0, false,
            [](LinkFixture& f) { *valueIn<uint32_t>(slotNamed(f.source.get(), "n"), f.src()) = 42; },
            [](LinkFixture& f) { EXPECT_EQ(valueOf(f.to.get(), slotNamed(f.target.get(), "n")), 42u); }},
        {"secret_str", "secret", "radix16", 0, false,
            [](LinkFixture& f) { *valueIn<string>(slotNamed(f.source.get(), "secret"), f.src()) = "ff"; },
            [](LinkFixture& f) {
                // The text "ff" is parsed by the target field's own base, giving 15 * 16 + 15 =
                // 255.
                EXPECT_EQ(valueOf(f.to.get(), slotNamed(f.target.get(), "radix16")), 255u);
            }},
        {"id_str", nullptr, "text", 0, false,
            [](LinkFixture& f) { *valueIn<string>(slotNamed(f.source.get(), "name"), f.src()) = "ether1"; },
            [](LinkFixture& f) {
                // No source field is given, so the text has to be the object's name, taken from
                // its nameval field.
                EXPECT_EQ(text(*valueIn<string>(slotNamed(f.target.get(), "text"), f.dst())), "ether1");
            }},
        // Through the texts: decimal 31 read as hexadecimal text "1f".
        {nullptr, "n", "radix16", 0, false,
            [](LinkFixture& f) { *valueIn<uint32_t>(slotNamed(f.source.get(), "n"), f.src()) = 31; },
            [](LinkFixture& f) {
                // The number prints as the digits "31", and the target reads them in base 16: 3 *
                // 16 + 1 = 49, which is 0x31. Copying the number would have given 31.
                EXPECT_EQ(valueOf(f.to.get(), slotNamed(f.target.get(), "radix16")), 0x31u);
            }},
        // Without a source field, the object's id.
        {nullptr, nullptr, "n", 0, false, [](LinkFixture& f) { f.from->setID(12); },
            [](LinkFixture& f) { EXPECT_EQ(valueOf(f.to.get(), slotNamed(f.target.get(), "n")), 12u); }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "identity");
        LinkFixture f;
        if (c.before)
            c.before(f);
        // A null name picks the shared conversion, and any other is created by name with the
        // constant and the byte mark. The three zeros are field ids, which none of these
        // conversions use.
        Reference<Conversion> conv(
            c.name ? createConversion(c.name, c.value, c.asByte, 0, 0, 0) : identityConversion());
        ASSERT_TRUE(conv);
        Slot* src = c.src ? slotNamed(f.source.get(), c.src) : nullptr;
        // The order is source field, source object, target field, target object. The field may be
        // null on the source side.
        conv->convert(src, f.src(), slotNamed(f.target.get(), c.dst), f.dst());
        c.check(f);
    }
    // A name the table does not know gives null, not the identity conversion.
    EXPECT_EQ(createConversion("u32_string", 0, false, 0, 0, 0), nullptr);
}

// Stands in for a network field: two u32 values, address then mask.
class PairSlot : public AEditableSlot {
public:
    // The member type is passed in, so the same class also serves as a plain four-byte number
    // field in the test below.
    PairSlot(char const* n, member_type* t) : type(t) { setName(n); }
    // The member is made from the current offset at each call, so the offset has to be set before
    // the slot is used.
    member getMbr() override { return member(uint32_t(offset), type); }
    member_type* type;
};

class ArraySlot : public AEditableSlot {
public:
    member getMbr() override { return member(uint32_t(offset), mbr_type_Array()); }
};

TEST(Links, NetworksFromNumbersListsAndPackedObjects)
{
    // A record laid out by hand in place of a described type; the slots below point into it by
    // offsetof(). Reordering the fields is harmless as long as the slots keep using it.
    struct Record {
        uint32_t head[2];
        uint32_t number;
        uint32_t pad;
        Array list;
        uint32_t network[2];
    };
    ArraySlot list;
    list.offset = offsetof(Record, list);
    AEditableSlot* number = new PairSlot("n", mbr_type_generic(4));
    number->offset = offsetof(Record, number);
    // Takes ownership of the slot made above, while the raw pointer stays in use for choosing the
    // source and as a target further down.
    std::unique_ptr<AEditableSlot> keepNumber(number);
    PairSlot network("net", mbr_type_NumberPair());
    network.offset = offsetof(Record, network);
    // A number becomes an address with a full mask, except 0, which gives an empty network. From a
    // list the first element is the address and the second the mask: {9} gives mask 0, and in {9,
    // 8, 7} the 7 is ignored.
    struct Case {
        char const* conversion;
        uint32_t number;
        std::vector<uint32_t> list;
        uint32_t address, mask;
    } const cases[] = {
        {"u32_network", 0, {}, 0, 0},
        {"u32_network", 10, {}, 10, 0xFFFFFFFF},
        {"u32_vector_u32pair", 0, {9}, 9, 0},
        {"u32_vector_u32pair", 0, {9, 8, 7}, 9, 8},
        {"u32_vector_u32pair", 0, {}, 0, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.conversion);
        Record from {}, to {};
        from.number = c.number;
        for (uint32_t v : c.list)
            from.list.push_back(v);
        // Both halves start with a value no case expects, so a conversion that wrote nothing for
        // an empty source would fail.
        to.network[0] = to.network[1] = 0x55;
        Reference<Conversion> conv(createConversion(c.conversion, 0, false, 0, 0, 0));
        // strcmp() is 0 on a match, so the list is the source for every conversion in the table
        // but u32_network, which reads the number.
        Slot* src = strcmp(c.conversion, "u32_network") ? static_cast<Slot*>(&list) : number;
        conv->convert(src, &from, &network, &to);
        EXPECT_EQ(to.network[0], c.address);
        EXPECT_EQ(to.network[1], c.mask);
    }
    // A list's first element into a number; none gives 0.
    Record from {}, to {};
    // The 5 has to be overwritten: an empty list stores 0 and does not leave the target alone.
    to.number = 5;
    Reference<Conversion> first(createConversion("u32vector_u32", 0, false, 0, 0, 0));
    first->convert(&list, &from, number, &to);
    EXPECT_EQ(to.number, 0u);
    from.list.push_back(77);
    first->convert(&list, &from, number, &to);
    EXPECT_EQ(to.number, 77u);
}

TEST(Links, NetworksFromThePackedSourceObject)
{
    // The ids u10 and u11 are the fields the conversions below look up as 0x10 and 0x11: the
    // digits of an id are hexadecimal.
    std::unique_ptr<CType> type =
        readType("{name:'R',c:[{type:'number',name:'a',id:'u10'},{type:'number',name:'m',id:'u11'}]}");
    Reference<IObject> o(type->createObject());
    *valueIn<uint32_t>(type->slots[0], o.get()) = 0x0A000000;
    *valueIn<uint32_t>(type->slots[1], o.get()) = 0xFF000000;
    PairSlot network("net", mbr_type_NumberPair());
    // With offset 0 the slot writes straight into the bare array that is passed as the target
    // object.
    network.offset = 0;
    uint32_t out[2] = {1, 1};
    // The source slot is null, so the whole object is packed through its type and the address and
    // mask are picked from the message by these two ids.
    Reference<Conversion> any(createConversion("any_network", 0, false, 0x10, 0x11, 0));
    any->convert(nullptr, o.get(), &network, out);
    EXPECT_EQ(out[0], 0x0A000000u);
    EXPECT_EQ(out[1], 0xFF000000u);
    // Without the message array the network is empty.
    Reference<Conversion> multi(createConversion("multi_network", 0, false, 0x10, 0x11, 0x12));
    // The array still holds the network from the conversion before, so zeros here show that it was
    // cleared and not just left unwritten.
    multi->convert(nullptr, o.get(), &network, out);
    EXPECT_EQ(out[0], 0u);
    EXPECT_EQ(out[1], 0u);
}

}  // namespace
