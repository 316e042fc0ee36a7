/*
 * Turns numbers, fixed-point values, durations, sizes and rates into text and reads several of
 * these forms back, and also builds natural-order comparisons, sortable keys and packed version
 * numbers. Digit reading goes through one bounded reader, readUnsigned, and the parsers around it
 * add signs, suffixes, fractions or colons and then check that the text was used up. On the
 * writing side, many functions append to a ShortText, with a twin that returns the same text as a
 * string. Parsers that return bool write their result only on success, so a caller's value
 * survives bad input. No state is kept between calls; the static data is constant tables.
 */
#include "core/convert/numtext.h"

#include "core/vector.h"

#include <stdio.h>
#include <string.h>

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// One decimal place of n / d, rounded to nearest with ties to even: what a
// correctly rounding printf("%.1f") makes of the exact quotient, on every
// runtime.
void tenthsText(uint64_t n, uint64_t d, char const* unit, ShortText& out)
{
    // Splitting off the remainder first keeps the arithmetic in integers. With n = 5888 and d =
    // 1024, q is 5 and r is 768, so tenths is 57 with rest 512, an exact tie; 57 is odd and
    // becomes 58, giving "5.8". For 5376 the tie falls on 52, which is even and stays, giving
    // "5.2".
    uint64_t q = n / d, r = n % d;
    uint64_t tenths = q * 10 + r * 10 / d;
    uint64_t rest = r * 10 % d;
    if (rest * 2 > d || (rest * 2 == d && (tenths & 1)))
        ++tenths;
    out.addNumber(tenths / 10);
    out.add('.');
    out.add(char('0' + tenths % 10));
    out.add(unit);
}

// "%u.%1u <unit>" of n / scale and the truncated tenth.
void rateText(uint64_t n, uint64_t scale, char const* unit, ShortText& out)
{
    // The tenth is cut off, not rounded, so 1999999 at scale 1000 gives "1999.9" and never
    // "2000.0". scale must be at least 10, or scale / 10 would be a zero divisor.
    out.addNumber(n / scale);
    out.add('.');
    out.add(char('0' + (n / (scale / 10)) % 10));
    out.add(unit);
}

// Writes the last three decimal digits of v with leading zeros, so 7 becomes "007"; higher digits
// are dropped, and callers write those themselves.
void threeDigits(uint64_t v, ShortText& out)
{
    out.add(char('0' + v / 100 % 10));
    out.add(char('0' + v / 10 % 10));
    out.add(char('0' + v % 10));
}

// The string form of a text written into a ShortText.
template <class T> string shortString(T value, void (*text)(T, ShortText&))
{
    // T is deduced from both arguments, which lets a function pass its own overloaded name and get
    // the two-argument ShortText form instead of calling itself.
    ShortText out;
    text(value, out);
    return out.str();
}

}  // namespace

// Reads digits from pos as far as they go and leaves pos on the first character that is not a
// digit of the base; the caller decides whether anything may follow. It takes no sign and no
// blanks. A missing digit, an unsupported base or a value above limit fails and leaves pos and out
// as they were.
bool readUnsigned(string const& text, uint32_t& pos, unsigned base, uint64_t limit, uint64_t& out)
{
    uint32_t const n = text.size();
    uint32_t i = pos;
    if (base == 0) {
        // Base 0 picks the base from the prefix. "0x" counts only when a hex digit follows;
        // otherwise, as in "0xg", the text is read as octal "0" and the reading stops at the x.
        if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') && i + 2 < n &&
            digitValue(text[i + 2]) < 16) {
            base = 16;
            i += 2;
        } else if (i < n && text[i] == '0') {
            // The leading 0 is not skipped, because it is itself a digit: a lone "0" must still
            // read as zero.
            base = 8;
        } else {
            base = 10;
        }
    }
    if (base < 2 || base > 36)
        return false;
    uint64_t value = 0;
    uint32_t const start = i;
    for (; i < n; ++i) {
        unsigned d = unsigned(digitValue(text[i]));
        if (d >= base)
            break;
        // Checks before multiplying, so value never wraps. With limit 255 and base 10, "25"
        // followed by 6 is refused since 25 > (255 - 6) / 10 = 24, while 5 passes since 250 / 10 =
        // 25. Testing d > limit first keeps limit - d from going below zero.
        if (d > limit || value > (limit - d) / base)
            return false;
        value = value * base + d;
    }
    if (i == start)
        return false;
    pos = i;
    out = value;
    return true;
}

