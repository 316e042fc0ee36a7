/*
 * Builds the slots for 64-bit numbers, change rates, dates, times, intervals and ages. Most of
 * them read their keys from a node, bind a packer to a message field and make a convertor and
 * filter from the options. A rate is different: it has no field of its own and is worked out after
 * each unpack from another slot of the same type. For that it keeps its last sample in the record,
 * so realize must have placed those members first. Default dates and times are taken from the
 * device clock when a record is constructed.
 */
#include "gen/slots/times.h"

#include <stdlib.h>
#include <string.h>

#include "api/packer/kind.h"
#include "api/packer/members.h"
#include "core/convert/convertor.h"
#include "core/convert/enumconv.h"
#include "core/convert/filter.h"
#include "core/convert/number.h"
#include "core/convert/time.h"
#include "core/convert/wrap.h"
#include "core/fatal.h"
#include "core/string.h"
#include "gen/describe.h"
#include "gen/deviceclock.h"
#include "gen/reader.h"
#include "gen/slots/kindkeys.h"
#include "gen/slots/kinds.h"
#include "gen/type/keys.h"
#include "gen/type/type.h"

namespace {

// A u32 bound to a "u" field.
void bindU32(ATimeValue* slot, JSNode const* value)
{
    uint32_t field;
    // field is set only when the id has type 'u'; any other id leaves the slot's packer as it was.
    if (readFieldId(value, 'u', field))
        slot->id(field);
}

// The convertor, or the names of "values" before it.
IConvertor* withValues(ATextSlot* slot, IConvertor* convertor)
{
    // Without "values" the convertor is returned untouched; with them the names are tried first
    // and it serves the remaining numbers.
    return slot->values ? enumOrConvertor(slot->valuesEnum(), convertor) : convertor;
}

}  // namespace

// SBigNumber

SBigNumber::SBigNumber(Shown shown, JSNode const* node) : shown(shown) { setup(node); }

void SBigNumber::setup(JSNode const* node)
{
    readTextKeys(node);
    eachKey(node, [this](char const* k, JSNode const* c) {
        uint32_t field;
        if (jsKeyIs(k, "def")) {
            def = c->int64Value(0);
        } else if (jsKeyIs(k, "id")) {
            // The two id types are tried in turn: 'q' is a single 64-bit number, 'Q' an array of
            // them, from which one element serves as the value.
            if (readFieldId(c, 'q', field))
                id(field);
            else if (readFieldId(c, 'Q', field))
                idFirstOfArray(field);
        } else if (jsKeyIs(k, "max")) {
            max = c->int64Value(UINT64_MAX);
        } else if (jsKeyIs(k, "min")) {
            min = c->int64Value(0);
        }
    });
}

void SBigNumber::id(uint32_t field) { setPacker(createU64Packer(valueMember(mbr_type_generic(8)), field)); }

void SBigNumber::idFirstOfArray(uint32_t field)
{
    setPacker(createU64AsArrayPacker(valueMember(mbr_type_generic(8)), field));
}

// Only the Number form takes "min", "max" and "def"; the other forms ignore them. The switch has
// no default case, so a compiler can warn when a new form is left out.
IConvertor* SBigNumber::createConvertor()
{
    switch (shown) {
    case Shown::Decimal:
        return groupedBitRateConvertor();
    case Shown::Bytes:
        return bytes64Convertor();
    case Shown::BitRate:
        return bitRate64Convertor();
    case Shown::Unit:
        // The bounds are pairs of 32-bit words, here 0 up to the largest 64-bit number.
        return unsigned64Convertor(0, 0, 0xFFFFFFFF, 0xFFFFFFFF);
    case Shown::Number:
        break;
    }
    // Each 64-bit value goes in as two words, the low one first: a min of 0x100000002 is passed as
    // 2, then 1.
    return number64Convertor(uint32_t(min), uint32_t(min >> 32), uint32_t(max), uint32_t(max >> 32),
        uint32_t(def), uint32_t(def >> 32));
}

IFilter* SBigNumber::createFilterFor(IEnum*)
{
    // Bytes and BitRate also hand over their unit table and the slot's convertor, so the filter
    // can work in the units shown. Number and Unit share the plain number filter.
    switch (shown) {
    case Shown::Decimal:
        return groupedNumberFilter(getMbr(), true, nullptr);
    case Shown::Bytes:
        return shownUnitFilter(getMbr(), true, ShownUnits::bytes, getConvertor(), nullptr);
    case Shown::BitRate:
        return shownUnitFilter(getMbr(), true, ShownUnits::bitRate, getConvertor(), nullptr);
    case Shown::Number:
    case Shown::Unit:
        break;
    }
    return bigNumberFilter(getMbr());
}

