// The number kinds: what each reads, asks of the record, starts with, packs
// and shows; the keys whose order matters; the descriptions that stop.
#include "gen/slots/numbers.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "api/object/object.h"
#include "api/packer/packer.h"
#include "core/convert/convertor.h"
#include "core/convert/number.h"
#include "core/message.h"
#include "gen/type/containers.h"
#include "gen/type/packer.h"
#include "gen/type/slot.h"
#include "gen/type/type.h"
#include "tests/gen/describe_stop.h"
#include "tests/gen/parsed.h"
#include "tests/support/source_root.h"

namespace {

// One slot realized alone: its value lies at offset 8 of an 8-byte aligned
// buffer, constructed when the slot asks for it.
struct Alone : SlotMaster {
    // realize() calls back into addMember(), which sets the size and the flags; only then can the
    // buffer be sized and the value constructed. The members' initial values are set before this
    // body runs and so do not overwrite what the callback stored.
    explicit Alone(Slot* slot) : slot(slot)
    {
        slot->realize(this);
        // One word lies before the value and the rest covers its size rounded up: a size of 12
        // gives 3 words, 24 bytes, of which 20 are needed. The zeros are the starting value of
        // slots that ask for no construction.
        bytes.assign(2 + size / 8, 0);
        if (construct)
            slot->ctor(data());
    }
    ~Alone()
    {
        if (destruct)
            slot->dtor(data());
    }
    // The offset is stored in the slot itself. As it is 8 each time, several Alone objects can
    // share one slot, and slot->copy() works between them.
    void addMember(Slot* s, uint32_t n, bool c, bool d) override
    {
        s->offset = 8;
        size = n;
        construct = c;
        destruct = d;
    }
    void* data() { return bytes.data(); }
    // Packers work on the value, while the slot's own methods take the start of the record and add
    // the offset themselves. Mixing up data() and value() would be off by 8 bytes.
    void* value() { return reinterpret_cast<char*>(bytes.data()) + 8; }
    // Unchecked: T has to be the type the slot really stores.
    template <class T> T& at() { return *static_cast<T*>(value()); }
    std::string text() { return std::string(slot->valueText(data()).c_str()); }
    // Needs a slot with a packer, so tests of descriptions without an id check for one first.
    void read(zq::message const& msg) { slot->packer->unpack(msg, value()); }

