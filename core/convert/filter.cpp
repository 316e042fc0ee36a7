#include "core/convert/filter.h"

#include "core/convert/convertor.h"
#include "core/convert/device.h"
#include "core/convert/enumconv.h"
#include "core/convert/numtext.h"
#include "core/convert/convert_private.h"
#include "core/convert/text.h"
#include "core/enum.h"
#include "core/member.h"

using namespace filterOp;

char const* filterOperatorName(unsigned op)
{
    static char const* const names[] = {
        "contains", "contains not", "is", "is not", "in", "not in", "<", "<=", ">", ">="};
    return op < 10 ? names[op] : "";
}

namespace {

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

enum class Number { u32, i32, u64, age };

class NumberTest : public IFilterTest {
public:
    NumberTest(uint32_t offset, Number kind, unsigned op, int64_t signedValue, uint64_t value)
        : offset(offset), kind(kind), op(op), signedValue(signedValue), value(value)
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
        case Number::age: {
            uint32_t stamp = valueAt<uint32_t>(v), now = getUptime();
            return compare<uint64_t>(op, stamp > now ? stamp - now : now - stamp, value);
        }
        }
        return false;
    }

private:
    uint32_t const offset;
    Number const kind;
    unsigned const op;
    int64_t const signedValue;
    uint64_t const value;
};

class MemberFilter : public IFilter {
public:
    explicit MemberFilter(member const& m) : offset(m.offset) {}

protected:
    uint32_t const offset;
};

class NumberFilter : public MemberFilter {
public:
    enum Reading { suffixedOrBase, integer, big, fixedPoint, duration, age };
    NumberFilter(member const& m, Reading reading, unsigned base, uint32_t unit, IEnum* names)
        : MemberFilter(m), reading(reading), base(base), unit(unit), names(names)
    {
    }
    void getOperators(vector<unsigned>& out) override
    {
        appendOperators(out, {kIs, kIsNot, kLess, kLessOrEqual, kGreater, kGreaterOrEqual});
    }
    IFilterTest* createTest(unsigned op, string const& text) override
    {
        switch (reading) {
        case suffixedOrBase: {
            unsigned id;
            uint32_t v = 0;
            if (names && string2enum(text, names, &id))
                v = id;
            else if (base == 10 ? !text.empty() && !parseSuffixedNumber(text, v)
                                : !parseU32Text(text, base, v))
                return nullptr;
            return new NumberTest(offset, Number::u32, op, 0, v);
        }
        case integer: {
            int64_t v;
            if (!parseSignedText(text, INT32_MIN, INT32_MAX, v))
                return nullptr;
            return new NumberTest(offset, Number::i32, op, v, 0);
        }
        case big: {
            uint64_t v;
            if (!parseSuffixedNumber64(text, v))
                return nullptr;
            return new NumberTest(offset, Number::u64, op, 0, v);
        }
        case fixedPoint: {
            int32_t v;
            if (text.empty() || !parseFixedPoint(text, v, unit))
                return nullptr;
            return new NumberTest(offset, Number::i32, op, v, 0);
        }
        case duration:
        case age: {
            uint32_t v;
            if (text.empty() || !parseDuration(text, v, reading == age ? 1 : unit))
                return nullptr;
            return new NumberTest(offset, reading == age ? Number::age : Number::u32, op, 0, v);
        }
        }
        return nullptr;
    }
    IEnum* getValueEnum() override { return names; }

private:
    Reading const reading;
    unsigned const base;
    uint32_t const unit;
    Reference<IEnum> names;
};

class RangeTest : public IFilterTest {
public:
    RangeTest(uint32_t offset, bool isSigned, unsigned op, int64_t value)
        : offset(offset), isSigned(isSigned), op(op), value(value)
    {
    }
    bool matches(void const* record) override
    {
        NumberPair const& p = valueAt<NumberPair>(fieldAt(record, offset));
        int64_t low = isSigned ? int64_t(int32_t(p.first)) : int64_t(p.first);
        int64_t high = isSigned ? int64_t(int32_t(p.second)) : int64_t(p.second);
        switch (op) {
        case kContains:
            return low <= value && value <= high;
        case kContainsNot:
            return value < low || value > high;
        case kIs:
            return low == value;
        case kLess:
            return high < value;
        case kLessOrEqual:
            return high <= value;
        case kGreater:
            return low > value;
        case kGreaterOrEqual:
            return low >= value;
        }
        return false;
    }

private:
    uint32_t const offset;
    bool const isSigned;
    unsigned const op;
    int64_t const value;
};

