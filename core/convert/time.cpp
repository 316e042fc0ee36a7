/*
 * Converts between 32-bit second counts and English date, time, zone and duration texts. The free
 * functions do the calendar arithmetic and the strict parsing, and they write their outputs only
 * on success, which the convertor classes build on. Each class reads or writes a caller's value in
 * place through valueAt: toString goes through formatDate or its own snprintf, while fromString
 * and isValid share one parser. A convertor object holds settings but no value, so one object can
 * serve many values.
 */
#include "core/convert/time.h"

#include <stdio.h>

#include "core/convert/convertor.h"
#include "core/convert/device.h"
#include "core/convert/numtext.h"
#include "core/convert/convert_private.h"

namespace {

// Indexed by month - 1. parseDate compares exactly three letters of each name, so an entry of
// another length would break both the parsing and its fixed '/' position.
char const* const kMonthNames[12] = {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Days since 1970-01-01 of a proleptic Gregorian date (the day may be past
// the month's end: it runs on).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // Years are counted from March, so January and February belong to the year before. The leap
    // day then comes last in its year and shifts no other month.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are moved down first to get the floor:
    // year -1 gives -400 / 400 = era -1, not 0.
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    unsigned yoe = unsigned(y - era * 400);
    // Day of the March-based year. (153 * n + 2) / 5 gives the days before month n, with March as
    // 0: February is n = 11, and 1685 / 5 = 337.
    unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years have 146097 days, and 719468 days lie between March 1 of year 0 and 1970-01-01, so
    // that date gives 0.
    return era * 146097 + int64_t(doe) - 719468;
}

}  // namespace

// The inverse of daysFromCivil, with the same March-based 400-year eras. For Feb/29/2024 days is
// 19782, so era is 5, doe 8765, yoe 23, doy 365 and mp 11, which give day 29, month 2 and year
// 2024.
CivilTime civilFromSeconds(uint32_t seconds)
{
    CivilTime t;
    uint32_t days = seconds / 86400, rest = seconds % 86400;
    t.hour = rest / 3600;
    t.minute = rest / 60 % 60;
    t.second = rest % 60;
    uint64_t z = uint64_t(days) + 719468;
    uint64_t era = z / 146097;
    unsigned doe = unsigned(z - era * 146097);
    // Takes out the leap days passed so far, so that the division by 365 does not run into the
    // next year on the last day of a leap year.
    unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    unsigned mp = (5 * doy + 2) / 153;
    t.day = doy - (153 * mp + 2) / 5 + 1;
    t.month = mp < 10 ? mp + 3 : mp - 9;
    // January and February were counted with the March-based year before, so they get one added
    // back.
    t.year = uint32_t(yoe + era * 400 + (t.month <= 2));
    return t;
}

bool secondsFromCivil(uint32_t year, unsigned month, unsigned day, uint32_t& out)
{
    // Day 0 must be refused here, as day - 1 is unsigned and would wrap below.
    if (year < 1970 || year > 2106 || month < 1 || month > 12 || day < 1 || day > 31)
        return false;
    // The days are added to the first of the month, so Feb/30/2023 is accepted and becomes
    // Mar/02/2023.
    int64_t s = daysFromCivil(year, month, 1) * 86400 + int64_t(day - 1) * 86400;
    // The year check alone lets through all of 2106, but 32 bits end on Feb/07/2106, so later
    // dates of that year fail here.
    if (s < 0 || s > int64_t(UINT32_MAX))
        return false;
    out = uint32_t(s);
    return true;
}

string formatDate(uint32_t seconds, bool withTime)
{
    CivilTime t = civilFromSeconds(seconds);
    char text[40];
    // A time of day other than midnight is shown even when not asked for, so the text does not
    // hide part of the value.
    if (withTime || seconds % 86400)
        snprintf(text, sizeof text, "%s/%02u/%04u %02u:%02u:%02u", kMonthNames[t.month - 1], t.day, t.year,
            t.hour, t.minute, t.second);
    else
        snprintf(text, sizeof text, "%s/%02u/%04u", kMonthNames[t.month - 1], t.day, t.year);
    return text;
}

bool parseDate(string const& text, uint32_t& out)
{
    // The size check comes first: it covers text[3] and the three letters read in the loop.
    if (text.size() < 4 || text[3] != '/')
        return false;
    unsigned month = 0;
    while (month < 12) {
        char const* name = kMonthNames[month];
        bool same = true;
        for (unsigned i = 0; i < 3; ++i) {
            char c = text[i];
            // Letters are folded by hand for A to Z only, so the result does not depend on the
            // locale.
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
            char m = name[i];
            if (m >= 'A' && m <= 'Z')
                m = char(m - 'A' + 'a');
            same = same && c == m;
        }
        if (same)
            break;
        ++month;
    }
    if (month == 12)
        return false;
    uint32_t pos = 4;
    uint64_t day, year;
    // The position is checked before text[pos++] reads the separator and steps over it. The order
    // of the conditions matters here and in the parsers below.
    if (!readUnsigned(text, pos, 10, 31, day) || pos >= text.size() || text[pos++] != '/')
        return false;
    if (!readUnsigned(text, pos, 10, 9999, year) || pos != text.size())
        return false;
    // Month is a 0-based index here. Day 0 and years out of range are left for secondsFromCivil to
    // refuse.
    return secondsFromCivil(uint32_t(year), month + 1, unsigned(day), out);
}

bool parseTime(string const& text, uint32_t& out)
{
    uint32_t pos = 0;
    uint64_t h, m, s;
    if (!readUnsigned(text, pos, 10, 23, h) || pos >= text.size() || text[pos++] != ':')
        return false;
    if (!readUnsigned(text, pos, 10, 59, m) || pos >= text.size() || text[pos++] != ':')
        return false;
    // All three parts are needed and nothing may follow the seconds. "13:05:00" gives 46800 + 300
    // + 0 = 47100.
    if (!readUnsigned(text, pos, 10, 59, s) || pos != text.size())
        return false;
    out = uint32_t(h * 3600 + m * 60 + s);
    return true;
}

namespace {

// Splits "date[ blanks time]"; false only when the time part does not read
// (the date part is not read then).
bool splitDateTime(string const& text, string& datePart, uint32_t& time)
{
    uint32_t blank = text.find(' ');
    time = 0;
    // Without a blank the whole text is the date, and the time stays 0.
    if (blank == string::npos) {
        datePart = text;
        return true;
    }
    datePart = text.substr(0, blank);
    uint32_t rest = text.find_first_not_of(' ', blank);
    // Only blanks after the date count as no time, not as an error.
    if (rest == string::npos)
        return true;
    return parseTime(text.substr(rest), time);
}

}  // namespace

bool parseDateTime(string const& text, uint32_t& date, uint32_t& time)
{
    string datePart;
    uint32_t t, d;
    // Works on local copies, so date and time keep their old values when either part fails.
    if (!splitDateTime(text, datePart, t) || !parseDate(datePart, d))
        return false;
    date = d;
    time = t;
    return true;
}

// "[+-]h:m". Hours and minutes may be of any size (the offset is their sum),
// so that every offset written reads back, as long as the sum fits.
bool parseTimezone(string const& text, int32_t& out)
{
    uint32_t pos = 0;
    bool negative = false;
    // The sign is kept apart from the hours, so "-0:30" still gives -1800.
    if (pos < text.size() && (text[0] == '+' || text[0] == '-'))
        negative = text[pos++] == '-';
    uint64_t h, m;
    if (!readUnsigned(text, pos, 10, 0xFFFFFFFFu, h) || pos >= text.size() || text[pos++] != ':')
        return false;
    if (!readUnsigned(text, pos, 10, 0xFFFFFFFFu, m) || pos != text.size())
        return false;
    // Both factors are at most 32 bits wide, so the 64-bit sum cannot overflow before the range
    // check.
    const uint64_t v = h * 3600 + m * 60;
    // The negative side reaches one further, to INT32_MIN, and is negated in 64 bits below for
    // that reason.
    if (v > (negative ? uint64_t(1) << 31 : uint64_t(INT32_MAX)))
        return false;
    out = negative ? int32_t(-int64_t(v)) : int32_t(v);
    return true;
}

namespace {

// One u32 holds date and time together. Zero, midnight of Jan/01/1970, counts as not set.
class DateConvertor : public IConvertor {
public:
    string toString(void const* value) override { return formatDate(valueAt<uint32_t>(value), false); }
    void fromString(void* value, string const& text) override
    {
        uint32_t d = 0, t = 0;
        string datePart;
        // Text that does not read leaves 0 in the part concerned; when the time is bad, the date
        // is not tried either and the value becomes 0.
        if (splitDateTime(text, datePart, t))
            parseDate(datePart, d);
        valueAt<uint32_t>(value) = d + t;
    }
    bool isValid(string const& text) override
    {
        uint32_t d, t;
        // Each part can fit while the sum does not: Feb/07/2106 reads, but with 07:00:00 it passes
        // 32 bits. The sum is therefore tested in 64 bits.
        return parseDateTime(text, d, t) && uint64_t(d) + t <= UINT32_MAX;
    }
    bool isSet(void const* value) override { return valueAt<uint32_t>(value) != 0; }
    void clear(void* value) override { valueAt<uint32_t>(value) = 0; }
    string getDescription() override { return "date"; }
    bool less(void const* a, void const* b) override { return valueAt<uint32_t>(a) < valueAt<uint32_t>(b); }
};

class DateAndTimeConvertor : public IConvertor {
public:
    DateAndTimeConvertor(bool fromUptime, uint32_t divisor, bool addGmtOffset)
        : fromUptime(fromUptime), divisor(divisor ? divisor : 1), addGmtOffset(addGmtOffset)
    {
    }
    // An uptime stamp (1/divisor seconds) becomes a time of day from the
    // device's boot time; the offset turns universal time into the device's.
    string toString(void const* value) override
    {
        NumberPair const& p = valueAt<NumberPair>(value);
        uint32_t total = p.first + p.second;
        // The divisor applies to the sum of boot time and stamp, not to the stamp alone.
        if (fromUptime)
            total = uint32_t((updateBootTime() + total) / divisor);
        if (addGmtOffset)
            total += uint32_t(getGmtOffset());
        return formatDate(total, true);
    }
    void fromString(void* value, string const& text) override
    {
        NumberPair& p = valueAt<NumberPair>(value);
        string datePart;
        uint32_t t;
        // A time that does not read leaves the pair untouched. A date that does not read keeps the
        // old date but still takes the new time.
        if (!splitDateTime(text, datePart, t))
            return;
        p.second = t;
        parseDate(datePart, p.first);
    }
    bool isValid(string const& text) override
    {
        uint32_t d, t;
        return parseDateTime(text, d, t);
    }
    bool isSet(void const* value) override
    {
        NumberPair const& p = valueAt<NumberPair>(value);
        return p.first || p.second;
    }
    void clear(void* value) override { valueAt<NumberPair>(value) = NumberPair {0, 0}; }
    string getDescription() override { return "date and time"; }
    bool less(void const* a, void const* b) override
    {
        return numPairLess(&valueAt<NumberPair>(a).first, &valueAt<NumberPair>(b).first);
    }

private:
    bool const fromUptime;
    uint32_t const divisor;
    bool const addGmtOffset;
};

// Edits only the date of a u32 that also holds a time of day. Every value is a date here, so it is
// always set and clear does nothing.
class TimeDateConvertor : public IConvertor {
public:
    string toString(void const* value) override
    {
        uint32_t v = valueAt<uint32_t>(value);
        // Rounded down to midnight, since formatDate would otherwise add the time.
        return formatDate(v - v % 86400, false);
    }
    void fromString(void* value, string const& text) override
    {
        uint32_t& v = valueAt<uint32_t>(value);
        uint32_t d = 0;
        parseDate(text, d);
        // The old time of day is carried to the new date: 1709211900 (Feb/29/2024 13:05:00) set to
        // "Mar/01/2024" becomes 1709251200 + 47100. If the sum passes 32 bits, the date alone is
        // stored.
        uint64_t total = uint64_t(v % 86400) + d;
        v = total > UINT32_MAX ? d : uint32_t(total);
    }
    bool isValid(string const& text) override
    {
        uint32_t d;
        return parseDate(text, d);
    }
    bool isSet(void const*) override { return true; }
    void clear(void*) override {}
    string getDescription() override { return "date"; }
    bool less(void const* a, void const* b) override { return valueAt<uint32_t>(a) < valueAt<uint32_t>(b); }
};

class TimeConvertor : public IConvertor {
public:
    string toString(void const* value) override
    {
        uint32_t s = valueAt<uint32_t>(value) % 86400;
        char text[16];
        snprintf(text, sizeof text, "%02u:%02u:%02u", s / 3600, s / 60 % 60, s % 60);
        return text;
    }
    void fromString(void* value, string const& text) override
    {
        uint32_t t = 0;
        parseTime(text, t);
        // The whole value is replaced by a count below 86400; text that does not read gives 0,
        // midnight.
        valueAt<uint32_t>(value) = t;
    }
    bool isValid(string const& text) override
    {
        uint32_t t;
        return parseTime(text, t);
    }
    bool isSet(void const*) override { return true; }
    void clear(void*) override {}
    string getDescription() override { return "time"; }
    bool less(void const* a, void const* b) override { return valueAt<uint32_t>(a) < valueAt<uint32_t>(b); }
};

class TimezoneConvertor : public IConvertor {
public:
    string toString(void const* value) override
    {
        int32_t v = valueAt<int32_t>(value);
        // Negated in 64 bits, as INT32_MIN has no positive 32-bit counterpart. Seconds below a
        // full minute are dropped.
        uint32_t minutes = uint32_t(v < 0 ? -int64_t(v) : v) / 60;
        char text[24];
        // The minus sign needs at least a full minute, so -30 shows "+00:00" and not "-00:00".
        // 19800 is 330 minutes and shows "+05:30".
        snprintf(text, sizeof text, "%c%02u:%02u", v < -59 ? '-' : '+', minutes / 60, minutes % 60);
        return text;
    }
    void fromString(void* value, string const& text) override
    {
        int32_t v = 0;
        if (!parseTimezone(text, v))
            v = 0;
        valueAt<int32_t>(value) = v;
    }
    bool isValid(string const& text) override
    {
        int32_t v;
        return parseTimezone(text, v);
    }
    bool isSet(void const* value) override { return valueAt<int32_t>(value) != 0; }
    void clear(void* value) override { valueAt<int32_t>(value) = 0; }
    string getDescription() override { return "timezone"; }
    // West of UTC sorts before east.
    bool less(void const* a, void const* b) override { return valueAt<int32_t>(a) < valueAt<int32_t>(b); }
};

// min and max count 1/divisor seconds, like the value: with divisor 10, a min of 10 is one second.
// isValid alone applies them; fromString stores what it reads.
class TimeIntervalConvertor : public IConvertor {
public:
    TimeIntervalConvertor(uint32_t min, uint32_t max, uint32_t divisor) : min(min), max(max), divisor(divisor)
    {
    }
    string toString(void const* value) override { return durationText(valueAt<uint32_t>(value), divisor); }
    void fromString(void* value, string const& text) override
    {
        uint32_t v = 0;
        if (!parseDuration(text, v, divisor))
            v = 0;
        valueAt<uint32_t>(value) = v;
    }
    bool isValid(string const& text) override
    {
        uint32_t v;
        return parseDuration(text, v, divisor) && v >= min && v <= max;
    }
    bool isSet(void const* value) override { return valueAt<uint32_t>(value) != 0; }
    void clear(void* value) override { valueAt<uint32_t>(value) = 0; }
    string getDescription() override { return timeIntervalDescription(min, max, divisor); }
    bool less(void const* a, void const* b) override { return valueAt<uint32_t>(a) < valueAt<uint32_t>(b); }

private:
    uint32_t const min, max, divisor;
};

}  // namespace

IConvertor* dateConvertor() { return new DateConvertor(); }
IConvertor* dateAndTimeConvertor(bool fromUptime, uint32_t divisor, bool addGmtOffset)
{
    return new DateAndTimeConvertor(fromUptime, divisor, addGmtOffset);
}
IConvertor* timeDateConvertor() { return new TimeDateConvertor(); }
IConvertor* timeConvertor() { return new TimeConvertor(); }
IConvertor* timezoneConvertor() { return new TimezoneConvertor(); }
IConvertor* timeIntervalConvertor(uint32_t min, uint32_t max, uint32_t divisor)
{
    return new TimeIntervalConvertor(min, max, divisor);
}
