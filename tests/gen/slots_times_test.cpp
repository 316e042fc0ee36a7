// Big numbers, rates and times in object types read from descriptions: the
// storage, defaults, packing and texts of every kind, rates sampled on a
// virtual clock, and the descriptions that stop the program.
#include "gen/slots/times.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "api/object/object.h"
#include "core/convert/convertor.h"
#include "core/convert/filter.h"
#include "core/message.h"
#include "gen/deviceclock.h"
#include "gen/reader.h"
#include "gen/slots/numbers.h"
#include "gen/type/packer.h"
#include "gen/type/type.h"
#include "tests/gen/describe_stop.h"
#include "tests/support/virtual_timers.h"

namespace {

// Takes the size from the string itself, so the comparison does not end at a zero byte inside the
// text.
std::string text(string const& s) { return std::string(s.c_str(), s.size()); }

// A type of one counter "ctr" (u32 field 1), one big counter "big" (u64
// field 2), a text "name" (field 3) and the slots given, as a container
// reads it.
struct Typed {
    // Builds the description as text, reads it and resolves the type, so a test needs only its own
    // elements. Fields 1 to 3 are taken by the fixed slots, which is why the elements under test
    // bind to 5 and 6.
    explicit Typed(std::string const& slots)
    {
        std::string description =
            "{name:'T',path:[1],c:[{type:'number',name:'ctr',id:'u1'},"
            "{type:'bignumber',name:'big',id:'q2'},{type:'string',name:'name',id:'s3'}," +
            slots + "]}";
        // The tree comes from this local reader, so the type is read and resolved before the
        // constructor returns.
        JSNodeReader reader;
        reader.feed(description.data(), uint32_t(description.size()));
        JSNode const* root = reader.finish();
        EXPECT_TRUE(root) << description;
        type.reset(new CType);
        type->read(root);
        // Comes after the whole list is read, since a rate names its counter and both must be in
        // the type by then.
        type->resolve();
    }
    Reference<IObject> create() { return Reference<IObject>(type->createObject()); }
    Slot* slot(char const* name = "v") { return type->slot(name); }
    // Runs the packer of the whole type, unlike a slot's own packer, and takes the object's start.
    // This is the path on which rates take their samples.
    void unpack(IObject* o, zq::message const& m) { type->packer->unpack(m, o); }
    std::string shown(IObject* o, char const* name = "v") { return text(slot(name)->valueText(o)); }
    // Direct access to the stored value at the slot's offset. T must have the member's size:
    // writing 8 bytes to a 4-byte slot would run into its neighbour.
    template <class T> T& at(IObject* o, char const* name = "v")
    {
        return *reinterpret_cast<T*>(reinterpret_cast<char*>(o) + slot(name)->offset);
    }
    // Tells whether the type's packer handles the slot. Slots are compared by address, so it finds
    // this very slot and not one of equal name.
    bool packed(char const* name = "v")
    {
        for (Slot* s : type->packer->all)
            if (s == slot(name))
                return true;
        return false;
    }
    // Every test declares its Typed before the objects made from it, so the type is destroyed
    // after them.
    std::unique_ptr<CType> type;
};

// Sets the device clock for one test and forgets it after.
struct ClockGuard {
    // Being a guard object, it also resets the clock when a failed ASSERT leaves the test early,
    // so no reading reaches the next test.
    explicit ClockGuard(DeviceClockReading const& r) { setDeviceClock(r); }
    ~ClockGuard() { resetDeviceClock(); }
};

// How the value under test travels: in no field at all, as one u32, as one u64, as the first
// element of a u64 array, or as two u32 fields for a date and its time.
enum class Wire { None, U32, U64, U64Array, Pair };

// Takes each kind through its whole life: the member type and size, the text of a new object, the
// text after one message, and the field written back. One row per kind or variant keeps the
// expectations side by side.
TEST(TimeSlots, EveryKindsStorageDefaultPackingAndText)
{
    // Dates from Python's datetime: 262800 s is 1970-01-04 01:00:00,
    // 1709164800 is 2024-02-29.
    struct Case {
        char const* element;
        uint32_t size;
        // Kept as a function and called when the row is checked; the result is compared by address
        // with the slot's own type.
        member_type* (*type)();
        char const* fresh;  // text of a new object
        Wire wire;          // field 5 (and 6 for a pair)
        // For a pair the low half is the date in field 5 and the high half the time in field 6:
        // 3600 << 32 | 259200 reads as Jan/04/1970 01:00:00.
        uint64_t value;
        // The unit follows from the scale: 90061500 at scale:1000 is 90061.5 s, or 86400 + 3600 +
        // 60 + 1.5, shown as "1d 01:01:01.500". A timezone is read as signed, so uint32_t(-3600)
        // gives "-01:00".
        char const* shown;
        unsigned charWidth;
        int alignment;
        bool filter;
    } const cases[] = {
        {"{type:'bignumber',name:'v',id:'q5',def:7}", 8, [] { return mbr_type_generic(8); }, "7", Wire::U64,
            12345678901ull, "12345678901", 5, 1, true},
        {"{type:'bignumber',name:'v',id:'Q5'}", 8, [] { return mbr_type_generic(8); }, "0", Wire::U64Array,
            5000000000ull, "5000000000", 5, 1, true},
        {"{type:'bigdecimal',name:'v',id:'q5'}", 8, [] { return mbr_type_generic(8); }, "0", Wire::U64,
            1234567, "1 234 567", 5, 1, true},
        {"{type:'bigbytes',name:'v',id:'q5'}", 8, [] { return mbr_type_generic(8); }, "0 B", Wire::U64,
            6ull << 30, "6.0 GiB", 5, 1, true},
        {"{type:'bigbitrate',name:'v',id:'q5'}", 8, [] { return mbr_type_generic(8); }, "0 bps", Wire::U64,
            2500000, "2.5 Mbps", 5, 1, true},
        {"{type:'bigunit',name:'v',id:'q5'}", 8, [] { return mbr_type_generic(8); }, "0", Wire::U64,
            3000000000ull, "3G", 5, 1, true},
        {"{type:'changerate',name:'v',value:'ctr'}", 4, [] { return mbr_type_generic(4); }, "0", Wire::None,
            0, "0", 5, -1, false},
        {"{type:'bigchangerate',name:'v',value:'big'}", 8, [] { return mbr_type_generic(8); }, "0",
            Wire::None, 0, "0", 5, -1, false},
        {"{type:'bigbitchangerate',name:'v',value:'big'}", 8, [] { return mbr_type_generic(8); }, "0 bps",
            Wire::None, 0, "0 bps", 5, -1, false},
        {"{type:'date',name:'v',id:'u5'}", 4, [] { return mbr_type_generic(4); }, "Jan/01/1970", Wire::U32,
            1709164800, "Feb/29/2024", 12, -1, false},
        {"{type:'dateandtime',name:'v',id:'u5'}", 8, mbr_type_NumberPair, "Jan/01/1970 00:00:00", Wire::U32,
            86400 * 3 + 3600, "Jan/04/1970 01:00:00", 12, 1, false},
        {"{type:'dateandtime',name:'v',id:'u5',timeid:'u6'}", 8, mbr_type_NumberPair, "Jan/01/1970 00:00:00",
            Wire::Pair, (uint64_t(3600) << 32) | 86400 * 3, "Jan/04/1970 01:00:00", 12, 1, false},
        {"{type:'clockdate',name:'v',id:'u5'}", 4, [] { return mbr_type_generic(4); }, "Jan/01/1970",
            Wire::U32, 1709164800 + 7, "Feb/29/2024", 5, 1, true},
        {"{type:'clocktime',name:'v',id:'u5'}", 4, [] { return mbr_type_generic(4); }, "00:00:00", Wire::U32,
            3661, "01:01:01", 5, 1, true},
        {"{type:'timezone',name:'v',id:'u5'}", 4, [] { return mbr_type_generic(4); }, "+00:00", Wire::U32,
            uint32_t(-3600), "-01:00", 5, 1, true},
        {"{type:'timezone',name:'v',id:'u5'}", 4, [] { return mbr_type_generic(4); }, "+00:00", Wire::U32,
            19800, "+05:30", 5, 1, true},
        {"{type:'interval',name:'v',id:'u5',scale:1000,def:1500}", 4, [] { return mbr_type_generic(4); },
            "00:00:01.500", Wire::U32, 90061500, "1d 01:01:01.500", 11, 1, true},
        // The uptime is 200000 s: a stamp 90061 s before it.
        {"{type:'age',name:'v',id:'u5'}", 4, [] { return mbr_type_generic(4); }, "", Wire::U32,
            200000 - 90061, "1d 01:01:01", 11, 1, true},
        {"{type:'age',name:'v',id:'u5',scale:100}", 4, [] { return mbr_type_generic(4); }, "", Wire::U32,
            (200000 - 61) * 100, "00:01:01", 11, 1, true},
    };
    // Set before any object is made, because ages are shown against this uptime. A stamp of 109939
    // gives 200000 - 109939 = 90061 s; at scale:100 a stamp of 19993900 stands for 199939 s and
    // gives 61.
    ClockGuard clock({200000, 0, 0, 0});
    for (Case const& c : cases) {
        SCOPED_TRACE(c.element);
        Typed t(c.element);
        Slot* s = t.slot();
        ASSERT_TRUE(s);
        member m = s->getMbr();
        EXPECT_EQ(m.type, c.type());
        EXPECT_EQ(m.type->size, c.size);
        auto* value = static_cast<ATextSlot*>(s);
        EXPECT_EQ(value->charWidth(), c.charWidth);
        EXPECT_EQ(value->alignment(), c.alignment);
        EXPECT_EQ(s->getFilter() != nullptr, c.filter);
        // A slot takes part in packing exactly when it is bound to a field, and in this table only
        // the rates are not.
        EXPECT_EQ(t.packed(), c.wire != Wire::None);
        // Rates are computed, never entered.
        EXPECT_EQ(s->isReadOnly(), c.wire == Wire::None);

        Reference<IObject> o = t.create();
        // Checked before any message arrives, so it shows the default alone. A new age has no
        // stamp and shows an empty text, not the uptime.
        EXPECT_EQ(t.shown(o.get()), c.fresh);
        // A rate has no field to read or write; its sampling is tested separately below.
        if (c.wire == Wire::None)
            continue;
        zq::message in;
        if (c.wire == Wire::U32)
            in.set(zq::u32_id(5), uint32_t(c.value));
        else if (c.wire == Wire::U64)
            in.set(zq::u64_id(5), c.value);
        else if (c.wire == Wire::U64Array)
            in.set(zq::u64_array_id(5), vector<unsigned long long> {c.value, 99});  // the first counts
        else {
            // Both fields are set even for one row's single value, because the date and the time
            // are read from separate fields.
            in.set(zq::u32_id(5), uint32_t(c.value));
            in.set(zq::u32_id(6), uint32_t(c.value >> 32));
        }
        t.unpack(o.get(), in);
        EXPECT_EQ(t.shown(o.get()), c.shown);
        // Packed back, the fields are what was read.
        zq::message out;
        // The slot's own packer takes the address of the value, so the offset is added here,
        // whereas t.unpack takes the object.
        s->packer->pack(out, reinterpret_cast<char*>(o.get()) + s->offset);
        // What is written back is the full value, not the shown one: the clock date that is 7 s
        // past midnight shows only the day but must return those 7 s.
        if (c.wire == Wire::U64)
            EXPECT_EQ(out.get(zq::u64_id(5)), c.value);
        else if (c.wire == Wire::U64Array)
            EXPECT_EQ(out.get(zq::u64_array_id(5)).size() ? out.get(zq::u64_array_id(5))[0] : 0, c.value);
        else
            EXPECT_EQ(out.get(zq::u32_id(5)), uint32_t(c.value));
        if (c.wire == Wire::Pair)
            EXPECT_EQ(out.get(zq::u32_id(6)), uint32_t(c.value >> 32));
    }
}

// Puts a value straight into an object and asks the slot's filter about a typed text. The text is
// read in the kind's own unit, so "00:00:01" against 1500 at scale:1000 compares 1 s with 1.5 s.
TEST(TimeSlots, ColumnFiltersCompareByEachKindsUnit)
{
    ClockGuard clock({200000, 0, 0, 0});
    struct Case {
        char const* element;
        uint64_t value;
        unsigned op;
        char const* text;
        // 4.7 GiB is about 5046586573 bytes, more than the stored 5000000000, yet "greater or
        // equal" must match and "greater" must not: a value counts as equal to the text its cell
        // shows. Big decimals compare as signed, so -5000 is less than 0.
        bool matches;
    } const cases[] = {
        {"{type:'interval',name:'v',id:'u5',scale:1000}", 1500, filterOp::kIs, "00:00:01.500", true},
        {"{type:'interval',name:'v',id:'u5',scale:1000}", 1500, filterOp::kGreater, "00:00:01", true},
        {"{type:'interval',name:'v',id:'u5',scale:1000}", 1500, filterOp::kLess, "00:00:01", false},
        {"{type:'interval',name:'v',id:'u5'}", 90061, filterOp::kGreaterOrEqual, "1d 01:01:01", true},
        // An age compares the time since its stamp.
        {"{type:'age',name:'v',id:'u5'}", 200000 - 90061, filterOp::kGreater, "1d 00:00:00", true},
        {"{type:'age',name:'v',id:'u5'}", 200000 - 90061, filterOp::kLess, "1d 00:00:00", false},
        {"{type:'bignumber',name:'v',id:'q5'}", 5000000000ull, filterOp::kGreater, "4294967296", true},
        {"{type:'bigbytes',name:'v',id:'q5'}", 5000000000ull, filterOp::kLessOrEqual, "4294967296", false},
        // Texts as the cells write them: 5000000000 shows "4.7 GiB", the
        // largest value 17179869184.0 GiB; -5000 "-5 000".
        {"{type:'bigbytes',name:'v',id:'q5'}", 5000000000ull, filterOp::kGreaterOrEqual, "4.7 GiB", true},
        {"{type:'bigbytes',name:'v',id:'q5'}", 5000000000ull, filterOp::kGreater, "4.7 GiB", false},
        {"{type:'bigbytes',name:'v',id:'q5'}", UINT64_MAX, filterOp::kIs, "17179869184 GiB", true},
        {"{type:'bigbitrate',name:'v',id:'q5'}", 2500000000ull, filterOp::kIs, "2.5 gbps", true},
        {"{type:'bigdecimal',name:'v',id:'q5'}", uint64_t(-5000), filterOp::kLess, "0", true},
        {"{type:'bigdecimal',name:'v',id:'q5'}", uint64_t(-5000), filterOp::kIs, "-5 000", true},
        {"{type:'age',name:'v',id:'u5',scale:1000}", (200000 - 90061) * 1000ull, filterOp::kIs, "1d 01:01:01",
            true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.element);
        Typed t(c.element);
        Reference<IObject> o = t.create();
        // Chooses the width by the member's size, so that a 4-byte value is not written as 8 bytes
        // over what follows it.
        if (t.slot()->getMbr().type->size == 8)
            t.at<uint64_t>(o.get()) = c.value;
        else
            t.at<uint32_t>(o.get()) = uint32_t(c.value);
        IFilter* filter = t.slot()->getFilter();
        ASSERT_TRUE(filter);
        // The test is built once from the operator and the text and then takes whole objects,
        // finding the value in them itself.
        Reference<IFilterTest> test(filter->createTest(c.op, string(c.text)));
        ASSERT_TRUE(test) << c.text;
        EXPECT_EQ(test->matches(o.get()), c.matches);
    }
}

// Counter samples on the virtual clock: ms since the last step, the counter
// read then, and the rate shown after. Expected rates are
// growth * factor / elapsed ms, by hand.
struct Step {
    // Milliseconds to advance before the counter is read, so a first step of 0 samples at the
    // starting tick.
    uint64_t after;
    uint64_t counter;
    uint64_t rate;
};

// Plays the steps on one object, so each sample depends on those before it; a row of steps cannot
// be reordered or checked alone.
void runRate(char const* element, char const* counter, std::vector<Step> const& steps)
{
    SCOPED_TRACE(element);
    // Created before the type and the object, so that every tick count they read comes from the
    // virtual clock.
    VirtualTimers timers;
    timers.advance(5000);  // a first sample at tick 0 with a zero counter would not count
    Typed t(element);
    Reference<IObject> o = t.create();
    // Chooses the field that feeds the samples: the u64 field 2 for "big", otherwise the u32 field
    // 1. The rate over a text also passes "ctr", as its own source is never sent.
    bool wide = std::string(counter) == "big";
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        // Time moves before the message is unpacked, because the sample is taken during unpacking
        // at the current tick.
        timers.advance(steps[i].after);
        zq::message m;
        if (wide)
            m.set(zq::u64_id(2), steps[i].counter);
        else
            m.set(zq::u32_id(1), uint32_t(steps[i].counter));
        t.unpack(o.get(), m);
        // Reads the rate in its own width: 8 bytes for the big kinds, 4 for changerate, whatever
        // the width of the counter.
        uint64_t rate =
            t.slot()->getMbr().type->size == 8 ? t.at<uint64_t>(o.get()) : t.at<uint32_t>(o.get());
        EXPECT_EQ(rate, steps[i].rate);
    }
}

