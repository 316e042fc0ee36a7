/*
 * Turns descriptions of numeric fields into slots: single numbers, signed and fixed-point ones,
 * ranges, lists and bit sets. The readers gather keys in whatever order they stand and bind the
 * message field; realize then settles defaults and lays the value out, ctor writes the defaults
 * into a new record, and convertors and filters are made from the slot's settings. Slots are made
 * either from the table of kind names at the end, which passes on a description node, or by the
 * builders, which give a name and leave the settings at their defaults. Realize has to come before
 * ctor, since it may still change the defaults.
 */
#include "gen/slots/numbers.h"

#include <new>

#include "api/login/login.h"
#include "api/packer/members.h"
#include "api/packer/packer.h"
#include "core/convert/address.h"
#include "core/convert/array.h"
#include "core/convert/convertor.h"
#include "core/convert/enumconv.h"
#include "core/convert/filter.h"
#include "core/convert/number.h"
#include "core/fatal.h"
#include "core/stream.h"
#include "gen/describe.h"
#include "gen/reader.h"
#include "gen/slots/kindkeys.h"
#include "gen/slots/kinds.h"
#include "gen/type/enums.h"
#include "gen/type/keys.h"
#include "gen/type/type.h"

namespace {

// The pair kinds' defaults: out of order they stand for the whole range
// [low, high].
template <class T> void orderDefaults(T& defLow, T& defHigh, T low, T high)
{
    // Only a low above the high counts as out of order: 1 and 0 with bounds 0 and 100 become 0 and
    // 100, while 5 and 5 stay a range of one number. A description can thus ask for the whole
    // range by giving its defaults reversed.
    if (defLow > defHigh) {
        defLow = low;
        defHigh = high;
    }
}

}  // namespace

// Scales and divisors from a description: a 0 is refused where it is read,
// so nothing further down ever divides by it.
uint32_t readScale(JSNode const* value, Slot const* slot)
{
    uint32_t scale = value->intValue(1);
    // The slot's name goes into the message to point at the description at fault; a slot without a
    // name adds an empty text.
    if (scale == 0)
        descriptionError("scale of 0 in ", slot->name ? slot->name : "");
    return scale;
}

uint32_t readRadix(JSNode const* value)
{
    uint32_t radix = value->intValue(10);
    // Digits and letters together can write 36 different digits, and a radix below 2 can't write
    // numbers by place value. So 0, 1 and 37 are read as 10, while 2, 16 and 36 are kept.
    return radix < 2 || radix > 36 ? 10 : radix;
}

// SNumber

void SNumber::setup(JSNode const* node)
{
    readTextKeys(node);
    bool optvalGiven = false;
    uint32_t scale = 1;
    JSNode const* idNode = nullptr;
    eachKey(node, [&](char const* k, JSNode const* c) {
        if (jsKeyIs(k, "def")) {
            def = c->intValue(0xFFFFFFFF);
            // An "optval" key wins over "def" wherever it stands: def 5 alone gives optval 5, but
            // def 5 with optval 9 gives 9 in both orders.
            if (!optvalGiven)
                optval = def;
            hasDefault = 1;
        } else if (jsKeyIs(k, "optval")) {
            optval = c->intValue(0xFFFFFFFF);
            optvalGiven = true;
        } else if (jsKeyIs(k, "radix")) {
            radix = readRadix(c);
        } else if (jsKeyIs(k, "min")) {
            min = c->intValue(0);
        } else if (jsKeyIs(k, "max")) {
            max = c->intValue(0xFFFFFFFF);
        } else if (jsKeyIs(k, "scale")) {
            scale = readScale(c, this);
        } else if (jsKeyIs(k, "id")) {
            // Only remembered here, because the packer needs the scale and "scale" may come after
            // "id".
            idNode = c;
        }
    });
    uint32_t field;
    // The type letter of the id picks the packer: 'u' for a u32 field, 'b' for a bool one, where
    // the scale plays no part. An id of another type, or none, leaves the slot unbound. field is
    // read only after readFieldId has succeeded.
    if (idNode && readFieldId(idNode, 'u', field))
        id(field, scale);
    else if (idNode && readFieldId(idNode, 'b', field))
        idBool(field);
}