// SRate

SRate::SRate(Width width) : width(width), factor(width == Width::WideBits ? 8000 : 1000) {}

SRate::SRate(Width width, JSNode const* node) : SRate(width) { setup(node); }

SRate::~SRate()
{
    // value comes from strdup and needs free, while the two helper slots come from new. They stay
    // owned here even after realize adds them to the master. counter is only borrowed and is not
    // deleted.
    free(value);
    delete lastValue;
    delete lastTick;
}

void SRate::setup(JSNode const* node)
{
    readTextKeys(node);
    eachKey(node, [this](char const* k, JSNode const* c) {
        // Ticks are in milliseconds, hence the 1000. The key replaces the whole factor, including
        // the 8 for bits in WideBits: that width's default of 8000 equals a "scale" of 8.
        if (jsKeyIs(k, "scale"))
            factor = c->intValue(1) * 1000;
        else if (jsKeyIs(k, "value"))
            readText(value, c);
    });
}

// Keeps its own copy of the name, and null clears it. It must be called before realize, which
// looks the counter up by this name.
void SRate::setCounter(char const* counterName)
{
    free(value);
    value = counterName ? strdup(counterName) : nullptr;
}

// A narrow rate's checks and a wide one's each have their own place.
constexpr AssertPoint kRateWithoutCounter[] = {{"gen/slots", 8845}, {"gen/slots", 8950}};
// Both tables are indexed by the bool wide: entry 0 for Narrow, entry 1 for the two wide widths.
constexpr AssertPoint kRateCounterMissing[] = {{"gen/slots", 8847}, {"gen/slots", 8952}};

void SRate::realize(SlotMaster* master)
{
    bool wide = width != Width::Narrow;
    readOnly = 1;
    if (!value) {
        logDescriptionError("rate without a counter: ", name);
        assertFailed(kRateWithoutCounter[wide]);
    }
    // The counter must be a slot of the same type, since its value is later read from the same
    // record as the rate.
    counter = master->slot(value);
    if (!counter) {
        logDescriptionError("rate counter not found: ", value);
        assertFailed(kRateCounterMissing[wide]);
    }
    // Only a 4- or 8-byte number can be sampled; anything else (a text, a
    // list) would be read past its storage, so it gives no rate at all.
    member_type* type = counter->getMbr().type;
    counterSize = type == mbr_type_generic(4) ? 4 : type == mbr_type_generic(8) ? 8 : 0;
    // Made once and reused, so realizing again does not leak them.
    if (!lastValue)
        lastValue = new Slot;
    if (!lastTick)
        lastTick = new Slot;
    // The record holds three things for a rate: the last count, the time it was taken and the rate
    // shown. Keeping the sample in the record rather than in the slot lets each object have its
    // own history.
    master->addMember(lastValue, valueSize(), false, false);
    master->addMember(lastTick, 4, false, false);
    master->addMember(this, valueSize(), false, false);
    // No field fills the rate, so this registration is what gets it computed.
    master->addAfterUnpack(this);
}

void SRate::dropCaches()
{
    ATextSlot::dropCaches();
    if (lastValue)
        lastValue->dropCaches();
    if (lastTick)
        lastTick->dropCaches();
}

// The sample travels with the rate. If only the rate were copied, the next unpack would measure
// the new object's count against a wrong starting point.
void SRate::copy(void* destination, void const* source)
{
    if (width == Width::Narrow) {
        copySlotValue<uint32_t>(this, destination, source);
        copySlotValue<uint32_t>(lastValue, destination, source);
    } else {
        copySlotValue<uint64_t>(this, destination, source);
        copySlotValue<uint64_t>(lastValue, destination, source);
    }
    copySlotValue<uint32_t>(lastTick, destination, source);
}

