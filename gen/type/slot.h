// Slots: the typed fields of a described object type. A slot reads its keys
// from its description element, reserves its value's bytes in the object
// record when the type is realized, packs the value to and from a message
// field through its member packer, formats it through its convertor and makes
// the form field, the table column and the column filter that show it.
//
//   Slot            the common keys, storage and look
//   AEditableSlot   + "ro", "opt": read-only or editable, optional or not
//   ATextSlot       + "sorted", "values"; the text view and column
//   AMultiSlot      + an element slot and its array accessor (value lists)
//
// A kind whose value is one value type takes its member, copy and storage
// from AValueOf (gen/slots/valueof.h).
//
// A slot belongs to the object type that holds it and dies with it; it is
// not counted. Records: a slot's offset counts from the start of the object,
// so every operation that takes a record takes the object's own address.
//
// The views, panes and columns are Windows code (gen/slots/win); natively a
// slot makes none of them (the plain screen, gen/slots/plainscreen.h).
#pragma once

#include <stdint.h>

#include "core/base.h"
#include "core/geometry.h"
#include "core/member.h"
#include "core/string.h"
#include "core/vector.h"
#include "gen/type/kindlist.h"
#include "gen/type/screen.h"

struct JSNode;
class AEditableSlot;
class CEnum;
class CType;
class IArrayAccessor;
class IConvertor;
class IEnum;
class IFilter;
class IFlag;
class IMemberPacker;
class IObjectPane;
class ITablePane;
class ITableColumn;
class IView;
class IWindow;
class Skin;
class SlotCondition;
class SlotMaster;
class Views;

// Bits of Slot::flags, each set by the key of the same name.
namespace slotFlag {
constexpr uint8_t kHide = 0x01;           // "hide": the column starts hidden
constexpr uint8_t kNonPublic = 0x02;      // "nonpublic": no column, no form field
constexpr uint8_t kOverride = 0x04;       // "override": replaces the slot of the same name
constexpr uint8_t kHardFilter = 0x08;     // "hardfilter": the device applies the column filter
constexpr uint8_t kInlinePostfix = 0x10;  // "inlinepostfix": the postfix is part of the value text
constexpr uint8_t kHideByDefault = 0x20;  // "hidebydefault": shown only where the label says "show"
constexpr uint8_t kLastCol = 0x40;        // "lastcol": the column goes last
}  // namespace slotFlag

class Slot {
public:
    Slot();
    Slot(Slot const&) = delete;
    Slot& operator=(Slot const&) = delete;
    virtual ~Slot();

    // The column's filter over the given value choices; none by default.
    virtual IFilter* createFilterFor(IEnum* values);
    virtual bool isReadOnly();
    // Reserved: no kind answers true and nothing asks.
    virtual bool query(uint32_t what);
    // Reserves the value's storage and joins the master's lists.
    virtual void realize(SlotMaster* master);
    // Releases the packer, convertor and filter (and what a kind keeps).
    virtual void dropCaches();
    virtual member getMbr();
    // A new convertor (count 0), or null.
    virtual IConvertor* createConvertor();
    virtual IFilter* createFilter(IEnum* values);
    // The views below are the bound screen's (gen/type/screen.h), which
    // runs the view code of the slot's view kind: a kind shows itself other
    // than as its base through its view code, not by overriding these.
    // The form field for the value in record, or null.
    IView* createView(Skin* label, void* record, bool readOnly);
    // createView, registered in views (may be null) under the slot's index.
    IView* createTrackedView(Skin* label, void* record, bool readOnly, Views* views);
    void addToPane(Skin* label, IObjectPane* pane, void* record, bool readOnly, Views* views);
    // A new table column (count 0), or null.
    ITableColumn* makeColumn();
    // label: the type's label node; the slot's entry is its child.
    void addColumn(Skin* label, ITablePane* pane);
    // Status kinds: appends the row's flags; the count appended.
    virtual unsigned addRowFlags(vector<IFlag*>& flags, void const* record);
    virtual Color rowColor(Color color, void const* record);
    virtual void ctor(void* record);
    virtual void dtor(void* record);
    virtual void copy(void* destination, void const* source);
    virtual void afterUnpack(void* record);
    virtual bool isHiddenFromLookup();
    virtual bool hasNoLayoutMarks();
    // The record of the slots this one owns.
    virtual void* subRecord(void* record);
    virtual Slot* findSubSlot(char const* name);
    virtual string valueText(void const* record);
    // Not counted for the caller.
    virtual IArrayAccessor* elementAccessor();
    // Whether the slots this one owns are packed.
    virtual bool isPacked();
    // Width of the value's field in characters.
    virtual unsigned charWidth();
    // Button fields put themselves on a form's toolbar (a Toolbar window) at
    // index; the item's view, or null for a field that is no button.
    IView* addToToolbar(IWindow* toolbar, int index, Skin* label, void* record);
    // The slot as one value of its own with read-only and optional flags
    // (what a status bar shows), or null for a kind that lays out, groups or
    // flags the object.
    virtual AEditableSlot* editableValue();
    // The class whose view code the factory runs for this slot: the nearest
    // listed class (gen/type/kindlist.h) it is or derives from.
    static constexpr SlotView kViewKind = SlotView::Slot;
    virtual SlotView viewKind() const { return kViewKind; }

