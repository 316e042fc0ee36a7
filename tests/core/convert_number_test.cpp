// Number texts, readers and convertors.
#include <gtest/gtest.h>

#include <limits.h>
#include <stdio.h>
#include <string.h>

#include "core/base.h"
#include "core/convert/address.h"
#include "core/convert/convertor.h"
#include "core/convert/number.h"
#include "core/convert/numtext.h"
#include "core/enum.h"

namespace {

// Each row's text is produced while the table is built; the loop below only compares. Rows sit on
// both sides of the points where a text changes its form, such as 999 and 1000 for suffixes or
// 4999 and 5000 for bytes.
TEST(NumberTexts, Table)
{
    // A suffix appears only when nothing is lost: 1500 stays as it is, 1500000 becomes 1500k and
    // 2000000 becomes 2M. G is the largest one used, so 18000000000000000000 is written as
    // 18000000000G. In fixed point the sign has to be handled apart from the whole part, since -5
    // / 10 is 0 and would drop it, and the fraction is padded to the unit's width: 7 in
    // thousandths is 0.007.
    struct {
        string got;
        char const* want;
    } const cases[] = {
        {suffixedNumberText(999), "999"},
        {suffixedNumberText(1000), "1k"},
        {suffixedNumberText(1500), "1500"},
        {suffixedNumberText(1500000), "1500k"},
        {suffixedNumberText(2000000), "2M"},
        {suffixedNumber64Text(3000000000ull), "3G"},
        {suffixedNumber64Text(3500000000ull), "3500M"},
        {suffixedNumber64Text(18000000000000000000ull), "18000000000G"},
        {fixedPointText(-5, 10), "-0.5"},
        {fixedPointText(15, 10), "1.5"},
        {fixedPointText(-15, 10), "-1.5"},
        {fixedPointText(7, 1000), "0.007"},
        {fixedPointText(INT_MIN, 10), "-214748364.8"},
        {number2string(255, 16), "ff"},
        {number2string(5, 2), "101"},
        {number2string(4294967295u, 10), "4294967295"},
        {bytes2string(4999), "4999 B"},
        {bytes2string(5000), "4.9 KiB"},
        {kibibytesText(5000), "4.9 MiB"},
        {bytes64Text(6000000000ull), "5.6 GiB"},
        {byteRate2string(" at ", 0), ""},
        {byteRate2string(" at ", 2047), " at 2047 b"},
        {byteRate2string(" at ", 2100), " at 2.05 kb"},
        {byteRate2string(" at ", 3071), " at 3.00 kb"},
        {byteRate2string(" at ", 3000000), " at 2.86 Mb"},
        {bitRateText(0), "0 bps"},
        {bitRateText(1999), "1999 bps"},
        {bitRateText(2000), "2.0 kbps"},
        {bitRateText(1999999), "1999.9 kbps"},
        {bitRateText(2099999), "2.0 Mbps"},
        {bitRateText(2500000000u), "2.5 Gbps"},
        {bitRateText(4294967295u), "4.2 Gbps"},
        // The whole quotient, not its low 32 bits.
        {bitRate64Text(5000000000000000000ull), "5000000000.0 Gbps"},
        {groupedBitRateText(-1234), "-1 234"},
        {groupedBitRateText(1000000), "1 000 000"},
        {groupedBitRateText(INT64_MIN), "-9223372036854 775 808"},
        {groupedNumberText(1234567), "1 234 567"},
        {groupedNumberText(1005), "1 005"},
        {durationText(90061, 1), "1d 01:01:01"},
        {durationText(125, 10), "00:00:12.5"},
        {durationText(5, 1000), "00:00:00.005"},
        {timeIntervalDescription(0, UINT_MAX, 1), "time interval"},
        {timeIntervalDescription(61, UINT_MAX, 1), "timer interval greater than 00:01:00"},
        {timeIntervalDescription(10, 20, 10), "time interval in range [00:00:01;00:00:02]"},
    };
    // Rounding differs between the families. Bit rates cut off: 1999999 gives 1999.9 kbps and
    // 2099999 gives 2.0 Mbps. Byte rates round: 3071 / 1024 is 2.999 and gives 3.00 kb. Interval
    // descriptions word a lone lower limit as an exclusive bound, so 61 seconds reads as greater
    // than 00:01:00.
    for (auto const& c : cases)
        EXPECT_EQ(c.got, c.want);
}

// A reader takes the whole text or refuses it. The rows probe the largest value that still fits,
// the first that does not, and texts with a suffix but no digits.
TEST(NumberReaders, SuffixedAndSigned)
{
    // The limit applies after the multiplication: 4294967k is 4294967000 and fits in 32 bits,
    // 4294968k is 4294968000 and does not. A suffix is one letter, so 5kb is refused, and so is a
    // leading blank or a minus.
    struct {
        char const* text;
        bool ok;
        uint32_t value;
    } const suffixed[] = {
        {"4294967k", true, 4294967000u},
        {"4294968k", false, 0},
        {"5M", true, 5000000},
        {"5kb", false, 0},
        {"4295M", false, 0},
        {"4294967295", true, 4294967295u},
        {"4294967296", false, 0},
        {"-1", false, 0},
        {" 5", false, 0},
        {"", false, 0},
        {"k", false, 0},
    };
    for (auto const& c : suffixed) {
        // 7 is a marker that no row expects as its value: a refused text must leave the caller's
        // variable as it was.
        uint32_t v = 7;
        EXPECT_EQ(parseSuffixedNumber(c.text, v), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.value : 7u) << c.text;
    }
    // Suffixes are accepted in either case. 18446744073g is the largest whole number of G that
    // fits in 64 bits; 18446744073709552g would overflow in the multiplication, although its
    // digits alone fit.
    struct {
        char const* text;
        bool ok;
        uint64_t value;
    } const big[] = {
        {"10G", true, 10000000000ull},
        {"10GB", false, 0},
        {"", false, 0},
        {"G", false, 0},
        {"18446744073709551615", true, UINT64_MAX},
        {"18446744073709551615K", false, 0},
        {"18446744073709551616", false, 0},
        {"18446744073709552g", false, 0},
        {"18446744073g", true, 18446744073000000000ull},
    };
    for (auto const& c : big) {
        uint64_t v = 7;
        EXPECT_EQ(parseSuffixedNumber64(c.text, v), c.ok) << c.text;
        // The value is compared only after a successful read, so these rows do not pin down what a
        // refused text leaves in v.
        if (c.ok)
            EXPECT_EQ(v, c.value) << c.text;
    }
    // The variable starts without a value and is read only after a call that is expected to
    // succeed.
    int64_t s;
    EXPECT_TRUE(parseSignedText("-2147483648", INT32_MIN, INT32_MAX, s));
    EXPECT_EQ(s, INT32_MIN);
    EXPECT_FALSE(parseSignedText("2147483648", INT32_MIN, INT32_MAX, s));
    // One below INT64_MIN is refused while INT64_MIN itself is read, so the reader has to notice
    // overflow before it compares with the limits it was given.
    EXPECT_FALSE(parseSignedText("-9223372036854775809", INT64_MIN, INT64_MAX, s));
    EXPECT_TRUE(parseSignedText("-9223372036854775808", INT64_MIN, INT64_MAX, s));
    EXPECT_FALSE(parseSignedText("--1", INT64_MIN, INT64_MAX, s));
}

TEST(NumberReaders, FixedPointAndDuration)
{
    // The result is the number times the unit. Digits finer than the unit are dropped, not
    // rounded: 1.55 in tenths is 15. What follows the last digit the unit can hold does not fail
    // the read, so 1.25x in hundredths is 125, while 1.2x meets the x inside those two digits and
    // is refused. Leading blanks or a sign must be followed by a digit, although an empty text
    // reads as 0 and .5 as 5 tenths.
    struct {
        char const* text;
        uint32_t unit;
        bool ok;
        int32_t value;
    } const fixed[] = {
        {"1.5", 1000, true, 1500},
        {"1.25", 1000, true, 1250},
        {"-1.5", 1000, true, -1500},
        {"1.2345", 1000, true, 1234},
        {"-0.5", 10, true, -5},
        {"1.55", 10, true, 15},
        {"1.x", 10, false, 0},
        {"1.256", 100, true, 125},
        {"1.25x", 100, true, 125},
        {"1.2x", 100, false, 0},
        {"1.", 100, true, 100},
        {"1.5", 1, false, 0},
        {"", 10, true, 0},
        {"-", 10, false, 0},
        {".5", 10, true, 5},
        {" 1.5", 100, true, 150},
        {"\t\n-1.5", 100, true, -150},
        {"  +2", 1, true, 2},
        {" ", 10, false, 0},
        {" .5", 10, false, 0},
        {"-.5", 10, false, 0},
        {"- 1", 10, false, 0},
        {"1 ", 10, false, 0},
        {"214748364.7", 10, true, INT32_MAX},
        {"214748364.8", 10, false, 0},
        {"-214748364.8", 10, true, INT32_MIN},
        {"4294967296", 1, false, 0},
        {"99999999999999999999", 1, false, 0},
    };
    for (auto const& c : fixed) {
        // As above, 7 is no row's expected value, so it shows whether a refused text left the
        // output alone.
        int32_t v = 7;
        EXPECT_EQ(parseFixedPoint(c.text, v, c.unit), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.value : 7) << c.text;
    }
    // Results are in units of 1/unit second: 02:03:04.5 is 7384.5 seconds and gives 73845 in
    // tenths, and with unit 1 the fraction is refused. 1d 02:03:04 is 86400 + 7384 = 93784. 49711
    // days are 4295030400 seconds, just over 32 bits. The hour field 4294967297 would wrap to 1 if
    // it were narrowed before the check.
    struct {
        char const* text;
        uint32_t unit;
        bool ok;
        uint32_t value;
    } const durations[] = {
        {"90", 1, true, 90},
        {"1d 02:03:04", 1, true, 93784},
        {"02:03:04.5", 1, false, 0},
        {"02:03:04.5", 10, true, 73845},
        {"-1", 1, false, 0},
        {"1d   0:0:1", 1, true, 86401},
        {"0:0:-1", 1, false, 0},
        {"49711d 0:0:0", 1, false, 0},
        {"1:2:3 x", 1, false, 0},
        {"4294967297:0:0", 1, false, 0},
    };
    for (auto const& c : durations) {
        uint32_t v = 7;
        EXPECT_EQ(parseDuration(c.text, v, c.unit), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.value : 7u) << c.text;
    }
}

struct ConvertorCase {
    char const* text;
    bool valid;
};

// Runs a list of texts through isValid and names both the text and the convertor's description on
// failure, since many convertors share this helper.
void expectValid(IConvertor* c, std::initializer_list<ConvertorCase> cases)
{
    for (auto const& k : cases)
        EXPECT_EQ(c->isValid(k.text), k.valid) << k.text << " / " << c->getDescription().c_str();
}

TEST(NumberConvertors, IntegerAndNumber)
{
    // The arguments after the limits 1 and 100 each have their own effect: a stored 5, the third
    // argument, counts as not set, while a stored 0, the fourth, is printed as the lower limit.
    Reference<IConvertor> c = integerConvertor(1, 100, 5, 0);
    int32_t v = 0;
    EXPECT_EQ(c->toString(&v), "1");  // the special value shows clamped
    v = 5;
    EXPECT_FALSE(c->isSet(&v));
    // Asking for its own interface gives back the very same address, and asking for one it does
    // not have gives null.
    EXPECT_EQ(c->cast(iid::Convertor), static_cast<void*>(c.get()));
    EXPECT_EQ(c->cast(iid::Enum), nullptr);
    Reference<IConvertor> open = integerConvertor(INT_MIN, INT_MAX, 0, INT_MAX);
    open->clear(&v);
    EXPECT_EQ(v, INT_MIN);  // INT_MAX as special means min
    // 4294967297 is 2^32 + 1. Cut to 32 bits it would be 1 and pass as in range, so the check has
    // to come before any narrowing.
    Reference<IConvertor> ten = integerConvertor(1, 10, 1, 1);
    expectValid(ten, {{"10", true}, {"11", false}, {"1x", false}, {"", false}, {"4294967297", false}});
    EXPECT_EQ(ten->getDescription(), "ingeger in range [1;10]");
    Reference<IConvertor> zero = integerConvertor(-5, 5, 0, 0);
    // Empty text passes here but not for the 1 to 10 convertor above, so being empty is not
    // refused in itself.
    expectValid(zero, {{"", true}, {"-5", true}, {"-6", false}});
    EXPECT_EQ(open->getDescription(), "integer");
    // A lower limit without an upper one is worded as an exclusive bound, hence 3 - 1 = 2.
    EXPECT_EQ(Reference<IConvertor>(integerConvertor(3, INT_MAX, 0, 0))->getDescription(),
        "integer greater than 2");

    Reference<IConvertor> hex = numberConvertor(16, 0, UINT_MAX, 0, 0);
    uint32_t u = 255;
    EXPECT_EQ(hex->toString(&u), "ff");
    // The digits are read in base 16 in either case and without a 0x prefix. 100000000 is 2^32 in
    // hex, the first value that does not fit.
    expectValid(hex, {{"ff", true}, {"FF", true}, {"0x10", false}, {"-1", false}, {"100000000", false}});
    EXPECT_EQ(hex->getDescription(), "hexadecimal number");
    Reference<IConvertor> bin = numberConvertor(2, 5, UINT_MAX, 0, 0);
    u = 5;
    EXPECT_EQ(bin->toString(&u), "101");  // read back in its own base
    EXPECT_EQ(bin->getDescription(), "binary number greater than 4");
    EXPECT_EQ(Reference<IConvertor>(numberConvertor(8, 0, 7, 0, 0))->getDescription(),
        "8 base number in range [0;7]");
    // A category is the smallest power of ten that is not below the value, starting at 10: 10
    // itself stays in 10 and 11 moves up to 100. Above 10000 there is no category number, but
    // there is still a caption, checked next.
    struct {
        uint32_t value;
        unsigned category;
    } const cats[] = {{0, 10}, {10, 10}, {11, 100}, {10000, 10000}, {10001, IConvertor::kNoCategory}};
    Reference<IConvertor> dec = numberConvertor(10, 0, UINT_MAX, 0, 0);
    for (auto const& k : cats)
        EXPECT_EQ(dec->getCategory(&k.value), k.category) << k.value;
    u = 10001;
    EXPECT_EQ(dec->getCategoryText(&u), "more than 10000");
    // Negative values fall into the lowest category and do not wrap round to a huge unsigned one.
    int32_t negative = -7;
    EXPECT_EQ(open->getCategory(&negative), 10u);
}

TEST(NumberConvertors, UnsignedLimitsAndCategories)
{
    // The limits apply to the value after its suffix: 5k is 5000, exactly the maximum, and 6k is
    // past it.
    Reference<IConvertor> c = unsignedConvertor(10, 5000);
    expectValid(c, {{"5k", true}, {"6k", false}, {"9", false}, {"-1", false}});
    Reference<IConvertor> any = unsignedConvertor(0, UINT_MAX);
    // Each caption names an inclusive upper bound: 1000 belongs to 1k and 1001 already to 1M.
    struct {
        uint32_t value;
        char const* caption;
    } const cats[] = {{1000, "1k"}, {1001, "1M"}, {1000000000, "1G"}, {1000000001, "10G"}};
    for (auto const& k : cats)
        EXPECT_EQ(any->getCategoryText(&k.value), k.caption) << k.value;
    // Limits are passed as 32-bit halves, the low one first, so here the range runs from 0 to the
    // largest 64-bit value. The limited convertor below shows the same order: 5, 0, 100, 0 is the
    // range 5 to 100.
    Reference<IConvertor> big = unsigned64Convertor(0, 0, 0xFFFFFFFF, 0xFFFFFFFF);
    // The record is two words, low word first. 10G is 10000000000 = 2 * 2^32 + 1410065408, so
    // words[0] becomes 1410065408 and words[1] becomes 2.
    uint32_t words[2] = {0, 0};
    big->fromString(words, "10G");
    EXPECT_EQ(words[0], uint32_t(10000000000ull));
    EXPECT_EQ(words[1], uint32_t(10000000000ull >> 32));
    EXPECT_EQ(big->toString(words), "10G");
    expectValid(big, {{"18446744073709551615K", false}, {"18446744073709551615", true}});
    EXPECT_EQ(big->getDescription(), "number");
    Reference<IConvertor> limited = unsigned64Convertor(5, 0, 100, 0);
    expectValid(limited, {{"4", false}, {"100", true}, {"101", false}});
    EXPECT_EQ(limited->getDescription(), "number in range [5;100]");
    Reference<IConvertor> n64 = number64Convertor(1, 0, 9, 0, 0, 0);
    // A stored 0 lies below the lower limit of 1. It is shown as that limit and still reported as
    // not set.
    uint32_t zero[2] = {0, 0};
    EXPECT_EQ(n64->toString(zero), "1");
    EXPECT_FALSE(n64->isSet(zero));
}

TEST(NumberConvertors, FixedPointAndRanges)
{
    // The limits are in stored units, not in shown ones: -100 to 100 in tenths allows -10.0 to
    // 10.0, and 10.1 is 101 and refused.
    Reference<IConvertor> c = fixedPointConvertor(10, -100, 100, false);
    int32_t v = 0;
    c->fromString(&v, "-0.5");
    EXPECT_EQ(v, -5);
    EXPECT_EQ(c->toString(&v), "-0.5");
    expectValid(c, {{"1.x", false}, {"10.0", true}, {"10.1", false}});
    Reference<IConvertor> hundredths = fixedPointConvertor(100, INT_MIN, INT_MAX, false);
    // Checking and reading must agree about a leading blank; otherwise a text accepted as valid
    // could store something else.
    EXPECT_TRUE(hundredths->isValid(" 1.5"));
    hundredths->fromString(&v, " 1.5");
    EXPECT_EQ(v, 150);
    // With the last argument true, trailing zeros are removed, and the point as well when no
    // fraction is left: 200 hundredths is 2, not 2.00. The sign survives a whole part of zero, as
    // in -0.5.
    Reference<IConvertor> trim = fixedPointConvertor(100, INT_MIN, INT_MAX, true);
    struct {
        int32_t value;
        char const* text;
    } const trimmed[] = {{150, "1.5"}, {200, "2"}, {-50, "-0.5"}, {0, "0"}};
    for (auto const& k : trimmed)
        EXPECT_EQ(trim->toString(&k.value), k.text);

    Reference<IConvertor> range = rangeConvertor(10, 0, 0, false);
    // Both ends start at 9, a value none of the texts contains, so an end that a read fails to
    // write is noticed.
    NumberPair p {9, 9};
    range->fromString(&p, "5");
    EXPECT_EQ(p.first, 5u);
    EXPECT_EQ(p.second, 5u);
    range->fromString(&p, "3-7");
    EXPECT_EQ(p.first, 3u);
    EXPECT_EQ(p.second, 7u);
    EXPECT_EQ(range->toString(&p), "3-7");
    // An upper end of 0 is accepted after a larger first number, while 7-3 is refused as reversed.
    // The convertor was made with an upper limit of 0, and 3-7 is still valid, so that 0 does not
    // act as a limit.
    expectValid(range, {{"5-", false}, {"7-3", false}, {"7-0", true}, {"3-7", true}});
    // Limits are numbers, while texts are in the convertor's base: 64 in hex is 100 and allowed,
    // 65 is 101 and not.
    Reference<IConvertor> capped = rangeConvertor(16, 0, 100, false);
    expectValid(capped, {{"7-3", false}, {"a-64", true}, {"a-65", false}});

    // Signed ranges are written with two dots, because a dash would be taken for a sign in a text
    // like -5..-1.
    Reference<IConvertor> ints = integerRangeConvertor(INT_MIN, INT_MAX);
    int32_t pair[2] = {9, 9};
    ints->fromString(pair, "-5..-1");
    EXPECT_EQ(pair[0], -5);
    EXPECT_EQ(pair[1], -1);
    EXPECT_EQ(ints->toString(pair), "-5..-1");
    // Reading an unfinished range sets both ends to 0. The pair held -5 and -1 before, so this
    // differs from the plain parse functions above, which leave their output alone.
    ints->fromString(pair, "1..");
    EXPECT_EQ(pair[0], 0);
    EXPECT_EQ(pair[1], 0);
    expectValid(ints, {{"1..", false}, {"1..5", true}, {"5..1", false}, {"3", true}});
    EXPECT_EQ(ints->getDescription(), "range");
}

TEST(NumberConvertors, Lists)
{
    Reference<IConvertor> list = numberListConvertor(16, 0, 0xff);
    vector<uint32_t> v;
    // Blanks round an element and a single comma at the end are ignored when reading. Writing uses
    // one plain form, so the text that comes back is a,b,c.
    list->fromString(&v, " a, b ,c,");
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(list->toString(&v), "a,b,c");
    // An empty element in the middle is refused, unlike the comma at the end. 100 is hex for 256,
    // one past the limit 0xff.
    expectValid(list, {{"", true}, {"100", false}, {"1,,2", false}, {"1 2", false}});

    // Counted lists read back their own text in every base.
    Reference<IConvertor> octal = countedNumberListConvertor(1, 3, 8, 0, UINT_MAX);
    vector<uint32_t> w;
    // 17 and 20 are octal for 15 and 16, so reading in base ten would show in w[0].
    octal->fromString(&w, "17,20");
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0], 15u);
    EXPECT_EQ(octal->toString(&w), "17,20");
    // The empty list has fewer elements than the minimum of 1, the second text has four where
    // three are allowed, and 8 is not an octal digit.
    expectValid(octal, {{"", false}, {"1,2,3,4", false}, {"8", false}});
    EXPECT_EQ(octal->getDescription(), "list of numbers with at least 1 and at most 3 elements");
    Reference<IConvertor> signedList = countedIntegerListConvertor(0, UINT_MAX, 16, -255, 255);
    // The vector still holds the two octal numbers. The size check that follows shows that reading
    // replaces the contents, as appending would give four.
    signedList->fromString(&w, "-ff, 10");
    ASSERT_EQ(w.size(), 2u);
    // The list stores unsigned words whatever its sign, so a negative element is kept in two's
    // complement and has to be cast back. -ff is -255, exactly the lower limit.
    EXPECT_EQ(int32_t(w[0]), -255);
    EXPECT_EQ(signedList->toString(&w), "-ff,10");
    EXPECT_EQ(signedList->getDescription(), "list of numbers in range [-255;255]");
    // As unsigned words the first element is 0xFFFFFFFF and would sort after 1; only a signed
    // comparison puts it first.
    vector<uint32_t> a {uint32_t(-1)}, b {1};
    EXPECT_TRUE(signedList->less(&a, &b));  // signed order
}