// Takes a new sample at most about once a second and turns the growth since the last one into a
// rate. For example, a count going from 1000 to 5000 in 2000 ms gives 4000 * 1000 / 2000 = 2000
// per second, or 16000 with the WideBits factor of 8000.
void SRate::afterUnpack(void* record)
{
    if (!counter || !counterSize)
        return;
    uint64_t count = 0;
    // The counter's size is independent of the rate's width: a narrow rate over an 8-byte counter
    // works with its low 32 bits.
    if (counterSize == 4)
        count = *valueIn<uint32_t>(counter, record);
    else
        count = *valueIn<uint64_t>(counter, record);
    // A reference into the record, so the assignment in keep below stores the new time there.
    uint32_t& tick = *valueIn<uint32_t>(lastTick, record);
    bool narrow = width == Width::Narrow;
    uint64_t last = narrow ? *valueIn<uint32_t>(lastValue, record) : *valueIn<uint64_t>(lastValue, record);
    auto keep = [&](uint64_t v, uint32_t at) {
        if (narrow)
            *valueIn<uint32_t>(lastValue, record) = uint32_t(v);
        else
            *valueIn<uint64_t>(lastValue, record) = v;
        tick = at;
    };
    // Both being zero means no sample yet, so these members must start out as zero. The first
    // count only sets the starting point, and no rate is written.
    if (tick == 0 && last == 0) {
        keep(count, tickCount());
        return;
    }
    uint32_t now = tickCount();
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x300 is
    // 0x400, or 1024 ms.
    uint32_t elapsed = now - tick;
    // Returns without keeping the sample, so frequent updates add up: with messages at 500 and
    // 1000 ms, the second measures the full 1000. It also rules out a division by zero.
    if (elapsed <= 900)
        return;
    // A counter that went back (a reset) keeps the last rate shown.
    bool grew = narrow ? int32_t(uint32_t(count) - uint32_t(last)) >= 0 : int64_t(count - last) >= 0;
    // The signed test accepts a 32-bit counter that wrapped: from 0xFFFFFF00 to 0x100 is a growth
    // of 512. A drop from 5000 to 10 gives -4990 and is skipped.
    if (grew) {
        uint64_t diff = narrow ? uint64_t(uint32_t(uint32_t(count) - uint32_t(last))) : count - last;
        uint64_t rate = diff * factor / elapsed;
        if (narrow)
            *valueIn<uint32_t>(this, record) = uint32_t(rate);
        else
            *valueIn<uint64_t>(this, record) = rate;
    }
    // Done after a reset too, so that the next rate is measured from the new, lower count.
    keep(count, now);
}

member SRate::getMbr() { return member(uint32_t(offset), mbr_type_generic(valueSize())); }

IConvertor* SRate::createConvertor()
{
    switch (width) {
    case Width::Narrow:
        return groupedNumberConvertor();
    case Width::Wide:
        return groupedBitRateConvertor();
    case Width::WideBits:
        break;
    }
    return bitRate64Convertor();
}

// ATimeValue

void ATimeValue::id(uint32_t field) { setPacker(createU32Packer(valueMember(mbr_type_generic(4)), field)); }

// SDate

SDate::SDate(JSNode const* node)
{
    readTextKeys(node);
    // Only "id" is read beyond the common text keys.
    if (JSNode const* idNode = node ? node->member("id") : nullptr)
        bindU32(this, idNode);
}

IConvertor* SDate::createConvertor() { return dateConvertor(); }

// SDateAndTime

namespace {

// One field of seconds since 1970 read as midnight of its day and the
// seconds into it; written back as their sum.
class DateAndTimePacker : public OneFieldPacker<NumberPair, zq::U32Type> {
public:
    DateAndTimePacker(member const& m, uint32_t field) : OneFieldPacker(m, field)
    {
        // The record is accessed as a NumberPair, so a member of any other type would be misread.
        ASSERT(m.type == mbr_type_NumberPair());
    }
    UNPACKS_FROM_READ
    template <class Source> void read(Source const& msg, void* record)
    {
        NumberPair* v = value<NumberPair>(record);
        // A message without the field leaves the pair in the record as it was.
        if (!v || !msg.hasU32(fieldKey()))
            return;
        // For example, 90061 is split into 86400, the midnight, and 3661, the seconds for
        // 01:01:01.
        uint32_t s = msg.getU32(fieldKey());
        *v = NumberPair {s - s % 86400, s % 86400};
    }
    void pack(zq::message& msg, void const* record) override
    {
        // The reverse of read: 86400 + 3661 gives 90061 again.
        if (NumberPair const* v = value<NumberPair>(record))
            msg.setU32(fieldKey(), v->first + v->second);
    }
};

}  // namespace

// The class is local to this file; this function is how other code obtains the packer.
IMemberPacker* createDateAndTimePacker(member const& m, uint32_t field)
{
    return new DateAndTimePacker(m, field);
}

