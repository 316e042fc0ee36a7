// The table filter's choices and what each lets through; the doit's keys,
// its limit on selected objects and the commands it sends.
#include "gen/slots/filters.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "api/connection/connection.h"
#include "api/connection/looper.h"
#include "api/object/error.h"
#include "api/object/object.h"
#include "core/enum.h"
#include "core/message.h"
#include "core/msgnames.h"
#include "gen/type/containers.h"
#include "gen/type/type.h"
#include "tests/gen/describe_stop.h"
#include "tests/gen/parsed.h"
#include "tests/support/fake_link.h"
#include "tests/support/recording_proxy.h"
#include "tests/support/virtual_timers.h"

namespace {

// Names that refer to other fields are looked up by resolve(), after the whole container is built.
// An element that builds nothing gives null, which the callers assert on. The parsed text is
// local, so the type is used after the parse has ended.
std::unique_ptr<CType> makeType(std::string const& text)
{
    Parsed p(text);
    std::unique_ptr<CType> type(createContainer(p.root));
    if (type)
        type->resolve();
    return type;
}

// The cast is unchecked: the caller must name a field that really is of kind T. A missing name
// stays null for the caller to test.
template <class T> T* slotOf(CType* type, char const* name) { return static_cast<T*>(type->slot(name)); }

constexpr char kMedia[] = "values:{type:'static',map:['ether','wlan','vlan']}";

// Builds a type with two columns and three conditions, with the filter under test as the last
// element. The condition isdown takes state 0 itself and, through oron, whatever istesting takes,
// so it holds for states 0 and 2.
std::string interfaces(std::string const& filter)
{
    return "{type:'map',path:[40,1],c:[{type:'number',name:'state',id:'u2'},"
           "{type:'string',name:'medium',id:'s3'},"
           "{type:'cond',name:'isup',c:[{on:'state',pred:{type:'number',value:[1]}}]},"
           "{type:'cond',name:'istesting',c:[{on:'state',pred:{type:'number',value:[2]}}]},"
           "{type:'cond',name:'isdown',oron:'istesting',c:[{on:'state',pred:{type:'number',value:[0]}}]}," +
        filter + "]}";
}

std::string nameOf(IEnum* e, unsigned id)
{
    string name;
    e->lookup(id, &name);
    return name.c_str();
}

// Of the four conditions given, two are offered: the one whose name is the number 5 and the one
// with no name are left out. The named ones keep their order, between "all" and the three values.
TEST(Filter, OffersAllFirstThenTheNamedConditionsThenTheValues)
{
    auto type = makeType(interfaces(std::string("{type:'filter',name:'show',filteron:'medium',") + kMedia +
        ",conds:[{name:'Up',on:'isup'},{name:5,on:'isdown'},{on:'isdown'},{name:'Down or "
        "testing',on:'isdown'}]}"));
    ASSERT_TRUE(type);
    SFilter* filter = slotOf<SFilter>(type.get(), "show");
    ASSERT_TRUE(filter);
    Reference<IEnum> choices(filter->createChoices());
    vector<unsigned> ids;
    choices->getValues(ids);
    std::vector<std::string> names;
    for (unsigned id : ids)
        names.push_back(nameOf(choices.get(), id));
    // From here on ids and names run in parallel, and the same order indexes the six columns of
    // the passes table below.
    EXPECT_EQ(names, (std::vector<std::string> {"all", "Up", "Down or testing", "ether", "wlan", "vlan"}));

    // Which rows each choice lets through, and what a new row starts with.
    Slot* state = type->slot("state");
    Slot* medium = type->slot("medium");
    // Gives a writable pointer into the record at the field's offset, so rows are filled without a
    // message or packer.
    auto stateOf = [&](IObject* o) {
        return reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(o) + state->offset);
    };
    auto mediumOf = [&](IObject* o) {
        return reinterpret_cast<string*>(reinterpret_cast<char*>(o) + medium->offset);
    };
    // The passes read in the order of the choices: all, Up, Down or testing, ether, wlan, vlan.
    // The row with "etherx" passes none of the last three, so a value has to match as a whole and
    // not by its beginning.
    struct Row {
        uint32_t state;
        char const* medium;
        bool passes[6];
    } const rows[] = {
        {0, "ether", {true, false, true, true, false, false}},
        {1, "vlan", {true, true, false, false, false, true}},
        {2, "wlan", {true, false, true, false, true, false}},  // through the chained condition
        {1, "etherx", {true, true, false, false, false, false}},
    };
    for (Row const& r : rows) {
        Reference<IObject> object(type->createObject());
        *stateOf(object.get()) = r.state;
        *mediumOf(object.get()) = r.medium;
        for (size_t i = 0; i < ids.size(); ++i)
            EXPECT_EQ(filter->passes(object.get(), ids[i]), r.passes[i]) << r.medium << " " << names[i];
    }
    // The new object shows what a choice writes: the choice at index 1 is a condition and leaves
    // the medium empty, while index 4 is the value wlan and stores that text.
    Reference<IObject> fresh(type->createObject());
    filter->preset(fresh.get(), ids[1]);  // a condition presets nothing
    EXPECT_EQ(std::string(mediumOf(fresh.get())->c_str()), "");
    filter->preset(fresh.get(), ids[4]);
    EXPECT_EQ(std::string(mediumOf(fresh.get())->c_str()), "wlan");
}

