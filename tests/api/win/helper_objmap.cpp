// An object map over a logged-in session: helper_objmap PORT [key=value...]
// logs in to the device at 127.0.0.1:PORT, follows the ordered table at
// path=a,b and prints one line per event:
//   READY                   the session is up and the map follows
//   EV kind id more         an observer event
//   COUNT n                 objects held after each event
//   DONE kind id failed     an edit completed
//   ORDER id,id,...         the map's order at the end
//   END
// With edits=1, once the map holds expect=N objects it adds an object, sets
// it, moves it to the front and removes it, one after the other; with
// until=N it ends once the map holds N objects. With quiet=1 it prints no
// line per event, only the last COUNT: a benchmark's reader then charges no
// line handling to the device it shares a process with.
#include <winsock2.h>
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "api/connection/connection.h"
#include "api/connection/looper.h"
#include "api/connection/session.h"
#include "api/container/objectmap.h"
#include "api/packer/packer.h"
#include "api/packer/recordview.h"
#include "core/msgnames.h"
#include "core/stream.h"
#include "tests/support/win/device_helper.h"
#include "tests/support/win/device_session.h"
#include "tests/support/plain_factory.h"

namespace {

constexpr zq::string_id kName(1);
constexpr zq::u32_id kAction(2);

struct Options {
    unsigned path[8] = {40, 8, kPathEnd};  // the first element is the hop
    unsigned run = 20000;
    unsigned expect = 0;
    unsigned until = 0;
    bool edits = false;
    bool quiet = false;
};
Options options;

class Rule : public IObject {
public:
    IPacker* getPacker() override;
    string toString() override { return name; }
    string name;
    unsigned action = 0;
};

class RulePacker : public IPacker {
public:
    void addKey(IMemberPacker*, uint32_t) override {}
    void add(IMemberPacker*, uint32_t) override {}
    void unpack(zq::message const& msg, void* record) override
    {
        Rule* r = static_cast<Rule*>(static_cast<IObject*>(record));
        r->name = msg.get(kName, r->name);
        r->action = msg.get(kAction, r->action);
    }
    void unpackView(RecordView const& view, void* record) override
    {
        Rule* r = static_cast<Rule*>(static_cast<IObject*>(record));
        r->name = view.getString(kName.key(), r->name);
        r->action = view.getU32(kAction.key(), r->action);
    }
    void pack(zq::message& msg, void const* record) override
    {
        Rule const* r = static_cast<Rule const*>(static_cast<IObject const*>(record));
        msg.set(kName, r->name);
        msg.set(kAction, r->action);
    }
    bool setValue(uint32_t, void*, void const*) override { return false; }
    bool getValue(uint32_t, void const*, void*) override { return false; }
    bool has(uint32_t) override { return false; }
    bool isKey(uint32_t) override { return false; }
};

Reference<IPacker> rulePacker;
IPacker* Rule::getPacker() { return rulePacker; }

Reference<IObjectMap> rules;
Reference<IObject> added;
bool done = false;
bool editsStarted = false;

void line(char const* text) { replyLine(text); }

enum Step { kAdd, kSet, kMove, kRemove };

void step(Step s);

class Completion : public EventListener {
public:
    explicit Completion(Step s) : s(s) {}
    void invoke(IEvent* e) override
    {
        ObjectEvent* o = static_cast<ObjectEvent*>(e);
        char text[64];
        snprintf(text, sizeof text, "DONE %d %u %d", int(s), o->getObject()->getID(), o->getFlag() ? 1 : 0);
        line(text);
        if (o->getFlag() || s == kRemove) {
            done = true;
            return;
        }
        step(Step(s + 1));
    }

private:
    Step s;
};

void step(Step s)
{
    Reference<EventListener> next = new Completion(s);
    Rule* rule = static_cast<Rule*>(added.get());
    switch (s) {
    case kAdd:
        added = rules->createObject(zq::message(), kNoKey);
        static_cast<Rule*>(added.get())->name = "e2e";
        rules->store(added, next);
        break;
    case kSet:
        rule->action = 7;
        rules->store(rule, next);
        break;
    case kMove: {
        vector<unsigned> ids;
        rules->getEnum()->getValues(ids);
        rules->moveObject(rule, ids.empty() ? kNoKey : ids[0], next);
        break;
    }
    case kRemove:
        rules->removeObject(rule, next);
        break;
    }
}

// The objects the map holds, counted as a table follows it: while the map
// has only grown since the last count, by the objects it added; else anew.
// A count per event over the whole map would make a streamed table of n
// objects cost the helper n squared.
unsigned heldObjects()
{
    static unsigned held = 0;
    static uint64_t mark = 0;
    ITableData* rows = queryInterface<ITableData>(rules.get(), iid::TableData);
    vector<void*> added;
    if (mark && rows->addedSince(mark, added)) {
        held += added.size();
    } else {
        vector<unsigned> ids;
        rules->getIds(ids);
        held = ids.size();
    }
    mark = rows->getGrowthMark();
    return held;
}

void onEvent(IEvent* e)
{
    ObjectMapEvent* m = static_cast<ObjectMapEvent*>(e);
    char text[64];
    if (!options.quiet) {
        snprintf(text, sizeof text, "EV %u %u %d", m->getKind(), m->getId(), m->getMoreFollows() ? 1 : 0);
        line(text);
    }
    unsigned held = heldObjects();
    bool reached = options.until && held >= options.until;
    if (!options.quiet || reached) {
        snprintf(text, sizeof text, "COUNT %u", held);
        line(text);
    }
    if (reached)
        done = true;
    if (options.edits && !editsStarted && held >= options.expect) {
        editsStarted = true;
        step(kAdd);
    }
}

void printOrder()
{
    vector<unsigned> ids;
    rules->getEnum()->getValues(ids);
    logStream.flush();
    printf("ORDER ");
    for (size_t i = 0; i < ids.size(); ++i)
        printf(i ? ",%u" : "%u", ids[i]);
    printf("\n");
    fflush(stdout);
}

// The helper's own options.
bool takeOption(std::string const& key, char const* value)
{
    if (key == "path") {
        readPath(value, options.path);
    } else if (key == "run") {
        options.run = decimal(value);
    } else if (key == "expect") {
        options.expect = decimal(value);
    } else if (key == "until") {
        options.until = decimal(value);
    } else if (key == "edits") {
        options.edits = decimal(value) != 0;
    } else if (key == "quiet") {
        options.quiet = decimal(value) != 0;
    } else {
        return false;
    }
    return true;
}

int runOn(unsigned port, string const& password)
{
    rulePacker = new RulePacker;
    DeviceSession session(port, password);
    bool loggedIn = false;
    Reference<EventListener> observer = new FunctionListener(onEvent);
    session.pumpUntil(
        [&] {
            if (!loggedIn && session.loggedIn()) {
                loggedIn = true;
                rules = createOrderedObjectMap(new PlainFactory<Rule>, options.path, true, true, 0x80);
                rules->enable(false);
                rules->addObserver(observer);
                line("READY");
            }
            return done;
        },
        options.run);
    if (rules) {
        printOrder();
        rules->removeObserver(observer.get());
        rules = nullptr;
    }
    added = nullptr;
    line("END");
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return runDeviceHelper(argc, argv, takeOption, runOn); }