// The whole text must be the number: an empty text, or one with anything after the last digit,
// fails.
bool parseUnsignedText(string const& text, unsigned base, uint64_t limit, uint64_t& out)
{
    uint32_t pos = 0;
    uint64_t v;
    if (!readUnsigned(text, pos, base, limit, v) || pos != text.size())
        return false;
    out = v;
    return true;
}

bool parseU32Text(string const& text, unsigned base, uint32_t& out)
{
    uint64_t v;
    if (!parseUnsignedText(text, base, 0xFFFFFFFFu, v))
        return false;
    out = uint32_t(v);
    return true;
}

// The magnitude is read unsigned up to 2^63, one more than INT64_MAX, so that INT64_MIN can be
// read; the extra value is then refused for texts without a minus. A sign with no digit after it
// fails in readUnsigned.
bool parseSignedText(string const& text, int64_t min, int64_t max, int64_t& out)
{
    uint32_t pos = 0;
    bool negative = false;
    if (text.size() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        pos = 1;
    }
    uint64_t magnitude;
    if (!readUnsigned(text, pos, 10, uint64_t(1) << 63, magnitude) || pos != text.size())
        return false;
    if (!negative && magnitude > uint64_t(INT64_MAX))
        return false;
    // Negating while still unsigned handles 2^63, whose positive form has no int64_t.
    int64_t v = negative ? int64_t(0 - magnitude) : int64_t(magnitude);
    if (v < min || v > max)
        return false;
    out = v;
    return true;
}

void ShortText::addNumber(uint64_t value, unsigned base)
{
    if (base < 2 || base > 36)
        base = 10;
    // 64 characters hold the longest case, a 64-bit value in base 2. Digits come out lowest first,
    // so the buffer is filled from its end.
    char text[64];
    char* end = text + sizeof text;
    char* p = end;
    // The body runs once even for 0, which therefore prints as "0" and not as an empty text.
    do {
        *--p = "0123456789abcdefghijklmnopqrstuvwxyz"[value % base];
        value /= base;
    } while (value);
    while (p < end)
        add(*p++);
}

string number2string(uint32_t value, unsigned base)
{
    ShortText out;
    number2string(value, base, out);
    return out.str();
}

void number2string(uint32_t value, unsigned base, ShortText& out) { out.addNumber(value, base); }

string integer2string(int32_t value) { return shortString(value, integer2string); }

void integer2string(int32_t value, ShortText& out)
{
    if (value < 0)
        out.add('-');
    // Widening to 64 bits before negating gives INT32_MIN its magnitude 2147483648, which an
    // int32_t cannot hold.
    out.addNumber(value < 0 ? uint64_t(0) - uint64_t(int64_t(value)) : uint64_t(value));
}

string u64Text(uint64_t value)
{
    ShortText out;
    out.addNumber(value);
    return out.str();
}

// Orders pairs by the first number and uses the second only on a tie; equal pairs are not less, as
// a sort requires.
bool numPairLess(uint32_t const* a, uint32_t const* b)
{
    return a[0] < b[0] || (a[0] == b[0] && a[1] < b[1]);
}

string suffixedNumberText(uint32_t value) { return shortString(value, suffixedNumberText); }

// A suffix is used only when nothing is lost: 2000000 gives "2M" and 1500 stays "1500". Thus
// parseSuffixedNumber gets the exact value back. The million test must come first, since multiples
// of a million are also multiples of a thousand.
void suffixedNumberText(uint32_t value, ShortText& out)
{
    if (value >= 1000000 && value % 1000000 == 0) {
        out.addNumber(value / 1000000);
        out.add('M');
    } else if (value >= 1000 && value % 1000 == 0) {
        out.addNumber(value / 1000);
        out.add('k');
    } else {
        out.addNumber(value);
    }
}

string suffixedNumber64Text(uint64_t value) { return shortString(value, suffixedNumber64Text); }

