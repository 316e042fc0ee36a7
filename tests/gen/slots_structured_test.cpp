// The structured kinds: unions chosen by a selector word, tuples, enumerated
// values and looked-up texts, laid out and packed through a real object type.
#include "gen/slots/structured.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "api/connection/connection.h"
#include "api/connection/looper.h"
#include "api/container/objectmap.h"
#include "api/object/object.h"
#include "core/message.h"
#include "core/msgnames.h"
#include "gen/reader.h"
#include "gen/slots/grids.h"
#include "gen/slots/layout.h"
#include "gen/slots/numbers.h"
#include "gen/slots/text.h"
#include "gen/type/packer.h"
#include "gen/type/type.h"
#include "tests/gen/describe_stop.h"
#include "tests/gen/parsed.h"
#include "tests/support/fake_link.h"
#include "tests/support/log_capture.h"
#include "tests/support/recording_proxy.h"
#include "tests/support/virtual_timers.h"

namespace {

// Types are built from brace text, laid out, and driven through real objects, with the
// expectations read from raw storage, shown text and message fields. A test parses a list into a
// type, creates an object, unpacks a hand-made message into it, reads values at the slots'
// offsets, and often packs the object into a second message to see which fields come out. The
// lookup tests also need a live object map, so a fixture sets up a connection with a recording
// proxy and plays the device that sends the map its notices. The last test covers descriptions
// that must be refused. The word array here is the path that readType gives its types.
uint32_t const kPath[] = {7, 2, 0xFFFFFFFF};

// Builds from pointer and size, so a text with a zero byte inside is compared whole instead of
// being cut there.
std::string text(string const& s) { return std::string(s.c_str(), s.size()); }

// A type read from the "c" list of text and resolved with a packer.
std::unique_ptr<CType> readType(std::string const& list)
{
    // The caller passes the list with its own square brackets. The order is fixed: the slots must
    // be read before resolve can tie them together and build the packer the tests use. The parsed
    // tree dies on return, so by then the type must hold what it needs.
    Parsed p("{c:" + list + "}");
    std::unique_ptr<CType> type(new CType);
    type->read(p.root);
    type->setPath(kPath);
    type->resolve();
    return type;
}

// Keeps a counted reference to a created object for the length of a test and opens its storage by
// slot. Slot offsets belong to one type, so use it only with slots of the type that created the
// object.
struct ObjectRef {
    Reference<IObject> object;
    explicit ObjectRef(IObject* o) : object(o) {}
    IObject* get() const { return object.get(); }
    // Adds the slot's byte offset to the object's address and views the result as T. Nothing
    // checks T: it must be the type the slot really stores, such as uint32_t for a number or
    // string for a text, or the test reads foreign bytes.
    template <class T> T& at(Slot* s)
    {
        return *reinterpret_cast<T*>(reinterpret_cast<char*>(get()) + s->offset);
    }
};

// The cast is unchecked, so T must be the kind the description gives that name. An unknown name
// stays null through the cast, which is why callers assert the result before using it.
template <class T> T* slotOf(CType* type, char const* name) { return static_cast<T*>(type->slot(name)); }

TEST(StructuredUnion, SelectorValuesAndTheDefault)
{
    // One union description per row with the selector numbers its members should get, in member
    // order. The last two rows differ in where a selector comes from: the one with id 'x1' has
    // none, while single:1 has one even without an id.
    struct Case {
        char const* element;
        std::vector<uint32_t> selectors;
        uint32_t def;
        bool hasSelector;
    } const cases[] = {
        // Without "def" the default is the number of members: none picked.
        {"{type:'union',id:'u1',c:[{type:'number',id:'u2'},{type:'number',id:'u3'},{type:'number',id:'u4'}]}",
            {0, 1, 2}, 3, true},
        // "mapping" runs out: the third member takes its own index.
        {"{type:'union',id:'u1',mapping:[5,7],c:[{type:'number',id:'u2'},{type:'number',id:'u3'},"
         "{type:'number',id:'u4'}]}",
            {5, 7, 2}, 3, true},
        // Elements that make nothing are skipped and take no mapping number.
        {"{type:'union',def:7,id:'b1',mapping:[4,5],c:[{type:'networkmap'},{type:'number',id:'u3'}]}", {4}, 7,
            true},
        {"{type:'union',id:'x1',c:[{type:'number',id:'u3'}]}", {0}, 1, false},
        {"{type:'union',single:1,c:[{type:'number',id:'u3'}]}", {0}, 1, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.element);
        auto type = readType(std::string("[") + c.element + "]");
        // The rows give the union no name, so it is fetched by position.
        auto* u = static_cast<SUnion*>(type->slots[0]);
        std::vector<uint32_t> got;
        for (StructMember const& m : u->members)
            got.push_back(m.selector);
        // In the row with 'networkmap' the list has one entry: the first element makes no member,
        // so the number 4 goes to u3 and 5 stays unused.
        EXPECT_EQ(got, c.selectors);
        EXPECT_EQ(u->def, c.def);
        EXPECT_EQ(u->hasSelector(), c.hasSelector);
        EXPECT_EQ(u->isPacked(), !c.hasSelector);
        // A new object starts with the default in its selector word. That word is read only where
        // the union has a selector, since otherwise there is no such word to look at.
        ObjectRef o(type->createObject());
        if (c.hasSelector)
            EXPECT_EQ(o.at<uint32_t>(u), c.def);
    }
}

// u1 selects: 5 a number (u2), 7 a string (s3), 2 a number (u4).
char const kMapped[] = "[{type:'union',name:'u',id:'u1',mapping:[5,7],c:[{type:'number',name:'a',id:'u2'},"
                       "{type:'string',name:'b',id:'s3'},{type:'number',name:'c',id:'u4'}]}]";

TEST(StructuredUnion, AMappedUnionPacksTheSelectedMembersFieldsOnly)
{
    // With mapping [5,7] the three members answer to 5, 7 and 2, the last by its own index.
    auto type = readType(kMapped);
    auto* u = slotOf<SUnion>(type.get(), "u");
    ASSERT_TRUE(u);
    ASSERT_EQ(u->members.size(), 3u);
    // The members are the union's, not fields of the type.
    EXPECT_EQ(type->slot("a"), nullptr);
    // Members cannot be found by name on the type, so their slots are taken from the union, in the
    // order of the description.
    Slot* a = u->members[0].slot;
    Slot* b = u->members[1].slot;
    Slot* cc = u->members[2].slot;
    // Only the union joins the type's packer; its members pack through it.
    ASSERT_EQ(type->packer->all.size(), 1u);
    EXPECT_EQ(type->packer->all[0], u);

    ObjectRef o(type->createObject());
    // The message carries the fields of two members, but selector 7 names the string one. So "lan"
    // is stored, while the 11 in field 2 is ignored and leaves that member at 0.
    zq::message in;
    in.set(zq::u32_id(1), 7u);
    in.set(zq::u32_id(2), 11u);
    in.set(zq::string_id(3), string("lan"));
    type->packer->unpack(in, o.get());
    EXPECT_EQ(o.at<uint32_t>(u), 7u);
    EXPECT_EQ(text(o.at<string>(b)), "lan");
    EXPECT_EQ(o.at<uint32_t>(a), 0u) << "not the selected member";
    EXPECT_EQ(text(u->valueText(o.get())), "lan");

    // Switches the member by writing the selector word straight into the object: 2 is the third
    // member. Packing must then follow the word as it is now, not the choice made by the earlier
    // unpack, so the string field stays out.
    o.at<uint32_t>(u) = 2;
    o.at<uint32_t>(cc) = 9;
    zq::message out;
    type->packer->pack(out, o.get());
    EXPECT_EQ(out.get(zq::u32_id(1)), 2u);
    EXPECT_EQ(out.get(zq::u32_id(4)), 9u);
    EXPECT_FALSE(out.has(zq::u32_id(2)));
    EXPECT_FALSE(out.has(zq::string_id(3)));
    EXPECT_EQ(text(u->valueText(o.get())), "9");
}

TEST(StructuredUnion, ASelectorNamingNoMemberIsLoggedAndChangesNothingElse)
{
    auto type = readType(kMapped);
    auto* u = slotOf<SUnion>(type.get(), "u");
    Slot* a = u->members[0].slot;
    ObjectRef o(type->createObject());
    // A value that is neither the fresh 0 nor the 11 in the message, so the later check can tell
    // an untouched member from a reset or an overwritten one.
    o.at<uint32_t>(a) = 3;
    zq::message in;
    in.set(zq::u32_id(1), 99u);
    in.set(zq::u32_id(2), 11u);
    // Capturing starts right before the unpack, so the line found is the one this step logs.
    LogCapture log;
    type->packer->unpack(in, o.get());
    EXPECT_TRUE(log.contains(" did not find mapping 99\n")) << text(log.text());
    // The unknown value is kept in the object although it selects nothing, so packing can give the
    // device back the 99 it sent.
    EXPECT_EQ(o.at<uint32_t>(u), 99u);
    EXPECT_EQ(o.at<uint32_t>(a), 3u);
    EXPECT_EQ(u->selected(o.get()), nullptr);
    // Packing it writes the selector word alone.
    zq::message out;
    type->packer->pack(out, o.get());
    EXPECT_EQ(out.get(zq::u32_id(1)), 99u);
    EXPECT_FALSE(out.has(zq::u32_id(2)));
}

// A device's table may carry the same unknown selector in every object: the
// log hears of a value once, and of a few values at most.
TEST(StructuredUnion, UnknownSelectorsAreLoggedOncePerValueAndBounded)
{
    auto type = readType(kMapped);
    ObjectRef o(type->createObject());
    LogCapture log;
    // 300 unpacks of 100 different unknown values. The repeated rounds test the once-per-value
    // rule, and the number of values tests the limit.
    for (unsigned round = 0; round < 3; ++round)
        for (uint32_t key = 100; key < 200; ++key) {
            zq::message in;
            in.set(zq::u32_id(1), key);
            type->packer->unpack(in, o.get());
        }
    std::string lines = text(log.text());
    size_t count = 0;
    // Counts occurrences by searching on from one character past the last hit; without that step
    // the same hit would be found forever.
    for (size_t at = lines.find("did not find mapping"); at != std::string::npos;
         at = lines.find("did not find mapping", at + 1))
        ++count;
    // Without the limit this would be 100, and without the memory of logged values 300.
    EXPECT_EQ(count, 8u) << lines;
    EXPECT_TRUE(log.contains(" did not find mapping 100\n"));
}

TEST(StructuredUnion, WithoutSelectorTheMembersAreFieldsOfTheType)
{
    // No id and no single, hence no selector word: the union only groups its members, and both can
    // hold values at once.
    auto type = readType("[{type:'union',name:'u',c:[{type:'number',name:'a',id:'u2'},"
                         "{type:'string',name:'b',id:'s3'}]}]");
    Slot* a = type->slot("a");
    Slot* b = type->slot("b");
    ASSERT_TRUE(a && b);
    // The members can be found on the type, yet still point back to the union that declared them.
    EXPECT_EQ(a->owner, type->slot("u"));
    // Two entries for a and b; the union adds none of its own, the opposite of the mapped case.
    EXPECT_EQ(type->packer->all.size(), 2u);
    ObjectRef o(type->createObject());
    zq::message in;
    in.set(zq::u32_id(2), 4u);
    in.set(zq::string_id(3), string("x"));
    type->packer->unpack(in, o.get());
    EXPECT_EQ(o.at<uint32_t>(a), 4u);
    EXPECT_EQ(text(o.at<string>(b)), "x");
}

TEST(StructuredUnion, ASingleUnionPicksTheMemberWhoseFieldIsThere)
{
    // There is no id here, so no selector travels in the message. Which member is meant has to be
    // worked out from the fields present.
    auto type = readType("[{type:'union',name:'u',single:1,c:[{type:'number',name:'a',id:'u2'},"
                         "{type:'string',name:'b',id:'s3'},{type:'number',name:'c',id:'u4'}]}]");
    auto* u = slotOf<SUnion>(type.get(), "u");
    Slot* b = u->members[1].slot;
    ObjectRef o(type->createObject());
    zq::message in;
    in.set(zq::string_id(3), string("wan"));
    type->packer->unpack(in, o.get());
    // The stored word is the member's index, not its field number: the string is field 3 but
    // second in the list, so the word is 1.
    EXPECT_EQ(o.at<uint32_t>(u), 1u);
    EXPECT_EQ(text(o.at<string>(b)), "wan");

    // Field 2 is set beforehand to show that packing also removes what it finds. If it stayed, the
    // receiver would see two members' fields and could not tell which is picked.
    zq::message out;
    out.set(zq::u32_id(2), 1u);
    type->packer->pack(out, o.get());
    EXPECT_EQ(text(out.get(zq::string_id(3))), "wan");
    EXPECT_FALSE(out.has(zq::u32_id(2))) << "the other members' fields are erased";

    // A selector word that is no member's index packs nothing.
    o.at<uint32_t>(u) = 5;
    // A fresh message, because the previous one already holds field 3 and would hide whether this
    // pack wrote it.
    zq::message none;
    type->packer->pack(none, o.get());
    EXPECT_FALSE(none.has(zq::string_id(3)));
    EXPECT_FALSE(none.has(zq::u32_id(2)));
    EXPECT_FALSE(none.has(zq::u32_id(4)));
}

TEST(StructuredTuple, PresenceTextAndLayout)
{
    // The two tuples take opposite options: t sets its separator and right alignment and has only
    // optional members, while r keeps the defaults and requires m and s but not n.
    auto type =
        readType("[{type:'tuple',name:'t',sep:':',right:1,c:[{type:'number',name:'p',id:'u2',opt:1},"
                 "{type:'string',name:'q',id:'s3',opt:1}]},"
                 "{type:'tuple',name:'r',c:[{type:'number',name:'m',id:'u4'},"
                 "{type:'number',name:'n',id:'u5',opt:1,postfix:'ms'},{type:'string',name:'s',id:'s6'}]}]");
    auto* t = slotOf<STuple>(type.get(), "t");
    auto* r = slotOf<STuple>(type.get(), "r");
    ASSERT_TRUE(t && r);
    EXPECT_FALSE(t->leftAligned);
    EXPECT_TRUE(r->leftAligned);
    // Members are fields of the type, packed by it.
    EXPECT_EQ(type->packer->all.size(), 5u);

    // Lists the field numbers to put in a message, by kind, and whether the tuple should count as
    // present. A tuple is there when no required member is missing; if all are optional, at least
    // one must be there. For r, fields 4 and 6 are enough without the optional 5, but 5 and 6 are
    // not, as 4 is required.
    struct Presence {
        STuple* tuple;
        std::vector<uint32_t> u32s;
        std::vector<uint32_t> strings;
        bool has;
    } const presence[] = {
        {t, {}, {}, false},  // all "opt", none there
        {t, {2}, {}, true},
        {r, {5}, {6}, false},  // the non-optional m is missing
        {r, {4}, {6}, true},
    };
    for (Presence const& c : presence) {
        zq::message msg;
        for (uint32_t f : c.u32s)
            msg.set(zq::u32_id(f), 1u);
        // What the fields hold is of no interest here, only that they are in the message.
        for (uint32_t f : c.strings)
            msg.set(zq::string_id(f), string("v"));
        EXPECT_EQ(c.tuple->packer->has(msg), c.has) << c.tuple->name << " " << c.u32s.size();
    }

    ObjectRef o(type->createObject());
    zq::message in;
    in.set(zq::u32_id(2), 80u);
    in.set(zq::string_id(3), string("web"));
    in.set(zq::u32_id(4), 1u);
    in.set(zq::u32_id(5), 20u);
    in.set(zq::string_id(6), string("up"));
    type->packer->unpack(in, o.get());
    EXPECT_EQ(text(t->valueText(o.get())), "80:web");
    // Without "sep" the parts are joined by a slash, and the postfix belongs to its member: 20
    // with 'ms' becomes "20 ms" before the joining.
    EXPECT_EQ(text(r->valueText(o.get())), "1/20 ms/up");
    // Three members have two separators between them, so the tuple's width is the sum of its
    // members' widths plus 2.
    unsigned widths = 0;
    for (StructMember const& m : r->members)
        widths += m.slot->charWidth();
    EXPECT_EQ(r->charWidth(), widths + 2u) << "a character per separator";
}

TEST(StructuredEnum, TextsDefaultsAndTheInnerKind)
{
    // A new object's value comes from the enumeration's own def or, in the rows with an inner
    // kind, from that kind's def: 9 there. The texts come from the map first: 1 shows as "auto",
    // and only 30, which the map lacks, falls through to the number and its postfix.
    struct Case {
        char const* element;
        uint32_t fresh;  // a new object's value
        uint32_t value;
        char const* shown;
    } const cases[] = {
        {"{type:'enm',name:'e',id:'u1',values:{type:'static',map:['off','on']}}", 0, 1, "on"},
        {"{type:'enm',name:'e',id:'u1',def:1,values:{type:'static',map:['off','on']}}", 1, 0, "off"},
        // A value the enumeration does not name shows as the inner kind's text.
        {"{type:'enm',name:'e',id:'u1',values:{type:'static',map:{'1':'auto'}},c:{type:'number',def:9,"
         "postfix:'s'}}",
            9, 30, "30 s"},
        {"{type:'enm',name:'e',id:'u1',values:{type:'static',map:{'1':'auto'}},c:{type:'number',def:9}}", 9,
            1, "auto"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.element);
        auto type = readType(std::string("[") + c.element + "]");
        Slot* e = type->slot("e");
        ObjectRef o(type->createObject());
        // Must be read before the unpack below, which replaces the default.
        EXPECT_EQ(o.at<uint32_t>(e), c.fresh);
        zq::message in;
        in.set(zq::u32_id(1), c.value);
        type->packer->unpack(in, o.get());
        EXPECT_EQ(text(e->valueText(o.get())), c.shown);
        zq::message out;
        type->packer->pack(out, o.get());
        // The fallback 12345 is no row's value, so a field that was never packed cannot pass for
        // the row that expects 0.
        EXPECT_EQ(out.get(zq::u32_id(1), 12345), c.value);
    }
}

// The listed objects, "key" and "text" strings, in a map that follows its
// table on a fake device: the device tells the map of them, in notices as
// it would.
struct Listed {
    // Declared first and so destroyed last, after the map whose objects are made from it.
    std::unique_ptr<CType> type =
        readType("[{type:'string',name:'key',id:'s1'},{type:'string',name:'text',id:'s2'}]");
    FakeLinkPlatform platform;
    VirtualTimers timers;
    Reference<RecordingProxy> proxy = new RecordingProxy;
    Reference<IObjectMap> map;
    zq::message subscription;