// The first sample only sets the starting point and leaves the rate at 0. After that a sample
// counts once more than 900 ms have passed, and results are cut, not rounded: 1000 over 901 ms is
// 1109.8 and gives 1109.
TEST(TimeSlots, RatesFollowTheCounterBetweenSamples)
{
    // Both the reset and the wrap below make the counter go down, and they are told apart. Modulo
    // 2^32, going from 3000 to 100 would be a growth of 4294964396, while 0xFFFFFF00 to 0x100 is
    // only 512.
    char const* narrow = "{type:'changerate',name:'v',value:'ctr'}";
    char const* wide = "{type:'bigchangerate',name:'v',value:'big'}";
    // Without a "scale" this kind multiplies by 8, the bits in a byte.
    char const* bits = "{type:'bigbitchangerate',name:'v',value:'big'}";
    // 1000 then 3000 a second later; 500 ms later nothing changes, and the
    // next sample measures from the one before (6000 over 1100 ms).
    runRate(narrow, "ctr", {{0, 1000, 0}, {1000, 3000, 2000}, {500, 9000, 2000}, {600, 9000, 5454}});
    // Exactly 900 ms is still too close; 901 is not.
    runRate(narrow, "ctr", {{0, 1000, 0}, {900, 2000, 0}, {1, 2000, 1109}});
    // A reset keeps the last rate, and the next sample starts from it.
    runRate(narrow, "ctr", {{0, 1000, 0}, {1000, 3000, 2000}, {1000, 100, 2000}, {1000, 600, 500}});
    // A 32-bit counter that wraps grew by 0x200.
    runRate(narrow, "ctr", {{0, 0xFFFFFF00, 0}, {1000, 0x100, 512}});
    // A 64-bit counter beyond 32 bits.
    runRate(wide, "big", {{0, 5000000000ull, 0}, {2000, 7000000000ull, 1000000000ull}});
    // Bytes to bits per second: 125 bytes a second is 1000 bps; "scale" 1
    // makes it 125 again.
    runRate(bits, "big", {{0, 1000, 0}, {1000, 1125, 1000}, {1000, 1250, 1000}});
    // The given scale replaces the factor of 8 and is not multiplied with it: 125 * 1 * 1000 /
    // 1000 = 125.
    runRate(
        "{type:'bigbitchangerate',name:'v',value:'big',scale:1}", "big", {{0, 1000, 0}, {1000, 1125, 125}});
    // A growth of 12 in 2000 ms is 6 a second, and scale:60 makes it 360 a minute. The first
    // counter is 0 here, and still counts as a sample because the clock no longer stands at tick
    // 0.
    runRate("{type:'changerate',name:'v',value:'ctr',scale:60}", "ctr", {{0, 0, 0}, {2000, 12, 360}});
    // A big rate over a 32-bit counter reads the counter's own four bytes.
    runRate("{type:'bigchangerate',name:'v',value:'ctr'}", "ctr", {{0, 100, 0}, {1000, 400, 300}});
    // A rate over a text has nothing to sample.
    runRate("{type:'changerate',name:'v',value:'name'}", "ctr", {{0, 100, 0}, {1000, 400, 0}});
}