void suffixedNumber64Text(uint64_t value, ShortText& out)
{
    // Ordered from the largest factor down; the first that divides the value wins, so 3000000000
    // becomes "3G" and not "3000M".
    static struct {
        uint64_t factor;
        char suffix;
    } const steps[] = {{1000000000, 'G'}, {1000000, 'M'}, {1000, 'k'}};
    for (auto const& s : steps) {
        if (value >= s.factor && value % s.factor == 0) {
            out.addNumber(value / s.factor);
            out.add(s.suffix);
            return;
        }
    }
    out.addNumber(value);
}

// Accepts digits with at most one suffix letter, in either case, and no sign or blanks.
bool parseSuffixedNumber(string const& text, uint32_t& out)
{
    uint32_t pos = 0;
    uint64_t v;
    if (!readUnsigned(text, pos, 10, 0xFFFFFFFFu, v))
        return false;
    if (pos == text.size()) {
        out = uint32_t(v);
        return true;
    }
    if (pos + 1 != text.size())
        return false;
    char c = text[pos];
    // 4294967 is the largest count of thousands that fits 32 bits (4294967000), and 4294 below is
    // the same bound for millions.
    if ((c == 'k' || c == 'K') && v <= 4294967) {
        out = uint32_t(v * 1000);
        return true;
    }
    if ((c == 'm' || c == 'M') && v <= 4294) {
        out = uint32_t(v * 1000000);
        return true;
    }
    return false;
}

bool parseSuffixedNumber64(string const& text, uint64_t& out)
{
    uint32_t n = text.size();
    if (n == 0)
        return false;
    uint64_t factor = 1;
    // The suffix is taken from the end before the digits are read, because the limit for
    // readUnsigned depends on the factor. Any other final letter leaves factor at 1 and fails the
    // later test that the digits reach the end.
    switch (text[n - 1]) {
    case 'k':
    case 'K':
        factor = 1000;
        break;
    case 'm':
    case 'M':
        factor = 1000000;
        break;
    case 'g':
    case 'G':
        factor = 1000000000;
        break;
    }
    uint32_t pos = 0;
    uint64_t v;
    uint32_t digits = factor == 1 ? n : n - 1;
    // The product must fit: "18446744073709551615K" is refused, not wrapped.
    if (!readUnsigned(text, pos, 10, UINT64_MAX / factor, v) || pos != digits)
        return false;
    out = v * factor;
    return true;
}

// For a power of ten this is its number of zeros: 1000 gives 3, while 0 and 1 give 0. The 64-bit p
// matters for divisors above 10^9, where a 32-bit product would wrap.
unsigned decimalPlaces(uint32_t divisor)
{
    unsigned places = 0;
    for (uint64_t p = 10; p <= divisor; p *= 10)
        ++places;
    return places;
}

string fixedPointText(int32_t value, uint32_t divisor)
{
    if (divisor <= 1)
        return integer2string(value);
    uint64_t magnitude = value < 0 ? uint64_t(0) - uint64_t(int64_t(value)) : uint64_t(value);
    // The sign is written apart from the whole part, which would lose it for values between -1 and
    // 0: -5 with divisor 1000 becomes "-0.005", the zeros coming from padding "5" to three places.
    string text = value < 0 ? "-" : "";
    text += u64Text(magnitude / divisor);
    unsigned places = decimalPlaces(divisor);
    string fraction = u64Text(magnitude % divisor);
    text += ".";
    if (fraction.size() < places)
        text.append(places - fraction.size(), '0');
    text += fraction;
    return text;
}

