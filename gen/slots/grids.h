// Grid and bar kinds: a grid of fields with its header cells, and a number
// shown as a bar.
#pragma once

#include <stdint.h>

#include "api/object/object.h"
#include "core/base.h"
#include "core/geometry.h"
#include "core/string.h"
#include "core/vector.h"
#include "gen/slots/multi.h"
#include "gen/slots/numbers.h"
#include "gen/type/slot.h"

class CMap;

class SGrid : public WithViews<SGrid, Slot> {
public:
    SGrid() {}
    explicit SGrid(JSNode const* node);
    ~SGrid() override;
    void realize(SlotMaster* master) override;
    bool hasNoLayoutMarks() override { return true; }

    vector<Slot*> members;  // owned until handed to the type
    uint32_t cols = 2;      // 1 to kMaxGridCols
    bool handedOver = false;
};

// Grids wider than this are no form anyone can read.
constexpr uint32_t kMaxGridCols = 64;
// The window class of a type whose form has header cells.
constexpr int32_t kGridWindowClass = 2;

class SGridCell : public WithViews<SGridCell, Slot> {
public:
    SGridCell() {}
    explicit SGridCell(JSNode const* node) { readSlotKeys(node); }
    void realize(SlotMaster* master) override;
    // A header with the label text of its name.
    bool isHiddenFromLookup() override { return true; }
    bool hasNoLayoutMarks() override { return true; }
};

// A signed number shown as text and a bar from "offset" to "max", coloured
// by the highest level it reaches.
class SNumBar : public WithViews<SNumBar, SInteger> {
public:
    SNumBar();
    explicit SNumBar(JSNode const* node);
    IConvertor* createConvertor() override;
    // With a scale the text is fixed point, and so is what a filter reads.
    IFilter* createFilterFor(IEnum* values) override;
    int alignment() override { return 1; }

    struct Level {
        int32_t level = 0;
        string label;
        Color color;
    };
    int32_t barOffset = 0;
    int32_t barMax = 100;
    uint32_t scale = 1;  // never 0: refused when read
    vector<Level> levels;
};

// A number list whose initial length is "maxsize" unless "defsize" says
// otherwise; edited with the list's own editor.
class SGridMultiNumber : public SMultiNumber {
public:
    explicit SGridMultiNumber(JSNode const* node);
};

// A number list shown as a table: its bytes read as records of the
// columns' type, one after the other.
class SNumberTable : public WithViews<SNumberTable, SMultiNumber> {
public:
    explicit SNumberTable(JSNode const* node);
    ~SNumberTable() override;
    void realize(SlotMaster* master) override;
    void dropCaches() override;

    struct Row {
        Reference<IObject> object;
        uint32_t end = 0;  // bytes of the list used up to the row's end
    };
    // The rows of the list's bytes: a new object of the columns' type filled
    // from each position until the bytes run out; none when the type has no
    // value bytes or holds values that own memory.
    vector<Row> rows(void const* record);

    CMap* list = nullptr;  // owned; no path, read-only
};

// Colour levels are few in any real description; more is a hostile one.
constexpr unsigned kMaxBarLevels = 32;

SNumBar* snumbar(char const* name);