void SNumber::id(uint32_t field, uint32_t factor)
{
    member value = valueMember(mbr_type_generic(4));
    // The scaled packer divides by the factor, so a value of 5000 with factor 1000 travels as 5. A
    // factor of 1 needs no arithmetic and takes the plain packer.
    setPacker(factor == 1 ? createU32Packer(value, field) : createScaledU32Packer(value, field, factor));
}

void SNumber::idBool(uint32_t field)
{
    setPacker(createU32AsBoolPacker(valueMember(mbr_type_generic(4)), field));
}

void SNumber::realize(SlotMaster* master)
{
    // A number without "def" starts at its minimum, so that a new object does not hold a value
    // below the bounds: with min 10 it starts at 10. Setting hasDefault makes ctor write that
    // value.
    if (!hasDefault) {
        def = optval = min;
        hasDefault = 1;
    }
    AValueOf::realize(master);
}

void SNumber::ctor(void* record)
{
    // hasDefault is set by a "def" key, by a constructor such as SInteger's, or at the latest by
    // realize. Before that the record's bytes are left as they were.
    if (hasDefault)
        *valueIn<uint32_t>(this, record) = def;
}

IConvertor* SNumber::createConvertor()
{
    // The number convertor is made in any case; with named values the enum convertor is put around
    // it and falls under the same radix and bounds.
    IConvertor* number = numberConvertor(radix, min, max, optval, def);
    return values ? enumValueConvertor(valuesEnum(), number) : number;
}

IFilter* SNumber::createFilterFor(IEnum* choices) { return numberFilter(getMbr(), radix, choices); }

// Variants of SNumber

SInteger::SInteger()
{
    // The signed bounds are kept in the unsigned fields of SNumber as the same 32 bits, INT32_MIN
    // as 0x80000000. They must be cast back to int32_t before they are compared or shown, as
    // createConvertor does.
    min = uint32_t(INT32_MIN);
    max = uint32_t(INT32_MAX);
    def = 0;
    optval = 0;
    // Marks the 0 as a real default. Otherwise SNumber::realize would replace it with min, and new
    // values would start at INT32_MIN.
    hasDefault = 1;
}

IConvertor* SInteger::createConvertor()
{
    // The casts bring back the sign: a min stored as 0xFFFFFFFB is handed over as -5. Radix and
    // named values are not used for this kind.
    return integerConvertor(int32_t(min), int32_t(max), int32_t(optval), int32_t(def));
}

IFilter* SInteger::createFilterFor(IEnum*) { return integerFilter(getMbr()); }

IConvertor* SAsNumber::createConvertor() { return asNumberConvertor(); }

IConvertor* SUnitNumber::createConvertor()
{
    // The unit changes only how the number is written and read as text; the record holds the same
    // u32 for each. A new unit needs a case here, one in createFilterFor, and an entry in the kind
    // table.
    switch (unit) {
    case Decimal:
        return groupedNumberConvertor();
    case Bytes:
        return bytesConvertor();
    case KBytes:
        return kibibytesConvertor();
    case BitRate:
        return bitRateConvertor();
    case Plain:
        break;
    }
    // Plain leaves the switch and takes the whole u32 range, without regard to the slot's min and
    // max.
    return unsignedConvertor(0, 0xFFFFFFFF);
}

IFilter* SUnitNumber::createFilterFor(IEnum* choices)
{
    switch (unit) {
    case Decimal:
        return groupedNumberFilter(getMbr(), false, choices);
    case Bytes:
        // The filter for a shown unit also gets the slot's own convertor, so the filter and the
        // field work from the same text form.
        return shownUnitFilter(getMbr(), false, ShownUnits::bytes, getConvertor(), choices);
    case KBytes:
        return shownUnitFilter(getMbr(), false, ShownUnits::kibibytes, getConvertor(), choices);
    case BitRate:
        return shownUnitFilter(getMbr(), false, ShownUnits::bitRate, getConvertor(), choices);
    case Plain:
        break;
    }
    // Plain numbers filter like any SNumber, in the slot's radix.
    return SNumber::createFilterFor(choices);
}

