// The number kinds: one 32-bit number (unsigned, signed, AS number, the
// unit variants, fixed point), a pair of numbers (range, community, signed
// range), a list of numbers or of ranges, and a set of enumeration bits.
// Every one reads the text kinds' keys first; the time and big-number kinds
// build on SNumber.
#pragma once

#include <stdint.h>

#include "core/convert/convertor.h"
#include "core/convert/number.h"
#include "core/vector.h"
#include "gen/slots/valueof.h"
#include "gen/type/slot.h"

class SNumber : public WithViews<SNumber, AValueOf<uint32_t>> {
public:
    SNumber() {}
    explicit SNumber(JSNode const* node) { setup(node); }
    // The reader of "number", also the last step of every variant's
    // construction from a description.
    void setup(JSNode const* node);
    // Binds the value to a u32 field, the value being the field times factor.
    void id(uint32_t field, uint32_t factor = 1);
    // Binds the value to a bool field (non-zero is true).
    void idBool(uint32_t field);

    void realize(SlotMaster* master) override;
    void ctor(void* record) override;
    IConvertor* createConvertor() override;
    IFilter* createFilterFor(IEnum* values) override;
    int alignment() override { return 1; }

    uint32_t def = 0xFFFFFFFF;
    uint32_t optval = 0xFFFFFFFF;
    uint32_t radix = 10;
    uint32_t min = 0;
    uint32_t max = 0xFFFFFFFF;
    uint8_t hasDefault = 0;
    uint8_t todayDef = 0;

protected:
    bool constructs() override { return def != 0; }
};

// "integer": the same four bytes read as a signed number.
class SInteger : public SNumber {
public:
    SInteger();
    explicit SInteger(JSNode const* node) : SInteger() { setup(node); }
    IConvertor* createConvertor() override;
    IFilter* createFilterFor(IEnum* values) override;
};

// "as": an AS number; new objects start at 0 without a constructor, and
// the number's default is not read.
class SAsNumber : public SNumber {
public:
    SAsNumber() {}
    explicit SAsNumber(JSNode const* node) { setup(node); }
    void realize(SlotMaster* master) override { AValueOf::realize(master); }
    IConvertor* createConvertor() override;

protected:
    bool constructs() override { return false; }
};

// "decimal", "bytes", "kbytes", "unit", "bitrate": numbers shown with
// digit groups or a unit suffix.
class SUnitNumber : public SNumber {
public:
    enum Unit { Decimal, Bytes, KBytes, Plain, BitRate };
    explicit SUnitNumber(Unit unit) : unit(unit) { def = 0; }
    SUnitNumber(Unit unit, JSNode const* node) : SUnitNumber(unit) { setup(node); }
    IConvertor* createConvertor() override;
    // Reads a value as the column writes it ("1 234", "4.9 KiB", "2.0 Mbps").
    IFilter* createFilterFor(IEnum* values) override;

    Unit unit;
};

// "fixedpoint": a signed number counting 1/scale units; with "max" a table
// shows it as a percentage bar.
class SFixedPoint : public WithViews<SFixedPoint, ADefaultedValueOf<int32_t>> {
public:
    SFixedPoint() {}
    explicit SFixedPoint(JSNode const* node);
    void id(uint32_t field);

    void realize(SlotMaster* master) override;
    IConvertor* createConvertor() override;
    IFilter* createFilterFor(IEnum* values) override;
    int alignment() override { return 1; }

    uint32_t scale = 1;
    int32_t barOffset = 0;  // "offset": added to the value before the bar is drawn
    int32_t low = INT32_MIN;
    int32_t high = INT32_MAX;
    int32_t max = -1;
    uint8_t trimZeros = 0;
};

// The kinds whose value is a NumberPair.
class ANumberPairSlot : public AValueOf<NumberPair> {
public:
    // Binds the pair to two u32 fields.
    void id(uint32_t firstField, uint32_t secondField);
};

// "numberrange": a NumberPair {low, high}.
class SNumberRange : public ANumberPairSlot {
public:
    SNumberRange() {}
    explicit SNumberRange(JSNode const* node) { setup(node); }
    void setup(JSNode const* node);