// The two ways a filter refers to the type are a condition's "on" and the "filteron" column.
// Either one naming something absent has to stop with an assert in the filter's own source.
TEST(Filter, NamingWhatTheTypeLacksStops)
{
    StopCase const cases[] = {
        {interfaces("{type:'filter',conds:[{name:'X',on:'nosuch'}]}"), "ASSERT in gen/slots/filters:"},
        {interfaces("{type:'filter',filteron:'nosuch'}"), "ASSERT in gen/slots/filters:"},
    };
    expectStops("container", cases);
}

// The doit is put last in the list; the command test relies on that when it takes the type's last
// slot.
std::string withDoit(std::string const& doit)
{
    return "{type:'map',path:[40,1],c:[{type:'string',name:'name',id:'s1'}," + doit + "]}";
}

TEST(Doit, KeysLayoutAndTheLimitOnSelectedObjects)
{
    // A limit of 0xFFFFFFFF sets no upper bound, and 0 allows no count at all. For 5 the counts 1
    // and 2 pass, while 0 and 1000 do not. The expected paths include the closing 0xFFFFFFFF, and
    // a path on the doit replaces the type's [40,1].
    struct Case {
        std::string doit;
        uint32_t limit;
        char const* title;
        std::vector<uint32_t> path;
        bool direct;
        // allows 0, 1, 2 and 1000 selected objects
        bool allows[4];
    } const cases[] = {
        {"{type:'doit',name:'Reset',cmd:0x10}", 0xFFFFFFFF, "Reset", {40, 1, 0xFFFFFFFF}, true,
            {false, true, true, true}},
        {"{type:'doit',name:'Reset',cmd:0x10,max:1}", 1, "Reset", {40, 1, 0xFFFFFFFF}, true,
            {false, true, false, false}},
        // Whichever of "global" and "max" comes later holds.
        {"{type:'doit',name:'g',global:true,max:5}", 5, "g", {40, 1, 0xFFFFFFFF}, false,
            {false, true, true, false}},
        {"{type:'doit',name:'g',max:5,global:true,title:'Go',path:[7,2]}", 0, "Go", {7, 2, 0xFFFFFFFF}, false,
            {false, false, false, false}},
        {"{type:'doit',name:'p',cmd:3,c:[{type:'number',name:'n',id:'u5'}]}", 0xFFFFFFFF, "p",
            {40, 1, 0xFFFFFFFF}, false, {false, true, true, true}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.doit);
        auto type = makeType(withDoit(c.doit));
        ASSERT_TRUE(type);
        SDoit* doit = nullptr;
        // Finds the doit by its traits, since its name differs from case to case: read-only and
        // with no member type, so it stores nothing in the record. Empty entries in the list are
        // skipped.
        for (Slot* s : type->slots)
            if (s && s->isReadOnly() && !s->getMbr().type)
                doit = static_cast<SDoit*>(s);
        ASSERT_TRUE(doit);
        EXPECT_EQ(doit->limit, c.limit);
        EXPECT_EQ(doit->titleText, string(c.title));
        EXPECT_EQ(std::vector<uint32_t>(doit->path.begin(), doit->path.end()), c.path);
        // In these cases a doit runs directly when it has a command and neither "global" nor a
        // form of fields to fill in first.
        EXPECT_EQ(doit->runsDirectly(), c.direct);
        unsigned const counts[] = {0, 1, 2, 1000};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(doit->allows(counts[i]), c.allows[i]) << counts[i];
        // Just the case with a "c" list has a form; it takes over the command number 3 and the
        // field n.
        if (doit->form) {
            EXPECT_EQ(doit->form->command, 3u);
            EXPECT_TRUE(doit->form->slot("n"));
        }
    }
}