// Elapsed time has to be an unsigned 32-bit difference: 0x1E8 - 0xFFFFFE00 is 0x3E8, or 1000 ms.
// With a growth of 1000 the rate is then 1000.
TEST(TimeSlots, RateSamplesSpanTheTickCountWrapping)
{
    VirtualTimers timers;
    // Leaves 0x200, or 512 ms, until the tick count wraps, so the next step of 1000 ms crosses it.
    timers.advance(0xFFFFFE00u);
    Typed t("{type:'changerate',name:'v',value:'ctr'}");
    Reference<IObject> o = t.create();
    zq::message m;
    m.set(zq::u32_id(1), 100u);
    t.unpack(o.get(), m);
    timers.advance(1000);  // the 32-bit tick count is now 0x1E8
    m.set(zq::u32_id(1), 1100u);
    t.unpack(o.get(), m);
    EXPECT_EQ(t.at<uint32_t>(o.get()), 1000u);
}

// The last counter and its tick belong to the object, not to the slot that all objects share. If
// the slot held them, b's sample would disturb the rate of a.
TEST(TimeSlots, EachObjectSamplesOnItsOwnAndCopiesTakeTheSamplingState)
{
    VirtualTimers timers;
    timers.advance(5000);
    Typed t("{type:'changerate',name:'v',value:'ctr'}");
    Reference<IObject> a = t.create(), b = t.create();
    zq::message m;
    m.set(zq::u32_id(1), 1000u);
    t.unpack(a.get(), m);
    timers.advance(1000);
    // Sampled at tick 6000 with counter 1000, a second later than a, so b still has no rate when a
    // has its first.
    t.unpack(b.get(), m);  // b's first sample
    m.set(zq::u32_id(1), 3000u);
    t.unpack(a.get(), m);
    EXPECT_EQ(t.at<uint32_t>(a.get()), 2000u);
    EXPECT_EQ(t.at<uint32_t>(b.get()), 0u);

    // A copy of a continues from a's last sample.
    Reference<IObject> c = t.create();
    // Copying the rate must bring more than the shown 2000: also the last sample, 3000 at tick
    // 6000. The rate expected below, (5000 - 3000) over 2000 ms = 1000, can only be measured from
    // there.
    t.slot()->copy(c.get(), a.get());
    t.slot("ctr")->copy(c.get(), a.get());
    EXPECT_EQ(t.at<uint32_t>(c.get()), 2000u);
    timers.advance(2000);
    m.set(zq::u32_id(1), 5000u);
    t.unpack(c.get(), m);
    EXPECT_EQ(t.at<uint32_t>(c.get()), 1000u);
    // b goes on from its own sample: (5000 - 1000) over 2000 ms = 2000, from the same message that
    // gave c 1000.
    t.unpack(b.get(), m);
    EXPECT_EQ(t.at<uint32_t>(b.get()), 2000u);
}

