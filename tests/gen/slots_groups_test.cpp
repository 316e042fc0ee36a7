// Groups, context menu entries, status sections and bars, and graphs: their
// keys, what they lay out in the record, how a group's switch packs its
// children, what an entry opens, the status object of a record and the
// samples a graph takes from it.
#include "gen/slots/groups.h"

#include <gtest/gtest.h>
#include <string.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "api/object/object.h"
#include "api/packer/packer.h"
#include "core/convert/array.h"
#include "core/convert/device.h"
#include "core/convert/graphmodel.h"
#include "core/message.h"
#include "core/msgnames.h"
#include "gen/reader.h"
#include "gen/service/service.h"
#include "gen/slots/factory.h"
#include "gen/slots/graphs.h"
#include "gen/slots/status.h"
#include "gen/type/containers.h"
#include "gen/type/packer.h"
#include "gen/type/type.h"
#include "tests/gen/describe_stop.h"
#include "tests/gen/kind_elements.h"
#include "tests/gen/parsed.h"
#include "tests/gen/single_type.h"
#include "tests/support/log_capture.h"
#include "tests/support/virtual_timers.h"

namespace {

// A type read from description text and resolved, as a container does.
std::unique_ptr<CType> readType(std::string const& text)
{
    // The parsed tree dies when this function returns, while the type lives on in the caller.
    // Tests therefore have to reach names, slots and paths through the type and must not hold on
    // to nodes of the description.
    Parsed p(text);
    std::unique_ptr<CType> type(new CType);
    type->read(p.root);
    type->resolve();
    return type;
}

// Converts by pointer and length, so the result has the same size as the source even if it holds a
// zero byte, and gtest can compare and print it.
std::string text(string const& s) { return std::string(s.c_str(), s.size()); }

// Gives the raw storage of a slot inside a record. Nothing checks T, so it has to match what the
// slot stores: uint8_t for a group's switch, uint32_t for a number, a pointer for a status
// section. The slot must be non-null and already laid out, because its offset is read here.
template <class T> T& at(IObject* object, Slot* slot)
{
    return *reinterpret_cast<T*>(reinterpret_cast<char*>(object) + slot->offset);
}

// The cast is unchecked, so the caller must know the class behind the name. A name that is not
// found stays null through the cast, which is why the tests assert the result before using it.
template <class T> T* kind(CType* type, char const* name) { return static_cast<T*>(type->slot(name)); }

// Scans the keys the message lists under SYS_ERASE. This differs from has(): a field can be absent
// without being erased, and the group test checks both.
bool erased(zq::message const& msg, uint32_t key)
{
    for (unsigned k : msg.get(SYS_ERASE))
        if (k == key)
            return true;
    return false;
}

// --- groups

std::string const kTwoNumbers = "c:[{type:'number',name:'a',id:'u1'},{type:'number',name:'b',id:'u2'}]";

// Runs one group in two forms. Without an id the switch has no field, so it is told by the
// presence or erasure of the children. With id 'b10' it travels as a bool field and the children
// are sent whatever it says. The digits of an id are hexadecimal, so 'b10' pairs with
// bool_id(0x10).
TEST(Groups, TheSwitchDecidesWhetherTheChildrenAreSent)
{
    struct Case {
        std::string group;
        bool ownField;  // the switch is the bool field 0x10
    } const cases[] = {
        {"{type:'group',name:'g'," + kTwoNumbers + "}", false},
        {"{type:'group',name:'g',id:'b10'," + kTwoNumbers + "}", true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.group);
        auto type = readType("{path:[1,2],c:[" + c.group + "]}");
        SGroup* g = kind<SGroup>(type.get(), "g");
        ASSERT_TRUE(g);
        Slot* a = type->slot("a");
        ASSERT_TRUE(a);
        // The child is found through the type although it was written inside the group; its owner
        // leads back to the group.
        EXPECT_EQ(a->owner, g);
        EXPECT_EQ(g->isPacked(), c.ownField);
        // One byte, the children after it.
        EXPECT_EQ(g->getMbr().type->size, 1u);
        EXPECT_GT(a->offset, g->offset);

        Reference<IObject> o(type->createObject());
        // Only field 1 arrives in the first case. That one child is enough to turn the switch on,
        // even though field 2 is missing; in the second case the bool sets it.
        zq::message in;
        in.set(zq::u32_id(1), 5u);
        if (c.ownField)
            in.set(zq::bool_id(0x10), true);
        type->packer->unpack(in, o.get());
        EXPECT_EQ(at<uint8_t>(o.get(), g), 1);
        EXPECT_EQ(at<uint32_t>(o.get(), a), 5u);
        EXPECT_EQ(text(g->valueText(o.get())), "5");

        // Only the switch byte changes here. The child keeps its 5 in the record, which the later
        // packs rely on.
        at<uint8_t>(o.get(), g) = 0;
        zq::message off;
        type->packer->pack(off, o.get());
        if (c.ownField) {
            // The children go on their own; the switch is its own field.
            EXPECT_EQ(off.getU32(zq::u32_id(1), 0), 5u);
            // The default passed is true, so a switch left out of the message would fail here as
            // well. The check above uses 0 for the same reason.
            EXPECT_FALSE(off.getBool(zq::bool_id(0x10), true));
            EXPECT_EQ(text(g->valueText(o.get())), "");
        } else {
            EXPECT_FALSE(off.has(zq::u32_id(1)));
            EXPECT_TRUE(erased(off, zq::u32_id(1)));
            EXPECT_TRUE(erased(off, zq::u32_id(2)));
            EXPECT_EQ(text(g->valueText(o.get())), "");
        }
        // Turning the switch back on sends 5 again without storing it anew, so packing with the
        // switch off must not clear the child.
        at<uint8_t>(o.get(), g) = 1;
        zq::message on;
        type->packer->pack(on, o.get());
        EXPECT_EQ(on.getU32(zq::u32_id(1), 0), 5u);
        EXPECT_FALSE(erased(on, zq::u32_id(1)));

        // A copy carries the switch.
        Reference<IObject> copy(type->createObject());
        g->copy(copy.get(), o.get());
        EXPECT_EQ(at<uint8_t>(copy.get(), g), 1);
    }
}

TEST(Groups, KeysNameChildrenAndChildrenTakeTheGroupsName)
{
    auto type = readType("{path:[1],c:[{type:'group',name:'g',keys:['b'],c:[{type:'number',id:'u1'},"
                         "{type:'number',name:'b',id:'u2'},{type:'cond',name:'skipped'}]}]}");
    SGroup* g = kind<SGroup>(type.get(), "g");
    ASSERT_TRUE(g);
    ASSERT_EQ(g->children.size(), 2u);  // the condition makes no child
    ASSERT_EQ(g->keys.size(), 1u);
    EXPECT_STREQ(g->keys[0]->name, "b");
    // The first number is written without a name, so it takes "g", while the second keeps its own
    // "b" and can be picked out by keys.
    EXPECT_STREQ(g->children[0]->name, "g");
    // With keys and no field of its own the group packs nothing itself.
    EXPECT_TRUE(g->isPacked());
    EXPECT_FALSE(g->packer);
    // The two entries are the two numbers. The group adds none, in line with its missing packer.
    EXPECT_EQ(type->packer->all.size(), 2u);
}

TEST(Groups, AGroupNeverRealizedFreesItsChildren)
{
    // The group is not added to a type, so this pointer is its sole owner. The freeing takes place
    // as it leaves scope, after the last check; a lost child would show up in a leak checker and
    // not in an expectation.
    std::unique_ptr<Slot> g = makeSlot("{type:'group',name:'g'," + kTwoNumbers + "}");
    ASSERT_TRUE(g);
    EXPECT_EQ(static_cast<SGroup*>(g.get())->children.size(), 2u);
}

// --- context menu entries

struct Services {
    // The CService temporary is gone at the end of the statement, yet getService() still finds the
    // service, so the registration is global. The destructor has to release it or later tests
    // would see these types.
    Services() { CService("IP", "Routes", "Routes").add(cmap("Routes")).add(cmap("Rules")); }
    ~Services() { releaseServices(); }
};

TEST(ContextMenus, ReadTheirKeys)
{
    std::unique_ptr<Slot> s = makeSlot("{type:'contextmenu',name:'m',group:'IP',open:'Routes',tab:'Rules',"
                                       "id:'rid',autostart:'yes',autoclose:1,globalbutton:2,doset:1,"
                                       "link:[{src:'a',dst:'b'}]}");
    SContextMenu* m = static_cast<SContextMenu*>(s.get());
    EXPECT_STREQ(m->group, "IP");
    EXPECT_STREQ(m->open, "Routes");
    EXPECT_STREQ(m->tab, "Rules");
    EXPECT_STREQ(m->idName, "rid");
    EXPECT_EQ(m->autostart, 1);  // a present key that is not a number counts
    EXPECT_EQ(m->autoclose, 1);
    // Written as 2 but read as 1: the key is reduced to a flag. Together with autostart above,
    // where 'yes' gives 1 and 0 gives 0, it shows that a non-zero number and a non-number both
    // count as set.
    EXPECT_EQ(m->globalbutton, 1);
    EXPECT_EQ(m->doset, 1);
    EXPECT_EQ(m->hasLinks, 1);
    std::unique_ptr<Slot> bare = makeSlot("{type:'contextmenu',name:'m',autostart:0}");
    EXPECT_EQ(static_cast<SContextMenu*>(bare.get())->autostart, 0);
}

TEST(ContextMenus, RunFindsTheServiceAndItsType)
{
    Services services;
    // The service has to be registered before the table below is built, because the table calls
    // lookup() on it for its last expected result.
    Service* routes = getService("IP", "Routes");
    ASSERT_TRUE(routes);
    struct Case {
        char const* group;
        char const* open;
        char const* tab;
        IWindowProducer* gives;
        char const* log;
    } const cases[] = {
        {"IP", "Nowhere", nullptr, nullptr, "ERROR: no service Nowhere!"},
        {"IP", "Routes", nullptr, routes, ""},
        {"IP", "Routes", "Nothing", nullptr, "ERROR: no ctype Nothing!"},
        // A list has no single object: the service's producer for the tab.
        {"IP", "Routes", "Rules", routes->lookup("Rules"), ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.open) + "/" + (c.tab ? c.tab : "-"));
        // Nothing here frees the strdup copies, so they go over to the menu, and a string literal
        // must not be passed in their place. A null stays null and stands for a key that was not
        // given.
        SContextMenu* m = scontextmenu("m")->init(
            c.group ? strdup(c.group) : nullptr, strdup(c.open), c.tab ? strdup(c.tab) : nullptr);
        std::unique_ptr<Slot> hold(m);
        // A fresh capture for each case keeps an error logged by one entry from satisfying the
        // next one.
        LogCapture log;
        // These entries have no links, so run() needs no source object and can be given null.
        EXPECT_EQ(m->run(nullptr, nullptr), c.gives);
        EXPECT_TRUE(log.contains(c.log)) << text(log.text());
    }
}

