/*
 * Turns an operator and a typed text into a test that is run against the records of a table. A
 * filter is bound to a place in the record and lists its operators; its createTest parses the text
 * once and hands back a new test holding the parsed value, or null when the text cannot be read.
 * The test's matches then finds the field by offset and compares. Wrapping filters build the inner
 * test first and add a rule for rows whose value is absent, which pass only under a negated
 * operator. Filters and tests hold what they use by counted reference, so a test can outlive its
 * filter.
 */
#include "core/convert/filter.h"

#include "core/convert/convertor.h"
#include "core/convert/device.h"
#include "core/convert/enumconv.h"
#include "core/convert/numtext.h"
#include "core/convert/convert_private.h"
#include "core/convert/text.h"
#include "core/convert/time.h"
#include "core/enum.h"
#include "core/member.h"

using namespace filterOp;

char const* filterOperatorName(unsigned op)
{
    // The position in this table is the operator's number, so the order must follow the filterOp
    // constants. A number past the end gives an empty name.
    static char const* const names[] = {
        "contains", "contains not", "is", "is not", "in", "not in", "<", "<=", ">", ">="};
    return op < 10 ? names[op] : "";
}

namespace {

// Both sides have the same type T, so a caller widens first and signed values are not compared
// with unsigned ones. Operators that make no sense for numbers, such as "contains", match nothing.
template <class T> bool compare(unsigned op, T a, T b)
{
    switch (op) {
    case kIs:
        return a == b;
    case kIsNot:
        return a != b;
    case kLess:
        return a < b;
    case kLessOrEqual:
        return a <= b;
    case kGreater:
        return a > b;
    case kGreaterOrEqual:
        return a >= b;
    }
    return false;
}

// What a number test compares: the member as stored (u32, i32, u64, i64),
// or as its column shows it: the seconds since an uptime stamp (age), the
// midnight of a date (day), the second of the day (timeOfDay), the whole
// minutes of an offset from UTC (zoneMinutes).
enum class Number { u32, i32, u64, i64, age, day, timeOfDay, zoneMinutes };

constexpr uint32_t kNeverStamp = 0xFFFFFFFFu;

// Carries the typed number twice: signedValue for the i32, i64 and zoneMinutes kinds, value for
// the others. The creator passes 0 for the one that its kind does not read.
class NumberTest : public IFilterTest {
public:
    // A scale of 0 becomes 1, because the age kind divides by it.
    NumberTest(
        uint32_t offset, Number kind, unsigned op, int64_t signedValue, uint64_t value, uint32_t scale = 1)
        : offset(offset), kind(kind), op(op), scale(scale ? scale : 1), signedValue(signedValue), value(value)
    {
    }
    bool matches(void const* record) override
    {
        void const* v = fieldAt(record, offset);
        switch (kind) {
        case Number::u32:
            return compare<uint64_t>(op, valueAt<uint32_t>(v), value);
        case Number::i32:
            return compare<int64_t>(op, valueAt<int32_t>(v), signedValue);
        case Number::u64:
            return compare<uint64_t>(op, u64At(v), value);
        case Number::i64:
            return compare<int64_t>(op, int64_t(u64At(v)), signedValue);
        case Number::age: {
            // The never stamp shows no age: only a negated test keeps it.
            uint32_t stamp = valueAt<uint32_t>(v);
            if (stamp == kNeverStamp)
                return isNegatedOperator(op);
            // With scale 100 a stamp of 120000 is second 1200, and at an uptime of 1500 the age is
            // 300. The smaller number is taken from the larger, so a stamp ahead of the uptime
            // does not wrap to a huge age.
            uint32_t ticks = stamp / scale, now = getUptime();
            return compare<uint64_t>(op, ticks > now ? ticks - now : now - ticks, value);
        }
        // Dropping the seconds since midnight lets every moment of a day equal the typed date:
        // 90000 becomes 86400, the start of the second day.
        case Number::day: {
            uint32_t seconds = valueAt<uint32_t>(v);
            return compare<uint64_t>(op, seconds - seconds % 86400, value);
        }
        // Keeps the remainder that the day kind drops: 90000 becomes 3600, one o'clock.
        case Number::timeOfDay:
            return compare<uint64_t>(op, valueAt<uint32_t>(v) % 86400, value);
        case Number::zoneMinutes:
            // Truncated toward zero, as "+05:30" drops the seconds.
            return compare<int64_t>(op, valueAt<int32_t>(v) / 60, signedValue / 60);
        }
        return false;
    }

private:
    uint32_t const offset;
    Number const kind;
    unsigned const op;
    uint32_t const scale;
    int64_t const signedValue;
    uint64_t const value;
};

// A shown number: digits, an optional fraction and a unit, worth
// digits * multiplier / 10^places of the member's own units.
struct ShownNumber {
    // "4.9 KiB" in byte units is digits 49, places 1 and multiplier 1024, which is 49 * 1024 / 10
    // = 5017.6 bytes. The parts are kept apart because that value has no exact integer.
    uint64_t digits = 0;
    uint32_t places = 0;
    uint64_t multiplier = 1;
};

struct UnitName {
    char const* name;
    uint64_t multiplier;
};

// The units each column writes, in the member's units. Fractions beyond six
// places say nothing a cell could show.
constexpr UnitName kByteUnits[] = {
    {"B", 1}, {"KiB", 1024}, {"MiB", 1024 * 1024}, {"GiB", 1024 * 1024 * 1024}};
// The member itself counts kibibytes, so KiB is worth 1 here and a text in plain "B" is not read.
constexpr UnitName kKibibyteUnits[] = {{"KiB", 1}, {"MiB", 1024}, {"GiB", 1024 * 1024}};
constexpr UnitName kBitRateUnits[] = {{"bps", 1}, {"kbps", 1000}, {"Mbps", 1000000}, {"Gbps", 1000000000}};
constexpr uint32_t kMaxShownPlaces = 6;

bool isDigitChar(char c) { return digitValue(c) < 10; }

// "4.9 KiB", "1536 B", "2.0 Mbps": the unit is required and its case free.
bool readShownNumber(string const& text, ShownUnits units, ShownNumber& out)
{
    UnitName const* table = kByteUnits;
    size_t count = sizeof kByteUnits / sizeof *kByteUnits;
    if (units == ShownUnits::kibibytes) {
        table = kKibibyteUnits;
        count = sizeof kKibibyteUnits / sizeof *kKibibyteUnits;
    } else if (units == ShownUnits::bitRate) {
        table = kBitRateUnits;
        count = sizeof kBitRateUnits / sizeof *kBitRateUnits;
    }
    uint32_t const n = text.size();
    uint32_t pos = 0;
    ShownNumber v;
    bool digits = false, point = false;
    for (; pos < n; ++pos) {
        char c = text[pos];
        // A point is taken once and only after a digit, so ".5" is refused and a second point ends
        // the number.
        if (c == '.' && !point && digits) {
            point = true;
            continue;
        }
        if (!isDigitChar(c))
            break;
        // Zeros count as places too, so "1.0000000" with its seven is refused. The limit also
        // bounds the power of ten that compareShown multiplies by.
        if (point && ++v.places > kMaxShownPlaces)
            return false;
        uint64_t d = uint64_t(c - '0');
        // Tested before the multiplication, so that digits * 10 + d cannot pass UINT64_MAX and
        // wrap to a small number.
        if (v.digits > (UINT64_MAX - d) / 10)
            return false;
        v.digits = v.digits * 10 + d;
        digits = true;
    }
    // The digits test must come first: when nothing was read pos is 0, and text[pos - 1] would lie
    // before the text. The second test refuses a bare trailing point, as in "5. KiB".
    if (!digits || text[pos - 1] == '.')
        return false;
    while (pos < n && text[pos] == ' ')
        ++pos;
    // "1.6M" as a rate's column writes it short: the unit's first letter.
    if (n - pos == 1) {
        // The first letters within one table all differ, so the first hit is the only one
        // possible. The same "5b" is five bytes with the byte units and five bits per second with
        // the rate units.
        for (size_t i = 0; i < count; ++i) {
            if (foldedByte(text[pos]) == foldedByte(table[i].name[0])) {
                v.multiplier = table[i].multiplier;
                out = v;
                return true;
            }
        }
        return false;
    }
    // The whole rest of the text must be the unit: "4.9 KiBs" is refused for its length. A number
    // without a unit has nothing left here and matches no entry, so it is refused as well.
    for (size_t i = 0; i < count; ++i) {
        uint32_t length = uint32_t(strlen(table[i].name));
        if (n - pos != length)
            continue;
        bool same = true;
        for (uint32_t k = 0; k < length && same; ++k)
            same = foldedByte(text[pos + k]) == foldedByte(table[i].name[k]);
        if (same) {
            v.multiplier = table[i].multiplier;
            out = v;
            return true;
        }
    }
    return false;
}

// a * b as 128 bits in two words.
void product128(uint64_t a, uint64_t b, uint64_t& high, uint64_t& low)
{
    // Each factor is split into 32-bit halves, whose four partial products each fit 64 bits.
    uint64_t a0 = a & 0xFFFFFFFFu, a1 = a >> 32, b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
    uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    // Adds three numbers below 2^32, so the sum cannot overflow. Its upper half is the carry that
    // goes into the high word.
    uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
    low = (middle << 32) | (p00 & 0xFFFFFFFFu);
    high = p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32);
}

