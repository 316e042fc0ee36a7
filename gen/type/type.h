// Object types: one kind of device object as a description declares it. A
// type holds its fields (slots) in order, lays out the flat record its
// objects keep their values in, names, icons and colours its objects, packs
// them to and from messages and builds the forms and columns that show
// them. The containers (lists, items, actions, ...) derive from it.
#pragma once

#include <stdint.h>

#include "api/object/object.h"
#include "core/base.h"
#include "core/geometry.h"
#include "core/string.h"
#include "core/vector.h"

struct JSNode;
class CQuery;
class CType;
class GenericPacker;
class IFlag;
class IIcon;
class IObjectMap;
class IObjectPane;
class ITablePane;
class IView;
class IWindow;
class ITableWindow;
class Predicate;
class Skin;
class Slot;

// A condition over other fields' values that hides a field, makes it
// read-only, or (a "plain" condition) only shows and hides it while editing.
// Conditions chain through "oron".
class SlotCondition {
public:
    struct Clause {
        string slotName;  // empty: a clause on no slot
        Slot* slot = nullptr;
        string ownerName;  // empty: the slot is a top-level one
        Slot* owner = nullptr;
        Predicate* pred = nullptr;  // owned; null always passes
    };

    explicit SlotCondition(char const* name = nullptr);
    ~SlotCondition();
    SlotCondition(SlotCondition const&) = delete;
    SlotCondition& operator=(SlotCondition const&) = delete;

    // Clause builders (the predicate is owned); each returns the condition.
    SlotCondition* on(char const* slotName, Predicate* pred);
    SlotCondition* on(char const* ownerName, char const* slotName, Predicate* pred);
    SlotCondition* on(Slot* slot, Predicate* pred);
    SlotCondition* on(Predicate* pred);
    SlotCondition* orOn(char const* name);

    // Finds the clauses' slots and the or-on condition in type; a missing
    // one is a description error.
    void resolve(CType* type);

    // record: the object's record, or null (then clauses on slots pass).
    bool clausesPass(void const* record) const;
    bool holds(void const* record) const;
    bool hides(void const* record) const;
    bool makesReadOnly(void const* record) const;
    // Some condition of the chain neither hides nor makes read-only: forms
    // give the chain a dynamic group.
    bool hasPlainPart() const;
    // Some condition of the chain hides.
    bool hasHidePart() const;

    string name;
    vector<Clause> clauses;
    int32_t index = -1;
    bool hide = false;
    bool makero = false;
    bool hidedynamicly = false;
    string orOnName;
    SlotCondition* orOnCondition = nullptr;  // resolved; not owned
};

// Reads a "cond" element: "name", "hide", "makero", "hidedynamicly",
// "oron" and the clause array "c".
SlotCondition* readSlotCondition(JSNode const* node);
SlotCondition* scond(char const* name);

// Slots and conditions gathered by builders before they join a type.
class SlotList {
public:
    ~SlotList();
    SlotList* add(Slot* slot);
    SlotList* add(SlotCondition* condition);
    // Moves the other list's slots and conditions here and frees it.
    SlotList* add(SlotList* other);

    vector<Slot*> slots;
    vector<SlotCondition*> conditions;
};
SlotList* slotList();

// The views of one form, by slot index.
class Views {
public:
    explicit Views(unsigned count) : views(count, nullptr) {}
    // Nothing when the slot's index lies outside.
    void add(Slot* slot, IView* view);
    IView* get(int32_t index) const;
    // The view of the top-level slot of that name in type, or null.
    IView* find(CType* type, char const* name) const;
    unsigned size() const { return views.size(); }

private:
    vector<IView*> views;
};

// What a slot asks of the type it is realized in. The defaults do nothing,
// so that a test can stand in for a type.
class SlotMaster {
public:
    virtual ~SlotMaster() {}
    // Reserves size bytes for the slot's value and lists it for construction
    // and destruction as asked; sets the slot's offset.
    virtual void addMember(Slot* slot, uint32_t size, bool construct, bool destruct) {}
    // Puts the slot on the packer's lists.
    virtual void addPacked(Slot* slot, bool readOnly, bool optional) {}
    // A slot owned by a group: added to the type with the owner set.
    virtual void addOwned(Slot* owner, Slot* slot) {}
    virtual Slot* slot(char const* name) { return nullptr; }
    virtual CType* ownerType() { return nullptr; }
    // The slot's afterUnpack runs after every read of a record.
    virtual void addAfterUnpack(Slot* slot) {}
    // The slot adds row flags and colours.
    virtual void addStatus(Slot* slot) {}
    // Kept in ascending code order; a later equal code comes first.
    virtual void addSpecial(uint32_t code, Slot* slot) {}
};