    // Not owned. The slot has to outlive this object, whose destructor still calls dtor() on it.
    Slot* slot;
    uint32_t size = 0;
    bool construct = false;
    bool destruct = false;
    std::vector<uint64_t> bytes;
};

// A plain function pointer is enough, as the lambdas in the table capture nothing.
typedef void (*Fill)(zq::message& msg);

// The place in the map is the bit number: read is bit 0, write bit 1 and admin bit 3. Bit 2 has an
// empty name.
constexpr char kBits[] = "values:{type:'static',map:['read','write','','admin']}";

TEST(NumberKinds, EachKindReadsStoresPacksAndShowsItsValue)
{
    // Each row follows one kind through its life: storage asked for, text of a new value, the
    // fields a device sends, and the text after reading them.
    struct Case {
        std::string element;
        uint32_t size;
        bool construct;
        int align;
        char const* start;  // text of a new value
        Fill fill;          // the device's fields
        char const* shown;  // text once they are read
    } const cases[] = {
        {"{type:'number',id:'u3',def:7}", 4, true, 1, "7", [](zq::message& m) { m.set(zq::u32_id(3), 42); },
            "42"},
        {"{type:'integer',id:'u3'}", 4, false, 1, "0",
            [](zq::message& m) { m.set(zq::u32_id(3), uint32_t(-5)); }, "-5"},
        {"{type:'as',id:'u3'}", 4, false, 1, "0", [](zq::message& m) { m.set(zq::u32_id(3), 65000); },
            "65000"},
        {"{type:'decimal',id:'u3'}", 4, false, 1, "0", [](zq::message& m) { m.set(zq::u32_id(3), 1234567); },
            "1 234 567"},
        {"{type:'bytes',id:'u3'}", 4, false, 1, "0 B", [](zq::message& m) { m.set(zq::u32_id(3), 1536); },
            "1536 B"},
        {"{type:'kbytes',id:'u3'}", 4, false, 1, "0 KiB", [](zq::message& m) { m.set(zq::u32_id(3), 2048); },
            "2048 KiB"},
        {"{type:'unit',id:'u3'}", 4, false, 1, "0", [](zq::message& m) { m.set(zq::u32_id(3), 3000000); },
            "3M"},
        {"{type:'bitrate',id:'u3'}", 4, false, 1, "0 bps",
            [](zq::message& m) { m.set(zq::u32_id(3), 1500000); }, "1500.0 kbps"},
        // A default below "low" starts at "low" (-50 and -20).
        {"{type:'fixedpoint',id:'u3',scale:100,def:0xFFFFFFCE,low:0xFFFFFFEC}", 4, true, 1, "-0.20",
            [](zq::message& m) { m.set(zq::u32_id(3), 12345); }, "123.45"},
        // Without defaults a range starts as the whole range.
        {"{type:'numberrange',id:'u3',highid:'u4',min:1,max:100}", 8, true, 1, "1-100",
            [](zq::message& m) {
                // The id carries the lower end and highid the upper one.
                m.set(zq::u32_id(3), 5);
                m.set(zq::u32_id(4), 9);
            },
            "5-9"},
        {"{type:'numberrange',id:'u3',highid:'u4',deflow:5,defhigh:3,max:100}", 8, true, 1, "0-100",
            [](zq::message& m) {
                // The defaults in this row are the wrong way round, 5 to 3, and are dropped for
                // the whole range, which starts at 0 as no min is given. Two equal ends are shown
                // as the single number 7.
                m.set(zq::u32_id(3), 7);
                m.set(zq::u32_id(4), 7);
            },
            "7"},
        {"{type:'community',id:'u3',highid:'u4'}", 8, true, 1, "0:4294967295",
            [](zq::message& m) {
                // This value is the well-known community NO_EXPORT, which is shown by its name and
                // not as a pair of numbers.
                m.set(zq::u32_id(3), 0xFFFFFF01);
                m.set(zq::u32_id(4), 0);
            },
            "no export"},
        {"{type:'community',id:'u3',highid:'u4'}", 8, true, 1, "0:4294967295",
            [](zq::message& m) {
                m.set(zq::u32_id(3), 65000);
                m.set(zq::u32_id(4), 100);
            },
            "65000:100"},
        {"{type:'integerrange',id:'u3',idhigh:'u4',low:0xFFFFFFF6,high:10}", 8, true, 1, "-10..10",
            [](zq::message& m) {
                // Negative ends travel as unsigned words in two's complement, as do the limits in
                // the description: 0xFFFFFFF6 is -10.
                m.set(zq::u32_id(3), uint32_t(-3));
                m.set(zq::u32_id(4), 4);
            },
            "-3..4"},
        {"{type:'numberlist',id:'U5',def:[1,2]}", sizeof(Array), true, 1, "1,2",
            [](zq::message& m) {
                m.set(zq::u32_array_id(5), vector<unsigned> {7, 8, 9});
            },
            "7,8,9"},
        {"{type:'numberrangelist',id:'U5'}", sizeof(RangeList), true, 1, "",
            [](zq::message& m) {
                // The list holds pairs of lower and upper end, so four words are two ranges: 1 to
                // 5, and 7 to 7, which is shown as 7 alone.
                m.set(zq::u32_array_id(5), vector<unsigned> {1, 5, 7, 7});
            },
            "1-5,7"},
        {std::string("{type:'set',id:'u3',maskid:'u4',") + kBits + "}", 8, false, -1, "",
            [](zq::message& m) {
                // 0x9 has bits 0 and 3 on, read and admin. The mask field names the bits that are
                // off, 0x6.
                m.set(zq::u32_id(3), 0x9);
                m.set(zq::u32_id(4), 0x6);
            },
            "read admin"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.element);
        auto slot = makeSlot(c.element);
        ASSERT_TRUE(slot);
        ASSERT_TRUE(slot->packer);
        // Declared after the slot and so destroyed before it, as its destructor requires.
        Alone in(slot.get());
        EXPECT_EQ(in.size, c.size);
        // Columns and filters find the value where the record keeps it.
        member m = slot->getMbr();
        EXPECT_EQ(m.offset, uint32_t(slot->offset));
        ASSERT_TRUE(m.type);
        EXPECT_EQ(m.type->size, c.size);
        EXPECT_EQ(in.construct, c.construct);
        EXPECT_EQ(static_cast<ATextSlot*>(slot.get())->alignment(), c.align);
        EXPECT_EQ(in.text(), c.start);
        zq::message wire;
        c.fill(wire);
        in.read(wire);
        EXPECT_EQ(in.text(), c.shown);

        // What is packed reads back the same, in a record of its own.
        zq::message out;
        slot->packer->pack(out, in.value());
        // The packed message must agree with the device's fields, so a lost or altered value shows
        // up here before anything is read back.
        EXPECT_TRUE(out.matches(wire));
        Alone again(slot.get());
        again.read(out);
        EXPECT_EQ(again.text(), c.shown);
        // A copy stands on its own: the source may go first.
        {
            Alone copy(slot.get());
            // The target is already a constructed value when copy() runs, which matters for the
            // kinds that own an array.
            slot->copy(copy.data(), in.data());
            EXPECT_EQ(copy.text(), c.shown);
        }
    }
}

TEST(NumberKinds, KeysWhoseOrderMatters)
{
    // The def and optval columns show how the keys combine: optval follows def unless it is given,
    // in either order of the two keys, and a min of 4 alone lifts both from 0 to 4.
    struct Case {
        char const* element;
        uint32_t field;  // u32 field 0x1f read
        uint32_t value;  // stored
        uint32_t def;
        uint32_t optval;
    } const cases[] = {
        {"{type:'number',optval:5,def:7}", 0, 0, 7, 5},
        {"{type:'number',def:7,optval:5}", 0, 0, 7, 5},
        {"{type:'number',def:7}", 0, 0, 7, 7},
        // The scale after the id still applies to it.
        {"{type:'number',id:'u1f',scale:1000}", 3, 3000, 0, 0},
        {"{type:'number',min:4}", 0, 0, 4, 4},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.element);
        auto slot = makeSlot(c.element);
        Alone in(slot.get());
        auto* number = static_cast<SNumber*>(slot.get());
        EXPECT_EQ(number->def, c.def);
        EXPECT_EQ(number->optval, c.optval);
        // A new value starts as def and not as optval, which the first two rows tell apart with 7
        // and 5.
        EXPECT_EQ(in.at<uint32_t>(), c.def);
        // Only the row with an id has a packer. It reads 3 and stores 3 times 1000.
        if (slot->packer) {
            zq::message wire;
            // The digits of an id in a description are hexadecimal, so 'u1f' is field 0x1f.
            wire.set(zq::u32_id(0x1f), c.field);
            in.read(wire);
            EXPECT_EQ(in.at<uint32_t>(), c.value);
        }
    }
    // No "def" and no "min": nothing to construct.
    auto bare = makeSlot("{type:'number'}");
    EXPECT_FALSE(Alone(bare.get()).construct);
}

