// The simulator's address lists through their description:
// helper_addrlists PORT password=P file=DESCRIPTION expect=N logs in to the
// device at 127.0.0.1:PORT, reads the first map of the description file,
// follows its table until it holds N objects and prints, per object in id
// order, one line "ROW <name>" and one line "FIELD <slot>=<text>" per slot
// with a name; then "END".
#include <winsock2.h>
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "api/connection/connection.h"
#include "api/connection/handler.h"
#include "api/connection/session.h"
#include "api/container/objectmap.h"
#include "core/stream.h"
#include "gen/reader.h"
#include "gen/type/containers.h"
#include "gen/type/slot.h"
#include "gen/type/type.h"
#include "tests/support/win/device_helper.h"
#include "tests/support/win/device_session.h"
#include "tests/support/objmap_access.h"

namespace {

struct Options {
    std::string file;
    unsigned expect = 1;
};
Options options;
void line(std::string const& text) { replyLine(text); }

void printRows(CType* type, IObjectMap* map)
{
    vector<unsigned> ids;
    map->getIds(ids);
    for (unsigned id : ids) {
        IObject* object = map->findObject(id);
        if (!object)
            continue;
        line("ROW " + std::string(object->getName().c_str()));
        for (Slot* slot : type->slots) {
            if (!slot || !slot->name)
                continue;
            string shown = slot->valueText(object);
            line("FIELD " + std::string(slot->name) + "=" + std::string(shown.c_str(), shown.size()));
        }
    }
}

// The helper's own options.
bool takeOption(std::string const& key, char const* value)
{
    if (key == "file")
        options.file = value;
    else if (key == "expect")
        options.expect = decimal(value);
    else
        return false;
    return true;
}

int runOn(unsigned port, string const& password)
{
    DescriptionFile description(options.file);
    JSNode const* node = description.firstElement();
    if (!node)
        return 3;
    CType* type = createContainer(node);
    if (!type)
        return 3;
    type->resolve();
    CMap* list = static_cast<CMap*>(type);

    DeviceSession session(port, password);
    IObjectMap* map = nullptr;
    session.pumpUntil(
        [&] {
            if (!map && session.loggedIn()) {
                map = list->startedMap();
                line("READY");
            }
            if (!map)
                return false;
            vector<unsigned> ids;
            map->getIds(ids);
            return ids.size() >= options.expect && ObjectMapTestAccess::pendingRequests(map) == 0;
        },
        60000);
    if (map)
        printRows(type, map);
    line("END");
    type->reset();
    delete type;
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return runDeviceHelper(argc, argv, takeOption, runOn); }
