/*
 * Shows enumeration ids as text and reads them back, either alone or mixed with the texts of
 * another convertor. Input is matched by string2enum, which walks the listed ids in order, while
 * output asks the enumeration for the name of one id. The classes that mix names with numbers
 * share a base that tries the names first and passes the rest to an inner convertor. One of them
 * also acts as an enumeration, so its combined texts can fill a list. Enumerations and inner
 * convertors are held by counted reference, and change notices come from them.
 */
#include "core/convert/enumconv.h"

#include "core/convert/convertor.h"
#include "core/convert/convert_private.h"
#include "core/convert/text.h"
#include "core/enum.h"
#include "core/listener.h"

bool string2enum(string const& text, IEnum* values, unsigned* out)
{
    if (!values)
        return false;
    // Only ids that getValues lists are tried, so a name that lookup knows for an unlisted id is
    // not accepted as input.
    vector<unsigned> ids;
    values->getValues(ids);
    string name;
    for (unsigned id : ids) {
        if (values->lookup(id, &name) && name == text) {
            *out = id;
            return true;
        }
    }
    return false;
}

namespace {

// No enumeration, an id without a name and an id with an empty name all give the fallback, so the
// result is blank only if the fallback is.
string nameOr(IEnum* values, unsigned id, char const* fallback)
{
    string name;
    if (!values || !values->lookup(id, &name) || name.empty())
        return fallback;
    return name;
}

// Asks the list and not lookup, because lookup may succeed for ids that getValues leaves out, as
// EnumValueConvertor's does for a number without a name.
bool isListed(IEnum* values, unsigned id)
{
    if (!values)
        return false;
    vector<unsigned> ids;
    values->getValues(ids);
    for (unsigned v : ids) {
        if (v == id)
            return true;
    }
    return false;
}

// The enumeration may be null: ids then show as "unknown", no text is valid, no value is set and
// the order is numeric.
class EnumConvertor : public IConvertor {
public:
    EnumConvertor(IEnum* values, unsigned def, bool numericOrder)
        : values(values), def(def), numericOrder(numericOrder)
    {
    }
    void* cast(unsigned id) override
    {
        if (id == iid::Enum)
            return values.get();
        return IConvertor::cast(id);
    }
    string toString(void const* value) override
    {
        return nameOr(values, valueAt<uint32_t>(value), "unknown");
    }
    void fromString(void* value, string const& text) override
    {
        // string2enum leaves id alone when no name matches, so unknown text stores 0xFFFFFFFF and
        // not an uninitialised number.
        unsigned id = 0xFFFFFFFFu;
        string2enum(text, values, &id);
        valueAt<uint32_t>(value) = id;
    }
    bool isValid(string const& text) override
    {
        unsigned id;
        return string2enum(text, values, &id);
    }
    bool isSet(void const* value) override { return isListed(values, valueAt<uint32_t>(value)); }
    void clear(void* value) override { valueAt<uint32_t>(value) = def; }
    string getDescription() override { return "selection"; }
    INotifier* getNotifier() override { return values ? values->getNotifier() : nullptr; }
    bool less(void const* a, void const* b) override
    {
        uint32_t x = valueAt<uint32_t>(a), y = valueAt<uint32_t>(b);
        if (numericOrder || !values)
            return x < y;
        string p, q;
        bool named = values->lookup(x, &p), otherNamed = values->lookup(y, &q);
        if (named && otherNamed)
            return p.compare(q) < 0;
        // Unnamed ids sort before named ones and tie with each other, which keeps the order a
        // strict weak one. With 3 named and 7 not, less(7, 3) is true and less(3, 7) is false.
        return !named && otherNamed;
    }
    // The id serves as the category, so 0xFFFFFFFF, which fromString stores for unknown text, is
    // also kNoCategory.
    unsigned getCategory(void const* value) override { return valueAt<uint32_t>(value); }
    string getCategoryText(void const* value) override { return isSet(value) ? toString(value) : string(); }
    unsigned getStyle(void const* value) override
    {
        return values ? unsigned(values->getStyle(valueAt<uint32_t>(value))) : 0;
    }

private:
    Reference<IEnum> values;
    unsigned const def;
    bool const numericOrder;
};

// A text convertor whose accepted texts are the enumeration's names.
class SelectionConvertor : public IConvertor {
public:
    // The text convertor does the storing, ordering and grouping, and the enumeration only judges
    // input. A stored text that is no longer among the names is therefore still shown.
    explicit SelectionConvertor(IEnum* values) : text(textConvertor(0, UINT32_MAX, true)), values(values) {}
    string toString(void const* value) override { return text->toString(value); }
    void fromString(void* value, string const& t) override { text->fromString(value, t); }
    bool isValid(string const& t) override
    {
        unsigned id;
        return string2enum(t, values, &id);
    }
    bool isSet(void const* value) override { return text->isSet(value); }
    void clear(void* value) override { text->clear(value); }
    string getDescription() override { return "selection"; }
    INotifier* getNotifier() override { return values ? values->getNotifier() : nullptr; }
    bool less(void const* a, void const* b) override { return text->less(a, b); }
    unsigned getCategory(void const* value) override { return text->getCategory(value); }
    string getCategoryText(void const* value) override { return text->getCategoryText(value); }

private:
    Reference<IConvertor> text;
    Reference<IEnum> values;
};

// A convertor for a number whose enumeration names some values: names are
// read first, the inner convertor reads the rest and keeps every other part.
class NamedNumberConvertor : public IConvertor {
public:
    // Neither argument may be null, since both are asked for their notifier here. The joined
    // notifier is kept, so a listener is removed from the same object it was added to.
    NamedNumberConvertor(IEnum* values, IConvertor* inner)
        : values(values), inner(inner), notifier(joinNotifiers(inner->getNotifier(), values->getNotifier()))
    {
    }
    void fromString(void* value, string const& text) override
    {
        unsigned id;
        // A name wins over a number spelled the same: if id 80 is named "5", the text "5" stores
        // 80.
        if (string2enum(text, values, &id))
            valueAt<uint32_t>(value) = id;
        else
            inner->fromString(value, text);
    }
    bool isValid(string const& text) override
    {
        unsigned id;
        return string2enum(text, values, &id) || inner->isValid(text);
    }
    bool isSet(void const* value) override { return inner->isSet(value); }
    void clear(void* value) override { inner->clear(value); }
    string getDescription() override { return inner->getDescription(); }
    INotifier* getNotifier() override { return notifier; }
    bool less(void const* a, void const* b) override { return inner->less(a, b); }

protected:
    Reference<IEnum> values;
    Reference<IConvertor> inner;
    Reference<INotifier> notifier;
};

class EnumValueConvertor : public NamedNumberConvertor, public IEnum {
public:
    using NamedNumberConvertor::NamedNumberConvertor;
    void* cast(unsigned id) override
    {
        // The pointer leaves as void*, so it must first be converted to the IEnum base, which lies
        // at another address than the convertor base.
        if (id == iid::Enum)
            return static_cast<IEnum*>(this);
        return IConvertor::cast(id);
    }
    INotifier* getNotifier() override { return notifier; }

