// What tests, tools and benchmarks read of a table they hold as an ITable,
// and where their mouse messages land: the table's own state stays behind
// its interface. The row queries do not run a due reload or sort (call
// tableCatchUp first for that), so a reader sees the rows as the table holds
// them; the points do, as the mouse messages sent to them will.
#pragma once

#include "core/string.h"
#include "core/vector.h"
#include "qaw/table/itable.h"

class FilterPanel;
class ITableData;
class TableGeometry;
struct ColumnEntry;
struct InputMarks;
struct Row;
struct TableMetrics;
struct TableSettings;
struct TableChildren;

// What the readout asks of a table: the table answers it for
// iid::TableReadout, so the readout reads through this and nothing else.
class TableReadoutHost {
public:
    // Runs the reload and sort that are due.
    virtual void sortIfNeeded() = 0;
    virtual bool reloadDue() = 0;
    virtual unsigned rowCount() = 0;
    // A copy of the row; an empty row outside the rows.
    virtual Row rowAt(int row) = 0;
    // kNoRow when no row shows the key.
    virtual int rowOfKey(unsigned key) = 0;
    virtual unsigned keyOfRow(int row) = 0;
    virtual unsigned columnCount() = 0;
    // Null outside the columns.
    virtual ColumnEntry const* columnEntry(unsigned col) = 0;
    // Source i, or null.
    virtual ITableData* source(unsigned index) = 0;
    // The element of source sourceIndex that matches a source-0 element;
    // null when that source lacks it.
    virtual void* counterpartIn(unsigned sourceIndex, void* element) = 0;
    virtual TableMetrics metrics() = 0;
    virtual TableSettings settings() = 0;
    virtual TableChildren children() = 0;
    virtual InputMarks inputMarks() = 0;
    virtual TableGeometry& measures() = 0;
    // Null until the filter panel is made.
    virtual FilterPanel* getFilterPanel() = 0;

protected:
    ~TableReadoutHost() = default;
};

// Runs the reload and sort that are due, as a paint does first.
void tableCatchUp(ITable* table);
// True while element events wait for the next paint or query to bring
// their rows in.
bool tableReloadDue(ITable* table);

unsigned tableRowCount(ITable* table);
// The source-0 element of row `row` (display order); null outside the rows.
void* tableRowElement(ITable* table, int row);
// The row showing the element with that key; -1 when none.
int tableRowOfKey(ITable* table, unsigned key);
// The key of the row's element; kNoKey outside the rows.
unsigned tableKeyOfRow(ITable* table, int row);
// Source i (0 the rows' own), or null.
ITableData* tableSource(ITable* table, unsigned index);
// The element of the source of column `col` (counted from 0, the position
// column) that matches the source-0 element; null when that source lacks it
// or outside the columns.
void* tableCounterpart(ITable* table, unsigned col, void* element);
// The interaction in progress: focus, anchor, hot and drop rows.
InputMarks tableInputMarks(ITable* table);

// One column, in display order.
struct TableColumnInfo {
    string name;
    // Null for "_name", "_value" and filter-only columns.
    ITableColumn* column = nullptr;
    bool visible = false;
    // 96-DPI units.
    int width = 0;
    // Where it is painted (or would be): client coordinates at the scroll
    // position, and pixels.
    int left = 0;
    int pixelWidth = 0;
};
// Every column: the system columns, then the data columns, the comment
// column last.
vector<TableColumnInfo> tableColumns(ITable* table);

// What the owner set that ITable does not answer.
struct TableSettings {
    bool paused = false;
    bool commentsAvailable = false;
    bool inlineComments = false;
    bool moveListener = false;
    bool findEdit = false;
    bool utf8Text = false;
};
TableSettings tableSettings(ITable* table);

// One scroll bar as the user sees it.
struct TableBar {
    bool shown = false;
    // Client coordinates of the table.
    Rect bounds;
    // The last value of its range, and its page.
    int maximum = 0;
    int page = 0;
};
// The children the user sees around the rows: the scroll bars, the corner
// button above the vertical bar and the link under an empty table's notice.
struct TableChildren {
    TableBar vertical;
    TableBar horizontal;
    bool cornerShown = false;
    Rect corner;
    bool showAllLink = false;
};
TableChildren tableChildren(ITable* table);

// A point in client coordinates a few pixels into row `row`, in data column
// `column` (counted from the first data column) at the scroll position,
// below its category header: where a click on the row lands. The row must
// exist.
Point tableRowPoint(ITable* table, int row, unsigned column = 0);
// A point in the header over the middle of data column `column`.
Point tableHeaderPoint(ITable* table, unsigned column);
// Pixels of all rows (the vertical scroll range).
int tableRowsHeight(ITable* table);
// The filter panel (qaw/table/filterpanel.h), shown or not.
FilterPanel* tableFilterPanel(ITable* table);
// Where the table's rows and columns are and how far it scrolls
// (qaw/table/geometry.h).
TableGeometry& tableGeometry(ITable* table);