// SFixedPoint

SFixedPoint::SFixedPoint(JSNode const* node)
{
    readTextKeys(node);
    // The id can be bound as soon as it is met, unlike in SNumber, because the packer does not
    // depend on the scale or on another key.
    eachKey(node, [&](char const* k, JSNode const* c) {
        uint32_t field;
        if (jsKeyIs(k, "def"))
            def = int32_t(c->intValue(0));
        else if (jsKeyIs(k, "high"))
            high = int32_t(c->intValue(0x7FFFFFFF));
        else if (jsKeyIs(k, "id") && readFieldId(c, 'u', field))
            id(field);
        else if (jsKeyIs(k, "low"))
            low = int32_t(c->intValue(0x80000000));
        else if (jsKeyIs(k, "max"))
            max = int32_t(c->intValue(0xFFFFFFFF));
        else if (jsKeyIs(k, "offset"))
            barOffset = int32_t(c->intValue(0));
        else if (jsKeyIs(k, "scale"))
            scale = readScale(c, this);
        else if (jsKeyIs(k, "trimzeros"))
            trimZeros = 1;
    });
}

// The message carries the same integer as the record. The scale matters only to the convertor and
// the filter, so changing it alters the text and not what is sent.
void SFixedPoint::id(uint32_t field) { setPacker(createU32Packer(valueMember(mbr_type_generic(4)), field)); }

void SFixedPoint::realize(SlotMaster* master)
{
    // Raises a default that lies under the lower bound: def 0 with low 10 starts at 10. It has to
    // happen before the base class lays the value out with its default.
    if (def < low)
        def = low;
    ADefaultedValueOf::realize(master);
}

IConvertor* SFixedPoint::createConvertor()
{
    IConvertor* number = fixedPointConvertor(scale, low, high, trimZeros != 0);
    return values ? enumValueConvertor(valuesEnum(), number) : number;
}

// A max of -1 means that none was given; it is also what 0xFFFFFFFF becomes as a signed number.
// The filter then gets INT32_MAX in its place.
IFilter* SFixedPoint::createFilterFor(IEnum*)
{
    // With a maximum the column is a bar, full at it.
    return fixedPointFilter(getMbr(), scale, max == -1 ? INT32_MAX : max);
}

// ANumberPairSlot

void ANumberPairSlot::id(uint32_t firstField, uint32_t secondField)
{
    // One packer serves both words of the pair, each with a field of its own. SSet passes kNoField
    // as the second field when its description names no mask.
    setPacker(createNumberPairPacker(valueMember(mbr_type_NumberPair()), firstField, secondField, kNoField));
}

// SNumberRange

void SNumberRange::setup(JSNode const* node)
{
    readTextKeys(node);
    // Both field ids are collected first, since the packer takes the two at once and the keys may
    // stand in either order.
    bool haveLow = false, haveHigh = false;
    uint32_t lowField = 0, highField = 0;
    eachKey(node, [&](char const* k, JSNode const* c) {
        if (jsKeyIs(k, "defhigh"))
            defHigh = c->intValue(0);
        else if (jsKeyIs(k, "deflow"))
            defLow = c->intValue(1);
        else if (jsKeyIs(k, "highid"))
            haveHigh = readFieldId(c, 'u', highField) || haveHigh;
        else if (jsKeyIs(k, "id"))
            haveLow = readFieldId(c, 'u', lowField) || haveLow;
        else if (jsKeyIs(k, "max"))
            max = c->intValue(0xFFFFFFFF);
        else if (jsKeyIs(k, "min"))
            min = c->intValue(0);
        else if (jsKeyIs(k, "radix"))
            radix = readRadix(c);
        else if (jsKeyIs(k, "unit"))
            unit = int32_t(c->intValue(0));
    });
    // With just one of the two ids the range stays unbound, as a pair packer needs both fields.
    if (haveLow && haveHigh)
        id(lowField, highField);
}