    // The order matters. The listed type must be set before the map can make objects, and the
    // proxy must be in place before the map is enabled, because enabling sends the subscription
    // and the loop then picks it out of what the proxy recorded. Notices are addressed from that
    // message.
    explicit Listed(unsigned const* path)
    {
        made = type.get();
        releaseLooper();
        createConnection(false);
        getLooper()->setProxy(proxy);
        map = createObjectMap(makeListed, path, false, 0);
        map->enable(true);
        for (zq::message const& m : proxy->sent)
            if (m.get(zq::SYS_CMD) == CMD_SUBSCRIBE)
                subscription = m;
    }
    ~Listed()
    {
        // The map is torn down and dropped while the looper and connection still exist, and the
        // static type pointer is cleared only when no map is left to make objects through it.
        map->teardown();
        map = nullptr;
        releaseLooper();
        releaseConnection();
        made = nullptr;
    }
    // The map's objects are of the listed type.
    static CType* made;
    // The cast to IObject comes before the pointer turns into void, so the address is that of the
    // IObject part. Whoever takes it back from void must use that same type.
    static void* makeListed(zq::message const&) { return static_cast<IObject*>(made->createObject()); }

    static zq::message object(unsigned id, char const* key, char const* value)
    {
        zq::message m;
        m.set(zq::STD_ID, id);
        m.set(zq::string_id(1), string(key));
        m.set(zq::string_id(2), string(value));
        return m;
    }
    // A removal needs only the id and the dead mark; the key and text are left out, so the
    // receiver must know them from before.
    static zq::message dead(unsigned id)
    {
        zq::message m;
        m.set(zq::STD_ID, id);
        m.set(zq::STD_DEAD, 1u);
        return m;
    }
    // A notice of the device with these elements; one of 50 or more is
    // applied in bulk, and the map's observers hear one reload for it.
    void notify(std::vector<zq::message> const& elements)
    {
        // Answers the subscription by swapping its two addresses, so the looper can route the
        // notice to the map that subscribed.
        zq::message m;
        m.set(zq::SYS_TO, subscription.get(zq::SYS_FROM));
        m.set(zq::SYS_FROM, subscription.get(zq::SYS_TO));
        m.set(zq::SYS_CMD, zq::CMD_NOTIFY);
        vector<zq::flat_message> flat;
        for (zq::message const& e : elements)
            flat.push_back(zq::flat_message(e));
        m.set(zq::STD_OBJS, flat);
        getLooper()->receive(m);
    }
    // Sends a notice of one element, which stays below the bulk size and so takes the one-by-one
    // path.
    void add(unsigned id, char const* key, char const* value) { notify({object(id, key, value)}); }
};
CType* Listed::made = nullptr;

TEST(StructuredLookup, TheFirstObjectOfAKeyAnswersAndTheTableFollowsTheMap)
{
    // The first two words are the path written in the lookup below: 0x7E01 is 32257. They must
    // stay equal, or the lookup would not be looking at this map.
    unsigned const at[] = {0x7E01, 3, 0xFFFFFFFF};
    Listed listed(at);
    listed.add(1, "a", "x");
    listed.add(2, "b", "y");
    listed.add(3, "a", "z");

    // The lookup takes the text of 'peer' in its own object, searches the listed objects for one
    // whose 'key' equals it, and shows that object's 'text'.
    auto type = readType("[{type:'string',name:'peer',id:'s5'},"
                         "{type:'lookup',name:'l',ro:0,path:[32257,3],src:'peer',dst:'key',val:'text'}]");
    Slot* l = type->slot("l");
    Slot* peer = type->slot("peer");
    ASSERT_TRUE(l);
    EXPECT_TRUE(l->isReadOnly()) << "\"ro\" has no effect";
    ObjectRef o(type->createObject());
    // Key "a" is held by objects 1 and 3, and object 1 answers with "x". A key nobody holds shows
    // as empty text.
    struct Case {
        char const* src;
        char const* shown;
    } const cases[] = {{"a", "x"}, {"b", "y"}, {"c", ""}};
    for (Case const& c : cases) {
        // Only the source text changes between rows, with no unpack, so the lookup has to search
        // again at each call.
        o.at<string>(peer) = string(c.src);
        EXPECT_EQ(text(l->valueText(o.get())), c.shown) << c.src;
    }

    // Later changes of the map reach the table one object at a time.
    listed.notify({Listed::dead(1)});
    // With object 1 gone, object 3 takes over key "a". A table that had dropped the later
    // duplicate would now show nothing.
    o.at<string>(peer) = string("a");
    EXPECT_EQ(text(l->valueText(o.get())), "z");
    listed.add(4, "c", "w");
    o.at<string>(peer) = string("c");
    EXPECT_EQ(text(l->valueText(o.get())), "w");
}

TEST(StructuredLookup, ATableOverAMapThatArrivesInBatches)
{
    unsigned const at[] = {0x7E02, 3, 0xFFFFFFFF};
    Listed listed(at);
    // Made directly over the map, without a lookup slot, and while the map is still empty, so
    // everything it holds later must reach it through notices.
    Reference<ILookupTable> table(createLookupTable(listed.map.get(), "key", "text"));
    EXPECT_EQ(table->size(), 0u);
    // Batches applied in bulk: one notice without ids each.
    for (unsigned batch = 0; batch < 3; ++batch) {
        std::vector<zq::message> objects;
        for (unsigned i = 0; i < 50; ++i) {
            // Batches run 150 to 101, 100 to 51 and 50 to 1. The lowest id of each key thus
            // arrives last and must replace the answers found before it; keeping the first arrival
            // would be wrong.
            unsigned id = 150 - (batch * 50 + i);  // ids arrive descending
            std::string key = "k" + std::to_string(id % 6);
            objects.push_back(Listed::object(id, key.c_str(), ("v" + std::to_string(id)).c_str()));
        }
        listed.notify(objects);
    }
    // The size counts different keys, not objects: 150 objects share the six keys k0 to k5.
    EXPECT_EQ(table->size(), 6u);
    // Each key's lowest id answers: k1 -> 1, k0 -> 6.
    struct Case {
        // A null val means the key must not be found; both sides then read "none".
        char const* key;
        char const* val;
    } const cases[] = {{"k1", "v1"}, {"k0", "v6"}, {"k5", "v5"}, {"k9", nullptr}};
    for (Case const& c : cases) {
        string const* found = table->find(string(c.key));
        EXPECT_EQ(found ? text(*found) : "none", c.val ? c.val : "none") << c.key;
    }
    // A kept object changed in place and a removal, told by one bulk notice
    // that brings others again unchanged.
    std::vector<zq::message> notice {Listed::object(6, "k7", "v6"), Listed::dead(12)};
    // Fills the notice up to 50 so that it goes the bulk way: the two changes plus ids 13 to 60,
    // with the same keys and texts as before.
    for (unsigned id = 13; notice.size() < 50; ++id) {
        std::string key = "k" + std::to_string(id % 6);
        notice.push_back(Listed::object(id, key.c_str(), ("v" + std::to_string(id)).c_str()));
    }
    listed.notify(notice);
    // Asserted first, since the next line dereferences the pointer and a missing key gives null.
    // After 6 and 12 the next id with remainder 0 is 18, hence "v18".
    ASSERT_TRUE(table->find(string("k0")));
    EXPECT_EQ(text(*table->find(string("k0"))), "v18") << "6 moved to k7, 12 is gone";
    ASSERT_TRUE(table->find(string("k7")));
    EXPECT_EQ(text(*table->find(string("k7"))), "v6");
    // The six keys are still held by other objects, and k7 is new.
    EXPECT_EQ(table->size(), 7u);
}

TEST(StructuredLayout, EveryKindOfTheFamilyIsMadeAndReadsItsKeys)
{
    char const* const names[] = {"about", "buttonsep", "deck", "enm", "grid", "gridcell", "label", "lookup",
        "numbar", "separator", "tab", "toolbar", "tuple", "union"};
    for (char const* name : names) {
        SCOPED_TRACE(name);
        std::string element = std::string("{type:'") + name + "',name:'n',title:'T'";
        // The enumeration alone gets an extra key here; the other kinds are made from just a name
        // and a title.
        if (!strcmp(name, "enm"))
            element += ",values:{type:'static',map:['a']}";
        auto slot = makeSlot(element + "}");
        ASSERT_TRUE(slot);
        EXPECT_EQ(std::string(slot->name), "n");
        EXPECT_EQ(std::string(slot->title), "T");
    }
}

TEST(StructuredLayout, TabsGridsAndHeaderCellsSetTheWindowClass)
{
    // A tab gives 1 unless it is inline, and a header cell gives 2. In the last row the cell comes
    // first and the tab still decides.
    struct Case {
        char const* list;
        int32_t windowClass;
    } const cases[] = {
        {"[{type:'string',name:'a'}]", 0},
        {"[{type:'tab',name:'General',priority:5}]", 1},
        {"[{type:'tab',name:'Inline',inline:1}]", 0},
        {"[{type:'gridcell',name:'h'}]", 2},
        {"[{type:'gridcell',name:'h'},{type:'tab',name:'t'}]", 1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.list);
        auto type = readType(c.list);
        EXPECT_EQ(type->windowClass, c.windowClass);
    }
    // The tab and the string share a name on purpose. The tab has to be taken by position, because
    // the name leads to the string.
    auto type = readType("[{type:'tab',name:'General',priority:5,combine:1},{type:'string',name:'General'}]");
    auto* tab = static_cast<STab*>(type->slots[0]);
    EXPECT_EQ(tab->priority, 5u);
    EXPECT_TRUE(tab->combine);
    // A tab is never what a name finds.
    EXPECT_EQ(type->slot("General"), type->slots[1]);
}

TEST(StructuredLayout, GridColumnsAreBoundedAndItsMembersAreFieldsOfTheType)
{
    // A missing or non-numeric count gives 2, but a 0 is a real number and is raised to 1 instead
    // of falling back to 2. Too large a count is cut to the maximum.
    struct Case {
        char const* cols;
        uint32_t want;
    } const cases[] = {
        {"", 2}, {",cols:3", 3}, {",cols:0", 1}, {",cols:100000", kMaxGridCols}, {",cols:'x'", 2}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.cols);
        auto type = readType(std::string("[{type:'grid',name:'g'") + c.cols +
            ",c:[{type:'number',name:'a',id:'u1'},{type:'number',name:'b',id:'u2'}]}]");
        auto* grid = static_cast<SGrid*>(type->slot("g"));
        ASSERT_TRUE(grid);
        EXPECT_EQ(grid->cols, c.want);
        ASSERT_TRUE(type->slot("b"));
        EXPECT_EQ(type->slot("b")->owner, grid);
        // Just the two numbers; the grid itself has nothing to pack.
        EXPECT_EQ(type->packer->all.size(), 2u);
    }
}

