// Big numbers, rates and times.
//
//   SBigNumber      a u64 ("bignumber"); its variants differ by convertor only
//   SRate           the change per second of another slot's counter, sampled
//                   after each read of the record ("changerate" and the big
//                   rates); never packed
//   SDate           a packed date ("date")
//   SDateAndTime    {date, time of day} ("dateandtime")
//   SClockDate, SClockTime, STimezone
//                   numbers shown as the device clock's date, time and offset
//   SInterval       a span of 1/scale seconds ("interval")
//   SAge            an uptime stamp shown as the time since then ("age")
#pragma once

#include <stdint.h>

#include "core/convert/convertor.h"
#include "gen/slots/numbers.h"
#include "gen/slots/valueof.h"
#include "gen/type/slot.h"

class SBigNumber : public WithViews<SBigNumber, ADefaultedValueOf<uint64_t>> {
public:
    enum class Shown { Number, Decimal, Bytes, BitRate, Unit };

    explicit SBigNumber(Shown shown = Shown::Number) : shown(shown) {}
    SBigNumber(Shown shown, JSNode const* node);
    void setup(JSNode const* node);
    // Binds the value to a u64 field, or to the first element of a u64 array.
    void id(uint32_t field);
    void idFirstOfArray(uint32_t field);

    IConvertor* createConvertor() override;
    IFilter* createFilterFor(IEnum* values) override;
    // Decimals, bytes and bit rates are shown only: their texts read back as
    // nothing, so even an editable form gets a display.
    int alignment() override { return 1; }
    bool readsText() const { return shown == Shown::Number || shown == Shown::Unit; }

    Shown const shown;
    uint64_t min = 0;
    uint64_t max = UINT64_MAX;
};

// The counter's growth per second, times factor / 1000. The previous counter
// value and the tick it was taken at live in each record beside the rate, in
// two unnamed slots the rate owns.
class SRate : public ATextSlot {
public:
    enum class Width { Narrow, Wide, WideBits };

    explicit SRate(Width width = Width::Narrow);
    SRate(Width width, JSNode const* node);
    ~SRate() override;
    void setup(JSNode const* node);
    // The counter slot, by name (code-built types).
    void setCounter(char const* counterName);

    void realize(SlotMaster* master) override;
    void dropCaches() override;
    void copy(void* destination, void const* source) override;
    void afterUnpack(void* record) override;
    member getMbr() override;
    IConvertor* createConvertor() override;
    IFilter* createFilterFor(IEnum* values) override { return nullptr; }

    // Bytes of the rate and of the previous counter value.
    uint32_t valueSize() const { return width == Width::Narrow ? 4 : 8; }

    Width const width;
    char* value = nullptr;  // owned: the counter's name
    Slot* counter = nullptr;
    Slot* lastValue = nullptr;  // owned
    Slot* lastTick = nullptr;   // owned
    uint32_t factor;
    // Bytes of the counter's value: 4 or 8, 0 when it is not a number.
    uint32_t counterSize = 0;
};

// A u32 bound to a "u" field: the date, the interval and the age.
class ATimeValue : public AValueOf<uint32_t> {
public:
    void id(uint32_t field);
};

class SDate : public ATimeValue {
public:
    SDate() {}
    explicit SDate(JSNode const* node);

    IConvertor* createConvertor() override;
    unsigned charWidth() override { return 12; }
};

class SDateAndTime : public AValueOf<NumberPair> {
public:
    SDateAndTime() {}
    explicit SDateAndTime(JSNode const* node);
    // Both halves from one field of seconds since 1970.
    void id(uint32_t field);
    // The date and the time of day from two fields.
    void id(uint32_t dateField, uint32_t timeField);

    void ctor(void* record) override;
    IConvertor* createConvertor() override;
    unsigned charWidth() override { return 12; }
    int alignment() override { return 1; }

    uint32_t def = 0;
    uint8_t todayDef = 0;
    uint8_t relative = 0;
    uint32_t scale = 1;
    uint8_t tz = 0;

protected:
    bool constructs() override { return def != 0 || todayDef; }
};

// New objects start on the device's current date with "todaydef".
class SClockDate : public SNumber {
public:
    SClockDate() {}
    explicit SClockDate(JSNode const* node);
    void ctor(void* record) override;
    IConvertor* createConvertor() override;
    IFilter* createFilterFor(IEnum* values) override;
};

// New objects start at the device's current time with "nowdef".
class SClockTime : public SNumber {
public:
    SClockTime() {}
    explicit SClockTime(JSNode const* node);
    // Without "nowdef" new objects never take the device's clock.
    void realize(SlotMaster* master) override { AValueOf::realize(master); }
    void ctor(void* record) override;
    IConvertor* createConvertor() override;
    IFilter* createFilterFor(IEnum* values) override;

    uint8_t nowDef = 0;

protected:
    bool constructs() override { return nowDef != 0; }
};

class STimezone : public SNumber {
public:
    STimezone() { def = 0; }
    explicit STimezone(JSNode const* node);
    IConvertor* createConvertor() override;
    IFilter* createFilterFor(IEnum* values) override;
};

class SInterval : public ATimeValue {
public:
    SInterval() {}
    explicit SInterval(JSNode const* node);

    void ctor(void* record) override;
    IConvertor* createConvertor() override;
    IFilter* createFilterFor(IEnum* values) override;
    unsigned charWidth() override { return 11; }
    int alignment() override { return 1; }

    uint32_t min = 0;
    uint32_t max = 0xFFFFFFFF;
    uint32_t scale = 1;
    uint32_t def = 0;

protected:
    bool constructs() override { return def != 0; }
};

// 0xFFFFFFFF: never, shown empty.
class SAge : public WithViews<SAge, ATimeValue> {
public:
    SAge() {}
    explicit SAge(JSNode const* node);

    void ctor(void* record) override;
    IConvertor* createConvertor() override;
    IFilter* createFilterFor(IEnum* values) override;
    // The time since a stamp reads no text back: a display in every form.
    unsigned charWidth() override { return 11; }
    int alignment() override { return 1; }

    uint32_t scale = 1;

protected:
    bool constructs() override { return true; }
};

// The packer of a date and time held in one field of seconds: midnight of the
// day and the seconds into it.
IMemberPacker* createDateAndTimePacker(member const& m, uint32_t field);

// Builders for types made in code: a new slot of the kind, named by a copy
// of name when it is not null.
SBigNumber* sbigNumber(char const* name, SBigNumber::Shown shown = SBigNumber::Shown::Number);
SRate* srate(char const* name, char const* counterName, SRate::Width width = SRate::Width::Narrow);
SDate* sdate(char const* name);
SDateAndTime* sdateAndTime(char const* name);
SClockDate* sclockDate(char const* name);
SClockTime* sclockTime(char const* name);
STimezone* stimezone(char const* name);
SInterval* sinterval(char const* name);
SAge* sage(char const* name);