    // Made once through createConvertor and kept; null when the kind has none.
    IConvertor* getConvertor();
    // Made once through createFilter(null) and kept.
    IFilter* getFilter();
    // Keeps one reference to the new packer, releases the old one.
    void setPacker(IMemberPacker* newPacker);
    // The common keys of every kind.
    void readSlotKeys(JSNode const* node);

    bool hasFlag(uint8_t flag) const { return (flags & flag) != 0; }
    // The slot's entry in the type's label node (the empty node when none).
    Skin* labelEntry(Skin* label) const;
    // Hidden by its label entry, or not shown there while "hidebydefault".
    bool isHiddenBy(Skin const* entry) const;
    // The entry's name, else the title, else the name.
    string caption(Skin const* entry) const;
    // Stores a copy of text (or null) as the name.
    void setName(char const* text);
    // What realize does for a value of size bytes: reserve it, then join
    // the packer's lists (a traced slot's packer is traced too).
    void realizeValue(
        SlotMaster* master, uint32_t size, bool construct, bool destruct, bool readOnly, bool optional);

    char* name;
    char* title;
    int32_t index;
    Slot* owner;
    int32_t offset;
    IMemberPacker* packer;  // one reference
    char* on;
    SlotCondition* condition;
    char* postfix;
    int32_t tag;
    IConvertor* convertor;  // one reference
    IFilter* filter;        // one reference
    int32_t width;
    uint8_t flags;
};

class AEditableSlot : public Slot {
public:
    bool isReadOnly() override;
    unsigned charWidth() override;
    AEditableSlot* editableValue() override { return this; }

    // readSlotKeys, then "ro" and "opt".
    void readEditableKeys(JSNode const* node);

    uint8_t readOnly = 0;
    uint8_t optional = 0;
};

// Value kinds shown as text; getMbr and createConvertor are the kind's.
class ATextSlot : public WithViews<ATextSlot, AEditableSlot> {
public:
    ~ATextSlot() override;
    IFilter* createFilterFor(IEnum* values) override;
    void dropCaches() override;
    member getMbr() override = 0;
    IConvertor* createConvertor() override = 0;
    IFilter* createFilter(IEnum* values) override;
    // -1 left, 1 right.
    virtual int alignment();

    // readEditableKeys, then "sorted" and "values".
    void readTextKeys(JSNode const* node);
    // The enumeration of values for every object, or null.
    IEnum* valuesEnum();

    CEnum* values = nullptr;  // owned
    uint8_t sorted = 0;
};

// A list of values of one element kind; the list kinds come later.
class AMultiSlot : public ATextSlot {
public:
    ~AMultiSlot() override;
    Slot* findSubSlot(char const* name) override;
    IArrayAccessor* elementAccessor() override;
    // The default element accessor of the kind.
    virtual IArrayAccessor* createAccessor() = 0;
    // The member of the default value; none by default.
    virtual member defaultValueMember();

    Slot* element = nullptr;             // owned
    IArrayAccessor* accessor = nullptr;  // one reference
};

// Field ids in descriptions: a type letter and the number in hexadecimal.
// Parses text when its first letter is letter; false otherwise (the key is
// then ignored) and when the number does not read.
bool parseFieldId(char const* text, char letter, uint32_t& field);

// Makes the field that a description element names by its "type", or for
// "cond" a slot condition stored into *condition when a place is given.
// Null for an element without a string "type", "networkmap" and "cond". An
// unknown kind is a description error that stops the program.
Slot* createSlotFromNode(JSNode const* node, SlotCondition** condition = nullptr);

// A table column that shows inner only in rows where condition holds (and,
// with optionalValue, the value at m is set); the others get an empty cell
// and sort first. Holds one reference to inner and to optionalValue.
ITableColumn* conditionalColumn(
    SlotCondition* condition, ITableColumn* inner, IConvertor* optionalValue, member const& m);