// Commands as they leave for the device, and the boxes their errors show.
class DoitRun : public ::testing::Test {
protected:
    // Drops a looper left from before, then makes the connection and puts the recording proxy on
    // the fresh looper. The previous error box is kept so that it can be put back.
    void SetUp() override
    {
        releaseLooper();
        createConnection(false);
        proxy = new RecordingProxy;
        getLooper()->setProxy(proxy);
        previousBox = setErrorBox(&DoitRun::record);
        boxes().clear();
    }
    // The error box goes back first, then the looper is released before the connection, the
    // reverse of how they were set up.
    void TearDown() override
    {
        setErrorBox(previousBox);
        releaseLooper();
        releaseConnection();
    }
    // Turns a body into the reply to a request: the addresses are swapped and the request id is
    // repeated, so the looper can match it. The body is taken by value, so the caller's message
    // stays as it was.
    void answer(zq::message const& request, zq::message body)
    {
        body.set(zq::SYS_TO, request.get(zq::SYS_FROM));
        vector<unsigned> to = request.get(zq::SYS_TO);
        body.set(zq::SYS_FROM, to);
        body.set(zq::SYS_TYPE, zq::TYPE_REPLY);
        body.set(zq::SYS_REQID, request.get(zq::SYS_REQID));
        getLooper()->receive(body);
    }
    // The box is a plain function without access to the fixture, so the shown texts live in a
    // static. They outlast a test, hence the clearing in SetUp() and for each case.
    static std::vector<std::string>& boxes()
    {
        static std::vector<std::string> shown;
        return shown;
    }
    static void record(string const& title, string const& text)
    {
        boxes().push_back(std::string(title.c_str()) + ": " + text.c_str());
    }
    // As members, the timers and the link exist before SetUp() runs and are destroyed after
    // TearDown(), so they outlive the connection made between.
    VirtualTimers timers;
    FakeLinkPlatform link;
    RecordingProxy* proxy = nullptr;
    ErrorBoxFunction previousBox = nullptr;
};

TEST_F(DoitRun, SendsOneCommandPerObjectAndExplainsTheFailures)
{
    struct Case {
        std::string doit;
        char const* shown;
    } const cases[] = {
        {"{type:'doit',name:'Reset',cmd:0x10,path:[12,3]}", "Reset Error - timeout (13)"},
        {"{type:'doit',name:'Reset',cmd:0x10,path:[12,3],errorprefix:'Could not reset'}",
            "Could not reset - timeout (13)"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.doit);
        boxes().clear();
        proxy->sent.clear();
        auto type = makeType(withDoit(c.doit));
        SDoit* doit = static_cast<SDoit*>(type->slots.back());
        // Two objects are passed, a real id and the mark for none, and each has to give a command
        // of its own.
        doit->run({7, kNoObjectId});
        ASSERT_EQ(proxy->sent.size(), 2u);
        // A copy is read from, so that anything recorded while the replies arrive cannot disturb
        // the messages being answered.
        std::vector<zq::message> sent = proxy->sent;
        for (zq::message const& m : sent) {
            EXPECT_EQ(m.get(zq::SYS_CMD), 0x10u);
            EXPECT_EQ(m.get(zq::SYS_TO), (vector<unsigned> {12, 3}));
        }
        // The first command names object 7; the second leaves the id field out altogether instead
        // of sending the mark as a number.
        EXPECT_EQ(sent[0].get(zq::STD_ID, 0u), 7u);
        EXPECT_FALSE(sent[1].has(zq::STD_ID));

        zq::message failed;
        failed.set(zq::SYS_STATUS, zq::STATUS_ERROR);
        failed.set(zq::SYS_ERRNO, zq::ERROR_TIMEOUT);
        // One reply fails and the other is a plain success, so exactly one box is due. The error
        // number becomes the text "timeout (13)" after the prefix, which is "Reset Error" by
        // default or the element's errorprefix.
        answer(sent[0], failed);
        answer(sent[1], zq::message());
        ASSERT_EQ(boxes().size(), 1u);
        EXPECT_EQ(boxes()[0], std::string("Dravenos Korvel Error: ") + c.shown);
    }
}

}  // namespace
