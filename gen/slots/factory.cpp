#include <string.h>

#include "core/fatal.h"
#include "gen/describe.h"
#include "gen/reader.h"
#include "gen/slots/kinds.h"
#include "gen/slots/number.h"
#include "gen/slots/slotkinds.h"
#include "gen/slots/text.h"
#include "gen/type/slot.h"
#include "gen/type/slotkinds.h"
#include "gen/type/type.h"

namespace {

typedef Slot* (*SlotMaker)(char const* name, JSNode const* node);

template <class T> Slot* make(char const*, JSNode const* node) { return new T(node); }

// Kinds the factory handles itself; never called.
Slot* makeCondition(char const*, JSNode const*) { return nullptr; }
Slot* makeNothing(char const*, JSNode const*) { return nullptr; }

struct Kind {
    char const* name;
    SlotMaker make;  // a family maker returns null for a kind it does not build yet
};

// Every kind name of the description format, in byte order (binary search).
constexpr Kind kKinds[] = {
    {"about", makeStructuredKind},
    {"active", makeFlagKind},
    {"addr", makeAddressKind},
    {"age", makeTimeKind},
    {"alias", makeWrapperKind},
    {"as", makeNumberKind},
    {"autoset", makeWrapperKind},
    {"bigbitchangerate", makeTimeKind},
    {"bigbitrate", makeTimeKind},
    {"bigbytes", makeTimeKind},
    {"bigchangerate", makeTimeKind},
    {"bigdecimal", makeTimeKind},
    {"bignumber", makeTimeKind},
    {"bigunit", makeTimeKind},
    {"bitrate", makeNumberKind},
    {"bool", makeFlagKind},
    {"buttonsep", makeStructuredKind},
    {"bytes", makeNumberKind},
    {"changerate", makeTimeKind},
    {"clockdate", makeTimeKind},
    {"clocktime", makeTimeKind},
    {"columnalias", makeWrapperKind},
    {"comment", make<SComment>},
    {"community", makeNumberKind},
    {"concat", makeWrapperKind},
    {"cond", makeCondition},
    {"contextmenu", makeGroupKind},
    {"date", makeTimeKind},
    {"dateandtime", makeTimeKind},
    {"decimal", makeNumberKind},
    {"deck", makeStructuredKind},
    {"doit", makeFilterKind},
    {"dynamic", makeFlagKind},
    {"enable", makeFlagKind},
    {"enm", makeStructuredKind},
    {"file", make<SFile>},
    {"filter", makeFilterKind},
    {"fixedpoint", makeNumberKind},
    {"flag", makeFlagKind},
    {"graph", makeGroupKind},
    {"graphbox", makeGroupKind},
    {"grid", makeStructuredKind},
    {"gridcell", makeStructuredKind},
    {"gridmultinumber", makeStructuredKind},
    {"group", makeGroupKind},
    {"hyperlink", make<SHyperlink>},
    {"integer", makeNumberKind},
    {"integerrange", makeNumberKind},
    {"interval", makeTimeKind},
    {"invalid", makeFlagKind},
    {"ip6addr", makeAddressKind},
    {"ipaddr", makeAddressKind},
    {"ipaddrandport", makeAddressKind},
    {"kbytes", makeNumberKind},
    {"label", makeStructuredKind},
    {"lookup", makeStructuredKind},
    {"macaddr", makeAddressKind},
    {"macnetwork", makeAddressKind},
    {"multi", makeMultiKind},
    {"multibignumber", makeMultiKind},
    {"multibits", makeMultiKind},
    {"multiip6addr", makeMultiKind},
    {"multiipaddr", makeMultiKind},
    {"multilinestring", make<SMultilineString>},
    {"multimacnetwork", makeMultiKind},
    {"multinetwork", makeMultiKind},
    {"multinetwork6", makeMultiKind},
    {"multinumber", makeMultiKind},
    {"multinumberrange", makeMultiKind},
    {"multiraw", makeMultiKind},
    {"multistring", makeMultiKind},
    {"multitristate", makeMultiKind},
    {"multitristatearray", makeMultiKind},
    {"multituple", makeMultiKind},
    {"netmask", makeAddressKind},
    {"network", makeAddressKind},
    {"network6", makeAddressKind},
    {"networkmap", makeNothing},
    {"not", makeWrapperKind},
    {"numbar", makeStructuredKind},
    {"number", make<SNumber>},
    {"numberlist", makeNumberKind},
    {"numberrange", makeNumberKind},
    {"numberrangelist", makeNumberKind},
    {"numbertable", makeStructuredKind},
    {"numflag", makeFlagKind},
    {"object", makeStructuredKind},
    {"objtype", makeWrapperKind},
    {"opt", makeWrapperKind},
    {"packet", make<SPacket>},
    {"password", make<SPassword>},
    {"prefix", makeWrapperKind},
    {"preset", makeFlagKind},
    {"raw", make<SRaw>},
    {"script", make<SScript>},
    {"secret", make<SSecret>},
    {"separator", makeStructuredKind},
    {"set", makeNumberKind},
    {"status", makeGroupKind},
    {"statusbar", makeGroupKind},
    {"string", make<SString>},
    {"stringarray", make<SStringArray>},
    {"tab", makeStructuredKind},
    {"table", makeStructuredKind},
    {"timezone", makeTimeKind},
    {"toggle", makeFlagKind},
    {"toolbar", makeStructuredKind},
    {"tristate", makeFlagKind},
    {"tuple", makeStructuredKind},
    {"union", makeStructuredKind},
    {"unit", makeNumberKind},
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

constexpr AssertPoint kUnknownSlotType {"gen/slots", 12032};

Slot* createSlot(JSNode const* node, SlotCondition** condition)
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
        assertFailed(kUnknownSlotType);
    }
    if (kind->make == makeCondition) {
        if (condition)
            *condition = readSlotCondition(node);
        return nullptr;
    }
    if (kind->make == makeNothing)
        return nullptr;
    Slot* slot = kind->make(kind->name, node);
    if (!slot) {
        logDescriptionError("unbuilt slot type ", name);
        assertFailed(__FILE__, __LINE__);
    }
    return slot;
}

constexpr SlotKinds kSlotKinds = {createSlot, makeAlias};

}  // namespace

char const* slotKindName(size_t index)
{
    return index < sizeof(kKinds) / sizeof(kKinds[0]) ? kKinds[index].name : nullptr;
}

void installSlotKinds() { setSlotKinds(&kSlotKinds); }
