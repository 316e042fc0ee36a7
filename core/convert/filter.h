// Table filters: a filter offers operators, turns the user's value text into
// a test, and the test keeps or drops each row's record. Tests copy what they
// need (member offset, parsed value, counted references), so a test outlives
// the filter that made it. Value texts from the user are untrusted: every
// reader is bounded and a text that does not read makes no test.
#pragma once

#include <stdint.h>

#include "core/base.h"
#include "core/message.h"
#include "core/string.h"
#include "core/vector.h"

class IArrayAccessor;
class IConvertor;
class IEnum;
struct member;

// Operator numbers, as the table's filter bar shows them.
namespace filterOp {
constexpr unsigned kContains = 0;
constexpr unsigned kContainsNot = 1;
constexpr unsigned kIs = 2;
constexpr unsigned kIsNot = 3;
constexpr unsigned kIn = 4;
constexpr unsigned kNotIn = 5;
constexpr unsigned kLess = 6;
constexpr unsigned kLessOrEqual = 7;
constexpr unsigned kGreater = 8;
constexpr unsigned kGreaterOrEqual = 9;
}  // namespace filterOp

// "contains", "contains not", "is", ... for 0 to 9; empty for others.
char const* filterOperatorName(unsigned op);

class IFilterTest : public virtual IBase {
public:
    virtual bool matches(void const* record) = 0;
};

// A filter test the device can apply itself (interface HardFilterTest): the
// object map sends its message with its list and subscription requests.
class IHardFilterTest : public IFilterTest {
public:
    // The device's operator code and the filter value, as made with the test.
    virtual zq::message getFilterMessage() = 0;
};

// The field of a hard-filter message that holds the device's operator code.
constexpr unsigned kFilterOperatorField = 0x08FE0017;
namespace deviceFilterOp {
constexpr unsigned kIs = 0;
constexpr unsigned kIn = 6;
constexpr unsigned kContains = 7;
}  // namespace deviceFilterOp

// Writes a field's value into a message in the fields the device knows it by:
// the object model's member packers are such writers, and a hard filter packs
// its value with the field's own packer. pack() reads the value at
// valueOffset() of the record it is given; a valueSize() of 0 means unknown.
class IValuePacker : public virtual IBase {
public:
    virtual void pack(zq::message& msg, void const* record) = 0;
    virtual uint32_t valueOffset() { return 0; }
    virtual uint32_t valueSize() { return 0; }
};

class IFilter : public virtual IBase {
public:
    // Appends the operators offered, in the order the table shows them.
    virtual void getOperators(vector<unsigned>& out) = 0;
    // A new test (count 0), or null when the value text does not read.
    virtual IFilterTest* createTest(unsigned op, string const& value) = 0;
    // Names the table offers as ready values, or null.
    virtual IEnum* getValueEnum() { return nullptr; }
    virtual bool isHardFilter() { return false; }
    // What a value text that reads looks like ("a number such as 62.5"),
    // told to the user whose text did not; empty when any text reads.
    virtual string valueForm() { return string(); }
    // How a value text that reads is taken, when that is past anything the
    // column shows (a saved row from when the column read numbers another
    // way): "\"9100\" reads as 9100.00, above the column's highest 100.00".
    // Empty otherwise.
    virtual string readingNote(unsigned /*op*/, string const& /*value*/) { return string(); }
};

// Why a value text of a column is not taken, as the user is told it:
// "\"50x\" is not read: Load takes a number such as 62.5". The value and
// the name are cut to what a line can show.
string filterRefusalText(string const& column, string const& value, IFilter* filter);

// A column whose header names a unit ("%", "ms") is filtered as its cells
// are, and a value typed with the unit reads as it does without it.
IFilter* postfixFilter(IFilter* inner, string const& postfix);

IFilter* numberFilter(member const& m, unsigned base, IEnum* names);  // u32
IFilter* integerFilter(member const& m);                              // int32
IFilter* bigNumberFilter(member const& m);                            // u64
// int32; a value above highest is past what the column shows (a bar's full
// scale), and is told so with the test made for it.
IFilter* fixedPointFilter(member const& m, uint32_t unit, int32_t highest = INT32_MAX);
IFilter* intervalFilter(member const& m, uint32_t unit);  // u32 duration
// A u32 uptime stamp in 1/scale seconds, compared by the seconds since it
// as its column shows them; the never stamp, shown empty, is no age at all.
IFilter* ageFilter(member const& m, uint32_t scale = 1);