TEST(ContextMenus, LinksFillTheOpenedObject)
{
    // The type passes to the service by add() and is not deleted here. Its title is the one name
    // it gets, so that is what tab:'Ping' is matched against.
    SingleType* ping = new SingleType;
    ping->title = "Ping";
    Parsed target("{c:[{type:'number',name:'address',id:'u1'},{type:'number',name:'count',id:'u2',def:3},"
                  "{type:'number',name:'size',id:'u3'}]}");
    ping->read(target.root);
    CService("Tools", "Tools", "Tools").add(ping);
    // Declared before the menu's type and its record, so both are destroyed before the services
    // are released. It also runs when an ASSERT leaves the test early.
    struct Cleanup {
        ~Cleanup() { releaseServices(); }
    } cleanup;

    // The two links cover both sources of a value: the first copies field a of the record into
    // address, the second has no src and puts the constant 1400 into size.
    auto type = readType("{path:[1],c:[{type:'number',name:'a',id:'u1'},"
                         "{type:'contextmenu',name:'m',group:'Tools',open:'Tools',tab:'Ping',"
                         "link:[{src:'a',dst:'address'},{dst:'size',conv:'put',val:1400}]}]}");
    SContextMenu* m = static_cast<SContextMenu*>(type->slot("m"));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->master, type.get());
    Reference<IObject> o(type->createObject());
    at<uint32_t>(o.get(), type->slot("a")) = 7;
    IObject* opened = ping->getObject();
    at<uint32_t>(opened, ping->slot("count")) = 99;  // left from an earlier run
    // The order inside run() matters: defaults first, then links. count goes from 99 to its
    // default 3, address becomes 7 and size 1400; resetting after the links would wipe the last
    // two. The result equals the pointer taken earlier, so the opened type keeps one object and
    // does not make a new one per run.
    EXPECT_EQ(m->run(o.get(), nullptr), opened);
    EXPECT_EQ(at<uint32_t>(opened, ping->slot("address")), 7u);
    EXPECT_EQ(at<uint32_t>(opened, ping->slot("size")), 1400u);
    EXPECT_EQ(at<uint32_t>(opened, ping->slot("count")), 3u);  // back to its default first
}

