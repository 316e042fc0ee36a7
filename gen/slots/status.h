// Live values that do not belong to the edited object. A status section
// ("status") is an object of a read-only list type of its own, read from the
// device (polled or followed) and shown inside the parent's form, and, when
// the device lists them all, joined to the parent's table as columns. A
// status bar ("statusbar") shows a few read-only values in the status bar of
// an object or table window, from the object itself or from an item polled
// on its own.
#pragma once

#include <stdint.h>

#include "core/vector.h"
#include "gen/type/slot.h"

class CItem;
class CMap;
class IObject;
class IObjectHolder;

class SStatus : public WithViews<SStatus, Slot> {
public:
    SStatus();
    explicit SStatus(JSNode const* node);
    ~SStatus() override;

    // Builders; each returns the section.
    SStatus* path(uint32_t a, uint32_t b, uint32_t c = 0xFFFFFFFF);
    SStatus* add(Slot* slot);
    SStatus* add(SlotCondition* condition);

    void realize(SlotMaster* master) override;
    void ctor(void* record) override;
    void dtor(void* record) override;
    // The status object of the record (made on first use).
    void* subRecord(void* record) override;
    Slot* findSubSlot(char const* name) override;

    IObject* statusObject(void* record) { return static_cast<IObject*>(subRecord(record)); }

    CMap* subType;                 // owned
    vector<uint32_t> handlerPath;  // ended by 0xFFFFFFFF; empty: the parent's
    uint32_t cmd;                  // the poll command
    int32_t cmdGetAll = -1;        // -1: the device lists none
    int32_t autorefresh = 2000;    // ms; 0 follows the object instead
};

class SStatusBar : public WithViews<SStatusBar, Slot> {
public:
    SStatusBar() {}
    explicit SStatusBar(JSNode const* node);
    ~SStatusBar() override;

    // Builders: the item polled on its own, made on first use.
    SStatusBar* path(uint32_t a, uint32_t b, uint32_t c = 0xFFFFFFFF);
    SStatusBar* refresh(uint32_t milliseconds);
    SStatusBar* command(uint32_t cmd);
    // A value shown read-only.
    SStatusBar* add(AEditableSlot* child);
    // The item's holder, or null without one.
    IObjectHolder* holder();

    bool isReadOnly() override { return true; }
    void realize(SlotMaster* master) override;
    void dropCaches() override;
    IConvertor* createConvertor() override;
    // The first child's value: the bar keeps none of its own.
    string valueText(void const* record) override;

    // A field's caption ("name: ") and unit (" s"), and its width in
    // characters; title false leaves the caption out.
    struct Field {
        string prefix;
        string suffix;
        unsigned chars;
    };
    static Field fieldFor(AEditableSlot* child, bool title);

    CItem* subType = nullptr;  // owned
    vector<AEditableSlot*> children;
    uint8_t withoutTitle = 0;

private:
    CItem* item();
};

SStatus* sstatus(char const* name = nullptr);
SStatusBar* sstatusbar();