TEST(StructuredLayout, AboutKeepsTheStatusTextsOfItsStandardField)
{
    // The description has neither a name nor an id: the slot brings its tag and field number
    // itself.
    auto type = readType("[{type:'about'}]");
    Slot* about = type->slots[0];
    EXPECT_EQ(about->tag, kAboutTag);
    EXPECT_EQ(about->getMbr().type, mbr_type_StringArray());
    ASSERT_EQ(type->packer->optionalReadOnly.size(), 1u) << "read-only and optional";
    ObjectRef o(type->createObject());
    zq::message in;
    vector<string> texts;
    texts.push_back(string("disabled by policy"));
    // An empty text must keep its place in the list, so two texts are expected after unpacking as
    // well as after copying.
    texts.push_back(string());
    in.set(zq::string_array_id(kAboutField), texts);
    type->packer->unpack(in, o.get());
    EXPECT_EQ(o.at<vector<string>>(about).size(), 2u);
    ObjectRef copy(type->createObject());
    // The destination comes first, the source second.
    about->copy(copy.get(), o.get());
    ASSERT_EQ(copy.at<vector<string>>(about).size(), 2u);
    EXPECT_EQ(text(copy.at<vector<string>>(about)[0]), "disabled by policy");
}

TEST(StructuredLayout, DeckPanesByValueOrCondition)
{
    // The first two panes are chosen by values of 'kind', the third by a condition. The alias lets
    // the second pane show 'host' again, although the first pane declares it.
    auto type = readType("[{type:'number',name:'kind',id:'u1'},"
                         "{type:'cond',name:'isv6',c:[{on:'kind',pred:{type:'number',value:6}}]},"
                         "{type:'deck',name:'d',selon:'kind',panes:["
                         "{vals:[1,2],c:[{type:'string',name:'host',id:'s2'}]},"
                         "{vals:[3],c:[{type:'number',name:'port',id:'u3'},{type:'alias',name:'host'}]},"
                         "{on:'isv6',c:[{type:'string',name:'v6',id:'s4'}]}]}]");
    auto* deck = static_cast<SDeck*>(type->slot("d"));
    ASSERT_TRUE(deck);
    EXPECT_EQ(deck->selecting, type->slot("kind"));
    ASSERT_EQ(deck->panes.size(), 3u);
    EXPECT_TRUE(deck->panes[2].condition);
    // The value 6 finds no pane here, even though it is what 'isv6' tests for: paneFor goes by the
    // listed values only, and the condition is kept apart in the pane.
    struct Case {
        uint32_t value;
        int pane;  // -1: none
    } const cases[] = {{1, 0}, {2, 0}, {3, 1}, {4, -1}, {6, -1}};
    for (Case const& c : cases) {
        SDeck::Pane const* p = deck->paneFor(c.value);
        // Turns the returned pointer into an index by its distance from the start of the vector,
        // with -1 standing for null.
        EXPECT_EQ(p ? int(p - deck->panes.data()) : -1, c.pane) << c.value;
    }
    EXPECT_EQ(deck->findSubSlot("port"), type->slot("port"));
    EXPECT_EQ(deck->findSubSlot("none"), nullptr);
    // The panes' fields are the type's, packed with the others.
    EXPECT_EQ(type->slot("host")->owner, deck);
    // The message says nothing of 'kind', yet the port is stored: a deck does not filter what is
    // unpacked, unlike a union with a selector.
    ObjectRef o(type->createObject());
    zq::message in;
    in.set(zq::u32_id(3), 8080u);
    type->packer->unpack(in, o.get());
    EXPECT_EQ(o.at<uint32_t>(type->slot("port")), 8080u);
}