TEST(NumberConvertors, RangeListParseAndOrder)
{
    // The row with a null name ends the table. A value with a name can be typed and is shown by
    // that name, here all for 1000.
    static MapEntry const names[] = {{1000, "all"}, {0, nullptr}};
    Reference<IConvertor> c = rangeListConvertor(10, 0, UINT_MAX, 0, 0, createEnum(names));
    // The two vectors run in parallel: first[i] and last[i] are the ends of range i. A single
    // number fills both, so 9 gives 9 in each.
    RangeList r;
    c->fromString(&r, "all,3-5,9");
    ASSERT_EQ(r.first.size(), 3u);
    EXPECT_EQ(r.first[0], 1000u);
    EXPECT_EQ(r.first[1], 3u);
    EXPECT_EQ(r.last[1], 5u);
    EXPECT_EQ(r.last[2], 9u);
    EXPECT_EQ(c->toString(&r), "all,3-5,9");
    // A dash or comma with nothing after it is accepted, but two dashes in one element, a reversed
    // range or a word after a name are not.
    expectValid(
        c, {{"3-5-7", false}, {"5-3", false}, {"", true}, {"3-", true}, {"1,", true}, {"all x", false}});
    // Empty text has to clear the three ranges read before, not just leave them.
    c->fromString(&r, "");
    EXPECT_TRUE(r.first.empty());

    // A strict weak order, ranges without ends included.
    RangeList open;
    open.first.push_back(4);
    RangeList closed;
    closed.first.push_back(4);
    closed.last.push_back(4);
    EXPECT_FALSE(c->less(&open, &open));
    EXPECT_TRUE(c->less(&open, &closed));
    EXPECT_FALSE(c->less(&closed, &open));
    EXPECT_FALSE(c->less(&closed, &closed));

    // The fourth and fifth arguments are a default range. Clearing writes it into the list as a
    // real range, so it is printed as 1-10 and still counts as not set.
    Reference<IConvertor> withDefault = rangeListConvertor(10, 0, 100, 1, 10, nullptr);
    withDefault->clear(&r);
    EXPECT_EQ(withDefault->toString(&r), "1-10");
    EXPECT_FALSE(withDefault->isSet(&r));
    expectValid(withDefault, {{"0-100", true}, {"0-101", false}});
}