void SNumberRange::realize(SlotMaster* master)
{
    // The bounds may be read after the defaults, so the order is checked only here, when every key
    // is in.
    orderDefaults(defLow, defHigh, min, max);
    ANumberPairSlot::realize(master);
}

void SNumberRange::ctor(void* record) { *valueIn<NumberPair>(this, record) = NumberPair {defLow, defHigh}; }
IConvertor* SNumberRange::createConvertor() { return rangeConvertor(radix, min, max, unit != 0); }
IFilter* SNumberRange::createFilterFor(IEnum*) { return rangeFilter(getMbr(), radix, unit != 0); }

// SCommunity

namespace {

// The entry with the null name ends the table, so new names go above it. The table has static
// storage and outlives the slots that refer to it.
constexpr MapEntry kWellKnownCommunities[] = {
    {kCommunityNoExport, "no export"},
    {kCommunityNoAdvertise, "no advertise"},
    {kCommunityLocalAs, "local as"},
    {0, nullptr},
};

}  // namespace

// The names are set in the constructor because createConvertor hands them on without checking that
// there are any.
SCommunity::SCommunity() { values = cenum(kWellKnownCommunities); }

IConvertor* SCommunity::createConvertor() { return asPairConvertor(valuesEnum()); }

// SIntegerRange

SIntegerRange::SIntegerRange(JSNode const* node)
{
    readTextKeys(node);
    bool haveLow = false, haveHigh = false;
    uint32_t lowField = 0, highField = 0;
    // The keys differ from those of the unsigned range: the second field is "idhigh", not
    // "highid", and the bounds are "low" and "high", not "min" and "max".
    eachKey(node, [&](char const* k, JSNode const* c) {
        if (jsKeyIs(k, "defhigh"))
            defHigh = int32_t(c->intValue(0));
        else if (jsKeyIs(k, "deflow"))
            defLow = int32_t(c->intValue(1));
        else if (jsKeyIs(k, "high"))
            high = int32_t(c->intValue(0x7FFFFFFF));
        else if (jsKeyIs(k, "id"))
            haveLow = readFieldId(c, 'u', lowField) || haveLow;
        else if (jsKeyIs(k, "idhigh"))
            haveHigh = readFieldId(c, 'u', highField) || haveHigh;
        else if (jsKeyIs(k, "low"))
            low = int32_t(c->intValue(0x80000000));
    });
    if (haveLow && haveHigh)
        id(lowField, highField);
}

void SIntegerRange::realize(SlotMaster* master)
{
    // The comparison is signed here, so -5 to 5 is in order and stays. Compared as unsigned
    // numbers, -5 would be 4294967291 and the default would wrongly become the whole range.
    orderDefaults(defLow, defHigh, low, high);
    ANumberPairSlot::realize(master);
}

// The record keeps the signed ends as their 32-bit patterns, -1 as 0xFFFFFFFF, in the same
// NumberPair as the unsigned range. That lets both kinds share the packer of ANumberPairSlot.
void SIntegerRange::ctor(void* record)
{
    *valueIn<NumberPair>(this, record) = NumberPair {uint32_t(defLow), uint32_t(defHigh)};
}
IConvertor* SIntegerRange::createConvertor() { return integerRangeConvertor(low, high); }
IFilter* SIntegerRange::createFilterFor(IEnum*) { return integerRangeFilter(getMbr()); }

// SNumberList

SNumberList::SNumberList(JSNode const* node)
{
    readTextKeys(node);
    eachKey(node, [&](char const* k, JSNode const* c) {
        uint32_t field;
        if (jsKeyIs(k, "def")) {
            // Emptied first, so "def" replaces the earlier list instead of adding to it. A "def"
            // that is not an array leaves the list empty.
            defList.clear();
            for (JSNode const* e = c->kind == JSNode::Array ? c->firstChild() : nullptr; e; e = e->next)
                defList.push_back(e->intValue(0));
        } else if (jsKeyIs(k, "id") && readFieldId(c, 'U', field)) {
            id(field);
        } else if (jsKeyIs(k, "max")) {
            max = c->intValue(0xFFFFFFFF);
        } else if (jsKeyIs(k, "min")) {
            min = c->intValue(0);
        } else if (jsKeyIs(k, "radix")) {
            radix = readRadix(c);
        }
    });
}

