// Every convertor's isValid and fromString, and every filter's createTest, on
// arbitrary text: filter values and form fields come from the user, and
// convertors also read texts from descriptions and files. Whatever a
// convertor accepts must read back from its own text to the same text.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <limits.h>

#include "core/address.h"
#include "core/convert/address.h"
#include "core/convert/array.h"
#include "core/convert/convertor.h"
#include "core/convert/enumconv.h"
#include "core/convert/filter.h"
#include "core/convert/mac.h"
#include "core/convert/number.h"
#include "core/convert/numtext.h"
#include "core/convert/suffix.h"
#include "core/convert/text.h"
#include "core/convert/time.h"
#include "core/enum.h"
#include "core/member.h"
#include "fuzz/check.h"

namespace {

MapEntry const kNames[] = {{3, "ether1"}, {4, "vlan/1"}, {7, "all"}, {0, nullptr}};

// Storage large enough and suitably built for every value kind.
union Scratch {
    uint32_t words[8];
    uint64_t wide[4];
};

template <class T> void tryKind(IConvertor* c, string const& text)
{
    if (!c->isValid(text))
        return;
    T value {};
    c->fromString(&value, text);
    string shown = c->toString(&value);
    check(c->isValid(shown));
    T again {};
    c->fromString(&again, shown);
    check(c->toString(&again) == shown);
    check(!c->less(&value, &value));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static Reference<IEnum> e = createEnum(kNames);
    using namespace addressFlags;
    string text(reinterpret_cast<char const*>(data), uint32_t(size));

    Reference<IConvertor> u32kinds[] = {numberConvertor(10, 0, UINT_MAX, 0, 0),
        numberConvertor(2, 0, UINT_MAX, 0, 0), numberConvertor(16, 5, 100, 0, 0),
        unsignedConvertor(0, UINT_MAX), ipAddressConvertor(true), netmaskConvertor(true), asNumberConvertor(),
        enumConvertor(e, 0, false), timeConvertor(), dateConvertor(),
        timeIntervalConvertor(0, UINT_MAX, 1000)};
    for (auto const& c : u32kinds)
        tryKind<uint32_t>(c, text);
    Reference<IConvertor> i32kinds[] = {integerConvertor(INT_MIN, INT_MAX, 0, 0),
        fixedPointConvertor(1000, INT_MIN, INT_MAX, true), timezoneConvertor()};
    for (auto const& c : i32kinds)
        tryKind<int32_t>(c, text);
    Reference<IConvertor> pairKinds[] = {rangeConvertor(10, 0, 0, true),
        integerRangeConvertor(INT_MIN, INT_MAX), networkAddressConvertor(true, false),
        ipAddressRangeConvertor(false), asPairConvertor(e), dateAndTimeConvertor(false, 1, false)};
    for (auto const& c : pairKinds)
        tryKind<NumberPair>(c, text);
    Reference<IConvertor> wide[] = {
        unsigned64Convertor(0, 0, UINT_MAX, UINT_MAX), number64Convertor(0, 0, UINT_MAX, UINT_MAX, 0, 0)};
    for (auto const& c : wide)
        tryKind<uint64_t>(c, text);
    Reference<IConvertor> lists[] = {numberListConvertor(16, 0, UINT_MAX),
        countedNumberListConvertor(0, 8, 8, 0, UINT_MAX),
        countedIntegerListConvertor(1, 8, 16, INT_MIN, INT_MAX)};
    for (auto const& c : lists)
        tryKind<vector<uint32_t>>(c, text);
    Reference<IConvertor> rl = rangeListConvertor(10, 0, UINT_MAX, 0, 0, e);
    tryKind<RangeList>(rl, text);
    Reference<IConvertor> mac = macAddressConvertor(true);
    tryKind<vector<unsigned char>>(mac, text);
    Reference<IConvertor> hex = hexConvertor();
    tryKind<vector<unsigned char>>(hex, text);
    Reference<IConvertor> v6 = ipv6AddressConvertor(true, true);
    tryKind<IPv6Address>(v6, text);
    Reference<IConvertor> net6 = ipv6NetworkAddressConvertor(true, false);
    tryKind<IPv6Prefix>(net6, text);
    Reference<IConvertor> strings[] = {textConvertor(0, UINT_MAX, false), selectionConvertor(e),
        versionTextConvertor(), sortedTextConvertor()};
    for (auto const& c : strings)
        tryKind<string>(c, text);
    for (unsigned flags :
        {kIPv4 | kPrefix | kInterface | kTable | kText, kIPv6 | kPrefix | kName, kIPv4 | kIPv6 | kInterface,
            kPrefix | kInterface | kTable, kIPv4 | kIPv6 | kPrefix | kInterface | kTable | kText | kName}) {
        Reference<IConvertor> c = addressConvertor(flags, e, e);
        if (c->isValid(text)) {
            AddressSuffix v, again;
            v.clear();
            again.clear();
            c->fromString(&v, text);
            check(v.prefix <= 128 && v.prefix >= -1);
            string shown = c->toString(&v);
            check(c->isValid(shown));
            c->fromString(&again, shown);
            check(c->toString(&again) == shown);
        }
    }
    parseVersion(text);
    string other = text.substr(0, uint32_t(size / 2));
    check(!(naturalLess(text, other) && naturalLess(other, text)));

    // Filters: any operator, any text; a test must run on a zeroed record.
    member m(0, mbr_type_generic(4));
    Reference<IFilter> filters[] = {numberFilter(m, 10, e), numberFilter(m, 16, nullptr), integerFilter(m),
        bigNumberFilter(m), postfixFilter(fixedPointFilter(m, 100, 10000), string("%")),
        intervalFilter(m, 10), ageFilter(m), rangeFilter(m), rangeFilter(m, 16), rangeFilter(m, 10, true),
        integerRangeFilter(m), valueTextFilter(m, e), setFilter(m, e), boolFilter(m, false),
        equalsValueFilter(m, 1), ipAddressFilter(m), ipPrefixFilter(m), ipRangeFilter(m),
        ipv6AddressFilter(m), ipv6PrefixFilter(m)};
    Scratch record {};
    unsigned op = size ? data[0] % 11 : 0;
    for (auto const& f : filters) {
        Reference<IFilterTest> t = f->createTest(op, text);
        if (t)
            t->matches(&record);
        f->readingNote(op, text);
    }
    vector<unsigned char> bytes;
    Reference<IFilter> macFilter = macAddressFilter(m);
    Reference<IFilterTest> mt = macFilter->createTest(op, text);
    if (mt)
        mt->matches(&bytes);
    string s;
    Reference<IFilter> tf = textFilter(m, nullptr);
    Reference<IFilterTest> tt = tf->createTest(op, text);
    if (tt)
        tt->matches(&s);
    AddressSuffix a;
    a.clear();
    Reference<IFilter> af =
        addressFilter(m, addressConvertor(kIPv4 | kIPv6 | kPrefix | kInterface | kTable, e, e), e, e);
    Reference<IFilterTest> at = af->createTest(op, text);
    if (at)
        at->matches(&a);
    vector<uint32_t> arr {1, 2, 3};
    Reference<IFilter> arrf = arrayFilter(m, arrayAccessor(0), numberFilter(m, 10, nullptr));
    Reference<IFilterTest> art = arrf->createTest(op, text);
    if (art)
        art->matches(&arr);
    return 0;
}