SDateAndTime::SDateAndTime(JSNode const* node)
{
    readTextKeys(node);
    bool haveDate = false, haveTime = false;
    uint32_t dateField = 0, timeField = 0;
    eachKey(node, [&](char const* k, JSNode const* c) {
        uint32_t field;
        if (jsKeyIs(k, "def")) {
            def = c->intValue(0);
        } else if (jsKeyIs(k, "id")) {
            if (readFieldId(c, 'u', field)) {
                dateField = field;
                haveDate = true;
            }
        } else if (jsKeyIs(k, "relative")) {
            relative = keyFlag(c);
        } else if (jsKeyIs(k, "scale")) {
            scale = readScale(c, this);
        } else if (jsKeyIs(k, "timeid")) {
            if (readFieldId(c, 'u', field)) {
                timeField = field;
                haveTime = true;
            }
        } else if (jsKeyIs(k, "todaydef")) {
            todayDef = keyFlag(c);
        } else if (jsKeyIs(k, "tz")) {
            tz = keyFlag(c);
        }
    });
    // The fields are only collected in the loop, as "id" and "timeid" may come in either order.
    // Both together bind date and time to separate fields, "id" alone binds one combined field,
    // and "timeid" alone binds nothing.
    if (haveDate && haveTime)
        id(dateField, timeField);
    else if (haveDate)
        id(dateField);
}

void SDateAndTime::id(uint32_t field)
{
    setPacker(createDateAndTimePacker(valueMember(mbr_type_NumberPair()), field));
}

void SDateAndTime::id(uint32_t dateField, uint32_t timeField)
{
    setPacker(createNumberPairPacker(valueMember(mbr_type_NumberPair()), dateField, timeField, kNoField));
}

// The time part starts at 0, which is midnight. "todaydef" wins over "def" and reads the clock for
// each new record, so a type kept for days still gives the current date.
void SDateAndTime::ctor(void* record)
{
    *valueIn<NumberPair>(this, record) = NumberPair {todayDef ? getClockDate() : def, 0};
}

IConvertor* SDateAndTime::createConvertor()
{
    IConvertor* pair = dateAndTimeConvertor(relative != 0, scale, tz != 0);
    if (!values)
        return pair;
    // A first word that "values" names shows its name; others the date.
    vector<member> members;
    // Both members start at offset 0 because they are two readings of the same bytes: the first
    // word alone, or the whole pair. The convertors below must be added in the same order as these
    // members.
    members.push_back(member(0, mbr_type_generic(4)));
    members.push_back(member(0, mbr_type_NumberPair()));
    vector<Reference<IConvertor>> convertors;
    convertors.push_back(Reference<IConvertor>(enumConvertor(valuesEnum(), 0, false)));
    convertors.push_back(Reference<IConvertor>(pair));
    return altConvertor(members, convertors);
}

// The device clock's numbers

SClockDate::SClockDate(JSNode const* node)
{
    setup(node);
    // Comes after setup so that these defaults replace what it read. The key's presence changes
    // the default even when its value is 0; the value only decides whether new records take the
    // clock's date.
    if (JSNode const* c = node ? node->member("todaydef") : nullptr) {
        def = optval = 0xFFFFFFFF;
        hasDefault = 1;
        todayDef = c->intValue(0) != 0;
    }
}

void SClockDate::ctor(void* record) { *valueIn<uint32_t>(this, record) = todayDef ? getClockDate() : 0; }
IConvertor* SClockDate::createConvertor() { return timeDateConvertor(); }
IFilter* SClockDate::createFilterFor(IEnum* choices) { return clockDateFilter(getMbr(), radix, choices); }

SClockTime::SClockTime(JSNode const* node)
{
    setup(node);
    // Here presence alone counts and the value is not read, unlike "todaydef" above.
    if (node && node->member("nowdef")) {
        def = optval = 0xFFFFFFFF;
        hasDefault = 1;
        nowDef = 1;
    }
}

void SClockTime::ctor(void* record) { *valueIn<uint32_t>(this, record) = getClockTime(); }
IConvertor* SClockTime::createConvertor() { return timeConvertor(); }
IFilter* SClockTime::createFilterFor(IEnum* choices) { return clockTimeFilter(getMbr(), radix, choices); }

STimezone::STimezone(JSNode const* node)
{
    // Set before setup, so that anything setup stores in def is kept.
    def = 0;
    setup(node);
}

IConvertor* STimezone::createConvertor() { return timezoneConvertor(); }
IFilter* STimezone::createFilterFor(IEnum* choices) { return timezoneFilter(getMbr(), radix, choices); }

// SInterval

