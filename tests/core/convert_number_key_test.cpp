// Byte sort keys of the numeric and alternative convertors: a key must order
// exactly as the convertor's own `less`, which is the oracle here.
#include <gtest/gtest.h>

#include <stddef.h>

#include <random>
#include <vector>

#include "core/convert/address.h"
#include "core/convert/convertor.h"
#include "core/convert/device.h"
#include "core/convert/number.h"
#include "core/convert/numtext.h"
#include "core/convert/text.h"
#include "core/convert/wrap.h"
#include "core/member.h"

namespace {

// Every pair drawn from the values (edges and random ones) orders by key as
// by less, both ways round.
template <class Record> void expectKeysOrderAsLess(IConvertor* c, vector<Record> const& values)
{
    // Keys are built once per record and then compared pairwise. An ASSERT leaves only this
    // helper, so after a failure the caller still goes on to its next check.
    vector<string> keys;
    for (Record const& v : values) {
        string key;
        ASSERT_TRUE(c->sortKey(&v, key));
        keys.push_back(key);
    }
    // Both loops run over the full list, so each pair is compared as (i, j) and as (j, i), and
    // each record with itself. Equal keys are therefore demanded exactly where less is false both
    // ways.
    for (size_t i = 0; i < values.size(); ++i)
        for (size_t j = 0; j < values.size(); ++j)
            ASSERT_EQ(sortKeyLess(keys[i], keys[j]), c->less(&values[i], &values[j]))
                << c->toString(&values[i]).c_str() << " vs " << c->toString(&values[j]).c_str();
}

// The same for the convertor's numbers (sortNumber).
template <class Record> void expectNumbersOrderAsLess(IConvertor* c, vector<Record> const& values)
{
    vector<uint64_t> numbers;
    for (Record const& v : values) {
        uint64_t number = 0;
        ASSERT_TRUE(c->sortNumber(&v, number));
        numbers.push_back(number);
    }
    // The numbers are compared as plain unsigned values. A signed convertor has to shift its range
    // to pass: the raw bits of -1 are 0xFFFFFFFF and would land after 1.
    for (size_t i = 0; i < values.size(); ++i)
        for (size_t j = 0; j < values.size(); ++j)
            ASSERT_EQ(numbers[i] < numbers[j], c->less(&values[i], &values[j]))
                << c->toString(&values[i]).c_str() << " vs " << c->toString(&values[j]).c_str();
}

// Returns the given edges followed by 60 pseudo-random values. The fixed seed gives the same list
// on each run, and T(rng()) keeps the low bits when T is narrower than 64 bits.
template <class T> vector<T> sample(std::initializer_list<T> edges)
{
    vector<T> out;
    for (T v : edges)
        out.push_back(v);
    std::mt19937_64 rng(11);
    for (int i = 0; i < 60; ++i)
        out.push_back(T(rng()));
    return out;
}

TEST(NumberKey, OrdersAsLess)
{
    // 255 and 256 differ in two bytes on purpose. Written low byte first they would be FF 00 and
    // 00 01, and a byte comparison would put 256 first.
    vector<uint32_t> u32 = sample<uint32_t>({0u, 1u, 255u, 256u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu});
    vector<int32_t> i32 = sample<int32_t>({0, 1, -1, 255, -256, INT32_MIN, INT32_MAX});
    vector<uint64_t> u64 = sample<uint64_t>({0ull, 1ull, 0xFFFFFFFFull, 0x100000000ull, UINT64_MAX});
    vector<int64_t> i64 = sample<int64_t>({0ll, -1ll, 1ll, INT64_MIN, INT64_MAX, -0x100000000ll});

    // The samples ignore a convertor's limits: the hex number case is made with 5 and 100 but also
    // gets 0 and 0xFFFFFFFF. Keys must follow less for such values too.
    struct Case {
        char const* name;
        Reference<IConvertor> convertor;
        int width;  // 32 or 64, negative: signed
    } const cases[] = {
        {"number", numberConvertor(10, 0, UINT32_MAX, 0, 0), 32},
        {"hex number", numberConvertor(16, 5, 100, 7, 5), 32},
        {"unsigned", unsignedConvertor(0, UINT32_MAX), 32},
        {"grouped", groupedNumberConvertor(), 32},
        {"bytes", bytesConvertor(), 32},
        {"bit rate", bitRateConvertor(), 32},
        {"integer", integerConvertor(INT_MIN, INT_MAX, 0, INT_MAX), -32},
        {"fixed point", fixedPointConvertor(100, INT_MIN, INT_MAX, false), -32},
        {"unsigned 64", unsigned64Convertor(0, 0, 0xFFFFFFFF, 0xFFFFFFFF), 64},
        {"number 64", number64Convertor(0, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0), 64},
        {"bytes 64", bytes64Convertor(), 64},
        {"signed rate", groupedBitRateConvertor(), -64},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // The width picks the record type, which must match what the convertor reads through the
        // pointer it is given. The last branch takes -64.
        if (c.width == 32) {
            expectKeysOrderAsLess(c.convertor.get(), u32);
            expectNumbersOrderAsLess(c.convertor.get(), u32);
        } else if (c.width == -32) {
            expectKeysOrderAsLess(c.convertor.get(), i32);
            expectNumbersOrderAsLess(c.convertor.get(), i32);
        } else if (c.width == 64) {
            expectKeysOrderAsLess(c.convertor.get(), u64);
            expectNumbersOrderAsLess(c.convertor.get(), u64);
        } else {
            expectKeysOrderAsLess(c.convertor.get(), i64);
            expectNumbersOrderAsLess(c.convertor.get(), i64);
        }
    }
    // An optional value orders as the value it wraps.
    Reference<IConvertor> optional = setOnlyConvertor(integerConvertor(INT_MIN, INT_MAX, 0, INT_MAX));
    expectNumbersOrderAsLess(optional.get(), i32);
}

member at(size_t offset) { return member(uint32_t(offset), mbr_type_generic(4)); }

// Both values have their own storage, so the text is a live string and the number is readable
// whatever the selector says.
struct Union {
    uint32_t number;
    string text;
    uint32_t selector;
};

// A union orders by its member first, then by that member's order; a
// selector that names no member takes the text order, after every member.
TEST(NumberKey, AlternativesOrderAsLess)
{
    // Members, forms and the list {0, 1} run in parallel: selector 0 leads to the number and its
    // convertor, selector 1 to the text and its convertor.
    vector<member> members {at(offsetof(Union, number)), at(offsetof(Union, text))};
    vector<Reference<IConvertor>> forms;
    forms.push_back(numberConvertor(10, 0, UINT32_MAX, 0, 0));
    forms.push_back(textConvertor(0, 100, false));
    Reference<IConvertor> alt = altConvertor(at(offsetof(Union, selector)), members, forms, {0, 1});
    // Optional members, as a described union makes them.
    vector<Reference<IConvertor>> optionalForms;
    optionalForms.push_back(setOnlyConvertor(numberConvertor(10, 0, UINT32_MAX, 0, 0)));
    optionalForms.push_back(setOnlyConvertor(textConvertor(0, 100, false)));
    Reference<IConvertor> optionalAlt =
        altConvertor(at(offsetof(Union, selector)), members, optionalForms, {0, 1});

    // Four selectors times seven texts make 28 records. With five numbers, indexes 5 and 6 reuse 0
    // and 9, so under selector 0 there are records with equal numbers but different texts.
    // Selectors 7 and 0xFFFFFFFF match neither entry of {0, 1}.
    vector<Union> values;
    char const* const texts[] = {"", "a", "a2", "a10", "b", "\xC3\xA9t\xC3\xA9", "9"};
    uint32_t const numbers[] = {0, 9, 10, 0x80000000u, 0xFFFFFFFFu};
    for (uint32_t selector : {0u, 1u, 7u, 0xFFFFFFFFu})
        for (size_t i = 0; i < 7; ++i)
            values.push_back(Union {numbers[i % 5], string(texts[i]), selector});
    expectKeysOrderAsLess(alt.get(), values);
    expectKeysOrderAsLess(optionalAlt.get(), values);

    // An alternative without keys gives the union none either.
    vector<Reference<IConvertor>> keyless;
    keyless.push_back(numberConvertor(10, 0, UINT32_MAX, 0, 0));
    keyless.push_back(yesNoConvertor());
    Reference<IConvertor> mixed = altConvertor(at(offsetof(Union, selector)), members, keyless, {0, 1});
    Union onText {1, string("x"), 1};
    string key;
    // The yes/no form is asked for a key first, on the same text that selector 1 leads to, because
    // the expectation about the union only follows when that form has none.
    if (!keyless[1]->sortKey(&onText.text, key))
        EXPECT_FALSE(mixed->sortKey(&onText, key));
}

}  // namespace