// One entry of an icon list: a key value and the sprite icon shown for it.
struct CIconEntry {
    IIcon* icon = nullptr;  // made on first use
    Reference<IBase> keep;  // the icon's count
    uint32_t number = 0;    // sprite icon number
    uint32_t value = 0;
};
typedef vector<CIconEntry> CIconList;

class CType : public SlotMaster {
public:
    CType();
    ~CType() override;
    CType(CType const&) = delete;
    CType& operator=(CType const&) = delete;

    // SlotMaster.
    void addMember(Slot* slot, uint32_t size, bool construct, bool destruct) override;
    void addPacked(Slot* slot, bool readOnly, bool optional) override;
    void addOwned(Slot* owner, Slot* slot) override;
    Slot* slot(char const* name) override;
    CType* ownerType() override { return this; }

    // Life in a service: resolve when added, the label at setup, activate.
    virtual void resolve();
    virtual void afterLabel() {}
    virtual void setLabel(Skin* skin);
    virtual void activate() {}
    // Drops the slots' caches; containers release their live objects.
    virtual void reset();
    virtual void addToTableWindow(ITableWindow* window) {}
    virtual bool isListed() { return false; }
    virtual string newName(string const& prefix) { return string(); }
    virtual IWindow* createWindow(bool embedded) { return nullptr; }
    virtual bool canClone() { return true; }
    virtual bool canRemove() { return true; }
    virtual IObject* getObject() { return nullptr; }
    virtual IObject* getObjectById(uint32_t id) { return getObject(); }
    // The object's window: null when the object has no display name.
    // Embedded, it has no frame of its own: the caller places it (a page of
    // a selector).
    virtual IWindow* openObjectWindow(IObject* object, bool readOnly, bool embedded);
    // What openObjectWindow opens through the installed screen; Windows code.
    IWindow* openFormWindow(IObject* object, bool readOnly, bool embedded);
    virtual string getSubtype(IObject* object) { return string(); }
    // The query container itself, null for every other kind.
    virtual CQuery* asQuery() { return nullptr; }

    // Builders; each returns the type. Texts are copied.
    CType* add(Slot* slot);
    CType* add(bool flag, Slot* slot);
    CType* add(SlotCondition* condition);
    CType* add(SlotList* list);
    CType* name(char const* name, Slot* nameSlot, char const* prefix = nullptr);
    CType* name(char const* name, char const* nameValue, char const* prefix = nullptr);
    CType* alias(char const* slotName);
    CType* iconOn(char const* slotName);
    CType* treeOn(char const* slotName);
    CType* icon(uint32_t number, uint32_t value);
    CType* icons(CIconList const& list);
    CType* color(char const* conditionName, Color color);
    CType* inherit(CType* parent);
    // A handler path ended by 0xFFFFFFFF (copied); null clears it.
    CType* setPath(uint32_t const* ids);
    // Null without a path.
    uint32_t const* getPath() const { return handlerPath.empty() ? nullptr : handlerPath.data(); }

    // Slot kinds, while they are realized.
    void addAfterUnpack(Slot* slot) override;
    void addStatus(Slot* slot) override;
    void addSpecial(uint32_t code, Slot* slot) override;
    void raiseWindowClass(int32_t windowClass);

    // The common keys of a description element (before the container's own
    // keys), then its slot list ("c" or the member the container names) and
    // "alias". A slot list member that is not an array adds nothing.
    void readCommon(JSNode const* node);
    // list: the "c" array (or the member a container names instead).
    void readSlots(JSNode const* list);
    // readCommon, readSlots of "c" and "alias", for a container without keys
    // of its own.
    void read(JSNode const* node);
    // "alias" (a slot name), after the slots.
    void readAlias(JSNode const* node);

