// List kinds: a field whose value is a list of values of one element kind.
// The element ("c") is a field of its own, made by the factory; the list
// borrows its text, editor and filter for one element and adds the storage
// of the list in the record, its packing, its editor and its text.
//
//   SMulti            "multi": element records of any layout in one byte
//                     vector, packed as a message array
//   SMultiNumber      "multinumber", and "multiipaddr" through SMultiIpAddr
//   SMultiList        every other list: a fixed accessor over one value
//   SMultiTuple       "multituple": two lists side by side, element i the
//                     pair of their elements i
#pragma once

#include <stdint.h>

#include "core/vector.h"
#include "gen/type/slot.h"

class SlotMaster;

// What every list kind reads and does; the generic list itself.
class SMulti : public WithViews<SMulti, AMultiSlot> {
public:
    SMulti() {}
    explicit SMulti(JSNode const* node);
    ~SMulti() override;

    IFilter* createFilterFor(IEnum* values) override;
    void realize(SlotMaster* master) override;
    void dropCaches() override;
    member getMbr() override;
    IConvertor* createConvertor() override;
    void ctor(void* record) override { makeValue(valueIn(record)); }
    void dtor(void* record) override { unmakeValue(valueIn(record)); }
    void copy(void* destination, void const* source) override
    {
        copyValue(valueIn(destination), valueIn(const_cast<void*>(source)));
    }
    IArrayAccessor* createAccessor() override;

    // The list value itself (record plus offset): a new empty (or initial)
    // list, its end, and a copy that never shares what elements own.
    virtual void makeValue(void* value);
    virtual void unmakeValue(void* value);
    virtual void copyValue(void* destination, void const* source);
    char* valueIn(void* record) const { return static_cast<char*>(record) + offset; }

    // "c", "hideonempty", "max", "min", "showdef" and the ids of the kind
    // (readIds), in the order they stand. Without elementKey "c" is left to
    // a kind that gives "c" a meaning of its own.
    void readListKeys(JSNode const* node, bool elementKey = true);
    // The kind's own id keys; the generic list reads "id", "optid", "opt".
    virtual void readIds(JSNode const* node);
    // Attaches accessor (counted) when none is attached yet: whoever comes
    // first, the factory or the layout, owns it.
    void attachAccessor(IArrayAccessor* made);
    // The list's bytes in the record, and whether they need construction.
    virtual uint32_t valueSize();
    virtual bool constructed() { return true; }
    // Lays the element out on its own (once) and answers its size.
    uint32_t layOutElement();

    uint32_t minCount = 0;
    uint32_t maxCount = 256;
    uint8_t hideOnEmpty = 0;
    uint8_t showDef = 0;
    uint8_t elementOptional = 0;  // the element's own "opt": unset elements are not shown
    // The element's layout: its slots with values, those to construct and
    // those to destroy, and the size of one element.
    struct ElementLayout;
    ElementLayout* layout = nullptr;  // owned
};

// u32 lists ("multinumber", "multiipaddr"): new values hold "defsize"
// elements of the element's own initial value; with "showdef" a byte after
// the list tells where its value came from (0 none, 1 the device, 2 the
// default shown).
class SMultiNumber : public SMulti {
public:
    SMultiNumber() {}
    explicit SMultiNumber(JSNode const* node, bool elementKey = true);
    void readIds(JSNode const* node) override;
    void realize(SlotMaster* master) override;
    member getMbr() override;
    member defaultValueMember() override;
    void makeValue(void* value) override;
    void unmakeValue(void* value) override;
    void copyValue(void* destination, void const* source) override;
    IArrayAccessor* createAccessor() override;
    uint32_t valueSize() override;

    // Binds the list to a u32-array field (enable: a bool field saying the
    // list is set, or kNoField; clear: an empty list is sent as absent).
    void id(uint32_t field, uint32_t enable, bool clear);
    void idBool(uint32_t field);

    uint32_t defSize = 0;
    uint32_t initial = 0;  // the element's own initial value, set at layout
};

class SMultiIpAddr : public SMultiNumber {
public:
    SMultiIpAddr() {}
    explicit SMultiIpAddr(JSNode const* node);
    void readIds(JSNode const* node) override;
};

// How the kinds with a fixed accessor store and pack their lists.
enum class ListKind {
    Ip6Addr,        // vector<IPv6Address>, "A"
    NumberRange,    // two u32 lists, "id" (+ "id2") or one interleaved list
    Network,        // two u32 lists, "id" + "maskid" or one interleaved list
    Network6,       // vector<IPv6Prefix>, "A" + "U"
    MacNetwork,     // two lists of byte vectors, "R" + "R"
    BigNumber,      // u64 list, "Q"
    Bits,           // two u32 words {on, off}, "u" (+ "maskid")
    Tristate,       // as Bits, elements {bit, negated}
    TristateArray,  // two u32 lists {plain, negated}, "U" + "oid"
    String,         // vector<string>, "S"
    Raw,            // vector of byte vectors, "R"
};

class SMultiList : public SMulti {
public:
    explicit SMultiList(ListKind kind) : kind(kind) {}
    SMultiList(ListKind kind, JSNode const* node);
    void readIds(JSNode const* node) override;
    void realize(SlotMaster* master) override;
    member getMbr() override;
    void makeValue(void* value) override;
    void unmakeValue(void* value) override;
    void copyValue(void* destination, void const* source) override;
    IArrayAccessor* createAccessor() override;
    uint32_t valueSize() override;
    bool constructed() override;

    ListKind const kind;
};

// Two list fields ("c") laid out as fields of the record; the tuple element
// shows their elements i joined by "sep".
class SMultiTuple : public WithViews<SMultiTuple, SMulti> {
public:
    SMultiTuple() {}
    explicit SMultiTuple(JSNode const* node);
    ~SMultiTuple() override;
    void realize(SlotMaster* master) override;
    void dropCaches() override;
    member getMbr() override;
    IConvertor* createConvertor() override;
    IFilter* createFilterFor(IEnum* values) override;
    // The two lists are fields of the record laid out on their own: the
    // record makes and ends them. As a value, the tuple is both lists at
    // their distance in the record.
    void ctor(void* record) override {}
    void dtor(void* record) override {}
    void makeValue(void* value) override;
    void unmakeValue(void* value) override;
    void copyValue(void* destination, void const* source) override;
    uint32_t valueSize() override;
    IArrayAccessor* createAccessor() override;
    // From the first list to the second in the record.
    uint32_t secondList() const { return uint32_t(items[1]->offset - items[0]->offset); }

    // Where the second member's element starts in a tuple element.
    uint32_t secondPart();

    vector<SMulti*> items;  // owned
    char* separator = nullptr;
};

// The list kind of that name, or null for another name.
SMulti* makeList(char const* name, JSNode const* node);