// The result fits 64 bits for at most 19 places; the readings compared here have no more than
// kMaxShownPlaces.
uint64_t powerOfTen(uint32_t places)
{
    uint64_t p = 1;
    while (places--)
        p *= 10;
    return p;
}

// -1, 0 or 1 as a is below, equal to or above b; exact for every reading
// (a multiplier times 10^6 stays below 2^50).
int compareShown(ShownNumber const& a, ShownNumber const& b)
{
    uint64_t ah, al, bh, bl;
    // Each side is multiplied by the other's power of ten, which removes both fractions without
    // dividing. For "1.5 KiB" and "1536 B" this gives 15 * 1024 * 1 and 1536 * 1 * 10, both 15360,
    // so they are equal. The digits may fill 64 bits, hence the 128-bit product.
    product128(a.digits, a.multiplier * powerOfTen(b.places), ah, al);
    product128(b.digits, b.multiplier * powerOfTen(a.places), bh, bl);
    if (ah != bh)
        return ah < bh ? -1 : 1;
    return al < bl ? -1 : al > bl ? 1 : 0;
}

// Keeps the rows whose shown number compares with the typed one: the member
// values lie in order, and so do the numbers their cells show, so the rows
// shown below the typed number are those below `below`, the ones shown at
// most it those below `atMost` (each the whole range when unset).
class ShownNumberTest : public IFilterTest {
public:
    // Takes the two boundaries already worked out by NumberFilter::shownTest, so that no cell has
    // to be formatted while rows are tested.
    ShownNumberTest(uint32_t offset, bool wide, unsigned op, bool belowSet, uint64_t below, bool atMostSet,
        uint64_t atMost)
        : offset(offset),
          wide(wide),
          op(op),
          belowSet(belowSet),
          atMostSet(atMostSet),
          below(below),
          atMost(atMost)
    {
    }
    bool matches(void const* record) override
    {
        void const* p = fieldAt(record, offset);
        uint64_t v = wide ? u64At(p) : valueAt<uint32_t>(p);
        // An unset boundary means that even the largest member value is shown below the typed
        // number, or not above it, and so the condition holds for every row.
        bool less = !belowSet || v < below;
        bool notMore = !atMostSet || v < atMost;
        switch (op) {
        case kIs:
            // With below 5000 and atMost 5100, "is" keeps 5000 to 5099, "<" keeps up to 4999 and
            // ">" starts at 5100. If no cell shows the typed number the two boundaries are equal
            // and "is" keeps nothing.
            return notMore && !less;
        case kIsNot:
            return !notMore || less;
        case kLess:
            return less;
        case kLessOrEqual:
            return notMore;
        case kGreater:
            return !notMore;
        case kGreaterOrEqual:
            return !less;
        }
        return false;
    }

private:
    uint32_t const offset;
    bool const wide;
    unsigned const op;
    bool const belowSet, atMostSet;
    uint64_t const below, atMost;
};