// Counts 1/unit steps: with unit 1000, "1.5" gives 1500. An empty text succeeds with 0, so callers
// that need a digit must test for that first. With unit 0 or 1 no fraction is accepted.
bool parseFixedPoint(string const& text, int32_t& out, uint32_t unit)
{
    // The whole part as strtol reads it: blanks, a sign, digits. Without
    // digits it reads nothing, so that only the empty text or a "." can
    // follow.
    uint32_t const n = text.size();
    uint32_t pos = 0;
    while (pos < n && (text[pos] == ' ' || (text[pos] >= '\t' && text[pos] <= '\r')))
        ++pos;
    bool negative = false;
    if (pos < n && (text[pos] == '-' || text[pos] == '+'))
        negative = text[pos++] == '-';
    uint64_t whole = 0;
    if (pos < n && isDigit(text[pos])) {
        if (!readUnsigned(text, pos, 10, uint64_t(1) << 31, whole))
            return false;
    } else {
        pos = 0;
        negative = false;
    }
    // whole is at most 2^31 and unit is below 2^32, so the product and the fraction added later
    // fit in 64 bits; the range is checked once at the end.
    uint64_t magnitude = whole * (unit ? unit : 1);
    if (pos < n) {
        if (unit <= 1 || text[pos] != '.')
            return false;
        ++pos;
        // place shrinks tenfold with each digit read, and scales the fraction however few digits
        // were given. For ".25" with unit 1000, fraction ends at 25 and place at 10, which adds
        // 250.
        uint64_t fraction = 0, place = unit;
        while (pos < n && place >= 2) {
            if (!isDigit(text[pos]))
                return false;
            fraction = fraction * 10 + uint64_t(text[pos++] - '0');
            place /= 10;
        }
        magnitude += place * fraction;
    }
    // The negative side reaches one further, to 2^31, so INT32_MIN can be read.
    if (magnitude > (negative ? uint64_t(1) << 31 : uint64_t(INT32_MAX)))
        return false;
    out = negative ? int32_t(int64_t(0) - int64_t(magnitude)) : int32_t(magnitude);
    return true;
}

namespace {

// "H:M:S" at text[pos...] to the end, S a fixed-point number of seconds.
bool readClock(string const& text, uint32_t pos, uint64_t days, uint32_t unit, uint32_t& out)
{
    uint64_t hours, minutes;
    // The end test stands before text[pos++], so the colon is looked at only if it exists, and pos
    // then stands on the next field. Hours and minutes may exceed their usual range: "1:90:00" is
    // 9000 seconds.
    if (!readUnsigned(text, pos, 10, 0xFFFFFFFFu, hours) || pos >= text.size() || text[pos++] != ':')
        return false;
    if (!readUnsigned(text, pos, 10, 0xFFFFFFFFu, minutes) || pos >= text.size() || text[pos++] != ':')
        return false;
    string seconds = text.substr(pos);
    // parseFixedPoint takes an empty text as 0 and skips leading blanks, so both cases have to be
    // refused here.
    if (seconds.empty() || seconds.find(' ') != string::npos)
        return false;
    int32_t fraction;
    if (!parseFixedPoint(seconds, fraction, unit) || fraction < 0)
        return false;
    uint64_t total = ((days * 1440 + hours * 60 + minutes) * 60);
    // Bounding the seconds before multiplying by unit keeps the product within 64 bits; the second
    // check then bounds the scaled total.
    if (total > 0xFFFFFFFFu)
        return false;
    total = total * (unit ? unit : 1) + uint64_t(fraction);
    if (total > 0xFFFFFFFFu)
        return false;
    out = uint32_t(total);
    return true;
}

}  // namespace

// Tries a plain number first, then days with a clock, then a clock alone. "1d 02:03:04" with unit
// 1 gives (1 * 1440 + 2 * 60 + 3) * 60 + 4 = 93784. The result counts 1/unit seconds, and a plain
// number is likewise in seconds.
bool parseDuration(string const& text, uint32_t& out, uint32_t unit)
{
    int32_t plain;
    if (parseFixedPoint(text, plain, unit) && plain >= 0) {
        out = uint32_t(plain);
        return true;
    }
    uint32_t pos = 0;
    uint64_t days;
    if (readUnsigned(text, pos, 10, 0xFFFFFFFFu, days) && pos < text.size() && text[pos] == 'd') {
        ++pos;
        while (pos < text.size() && text[pos] == ' ')
            ++pos;
        return readClock(text, pos, days, unit, out);
    }
    // Starts again at 0, because the attempt to read days may have moved pos past the hours.
    return readClock(text, 0, 0, unit, out);
}

