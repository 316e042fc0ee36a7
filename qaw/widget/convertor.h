// IConvertor: turns one typed value inside an object record into text and
// back, validates input, orders values and sorts them into categories for
// the tables. A value is always passed by pointer to its place in the record.
#pragma once

#include "core/base.h"
#include "core/string.h"

class INotifier;

class IConvertor : public virtual IBase {
public:
    ~IConvertor() override {}

    // Answers iid::Convertor with itself.
    void* cast(unsigned id) override { return id == iid::Convertor ? this : nullptr; }

    virtual string toString(void const* value) = 0;
    // Stores what it reads and reports nothing: callers test isValid first.
    virtual void fromString(void* value, string const& text) = 0;
    virtual bool isValid(string const& text) = 0;
    virtual bool isSet(void const* value) = 0;
    virtual bool isUnset(void const* value) { return false; }
    // A supplementary text shown next to the value.
    virtual string getExtraText(void const* value) { return string(); }
    virtual void clear(void* value) = 0;
    virtual void setDefault(void* value) { clear(value); }
    // What input the convertor accepts, for the user.
    virtual string getDescription() = 0;
    // The change notifier of values that change by themselves, or null.
    virtual INotifier* getNotifier() { return nullptr; }
    // True when a orders before b.
    virtual bool less(void const* a, void const* b) = 0;
    // The value's category in "Show Categories" tables; noCategory for none.
    virtual unsigned getCategory(void const* value) { return noCategory; }
    virtual string getCategoryText(void const* value) { return toString(value); }
    // Cell font style: 0 normal, 1 bold, 2 italic.
    virtual unsigned getStyle(void const* value) { return 0; }

    static constexpr unsigned noCategory = 0xFFFFFFFF;
};
