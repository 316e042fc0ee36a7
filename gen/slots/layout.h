// Layout and element kinds: what shapes a form, table or toolbar rather than
// holding a plain value of the object.
//
//   SSeparator  a separator line           SButtonSep  a toolbar gap
//   SLabel      a text row                 STab        a tab page or heading
//   SAbout      the object's status texts  SDeck       alternative panes
//   SToolbar    a toolbar of button fields
#pragma once

#include <stdint.h>

#include "core/vector.h"
#include "gen/slots/valueof.h"
#include "gen/type/slot.h"

class SSeparator : public WithViews<SSeparator, AEditableSlot> {
public:
    SSeparator() {}
    explicit SSeparator(JSNode const* node) { readEditableKeys(node); }
    bool isReadOnly() override { return true; }
    // A line: no value of its own.
    AEditableSlot* editableValue() override { return nullptr; }
};

class SButtonSep : public WithViews<SButtonSep, Slot> {
public:
    SButtonSep() {}
    explicit SButtonSep(JSNode const* node);

    int32_t position = -1;
};

class SLabel : public WithViews<SLabel, Slot> {
public:
    SLabel() {}
    explicit SLabel(JSNode const* node) { readSlotKeys(node); }
};

class STab : public WithViews<STab, Slot> {
public:
    STab() {}
    explicit STab(JSNode const* node);
    void realize(SlotMaster* master) override;
    bool isHiddenFromLookup() override { return true; }
    bool hasNoLayoutMarks() override { return true; }

    uint32_t priority = 0;
    uint8_t combine = 0;
    uint8_t isInline = 0;
};

// The window class a tabbed object window asks for.
constexpr int32_t kTabbedWindowClass = 1;

// The object's status texts: a string list from the standard field.
class SAbout : public WithViews<SAbout, AOwnedValueOf<vector<string>, Slot>> {
public:
    SAbout();
    explicit SAbout(JSNode const* node);
    // Read-only, and no object needs it.
    void realize(SlotMaster* master) override { reserveValue(master, true, true); }
};

constexpr uint32_t kAboutField = 0xFE001C;
constexpr int32_t kAboutTag = 6;

class SDeck : public WithViews<SDeck, Slot> {
public:
    struct Pane {
        vector<uint32_t> values;  // "vals"; empty: chosen by the condition
        bool hasValues = false;
        char* on = nullptr;  // owned
        SlotCondition* condition = nullptr;
        vector<Slot*> fields;  // owned until handed to the type
    };

    SDeck() {}
    explicit SDeck(JSNode const* node);
    ~SDeck() override;
    void realize(SlotMaster* master) override;
    bool hasNoLayoutMarks() override { return true; }
    Slot* findSubSlot(char const* name) override;

    // The pane shown for a selecting value; null when none claims it.
    Pane const* paneFor(uint32_t selecting) const;

    char* selectOn = nullptr;  // owned; "selon"
    Slot* selecting = nullptr;
    uint8_t onCommitted = 0;
    vector<Pane> panes;
    bool handedOver = false;
};

class SToolbar : public WithViews<SToolbar, Slot> {
public:
    SToolbar() {}
    explicit SToolbar(JSNode const* node);
    ~SToolbar() override;
    void realize(SlotMaster* master) override;
    // The bar, then each member's item view under the member's name.

    vector<Slot*> members;  // owned until handed to the type
    bool handedOver = false;
};

// Builders for code-built types.
SAbout* sabout();
STab* stab(char const* name, uint32_t priority);