// Digits in groups of three after the first: "1 234 567", "-12 000", or
// without blanks; the magnitude at most limit.
bool readGrouped(string const& text, bool allowSign, uint64_t limit, bool& negative, uint64_t& out)
{
    uint32_t const n = text.size();
    uint32_t pos = 0;
    negative = false;
    if (allowSign && pos < n && text[pos] == '-') {
        negative = true;
        ++pos;
    }
    uint64_t v;
    // Leaves pos after the first group, which may have more than three digits, so a number without
    // blanks ends here.
    if (!readUnsigned(text, pos, 10, limit, v))
        return false;
    while (pos < n) {
        // A further group is one blank and three digits, four characters in all. The length test
        // keeps the digit reads below inside the text and refuses "1 23".
        if (text[pos] != ' ' || pos + 4 > n)
            return false;
        for (uint32_t k = 1; k <= 3; ++k) {
            if (!isDigitChar(text[pos + k]))
                return false;
        }
        uint64_t group = uint64_t(text[pos + 1] - '0') * 100 + uint64_t(text[pos + 2] - '0') * 10 +
            uint64_t(text[pos + 3] - '0');
        // Keeps v * 1000 + group within limit without computing it first. The subtraction needs a
        // limit of at least 999, which both callers give. "1 234 567" goes through 1, 1234 and
        // 1234567.
        if (v > (limit - group) / 1000)
            return false;
        v = v * 1000 + group;
        pos += 4;
    }
    out = v;
    return true;
}

// "2d": whole days alone, as an age or interval of whole days reads short;
// the count of 1/unit seconds must fit 32 bits.
bool readDays(string const& text, uint32_t unit, uint32_t& out)
{
    uint32_t pos = 0;
    uint64_t days;
    uint64_t perDay = uint64_t(86400) * (unit ? unit : 1);
    // The limit keeps the product below within 32 bits: at most 49710 days for unit 1 and 497 for
    // unit 100. Exactly one character must follow the digits, so "2d 01:30:00" is refused here and
    // left to parseDuration, which the caller tries first.
    if (!readUnsigned(text, pos, 10, UINT32_MAX / perDay, days) || pos + 1 != text.size() ||
        foldedByte(text[pos]) != 'd')
        return false;
    out = uint32_t(days * perDay);
    return true;
}

// At most n bytes of text, "..." standing for the rest.
string shortened(string const& text, uint32_t n)
{
    // The dots are added to the n bytes, so a shortened text can be three bytes longer than n.
    return text.size() <= n ? text : text.substr(0, n) + "...";
}

constexpr uint32_t kRefusedValueChars = 24;
constexpr uint32_t kRefusedColumnChars = 32;

class MemberFilter : public IFilter {
public:
    // Only the offset is kept, so the member description need not outlive the filter.
    explicit MemberFilter(member const& m) : offset(m.offset) {}

protected:
    uint32_t const offset;
};

class NumberFilter : public MemberFilter {
public:
    // A reading picks the parser for the typed text, the kind of number the test compares, and the
    // wording of valueForm. A new one needs a case in both createTest and valueForm, which
    // otherwise fall through to null and to an empty text.
    enum Reading {
        suffixedOrBase,
        integer,
        big,
        fixedPoint,
        duration,
        age,
        grouped,
        groupedWide,
        clockDate,
        clockTime,
        timezone,
        shownUnit,
        shownUnitWide
    };
    NumberFilter(member const& m, Reading reading, unsigned base, uint32_t unit, IEnum* names,
        IConvertor* shown = nullptr, ShownUnits units = ShownUnits::bytes, int32_t highest = INT32_MAX)
        : MemberFilter(m),
          reading(reading),
          base(base),
          unit(unit),
          highest(highest),
          units(units),
          names(names),
          shown(shown)
    {
    }
    void getOperators(vector<unsigned>& out) override
    {
        appendOperators(out, {kIs, kIsNot, kLess, kLessOrEqual, kGreater, kGreaterOrEqual});
    }
    IFilterTest* createTest(unsigned op, string const& text) override
    {
        switch (reading) {
        case suffixedOrBase:
            return plainTest(op, text);
        case integer: {
            int64_t v;
            if (!parseSignedText(text, INT32_MIN, INT32_MAX, v))
                return nullptr;
            return new NumberTest(offset, Number::i32, op, v, 0);
        }
        case big:
            return bigTest(op, text);
        case fixedPoint: {
            int32_t v;
            // The text is read into the scaled integer that the member stores, so rows are
            // compared without any fractions.
            if (text.empty() || !parseFixedPoint(text, v, unit))
                return nullptr;
            return new NumberTest(offset, Number::i32, op, v, 0);
        }
        case duration:
        case age: {
            uint32_t v;
            // An age is compared in seconds, so its text is read with unit 1 and the unit goes to
            // the test as the scale of the stamps. A duration is read straight into the member's
            // units. With unit 100, "2d" is 172800 for an age and 17280000 for a duration.
            uint32_t u = reading == age ? 1 : unit;
            if (text.empty() || (!parseDuration(text, v, u) && !readDays(text, u, v)))
                return nullptr;
            if (reading == age)
                return new NumberTest(offset, Number::age, op, 0, v, unit);
            return new NumberTest(offset, Number::u32, op, 0, v);
        }
        case grouped: {
            // The plain reading goes first, so names and suffixed numbers such as "2k" keep their
            // meaning, and only a text it refuses is tried as groups.
            if (IFilterTest* plain = plainTest(op, text))
                return plain;
            bool negative;
            uint64_t v;
            if (!readGrouped(text, false, UINT32_MAX, negative, v))
                return nullptr;
            return new NumberTest(offset, Number::u32, op, 0, v);
        }
        case groupedWide: {
            // A bare number past the signed range keeps its old unsigned test.
            uint64_t bare;
            if (parseSuffixedNumber64(text, bare)) {
                if (bare > uint64_t(INT64_MAX))
                    return new NumberTest(offset, Number::u64, op, 0, bare);
                return new NumberTest(offset, Number::i64, op, int64_t(bare), 0);
            }
            bool negative;
            uint64_t v;
            // The magnitude may reach 2^63 because the lowest signed value needs it; without the
            // minus sign that number is one too large and is refused.
            if (!readGrouped(text, true, uint64_t(1) << 63, negative, v) ||
                (!negative && v > uint64_t(INT64_MAX)))
                return nullptr;
            // Negating while still unsigned avoids signed overflow: a magnitude of 2^63 stays 2^63
            // and converts to INT64_MIN.
            return new NumberTest(offset, Number::i64, op, negative ? int64_t(0 - v) : int64_t(v), 0);
        }
        case clockDate: {
            uint32_t day;
            // A date compares with the day of the stored value. A text that is no date falls back
            // to the plain reading, which compares with the whole stored number.
            if (parseDate(text, day))
                return new NumberTest(offset, Number::day, op, 0, day);
            return plainTest(op, text);
        }
        case clockTime: {
            uint32_t second;
            if (parseTime(text, second))
                return new NumberTest(offset, Number::timeOfDay, op, 0, second);
            return plainTest(op, text);
        }
        case timezone: {
            int32_t east;
            if (parseTimezone(text, east))
                return new NumberTest(offset, Number::zoneMinutes, op, east, 0);
            return plainTest(op, text);
        }
        case shownUnit:
        case shownUnitWide: {
            bool wide = reading == shownUnitWide;
            // A name or a bare number is compared with the exact stored value. Only a text that
            // this reading refuses, such as one with a fraction and a unit, is compared with the
            // number the cell shows.
            if (IFilterTest* plain = wide ? bigTest(op, text) : plainTest(op, text))
                return plain;
            return shownTest(op, text, wide);
        }
        }
        return nullptr;
    }
    IEnum* getValueEnum() override { return names; }
    string valueForm() override
    {
        switch (reading) {
        case suffixedOrBase:
            return plainForm();
        case integer:
            return string("a whole number such as -12");
        case big:
            return string("a number such as 1500, 2k, 3M or 4G");
        case fixedPoint:
            return string(unit > 1 ? "a number such as 62.5" : "a whole number such as -12");
        case duration:
        case age:
            return string("a time such as 90, 01:30:00, 2d or 2d 01:30:00");
        case grouped:
        case groupedWide:
            return string("a number such as 1 234 567");
        case clockDate:
            return string("a date such as Feb/29/2024");
        case clockTime:
            return string("a time of day such as 13:05:00");
        case timezone:
            return string("an offset from UTC such as +05:30");
        case shownUnit:
        case shownUnitWide:
            return string(units == ShownUnits::bitRate ? "a rate such as 1.6 Mbps, 1.6M or 1600000"
                    : units == ShownUnits::kibibytes   ? "a size such as 4.9 MiB or 1536 KiB"
                                                       : "a size such as 4.9 KiB, 1536 B or 1536");
        }
        return string();
    }

