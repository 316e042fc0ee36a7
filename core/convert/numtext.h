// Number texts and readers shared by the convertors and the filters. Every
// reader is bounded by the text's length, takes no locale, skips no blanks
// unless it says so, and rejects signs where the value is unsigned and any
// value beyond its width instead of wrapping ("-1" is not 4294967295).
#pragma once

#include <stdint.h>
#include <string.h>

#include "core/string.h"

// The value of one digit: digitValue and hexDigitValue (core/string.h), where
// core's own parsers reach them too.

// Digits of `base` (2 to 36; 0 reads "0x" hexadecimal, a leading "0" octal,
// else decimal) at text[pos...]; at least one digit; the value must not
// exceed limit. pos moves past the digits. Nothing is consumed on failure.
bool readUnsigned(string const& text, uint32_t& pos, unsigned base, uint64_t limit, uint64_t& out);
// The whole text as one unsigned number of that base up to limit.
bool parseUnsignedText(string const& text, unsigned base, uint64_t limit, uint64_t& out);
bool parseU32Text(string const& text, unsigned base, uint32_t& out);
// The whole text as an optional '-' or '+' and decimal digits, in [min, max].
bool parseSignedText(string const& text, int64_t min, int64_t max, int64_t& out);

// A number's text built on the stack. Find formats every number cell of a
// table, and a heap block per cell would cost more than the search itself.
// The overloads below that take one write the same text as their string
// forms.
class ShortText {
public:
    // Bytes past the capacity are dropped; no number text comes near it.
    void add(char c)
    {
        if (n < sizeof bytes)
            bytes[n++] = c;
    }
    void add(char const* text)
    {
        while (*text)
            add(*text++);
    }
    // Digits of base 2 to 36 (lower-case letters), without a prefix.
    void addNumber(uint64_t value, unsigned base = 10);
    char const* data() const { return bytes; }
    uint32_t size() const { return n; }
    string str() const { return string(bytes, n); }
    // Into out, reusing its block.
    void copyTo(string& out) const { out.assign(bytes, n); }

private:
    char bytes[64];
    uint32_t n = 0;
};

// "%x" for base 16, decimal for 10, and digits of any other base from 2 to
// 36, so every number field reads back its own text.
string number2string(uint32_t value, unsigned base);
void number2string(uint32_t value, unsigned base, ShortText& out);
string integer2string(int32_t value);
void integer2string(int32_t value, ShortText& out);
string u64Text(uint64_t value);
bool numPairLess(uint32_t const* a, uint32_t const* b);

// 1000 -> "1k", 2000000 -> "2M", 1500 -> "1500".
string suffixedNumberText(uint32_t value);
void suffixedNumberText(uint32_t value, ShortText& out);
string suffixedNumber64Text(uint64_t value);
void suffixedNumber64Text(uint64_t value, ShortText& out);
// Decimal with an optional k/K (x1000) or m/M (x1000000); must fit 32 bits.
bool parseSuffixedNumber(string const& text, uint32_t& out);
// Decimal with an optional last K, M or G (either case); must fit 64 bits.
bool parseSuffixedNumber64(string const& text, uint64_t& out);

// Decimal places of a divisor: 1 for 10, 2 for 100; 0 for 1 or less.
unsigned decimalPlaces(uint32_t divisor);
// value / divisor with exactly decimalPlaces(divisor) fraction digits; -5
// over 10 is "-0.5".
string fixedPointText(int32_t value, uint32_t divisor);
// A signed decimal number times the unit, with a fraction after '.' when the
// unit is above 1; fraction digits beyond the unit's precision are ignored
// unread. Blanks may lead. A leading '-' makes the result negative also for a
// whole part of 0. Without whole digits the text must be empty (0) or start
// with the '.'. The result must fit 32 bits signed.
bool parseFixedPoint(string const& text, int32_t& out, uint32_t unit);
// A non-negative fixed-point number of seconds times the unit, or
// "[Nd ]H:M:S" with S a fixed-point number of seconds; must fit 32 bits.
bool parseDuration(string const& text, uint32_t& out, uint32_t unit);

// "HH:MM:SS", "Nd HH:MM:SS", with ".fraction" of count mod divisor.
string durationText(uint32_t count, uint32_t divisor);
string timeIntervalDescription(uint32_t min, uint32_t max, uint32_t divisor);

string bytes2string(uint32_t n);
void bytes2string(uint32_t n, ShortText& out);
string kibibytesText(uint32_t n);
void kibibytesText(uint32_t n, ShortText& out);
string bytes64Text(uint64_t n);
void bytes64Text(uint64_t n, ShortText& out);
string byteRate2string(char const* lead, uint32_t n);
string bitRateText(uint32_t n);
void bitRateText(uint32_t n, ShortText& out);
string bitRate64Text(uint64_t n);
void bitRate64Text(uint64_t n, ShortText& out);
string groupedBitRateText(int64_t v);
void groupedBitRateText(int64_t v, ShortText& out);
string groupedNumberText(uint32_t v);
void groupedNumberText(uint32_t v, ShortText& out);

// The order in which people read names: embedded numbers compare by value
// (eth2 before eth10); see numtext.cpp. A strict weak order.
bool naturalLess(string const& a, string const& b);
bool naturalLess(char const* a, uint32_t la, char const* b, uint32_t lb);
// A sort key for the natural order: sortKeyLess(key(a), key(b)) ==
// naturalLess(a, b). A table keeps one per row so a sort compares bytes
// instead of parsing digit runs on every comparison.
string naturalKey(char const* text, uint32_t length);
inline string naturalKey(string const& text) { return naturalKey(text.c_str(), text.size()); }
// The same into key, whose block is reused: a sort makes one per row.
void naturalKeyInto(char const* text, uint32_t length, string& key);
// Four bytes, most significant first: as sort keys they order as the numbers.
string bigEndianKey(uint32_t v);
inline bool sortKeyLess(string const& a, string const& b)
{
    uint32_t n = a.size() < b.size() ? a.size() : b.size();
    int c = memcmp(a.c_str(), b.c_str(), n);
    return c ? c < 0 : a.size() < b.size();
}

// "6.48", "7.1rc3", "6.49.2", "6.48test" as major<<24 | minor<<16 | kind<<8 |
// test<<7 | release; 0 for anything else.
uint32_t parseVersion(string const& text);
