// ITableColumn: how the table paints, describes, orders, groups and searches
// one column of its rows, and the column kinds built on the field convertors.
// A row is the element pointer the table's source gives out; a column that
// shows a record field adds the member's offset to it and hands the result to
// its convertor. Columns are immutable after construction except for their
// counts; every factory returns a new column with count 0.
#pragma once

#include <stdint.h>

#include "core/base.h"
#include "core/geometry.h"
#include "core/member.h"
#include "core/string.h"

class IConvertor;
class IDC;
class IFont;
class INotifier;
class IWindow;

class ITableColumn : public virtual IBase {
public:
    ~ITableColumn() override {}

    // Paints the row's cell into `cell`; background is the row's colour (the
    // find highlight is derived from it) and findText the lower-cased find
    // text. Detail mode always aligns left. Answers the width taken, 0 when
    // nothing was painted.
    virtual int paintCell(IDC* dc, void* row, Rect const& cell, Color const& background,
        string const& findText, bool detailMode) = 0;
    // A new tooltip window (count 0) for the cell, or null when there is
    // nothing to add to what the cell shows.
    virtual IWindow* createTooltip(IDC* dc, void* row, Rect const& cell) = 0;
    // False: in detail mode the columns after this one go to the end of a line.
    virtual bool isCompact() = 0;
    // False when the row has nothing to show here (detail mode leaves it out).
    virtual bool hasValue(void* row) = 0;
    // The cell text, also used by find and tooltips.
    virtual string getText(void* row) = 0;
    // A strict weak order over rows.
    virtual bool less(void* a, void* b) = 0;
    // Fires when the column's texts change by themselves; null when they never do.
    virtual INotifier* getNotifier() = 0;
    // Group number for "Show Categories"; -1 puts the row in no group.
    virtual int getCategory(void* row) = 0;
    virtual string getCategoryText(void* row) = 0;
    virtual IFont* getFont(void* row) = 0;
    virtual IConvertor* getConvertor() = 0;
    // Byte position of the first occurrence of text in getText(row) (case
    // matters), 0 for an empty text, -1 when it does not occur.
    virtual int matchesText(void* row, string const& text);
    // Whether getText(row) contains lower (lower case), its ASCII letters
    // folded: what find asks of every cell. Columns that can answer without
    // making the text do.
    virtual bool showsText(void* row, string const& lower);
    // A byte key of the row with sortKeyLess(key(a), key(b)) == less(a, b)
    // (core/convert/numtext.h), so a sort can compare bytes; false when the
    // column has none and the caller must use less().
    virtual bool sortKey(void* row, string& key) { return false; }
    // The same order as one unsigned 64-bit number, key(a) < key(b) ==
    // less(a, b) (IConvertor::sortNumber); false when the column has none.
    virtual bool sortNumber(void* row, uint64_t& key) { return false; }
};

// The table's cell-text drawing: draws text into cell with the first
// occurrence of findText (lower case) highlighted in background at brightness
// 75. A text that fits is right-aligned unless leftAlign; anything else starts
// at the cell's left edge, clipped with an end ellipsis. Answers the width
// drawn, 0 for an empty text.
int paintCellText(IDC* dc, string const& text, Rect const& cell, Color const& background,
    string const& findText, bool leftAlign);

// A field shown through its convertor.
ITableColumn* createColumn(member const& m, IConvertor* convertor, bool leftAlign);
// Like createColumn, but a value the convertor calls unset shows nothing, and
// in detail mode the column ends the compact run.
ITableColumn* createOptionalColumn(member const& m, IConvertor* convertor, bool leftAlign);
// A password: "*****" in one group and unordered while the hide-passwords
// switch is on; its notifier fires when the switch or the values change.
ITableColumn* createSecretColumn(member const& m, IConvertor* convertor);
// first's text, separator, second's text; ordered by first, then second.
ITableColumn* createPairColumn(ITableColumn* first, ITableColumn* second, string const& separator);
// inner's text followed by suffix when inner shows anything.
ITableColumn* createSuffixColumn(ITableColumn* inner, string const& suffix);

// Gated columns: inner for the rows they show, nothing for the others, which
// sort first. Flagged shows rows whose one-byte state is not 0 (greyed when
// it is 2); selector those whose 32-bit member equals selector; predicate
// those for which it answers true.
ITableColumn* createFlaggedColumn(member const& state, ITableColumn* inner);
ITableColumn* createSelectorColumn(member const& selectorMember, unsigned selector, ITableColumn* inner);
typedef bool (*RowPredicate)(void* row);
ITableColumn* createPredicateColumn(RowPredicate predicate, ITableColumn* inner);
// As createPredicateColumn, for a test that keeps a state of its own
// (counted).
class IRowTest : public virtual IBase {
public:
    virtual bool test(void* row) = 0;
};
ITableColumn* createRowTestColumn(IRowTest* test, ITableColumn* inner);

// A 32-bit value as text and a bar of (offset + value) / fullScale; scale 1
// shows integers, anything else fixed-point numbers of that scale.
ITableColumn* createPercentColumn(member const& m, unsigned scale, int offset, unsigned fullScale);
// A vector<unsigned> history as small vertical bars, newest at the right.
// Bar i takes colours[k] for the first k with offset + v < thresholds[k],
// else the last colour; with count 0 every bar is light blue. thresholds
// and colours (COLORREF values) hold count entries and are copied.
ITableColumn* createBarsColumn(member const& m, int offset, int fullScale, int const* thresholds,
    unsigned const* colours, unsigned count);