    string readingNote(unsigned, string const& text) override
    {
        int32_t v;
        // Speaks up only for a fixed-point column that was given a highest value, INT32_MAX
        // meaning that it has none. The highest value itself gets no note, since a row can still
        // hold it.
        if (reading != fixedPoint || highest == INT32_MAX || text.empty() ||
            !parseFixedPoint(text, v, unit) || v <= highest)
            return string();
        // Both numbers go through fixedPointText with the same unit, so that the user can compare
        // them directly.
        return "\"" + shortened(text, kRefusedValueChars) + "\" reads as " + fixedPointText(v, unit) +
            ", above the column's highest " + fixedPointText(highest, unit);
    }

private:
    string plainForm()
    {
        string form(base == 10 ? "a number such as 1500, 2k or 3M"
                : base == 16   ? "a hexadecimal number such as 1f"
                               : "a number in base " + number2string(base, 10));
        return names ? form + " or a name from the list" : form;
    }
    // The number filter's own reading: a name, else a number of the base.
    IFilterTest* plainTest(unsigned op, string const& text)
    {
        unsigned id;
        uint32_t v = 0;
        // Names come first, so a name that looks like a number gives its id. Base 10 also takes
        // suffixes such as "2k"; another base takes only its own digits, where a letter may be
        // one.
        if (names && string2enum(text, names, &id))
            v = id;
        else if (base == 10 ? !text.empty() && !parseSuffixedNumber(text, v) : !parseU32Text(text, base, v))
            return nullptr;
        return new NumberTest(offset, Number::u32, op, 0, v);
    }
    IFilterTest* bigTest(unsigned op, string const& text)
    {
        uint64_t v;
        if (!parseSuffixedNumber64(text, v))
            return nullptr;
        return new NumberTest(offset, Number::u64, op, 0, v);
    }
    // The number the column shows for the value v, through its own convertor.
    bool shownOf(uint64_t v, bool wide, ShownNumber& out)
    {
        // The convertor reads its value through a pointer into a record, so the candidate is laid
        // out here as the member would be. Eight bytes serve both widths; the narrow form fills
        // only the first four.
        unsigned char bytes[8];
        if (wide) {
            setU64At(bytes, v);
        } else {
            uint32_t narrow = uint32_t(v);
            memcpy(bytes, &narrow, 4);
        }
        shown->toStringInto(bytes, scratch);
        return readShownNumber(scratch, units, out);
    }
    // The first value shown at least (or above) typed: cells grow with their
    // values, so a bisection finds it in at most 64 steps.
    bool firstShown(ShownNumber const& typed, bool above, bool wide, uint64_t& first)
    {
        // The bisection needs this to be false below some value and true from there on. A cell
        // whose text is not a number with a unit counts as not reached.
        auto reaches = [&](uint64_t v) {
            ShownNumber n;
            if (!shownOf(v, wide, n))
                return false;
            int c = compareShown(n, typed);
            return above ? c > 0 : c >= 0;
        };
        uint64_t low = 0, high = wide ? UINT64_MAX : UINT32_MAX;
        // When even the largest value is not reached there is no boundary to find, and the caller
        // leaves it unset.
        if (!reaches(high))
            return false;
        while (low < high) {
            // At each turn high reaches the typed number and the values below low do not. Taking
            // the middle from the distance avoids a sum that would wrap near 2^64. The middle
            // stays below high, so middle + 1 cannot overflow and the range shrinks each time.
            uint64_t middle = low + (high - low) / 2;
            if (reaches(middle))
                high = middle;
            else
                low = middle + 1;
        }
        first = low;
        return true;
    }
    IFilterTest* shownTest(unsigned op, string const& text, bool wide)
    {
        ShownNumber typed;
        if (!shown || !readShownNumber(text, units, typed))
            return nullptr;
        uint64_t below = 0, atMost = 0;
        // Both searches run once, when the test is made. The first finds where cells equal or pass
        // the typed number, the second where they pass it, and the values between are those shown
        // as equal.
        bool belowSet = firstShown(typed, false, wide, below);
        bool atMostSet = firstShown(typed, true, wide, atMost);
        return new ShownNumberTest(offset, wide, op, belowSet, below, atMostSet, atMost);
    }

    Reading const reading;
    unsigned const base;
    uint32_t const unit;
    int32_t const highest;
    ShownUnits const units;
    Reference<IEnum> names;
    Reference<IConvertor> shown;
    // The shown text of a value being bisected, its block kept.
    string scratch;
};

