// Structured slot kinds: a field with an inner structure.
//
//   SUnion    one of several member kinds, chosen by a selector word
//   STuple    a fixed row of member fields shown as one text
//   SObject   an embedded object of a one-object container's type
//   STable    a table of device objects and a detail form of the selected one
//   SEnum     a u32 named by an enumeration, with an optional inner kind
//   SLookup   a text looked up in another list of objects by a key field
//
// Members are made by createSlotFromNode and owned by the kind. A member's
// "opt" and "values" are read from its own element, so that the kind needs
// nothing of the member beyond Slot.
#pragma once

#include <stdint.h>

#include "core/string.h"
#include "core/vector.h"
#include "gen/slots/valueof.h"
#include "gen/type/slot.h"

class CItem;
class CMap;
class IObject;
class IObjectMap;
class IObjectOwner;
class UnionLayout;

// A member of a union or tuple with what the owner reads from its element.
struct StructMember {
    Slot* slot = nullptr;     // owned by the kind
    CEnum* values = nullptr;  // the member's "values", owned; null when none
    uint32_t selector = 0;    // unions: the selector value that picks it
    bool optional = false;    // the member's "opt"
};

class SUnion : public WithViews<SUnion, ATextSlot> {
public:
    SUnion();
    explicit SUnion(JSNode const* node);
    ~SUnion() override;
    void setup(JSNode const* node);
    // Code-built unions: a member picked by selector (its element may be
    // null). Members added this way read nothing of their own.
    SUnion* member(Slot* slot, uint32_t selector);
    // Binds the selector word to a u32 field (or a bool field read as 0/1).
    void id(uint32_t field, bool asBool = false);

    IFilter* createFilterFor(IEnum* values) override;
    void realize(SlotMaster* master) override;
    void dropCaches() override;
    ::member getMbr() override;
    IConvertor* createConvertor() override;
    void ctor(void* record) override;
    void copy(void* destination, void const* source) override;
    bool isPacked() override;
    unsigned charWidth() override;

    bool hasSelector() const { return selectorFlag != 0; }
    // The member that the selector word in record picks, or null.
    Slot* selected(void const* record) const;

    vector<StructMember> members;
    vector<Slot*> laidOut;    // members and what they own, in layout order
    vector<Slot*> adopted;    // what the members handed to the layout, owned
    bool handedOver = false;  // the members were given to the type
    uint32_t def = 0xFFFFFFFF;
    uint32_t selectorField = 0xFFFFFFFF;
    uint8_t selectorFlag = 0;
    uint8_t selectorBound = 0;
    uint8_t selectorBool = 0;
    uint8_t strict = 0;
    uint8_t resolveAddress = 0;

private:
    friend class UnionLayout;
    void makePacker();
    class MappedPacker* mapped = nullptr;  // the packer when a selector field is bound
    uint32_t laying = 0;                   // index of the member being laid out
};

class STuple : public WithViews<STuple, ATextSlot> {
public:
    STuple();
    explicit STuple(JSNode const* node);
    ~STuple() override;
    void setup(JSNode const* node);
    STuple* member(Slot* slot, bool optional = false);

    void realize(SlotMaster* master) override;
    void dropCaches() override;
    ::member getMbr() override;
    IConvertor* createConvertor() override;
    bool isPacked() override;
    unsigned charWidth() override;
    Slot* findSubSlot(char const* name) override;

    // The separator shown between members' texts.
    char const* separator() const { return sep ? sep : "/"; }

    vector<StructMember> members;
    char* sep = nullptr;     // owned
    char* prefix = nullptr;  // owned; kept, nothing shows it
    uint8_t separate = 0;
    uint8_t compact = 0;
    uint8_t leftAligned = 1;
    bool handedOver = false;  // the members were given to the master

private:
    void makePacker();
};

class SObject : public WithViews<SObject, Slot> {
public:
    SObject();
    explicit SObject(JSNode const* node);
    ~SObject() override;

    void realize(SlotMaster* master) override;
    void dropCaches() override;
    ::member getMbr() override;
    void ctor(void* record) override;
    void dtor(void* record) override;
    void copy(void* destination, void const* source) override;
    string valueText(void const* record) override;
    void* subRecord(void* record) override { return objectIn(record); }
    Slot* findSubSlot(char const* name) override;

    // The embedded object in record (not counted), or null.
    IObject* objectIn(void const* record) const;

    CItem* item = nullptr;  // owned; its type holds the inner fields
    uint32_t messageField = 0xFFFFFFFF;
};

// A new owner (count 0) of object for an embedded object: it keeps the
// object, tells its observers when it changes and stores nothing itself
// (the outer object carries it to the device).
IObjectOwner* createEmbeddedOwner(IObject* object);

// A table of device objects shown in a form, with a detail form of the
// selected row: reserves nothing in the record.
class STable : public WithViews<STable, Slot> {
public:
    STable();
    explicit STable(JSNode const* node);
    ~STable() override;

    void realize(SlotMaster* master) override;
    void dropCaches() override;
    bool hasNoLayoutMarks() override { return true; }

    CMap* list = nullptr;     // owned; the columns and the device path
    CItem* detail = nullptr;  // owned; the "views" fields on the same path
};

class SEnum : public WithViews<SEnum, AValueOf<uint32_t>> {
public:
    SEnum();
    explicit SEnum(JSNode const* node);
    ~SEnum() override;
    void setup(JSNode const* node);
    // Binds the value to a u32 field (or a bool field read as 0/1).
    void id(uint32_t field, bool asBool = false);

    IFilter* createFilterFor(IEnum* values) override;
    void realize(SlotMaster* master) override;
    void dropCaches() override;
    IConvertor* createConvertor() override;
    void ctor(void* record) override;

    Slot* inner = nullptr;  // owned; describes the same value
    uint32_t def = 0;
    uint8_t hasDefault = 0;
    uint8_t radio = 0;
    uint8_t compact = 0;
    uint8_t sortByValue = 0;
    uint8_t noAutoFix = 0;
    uint8_t selector = 0;
    uint8_t strict = 0;

protected:
    bool constructs() override { return def != 0 || inner; }
};

// Text of the object's "src" field looked up in the objects at path: the
// "val" text of the first object whose "dst" text equals it.
class SLookup : public ATextSlot {
public:
    SLookup();
    explicit SLookup(JSNode const* node);
    ~SLookup() override;
    void setup(JSNode const* node);

    void realize(SlotMaster* master) override;
    ::member getMbr() override;
    IConvertor* createConvertor() override;
    bool isReadOnly() override { return true; }
    string valueText(void const* record) override;

    vector<uint32_t> path;  // ended by 0xFFFFFFFF; empty without "path"
    char* src = nullptr;    // owned
    char* dst = nullptr;    // owned
    char* val = nullptr;    // owned
};

// The look-up table of an SLookup, followed through the map's change notices
// one object at a time: a batch of n objects costs O(n log N), never a
// rebuild of the whole table. Usable alone over any map (tests, benchmarks).
class ILookupTable : public virtual IBase {
public:
    // The "val" text of the first object (lowest id) whose "dst" text is key;
    // null when none.
    virtual string const* find(string const& key) = 0;
    virtual unsigned size() = 0;
};
// A new table (count 0) over map, reading the fields named dst and val of
// its objects through their convertors; it listens while it lives.
ILookupTable* createLookupTable(IObjectMap* map, char const* dst, char const* val);

// Builders for code-built types.
SUnion* sunion(char const* name);
STuple* stuple(char const* name);
SEnum* senum(char const* name, CEnum* values);