TEST(NumberKinds, SetPacksTheComplementWithoutAMaskAndLaysOutInColumns)
{
    auto plain = makeSlot(std::string("{type:'set',id:'u3',def:2,") + kBits + "}");
    Alone in(plain.get());
    // Because of def:2. The set without a def in the first table asks for no construction.
    EXPECT_TRUE(in.construct);
    EXPECT_EQ(in.text(), "write");
    // The second number holds the bits that are off. With no mask field it is the complement of
    // the first, both for the default and for a value that was read.
    EXPECT_EQ(in.at<NumberPair>().second, ~2u);
    zq::message wire;
    wire.set(zq::u32_id(3), 0x8);
    in.read(wire);
    EXPECT_EQ(in.at<NumberPair>().second, ~8u);
    zq::message out;
    plain->packer->pack(out, in.value());
    EXPECT_EQ(out.get(zq::u32_id(3)), 8u);
    // The complement is kept in the record only and is not sent.
    EXPECT_FALSE(out.has(zq::u32_id(4)));

    // Two columns unless compact makes it 0. compact:0 gives 2 even after small:1, and an explicit
    // columns:3 is not undone by the compact:1 that follows it.
    struct Case {
        std::string element;
        int32_t columns;
    } const layouts[] = {
        {std::string("{type:'set',") + kBits + "}", 2},
        {std::string("{type:'set',compact:1,") + kBits + "}", 0},
        {std::string("{type:'set',small:1,compact:0,") + kBits + "}", 2},
        {std::string("{type:'set',columns:3,compact:1,") + kBits + "}", 3},
    };
    for (Case const& c : layouts) {
        SCOPED_TRACE(c.element);
        auto slot = makeSlot(c.element);
        EXPECT_EQ(static_cast<SSet*>(slot.get())->columns, c.columns);
    }
}