// --- status sections and bars

TEST(StatusSections, KeysPathAndTheStatusObject)
{
    // The section leaves out cmd, cmdgetall and path and gives autorefresh as a word, so the
    // checks below see the fallback for each.
    auto type = readType("{path:[3,9],c:[{type:'string',name:'n',id:'s1'},"
                         "{type:'status',name:'st',autorefresh:'soon',c:[{type:'number',name:'up',id:'u2'},"
                         "{type:'cond',name:'k'}]}]}");
    SStatus* st = kind<SStatus>(type.get(), "st");
    ASSERT_TRUE(st);
    EXPECT_EQ(st->cmd, uint32_t(zq::CMD_POLL));
    EXPECT_EQ(st->cmdGetAll, -1);
    EXPECT_EQ(st->autorefresh, 2000);  // a key that is no number
    // Without its own path the parent's.
    ASSERT_TRUE(st->subType->getPath());
    EXPECT_EQ(st->subType->getPath()[0], 3u);
    EXPECT_EQ(st->subType->getPath()[1], 9u);
    // A path ends with 0xFFFFFFFF, so the inherited [3,9] is stored as 3, 9, 0xFFFFFFFF. Code that
    // walks a path has to stop there.
    EXPECT_EQ(st->subType->getPath()[2], 0xFFFFFFFFu);
    EXPECT_TRUE(st->subType->readOnly);
    EXPECT_TRUE(st->subType->condition("k"));
    EXPECT_EQ(st->findSubSlot("up"), st->subType->slot("up"));
    // The search covers the section's own type only; n belongs to the parent and is not found.
    EXPECT_FALSE(st->findSubSlot("n"));

    Reference<IObject> o(type->createObject());
    // The parent's record holds a pointer that is null until statusObject() is first called. That
    // call makes the object and stores it, so reading the slot directly has to allow for null.
    EXPECT_EQ(at<IObject*>(o.get(), st), nullptr);
    IObject* status = st->statusObject(o.get());
    ASSERT_TRUE(status);
    EXPECT_EQ(typeOf(status), st->subType);
    EXPECT_EQ(st->statusObject(o.get()), status);  // kept
    zq::message m;
    m.set(zq::u32_id(2), 77u);
    // The status object is filled through its own packer, apart from the parent's message: id u2
    // here is a field of the section's type.
    status->getPacker()->unpack(m, status);
    EXPECT_EQ(text(st->subType->slot("up")->valueText(status)), "77");
}