TEST(NumberConvertors, ShownOnly)
{
    // These kinds only format values. They refuse even a plain 1, so their texts are never meant
    // to be typed back.
    Reference<IConvertor> kinds[] = {bytesConvertor(), kibibytesConvertor(), bytes64Convertor(),
        bitRateConvertor(), bitRate64Convertor(), groupedBitRateConvertor(), groupedNumberConvertor()};
    for (auto const& k : kinds) {
        EXPECT_FALSE(k->isValid("1"));
        EXPECT_FALSE(k->isValid(""));
    }
    int64_t a = -1, b = 1;
    Reference<IConvertor> grouped = groupedBitRateConvertor();
    EXPECT_TRUE(grouped->less(&a, &b));  // signed values compare as signed
    EXPECT_EQ(grouped->toString(&a), "-1");
}

// Find reads cell texts through toStringInto into one reused string: it must
// write exactly toString's text whatever the string held before, for every
// kind that writes its own (special values included).
TEST(NumberConvertors, TextIntoAReusedStringIsTheShownText)
{
    // The flag must agree with the size the convertor reads, because the loop below hands it raw
    // bytes and no type.
    struct {
        char const* kind;
        Reference<IConvertor> convertor;
        bool wide;  // a 64-bit value
    } const kinds[] = {
        {"integer", integerConvertor(-100, 100, 0, INT_MAX), false},
        {"integer special", integerConvertor(-100, 100, 0, 7), false},
        {"number hex", numberConvertor(16, 0, UINT32_MAX, 0, 0), false},
        {"number base 36", numberConvertor(36, 5, 900, 0, 0xFFFFFFFFu), false},
        {"unsigned", unsignedConvertor(0, UINT32_MAX), false},
        {"unsigned64", unsigned64Convertor(0, 0, UINT32_MAX, UINT32_MAX), true},
        {"number64", number64Convertor(3, 0, UINT32_MAX, UINT32_MAX, 1, 0), true},
        {"grouped", groupedNumberConvertor(), false},
        {"bytes", bytesConvertor(), false},
        {"kibibytes", kibibytesConvertor(), false},
        {"bytes64", bytes64Convertor(), true},
        {"bit rate", bitRateConvertor(), false},
        {"bit rate64", bitRate64Convertor(), true},
        {"grouped bit rate", groupedBitRateConvertor(), true},
        {"ip address", ipAddressConvertor(true), false},
    };
    // The values sit next to the points where the texts change form: a suffix, a new unit, the
    // sign bit of 32 and 64 bits. Narrow kinds see only the low half, so 5000000000 reaches them
    // as 705032704 and 2^63 as 0.
    uint64_t const values[] = {0, 1, 7, 999, 1000, 1999, 4999, 5000, 2000000, 4999999, 0x7FFFFFFF,
        0x80000000u, 0xFFFFFFFFu, 5000000000ull, 1ull << 63, UINT64_MAX};
    for (auto const& k : kinds) {
        for (uint64_t v : values) {
            unsigned char value[8];
            uint32_t low = uint32_t(v);
            if (k.wide) {
                // The low word is placed first by hand, which matches the two-word layout the
                // 64-bit convertors are given in the tests above.
                uint32_t words[2] = {low, uint32_t(v >> 32)};
                memcpy(value, words, 8);
            } else {
                // Only the first four bytes are filled for a narrow kind; the other four stay
                // unset, so such a convertor must not read them.
                memcpy(value, &low, 4);
            }
            // The old contents are longer than the texts expected here, so a missing clear or a
            // wrong final length leaves a visible tail.
            string reused("a longer text from the cell before this one");
            k.convertor->toStringInto(value, reused);
            EXPECT_EQ(reused, k.convertor->toString(value)) << k.kind << " " << v;
            // Writing into a new string as well catches code that relies on space left over from
            // an earlier text.
            string empty;
            k.convertor->toStringInto(value, empty);
            EXPECT_EQ(empty, reused) << k.kind << " " << v;
        }
    }
}