TEST(NumberKinds, PairAndListKindsWithOneFieldIdGetNoPacker)
{
    // The pairs lack one of their two ids, or have a list id ('U4') where a single number belongs;
    // the lists have a single number's id ('u3') where an array belongs. These descriptions do not
    // stop the program, the slot merely stays without a packer.
    char const* elements[] = {
        "{type:'numberrange',id:'u3'}",
        "{type:'community',highid:'u4'}",
        "{type:'integerrange',id:'u3',idhigh:'U4'}",
        "{type:'numberlist',id:'u3'}",
        "{type:'numberrangelist',id:'u3'}",
    };
    for (char const* e : elements) {
        SCOPED_TRACE(e);
        EXPECT_EQ(makeSlot(e)->packer, nullptr);
    }
}

TEST(NumberKinds, DescriptionsThatStop)
{
    // The first two rows use the same description and look for different parts of its message. The
    // slot's name is in the texts, so that the description at fault can be found.
    StopCase const cases[] = {
        {"{type:'set',name:'rights'}", "ERROR: sset rights has no enum!\n"},
        {"{type:'set',name:'rights'}", "has no enum!\nASSERT in gen/slots:3920\n"},
        // Scales divide values on their way back: 0 is never taken.
        {"{type:'number',name:'speed',scale:0}", "scale of 0 in speed"},
        {"{type:'fixedpoint',name:'load',scale:0}", "scale of 0 in load"},
    };
    expectStops("slot", cases);
}

