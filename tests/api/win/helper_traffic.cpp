// The simulator's traffic table as its description shows it, over a
// logged-in session: helper_traffic PORT password=... desc=FILE
// logs in to 127.0.0.1:PORT, follows the first list of the description file
// and prints READY once it holds rows=N objects (3). Then it answers one
// request a line on standard input:
//   at MS      the tick count rates sample becomes MS; answers AT
//   wait N     runs until N more objects have changed, then prints per object
//              "ROW name slot=number ..." (the 4- and 8-byte values) and DONE
//   quit       ends (END)
// The tick count is the test's: the timers still run on the real clock.
#include <winsock2.h>
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "api/connection/connection.h"
#include "api/connection/looper.h"
#include "api/connection/session.h"
#include "api/container/objectmap.h"
#include "core/stream.h"
#include "core/timer.h"
#include "gen/reader.h"
#include "gen/skin.h"
#include "gen/type/containers.h"
#include "gen/type/slot.h"
#include "tests/support/win/device_helper.h"
#include "tests/support/win/device_session.h"

namespace {

struct Options {
    std::string description;
    unsigned rows = 3;
};
Options options;

// Real timers with the test's tick count.
class TestClock : public ITimers {
public:
    explicit TestClock(ITimers* real) : real(real) {}
    unsigned addTimer(unsigned ms, EventListener* listener, void* cookie, bool repeat) override
    {
        return real->addTimer(ms, listener, cookie, repeat);
    }
    void removeTimer(EventListener* listener, void* cookie) override { real->removeTimer(listener, cookie); }
    void removeTimerByID(unsigned handle) override { real->removeTimerByID(handle); }
    bool hasTimer(EventListener* listener, void* cookie) override { return real->hasTimer(listener, cookie); }
    uint64_t now() override { return ms; }

    ITimers* real;
    uint64_t ms = 1000;
};

void line(std::string const& text) { replyLine(text); }

unsigned changes = 0;

CMap* readList(DescriptionFile const& description)
{
    JSNode const* element = description.firstElement();
    CType* type = element ? createContainer(element) : nullptr;
    if (!type || !type->isListed())
        return nullptr;
    type->resolve();
    type->setLabel(emptySkin());
    return static_cast<CMap*>(type);
}

void printRows(CMap* list, IObjectMap* map)
{
    vector<unsigned> ids;
    map->getIds(ids);
    for (unsigned id : ids) {
        IObject* object = map->findObject(id);
        if (!object)
            continue;
        char const* record = reinterpret_cast<char const*>(object);
        std::string row = "ROW";
        for (Slot* s : list->slots) {
            if (!s->name)
                continue;
            member m = s->getMbr();
            char text[64];
            if (std::string(s->name) == "name")
                row += " " + std::string(s->valueText(record).c_str());
            else if (m.type == mbr_type_generic(4))
                snprintf(text, sizeof text, " %s=%u", s->name,
                    *reinterpret_cast<uint32_t const*>(record + m.offset));
            else if (m.type == mbr_type_generic(8))
                snprintf(text, sizeof text, " %s=%llu", s->name,
                    (unsigned long long)*reinterpret_cast<uint64_t const*>(record + m.offset));
            else
                continue;
            if (std::string(s->name) != "name")
                row += text;
        }
        line(row);
    }
    line("DONE");
}

// The helper's own options.
bool takeOption(std::string const& key, char const* value)
{
    if (key == "desc")
        options.description = value;
    else if (key == "rows")
        options.rows = decimal(value);
    else
        return false;
    return true;
}

int runOn(unsigned port, string const& password)
{
    TestClock clock(installedTimers());
    installTimers(&clock);
    DescriptionFile description(options.description);
    CMap* list = readList(description);
    if (!list) {
        line("NO LIST");
        return 3;
    }

    DeviceSession session(port, password);

    Reference<EventListener> observer = new FunctionListener([](IEvent* e) {
        unsigned kind = static_cast<ObjectMapEvent*>(e)->getKind();
        if (kind == mapEvent::kChanged || kind == mapEvent::kAdded)
            ++changes;
    });
    IObjectMap* map = nullptr;
    bool ready = session.waitLoggedIn();
    if (ready) {
        map = list->startedMap();
        map->addObserver(observer);
        ready = session.pumpUntil(
            [&] {
                vector<unsigned> ids;
                map->getIds(ids);
                return ids.size() >= options.rows;
            },
            20000);
    }
    if (ready) {
        line("READY");
        std::string request;
        while (readRequest(request)) {
            if (request.rfind("at ", 0) == 0) {
                clock.ms = strtoull(request.c_str() + 3, nullptr, 10);
                line("AT");
            } else if (request.rfind("wait ", 0) == 0) {
                unsigned want = changes + unsigned(strtoul(request.c_str() + 5, nullptr, 10));
                if (!session.pumpUntil([&] { return changes >= want; }, 20000))
                    line("TIMEOUT");
                printRows(list, map);
            } else {
                break;
            }
        }
        map->removeObserver(observer.get());
    } else {
        line("NOT READY");
    }
    line("END");
    installTimers(clock.real);
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return runDeviceHelper(argc, argv, takeOption, runOn); }