TEST(StructuredNumBar, TextScaleLevelsAndId)
{
    // The word is shown as a signed number: uint32_t(-250) is 4294967046 in the message, reads
    // back as -250 and with scale 100 shows as "-2.50". A scale that is no number is ignored. The
    // bar is read-only unless ro:0 is given.
    struct Case {
        char const* keys;
        uint32_t value;
        char const* shown;
        bool readOnly;
    } const cases[] = {
        {"id:'u5'", 1234, "1234", true},
        {"id:'x5',scale:100", 1234, "12.34", true},
        {"id:'u5',scale:100,ro:0", uint32_t(-250), "-2.50", false},
        {"id:'u5',scale:'big',max:'x'", uint32_t(-7), "-7", true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.keys);
        auto type = readType(std::string("[{type:'numbar',name:'b',") + c.keys + "}]");
        auto* bar = static_cast<SNumBar*>(type->slot("b"));
        ASSERT_TRUE(bar && bar->packer);
        EXPECT_EQ(bar->isReadOnly(), c.readOnly);
        ObjectRef o(type->createObject());
        zq::message in;
        in.set(zq::u32_id(5), c.value);
        type->packer->unpack(in, o.get());
        EXPECT_EQ(text(bar->valueText(o.get())), c.shown);
    }
    auto type = readType("[{type:'numbar',name:'b',id:'u5',offset:4294967286,max:'x',colors:["
                         "{level:50,label:'high',color:'#FF8000'},{level:90,color:'red'},{label:5}]}]");
    auto* bar = static_cast<SNumBar*>(type->slot("b"));
    // The offset is taken as a signed word too: 4294967286 is 10 short of 2 to the power of 32,
    // hence -10.
    EXPECT_EQ(bar->barOffset, -10);
    EXPECT_EQ(bar->barMax, -1) << "present but not a number";
    ASSERT_EQ(bar->levels.size(), 3u);
    EXPECT_EQ(bar->levels[0].level, 50);
    EXPECT_EQ(text(bar->levels[0].label), "high");
    EXPECT_EQ(bar->levels[0].color.value, Color(0xFF, 0x80, 0x00).value);
    EXPECT_EQ(bar->levels[1].color.value, Color().value) << "not #RRGGBB: black";
    // A level without a number counts as 0, and it stays third: the levels keep the order of the
    // description and are not sorted.
    EXPECT_EQ(bar->levels[2].level, 0);
    EXPECT_EQ(readType("[{type:'numbar',name:'b',id:'u5'}]")->slots[0]->getMbr().type, mbr_type_generic(4));
}