// Writes the clock form that parseDuration reads. The fraction appears only when it is not zero:
// 1005 with divisor 1000 gives "00:00:01.005", and 1000 gives "00:00:01".
string durationText(uint32_t count, uint32_t divisor)
{
    uint32_t seconds = count, fraction = 0;
    if (divisor > 1) {
        fraction = count % divisor;
        seconds = count / divisor;
    }
    uint32_t days = seconds / 86400;
    seconds %= 86400;
    char text[48];
    if (days)
        snprintf(text, sizeof text, "%ud %2.2u:%2.2u:%2.2u", days, seconds / 3600, seconds / 60 % 60,
            seconds % 60);
    else
        snprintf(text, sizeof text, "%2.2u:%2.2u:%2.2u", seconds / 3600, seconds / 60 % 60, seconds % 60);
    string out = text;
    if (fraction) {
        string digits = u64Text(fraction);
        out += ".";
        unsigned places = decimalPlaces(divisor);
        if (digits.size() < places)
            out.append(places - digits.size(), '0');
        out += digits;
    }
    return out;
}

string timeIntervalDescription(uint32_t min, uint32_t max, uint32_t divisor)
{
    if (min == 0 && max == 0xFFFFFFFFu)
        return "time interval";
    // "greater than" excludes its bound, hence min - 1. It cannot wrap, since min 0 with this max
    // has already returned.
    if (max == 0xFFFFFFFFu)
        return "timer interval greater than " + durationText(min - 1, divisor);
    return "time interval in range [" + durationText(min, divisor) + ";" + durationText(max, divisor) + "]";
}

namespace {

// n in units[0] up to 4999, then with one decimal in the next units, each
// 1024 times the one before, while n is at most 4999999 (then 4999999999)
// of the step before; the last unit has no limit.
void sizeText(uint64_t n, char const* const* units, unsigned count, ShortText& out)
{
    if (n <= 4999) {
        out.addNumber(n);
        out.add(units[0]);
        return;
    }
    unsigned i = 1;
    uint64_t scale = 1024, limit = 4999999;
    // 5000000 exceeds the first limit and moves on to the third unit with scale 1048576, printing
    // "4.8 MiB". The test on i stops at the last unit, so units[i] stays inside the table and
    // larger values just grow in digits.
    while (i + 1 < count && n > limit) {
        ++i;
        scale *= 1024;
        limit = limit * 1000 + 999;
    }
    tenthsText(n, scale, units[i], out);
}

char const* const kByteUnits[] = {" B", " KiB", " MiB", " GiB"};

}  // namespace

string bytes2string(uint32_t n) { return shortString(n, bytes2string); }

// Passing 3 units stops at MiB, so even the largest 32-bit count is shown in MiB.
void bytes2string(uint32_t n, ShortText& out) { sizeText(n, kByteUnits, 3, out); }

string kibibytesText(uint32_t n) { return shortString(n, kibibytesText); }

// Starting one entry into the table makes KiB the unit of the undivided number.
void kibibytesText(uint32_t n, ShortText& out) { sizeText(n, kByteUnits + 1, 3, out); }

string bytes64Text(uint64_t n) { return shortString(n, bytes64Text); }

void bytes64Text(uint64_t n, ShortText& out) { sizeText(n, kByteUnits, 4, out); }

// Zero gives an empty text without even the lead, so the caller can append the result
// unconditionally.
string byteRate2string(char const* lead, uint32_t n)
{
    if (n == 0)
        return string();
    if (n < 2048)
        return string(lead) + u64Text(n) + " b";
    uint64_t scale = n <= 2097151 ? 1024 : 1048576;
    // Rounds to the nearest hundredth by adding half the scale: 3000 gives (300000 + 512) / 1024 =
    // 293, shown as "2.93 kb". The product needs 64 bits for large n.
    uint64_t hundredths = (uint64_t(n) * 100 + scale / 2) / scale;
    string cents = u64Text(hundredths % 100);
    if (cents.size() < 2)
        cents = "0" + cents;
    return string(lead) + u64Text(hundredths / 100) + "." + cents + (scale == 1024 ? " kb" : " Mb");
}

string bitRate64Text(uint64_t n) { return shortString(n, bitRate64Text); }