// The clock keys follow different rules: "todaydef" needs a non-zero value, while "nowdef" works
// by its presence, even as 0. The minimum does not lift a clock time either, unlike that of a
// number.
TEST(TimeSlots, NewObjectsTakeTheDeviceClockWhereAsked)
{
    // 2024-02-29 13:05:00 on the device.
    ClockGuard clock({1000, 1709164800, 47100, 0});
    struct Case {
        char const* element;
        char const* fresh;
    } const cases[] = {
        {"{type:'dateandtime',name:'v',id:'u5',todaydef:1}", "Feb/29/2024 00:00:00"},
        {"{type:'dateandtime',name:'v',id:'u5',def:259200}", "Jan/04/1970 00:00:00"},
        {"{type:'dateandtime',name:'v',id:'u5',todaydef:0}", "Jan/01/1970 00:00:00"},
        {"{type:'clockdate',name:'v',id:'u5',todaydef:1}", "Feb/29/2024"},
        {"{type:'clockdate',name:'v',id:'u5',todaydef:0}", "Jan/01/1970"},
        {"{type:'clocktime',name:'v',id:'u5',nowdef:0}", "13:05:00"},  // any value
        {"{type:'clocktime',name:'v',id:'u5'}", "00:00:00"},
        {"{type:'clocktime',name:'v',id:'u5',min:60}", "00:00:00"},
        {"{type:'age',name:'v',id:'u5'}", ""},
        {"{type:'age',name:'v'}", ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.element);
        Typed t(c.element);
        Reference<IObject> o = t.create();
        EXPECT_EQ(t.shown(o.get()), c.fresh);
    }
    // An unbound age reads no field and writes none.
    Typed t("{type:'age',name:'v'}");
    Reference<IObject> o = t.create();
    // Written directly, as no field feeds this slot. With an uptime of 1000 s the stamp 400 is 600
    // s old, hence "00:10:00" below.
    t.at<uint32_t>(o.get()) = 400;
    zq::message out;
    t.slot()->packer->pack(out, reinterpret_cast<char*>(o.get()) + t.slot()->offset);
    // Getting the default 7 back shows that nothing was stored under this id.
    EXPECT_EQ(out.get(zq::u32_id(0xFFFFFF), 7u), 7u);
    EXPECT_EQ(t.shown(o.get()), "00:10:00");
}

