// The kinds that hold objects of a type of their own: an embedded object,
// a table with a detail form and a number list read as records; and every
// kind name of the factory's table built through the factory.
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "api/object/object.h"
#include "api/packer/packer.h"
#include "core/listener.h"
#include "core/message.h"
#include "gen/slots/grids.h"
#include "gen/slots/factory.h"
#include "gen/slots/structured.h"
#include "gen/type/containers.h"
#include "gen/type/packer.h"
#include "gen/type/type.h"
#include "tests/gen/described_type.h"
#include "tests/gen/kind_elements.h"
#include "tests/gen/parsed.h"

namespace {

using zq::fieldKey;

// The size goes along with the pointer, so a value with a zero byte inside is compared whole
// instead of being cut there.
std::string text(string const& s) { return std::string(s.c_str(), s.size()); }

// Takes the bracketed field list and wraps it in the "c" key, so the tests write the fields and no
// outer keys.
std::unique_ptr<CType> readType(std::string const& list) { return readDescribedType("{c:" + list + "}"); }

// Finds the field through the object's own type, so it serves embedded objects and table rows as
// well as outer ones. A missing type or field gives a marker text, which fails the comparison in
// the test instead of reading through null.
std::string fieldText(IObject* object, char const* name)
{
    CType* type = typeOf(object);
    Slot* s = type ? type->slot(name) : nullptr;
    return s ? text(s->valueText(object)) : std::string("<no field>");
}

// Every kind the factory names builds from an element with the keys its
// kind cannot do without; none stops as not built.
TEST(KindTable, EveryKindNameBuildsThroughTheFactory)
{
    unsigned built = 0;
    // The name table is walked by index until slotKindName() gives null, so a kind added to the
    // table is tried here without a change to the loop.
    for (size_t i = 0; char const* name = slotKindName(i); ++i) {
        SCOPED_TRACE(name);
        Parsed p(kindElement(name, "f"));
        SlotCondition* condition = nullptr;
        // A kind comes back either as the returned slot or, for "cond", through the second
        // argument. The test owns both: the slot by unique_ptr, the condition by the delete below.
        std::unique_ptr<Slot> slot(createSlotFromNode(p.root, &condition));
        if (!strcmp(name, "cond")) {
            EXPECT_NE(condition, nullptr);
            delete condition;
        } else if (!strcmp(name, "networkmap")) {
            // This name is in the table, yet the factory is expected to give no slot for it, so it
            // is not counted as built.
            EXPECT_EQ(slot, nullptr);
        } else {
            EXPECT_NE(slot, nullptr);
            built += slot ? 1 : 0;
        }
    }
    // With an empty name table the loop would check nothing and still pass; this catches that.
    EXPECT_GT(built, 0u);
}

// Ends without the element's closing brace, so callers can put keys before it. The ids 2 and 3
// stay clear of the outer 1 and 4, because inline fields share one message with the outer object's
// own.
std::string const kObjectFields =
    "c:[{type:'number',name:'port',id:'u2'},{type:'string',name:'host',id:'s3'}]";

TEST(EmbeddedObject, FieldsTravelInlineOrAsOneNestedMessage)
{
    struct Case {
        char const* id;  // the "id" key, or empty
        bool nested;
    } const cases[] = {{"", false}, {"id:'m4',", true}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.id);
        auto type = readType(std::string("[{type:'string',name:'name',id:'s1'},{type:'object',name:'peer',") +
            c.id + kObjectFields + "}]");
        auto* peer = static_cast<SObject*>(type->slot("peer"));
        ASSERT_NE(peer, nullptr);
        Reference<IObject> o(type->createObject());
        // The embedded object lies behind the outer one and has a type of its own, which the slot
        // keeps as item. Later checks read it directly through this pointer.
        IObject* inner = peer->objectIn(o.get());
        ASSERT_NE(inner, nullptr);
        EXPECT_EQ(typeOf(inner), peer->item);

        // The same two fields serve both cases: set as a message under key 4 when nested, or
        // merged beside the name when inline.
        zq::message fields;
        fields.setU32(fieldKey(2, zq::U32Type), 8291);
        fields.setString(fieldKey(3, zq::StringType), string("gw.example"));
        zq::message in;
        in.setString(fieldKey(1, zq::StringType), string("uplink"));
        if (c.nested)
            in.setMessage(fieldKey(4, zq::MessageType), fields);
        else
            in.merge(fields);
        type->packer->unpack(in, o.get());
        EXPECT_EQ(fieldText(inner, "port"), "8291");
        EXPECT_EQ(fieldText(inner, "host"), "gw.example");
        // The object's text is its fields' texts in order, joined by a comma and a space.
        EXPECT_EQ(text(peer->valueText(o.get())), "8291, gw.example");

        zq::message out;
        type->packer->pack(out, o.get());
        // Picks the message in which the inner fields are expected after packing, so the two
        // checks below hold for both forms.
        zq::message carried = c.nested ? zq::message(out.getMessageRef(fieldKey(4, zq::MessageType))) : out;
        EXPECT_EQ(carried.getU32(fieldKey(2, zq::U32Type)), 8291u);
        EXPECT_EQ(text(carried.getString(fieldKey(3, zq::StringType))), "gw.example");
        EXPECT_EQ(text(out.getString(fieldKey(1, zq::StringType))), "uplink");
        if (c.nested) {
            EXPECT_FALSE(out.hasU32(fieldKey(2, zq::U32Type))) << "the inner fields left their message";
            EXPECT_TRUE(peer->packer->has(out));
            // Erasing takes the nested message out and lists one key in the SYS_ERASE array, which
            // is how the message tells of a removed field.
            peer->packer->erase(out);
            EXPECT_FALSE(out.hasScalar(fieldKey(4, zq::MessageType)));
            EXPECT_EQ(out.getU32Array(SYS_ERASE.key()).size(), 1u);
        } else {
            // Without an id there is no single field to look for, so has() is false although the
            // inner fields 2 and 3 are in the message.
            EXPECT_FALSE(peer->packer->has(out));
        }
    }
}