    // The inner text of the id, with " (name)" where the enumeration names
    // the value that text reads back as.
    bool lookup(unsigned id, string* name) override
    {
        uint32_t v = id;
        // Reading the text back gives the value it stands for, which can differ from id if the
        // inner convertor shows several ids alike. With a decimal inner text and 80 named "http",
        // id 80 becomes "80 (http)".
        string text = inner->toString(&v);
        if (!inner->isValid(text))
            return values->lookup(id, name);
        uint32_t back = 0;
        inner->fromString(&back, text);
        string known;
        if (values->lookup(back, &known))
            text += " (" + known + ")";
        if (name)
            *name = text;
        // A number without a name succeeds too, so success does not mean that values knows the id.
        return true;
    }
    void getValues(vector<unsigned>& out) override { values->getValues(out); }
    string getSecondaryText(unsigned) override { return string(); }
    int getStyle(unsigned) override { return 0; }

    string toString(void const* value) override
    {
        string text;
        lookup(valueAt<uint32_t>(value), &text);
        return text.empty() ? string("unknown") : text;
    }
    void fromString(void* value, string const& text) override
    {
        // Cut where isValid cuts, so that what it accepted is what is read.
        uint32_t open = text.find(" (");
        if (open == string::npos)
            open = text.find('(');
        if (open != string::npos)
            inner->fromString(value, text.substr(0, open));
        else
            NamedNumberConvertor::fromString(value, text);
    }
    bool isValid(string const& text) override
    {
        uint32_t open = text.find(" (");
        // For "80 (http)" only "80" is checked; the name in parentheses is not compared with the
        // enumeration.
        if (open != string::npos)
            return inner->isValid(text.substr(0, open));
        return NamedNumberConvertor::isValid(text);
    }
};

class EnumOrConvertor : public NamedNumberConvertor {
public:
    using NamedNumberConvertor::NamedNumberConvertor;
    string toString(void const* value) override
    {
        uint32_t id = valueAt<uint32_t>(value);
        return isListed(values, id) ? nameOr(values, id, "unknown") : inner->toString(value);
    }
    bool isSet(void const* value) override
    {
        // A null name only asks whether one exists, so a value that the inner convertor counts as
        // unset is still set when it is named.
        return inner->isSet(value) || values->lookup(valueAt<uint32_t>(value), nullptr);
    }
};

class EnumSetConvertor : public ShownConvertor {
public:
    explicit EnumSetConvertor(IEnum* values) : values(values) {}
    string toString(void const* value) override
    {
        if (!values)
            return string();
        uint32_t bits = valueAt<NumberPair>(value).first;
        vector<unsigned> ids;
        values->getValues(ids);
        string text;
        for (unsigned id : ids) {
            // The remainder keeps the shift inside the 32-bit word, so id 33 shares bit 1 with id
            // 1. The names come out in the enumeration's order, not in bit order.
            if (!(bits & (1u << (id % 32))))
                continue;
            if (!text.empty())
                text += " ";
            text += nameOr(values, id, "unknown");
        }
        return text;
    }
    bool isSet(void const*) override { return true; }
    string getDescription() override { return "set"; }
    INotifier* getNotifier() override { return values ? values->getNotifier() : nullptr; }
    bool less(void const* a, void const* b) override
    {
        NumberPair const& x = valueAt<NumberPair>(a);
        NumberPair const& y = valueAt<NumberPair>(b);
        // Bits covered by the second word do not count: {6, 2} compares as 4 and sorts after {3,
        // 0}.
        return (x.first & ~x.second) < (y.first & ~y.second);
    }

private:
    Reference<IEnum> values;
};

}  // namespace

IConvertor* enumConvertor(IEnum* values, unsigned defaultValue, bool numericOrder)
{
    return new EnumConvertor(values, defaultValue, numericOrder);
}
IConvertor* selectionConvertor(IEnum* values) { return new SelectionConvertor(values); }
IConvertor* enumValueConvertor(IEnum* values, IConvertor* inner)
{
    return new EnumValueConvertor(values, inner);
}
IConvertor* enumOrConvertor(IEnum* values, IConvertor* inner) { return new EnumOrConvertor(values, inner); }
IConvertor* enumSetConvertor(IEnum* values) { return new EnumSetConvertor(values); }