SInterval::SInterval(JSNode const* node)
{
    readTextKeys(node);
    eachKey(node, [this](char const* k, JSNode const* c) {
        // A missing "min" or "max" leaves the member's own initial value; the fallbacks here are
        // for keys that are present but hold no number.
        if (jsKeyIs(k, "def"))
            def = c->intValue(0);
        else if (jsKeyIs(k, "id"))
            bindU32(this, c);
        else if (jsKeyIs(k, "max"))
            max = c->intValue(0xFFFFFFFF);
        else if (jsKeyIs(k, "min"))
            min = c->intValue(0);
        else if (jsKeyIs(k, "scale"))
            scale = readScale(c, this);
    });
}

// def is stored as read and is not checked against min and max, which only go to the convertor.
void SInterval::ctor(void* record) { *valueIn<uint32_t>(this, record) = def; }
IConvertor* SInterval::createConvertor() { return withValues(this, timeIntervalConvertor(min, max, scale)); }
IFilter* SInterval::createFilterFor(IEnum*) { return intervalFilter(getMbr(), scale); }

// SAge

SAge::SAge(JSNode const* node)
{
    readTextKeys(node);
    eachKey(node, [this](char const* k, JSNode const* c) {
        if (jsKeyIs(k, "id"))
            bindU32(this, c);
        else if (jsKeyIs(k, "scale"))
            scale = readScale(c, this);
    });
    // Unbound it still joins the packing lists, but as a value no field
    // fills: a packer for field -1 would send that field to the device.
    if (!packer)
        setPacker(unboundPacker(valueMember(mbr_type_generic(4))));
}

// A record that no message has filled holds 0xFFFFFFFF, which keeps it apart from an age of 0.
void SAge::ctor(void* record) { *valueIn<uint32_t>(this, record) = 0xFFFFFFFF; }
IConvertor* SAge::createConvertor() { return withValues(this, ageConvertor(int(scale))); }
IFilter* SAge::createFilterFor(IEnum*) { return ageFilter(getMbr(), scale); }

// Builders

SBigNumber* sbigNumber(char const* name, SBigNumber::Shown shown)
{
    return named(new SBigNumber(shown), name);
}

// The name is only stored here; the counter itself is looked up at realize, so its slot may be
// added to the type later.
SRate* srate(char const* name, char const* counterName, SRate::Width width)
{
    SRate* rate = named(new SRate(width), name);
    rate->setCounter(counterName);
    return rate;
}

SDate* sdate(char const* name) { return named(new SDate, name); }
SDateAndTime* sdateAndTime(char const* name) { return named(new SDateAndTime, name); }
SClockDate* sclockDate(char const* name) { return named(new SClockDate, name); }
SClockTime* sclockTime(char const* name) { return named(new SClockTime, name); }
STimezone* stimezone(char const* name) { return named(new STimezone, name); }
SInterval* sinterval(char const* name) { return named(new SInterval, name); }
SAge* sage(char const* name) { return named(new SAge, name); }

// The family's kinds.

namespace {

// A maker receives nothing but the node, so the variant is fixed as a template argument. This lets
// one class serve several kind names.
template <SBigNumber::Shown S> Slot* makeBig(JSNode const* node) { return new SBigNumber(S, node); }
template <SRate::Width W> Slot* makeRate(JSNode const* node) { return new SRate(W, node); }

// The rows stand in ascending order of name, and a new kind belongs at its place in that order.
constexpr KindMaker kTimes[] = {
    {"age", makeKind<SAge>},
    {"bigbitchangerate", makeRate<SRate::Width::WideBits>},
    {"bigbitrate", makeBig<SBigNumber::Shown::BitRate>},
    {"bigbytes", makeBig<SBigNumber::Shown::Bytes>},
    {"bigchangerate", makeRate<SRate::Width::Wide>},
    {"bigdecimal", makeBig<SBigNumber::Shown::Decimal>},
    {"bignumber", makeBig<SBigNumber::Shown::Number>},
    {"bigunit", makeBig<SBigNumber::Shown::Unit>},
    {"changerate", makeRate<SRate::Width::Narrow>},
    {"clockdate", makeKind<SClockDate>},
    {"clocktime", makeKind<SClockTime>},
    {"date", makeKind<SDate>},
    {"dateandtime", makeKind<SDateAndTime>},
    {"interval", makeKind<SInterval>},
    {"timezone", makeKind<STimezone>},
};

}  // namespace

// extern gives the const external linkage, which it would otherwise lack at namespace scope.
extern KindFamily const kTimeKinds = kindFamily(kTimes);