// A range's value is one number, or a range of its own ("1024-65535"):
// "is" then asks for both ends, "contains" for the whole typed range, and
// the orders put the row's range wholly below or above it. One number is
// the range from it to itself, so both read alike.
class RangeTest : public IFilterTest {
public:
    RangeTest(uint32_t offset, bool isSigned, unsigned op, int64_t value, int64_t last, bool pair)
        : offset(offset), isSigned(isSigned), pair(pair), op(op), value(value), last(last)
    {
    }
    bool matches(void const* record) override
    {
        NumberPair const& p = valueAt<NumberPair>(fieldAt(record, offset));
        // int64_t holds all values of both 32-bit types, so one set of comparisons serves both.
        // The stored word 0xFFFFFFFF becomes -1 when signed and 4294967295 when not.
        int64_t low = isSigned ? int64_t(int32_t(p.first)) : int64_t(p.first);
        int64_t high = isSigned ? int64_t(int32_t(p.second)) : int64_t(p.second);
        switch (op) {
        case kContains:
            // A row of 1024-65535 contains a typed 2000-3000 because 1024 <= 2000 and 3000 <=
            // 65535. The next case is the exact opposite of this one.
            return low <= value && last <= high;
        case kContainsNot:
            return value < low || last > high;
        case kIs:
            // A single typed number is compared with the row's first end alone: "is 1024" keeps
            // 1024-65535, while "is 1024-2000" does not.
            return low == value && (!pair || high == last);
        case kLess:
            // The strict orders leave the whole typed range out and the others let the row reach
            // into it. For a typed 100-200, "<" needs the row to end below 100 and "<=" needs it
            // to end by 200.
            return high < value;
        case kLessOrEqual:
            return high <= last;
        case kGreater:
            return low > last;
        case kGreaterOrEqual:
            return low >= value;
        }
        return false;
    }

private:
    uint32_t const offset;
    bool const isSigned, pair;
    unsigned const op;
    int64_t const value, last;
};

class RangeFilter : public MemberFilter {
public:
    RangeFilter(member const& m, bool isSigned, unsigned base, bool suffixed)
        : MemberFilter(m), isSigned(isSigned), suffixed(suffixed), base(base)
    {
    }
    void getOperators(vector<unsigned>& out) override
    {
        appendOperators(out, {kIs, kContains, kContainsNot, kLess, kLessOrEqual, kGreater, kGreaterOrEqual});
    }
    IFilterTest* createTest(unsigned op, string const& text) override
    {
        int64_t v;
        if (isSigned) {
            // A signed column takes one number and no range, since "-" is the sign here.
            if (!parseSignedText(text, INT32_MIN, INT32_MAX, v))
                return nullptr;
            return new RangeTest(offset, isSigned, op, v, v, false);
        }
        // As the column writes it: one number, or first "-" last.
        auto readOne = [&](string const& part, uint32_t& n) {
            return suffixed ? parseSuffixedNumber(part, n) : parseU32Text(part, base, n);
        };
        uint32_t first, last;
        // A range typed backwards, such as "20-10", is refused and not turned round.
        if (text.empty() || !readPair(text, "-", readOne, first, last) || first > last)
            return nullptr;
        // The dash in the text tells "80-80", which asks for both ends, from "80", which asks for
        // the first only; the parsed numbers are the same.
        return new RangeTest(offset, isSigned, op, first, last, text.find("-") != string::npos);
    }
    string valueForm() override
    {
        if (isSigned)
            return string("a whole number such as -12");
        return string(base == 16 ? "a hexadecimal number or range such as a-ff"
                : suffixed       ? "a number or range such as 1k-2M"
                                 : "a number or range such as 1024-65535");
    }

private:
    bool const isSigned, suffixed;
    unsigned const base;
};

// Where a text test gets the row's text from.
enum class TextSource { member, convertor, enumName };

class TextTest : public IFilterTest {
public:
    // The operator is reduced to two flags, which describe just the first four operators, so the
    // creator must refuse higher ones. The typed text is lower-cased once here because the
    // comparison folds only the row's side.
    TextTest(uint32_t offset, unsigned op, string const& value, TextSource source, IConvertor* convertor,
        IEnum* names)
        : offset(offset),
          contains(op <= kContainsNot),
          negated(isNegatedOperator(op)),
          value(toLowerCopy(value)),
          source(source),
          convertor(convertor),
          names(names)
    {
    }
    // The text is read where it lies when it can be, and folded while it is
    // compared: a table tests every element of its source.
    bool matches(void const* record) override
    {
        void const* v = fieldAt(record, offset);
        // The scratch text is overwritten from call to call, so one test object cannot serve two
        // calls at the same time.
        string const* text = &scratch;
        switch (source) {
        case TextSource::member:
            text = &valueAt<string>(v);
            break;
        case TextSource::convertor:
            text = convertor->shownString(v);
            // Null means that the shown text is not simply the stored string, so it has to be
            // built.
            if (!text) {
                convertor->toStringInto(v, scratch);
                text = &scratch;
            }
            break;
        case TextSource::enumName:
            // An id without a name has no text to compare, so it passes "contains not" and "is
            // not" and fails the other two.
            if (!names || !names->lookup(valueAt<uint32_t>(v), &scratch))
                return negated;
            break;
        }
        bool hit = contains ? containsFolded(*text, value) : equalsFolded(*text, value);
        return hit != negated;
    }

private:
    // The row's text when it has to be made, its block kept from row to row.
    string scratch;
    uint32_t const offset;
    bool const contains;  // else "is"
    bool const negated;
    string const value;
    TextSource const source;
    Reference<IConvertor> convertor;
    Reference<IEnum> names;
};

class TextFilter : public MemberFilter {
public:
    TextFilter(member const& m, TextSource source, IConvertor* convertor, IEnum* names)
        : MemberFilter(m), source(source), convertor(convertor), names(names)
    {
    }
    void getOperators(vector<unsigned>& out) override
    {
        appendOperators(out, {kContains, kContainsNot, kIs, kIsNot});
    }
    IFilterTest* createTest(unsigned op, string const& text) override
    {
        // TextTest would take an order operator for a plain "is", so operators past the text ones
        // are refused here.
        if (op > kIsNot)
            return nullptr;
        return new TextTest(offset, op, text, source, convertor, names);
    }
    IEnum* getValueEnum() override { return names; }

private:
    TextSource const source;
    Reference<IConvertor> convertor;
    Reference<IEnum> names;
};