void SNumberList::id(uint32_t field)
{
    setPacker(createU32ArrayPacker(valueMember(mbr_type_Array()), field, kNoField, false));
}

// Builds the vector in place, since the record's bytes hold no Array yet and assigning to them
// would treat them as one. Each record gets its own copy of defList, so editing one object does
// not change the default.
void SNumberList::ctor(void* record) { new (valueIn<Array>(this, record)) Array(defList); }
IConvertor* SNumberList::createConvertor() { return numberListConvertor(radix, min, max); }

IFilter* SNumberList::createFilterFor(IEnum* choices)
{
    // The outer filter finds the list in the record and the accessor steps through it. The inner
    // filter sees one element at a time, so its member has offset 0 rather than the slot's offset.
    return arrayFilter(
        getMbr(), arrayAccessor(0), numberFilter(member(0, mbr_type_generic(4)), radix, choices));
}

// SNumberRangeList

SNumberRangeList::SNumberRangeList(JSNode const* node)
{
    readTextKeys(node);
    eachKey(node, [&](char const* k, JSNode const* c) {
        uint32_t field;
        if (jsKeyIs(k, "defhigh"))
            defHigh = c->intValue(0);
        else if (jsKeyIs(k, "deflow"))
            defLow = c->intValue(0);
        else if (jsKeyIs(k, "id") && readFieldId(c, 'U', field))
            id(field);
        else if (jsKeyIs(k, "max"))
            max = c->intValue(0xFFFFFFFF);
        else if (jsKeyIs(k, "min"))
            min = c->intValue(0);
        else if (jsKeyIs(k, "radix"))
            radix = readRadix(c);
    });
}

// The interleaved packer's two halves are the list's first and last words.
static_assert(sizeof(RangeList) == sizeof(ValuePair<Array>), "a range list is a pair of u32 vectors");

void SNumberRangeList::id(uint32_t field)
{
    // One array field carries both ends of the ranges by turns: 1-3 and 7-9 travel as 1, 3, 7, 9.
    // The member spans the whole RangeList, that is both of its vectors, which is why the two
    // sizes must agree.
    setPacker(createInterleavedU32ArrayPacker(valueMember(mbr_type_generic(sizeof(RangeList))), field));
}

IConvertor* SNumberRangeList::createConvertor()
{
    // The default ends are given to the convertor along with the bounds.
    return rangeListConvertor(radix, min, max, defLow, defHigh, valuesEnum());
}

IFilter* SNumberRangeList::createFilterFor(IEnum*)
{
    // An element here is a pair of words, so the accessor joins the two vectors and the range
    // filter reads a NumberPair at offset 0 of the element.
    return arrayFilter(
        getMbr(), wordPairArrayAccessor(), rangeFilter(member(0, mbr_type_NumberPair()), radix));
}

// SSet