TEST(StatusSections, OwnPathAndGetAllCommand)
{
    auto type = readType("{path:[3,9],c:[{type:'status',name:'st',path:[5,6,7],cmd:16,cmdgetall:0xfe0004,"
                         "autorefresh:0,c:[]}]}");
    SStatus* st = kind<SStatus>(type.get(), "st");
    ASSERT_TRUE(st);
    EXPECT_EQ(st->cmd, 16u);
    EXPECT_EQ(st->subType->getAllCommand, 0xfe0004u);
    // A numeric 0 is kept as it is. The fallback of 2000 applies to a key that is not a number, so
    // 0 must not be treated as missing.
    EXPECT_EQ(st->subType->autorefresh, 0u);
    EXPECT_EQ(st->subType->getPath()[2], 7u);
}

TEST(StatusBars, FieldTextsAndWidths)
{
    // The width adds 5 for the value, the name plus 1 when titled, and the suffix. For "load" with
    // "%" that is 5 + 4 + 1 + 1 = 11; for "n" it is 5 + 1 + 1 = 7. The prefix text ends in a colon
    // and a space, yet only one of them is counted. A "%" follows the value directly, while "s"
    // gets a space before it.
    struct Case {
        char const* child;
        bool title;
        char const* prefix;
        char const* suffix;
        unsigned chars;
    } const cases[] = {
        // 5 for the value, 6 + 1 for the name, 2 for " s".
        {"{type:'number',name:'uptime',postfix:'s'}", true, "uptime: ", " s", 14},
        {"{type:'number',name:'uptime',postfix:'s'}", false, "", " s", 7},
        {"{type:'number',name:'load',postfix:'%'}", true, "load: ", "%", 11},
        {"{type:'number',name:'n'}", true, "n: ", "", 7},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.child);
        std::unique_ptr<Slot> child = makeSlot(c.child);
        SStatusBar::Field f = SStatusBar::fieldFor(static_cast<AEditableSlot*>(child.get()), c.title);
        EXPECT_EQ(std::string(f.prefix.c_str()), c.prefix);
        EXPECT_EQ(std::string(f.suffix.c_str()), c.suffix);
        EXPECT_EQ(f.chars, c.chars);
    }
}

