/*
 * Turns stored numbers, pairs of numbers and lists of numbers or ranges into text and back; the
 * factory functions at the end choose a class and its settings. The value pointer must point at
 * the type that the chosen class reads, since nothing checks it. Except in the counted lists,
 * fromString does not test the min and max bounds, so a caller that needs them asks isValid first.
 * The single-number classes take their order and sort keys from ANumberConvertor, while pairs and
 * lists bring their own less. Settings are constant after construction, and parsing keeps no state
 * between calls.
 */
#include "core/convert/number.h"

#include <limits.h>
#include <stdio.h>

#include "core/convert/numtext.h"
#include "core/convert/convert_private.h"
#include "core/enum.h"

// Formats into a fixed buffer of 160 bytes, so a result longer than 159 characters is cut. As with
// printf, the arguments must match the format, hence the casts of bounds to int or long long at
// the calls.
string formatText(char const* format, ...)
{
    char text[160];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

namespace {

// Returns either a literal or scratch itself, so the caller's buffer must live as long as the
// result is used. A base without a name of its own is spelled out: 8 gives "8 base".
char const* baseName(unsigned base, char* scratch, size_t size)
{
    switch (base) {
    case 10:
        return "decimal";
    case 16:
        return "hexadecimal";
    case 2:
        return "binary";
    }
    snprintf(scratch, size, "%d base", int(base));
    return scratch;
}

// Groups values by inclusive upper limits: 1000 falls under 1000, 1001 under 1000000, and a value
// above 1000000000 has no category number. magnitudeCaption tests the same limits, and the two
// must change together or a caption would name the wrong group.
unsigned magnitudeCategory(uint64_t v)
{
    if (v <= 1000)
        return 1000;
    if (v <= 1000000)
        return 1000000;
    if (v <= 1000000000)
        return 1000000000;
    return IConvertor::kNoCategory;
}

// Takes the value and not its category. "10G" covers the whole group above 1000000000, so
// 20000000000 gets that caption too.
string magnitudeCaption(uint64_t v)
{
    if (v <= 1000)
        return "1k";
    if (v <= 1000000)
        return "1M";
    if (v <= 1000000000)
        return "1G";
    return "10G";
}

// Finds the first power of ten from 10 to 10000 that is not below v: 250 gives 1000, while zero
// and negative values give 10. The 64-bit parameter lets int32_t and uint32_t callers both pass
// their value unchanged.
unsigned tensCategory(int64_t v)
{
    for (int64_t c = 10; c <= 10000; c *= 10) {
        if (v <= c)
            return unsigned(c);
    }
    return IConvertor::kNoCategory;
}

// The category is its own upper limit, so its number serves as the caption; only the group above
// 10000 needs words.
string tensCaption(unsigned category)
{
    return category == IConvertor::kNoCategory ? string("more than 10000") : u64Text(category);
}

// A number held as T in the value, a 64-bit one bytewise: the order and the
// sort keys every number convertor shares. Signed types compare as signed,
// so a negative rate sorts below zero.
template <class T, class Base = IConvertor> class ANumberConvertor : public Base {
public:
    // The branch is settled at compile time, so u64At is used for 8-byte types only. The cast to T
    // gives an int64_t its sign back.
    static T numberAt(void const* value)
    {
        if constexpr (sizeof(T) == 8)
            return T(u64At(value));
        else
            return valueAt<T>(value);
    }
    bool less(void const* a, void const* b) override { return numberAt(a) < numberAt(b); }
    // Builds the key from the same numberAt value that less compares. Returns true for every
    // value, as there is no number without a key.
    bool sortKey(void const* value, string& key) override
    {
        numberKeyInto(numberAt(value), key);
        return true;
    }
    bool sortNumber(void const* value, uint64_t& key) override
    {
        key = numberKey(numberAt(value));
        return true;
    }
};

// A signed 32-bit number with two marked values: def, which setDefault stores and isSet treats as
// not set, and special, which clear stores. INT_MAX passed as special means that min plays that
// role.
class IntegerConvertor : public ANumberConvertor<int32_t> {
public:
    IntegerConvertor(int min, int max, int def, int special)
        : min(min), max(max), def(def), special(special == INT_MAX ? min : special)
    {
    }

    string toString(void const* value) override { return shown(value).str(); }
    void toStringInto(void const* value, string& text) override { shown(value).copyTo(text); }
    // Both toString forms go through here. A special value outside the range is shown as the
    // nearest bound: with range 1 to 10 and special 0, a stored 0 reads "1". Other values out of
    // range are shown as they are.
    ShortText shown(void const* value)
    {
        int32_t v = valueAt<int32_t>(value);
        if (v == special)
            v = v < min ? min : v > max ? max : v;
        ShortText text;
        integer2string(v, text);
        return text;
    }
    // The empty text stands for 0.
    bool read(string const& text, int32_t& out)
    {
        // v starts at 0 for the empty text, which bypasses the parser. out is written on success
        // only, so fromString keeps the old value after a bad text.
        int64_t v = 0;
        if (!text.empty() && !parseSignedText(text, INT32_MIN, INT32_MAX, v))
            return false;
        out = int32_t(v);
        return true;
    }
    void fromString(void* value, string const& text) override { read(text, valueAt<int32_t>(value)); }
    // The bounds are tested here and not in read, so fromString can store a number that is not
    // valid. The empty text counts as 0 and is valid only when 0 lies in the range.
    bool isValid(string const& text) override
    {
        int32_t v;
        return read(text, v) && v >= min && v <= max;
    }
    bool isSet(void const* value) override { return valueAt<int32_t>(value) != def; }
    void clear(void* value) override { valueAt<int32_t>(value) = special; }
    void setDefault(void* value) override { valueAt<int32_t>(value) = def; }
    string getDescription() override
    {
        if (min == INT_MIN && max == INT_MAX)
            return "integer";
        // The wording excludes the number it names, hence min - 1: a minimum of 1 gives "integer
        // greater than 0".
        if (max == INT_MAX)
            return formatText("integer greater than %d", int(int64_t(min) - 1));
        return formatText("ingeger in range [%d;%d]", min, max);
    }
    unsigned getCategory(void const* value) override { return tensCategory(valueAt<int32_t>(value)); }
    string getCategoryText(void const* value) override { return tensCaption(getCategory(value)); }

private:
    int const min, max, def, special;
};

// An unsigned 32-bit number in a chosen base. clear stores special but isSet compares with def, so
// a cleared value still counts as set when the two differ.
class NumberConvertor : public ANumberConvertor<uint32_t> {
public:
    NumberConvertor(unsigned base, uint32_t min, uint32_t max, uint32_t def, uint32_t special)
        : base(base), min(min), max(max), def(def), special(special)
    {
    }

    string toString(void const* value) override { return shown(value).str(); }
    void toStringInto(void const* value, string& text) override { shown(value).copyTo(text); }
    ShortText shown(void const* value)
    {
        uint32_t v = valueAt<uint32_t>(value);
        // special gives way to min only when it lies outside the range: with range 1 to 100, a
        // stored special of 0 is shown as 1, but a special of 50 is shown as 50.
        if (v == special && (v < min || v > max))
            v = min;
        ShortText text;
        number2string(v, base, text);
        return text;
    }
    void fromString(void* value, string const& text) override
    {
        parseU32Text(text, base, valueAt<uint32_t>(value));
    }
    bool isValid(string const& text) override
    {
        uint32_t v;
        // The order matters: v has no value until the parse succeeds, and && keeps the comparisons
        // from running before that.
        return parseU32Text(text, base, v) && v >= min && v <= max;
    }
    bool isSet(void const* value) override { return valueAt<uint32_t>(value) != def; }
    void clear(void* value) override { valueAt<uint32_t>(value) = special; }
    void setDefault(void* value) override { valueAt<uint32_t>(value) = def; }
    string getDescription() override
    {
        char scratch[16];
        // name may point into scratch, which therefore has to stay in scope until formatText has
        // used it.
        char const* name = baseName(base, scratch, sizeof scratch);
        if (min == 0 && max == UINT32_MAX)
            return formatText("%s number", name);
        if (max == UINT32_MAX)
            return formatText("%s number greater than %d", name, int(min - 1));
        return formatText("%s number in range [%d;%d]", name, int(min), int(max));
    }
    unsigned getCategory(void const* value) override { return tensCategory(valueAt<uint32_t>(value)); }
    string getCategoryText(void const* value) override { return tensCaption(getCategory(value)); }

private:
    unsigned const base;
    uint32_t const min, max, def, special;
};

// An unsigned 32-bit number in the form that suffixedNumberText writes and parseSuffixedNumber
// reads. Zero is the unset value whatever min is, so a range that starts at 1 still clears to 0.
class UnsignedConvertor : public ANumberConvertor<uint32_t> {
public:
    UnsignedConvertor(uint32_t min, uint32_t max) : min(min), max(max) {}

    string toString(void const* value) override { return suffixedNumberText(valueAt<uint32_t>(value)); }
    void toStringInto(void const* value, string& text) override
    {
        ShortText shown;
        suffixedNumberText(valueAt<uint32_t>(value), shown);
        shown.copyTo(text);
    }
    void fromString(void* value, string const& text) override
    {
        parseSuffixedNumber(text, valueAt<uint32_t>(value));
    }
    bool isValid(string const& text) override
    {
        uint32_t v;
        return parseSuffixedNumber(text, v) && v >= min && v <= max;
    }
    bool isSet(void const* value) override { return valueAt<uint32_t>(value) != 0; }
    void clear(void* value) override { valueAt<uint32_t>(value) = 0; }
    string getDescription() override
    {
        if (min == 0 && max == UINT32_MAX)
            return "number";
        if (max == UINT32_MAX)
            return formatText("number greater than %d", int(min - 1));
        return formatText("number in range [%d;%d]", int(min), int(max));
    }
    unsigned getCategory(void const* value) override { return magnitudeCategory(valueAt<uint32_t>(value)); }
    string getCategoryText(void const* value) override { return magnitudeCaption(valueAt<uint32_t>(value)); }

private:
    uint32_t const min, max;
};

// Shared by both 64-bit number classes. The full range has to be tested first: it also has the
// highest maximum, and min - 1 would wrap for a minimum of 0.
string range64Description(uint64_t min, uint64_t max)
{
    if (min == 0 && max == UINT64_MAX)
        return "number";
    if (max == UINT64_MAX)
        return formatText("number greater than %lld", (long long)(min - 1));
    return formatText("number in range [%lld;%lld]", (long long)min, (long long)max);
}

class Unsigned64Convertor : public ANumberConvertor<uint64_t> {
public:
    Unsigned64Convertor(uint64_t min, uint64_t max) : min(min), max(max) {}

    string toString(void const* value) override { return suffixedNumber64Text(u64At(value)); }
    void toStringInto(void const* value, string& text) override
    {
        ShortText shown;
        suffixedNumber64Text(u64At(value), shown);
        shown.copyTo(text);
    }
    void fromString(void* value, string const& text) override
    {
        // Parses into a local because the stored value is written through setU64At and not through
        // a uint64_t reference; a failed parse leaves the stored value alone.
        uint64_t v;
        if (parseSuffixedNumber64(text, v))
            setU64At(value, v);
    }
    bool isValid(string const& text) override
    {
        uint64_t v;
        return parseSuffixedNumber64(text, v) && v >= min && v <= max;
    }
    bool isSet(void const* value) override { return u64At(value) != 0; }
    void clear(void* value) override { setU64At(value, 0); }
    string getDescription() override { return range64Description(min, max); }
    unsigned getCategory(void const* value) override { return magnitudeCategory(u64At(value)); }
    string getCategoryText(void const* value) override { return magnitudeCaption(u64At(value)); }

private:
    uint64_t const min, max;
};

// Plain decimal 64-bit numbers, without suffixes. special has two uses that belong together: clear
// stores it and isSet compares with it, so a cleared value counts as not set.
class Number64Convertor : public ANumberConvertor<uint64_t> {
public:
    Number64Convertor(uint64_t min, uint64_t max, uint64_t special) : min(min), max(max), special(special) {}

    string toString(void const* value) override { return shown(value).str(); }
    void toStringInto(void const* value, string& text) override { shown(value).copyTo(text); }
    ShortText shown(void const* value)
    {
        uint64_t v = u64At(value);
        // A special inside the range is an ordinary number and is shown as such; outside the
        // range, min is shown in its place.
        if (v == special && (v < min || v > max))
            v = min;
        ShortText text;
        text.addNumber(v);
        return text;
    }
    void fromString(void* value, string const& text) override
    {
        uint64_t v;
        if (parseUnsignedText(text, 10, UINT64_MAX, v))
            setU64At(value, v);
    }
    bool isValid(string const& text) override
    {
        uint64_t v;
        return parseUnsignedText(text, 10, UINT64_MAX, v) && v >= min && v <= max;
    }
    bool isSet(void const* value) override { return u64At(value) != special; }
    void clear(void* value) override { setU64At(value, special); }
    string getDescription() override { return range64Description(min, max); }

private:
    uint64_t const min, max, special;
};

// A decimal fraction held as an int32_t. The same divisor goes to the text and the parse helper,
// so both use one scale, and min and max are compared with the parsed integer, in the units of the
// stored value and not of the text.
class FixedPointConvertor : public ANumberConvertor<int32_t> {
public:
    FixedPointConvertor(uint32_t divisor, int min, int max, bool trimZeros)
        : divisor(divisor), min(min), max(max), trimZeros(trimZeros)
    {
    }

    string toString(void const* value) override
    {
        string text = fixedPointText(valueAt<int32_t>(value), divisor);
        // Trims only a text with a decimal point, since "100" must keep its zeros. "1.50" becomes
        // "1.5", and "2.00" loses both zeros and then the bare point to become "2".
        if (trimZeros && text.find('.') != string::npos) {
            uint32_t n = text.size();
            while (n && text[n - 1] == '0')
                --n;
            if (n && text[n - 1] == '.')
                --n;
            text.resize(n);
        }
        return text;
    }
    void fromString(void* value, string const& text) override
    {
        parseFixedPoint(text, valueAt<int32_t>(value), divisor);
    }
    bool isValid(string const& text) override
    {
        int32_t v;
        return parseFixedPoint(text, v, divisor) && v >= min && v <= max;
    }
    bool isSet(void const* value) override { return valueAt<int32_t>(value) != 0; }
    void clear(void* value) override { valueAt<int32_t>(value) = 0; }
    string getDescription() override { return "fixed point decimal"; }

private:
    uint32_t const divisor;
    int const min, max;
    bool const trimZeros;
};

// Supplies only the text and isSet; what it does not override, parsing included, is left to
// ShownConvertor.
class GroupedNumberConvertor : public ANumberConvertor<uint32_t, ShownConvertor> {
public:
    string toString(void const* value) override { return groupedNumberText(valueAt<uint32_t>(value)); }
    void toStringInto(void const* value, string& text) override
    {
        ShortText shown;
        groupedNumberText(valueAt<uint32_t>(value), shown);
        shown.copyTo(text);
    }
    bool isSet(void const* value) override { return valueAt<uint32_t>(value) != 0; }
    string getDescription() override { return "decimal"; }
};

// A pair of unsigned numbers, first and last, written with '-' between them. The pair from min to
// max stands for no restriction: clear stores it and isSet is false for it.
class RangeConvertor : public IConvertor {
public:
    RangeConvertor(unsigned base, uint32_t min, uint32_t max, bool suffixed)
        : base(base), min(min), max(max), suffixed(suffixed)
    {
    }

    // number and readNumber must choose by suffixed in the same way, or a range could not read
    // back its own text. base has no effect when suffixed is true.
    string number(uint32_t v) { return suffixed ? suffixedNumberText(v) : number2string(v, base); }
    bool readNumber(string const& text, uint32_t& out)
    {
        return suffixed ? parseSuffixedNumber(text, out) : parseU32Text(text, base, out);
    }
    bool read(string const& text, NumberPair& out)
    {
        // readPair does the splitting and calls readNumber for the ends. '-' can serve as the
        // separator because the numbers carry no sign.
        return readPair(
            text, "-", [this](string const& t, uint32_t& v) { return readNumber(t, v); }, out.first,
            out.second);
    }

    string toString(void const* value) override
    {
        NumberPair const& p = valueAt<NumberPair>(value);
        // Equal ends are written once: in plain decimal, 5 and 5 give "5", while 5 and 9 give
        // "5-9".
        return p.first == p.second ? number(p.first) : number(p.first) + "-" + number(p.second);
    }
    void fromString(void* value, string const& text) override
    {
        // Reads into a local pair, so a text whose second number is bad does not leave half a
        // range in the value.
        NumberPair p;
        if (read(text, p))
            valueAt<NumberPair>(value) = p;
    }
    bool isValid(string const& text) override
    {
        NumberPair p;
        // A max of 0 means that there is no upper limit, so p.second is compared with max only
        // when max is set.
        if (!read(text, p) || p.first < min || (max != 0 && p.second > max))
            return false;
        // The ends must be in order, with one exception: without an upper limit, a second number
        // of 0 is accepted after any first one, as in "7-0".
        return p.first <= p.second || (p.second == 0 && max == 0);
    }
    bool isSet(void const* value) override
    {
        NumberPair const& p = valueAt<NumberPair>(value);
        return p.first != min || p.second != max;
    }
    void clear(void* value) override { valueAt<NumberPair>(value) = NumberPair {min, max}; }
    string getDescription() override
    {
        if (min == 0 && max == UINT32_MAX)
            return "range";
        if (max == UINT32_MAX)
            return formatText("range greater than %d", int(min - 1));
        return formatText("range in [%d;%d]", int(min), int(max));
    }
    bool less(void const* a, void const* b) override
    {
        return numPairLess(&valueAt<NumberPair>(a).first, &valueAt<NumberPair>(b).first);
    }

private:
    unsigned const base;
    uint32_t const min, max;
    bool const suffixed;
};

// The layout of a signed range value. Stored values are accessed directly as this struct, so its
// fields and their order are part of the value format.
struct IntPair {
    int32_t first, second;
};

// The signed kind of range, with ".." between the ends because '-' is needed as a sign: "-5..-1".
class IntegerRangeConvertor : public IConvertor {
public:
    IntegerRangeConvertor(int min, int max) : min(min), max(max) {}

    static bool readOne(string const& text, int32_t& out)
    {
        int64_t v;
        if (!parseSignedText(text, INT32_MIN, INT32_MAX, v))
            return false;
        out = int32_t(v);
        return true;
    }
    static bool read(string const& text, IntPair& out)
    {
        return readPair(text, "..", readOne, out.first, out.second);
    }

    string toString(void const* value) override
    {
        IntPair const& p = valueAt<IntPair>(value);
        return p.first == p.second ? integer2string(p.first)
                                   : integer2string(p.first) + ".." + integer2string(p.second);
    }
    void fromString(void* value, string const& text) override
    {
        // A bad text stores 0 and 0 here, unlike RangeConvertor, which keeps the old pair. The
        // reset after a failure is needed because read may already have filled one end.
        IntPair p {0, 0};
        if (!read(text, p))
            p = IntPair {0, 0};
        valueAt<IntPair>(value) = p;
    }
    bool isValid(string const& text) override
    {
        IntPair p;
        // With the ends in order, testing first against min and second against max is enough to
        // keep both inside the range.
        return read(text, p) && p.first <= p.second && p.first >= min && p.second <= max;
    }
    bool isSet(void const* value) override
    {
        IntPair const& p = valueAt<IntPair>(value);
        return p.first != min || p.second != max;
    }
    void clear(void* value) override { valueAt<IntPair>(value) = IntPair {min, max}; }
    string getDescription() override
    {
        if (min == INT_MIN && max == INT_MAX)
            return "range";
        if (max == INT_MAX)
            return formatText("range greater than %d", int(int64_t(min) - 1));
        return formatText("range in [%d;%d]", min, max);
    }
    bool less(void const* a, void const* b) override
    {
        IntPair const& x = valueAt<IntPair>(a);
        IntPair const& y = valueAt<IntPair>(b);
        return x.first < y.first || (x.first == y.first && x.second < y.second);
    }

private:
    int const min, max;
};

// Signed lists use this type as well, with negative numbers in two's complement: -1 is held as
// 0xFFFFFFFF.
typedef vector<uint32_t> Numbers;

// text is a callable that turns one stored word into a string, which lets signed and unsigned
// lists share the joining.
template <class Text> string joinNumbers(Numbers const& list, Text text)
{
    string out;
    for (size_t i = 0; i < list.size(); ++i) {
        string item = text(list[i]);
        // Makes room for a comma and the item before either is appended.
        out.reserveGrowing(out.size() + 1 + item.size());
        if (i)
            out += ",";
        out += item;
    }
    return out;
}

// Space and tab only; a line break is not skipped between entries.
bool isBlank(char c) { return c == ' ' || c == '\t'; }

// May stop at the end of the text, so a caller has to compare pos with the size before it indexes.
void skipBlanks(string const& text, uint32_t& pos)
{
    while (pos < text.size() && isBlank(text[pos]))
        ++pos;
}

// "a, b ,c": numbers in base within [min, max] (signed kinds in two's
// complement), separated by ',' with optional blanks around; a trailing ','
// ends the list. The empty text (or blanks) is the empty list.
template <class Reader> bool readList(string const& text, Reader readOne, Numbers& out)
{
    // Numbers read before a failure stay in out, so a caller that must not keep them clears the
    // list itself. readOne has to move pos past the number it takes.
    out.clear();
    uint32_t pos = 0;
    skipBlanks(text, pos);
    while (pos < text.size()) {
        uint32_t v;
        if (!readOne(text, pos, v))
            return false;
        out.push_back(v);
        skipBlanks(text, pos);
        if (pos == text.size())
            break;
        if (text[pos] != ',')
            return false;
        // With nothing but blanks after the comma, the loop condition ends the list, so "1,2,"
        // gives two numbers.
        ++pos;
        skipBlanks(text, pos);
    }
    return true;
}

// A list of unsigned numbers with bounds but no limit on the count. The empty list is the unset
// value, and the empty text is valid for it.
class NumberListConvertor : public IConvertor {
public:
    NumberListConvertor(unsigned base, uint32_t min, uint32_t max) : base(base), min(min), max(max) {}

    bool read(string const& text, Numbers& out)
    {
        unsigned b = base;
        return readList(
            text,
            [b](string const& t, uint32_t& pos, uint32_t& v) {
                uint64_t x;
                if (!readUnsigned(t, pos, b, UINT32_MAX, x))
                    return false;
                v = uint32_t(x);
                return true;
            },
            out);
    }
    string toString(void const* value) override
    {
        return joinNumbers(valueAt<Numbers>(value), [this](uint32_t v) { return number2string(v, base); });
    }
    void fromString(void* value, string const& text) override
    {
        Numbers& list = valueAt<Numbers>(value);
        // read fills the stored list directly, so the numbers before a fault have to be removed
        // again.
        if (!read(text, list))
            list.clear();
    }
    bool isValid(string const& text) override
    {
        Numbers list;
        if (!read(text, list))
            return false;
        // read limits the numbers to 32 bits only; min and max apply here, so fromString also
        // stores numbers outside them.
        for (uint32_t v : list) {
            if (v < min || v > max)
                return false;
        }
        return true;
    }
    bool isSet(void const* value) override { return !valueAt<Numbers>(value).empty(); }
    void clear(void* value) override { valueAt<Numbers>(value).clear(); }
    string getDescription() override { return "list of numbers"; }
    // The even positions only: such lists hold (value, mask) pairs.
    bool less(void const* a, void const* b) override
    {
        Numbers const& x = valueAt<Numbers>(a);
        Numbers const& y = valueAt<Numbers>(b);
        size_t n = x.size() < y.size() ? x.size() : y.size();
        // Steps over the odd positions: {1, 255} and {1, 0} differ only in the mask, so neither is
        // less than the other.
        for (size_t i = 0; i < n; i += 2) {
            if (x[i] != y[i])
                return x[i] < y[i];
        }
        return x.size() < y.size();
    }

private:
    unsigned const base;
    uint32_t const min, max;
};

// Unsigned or signed lists with a count limit. A signed number is written as
// '-' and its magnitude in the base, so every base reads back its own text.
class CountedListConvertor : public IConvertor {
public:
    // The bounds are int64_t so that one class can hold those of int lists as well as those of
    // uint32_t lists, up to 4294967295.
    CountedListConvertor(
        bool isSigned, uint32_t minCount, uint32_t maxCount, unsigned base, int64_t min, int64_t max)
        : isSigned(isSigned), minCount(minCount), maxCount(maxCount), base(base), min(min), max(max)
    {
    }

    // Gives a stored word its numeric meaning: 0xFFFFFFFF is -1 in a signed list and 4294967295 in
    // an unsigned one.
    int64_t numberOf(uint32_t v) const { return isSigned ? int64_t(int32_t(v)) : int64_t(v); }
    string textOf(uint32_t v) const
    {
        int64_t n = numberOf(v);
        // Negates in uint64_t, where wrapping is defined. The lowest value, -2147483648, becomes
        // 2147483648, which fits uint32_t but not int32_t.
        if (n < 0)
            return "-" + number2string(uint32_t(uint64_t(0) - uint64_t(n)), base);
        return number2string(uint32_t(n), base);
    }
    // Keeps the numbers read up to a failure.
    bool read(string const& text, Numbers& out) const
    {
        out.clear();
        uint32_t pos = 0;
        skipBlanks(text, pos);
        // Blank text fails even when minCount is 0. As out is already cleared, fromString still
        // turns such a text into an empty list.
        if (pos == text.size())
            return false;
        for (;;) {
            bool negative = false;
            // A sign is taken in signed lists only and must stand directly before the number,
            // since no blanks are skipped after it.
            if (isSigned && pos < text.size() && (text[pos] == '-' || text[pos] == '+'))
                negative = text[pos++] == '-';
            uint64_t magnitude;
            // The signed limit is 2147483648 so that "-2147483648" can be read. The same number
            // without '-' passes here but fails the test against max, which comes from an int.
            if (!readUnsigned(text, pos, base, isSigned ? uint64_t(1) << 31 : UINT32_MAX, magnitude))
                return false;
            int64_t n = negative ? -int64_t(magnitude) : int64_t(magnitude);
            if (n < min || n > max)
                return false;
            // Stores the two's complement word, which numberOf turns back into the number.
            out.push_back(uint32_t(n));
            skipBlanks(text, pos);
            if (pos == text.size())
                break;
            // Something must follow the comma: the loop goes back to reading a number, so a
            // trailing ',' does not end the list as it does in readList.
            if (text[pos++] != ',')
                return false;
            skipBlanks(text, pos);
        }
        // The count is tested after the whole text is read. fromString ignores the result, so it
        // keeps a list that has too few or too many numbers.
        return out.size() >= minCount && out.size() <= maxCount;
    }

    string toString(void const* value) override
    {
        return joinNumbers(valueAt<Numbers>(value), [this](uint32_t v) { return textOf(v); });
    }
    void fromString(void* value, string const& text) override { read(text, valueAt<Numbers>(value)); }
    bool isValid(string const& text) override
    {
        Numbers scratch;
        return read(text, scratch);
    }
    bool isSet(void const* value) override { return !valueAt<Numbers>(value).empty(); }
    void clear(void* value) override { valueAt<Numbers>(value).clear(); }
    string getDescription() override
    {
        // The format is built in two steps: the sign of the list chooses %d or %u, which is put
        // into fmt, and formatText then fills in the bounds. They are narrowed to int because both
        // formats take 32-bit arguments.
        char const* u = isSigned ? "%d" : "%u";
        int64_t lowest = isSigned ? INT32_MIN : 0, highest = isSigned ? INT32_MAX : UINT32_MAX;
        string head = "list of numbers";
        char fmt[64];
        // The full range adds no words about bounds, and testing it first keeps it out of the
        // "greater than" case.
        if (min == lowest && max == highest) {
        } else if (max == highest) {
            snprintf(fmt, sizeof fmt, " greater than %s", u);
            head += formatText(fmt, int(min - 1));
        } else {
            snprintf(fmt, sizeof fmt, " in range [%s;%s]", u, u);
            head += formatText(fmt, int(min), int(max));
        }
        // The parts join into one sentence: bounds 1 to 10 and counts 1 to 4 give "list of numbers
        // in range [1;10] with at least 1 and at most 4 elements".
        if (minCount != 0 || maxCount != UINT32_MAX) {
            head += " with";
            if (minCount != 0)
                head += formatText(" at least %u", minCount);
            if (minCount != 0 && maxCount != UINT32_MAX)
                head += " and";
            if (maxCount != UINT32_MAX)
                head += formatText(" at most %u", maxCount);
            head += " elements";
        }
        return head;
    }
    bool less(void const* a, void const* b) override
    {
        Numbers const& x = valueAt<Numbers>(a);
        Numbers const& y = valueAt<Numbers>(b);
        size_t n = x.size() < y.size() ? x.size() : y.size();
        for (size_t i = 0; i < n; ++i) {
            // Equality can be tested on the raw words, but the order needs numberOf, or -1 would
            // sort above 1 in a signed list.
            if (x[i] != y[i])
                return numberOf(x[i]) < numberOf(y[i]);
        }
        return x.size() < y.size();
    }

private:
    bool const isSigned;
    uint32_t const minCount, maxCount;
    unsigned const base;
    int64_t const min, max;
};

// Ranges held as two parallel vectors, first and last, where an entry may also be a name from an
// optional enum. Two different defaults describe a range that counts as not set; two equal ones
// mean that there is no default and the empty list is the unset value.
class RangeListConvertor : public IConvertor {
public:
    RangeListConvertor(
        unsigned base, uint32_t min, uint32_t max, uint32_t defaultFirst, uint32_t defaultLast, IEnum* names)
        : base(base), min(min), max(max), defaultFirst(defaultFirst), defaultLast(defaultLast), names(names)
    {
    }

    bool read(string const& text, RangeList& out)
    {
        out.first.clear();
        out.last.clear();
        vector<unsigned> ids;
        vector<string> idNames;
        // The names are fetched anew for each text, so the parser follows the enum as it is now.
        // ids and idNames stay parallel, even for an empty name, which the search below skips.
        if (names) {
            names->getValues(ids);
            for (unsigned id : ids) {
                string name;
                names->lookup(id, &name);
                idNames.push_back(name);
            }
        }
        uint32_t const n = text.size();
        uint32_t pos = 0;
        for (;;) {
            skipBlanks(text, pos);
            if (pos == n)
                return true;  // empty text, or only blanks after ','
            bool named = false;
            // Names are tried before numbers, so a name that begins with a digit is still
            // recognised.
            for (size_t i = 0; i < ids.size() && !named; ++i) {
                string const& name = idNames[i];
                uint32_t end = pos + name.size();
                // The length is checked before the comparison, and the name has to end at a blank,
                // a comma or the end of the text. With the name "any", the text "anyone" therefore
                // does not match.
                if (!name.empty() && end <= n && text.compare(pos, name.size(), name) == 0 &&
                    (end == n || text[end] == ',' || isBlank(text[end]))) {
                    out.first.push_back(ids[i]);
                    out.last.push_back(ids[i]);
                    pos = end;
                    named = true;
                }
            }
            if (named) {
                skipBlanks(text, pos);
                if (pos == n)
                    return true;
                // A named entry is complete in itself: '-' after a name fails, so a name cannot
                // start a range.
                if (text[pos++] != ',')
                    return false;
                continue;
            }
            uint64_t first;
            if (!readUnsigned(text, pos, base, UINT32_MAX, first))
                return false;
            // last begins as a copy of first, which covers a single number and also a '-' at the
            // very end: "5-" reads as 5 to 5. If more text follows the '-', it must be a number
            // not below first.
            uint64_t last = first;
            skipBlanks(text, pos);
            if (pos < n && text[pos] == '-') {
                ++pos;
                skipBlanks(text, pos);
                if (pos < n) {
                    if (!readUnsigned(text, pos, base, UINT32_MAX, last) || last < first)
                        return false;
                    skipBlanks(text, pos);
                }
            }
            out.first.push_back(uint32_t(first));
            out.last.push_back(uint32_t(last));
            if (pos == n)
                return true;
            if (text[pos++] != ',')
                return false;
        }
    }

    string toString(void const* value) override
    {
        RangeList const& r = valueAt<RangeList>(value);
        string text;
        for (size_t i = 0; i < r.first.size(); ++i) {
            string item;
            // An entry is written as a number when there is no enum, when the look-up fails or
            // when the name found is empty.
            if (!names || !names->lookup(r.first[i], &item) || item.empty()) {
                item = number2string(r.first[i], base);
                // last may be shorter than first in a stored value, so its size is checked; an
                // entry without an end is written as its start alone.
                if (i < r.last.size() && r.last[i] != r.first[i])
                    item += "-" + number2string(r.last[i], base);
            }
            text.reserveGrowing(text.size() + 1 + item.size());
            if (i)
                text += ",";
            text += item;
        }
        return text;
    }
    void fromString(void* value, string const& text) override
    {
        RangeList& r = valueAt<RangeList>(value);
        // read may fail after it has stored some ranges, so both vectors are emptied together to
        // keep them parallel.
        if (!read(text, r)) {
            r.first.clear();
            r.last.clear();
        }
    }
    bool isValid(string const& text) override
    {
        RangeList r;
        if (!read(text, r))
            return false;
        for (size_t i = 0; i < r.first.size(); ++i) {
            // read adds to both vectors at once, so last[i] exists for each i here. The numbers
            // behind names have to meet the bounds too.
            if (r.first[i] < min || r.first[i] > max || r.last[i] < min || r.last[i] > max)
                return false;
        }
        return true;
    }
    bool isSet(void const* value) override
    {
        RangeList const& r = valueAt<RangeList>(value);
        // Two or more ranges cannot be the default, which is a single one.
        if (r.first.size() >= 2)
            return true;
        if (r.first.size() != 1 || r.last.empty())
            return false;
        // With equal defaults there is no default range, so any single range counts as set. With
        // defaults 1 and 10, only the single range 1 to 10 counts as not set.
        return defaultFirst == defaultLast || r.first[0] != defaultFirst || r.last[0] != defaultLast;
    }
    void clear(void* value) override
    {
        RangeList& r = valueAt<RangeList>(value);
        r.first.clear();
        r.last.clear();
        // Adds the default range only where one exists, which matches isSet: after clear the value
        // counts as not set in both cases.
        if (defaultFirst != defaultLast) {
            r.first.push_back(defaultFirst);
            r.last.push_back(defaultLast);
        }
    }
    string getDescription() override { return "list of ranges"; }
    // Texts depend on the names, so the enum's notifier is passed on; without names there is none.
    INotifier* getNotifier() override { return names ? names->getNotifier() : nullptr; }
    // A range without an end orders before one with an end and the same
    // start; two ranges without ends are equal (never less than each other).
    bool less(void const* a, void const* b) override
    {
        RangeList const& x = valueAt<RangeList>(a);
        RangeList const& y = valueAt<RangeList>(b);
        size_t n = x.first.size() < y.first.size() ? x.first.size() : y.first.size();
        for (size_t i = 0; i < n; ++i) {
            if (x.first[i] != y.first[i])
                return x.first[i] < y.first[i];
            // The vectors of a stored value may differ in length, so each end is checked for
            // presence before it is read.
            bool xEnd = i < x.last.size(), yEnd = i < y.last.size();
            if (xEnd != yEnd)
                return !xEnd;
            if (xEnd && x.last[i] != y.last[i])
                return x.last[i] < y.last[i];
        }
        // The ranges at all shared positions are equal here, so the list with fewer ranges comes
        // first.
        return x.first.size() < y.first.size();
    }

private:
    unsigned const base;
    uint32_t const min, max, defaultFirst, defaultLast;
    Reference<IEnum> names;
};

// One class for the byte and bit rate texts: the formatting function is a template argument, so
// each instance is tied to its function at compile time. T must be the type held in the value, as
// it decides how many bytes numberAt reads.
template <class T, void (*text)(T, ShortText&)>
class SizeConvertor : public ANumberConvertor<T, ShownConvertor> {
public:
    explicit SizeConvertor(char const* description) : description(description) {}
    using ANumberConvertor<T, ShownConvertor>::numberAt;
    string toString(void const* value) override
    {
        ShortText shown;
        text(numberAt(value), shown);
        return shown.str();
    }
    void toStringInto(void const* value, string& out) override
    {
        ShortText shown;
        text(numberAt(value), shown);
        shown.copyTo(out);
    }
    bool isSet(void const* value) override { return numberAt(value) != 0; }
    string getDescription() override { return description; }

private:
    // Only the pointer is kept, so the text must outlive the convertor; the factories below pass
    // literals.
    char const* const description;
};

}  // namespace

// Pass INT_MAX as special to have clear store min.
IConvertor* integerConvertor(int min, int max, int defaultValue, int special)
{
    return new IntegerConvertor(min, max, defaultValue, special);
}

IConvertor* numberConvertor(
    unsigned base, uint32_t min, uint32_t max, uint32_t defaultValue, uint32_t special)
{
    return new NumberConvertor(base, min, max, defaultValue, special);
}

IConvertor* unsignedConvertor(uint32_t min, uint32_t max) { return new UnsignedConvertor(min, max); }

// Each bound comes as two 32-bit halves. The high half is widened before the shift, so low 0 and
// high 1 give 4294967296.
IConvertor* unsigned64Convertor(uint32_t minLow, uint32_t minHigh, uint32_t maxLow, uint32_t maxHigh)
{
    return new Unsigned64Convertor(uint64_t(minHigh) << 32 | minLow, uint64_t(maxHigh) << 32 | maxLow);
}

// The halves are joined as in unsigned64Convertor, here for special as well.
IConvertor* number64Convertor(uint32_t minLow, uint32_t minHigh, uint32_t maxLow, uint32_t maxHigh,
    uint32_t specialLow, uint32_t specialHigh)
{
    return new Number64Convertor(uint64_t(minHigh) << 32 | minLow, uint64_t(maxHigh) << 32 | maxLow,
        uint64_t(specialHigh) << 32 | specialLow);
}

IConvertor* fixedPointConvertor(uint32_t divisor, int min, int max, bool trimZeros)
{
    return new FixedPointConvertor(divisor, min, max, trimZeros);
}

IConvertor* groupedNumberConvertor() { return new GroupedNumberConvertor(); }

IConvertor* rangeConvertor(unsigned base, uint32_t min, uint32_t max, bool suffixed)
{
    return new RangeConvertor(base, min, max, suffixed);
}

IConvertor* integerRangeConvertor(int min, int max) { return new IntegerRangeConvertor(min, max); }

IConvertor* numberListConvertor(unsigned base, uint32_t min, uint32_t max)
{
    return new NumberListConvertor(base, min, max);
}

// The uint32_t bounds widen to int64_t without loss, so a maximum of 4294967295 stays positive.
IConvertor* countedNumberListConvertor(
    uint32_t minCount, uint32_t maxCount, unsigned base, uint32_t min, uint32_t max)
{
    return new CountedListConvertor(false, minCount, maxCount, base, min, max);
}

// Here the bounds are int, which is what lets the reader rely on max to refuse 2147483648.
IConvertor* countedIntegerListConvertor(uint32_t minCount, uint32_t maxCount, unsigned base, int min, int max)
{
    return new CountedListConvertor(true, minCount, maxCount, base, min, max);
}

// names may be null, in which case entries are numbers only.
IConvertor* rangeListConvertor(
    unsigned base, uint32_t min, uint32_t max, uint32_t defaultFirst, uint32_t defaultLast, IEnum* names)
{
    return new RangeListConvertor(base, min, max, defaultFirst, defaultLast, names);
}

IConvertor* bytesConvertor() { return new SizeConvertor<uint32_t, bytes2string>("bytes"); }
IConvertor* kibibytesConvertor() { return new SizeConvertor<uint32_t, kibibytesText>("bytes"); }
IConvertor* bytes64Convertor() { return new SizeConvertor<uint64_t, bytes64Text>(""); }
IConvertor* bitRateConvertor() { return new SizeConvertor<uint32_t, bitRateText>("bitrate"); }
IConvertor* bitRate64Convertor() { return new SizeConvertor<uint64_t, bitRate64Text>("bitrate"); }
// The signed type is what makes negative rates sort below zero; the other size convertors read
// unsigned values.
IConvertor* groupedBitRateConvertor() { return new SizeConvertor<int64_t, groupedBitRateText>("bitrate"); }
