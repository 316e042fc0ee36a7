// Kinds that stand in for another field or wrap an inner one: a prefix text
// before a field ("prefix"), a second form field or column of a field of the
// same name ("alias", "columnalias"), the object's type name ("objtype"), a
// text joined from two parts ("concat"), a field sent to the device as soon
// as it changes ("autoset"), and the optional and negated wrappers ("opt",
// "not").
//
// An inner field joins the object type as a field of its own, owned by its
// wrapper (the type then keeps it and shows it only through the wrapper);
// it is laid out after the wrapper, so a wrapper finds its inner value at
// the distance innerDelta() from its own.
#pragma once

#include <stdint.h>

#include "core/string.h"
#include "core/vector.h"
#include "gen/slots/valueof.h"
#include "gen/type/slot.h"

class ASlotRef;
namespace zq {
class message;
}

// The inner field of a wrapper: freed with the wrapper until a type takes it.
class InnerField {
public:
    InnerField() {}
    ~InnerField();
    InnerField(InnerField const&) = delete;
    InnerField& operator=(InnerField const&) = delete;

    // The field of the element's first "c" member, if it makes one.
    void read(JSNode const* node);
    // Hands the field to the master's type, owned by wrapper.
    void adopt(SlotMaster* master, Slot* wrapper);
    // The inner value's offset from the wrapper's value.
    int32_t delta(Slot const* wrapper) const { return slot ? slot->offset - wrapper->offset : 0; }

    Slot* slot = nullptr;
    bool optional = false;  // the element's "opt"
};

class SPrefix : public AEditableSlot {
public:
    explicit SPrefix(JSNode const* node);
    void realize(SlotMaster* master) override;
    IConvertor* createConvertor() override;
    unsigned charWidth() override;

    InnerField inner;
};

// The other field of the same name, found at layout.
class AAliasSlot : public AEditableSlot {
public:
    explicit AAliasSlot(JSNode const* node) { readEditableKeys(node); }
    void realize(SlotMaster* master) override;
    bool isHiddenFromLookup() override { return true; }

    Slot* original = nullptr;
};

class SColumnAlias : public WithViews<SColumnAlias, AAliasSlot> {
public:
    using WithViews::WithViews;
    IFilter* createFilterFor(IEnum* values) override;
};

class SAlias : public WithViews<SAlias, AAliasSlot> {
public:
    using WithViews::WithViews;
};

// The display name of the object's type; no storage of its own.
class SObjType : public ATextSlot {
public:
    explicit SObjType(JSNode const* node);
    IFilter* createFilterFor(IEnum* values) override;
    member getMbr() override;
    IConvertor* createConvertor() override;
};

// A text joined from two parts, each a field's text or a text of its own.
class SConcat : public Slot {
public:
    explicit SConcat(JSNode const* node);
    ~SConcat() override;
    void realize(SlotMaster* master) override;
    string valueText(void const* record) override;

    struct Part {
        char* fieldName = nullptr;  // owned
        Slot* field = nullptr;      // found at layout
        InnerField own;             // a field the part makes itself
        string text(void const* record) const;
    };
    Part first;
    Part second;
    string separator;
};

// Sends the inner field's value at once when the user changes it.
class SAutoSet : public WithViews<SAutoSet, Slot> {
public:
    explicit SAutoSet(JSNode const* node);
    bool isReadOnly() override { return true; }
    void realize(SlotMaster* master) override;
    // The message the inner field's value goes out in: packed, wrapped in
    // the "id" field when given; the command and path are the sender's.
    void packValue(void const* record, zq::message& out);

    InnerField inner;
    string confirm;
    uint32_t field = 0xFFFFFFFF;  // "id" (letter "m"); none: the value itself
    vector<uint32_t> path;        // the owner type's, ended by 0xFFFFFFFF
};

// The inner field, present or not: a flag byte (a second one with "showdef").
class SOpt : public WithViews<SOpt, ATextSlot> {
public:
    explicit SOpt(JSNode const* node);
    IFilter* createFilterFor(IEnum* values) override;
    void realize(SlotMaster* master) override;
    member getMbr() override;
    IConvertor* createConvertor() override;
    void ctor(void* record) override;
    void copy(void* destination, void const* source) override;
    string valueText(void const* record) override;
    bool isPacked() override { return selfPacked; }

    InnerField inner;
    uint32_t field = 0xFFFFFFFF;  // "id" (letter "b")
    uint8_t inverted = 0;
    uint8_t def = 0;
    uint8_t showDefault = 0;
    bool selfPacked = true;
};

// The inner field and a negation flag, shown with a leading "!".
class SNot : public WithViews<SNot, AValueOf<uint8_t>> {
public:
    explicit SNot(JSNode const* node);
    IFilter* createFilterFor(IEnum* values) override;
    void realize(SlotMaster* master) override;
    IConvertor* createConvertor() override;
    bool isPacked() override { return false; }

    InnerField inner;
    uint32_t field = 0xFFFFFFFF;  // "id" (letter "b")
};