// Each unit is kept until the value reaches 2000 of it, so 1999 stays "1999 bps" and 2000 becomes
// "2.0 kbps".
void bitRate64Text(uint64_t n, ShortText& out)
{
    if (n < 2000) {
        out.addNumber(n);
        out.add(" bps");
    } else if (n <= 1999999) {
        rateText(n, 1000, " kbps", out);
    } else if (n <= 1999999999) {
        rateText(n, 1000000, " Mbps", out);
    } else {
        rateText(n, 1000000000, " Gbps", out);
    }
}

string bitRateText(uint32_t n) { return bitRate64Text(n); }

void bitRateText(uint32_t n, ShortText& out) { bitRate64Text(n, out); }

string groupedBitRateText(int64_t v) { return shortString(v, groupedBitRateText); }

void groupedBitRateText(int64_t v, ShortText& out)
{
    // Negating as unsigned also covers INT64_MIN.
    uint64_t m = v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v);
    if (v < 0)
        out.add('-');
    if (m < 1000) {
        out.addNumber(m);
    } else if (m >= 1000000) {
        // Only the last six digits are grouped; what lies above them is written as one number, so
        // 1234567890 becomes "1234 567 890". The lower groups keep their zeros through
        // threeDigits.
        out.addNumber(m / 1000000);
        out.add(' ');
        threeDigits(m % 1000000 / 1000, out);
        out.add(' ');
        threeDigits(m % 1000, out);
    } else {
        out.addNumber(m / 1000);
        out.add(' ');
        threeDigits(m % 1000, out);
    }
}

string groupedNumberText(uint32_t v) { return groupedBitRateText(v); }

// Widening to int64_t keeps large 32-bit values positive, so no minus can appear.
void groupedNumberText(uint32_t v, ShortText& out) { groupedBitRateText(v, out); }

// Both texts split at their first digit 1-9. Same position and same bytes
// before it: the numbers decide, then the rests by the same rule; else the
// plain byte order. A number never has a leading zero ('0' does not start
// one), so its value orders by its length, then its digits: no overflow and
// no fallback that could make the order cyclic. Texts with a number at a
// given place after a given prefix form one run in the plain order, and only
// that run is reordered, so the result stays a strict weak order.
//
// One pass: up to the first difference or the first digit 1-9 both texts
// agree; a difference there is where the plain order (and the prefix
// comparison) decides, unless both bytes are digits 1-9 and so start numbers
// at the same place.
bool naturalLess(char const* a, uint32_t la, char const* b, uint32_t lb)
{
    uint32_t i = 0;
    for (;;) {
        // Up to here both texts agree, so the one that ends first is less; equal texts give false.
        if (i == la || i == lb)
            return la - i < lb - i;
        char x = a[i], y = b[i];
        bool numbers = x >= '1' && x <= '9' && y >= '1' && y <= '9';
        // The signed comparison puts bytes from 0x80 up before ASCII, and naturalKeyInto has to
        // reproduce this order.
        if (x != y && !numbers)
            return static_cast<signed char>(x) < static_cast<signed char>(y);
        if (!numbers) {
            ++i;
            continue;
        }
        uint32_t ea = i, eb = i;
        while (ea < la && isDigit(a[ea]))
            ++ea;
        while (eb < lb && isDigit(b[eb]))
            ++eb;
        // Both runs start at i with a non-zero digit, so the longer one is the larger number: "a9"
        // comes before "a10". Only runs of equal length need their digits compared.
        if (ea != eb)
            return ea < eb;
        int digits = memcmp(a + i, b + i, ea - i);
        if (digits)
            return digits < 0;
        i = ea;
    }
}

bool naturalLess(string const& a, string const& b)
{
    return naturalLess(a.c_str(), a.size(), b.c_str(), b.size());
}

// Bytes are stored with the top bit flipped, so an unsigned comparison of keys
// orders them as naturalLess orders signed characters. A digit run from its
// first non-zero digit becomes a length marker and the digits: the markers lie
// between '1' and '9', so against any other byte they order as the run's
// first digit would, and against each other by length.
string naturalKey(char const* text, uint32_t length)
{
    string key;
    naturalKeyInto(text, length, key);
    return key;
}