SSet::SSet(JSNode const* node)
{
    readTextKeys(node);
    // The ids are kept until all keys are read, because "maskid" may follow "id" and decides which
    // packer is made.
    uint32_t bitsField = 0, maskField = 0, arrayField = 0;
    bool haveBits = false, haveMask = false, haveArray = false;
    eachKey(node, [&](char const* k, JSNode const* c) {
        uint32_t field;
        if (jsKeyIs(k, "band")) {
            band = keyFlag(c);
        } else if (jsKeyIs(k, "columns")) {
            columns = int32_t(c->intValue(0));
        } else if (jsKeyIs(k, "compact") || jsKeyIs(k, "small")) {
            compact = keyFlag(c);
        } else if (jsKeyIs(k, "def")) {
            def = c->intValue(0);
        } else if (jsKeyIs(k, "policydef")) {
            policyDef = keyFlag(c);
        } else if (jsKeyIs(k, "maskid")) {
            if (readFieldId(c, 'u', field)) {
                maskField = field;
                haveMask = true;
            }
        } else if (jsKeyIs(k, "id")) {
            // A 'u' id holds the set as one word, a 'U' id as an array. If both were read, the 'u'
            // field is used; a mask field counts only together with it.
            if (readFieldId(c, 'u', field)) {
                bitsField = field;
                haveBits = true;
            } else if (readFieldId(c, 'U', field)) {
                arrayField = field;
                haveArray = true;
            }
        }
    });
    // Two columns are the default for the full editor. A compact set keeps 0, and a "columns" of 0
    // is treated like none given.
    if (!compact && columns == 0)
        columns = 2;
    // Without a mask field the second word holds the complement of the bits.
    if (haveBits)
        id(bitsField, haveMask ? maskField : kNoField);
    else if (haveArray)
        setPacker(createNumberPairAsArrayPacker(valueMember(mbr_type_NumberPair()), arrayField));
}

constexpr AssertPoint kSetWithoutValues {"gen/slots", 3920};

void SSet::realize(SlotMaster* master)
{
    // A set can't be shown without names for its bits: createConvertor and createFilterFor both
    // rely on the enum. The slot's name is logged first, so that the failed assertion can be
    // traced to its description.
    if (!values) {
        logStream << "ERROR: sset ";
        writeLogText(logStream, string(name ? name : ""));
        logStream << " has no enum!" << endl;
        assertFailed(kSetWithoutValues);
    }
    ANumberPairSlot::realize(master);
}

void SSet::ctor(void* record)
{
    // The second word starts as the complement of the first: a def of 5 gives 5 and 0xFFFFFFFA, so
    // each bit is set in exactly one of them. With "policydef" the bits are the permissions of the
    // current login, read when the record is made, so a login must exist by then.
    uint32_t bits = policyDef ? getLogin()->getPermissions() : def;
    *valueIn<NumberPair>(this, record) = NumberPair {bits, ~bits};
}

IConvertor* SSet::createConvertor() { return enumSetConvertor(valuesEnum()); }
IFilter* SSet::createFilterFor(IEnum* choices)
{
    // Choices given by the caller take the place of the slot's own names.
    return setFilter(getMbr(), choices ? choices : valuesEnum());
}

// Builders

SNumber* snumber(char const* name) { return named(new SNumber, name); }
SInteger* sinteger(char const* name) { return named(new SInteger, name); }
SAsNumber* sasNumber(char const* name) { return named(new SAsNumber, name); }
SUnitNumber* sunitNumber(SUnitNumber::Unit unit, char const* name)
{
    return named(new SUnitNumber(unit), name);
}

// The only builder that also binds a field. The slots from the other builders here have no packer
// until the caller sets one.
SFixedPoint* sfixedPoint(char const* name, uint32_t field)
{
    SFixedPoint* slot = named(new SFixedPoint, name);
    slot->id(field);
    return slot;
}

SNumberRange* snumberRange(char const* name) { return named(new SNumberRange, name); }
SCommunity* scommunity(char const* name) { return named(new SCommunity, name); }
SIntegerRange* sintegerRange(char const* name) { return named(new SIntegerRange, name); }
SNumberList* snumberList(char const* name) { return named(new SNumberList, name); }
SNumberRangeList* snumberRangeList(char const* name) { return named(new SNumberRangeList, name); }

// The family's kinds

namespace {

// The table holds plain functions that take just the node, so the unit is a template argument and
// each unit gets a maker of its own.
template <SUnitNumber::Unit U> Slot* makeUnit(JSNode const* node) { return new SUnitNumber(U, node); }

// Maps the kind names used in descriptions to their makers. One class can stand under several
// names, as SUnitNumber does. The names are in alphabetical order; put new ones in their place.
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

// The extern is needed: a const object at namespace scope is otherwise local to its source file,
// and the code that gathers the families could not link to it.
extern KindFamily const kNumberKinds = kindFamily(kNumbers);
