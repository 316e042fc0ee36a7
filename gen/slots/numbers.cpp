#include <string.h>

#include "gen/slots/kinds.h"
#include "gen/slots/number.h"

namespace {

template <class T> Slot* make(JSNode const* node) { return new T(node); }
template <SUnitNumber::Unit U> Slot* makeUnit(JSNode const* node) { return new SUnitNumber(U, node); }

struct NumberKind {
    char const* name;
    Slot* (*make)(JSNode const* node);
};
constexpr NumberKind kNumberKinds[] = {
    {"number", make<SNumber>},
    {"integer", make<SInteger>},
    {"as", make<SAsNumber>},
    {"decimal", makeUnit<SUnitNumber::Decimal>},
    {"bytes", makeUnit<SUnitNumber::Bytes>},
    {"kbytes", makeUnit<SUnitNumber::KBytes>},
    {"unit", makeUnit<SUnitNumber::Plain>},
    {"bitrate", makeUnit<SUnitNumber::BitRate>},
    {"fixedpoint", make<SFixedPoint>},
    {"numberrange", make<SNumberRange>},
    {"community", make<SCommunity>},
    {"integerrange", make<SIntegerRange>},
    {"numberlist", make<SNumberList>},
    {"numberrangelist", make<SNumberRangeList>},
    {"set", make<SSet>},
};

}  // namespace

Slot* makeNumberKind(char const* name, JSNode const* node)
{
    for (NumberKind const& k : kNumberKinds)
        if (strcmp(name, k.name) == 0)
            return k.make(node);
    return nullptr;
}