TEST(StatusBars, ChildrenAreReadOnlyValuesOfTheObjectOrOfTheirOwnItem)
{
    auto own = readType("{path:[1],c:[{type:'statusbar',withouttitle:1,c:[{type:'number',name:'a',id:'u1'},"
                        "{type:'label',name:'x'},{type:'number',name:'b',id:'u2'}]}]}");
    // A bar written without a name is found under its kind, "statusbar".
    SStatusBar* bar = kind<SStatusBar>(own.get(), "statusbar");
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->isReadOnly());
    EXPECT_EQ(bar->withoutTitle, 1);
    ASSERT_EQ(bar->children.size(), 2u);  // the label holds no value
    EXPECT_TRUE(bar->children[0]->isReadOnly());
    EXPECT_EQ(bar->children[0]->owner, bar);
    // Without a path the bar has no type of its own, so its children live in the surrounding
    // record and are read by that type's packer.
    EXPECT_FALSE(bar->subType);
    // Shown, never written back.
    EXPECT_EQ(own->packer->all.size(), 2u);
    EXPECT_TRUE(own->packer->writable.empty());
    Reference<IObject> o(own->createObject());
    at<uint32_t>(o.get(), bar->children[0]) = 42;
    EXPECT_EQ(text(bar->valueText(o.get())), "42");  // the first child's
    EXPECT_EQ(bar->getConvertor(), bar->children[0]->getConvertor());

    VirtualTimers timers;  // the item's holder starts at once
    auto polled = readType("{path:[1],c:[{type:'statusbar',path:[8,2],autorefresh:1000,cmd:7,"
                           "c:[{type:'number',name:'a',id:'u1'}]}]}");
    SStatusBar* item = kind<SStatusBar>(polled.get(), "statusbar");
    ASSERT_TRUE(item && item->subType);
    EXPECT_EQ(item->subType->autorefresh, 1000u);
    EXPECT_EQ(item->subType->getCommand, 7u);
    EXPECT_EQ(item->subType->getPath()[1], 2u);
    // With a path the child moves into the bar's own type, which carries the refresh time and
    // command, and the outer type no longer knows it.
    EXPECT_TRUE(item->subType->slot("a"));
    EXPECT_FALSE(polled->slot("a"));
}

// One child of every kind the factory makes. A kind with a value of its own
// and a read-only flag joins the bar read-only, optional as written, and
// holds in a new record what it holds without the bar; any other kind stays
// out, so nothing is written into a class without a read-only flag.
TEST(StatusBars, AChildOfEveryKindJoinsReadOnlyOrStaysOut)
{
    // Extra keys for kinds that must name another field or a path before they can be realized.
    // 'base' is the number placed ahead of the child in both types below.
    std::map<std::string, std::string> const kRealizeKeys = {
        {"bigbitchangerate", ",value:'base'"},
        {"bigchangerate", ",value:'base'"},
        {"changerate", ",value:'base'"},
        {"hyperlink", ",path:[1,2]"},
        {"lookup", ",path:[1,2],src:'base',dst:'a',val:'b'"},
    };
    std::set<std::string> joined;
    // Walks the factory's own list until it returns null, so a newly added kind is tried here
    // without a change to this test.
    for (size_t i = 0; char const* name = slotKindName(i); ++i) {
        if (!strcmp(name, "cond") || !strcmp(name, "networkmap"))
            continue;
        SCOPED_TRACE(name);
        // An alias stands for the field of its own name; these name what
        // they show at realize.
        bool alias = strstr(name, "alias") != nullptr;
        std::string child = kindElement(name, alias ? "base" : "x");
        auto found = kRealizeKeys.find(name);
        // Inserts the extra keys just before the last character, which must be the closing brace
        // of the element; trailing text after the brace would break the description.
        if (found != kRealizeKeys.end())
            child.insert(child.size() - 1, found->second);
        // Types without a path: no packer asks the fields for ids.
        std::string const base = "{type:'number',name:'base'},";
        // The same child is built twice, once directly in a type and once in a bar, so that its
        // value in a new record can be compared between the two.
        auto alone = readType("{c:[" + base + child + "]}");
        auto inBar = readType("{c:[" + base + "{type:'statusbar',c:[" + child + "]}]}");
        SStatusBar* bar = kind<SStatusBar>(inBar.get(), "statusbar");
        ASSERT_TRUE(bar);
        ASSERT_LE(bar->children.size(), 1u);
        if (bar->children.empty())
            continue;
        joined.insert(name);
        AEditableSlot* shown = bar->children[0];
        EXPECT_TRUE(shown->isReadOnly());
        EXPECT_EQ(shown->optional, 0);
        // An alias is named "base" here, so there is no "x" to find and the comparison is skipped
        // for it.
        if (Slot* own = alone->slot("x")) {
            Reference<IObject> a(alone->createObject()), b(inBar->createObject());
            EXPECT_EQ(text(shown->valueText(b.get())), text(own->valueText(a.get())));
        }
    }
    // The loop above passes over an empty bar, so it would also succeed if no kind ever joined.
    // These two lists pin down kinds that must join and kinds that must stay out.
    for (char const* value : {"number", "string", "ipaddr", "bool", "bignumber", "enm", "opt", "prefix"})
        EXPECT_TRUE(joined.count(value)) << value;
    for (char const* other : {"flag", "invalid", "dynamic", "preset", "file", "toggle", "concat", "autoset",
             "object", "label", "separator", "group", "statusbar"})
        EXPECT_FALSE(joined.count(other)) << other;
}