    // Objects.
    IObject* createObject();
    string displayName(IObject* object);
    IIcon* iconFor(IObject* object);
    Color colorFor(IObject* object);
    bool isReadOnlyObject(IObject* object);
    // The parent's row flags, then every status slot's; the count added.
    unsigned rowFlags(vector<IFlag*>& flags, IObject* object);
    // The u32 value of a slot in the object, or null when the slot holds
    // something else.
    static uint32_t const* numberIn(IObject* object, Slot* slot);
    // The read-only condition ("ro"), made on first use.
    SlotCondition* readOnlyCondition();
    SlotCondition* condition(char const* name);

    // How the object window of an object opens, apart from the window.
    struct WindowPlan {
        bool open = false;      // false: no display name, no window
        bool readOnly = false;  // the whole form
        bool editable = false;  // some top-level field can be edited
    };
    WindowPlan planObjectWindow(IObject* object, bool readOnly);

    // The form of an object in a window's or pane's form (Windows code):
    // fields in slot order with the label's tabs and separators, conditions
    // as dynamic groups. views gets each field's view.
    void buildForm(IObjectPane* pane, IObject* object, bool readOnly, Views& views);
    // The table columns of the top-level slots (Windows code).
    void addColumns(ITablePane* pane);
    // Sprite icon number, counted through keep; null without a screen.
    static IIcon* spriteIcon(uint32_t number, Reference<IBase>& keep);

    static uint32_t headerSize();

    // Fields, in the order the design rests on.
    vector<Slot*> slots;  // owned when not the parent's
    vector<Slot*> constructed;
    vector<Slot*> destructed;
    vector<Slot*> statusSlots;
    struct Special {
        uint32_t code;
        Slot* slot;
    };
    vector<Special> specials;           // ascending code
    vector<SlotCondition*> conditions;  // owned
    SlotCondition* roCondition = nullptr;
    Predicate* predicate = nullptr;  // owned
    int32_t recordSize;
    vector<uint32_t> handlerPath;  // ended by 0xFFFFFFFF; empty: none
    CType* parent = nullptr;
    GenericPacker* packer = nullptr;  // counted
    string title;
    string typeName;
    string nameValue;
    Slot* nameSlot = nullptr;
    Slot* aliasSlot = nullptr;
    string prefix;
    CIconList* iconList = nullptr;  // owned
    string iconSlotName;
    Slot* iconSlot = nullptr;
    string treeSlotName;
    Slot* treeSlot = nullptr;
    bool hide = false;
    bool readOnly = false;
    struct ColorEntry {
        string conditionName;
        SlotCondition* condition;
        Color color;
    };
    vector<ColorEntry> colors;
    string highlightName;
    SlotCondition* highlight = nullptr;
    uint32_t defaultsField = 0xFFFFFFFF;
    int32_t windowClass = 0;
    Skin* label;

private:
    vector<Slot*> ownSlots;  // in the order added; the parent's are not here
    bool resolved = false;
};

// The described object whose record starts with this header.
CType* typeOf(IObject* object);
// Copies min(length, record size - header) bytes into the value area;
// answers the count. Nothing is copied (0) into a record whose values own
// memory.
unsigned copyIntoRecord(IObject* object, void const* bytes, unsigned length);

// A field of a described object reached by the slot's name, found on first
// use in the object's type.
class ASlotRef {
public:
    explicit ASlotRef(char const* name) : name(name) {}
    Slot* lookupSlot(IObject* object);
    Slot* slot(IObject* object) const;
    void* valueIn(IObject* object) const;

private:
    char const* name;  // held
    mutable Slot* found = nullptr;
};

// An object map by handler path, found on first use.
class ObjectMapRef {
public:
    ObjectMapRef(uint32_t first, uint32_t second);
    ~ObjectMapRef();
    ObjectMapRef(ObjectMapRef const&) = delete;
    ObjectMapRef& operator=(ObjectMapRef const&) = delete;
    // Asks the registry until it has an answer, then keeps it.
    IObjectMap* getObjectMap();

private:
    uint32_t ids[4];
    Reference<IObjectMap> map;
};