class RangeFilter : public MemberFilter {
public:
    RangeFilter(member const& m, bool isSigned) : MemberFilter(m), isSigned(isSigned) {}
    void getOperators(vector<unsigned>& out) override
    {
        appendOperators(out, {kIs, kContains, kContainsNot, kLess, kLessOrEqual, kGreater, kGreaterOrEqual});
    }
    IFilterTest* createTest(unsigned op, string const& text) override
    {
        int64_t v;
        uint64_t u;
        if (isSigned) {
            if (!parseSignedText(text, INT32_MIN, INT32_MAX, v))
                return nullptr;
        } else {
            if (!parseUnsignedText(text, 10, UINT32_MAX, u))
                return nullptr;
            v = int64_t(u);
        }
        return new RangeTest(offset, isSigned, op, v);
    }

private:
    bool const isSigned;
};

// Where a text test gets the row's text from.
enum class TextSource { member, convertor, enumName };

class TextTest : public IFilterTest {
public:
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
        string const* text = &scratch;
        switch (source) {
        case TextSource::member:
            text = &valueAt<string>(v);
            break;
        case TextSource::convertor:
            text = convertor->shownString(v);
            if (!text) {
                convertor->toStringInto(v, scratch);
                text = &scratch;
            }
            break;
        case TextSource::enumName:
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
        if (op > kContainsNot || !string2enum(text, names, &id))
            return nullptr;
        return new BitTest(offset, op, id);
    }
    IEnum* getValueEnum() override { return names; }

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
        if (equalsValue)
            return new ByteTest(offset, constant, true, !yes);
        return new ByteTest(offset, uint32_t(inverted != yes), false, false);
    }
    IEnum* getValueEnum() override { return names; }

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
        if (n == 0)
            return isNegatedOperator(op == kContains ? kIs : op == kContainsNot ? kIsNot : op);
        Scratch e(accessor);
        for (unsigned i = 0; i < n; ++i) {
            accessor->elementAt(array, i, e.get());
            bool hit = element->matches(e.get());
            if (op == kContains && hit)
                return true;
            if (op != kContains && !hit)
                return false;
        }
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
        unsigned elementOp = op == kContains ? kIs : op == kContainsNot ? kIsNot : op;
        Reference<IFilterTest> test = element->createTest(elementOp, text);
        return test ? new ArrayTest(offset, accessor, test, op) : nullptr;
    }
    IEnum* getValueEnum() override { return element->getValueEnum(); }

private:
    Reference<IArrayAccessor> accessor;
    Reference<IFilter> element;
};

class OptionalTest : public IFilterTest {
public:
    OptionalTest(uint32_t offset, IFilterTest* inner, unsigned op) : offset(offset), inner(inner), op(op) {}
    bool matches(void const* record) override
    {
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
        return new OptionalTest(localOnly ? OptionalTest::kNoPresence : offset, test, op);
    }
    IEnum* getValueEnum() override { return inner->getValueEnum(); }
    bool isHardFilter() override { return !localOnly && inner->isHardFilter(); }

private:
    Reference<IFilter> inner;
    bool const localOnly;
};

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
        for (size_t i = 0; i < filters.size(); ++i) {
            Reference<IFilterTest> test = filters[i]->createTest(op, text);
            if (test)
                return new AnyMemberTest(offsets[i], convertors[i], test, op);
        }
        return nullptr;
    }
    bool isHardFilter() override { return anyHard(filters); }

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

}  // namespace

IFilter* numberFilter(member const& m, unsigned base, IEnum* names)
{
    return new NumberFilter(m, NumberFilter::suffixedOrBase, base, 1, names);
}
IFilter* integerFilter(member const& m) { return new NumberFilter(m, NumberFilter::integer, 10, 1, nullptr); }
IFilter* bigNumberFilter(member const& m) { return new NumberFilter(m, NumberFilter::big, 10, 1, nullptr); }
IFilter* fixedPointFilter(member const& m, uint32_t unit)
{
    return new NumberFilter(m, NumberFilter::fixedPoint, 10, unit, nullptr);
}
IFilter* intervalFilter(member const& m, uint32_t unit)
{
    return new NumberFilter(m, NumberFilter::duration, 10, unit, nullptr);
}
IFilter* ageFilter(member const& m) { return new NumberFilter(m, NumberFilter::age, 10, 1, nullptr); }
IFilter* rangeFilter(member const& m) { return new RangeFilter(m, false); }
IFilter* integerRangeFilter(member const& m) { return new RangeFilter(m, true); }
IFilter* textFilter(member const& m, IEnum* names)
{
    return new TextFilter(m, TextSource::member, nullptr, names);
}
IFilter* secretTextFilter(member const& m)
{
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
    return new BoolFilter(m, false, true, constant);
}
IFilter* arrayFilter(member const& m, IArrayAccessor* accessor, IFilter* element)
{
    return new ArrayFilter(m, accessor, element);
}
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
    return new MultiMemberFilter(selector.offset, filters, keys);
}