// --- graphs

// Records what a graph adds to its model.
class SampleLog : public IGraphModel {
public:
    // The tests pass the number of curves of the graph under test. Apart from setValue() the
    // overrides are stubs that return fixed or empty answers.
    explicit SampleLog(unsigned series) : series(series) {}
    unsigned getSeriesCount() override { return series; }
    Rect getRange() override { return Rect(); }
    uint64_t getMaxValue() override { return 0; }
    void setWindow(unsigned) override {}
    uint64_t getValue(unsigned, unsigned) override { return kNoSample; }
    string formatValue(uint64_t) override { return string(); }
    string formatTime(unsigned) override { return string(); }
    // Samples are kept in call order, so comparing the whole vector checks the order of curves and
    // loads as well as the values.
    void setValue(unsigned s, unsigned index, uint64_t value) override
    {
        samples.push_back({s, index, value});
    }
    struct Sample {
        unsigned series;
        unsigned index;
        uint64_t value;
        bool operator==(Sample const& o) const
        {
            return series == o.series && index == o.index && value == o.value;
        }
    };
    unsigned series;
    std::vector<Sample> samples;
};

TEST(Graphs, ColoursOfLevelsAndCurves)
{
    // The text needs a '#' and six hex digits in either case: "#00ff80" gives 0, 255, 128. A
    // colour name, too few digits, a non-hex letter and null all fall back to black rather than
    // failing.
    struct Case {
        char const* text;
        Color color;
    } const cases[] = {
        {"#FF0000", Color(255, 0, 0)},
        {"#00ff80", Color(0, 255, 128)},
        {"red", Color(0, 0, 0)},
        {"#FF00", Color(0, 0, 0)},
        {"#GG0000", Color(0, 0, 0)},
        {nullptr, Color(0, 0, 0)},
    };
    for (Case const& c : cases)
        EXPECT_EQ(SGraph::parseColor(c.text), c.color) << (c.text ? c.text : "null");
    Color const order[] = {Color(0, 0, 255), Color(255, 0, 0), Color(255, 0, 255), Color(0, 255, 0),
        Color(0, 255, 255), Color(255, 255, 0), Color(255, 255, 255), Color(0, 0, 0), Color(0, 0, 255)};
    // There are eight colours and the ninth curve starts over: index 8 is blue again, as index 0
    // is.
    for (unsigned i = 0; i < 9; ++i)
        EXPECT_EQ(SGraph::curveColor(i), order[i]) << i;
}

TEST(Graphs, KeysAndLayout)
{
    auto type =
        readType("{path:[1],c:[{type:'number',name:'rx',id:'u1',postfix:'bps'},"
                 "{type:'number',name:'when',id:'u3'},"
                 "{type:'graph',name:'g',max:100,offset:2,colors:[{level:50,color:'#00FF00'},{color:'x'}],"
                 "model:{type:'raw',id:'r9'},curves:[{name:'rx',value:'ignored',time:'when'},"
                 "{name:'tx',value:{type:'number',id:'u2'},ll:1}]}]}");
    SGraph* g = kind<SGraph>(type.get(), "g");
    ASSERT_TRUE(g);
    EXPECT_EQ(g->max, 100u);
    // The key "offset" lands in sampleOffset. The slot's own offset is its place in the record, so
    // the two must not be mixed up.
    EXPECT_EQ(g->sampleOffset, 2u);
    ASSERT_EQ(g->levels.size(), 2u);
    EXPECT_EQ(g->levels[0].level, 50u);
    EXPECT_EQ(g->levels[0].color, Color(0, 255, 0));
    // A level without a number counts as 0.
    EXPECT_EQ(g->levels[1].level, 0u);
    ASSERT_EQ(g->curves.size(), 2u);
    // A string "value" is looked up by the curve's name.
    EXPECT_EQ(g->curves[0].value, type->slot("rx"));
    EXPECT_EQ(g->curves[0].time, type->slot("when"));
    // The type has no field tx; the curve brings its own number as an object under "value", which
    // is what sets valueGiven.
    EXPECT_TRUE(g->curves[1].valueGiven);
    EXPECT_TRUE(g->curves[1].ll);
    // The given value and the model have storage of their own and are read.
    Reference<IObject> o(type->createObject());
    zq::message m;
    m.set(zq::u32_id(1), 1200u);
    m.set(zq::u32_id(2), 7u);
    type->packer->unpack(m, o.get());
    EXPECT_EQ(at<uint32_t>(o.get(), g->curves[1].value), 7u);
    EXPECT_NE(g->model->offset, g->curves[1].value->offset);
    // The graph's text is that of its first curve, with the field's postfix: 1200 and "bps" give
    // "1200 bps".
    EXPECT_EQ(text(g->valueText(o.get())), "1200 bps");
}