TEST(TimeSlots, DateAndTimeNamesFromValuesBeforeTheDate)
{
    // The names stand for the numbers 0 and 1 in map order, so a date field of 1 with a time of 0
    // is shown as "always" and not as a moment in 1970. 259200 has no name and falls through to
    // the date.
    Typed t(
        "{type:'dateandtime',name:'v',id:'u5',timeid:'u6',values:{type:'static',map:['never','always']}}");
    Reference<IObject> o = t.create();
    zq::message m;
    m.set(zq::u32_id(5), 1u);
    m.set(zq::u32_id(6), 0u);
    t.unpack(o.get(), m);
    EXPECT_EQ(t.shown(o.get()), "always");
    m.set(zq::u32_id(5), 259200u);
    m.set(zq::u32_id(6), 3600u);
    t.unpack(o.get(), m);
    EXPECT_EQ(t.shown(o.get()), "Jan/04/1970 01:00:00");
}

// Does in code what the descriptions do: the id calls replace the "id" and "timeid" keys, and
// setPath takes a path ended by 0xFFFFFFFF.
TEST(TimeSlots, TypesBuiltInCodeBindTheirFields)
{
    VirtualTimers timers;
    timers.advance(5000);
    uint32_t const path[] = {1, 0xFFFFFFFF};
    CType type;
    SNumber* counter = snumber("ctr");
    counter->id(1);
    SBigNumber* big = sbigNumber("big", SBigNumber::Shown::Bytes);
    // Binds to the first element of a u64 array, so the 7 that follows 1536 in the message is
    // ignored.
    big->idFirstOfArray(2);
    SDateAndTime* when = sdateAndTime("when");
    // The date comes from field 3 and the time from field 4.
    when->id(3, 4);
    SInterval* interval = sinterval("every");
    interval->id(5);
    // The rate gives its counter by name only, so the counter must be in the same type by the time
    // resolve runs.
    type.add(counter)->add(big)->add(srate("rate", "ctr"))->add(when)->add(interval)->setPath(path);
    // Runs after the last add and before the first object is created, the same order in which
    // Typed builds its type.
    type.resolve();
    Reference<IObject> o(type.createObject());
    zq::message m;
    m.set(zq::u32_id(1), 100u);
    m.set(zq::u64_array_id(2), vector<unsigned long long> {1536, 7});
    m.set(zq::u32_id(3), 259200u);
    m.set(zq::u32_id(4), 3600u);
    m.set(zq::u32_id(5), 61u);
    // The first of two samples: counter 100 now and 700 after 2000 ms give 600 * 1000 / 2000 =
    // 300. The message is reused, so the other fields arrive unchanged the second time.
    type.packer->unpack(m, o.get());
    timers.advance(2000);
    m.set(zq::u32_id(1), 700u);
    type.packer->unpack(m, o.get());
    char const* record = reinterpret_cast<char const*>(o.get());
    // 1536 is still shown in plain bytes, not as 1.5 KiB.
    EXPECT_EQ(text(type.slot("big")->valueText(record)), "1536 B");
    EXPECT_EQ(text(type.slot("rate")->valueText(record)), "300");
    EXPECT_EQ(text(type.slot("when")->valueText(record)), "Jan/04/1970 01:00:00");
    EXPECT_EQ(text(type.slot("every")->valueText(record)), "00:01:01");
}