class BitTest : public IFilterTest {
public:
    BitTest(uint32_t offset, unsigned op, unsigned bit) : offset(offset), op(op), bit(bit) {}
    bool matches(void const* record) override
    {
        // The remainder keeps the shift within the word and matches how EnumSetConvertor picks the
        // bit of an id.
        bool set = (valueAt<uint32_t>(fieldAt(record, offset)) >> (bit % 32)) & 1;
        return set != isNegatedOperator(op);
    }

private:
    uint32_t const offset;
    unsigned const op, bit;
};

class SetFilter : public MemberFilter {
public:
    SetFilter(member const& m, IEnum* names) : MemberFilter(m), names(names) {}
    void getOperators(vector<unsigned>& out) override { appendOperators(out, {kContains, kContainsNot}); }
    IFilterTest* createTest(unsigned op, string const& text) override
    {
        unsigned id;
        // The typed name must match exactly, case included, and its id is the number of the bit to
        // test.
        if (op > kContainsNot || !string2enum(text, names, &id))
            return nullptr;
        return new BitTest(offset, op, id);
    }
    IEnum* getValueEnum() override { return names; }
    string valueForm() override { return string("one of the names in the list"); }

private:
    Reference<IEnum> names;
};

// "yes"/"true" 1, "no"/"false" 0.
bool parseYesNo(string const& text, bool& out)
{
    if (text == "yes" || text == "true")
        out = true;
    else if (text == "no" || text == "false")
        out = false;
    else
        return false;
    return true;
}

IEnum* noYesEnum()
{
    // Both names are texts that parseYesNo accepts, so an entry picked from the list can be read
    // back.
    static MapEntry const entries[] = {{0, "no"}, {1, "yes"}, {0, nullptr}};
    return createEnum(entries);
}

class ByteTest : public IFilterTest {
public:
    ByteTest(uint32_t offset, uint32_t expected, bool wholeWord, bool negate)
        : offset(offset), expected(expected), wholeWord(wholeWord), negate(negate)
    {
    }
    bool matches(void const* record) override
    {
        void const* v = fieldAt(record, offset);
        // A flag takes one byte in the record; reading it as a word would mix in the members next
        // to it.
        bool equal = wholeWord ? valueAt<uint32_t>(v) == expected : valueAt<uint8_t>(v) == expected;
        return equal != negate;
    }

private:
    uint32_t const offset, expected;
    bool const wholeWord, negate;
};

class BoolFilter : public MemberFilter {
public:
    BoolFilter(member const& m, bool inverted, bool equalsValue, uint32_t constant)
        : MemberFilter(m),
          inverted(inverted),
          equalsValue(equalsValue),
          constant(constant),
          names(noYesEnum())
    {
    }
    void getOperators(vector<unsigned>& out) override { out.push_back(kIs); }
    IFilterTest* createTest(unsigned, string const& text) override
    {
        bool yes;
        if (!parseYesNo(equalsValue ? text : toLowerCopy(text), yes))
            return nullptr;
        // Here "yes" means that the whole word equals the constant and "no" means that it has any
        // other value.
        if (equalsValue)
            return new ByteTest(offset, constant, true, !yes);
        // The expected byte is 1 when inverted and yes differ. An ordinary flag asked for "yes"
        // looks for 1, an inverted one for 0.
        return new ByteTest(offset, uint32_t(inverted != yes), false, false);
    }
    IEnum* getValueEnum() override { return names; }
    string valueForm() override { return string("yes or no"); }

private:
    bool const inverted, equalsValue;
    uint32_t const constant;
    Reference<IEnum> names;
};

class ArrayTest : public IFilterTest {
public:
    ArrayTest(uint32_t offset, IArrayAccessor* accessor, IFilterTest* element, unsigned op)
        : offset(offset), accessor(accessor), element(element), op(op)
    {
    }
    bool matches(void const* record) override
    {
        void const* array = fieldAt(record, offset);
        unsigned n = accessor->count(array);
        // Without this an empty array would pass "<" and the other orders, since the loop would
        // find no element to fail. An empty array passes only "contains not".
        if (n == 0)
            return isNegatedOperator(op == kContains ? kIs : op == kContainsNot ? kIsNot : op);
        Scratch e(accessor);
        for (unsigned i = 0; i < n; ++i) {
            // Each element is placed in the same buffer, which then stands in for the record. The
            // element filter must therefore have been made with offsets that count from the start
            // of an element.
            accessor->elementAt(array, i, e.get());
            bool hit = element->matches(e.get());
            if (op == kContains && hit)
                return true;
            if (op != kContains && !hit)
                return false;
        }
        // "contains" needs one hit and the other operators need all elements to pass. For the
        // elements 1, 5 and 9, "contains 5" stops with true at the second, while "< 6" fails at 9.
        return op != kContains;
    }

private:
    uint32_t const offset;
    Reference<IArrayAccessor> accessor;
    Reference<IFilterTest> element;
    unsigned const op;
};

class ArrayFilter : public MemberFilter {
public:
    ArrayFilter(member const& m, IArrayAccessor* accessor, IFilter* element)
        : MemberFilter(m), accessor(accessor), element(element)
    {
    }
    void getOperators(vector<unsigned>& out) override
    {
        vector<unsigned> inner;
        element->getOperators(inner);
        // The element's "is" is offered as the array's "contains" and its negation likewise. The
        // element's own "contains" operators are left out, as they would appear twice and
        // createTest could not tell them apart.
        for (unsigned op : inner) {
            if (op == kIs)
                out.push_back(kContains);
            else if (op == kIsNot)
                out.push_back(kContainsNot);
            else if (op != kContains && op != kContainsNot)
                out.push_back(op);
        }
    }
    IFilterTest* createTest(unsigned op, string const& text) override
    {
        // Undoes the renaming of getOperators before asking the element filter. The test keeps the
        // array's operator, which decides between one hit and all.
        unsigned elementOp = op == kContains ? kIs : op == kContainsNot ? kIsNot : op;
        Reference<IFilterTest> test = element->createTest(elementOp, text);
        return test ? new ArrayTest(offset, accessor, test, op) : nullptr;
    }
    IEnum* getValueEnum() override { return element->getValueEnum(); }
    string valueForm() override { return element->valueForm(); }

private:
    Reference<IArrayAccessor> accessor;
    Reference<IFilter> element;
};