TEST(Graphs, EachLoadAddsOneSamplePerCurve)
{
    auto type = readType("{path:[1],c:[{type:'number',name:'rx',id:'u1'},{type:'number',name:'t',id:'u3'},"
                         "{type:'graph',name:'g',curves:[{name:'rx'},{name:'rx',time:'t'}]}]}");
    SGraph* g = kind<SGraph>(type.get(), "g");
    ASSERT_TRUE(g);
    Reference<IObject> o(type->createObject());
    at<uint32_t>(o.get(), type->slot("rx")) = 10;
    at<uint32_t>(o.get(), type->slot("t")) = 500;
    SampleLog log(2);
    // The first curve has no time field and is stamped with the device's uptime, so the clock is
    // set by hand. The second takes its time from t, which stays 500 across both loads and so
    // yields index 500 twice.
    setUptime(100);
    g->addSamples(&log, o.get());
    setUptime(101);
    at<uint32_t>(o.get(), type->slot("rx")) = 20;
    g->addSamples(&log, o.get());
    // The clock is shared by the whole program, so it is put back before the result is checked.
    resetDeviceClock();
    std::vector<SampleLog::Sample> const want = {{0, 100, 10}, {1, 500, 10}, {0, 101, 20}, {1, 500, 20}};
    EXPECT_EQ(log.samples, want);
}

// vector<uint64_t> elements, for the big-array graph.
class U64List : public IArrayAccessor {
public:
    unsigned elementSize() override { return 8; }
    void construct(void* e) override { *static_cast<uint64_t*>(e) = 0; }
    void destroy(void*) override {}
    unsigned count(void const* a) override { return unsigned(list(a).size()); }
    // An index past the end leaves the output untouched, so a caller must have set it beforehand
    // or checked count().
    void elementAt(void const* a, unsigned i, void* out) override
    {
        if (i < list(a).size())
            *static_cast<uint64_t*>(out) = list(a)[i];
    }
    // The graph only reads its lists, so clearing and appending do nothing.
    void clear(void*) override {}
    void append(void*, void const*) override {}
    // The cast trusts that the slot's storage holds a vector<uint64_t>; this accessor must not be
    // paired with a list of another element type.
    static vector<uint64_t> const& list(void const* a) { return *static_cast<vector<uint64_t> const*>(a); }
};

// A list value of the record, read through an accessor.
class ListSlot : public Slot {
public:
    ListSlot(char const* n, IArrayAccessor* a, uint32_t size) : accessor(a), size(size) { setName(n); }
    // Reserves room for the list object in the record but constructs nothing there, so whoever
    // builds the record has to do that.
    void realize(SlotMaster* master) override { master->addMember(this, size, true, true); }
    IArrayAccessor* elementAccessor() override { return accessor.get(); }
    Reference<IArrayAccessor> accessor;
    uint32_t size;
};