    void realize(SlotMaster* master) override;
    void ctor(void* record) override;
    IConvertor* createConvertor() override;
    IFilter* createFilterFor(IEnum* values) override;
    int alignment() override { return 1; }

    uint32_t radix = 10;
    uint32_t min = 0;
    uint32_t max = 0xFFFFFFFF;
    int32_t unit = 0;
    uint32_t defLow = 1;
    uint32_t defHigh = 0;

protected:
    bool constructs() override { return defLow != 0 || defHigh != 0; }
};

// "community": a pair shown as "AS:number", or by the name of a well-known
// community.
class SCommunity : public SNumberRange {
public:
    SCommunity();
    explicit SCommunity(JSNode const* node) : SCommunity() { setup(node); }
    IConvertor* createConvertor() override;
};

// The well-known communities' values.
constexpr uint32_t kCommunityNoExport = 0xFFFFFF01;
constexpr uint32_t kCommunityNoAdvertise = 0xFFFFFF02;
constexpr uint32_t kCommunityLocalAs = 0xFFFFFF03;

// "integerrange": two signed numbers.
class SIntegerRange : public ANumberPairSlot {
public:
    SIntegerRange() {}
    explicit SIntegerRange(JSNode const* node);

    void realize(SlotMaster* master) override;
    void ctor(void* record) override;
    IConvertor* createConvertor() override;
    IFilter* createFilterFor(IEnum* values) override;
    int alignment() override { return 1; }

    int32_t low = INT32_MIN;
    int32_t high = INT32_MAX;
    int32_t defLow = 1;
    int32_t defHigh = 0;

protected:
    bool constructs() override { return defLow != 0 || defHigh != 0; }
};

// "numberlist": a vector<uint32_t>.
class SNumberList : public AOwnedValueOf<Array> {
public:
    SNumberList() {}
    explicit SNumberList(JSNode const* node);
    void id(uint32_t field);

    void ctor(void* record) override;
    IConvertor* createConvertor() override;
    IFilter* createFilterFor(IEnum* values) override;
    int alignment() override { return 1; }
    unsigned charWidth() override { return 22; }

    uint32_t radix = 10;
    uint32_t min = 0;
    uint32_t max = 0xFFFFFFFF;
    vector<uint32_t> defList;
};

// "numberrangelist": a RangeList (core/convert/number.h), range i being
// first[i] to last[i]; packed as one array low0, high0, low1, ...
class SNumberRangeList : public AOwnedValueOf<RangeList> {
public:
    SNumberRangeList() {}
    explicit SNumberRangeList(JSNode const* node);
    void id(uint32_t field);

    IConvertor* createConvertor() override;
    IFilter* createFilterFor(IEnum* values) override;
    int alignment() override { return 1; }

    uint32_t radix = 10;
    uint32_t min = 0;
    uint32_t max = 0xFFFFFFFF;
    uint32_t defLow = 0;
    uint32_t defHigh = 0;
};

// "set": the bits of an enumeration's values, as a NumberPair {bits, the
// complement or a mask}.
class SSet : public WithViews<SSet, ANumberPairSlot> {
public:
    SSet() {}
    explicit SSet(JSNode const* node);

    void realize(SlotMaster* master) override;
    void ctor(void* record) override;
    IConvertor* createConvertor() override;
    IFilter* createFilterFor(IEnum* values) override;

    int32_t columns = 0;
    uint32_t def = 0;
    uint8_t policyDef = 0;
    uint8_t band = 0;
    uint8_t compact = 0;

protected:
    bool constructs() override { return def != 0 || policyDef; }
};

// Builders for types made in code: a new slot of the kind, named by a copy
// of name when it is not null.
SNumber* snumber(char const* name);
SInteger* sinteger(char const* name);
SAsNumber* sasNumber(char const* name);
SUnitNumber* sunitNumber(SUnitNumber::Unit unit, char const* name);
SFixedPoint* sfixedPoint(char const* name, uint32_t field);
SNumberRange* snumberRange(char const* name);
SCommunity* scommunity(char const* name);
SIntegerRange* sintegerRange(char const* name);
SNumberList* snumberList(char const* name);
SNumberRangeList* snumberRangeList(char const* name);