class OptionalTest : public IFilterTest {
public:
    OptionalTest(uint32_t offset, IFilterTest* inner, unsigned op) : offset(offset), inner(inner), op(op) {}
    bool matches(void const* record) override
    {
        // A zero presence byte means the record has no such value, and the field behind it is not
        // read. Only a negated operator keeps the row.
        if (offset != kNoPresence && !valueAt<uint8_t>(fieldAt(record, offset)))
            return isNegatedOperator(op);
        return inner->matches(record);
    }
    static constexpr uint32_t kNoPresence = 0xFFFFFFFFu;

private:
    uint32_t const offset;
    Reference<IFilterTest> inner;
    unsigned const op;
};

class WrapFilter : public MemberFilter {
public:
    WrapFilter(member const& m, IFilter* inner, bool localOnly)
        : MemberFilter(m), inner(inner), localOnly(localOnly)
    {
    }
    void getOperators(vector<unsigned>& out) override { inner->getOperators(out); }
    IFilterTest* createTest(unsigned op, string const& text) override
    {
        Reference<IFilterTest> test = inner->createTest(op, text);
        if (!test)
            return nullptr;
        // A local-only filter passes the marker instead of the offset, so its test never looks for
        // a presence byte and hands each record straight to the inner test.
        return new OptionalTest(localOnly ? OptionalTest::kNoPresence : offset, test, op);
    }
    IEnum* getValueEnum() override { return inner->getValueEnum(); }
    // A local-only filter is never a hard one, whatever the inner filter says.
    bool isHardFilter() override { return !localOnly && inner->isHardFilter(); }
    string valueForm() override { return inner->valueForm(); }
    string readingNote(unsigned op, string const& text) override { return inner->readingNote(op, text); }

private:
    Reference<IFilter> inner;
    bool const localOnly;
};

// Keeps the order in which operators first appear: {is, is not} and {is, <} give is, is not, <.
// Only the filters are checked against each other, so anything already in out may be repeated.
void operatorUnion(vector<Reference<IFilter>> const& filters, vector<unsigned>& out)
{
    vector<unsigned> seen;
    for (auto const& f : filters) {
        vector<unsigned> ops;
        f->getOperators(ops);
        for (unsigned op : ops) {
            bool known = false;
            for (unsigned s : seen)
                known = known || s == op;
            if (!known) {
                seen.push_back(op);
                out.push_back(op);
            }
        }
    }
}

bool anyHard(vector<Reference<IFilter>> const& filters)
{
    for (auto const& f : filters) {
        if (f->isHardFilter())
            return true;
    }
    return false;
}

class AnyMemberTest : public IFilterTest {
public:
    AnyMemberTest(uint32_t offset, IConvertor* convertor, IFilterTest* test, unsigned op)
        : offset(offset), convertor(convertor), test(test), op(op)
    {
    }
    bool matches(void const* record) override
    {
        // The member's own convertor decides whether it holds a value; an unset one is not
        // compared and passes only a negated operator.
        if (!convertor->isSet(fieldAt(record, offset)))
            return isNegatedOperator(op);
        return test->matches(record);
    }

private:
    uint32_t const offset;
    Reference<IConvertor> convertor;
    Reference<IFilterTest> test;
    unsigned const op;
};

class AnyMemberFilter : public IFilter {
public:
    AnyMemberFilter(vector<member> const& members, vector<Reference<IConvertor>> const& convertors,
        vector<Reference<IFilter>> const& filters)
    {
        size_t n = members.size();
        // The three lists run in parallel, so they are cut to the shortest and a longer one loses
        // its tail.
        n = convertors.size() < n ? convertors.size() : n;
        n = filters.size() < n ? filters.size() : n;
        for (size_t i = 0; i < n; ++i) {
            offsets.push_back(members[i].offset);
            this->convertors.push_back(convertors[i]);
            this->filters.push_back(filters[i]);
        }
    }
    void getOperators(vector<unsigned>& out) override { operatorUnion(filters, out); }
    IFilterTest* createTest(unsigned op, string const& text) override
    {
        // The first filter that can read the text decides which member is tested, so the order of
        // the members matters. The offset and convertor come from the same index and belong to
        // that member.
        for (size_t i = 0; i < filters.size(); ++i) {
            Reference<IFilterTest> test = filters[i]->createTest(op, text);
            if (test)
                return new AnyMemberTest(offsets[i], convertors[i], test, op);
        }
        return nullptr;
    }
    bool isHardFilter() override { return anyHard(filters); }
    string valueForm() override
    {
        for (auto const& f : filters) {
            string form = f->valueForm();
            if (!form.empty())
                return form;
        }
        return string();
    }

private:
    vector<uint32_t> offsets;
    vector<Reference<IConvertor>> convertors;
    vector<Reference<IFilter>> filters;
};

class MultiMemberTest : public IFilterTest {
public:
    MultiMemberTest(uint32_t selector, vector<unsigned> const& keys,
        vector<Reference<IFilterTest>> const& tests, unsigned op)
        : selector(selector), keys(keys), tests(tests), op(op)
    {
    }
    bool matches(void const* record) override
    {
        uint32_t s = valueAt<uint32_t>(fieldAt(record, selector));
        for (size_t i = 0; i < keys.size() && i < tests.size(); ++i) {
            // The selector word tells which member the record uses, and the first equal key wins.
            // A null test means that this member's filter could not read the text, so the row is
            // treated like one with an absent value, as is a selector without a key.
            if (keys[i] == s)
                return tests[i] ? tests[i]->matches(record) : isNegatedOperator(op);
        }
        return isNegatedOperator(op);
    }

private:
    uint32_t const selector;
    vector<unsigned> const keys;
    vector<Reference<IFilterTest>> const tests;
    unsigned const op;
};

class MultiMemberFilter : public IFilter {
public:
    MultiMemberFilter(
        uint32_t selector, vector<Reference<IFilter>> const& filters, vector<unsigned> const& keys)
        : selector(selector), filters(filters), keys(keys)
    {
    }
    void getOperators(vector<unsigned>& out) override { operatorUnion(filters, out); }
    IFilterTest* createTest(unsigned op, string const& text) override
    {
        vector<Reference<IFilterTest>> tests;
        // Null results are stored as well, because tests and keys are matched by index and a gap
        // would shift the later members.
        for (auto const& f : filters)
            tests.push_back(f->createTest(op, text));
        return new MultiMemberTest(selector, keys, tests, op);
    }
    bool isHardFilter() override { return anyHard(filters); }

private:
    uint32_t const selector;
    vector<Reference<IFilter>> const filters;
    vector<unsigned> const keys;
};