TEST(EmbeddedObject, AnAbsentNestedMessageLeavesTheValuesAndOtherFieldsStay)
{
    auto type = readType("[{type:'object',name:'peer',id:'m4'," + kObjectFields + "}]");
    auto* peer = static_cast<SObject*>(type->slot("peer"));
    Reference<IObject> o(type->createObject());
    zq::message nested;
    nested.setU32(fieldKey(2, zq::U32Type), 22);
    zq::message in;
    in.setMessage(fieldKey(4, zq::MessageType), nested);
    type->packer->unpack(in, o.get());
    // An empty message holds no key 4, so the port unpacked just before has to stay 22 and not
    // fall back to 0.
    type->packer->unpack(zq::message(), o.get());
    EXPECT_EQ(fieldText(peer->objectIn(o.get()), "port"), "22");

    // A field of the nested message the type does not know is packed along.
    zq::message out;
    // The target already holds a nested message under key 4. Packing has to add to it: field 9
    // keeps its 5 and field 2 gains the object's 22. Replacing the message would lose the 5.
    zq::message existing;
    existing.setU32(fieldKey(9, zq::U32Type), 5);
    out.setMessage(fieldKey(4, zq::MessageType), existing);
    type->packer->pack(out, o.get());
    zq::message carried(out.getMessageRef(fieldKey(4, zq::MessageType)));
    EXPECT_EQ(carried.getU32(fieldKey(9, zq::U32Type)), 5u);
    EXPECT_EQ(carried.getU32(fieldKey(2, zq::U32Type)), 22u);
}

class Counter : public EventListener {
public:
    void invoke(IEvent*) override { ++count; }
    int count = 0;
};

TEST(EmbeddedObject, ObserversHearOfUnpackingAndCopiesOwnTheirObjects)
{
    auto type = readType("[{type:'object',name:'peer'," + kObjectFields + "}]");
    auto* peer = static_cast<SObject*>(type->slot("peer"));
    Reference<IObject> a(type->createObject());
    Reference<IObject> b(type->createObject());
    IObject* innerA = peer->objectIn(a.get());
    IObject* innerB = peer->objectIn(b.get());
    ASSERT_NE(innerA, innerB);
    // Observers are registered with the embedded object's owner, so without one the next steps
    // could not run.
    ASSERT_NE(innerA->getOwner(), nullptr);

    Reference<Counter> heard(new Counter);
    innerA->getOwner()->addObserver(innerA, heard.get());
    zq::message in;
    in.setU32(fieldKey(2, zq::U32Type), 443);
    in.setString(fieldKey(3, zq::StringType), string("a"));
    type->packer->unpack(in, a.get());
    // Two fields changed in this unpack, yet the observer hears once: the notice is for the
    // object, not for a field.
    EXPECT_EQ(heard->count, 1);
    innerA->getOwner()->removeObserver(innerA, heard.get());

    // The destination comes first and the source second; the values go from a to b.
    peer->copy(b.get(), a.get());
    EXPECT_EQ(peer->objectIn(b.get()), innerB) << "a copy shares no embedded object";
    EXPECT_EQ(fieldText(innerB, "port"), "443");
    EXPECT_EQ(fieldText(innerB, "host"), "a");
    // The copy is of values: changing one leaves the other.
    zq::message again;
    again.setString(fieldKey(3, zq::StringType), string("changed"));
    type->packer->unpack(again, a.get());
    EXPECT_EQ(fieldText(innerB, "host"), "a");
}

TEST(EmbeddedObject, TheEmbeddedTypeFindsItsFieldsAndTakesTheOuterPath)
{
    auto type = readType("[{type:'object',name:'peer'," + kObjectFields + "}]");
    auto* peer = static_cast<SObject*>(type->slot("peer"));
    // The lookup hands out the item type's own slot, the same pointer and not a copy, and null for
    // an unknown name.
    EXPECT_EQ(peer->findSubSlot("host"), peer->item->slot("host"));
    EXPECT_EQ(peer->findSubSlot("nothing"), nullptr);
    ASSERT_NE(peer->item->getPath(), nullptr);
    // The object element has no path key, so these numbers are the ones its item takes from the
    // outer type.
    EXPECT_EQ(peer->item->getPath()[0], 7u);
    EXPECT_EQ(peer->item->getPath()[1], 2u);
    Reference<IObject> o(type->createObject());
    EXPECT_EQ(peer->subRecord(o.get()), peer->objectIn(o.get()));
}