TEST(StructuredGridList, TheInitialLengthIsMaxsizeUnlessDefsizeIsGiven)
{
    // Where both keys are given defsize wins, whichever comes first. An explicit 0 means an empty
    // list and is not taken for a missing key.
    struct Case {
        char const* keys;
        size_t length;
    } const cases[] = {
        {"maxsize:4", 4}, {"maxsize:4,defsize:2", 2}, {"defsize:3,maxsize:4", 3}, {"defsize:0", 0},
        {"maxsize:100000", 256},  // the list's own maximum
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.keys);
        auto type = readType(
            std::string("[{type:'gridmultinumber',name:'g',id:'U1',c:{type:'number'},") + c.keys + "}]");
        ObjectRef o(type->createObject());
        Slot* g = type->slot("g");
        ASSERT_TRUE(g);
        // Read from a new object with no message unpacked, so this is the length that creation
        // alone gives.
        EXPECT_EQ(o.at<Array>(g).size(), c.length);
    }
}

TEST(Structured, DescriptionsThatStop)
{
    // Each row pairs a description with the text its stop must give. The two lookups lack a path
    // and a val in turn, the single union has a member without an id to recognise it by, and the
    // decks name an unknown selecting field, have a pane with neither values nor condition, or
    // name an unknown condition.
    StopCase const cases[] = {
        {"{type:'enm',c:{type:'networkmap'}}", "ASSERT in gen/slots:3651"},
        {"{type:'lookup',src:'a',dst:'b',val:'c'}", "ASSERT in gen/slots:1455"},
        {"{type:'lookup',path:[1,2],src:'a',dst:'b'}", "ASSERT in gen/slots:1456"},
        {"{type:'union',single:1,c:[{type:'number',id:'u2'},{type:'number'}]}", "ASSERT in gen/slots:4263"},
        // A divisor of 0 is refused where it is read.
        {"{type:'numbar',name:'b',scale:0}", "scale of 0 in b"},
        {"{type:'deck',selon:'nothing',panes:[]}", "ASSERT in gen/slots/layout:"},
        {"{type:'deck',panes:[{c:[]}]}", "ASSERT in gen/slots/layout:"},
        {"{type:'deck',panes:[{on:'nosuchcond',c:[]}]}", "ASSERT in gen/slots/layout:"},
    };
    expectStops("slot", cases);
}

}  // namespace