// Reads a whole file below the source root, byte for byte. A file that cannot be opened gives an
// empty string and no error here.
std::string sourceFile(std::string const& relative)
{
    std::ifstream in(sourceRoot() + "/" + relative, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The child at a position counted from 0. A null node or too few children give null, so calls can
// be nested without a check between them.
JSNode const* child(JSNode const* node, unsigned index)
{
    JSNode const* c = node ? node->firstChild() : nullptr;
    while (c && index--)
        c = c->next;
    return c;
}

// The simulator's rows as the messages it sends: "u32:3" and "u32[]:0x11"
// keys (hexadecimal or decimal numbers) and "string:1".
zq::message rowMessage(JSNode const* row)
{
    zq::message m;
    for (JSNode const* f = row->firstChild(); f; f = f->next) {
        std::string key(f->key);
        size_t colon = key.find(':');
        // Base 0 lets strtoul choose by prefix: "0x11" is 17 and so is "17", but a leading 0 alone
        // would make the number octal.
        unsigned number = unsigned(strtoul(key.c_str() + colon + 1, nullptr, 0));
        std::string kind = key.substr(0, colon);
        if (kind == "u32") {
            m.set(zq::u32_id(number), f->intValue(0));
        } else if (kind == "string") {
            m.set(zq::string_id(number), string(f->stringValue()));
        } else if (kind == "u32[]") {
            // The elements are gathered in order, since range lists depend on which number comes
            // first. Kinds other than the three handled here are left out of the message.
            vector<unsigned> list;
            for (JSNode const* e = f->firstChild(); e; e = e->next)
                list.push_back(e->intValue(0));
            m.set(zq::u32_array_id(number), list);
        }
    }
    return m;
}

// The simulator's description of BGP peers over the rows of its model: what
// each column shows.
TEST(NumberKinds, TheSimulatorsPeersShowTheirValues)
{
    Parsed services(sourceFile("tools/devsim/descriptions/numbers.txt"));
    // The first entry of the file has its children under "c", and the first of those describes the
    // container.
    JSNode const* mapNode = child(child(services.root, 0)->member("c"), 0);
    ASSERT_TRUE(mapNode);
    std::unique_ptr<CType> type(createContainer(mapNode));
    ASSERT_TRUE(type);
    type->resolve();

    // The model is JSON; the description reader quotes keys with apostrophes.
    std::string json = sourceFile("tools/devsim/descriptions/model.json");
    // Every quotation mark in the file is replaced, so texts in the model must not contain
    // apostrophes: one would end its text early.
    for (char& c : json)
        if (c == '"')
            c = '\'';
    Parsed model(json);
    // Points into the parsed tree, so the model has to stay alive until the rows have been read.
    JSNode const* rows = nullptr;
    for (JSNode const* t = model.root->member("tables")->firstChild(); t; t = t->next)
        if (t->member("name")->isString("bgp-peers"))
            rows = t->member("rows");
    ASSERT_TRUE(rows);

    // One text for each of the model's two rows, in the model's order.
    struct Shown {
        char const* column;
        char const* rows[2];
    } const shown[] = {
        {"remote-as", {"65000", "4200000000"}},
        {"community", {"no export", "65000:100"}},
        {"max-prefixes", {"5000", "1000"}},
        {"pref-adjust", {"-5", "0"}},
        {"load", {"42.50", "100.00"}},
        {"prefixes", {"1 234 567", "0"}},
        {"rx-bytes", {"1536 B", "0 B"}},
        {"buffer", {"2048 KiB", "0 KiB"}},
        {"routes-limit", {"3M", "0"}},
        {"rate", {"1500.0 kbps", "0 bps"}},
        {"ports", {"179", "1024-65535"}},
        {"metric", {"-10..20", "0"}},
        {"vlans", {"10,20,30", ""}},
        {"allowed", {"1-5,7", ""}},
        {"caps", {"ipv4 ipv6", "ipv6 multicast"}},
    };
    // The references keep the objects alive for the comparison below. Declared after the type, the
    // vector is also destroyed before it.
    std::vector<Reference<IObject>> objects;
    for (JSNode const* row = rows->firstChild(); row; row = row->next) {
        objects.push_back(type->createObject());
        // The type's packer fills a whole object at once, where the tests above read one slot at a
        // time.
        type->packer->unpack(rowMessage(row), objects.back().get());
    }
    // Has to stop the test: the index of an object is also used for the two expected texts, and a
    // third object would read past them.
    ASSERT_EQ(objects.size(), 2u);
    for (Shown const& s : shown) {
        Slot* slot = type->slot(s.column);
        ASSERT_TRUE(slot) << s.column;
        for (size_t i = 0; i < objects.size(); ++i)
            EXPECT_EQ(std::string(slot->valueText(objects[i].get()).c_str()), s.rows[i])
                << s.column << " " << i;
    }
}

}  // namespace