TEST(TableKind, ReadsItsListAndDetailAndReservesNothing)
{
    // A type with the same number and no table. Equal record sizes below show that the table takes
    // no room in the object.
    auto plain = readType("[{type:'number',name:'n',id:'u1'}]");
    auto type = readType("[{type:'number',name:'n',id:'u1'},{type:'table',name:'leases',path:[44,3,1],"
                         "c:[{type:'string',name:'mac',id:'s1'},{type:'number',name:'expires',id:'u2'}],"
                         "views:[{type:'string',name:'comment',id:'s3'}]}]");
    EXPECT_EQ(type->recordSize, plain->recordSize);
    auto* table = static_cast<STable*>(type->slot("leases"));
    ASSERT_NE(table, nullptr);
    ASSERT_NE(table->list->getPath(), nullptr);
    std::vector<uint32_t> path;
    // A path ends with 0xFFFFFFFF, which is left out of the collected numbers.
    for (uint32_t const* at = table->list->getPath(); *at != 0xFFFFFFFF; ++at)
        path.push_back(*at);
    EXPECT_EQ(path, (std::vector<uint32_t> {44, 3, 1}));
    ASSERT_NE(table->detail->getPath(), nullptr);
    EXPECT_EQ(table->detail->getPath()[2], 1u);
    EXPECT_NE(table->list->slot("mac"), nullptr);
    EXPECT_NE(table->list->slot("expires"), nullptr);
    EXPECT_NE(table->detail->slot("comment"), nullptr);
    // The detail's extra field must not turn up among the list's columns.
    EXPECT_EQ(table->list->slot("comment"), nullptr);
    EXPECT_NE(table->list->packer, nullptr);
    EXPECT_NE(table->detail->packer, nullptr);
    // Rows of the list are objects of the columns' type.
    Reference<IObject> row(table->list->create());
    zq::message in;
    in.setString(fieldKey(1, zq::StringType), string("02:00:00:00:00:01"));
    // The row is unpacked through the packer it brings along, which has to know the columns' ids.
    row->getPacker()->unpack(in, row.get());
    EXPECT_EQ(fieldText(row.get(), "mac"), "02:00:00:00:00:01");
}

TEST(NumberTable, TheListsBytesAreReadAsRecordsOfTheColumns)
{
    struct Case {
        char const* columns;
        std::vector<uint32_t> numbers;
        // Per row: the bytes used up to its end, then its columns' texts.
        std::vector<std::pair<uint32_t, std::vector<std::string>>> rows;
    } const cases[] = {
        // An 8-byte record over 12 bytes: a whole row, then a partial one.
        {"[{type:'number',name:'a'},{type:'number',name:'b'}]", {5, 6, 7},
            {{8, {"5", "6"}}, {12, {"7", "0"}}}},
        {"[{type:'number',name:'a'},{type:'number',name:'b'}]", {1, 2, 3, 4},
            {{8, {"1", "2"}}, {16, {"3", "4"}}}},
        {"[{type:'number',name:'a'},{type:'number',name:'b'}]", {}, {}},
        // No value bytes: no rows, however long the list.
        {"[]", {1, 2, 3}, {}},
        // Values that own memory never come from bytes.
        {"[{type:'string',name:'a'}]", {1, 2}, {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.columns);
        auto type = readType(std::string("[{type:'numbertable',name:'t',id:'U5',c:") + c.columns + "}]");
        auto* table = static_cast<SNumberTable*>(type->slot("t"));
        ASSERT_NE(table, nullptr);
        Reference<IObject> o(type->createObject());
        zq::message in;
        vector<unsigned> numbers;
        for (uint32_t n : c.numbers)
            numbers.push_back(n);
        in.setU32Array(fieldKey(5, zq::U32ArrayType), numbers);
        type->packer->unpack(in, o.get());
        vector<SNumberTable::Row> rows = table->rows(o.get());
        // Stops on a wrong row count, since the loop below uses the same index for the expected
        // rows.
        ASSERT_EQ(rows.size(), c.rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            // The end counts bytes from the start of the list. Three numbers are 12 bytes, so with
            // 8-byte records the rows end at 8 and 12, not 16, and the missing column of the
            // second row reads as 0.
            EXPECT_EQ(rows[i].end, c.rows[i].first);
            // Expected rows may hold at most two texts, as there are two column names to look up.
            char const* names[] = {"a", "b"};
            for (size_t k = 0; k < c.rows[i].second.size(); ++k)
                EXPECT_EQ(fieldText(rows[i].object.get(), names[k]), c.rows[i].second[k]) << i << "/" << k;
        }
    }
}

}  // namespace