// Number kinds whose columns write their value converted: each reads the
// value text as the column writes it, and a bare number as the number
// filter of its width did (saved filter rows keep their meaning).
//
// Digits in groups of three ("1 234 567"); wide: the u64 member read as
// signed, as the column shows it.
IFilter* groupedNumberFilter(member const& m, bool wide, IEnum* names);
// The member's date ("Feb/29/2024"), its time of day ("13:05:00") or its
// offset from UTC in seconds ("+05:30", "-03:00"), compared in the unit
// the column shows: the day, the second, the minute.
IFilter* clockDateFilter(member const& m, unsigned base, IEnum* names);
IFilter* clockTimeFilter(member const& m, unsigned base, IEnum* names);
IFilter* timezoneFilter(member const& m, unsigned base, IEnum* names);
// Sizes and rates: a number with a unit ("4.9 KiB", "1.5 Mbps") is compared
// with the number and unit that shown writes for each row, so a row passes
// as its cell reads, whatever the cell rounded away.
enum class ShownUnits { bytes, kibibytes, bitRate };
IFilter* shownUnitFilter(member const& m, bool wide, ShownUnits units, IConvertor* shown, IEnum* names);
// NumberPair; the value in the base its column writes, or with the k and M
// suffixes of a suffixed range.
IFilter* rangeFilter(member const& m, unsigned base = 10, bool suffixed = false);
IFilter* integerRangeFilter(member const& m);        // two int32
IFilter* textFilter(member const& m, IEnum* names);  // string
// A secret `string`: while "Hide Passwords" is on, tested as it is shown.
IFilter* secretTextFilter(member const& m);
IFilter* rawFilter(member const& m, IConvertor* convertor, IEnum* names);
IFilter* valueTextFilter(member const& m, IEnum* names);  // u32 enumeration id
IFilter* setFilter(member const& m, IEnum* names);        // u32 bit set
IFilter* boolFilter(member const& m, bool inverted);      // one byte
IFilter* equalsValueFilter(member const& m, uint32_t constant);
IFilter* arrayFilter(member const& m, IArrayAccessor* accessor, IFilter* element);
IFilter* optionalFilter(member const& m, IFilter* inner);
IFilter* localOnlyFilter(member const& m, IFilter* inner);
IFilter* anyMemberFilter(vector<member> const& members, vector<Reference<IConvertor>> const& convertors,
    vector<Reference<IFilter>> const& filters);
IFilter* multiMemberFilter(
    member const& selector, vector<Reference<IFilter>> const& filters, vector<unsigned> const& keys);

// Address kinds.
IFilter* ipAddressFilter(member const& m);    // u32 network order
IFilter* ipv6AddressFilter(member const& m);  // IPv6Address
IFilter* ipPrefixFilter(member const& m);     // {address, mask}
IFilter* ipv6PrefixFilter(member const& m);   // IPv6Prefix
// Hard filters: with a packer (counted, may be null) the tests of "in" and
// "is" (and "contains" of addresses) carry the value packed for the device,
// and the negated operators are not offered.
IFilter* ipPrefixFilter(member const& m, IValuePacker* packer);
IFilter* ipv6PrefixFilter(member const& m, IValuePacker* packer);
IFilter* addressFilter(
    member const& m, IValuePacker* packer, IConvertor* convertor, IEnum* interfaces, IEnum* tables);
IFilter* ipRangeFilter(member const& m);     // {first, last}
IFilter* macAddressFilter(member const& m);  // vector<unsigned char>
// AddressSuffix values; value texts read by the address convertor given.
IFilter* addressFilter(member const& m, IConvertor* convertor, IEnum* interfaces, IEnum* tables);
// The interface ids, then the table ids + 0x80000000, named "%name" and
// "@name"; both counted and may be null.
IEnum* addressSuffixEnum(IEnum* interfaces, IEnum* tables);
