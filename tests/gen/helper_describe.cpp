// Reads the description object given as the second argument as the kind
// named by the first ("pred", "enum", "slot" or "container": made by the factory and
// realized) and uses it once: the tests run it
// for descriptions that must stop the program.
#include <cstdio>
#include <cstring>

#include "core/stream.h"
#include "gen/reader.h"
#include "gen/slots/plainscreen.h"
#include "gen/type/containers.h"
#include "gen/type/enums.h"
#include "gen/type/predicate.h"
#include "gen/type/slot.h"
#include "gen/type/type.h"

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    // "bare-<kind>": read as a program whose start-up left the slot kinds
    // (and the screen) out; else as a program without windows starts.
    char const* kind = argv[1];
    if (strncmp(kind, "bare-", 5) == 0)
        kind += 5;
    else
        startWithoutWindows();
    JSNodeReader reader;
    reader.feed(argv[2], uint32_t(strlen(argv[2])));
    JSNode const* node = reader.finish();
    logStream << "reading\n";
    logStream.flush();
    if (strcmp(kind, "pred") == 0) {
        Predicate* p = createPredicate(node);
        bool result = p->test(nullptr);
        logStream << "used " << (result ? "true" : "false") << "\n";
        delete p;
    } else if (strcmp(kind, "container") == 0) {
        CType* type = createContainer(node);
        if (type)
            type->resolve();
        logStream << "used\n";
        delete type;
    } else if (strcmp(kind, "slot") == 0) {
        Slot* slot = createSlotFromNode(node);
        SlotMaster master;
        if (slot)
            slot->realize(&master);
        logStream << "used\n";
        delete slot;
    } else {
        CEnum* e = readEnum(node);
        e->getEnum();
        logStream << "used\n";
        delete e;
    }
    logStream.flush();
    return 0;
}