void naturalKeyInto(char const* text, uint32_t length, string& out)
{
    // Built in a local buffer and copied once: a key per row of a large table.
    char small[256];
    vector<char> large;
    // Room for the worst growth. A one-digit run gains one byte and a run of nine or more gains
    // five, and runs are separated by at least one other character, so the gain is at most about
    // half the length.
    uint32_t most = length + length / 2 + 8;
    char* key = small;
    if (most > sizeof small) {
        large.resize(most);
        key = large.begin();
    }
    uint32_t n = 0, i = 0;
    while (i < length) {
        char c = text[i];
        if (c < '1' || c > '9') {
            key[n++] = char(c ^ 0x80);
            ++i;
            continue;
        }
        uint32_t end = i;
        while (end < length && isDigit(text[end]))
            ++end;
        uint32_t run = end - i;
        if (run <= 8) {
            // Run lengths 1 to 8 become the markers '1' to '8'. "a9" is keyed as a, 1, 9 and "a10"
            // as a, 2, 1, 0 (before the bit flip), so the marker already puts a9 first.
            key[n++] = char(('1' + run - 1) ^ 0x80);
        } else {
            key[n++] = char('9' ^ 0x80);
            // Longer runs share the marker '9' and are told apart by their length, high byte first
            // and without the bit flip, so that unsigned byte order is numeric order.
            for (int shift = 24; shift >= 0; shift -= 8)
                key[n++] = char((run >> shift) & 0xFF);
        }
        for (; i < end; ++i)
            key[n++] = char(text[i] ^ 0x80);
    }
    out.assign(key, n);
}

// Packs major, minor, kind and release into one number from high byte to low, so versions compare
// as integers. "7.1rc3" gives 0x07016303 and "7.1.2" gives 0x07016602. Text after the first blank
// is ignored. A return of 0 means the text did not parse; a parsed version is never 0, because its
// kind byte is not zero.
uint32_t parseVersion(string const& full)
{
    uint32_t blank = full.find(' ');
    string text = blank == string::npos ? full : full.substr(0, blank);
    uint32_t const n = text.size();
    uint32_t pos = 0;
    uint64_t major, minor, release = 0;
    if (!readUnsigned(text, pos, 10, 255, major) || pos >= n || text[pos++] != '.')
        return 0;
    if (!readUnsigned(text, pos, 10, 255, minor))
        return 0;
    bool thirdNumber = false;
    if (pos < n && text[pos] == '.') {
        ++pos;
        // The limit 127 leaves bit 0x80 of the low byte free for the test mark.
        if (!readUnsigned(text, pos, 10, 127, release))
            return 0;
        thirdNumber = true;
    }
    uint32_t kind = 'f', test = 0;
    if (pos < n) {
        // The kind letters rise from alpha to final, with 'c' for "rc" placing it between beta and
        // final. "test" has kind 0 as a marker: it keeps the kind 'f' and sets the test bit
        // instead.
        static struct {
            char const* word;
            uint32_t kind;
        } const words[] = {{"alpha", 'a'}, {"beta", 'b'}, {"rc", 'c'}, {"final", 'f'}, {"test", 0}};
        bool found = false;
        for (auto const& w : words) {
            uint32_t len = uint32_t(strlen(w.word));
            if (text.compare(pos, len, w.word) == 0 && pos + len <= n) {
                pos += len;
                found = true;
                if (w.kind == 0) {
                    if (pos != n)
                        return 0;
                    test = 0x80;
                } else {
                    kind = w.kind;
                    if (pos < n) {
                        // The low byte holds one release number, so "7.1.2rc3", which gives two,
                        // is refused.
                        if (thirdNumber)
                            return 0;
                        if (!readUnsigned(text, pos, 10, 127, release) || pos != n)
                            return 0;
                    }
                }
                break;
            }
        }
        if (!found)
            return 0;
    }
    return uint32_t(major) << 24 | uint32_t(minor) << 16 | kind << 8 | test | uint32_t(release);
}

// High byte first makes an unsigned byte comparison of keys agree with numeric order: 1 is 00 00
// 00 01 and sorts before 256, which is 00 00 01 00. The length is passed because the key may
// contain zero bytes.
string bigEndianKey(uint32_t v)
{
    char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return string(bytes, 4);
}