class PostfixFilter : public IFilter {
public:
    PostfixFilter(IFilter* inner, string const& postfix) : inner(inner), postfix(postfix) {}
    void getOperators(vector<unsigned>& out) override { inner->getOperators(out); }
    // The text as typed first: a text column may hold the unit itself.
    IFilterTest* createTest(unsigned op, string const& text) override
    {
        if (IFilterTest* test = inner->createTest(op, text))
            return test;
        uint32_t n = text.size(), length = postfix.size();
        // A text no longer than the postfix would leave no value in front of it, and the
        // subtraction below would start before the text.
        if (length == 0 || n <= length)
            return nullptr;
        for (uint32_t i = 0; i < length; ++i) {
            if (foldedByte(text[n - length + i]) != foldedByte(postfix[i]))
                return nullptr;
        }
        // With the postfix "ms", "10 ms" loses the two letters and then the blank, and the inner
        // filter gets "10". A text that is only blanks before the postfix gives no test.
        n -= length;
        while (n > 0 && text[n - 1] == ' ')
            --n;
        return n ? inner->createTest(op, text.substr(0, n)) : nullptr;
    }
    IEnum* getValueEnum() override { return inner->getValueEnum(); }
    bool isHardFilter() override { return inner->isHardFilter(); }
    string valueForm() override { return inner->valueForm(); }
    string readingNote(unsigned op, string const& text) override { return inner->readingNote(op, text); }

private:
    Reference<IFilter> inner;
    string const postfix;
};

}  // namespace

string filterRefusalText(string const& column, string const& value, IFilter* filter)
{
    // The filter may be null, and one that describes no form gives an empty text; both lead to the
    // shorter message, which names no accepted form.
    string form = filter ? filter->valueForm() : string();
    string quoted = "\"" + shortened(value, kRefusedValueChars) + "\"";
    string name = shortened(column, kRefusedColumnChars);
    if (form.empty())
        return quoted + " is not a value " + name + " takes";
    return quoted + " is not read: " + name + " takes " + form;
}

IFilter* postfixFilter(IFilter* inner, string const& postfix) { return new PostfixFilter(inner, postfix); }

IFilter* numberFilter(member const& m, unsigned base, IEnum* names)
{
    return new NumberFilter(m, NumberFilter::suffixedOrBase, base, 1, names);
}
IFilter* integerFilter(member const& m) { return new NumberFilter(m, NumberFilter::integer, 10, 1, nullptr); }
IFilter* bigNumberFilter(member const& m) { return new NumberFilter(m, NumberFilter::big, 10, 1, nullptr); }
IFilter* fixedPointFilter(member const& m, uint32_t unit, int32_t highest)
{
    return new NumberFilter(
        m, NumberFilter::fixedPoint, 10, unit, nullptr, nullptr, ShownUnits::bytes, highest);
}
IFilter* intervalFilter(member const& m, uint32_t unit)
{
    return new NumberFilter(m, NumberFilter::duration, 10, unit, nullptr);
}
IFilter* ageFilter(member const& m, uint32_t scale)
{
    // A scale of 0 means stamps in whole seconds, the same as 1.
    return new NumberFilter(m, NumberFilter::age, 10, scale ? scale : 1, nullptr);
}
IFilter* groupedNumberFilter(member const& m, bool wide, IEnum* names)
{
    return new NumberFilter(m, wide ? NumberFilter::groupedWide : NumberFilter::grouped, 10, 1, names);
}
IFilter* clockDateFilter(member const& m, unsigned base, IEnum* names)
{
    return new NumberFilter(m, NumberFilter::clockDate, base, 1, names);
}
IFilter* clockTimeFilter(member const& m, unsigned base, IEnum* names)
{
    return new NumberFilter(m, NumberFilter::clockTime, base, 1, names);
}
IFilter* timezoneFilter(member const& m, unsigned base, IEnum* names)
{
    return new NumberFilter(m, NumberFilter::timezone, base, 1, names);
}
IFilter* shownUnitFilter(member const& m, bool wide, ShownUnits units, IConvertor* shown, IEnum* names)
{
    // Without a convertor in shown, names and bare numbers still work but a text with a unit gives
    // no test.
    return new NumberFilter(
        m, wide ? NumberFilter::shownUnitWide : NumberFilter::shownUnit, 10, 1, names, shown, units);
}
IFilter* rangeFilter(member const& m, unsigned base, bool suffixed)
{
    return new RangeFilter(m, false, base, suffixed);
}
IFilter* integerRangeFilter(member const& m) { return new RangeFilter(m, true, 10, false); }
IFilter* textFilter(member const& m, IEnum* names)
{
    return new TextFilter(m, TextSource::member, nullptr, names);
}
IFilter* secretTextFilter(member const& m)
{
    // Goes through the convertor, so the filter compares the text that the convertor gives and not
    // the stored string itself.
    return new TextFilter(m, TextSource::convertor, secretTextConvertor(0, UINT32_MAX), nullptr);
}
IFilter* rawFilter(member const& m, IConvertor* convertor, IEnum* names)
{
    return new TextFilter(m, TextSource::convertor, convertor, names);
}
IFilter* valueTextFilter(member const& m, IEnum* names)
{
    return new TextFilter(m, TextSource::enumName, nullptr, names);
}
IFilter* setFilter(member const& m, IEnum* names) { return new SetFilter(m, names); }
IFilter* boolFilter(member const& m, bool inverted) { return new BoolFilter(m, inverted, false, 0); }
IFilter* equalsValueFilter(member const& m, uint32_t constant)
{
    // The member is read as a whole 32-bit word here, unlike the single byte that boolFilter
    // reads.
    return new BoolFilter(m, false, true, constant);
}
IFilter* arrayFilter(member const& m, IArrayAccessor* accessor, IFilter* element)
{
    return new ArrayFilter(m, accessor, element);
}
// m is the presence byte and not the value; the inner filter already knows where the value lies.
IFilter* optionalFilter(member const& m, IFilter* inner) { return new WrapFilter(m, inner, false); }
IFilter* localOnlyFilter(member const& m, IFilter* inner) { return new WrapFilter(m, inner, true); }
IFilter* anyMemberFilter(vector<member> const& members, vector<Reference<IConvertor>> const& convertors,
    vector<Reference<IFilter>> const& filters)
{
    return new AnyMemberFilter(members, convertors, filters);
}
IFilter* multiMemberFilter(
    member const& selector, vector<Reference<IFilter>> const& filters, vector<unsigned> const& keys)
{
    // Only the selector's offset is needed, and its member must be a 32-bit word.
    return new MultiMemberFilter(selector.offset, filters, keys);
}
