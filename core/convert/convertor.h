// IConvertor: turns one typed value inside an object record into text and
// back, validates input, orders values and sorts them into categories for
// the tables. A value is always passed by pointer to its place in the record;
// the convertor never owns it. Convertors are made by free factories with
// count 0 and never change afterwards (except the run categories of the
// numbered text convertors).
#pragma once

#include <stdint.h>

#include "core/base.h"
#include "core/string.h"

class INotifier;
class IEnum;

class IConvertor : public virtual IBase {
public:
    ~IConvertor() override {}

    // Answers iid::Convertor with itself.
    void* cast(unsigned id) override { return id == iid::Convertor ? this : nullptr; }

    virtual string toString(void const* value) = 0;
    // toString's text into text, whose block is reused: find asks for the
    // text of every cell, and the number kinds write theirs without a heap
    // block of their own.
    virtual void toStringInto(void const* value, string& text) { text = toString(value); }
    // The value itself when it is a string that toString shows unchanged,
    // so a search can read it without a copy; null otherwise.
    virtual string const* shownString(void const* value) { return nullptr; }
    // Stores what it reads and reports nothing: callers test isValid first.
    virtual void fromString(void* value, string const& text) = 0;
    virtual bool isValid(string const& text) = 0;
    virtual bool isSet(void const* value) = 0;
    virtual bool isUnset(void const* value) { return false; }
    // A second line for the cell tooltip, derived from the value's own text
    // (the network and broadcast addresses of a network, for example).
    virtual string getExtraText(string const& text) { return string(); }
    virtual void clear(void* value) = 0;
    virtual void setDefault(void* value) { clear(value); }
    // What input the convertor accepts, for the user.
    virtual string getDescription() = 0;
    // The change notifier of values whose texts change by themselves, or null.
    virtual INotifier* getNotifier() { return nullptr; }
    // True when a orders before b: a strict weak order for every kind.
    virtual bool less(void const* a, void const* b) = 0;
    // A byte key with sortKeyLess(key(a), key(b)) == less(a, b)
    // (core/convert/numtext.h); false when the kind has none.
    virtual bool sortKey(void const* value, string& key) { return false; }
    // The same order as one unsigned 64-bit number: key(a) < key(b) ==
    // less(a, b). A table sorts such a column without byte keys; false
    // when the kind has none.
    virtual bool sortNumber(void const* value, uint64_t& key) { return false; }
    // The value's category in "Show Categories" tables; only equality counts.
    virtual unsigned getCategory(void const* value) { return kNoCategory; }
    virtual string getCategoryText(void const* value) { return toString(value); }
    // Cell font style: 0 normal, 1 bold, 2 italic.
    virtual unsigned getStyle(void const* value) { return 0; }

    static constexpr unsigned kNoCategory = 0xFFFFFFFF;
};

// Two u32 numbers: a range, a pair, an address and its mask.
struct NumberPair {
    uint32_t first;
    uint32_t second;
};

// a if b is null, b if a is null, else a new notifier (count 0) that adds and
// removes a listener on both, a first.
INotifier* joinNotifiers(INotifier* a, INotifier* b);
// A new enumeration (count 0): a's values then b's; a look-up asks a first.
IEnum* joinEnums(IEnum* a, IEnum* b);
// A new enumeration (count 0) listing id first, named `name` (not copied),
// then the values of inner (may be null).
IEnum* addEnumValue(IEnum* inner, unsigned id, char const* name);

// The filter operators 1 "contains not", 3 "is not" and 5 "not in".
bool isNegatedOperator(unsigned op);
// ASCII letters lower-cased; other bytes as they are, whatever the locale.
inline char foldedByte(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
string toLowerCopy(string const& text);
// Whether text contains lower (lower case), or is it, with the ASCII letters
// of text folded on the fly: toLowerCopy(text) and a search without the copy.
bool containsFolded(char const* text, uint32_t size, string const& lower);
inline bool containsFolded(string const& text, string const& lower)
{
    return containsFolded(text.c_str(), text.size(), lower);
}
// Inline: a filter asks it of every row, and most rows differ early.
inline bool equalsFolded(string const& text, string const& lower)
{
    uint32_t n = text.size();
    if (n != lower.size())
        return false;
    char const* t = text.c_str();
    char const* l = lower.c_str();
    for (uint32_t i = 0; i < n; ++i)
        if (foldedByte(t[i]) != l[i])
            return false;
    return true;
}
