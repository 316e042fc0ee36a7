#include <string.h>

#include "gen/slots/kinds.h"
#include "gen/slots/number.h"

namespace {

struct UnitName {
    char const* name;
    SUnitNumber::Unit unit;
};
constexpr UnitName kUnits[] = {
    {"decimal", SUnitNumber::Decimal},
    {"bytes", SUnitNumber::Bytes},
    {"kbytes", SUnitNumber::KBytes},
    {"unit", SUnitNumber::Plain},
    {"bitrate", SUnitNumber::BitRate},
};

}  // namespace

Slot* makeNumberKind(char const* name, JSNode const* node)
{
    for (UnitName const& u : kUnits)
        if (strcmp(name, u.name) == 0)
            return new SUnitNumber(u.unit, node);
    if (strcmp(name, "number") == 0)
        return new SNumber(node);
    if (strcmp(name, "integer") == 0)
        return new SInteger(node);
    if (strcmp(name, "as") == 0)
        return new SAsNumber(node);
    if (strcmp(name, "fixedpoint") == 0)
        return new SFixedPoint(node);
    if (strcmp(name, "numberrange") == 0)
        return new SNumberRange(node);
    if (strcmp(name, "community") == 0)
        return new SCommunity(node);
    if (strcmp(name, "integerrange") == 0)
        return new SIntegerRange(node);
    if (strcmp(name, "numberlist") == 0)
        return new SNumberList(node);
    if (strcmp(name, "numberrangelist") == 0)
        return new SNumberRangeList(node);
    if (strcmp(name, "set") == 0)
        return new SSet(node);
    return nullptr;
}