TEST(TimeSlots, DescriptionsThatStop)
{
    // A rate stops both when it names no counter and when no slot has the name it gives. The two
    // 64-bit kinds share their places, apart from those of the 32-bit kind. For a zero scale the
    // expected text ends with the slot's name, so the message tells which element to correct.
    StopCase const cases[] = {
        // Each width of rate and each missing part has its own place.
        {"{type:'changerate',name:'r'}", "rate without a counter: r\nASSERT in gen/slots:8845\n"},
        {"{type:'bigchangerate'}", "ASSERT in gen/slots:8950\n"},
        {"{type:'bigbitchangerate'}", "ASSERT in gen/slots:8950\n"},
        {"{type:'changerate',value:'rx'}", "ASSERT in gen/slots:8847\n"},
        {"{type:'bigchangerate',value:'rx'}", "ASSERT in gen/slots:8952\n"},
        {"{type:'bigbitchangerate',value:'rx'}", "rate counter not found: rx\nASSERT in gen/slots:8952\n"},
        // A scale divides: 0 is refused when read.
        {"{type:'interval',name:'i',scale:0}", "scale of 0 in i"},
        {"{type:'age',name:'a',scale:0}", "scale of 0 in a"},
        {"{type:'dateandtime',name:'d',scale:0}", "scale of 0 in d"},
    };
    expectStops("slot", cases);
}

}  // namespace
