// Element kinds without a plain value of their own: the group ("group"),
// which bundles its children under one caption, optionally behind a switch
// that decides whether they are sent, and the context menu entry
// ("contextmenu"), a command that opens a window of another service's
// object type for the current object.
#pragma once

#include <stdint.h>

#include "core/string.h"
#include "core/vector.h"
#include "gen/slots/conversions.h"
#include "gen/slots/valueof.h"
#include "gen/type/slot.h"
#include "gen/type/type.h"

class CType;
class IObject;
class IWindow;
class IWindowProducer;

class SGroup : public WithViews<SGroup, AValueOf<uint8_t, Slot>> {
public:
    SGroup() {}
    explicit SGroup(JSNode const* node);
    // Children not yet handed to a type are the group's.
    ~SGroup() override;

    // Makes the switch the bool field (code-built types).
    SGroup* id(uint32_t field);
    // A child (code-built types); the group holds it until realized.
    SGroup* add(Slot* child);

    void realize(SlotMaster* master) override;
    string valueText(void const* record) override;
    bool isPacked() override { return packed != 0; }

    uint8_t packed = 1;
    vector<Slot*> children;
    vector<Slot*> keys;  // among children
};

// Names of a service's object type to open, and how.
class SContextMenu : public WithViews<SContextMenu, Slot> {
public:
    SContextMenu() {}
    explicit SContextMenu(JSNode const* node);
    ~SContextMenu() override;
    // Sets group, open and tab in that order, taking the texts (malloc'd or
    // null) over.
    SContextMenu* init(char* group, char* open, char* tab);

    void realize(SlotMaster* master) override;
    // A right-aligned button of a toolbar element at index, or nothing.

    // What the entry opens for the object at record (null: none): the
    // object, or a service's producer; null when there is nothing to open.
    // Not counted for the caller.
    IWindowProducer* run(void* record, Views* views);
    // run, then open the result; with "autoclose", window's top-level window
    // closes.
    void runAndOpen(void* record, Views* views, IWindow* window);

    // Copies the links' sources into the opened object; false when a field
    // saved first is not valid (its error shown).
    bool copyLinks(void* record, Views* views, CType* target, IObject* object);
    // The form's field of that source validated and stored (an invalid one
    // shows its error: false); a disabled field is left alone.
    bool storeField(Views* views, char const* source);

    char* group = nullptr;
    char* open = nullptr;
    char* tab = nullptr;
    char* idName = nullptr;  // key "id": the slot naming the object
    uint8_t autostart = 0;
    uint8_t autoclose = 0;
    uint8_t globalbutton = 0;
    uint8_t presave = 0;
    uint8_t doset = 0;
    uint8_t hasLinks = 0;
    LinkList links;
    CType* master = nullptr;
};

// "alias": a launcher entry that runs one context menu entry, started at
// once, with no object to copy from (makeAlias of gen/slots/kinds.h).
class CAlias : public CType {
public:
    explicit CAlias(char const* title = nullptr);
    void readKeys(JSNode const* node);
    IWindow* createWindow(bool embedded) override;

    bool initialised = false;
    SContextMenu entry;
};

SGroup* sgroup(char const* name);
SContextMenu* scontextmenu(char const* name);
CAlias* calias(char const* title);
