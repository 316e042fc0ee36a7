#include "gen/slots/kinds.h"
#include "gen/slots/number.h"

namespace {

template <SUnitNumber::Unit U> Slot* makeUnit(JSNode const* node) { return new SUnitNumber(U, node); }

constexpr KindMaker kNumbers[] = {
    {"as", makeKind<SAsNumber>},
    {"bitrate", makeUnit<SUnitNumber::BitRate>},
    {"bytes", makeUnit<SUnitNumber::Bytes>},
    {"community", makeKind<SCommunity>},
    {"decimal", makeUnit<SUnitNumber::Decimal>},
    {"fixedpoint", makeKind<SFixedPoint>},
    {"integer", makeKind<SInteger>},
    {"integerrange", makeKind<SIntegerRange>},
    {"kbytes", makeUnit<SUnitNumber::KBytes>},
    {"number", makeKind<SNumber>},
    {"numberlist", makeKind<SNumberList>},
    {"numberrange", makeKind<SNumberRange>},
    {"numberrangelist", makeKind<SNumberRangeList>},
    {"set", makeKind<SSet>},
    {"unit", makeUnit<SUnitNumber::Plain>},
};

}  // namespace

extern KindFamily const kNumberKinds = kindFamily(kNumbers);
