// Elements that act on the window showing objects rather than hold a value:
// the table filter ("filter") and the command button ("doit").
#pragma once

#include <stdint.h>

#include "core/string.h"
#include "core/vector.h"
#include "gen/type/slot.h"
#include "gen/type/type.h"

class CDoit;

// Narrows a table's rows: all of them, those for which a named condition
// holds, or those whose field shows one value of an enumeration.
class SFilter : public WithViews<SFilter, Slot> {
public:
    struct Named {
        string on;    // the condition's name
        string name;  // shown
        SlotCondition* condition = nullptr;
    };

    SFilter() {}
    explicit SFilter(JSNode const* node);
    ~SFilter() override;

    // Finds the conditions and the field in the owner type; one it lacks is
    // a description error.
    void realize(SlotMaster* master) override;
    void dropCaches() override;

    // The choices, in order: "all", one per named condition, then the
    // enumeration's values. Codes: kAll, kAll - 1 - i for condition i, and
    // the enumeration's own ids.
    IEnum* createChoices();
    bool passes(void const* record, unsigned choice);
    // A new object of a table narrowed to an enumeration value shows it.
    void preset(void* record, unsigned choice);

    // Below 0x80000000: choice boxes read the ids above as "no choice".
    static constexpr unsigned kAll = 0x7FFFFFFF;

    char* filterOn = nullptr;  // owned
    Slot* field = nullptr;
    CEnum* values = nullptr;  // owned
    vector<Named> conditions;

private:
    // The named condition a choice code stands for, or -1.
    int conditionIndex(unsigned choice) const;
};

// A button that sends one command for the shown or selected objects, or
// opens the command's parameter window.
class SDoit : public WithViews<SDoit, Slot> {
public:
    SDoit() {}
    explicit SDoit(JSNode const* node);
    ~SDoit() override;

    bool isReadOnly() override { return true; }
    void realize(SlotMaster* master) override;
    void dropCaches() override;
    // A button at index that runs the command once, for no object; none for
    // a doit with a parameter form or without a command.

    // Whether a table's button runs for that many selected objects: at least
    // one and at most the limit (compared unsigned: -1 is no limit).
    bool allows(unsigned selected) const { return selected > 0 && selected <= limit; }
    // A command without a parameter form can be run.
    bool runsDirectly() const { return !form && command != kNoCommand; }
    // Sends the command once per id (kNoObjectId: without one), each error
    // reply shown under errorTitle.
    void run(vector<uint32_t> const& ids);
    // The error prefix when given, else the title and " Error".
    string errorTitle() const;

    static constexpr uint32_t kNoCommand = 0xFFFFFFFF;

    vector<uint32_t> path;  // ended by 0xFFFFFFFF; empty until read or laid out
    uint32_t command = kNoCommand;
    uint32_t limit = 0xFFFFFFFF;
    CIconList icons;
    string titleText;  // "title", else the field's name once laid out
    string confirm;
    string errorPrefix;
    string ok;
    CDoit* form = nullptr;  // owned; the parameter fields of "c"
    bool nonGlobal = false;
};
