#include <string.h>

#include "core/fatal.h"
#include "gen/describe.h"
#include "gen/reader.h"
#include "gen/slots/number.h"
#include "gen/slots/slot.h"
#include "gen/slots/text.h"
#include "gen/type/type.h"

namespace {

typedef Slot* (*SlotMaker)(JSNode const* node);

template <class T> Slot* make(JSNode const* node) { return new T(node); }

// Kinds the factory handles itself; never called.
Slot* makeCondition(JSNode const*) { return nullptr; }
Slot* makeNothing(JSNode const*) { return nullptr; }

struct Kind {
    char const* name;
    SlotMaker make;  // null: a kind of the format this program does not build yet
};

// Every kind name of the description format, in byte order (binary search).
constexpr Kind kKinds[] = {
    {"about", nullptr},
    {"active", nullptr},
    {"addr", nullptr},
    {"age", nullptr},
    {"alias", nullptr},
    {"as", nullptr},
    {"autoset", nullptr},
    {"bigbitchangerate", nullptr},
    {"bigbitrate", nullptr},
    {"bigbytes", nullptr},
    {"bigchangerate", nullptr},
    {"bigdecimal", nullptr},
    {"bignumber", nullptr},
    {"bigunit", nullptr},
    {"bitrate", nullptr},
    {"bool", nullptr},
    {"buttonsep", nullptr},
    {"bytes", nullptr},
    {"changerate", nullptr},
    {"clockdate", nullptr},
    {"clocktime", nullptr},
    {"columnalias", nullptr},
    {"comment", make<SComment>},
    {"community", nullptr},
    {"concat", nullptr},
    {"cond", makeCondition},
    {"contextmenu", nullptr},
    {"date", nullptr},
    {"dateandtime", nullptr},
    {"decimal", nullptr},
    {"deck", nullptr},
    {"doit", nullptr},
    {"dynamic", nullptr},
    {"enable", nullptr},
    {"enm", nullptr},
    {"file", make<SFile>},
    {"filter", nullptr},
    {"fixedpoint", nullptr},
    {"flag", nullptr},
    {"graph", nullptr},
    {"graphbox", nullptr},
    {"grid", nullptr},
    {"gridcell", nullptr},
    {"gridmultinumber", nullptr},
    {"group", nullptr},
    {"hyperlink", make<SHyperlink>},
    {"integer", nullptr},
    {"integerrange", nullptr},
    {"interval", nullptr},
    {"invalid", nullptr},
    {"ip6addr", nullptr},
    {"ipaddr", nullptr},
    {"ipaddrandport", nullptr},
    {"kbytes", nullptr},
    {"label", nullptr},
    {"lookup", nullptr},
    {"macaddr", nullptr},
    {"macnetwork", nullptr},
    {"multi", nullptr},
    {"multibignumber", nullptr},
    {"multibits", nullptr},
    {"multiip6addr", nullptr},
    {"multiipaddr", nullptr},
    {"multilinestring", make<SMultilineString>},
    {"multimacnetwork", nullptr},
    {"multinetwork", nullptr},
    {"multinetwork6", nullptr},
    {"multinumber", nullptr},
    {"multinumberrange", nullptr},
    {"multiraw", nullptr},
    {"multistring", nullptr},
    {"multitristate", nullptr},
    {"multitristatearray", nullptr},
    {"multituple", nullptr},
    {"netmask", nullptr},
    {"network", nullptr},
    {"network6", nullptr},
    {"networkmap", makeNothing},
    {"not", nullptr},
    {"numbar", nullptr},
    {"number", make<SNumber>},
    {"numberlist", nullptr},
    {"numberrange", nullptr},
    {"numberrangelist", nullptr},
    {"numbertable", nullptr},
    {"numflag", nullptr},
    {"object", nullptr},
    {"objtype", nullptr},
    {"opt", nullptr},
    {"packet", make<SPacket>},
    {"password", make<SPassword>},
    {"prefix", nullptr},
    {"preset", nullptr},
    {"raw", make<SRaw>},
    {"script", make<SScript>},
    {"secret", make<SSecret>},
    {"separator", nullptr},
    {"set", nullptr},
    {"status", nullptr},
    {"statusbar", nullptr},
    {"string", make<SString>},
    {"stringarray", make<SStringArray>},
    {"tab", nullptr},
    {"table", nullptr},
    {"timezone", nullptr},
    {"toggle", nullptr},
    {"toolbar", nullptr},
    {"tristate", nullptr},
    {"tuple", nullptr},
    {"union", nullptr},
    {"unit", nullptr},
    {"version", make<SVersion>},
};

constexpr int compareNames(char const* a, char const* b)
{
    for (; *a && *a == *b; ++a, ++b) {}
    return int(uint8_t(*a)) - int(uint8_t(*b));
}

constexpr bool sortedByName()
{
    for (size_t i = 1; i < sizeof(kKinds) / sizeof(kKinds[0]); ++i)
        if (compareNames(kKinds[i - 1].name, kKinds[i].name) >= 0)
            return false;
    return true;
}
static_assert(sortedByName(), "the kinds table is searched by halving");

Kind const* findKind(char const* name)
{
    size_t low = 0, high = sizeof(kKinds) / sizeof(kKinds[0]);
    while (low < high) {
        size_t mid = (low + high) / 2;
        int order = strcmp(name, kKinds[mid].name);
        if (order == 0)
            return &kKinds[mid];
        if (order < 0)
            high = mid;
        else
            low = mid + 1;
    }
    return nullptr;
}

}  // namespace

Slot* createSlotFromNode(JSNode const* node, SlotCondition** condition)
{
    JSNode const* type = nullptr;
    for (JSNode const* c = node ? node->firstChild() : nullptr; c && !type; c = c->next)
        if (c->key && jsKeyIs(c->key, "type"))
            type = c;
    char const* name = type ? type->stringValue() : nullptr;
    if (!name)
        return nullptr;
    Kind const* kind = findKind(name);
    if (!kind) {
        logDescriptionError("unknown slot type ", name);
        assertFailed(__FILE__, __LINE__);
    }
    if (kind->make == makeCondition) {
        if (condition)
            *condition = readSlotCondition(node);
        return nullptr;
    }
    if (kind->make == makeNothing)
        return nullptr;
    if (!kind->make) {
        logDescriptionError("unbuilt slot type ", name);
        assertFailed(__FILE__, __LINE__);
    }
    return kind->make(node);
}