TEST(Graphs, ABigArrayGraphAddsEverySampleAtItsTimePlusTheOffset)
{
    struct Lists {
        vector<uint64_t> values;
        vector<uint32_t> times;
    };
    CType type;
    ListSlot* values = new ListSlot("v", new U64List, sizeof(vector<uint64_t>));
    ListSlot* times = new ListSlot("t", arrayAccessor(0), sizeof(vector<uint32_t>));
    type.add(values)->add(times);
    Parsed p("{type:'graph',name:'g',bigarray:1,xoffset:'x',curves:[{name:'v',time:'t'}]}");
    Parsed x("{type:'number',name:'x'}");
    type.add(createSlotFromNode(x.root));
    SGraph* g = static_cast<SGraph*>(createSlotFromNode(p.root));
    type.add(g);
    // Resolving comes after every add(), since the graph looks up v, t and x by name. The record
    // size and offsets used below are read after it.
    type.resolve();
    // Plain storage for the lists: this record is only read here.
    std::vector<char> record(type.recordSize + 64, 0);
    void* r = record.data();
    // The lists are built inside the raw bytes at the slots' offsets. The byte vector frees memory
    // but runs no destructors for them, hence the explicit calls at the end; a return in between
    // would leak their elements.
    auto* v = new (static_cast<char*>(r) + values->offset) vector<uint64_t>();
    auto* t = new (static_cast<char*>(r) + times->offset) vector<uint32_t>();
    v->push_back(5);
    v->push_back(0x100000000ull);
    v->push_back(9);  // no time for it: left out
    t->push_back(1);
    t->push_back(3);
    *reinterpret_cast<uint32_t*>(static_cast<char*>(r) + type.slot("x")->offset) = 1000;
    SampleLog log(1);
    g->addSamples(&log, r);
    // The offset field x holds 1000, so times 1 and 3 become 1001 and 1003. The second value needs
    // more than 32 bits and has to arrive whole.
    std::vector<SampleLog::Sample> const want = {{0, 1001, 5}, {0, 1003, 0x100000000ull}};
    EXPECT_EQ(log.samples, want);
    v->~vector();
    t->~vector();
}

TEST(GraphBoxes, LayOutEachGraph)
{
    auto type = readType("{path:[1],c:[{type:'number',name:'rx',id:'u1'},{type:'graphbox',name:'b',"
                         "graphs:[{type:'graph',name:'g1',curves:[{name:'rx'}]},{type:'cond',name:'c'},"
                         "{type:'graph',name:'g2',curves:[{name:'rx'}]}]}]}");
    SGraphBox* box = kind<SGraphBox>(type.get(), "b");
    ASSERT_TRUE(box);
    // Three entries are written and two remain, because the condition makes no graph.
    ASSERT_EQ(box->graphs.size(), 2u);
    // A graph inside a box finds its curve's field in the type around the box.
    EXPECT_EQ(static_cast<SGraph*>(box->graphs[1])->curves[0].value, type->slot("rx"));
}

// --- descriptions that stop the program

TEST(GroupKinds, DescriptionsThatStop)
{
    // Each case pairs a description with a piece of the output expected. The ASSERT lines include
    // the newline, so a number cannot match the start of a longer one. Words after the closing
    // bracket, such as menu-m, go to the helper along with the description.
    StopCase const cases[] = {
        {"{c:[{type:'group',name:'g',keys:['zz'],c:[{type:'number',name:'a',id:'u1'}]}]}",
            "no sgroup slot for key zz"},
        {"{c:[{type:'graph',name:'g',curves:[{name:'nope'}]}]}", "graph: no field nope"},
        {"{c:[{type:'number',name:'a'},{type:'graph',name:'g',curves:[{name:'a',time:'gone'}]}]}",
            "graph: no field gone"},
        {"{c:[{type:'number',name:'a'},{type:'graph',name:'g',xoffset:'far',curves:[{name:'a'}]}]}",
            "graph: no field far"},
        // A context menu's link with a conversion no device names, and the
        // slots a run needs that the types lack.
        {"{c:[{type:'contextmenu',name:'m',open:'Tools',link:[{dst:'b',conv:'bogus'}]}]}",
            "ASSERT in gen/slots:11150\n"},
        {"{c:[{type:'contextmenu',name:'m',group:'Tools',open:'Tools',tab:'Ping',id:'nosuch'}]} menu-m",
            "ASSERT in gen/slots:11207\n"},
        {"{c:[{type:'contextmenu',name:'m',group:'Tools',open:'Tools',tab:'Ping',link:[{dst:'nosuch'}]}]} "
         "menu-m",
            "ASSERT in gen/slots:11230\n"},
        {"{c:[{type:'contextmenu',name:'m',group:'Tools',open:'Tools',tab:'Ping',"
         "link:[{src:'nosuch',dst:'address',presave:1}]}]} formmenu-m",
            "ASSERT in gen/slots:11233\n"},
    };
    for (StopCase const& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 60));
        // A stop ends the process, so each description is handed to a separate helper program. The
        // double quotes keep it together as one argument, which works because the descriptions use
        // single quotes inside.
        HelperRun run = runHelper("types", "\"" + c.text + "\"");
        EXPECT_NE(run.exitCode, 0);
        EXPECT_NE(run.output.find(c.line), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("used"), std::string::npos) << run.output;
    }
}

}  // namespace