// The integer and address texts are written without printf now: printf is
// the reference.
TEST(NumberTexts, IntegersAndAddressesAsPrintfWritesThem)
{
    // INT32_MIN is listed because it has no positive counterpart in 32 bits, so digits cannot
    // simply be taken from the negated value. 9 and 10 mark the step from one digit to two.
    for (int32_t v : {INT32_MIN, INT32_MIN + 1, -100, -1, 0, 1, 9, 10, 65535, INT32_MAX}) {
        char want[16];
        snprintf(want, sizeof want, "%d", int(v));
        EXPECT_EQ(integer2string(v), string(want)) << v;
    }
    for (uint32_t v : {0u, 9u, 10u, 255u, 0xABCDEFu, UINT32_MAX}) {
        char want[16];
        snprintf(want, sizeof want, "%x", unsigned(v));
        EXPECT_EQ(number2string(v, 16), string(want)) << v;
    }
    Reference<IConvertor> ip = ipAddressConvertor(true);
    for (uint32_t host : {0u, 0x0A000001u, 0xC0A8FF0Au, 0xFFFFFFFFu, 0x01020304u}) {
        // The address lies in memory with its highest byte first, whatever the host's byte order:
        // 0x0A000001 becomes the bytes 10, 0, 0, 1.
        unsigned char b[4] = {uint8_t(host >> 24), uint8_t(host >> 16), uint8_t(host >> 8), uint8_t(host)};
        char want[16];
        snprintf(want, sizeof want, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
        string text;
        ip->toStringInto(b, text);
        EXPECT_EQ(text, string(want));
    }
}

}  // namespace
