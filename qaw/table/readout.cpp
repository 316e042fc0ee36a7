/*
 * Free functions that let a caller holding only an ITable read a table's rows, columns, settings
 * and children, and find where to aim mouse messages. Each one goes through hostOf, which turns
 * the ITable into its TableReadoutHost, and most then forward a single call. The two point
 * functions compute their answer from the geometry, after bringing the rows up to date.
 */
#include "qaw/table/readout.h"

#include "core/fatal.h"
#include "qaw/table/columnentry.h"
#include "qaw/table/geometry.h"
#include "qaw/table/input.h"
#include "qaw/table/rowlist.h"

namespace {

// Tests and tools hand in what they made as a table; anything else is their
// mistake, stopped here with its reason.
TableReadoutHost& hostOf(ITable* table)
{
    // The cast hands back an untyped pointer, so a table must answer this id with its
    // TableReadoutHost subobject itself, or the static_cast below would misread it.
    void* host = table ? table->cast(iid::TableReadout) : nullptr;
    if (!host)
        fatalAbort("table readout: not a table");
    return *static_cast<TableReadoutHost*>(host);
}

}  // namespace

void tableCatchUp(ITable* table) { hostOf(table).sortIfNeeded(); }

bool tableReloadDue(ITable* table) { return hostOf(table).reloadDue(); }

unsigned tableRowCount(ITable* table) { return hostOf(table).rowCount(); }

void* tableRowElement(ITable* table, int row) { return hostOf(table).rowAt(row).element; }

int tableRowOfKey(ITable* table, unsigned key) { return hostOf(table).rowOfKey(key); }

unsigned tableKeyOfRow(ITable* table, int row) { return hostOf(table).keyOfRow(row); }

ITableData* tableSource(ITable* table, unsigned index) { return hostOf(table).source(index); }

void* tableCounterpart(ITable* table, unsigned col, void* element)
{
    TableReadoutHost& t = hostOf(table);
    // Columns may draw on different sources, so the column's entry decides which source is
    // searched for the match.
    ColumnEntry const* c = t.columnEntry(col);
    return c ? t.counterpartIn(c->source, element) : nullptr;
}

InputMarks tableInputMarks(ITable* table) { return hostOf(table).inputMarks(); }

vector<TableColumnInfo> tableColumns(ITable* table)
{
    TableReadoutHost& t = hostOf(table);
    vector<TableColumnInfo> out;
    for (unsigned i = 0; i < t.columnCount(); ++i) {
        ColumnEntry const* c = t.columnEntry(i);
        TableColumnInfo info;
        info.name = c->name;
        // A borrowed pointer: the column entry keeps the reference, so it must not outlive that
        // entry.
        info.column = c->column.get();
        info.visible = c->visible;
        info.width = c->width;
        info.left = t.measures().columnLeft(i);
        info.pixelWidth = c->pixelWidth;
        out.push_back(info);
    }
    return out;
}

TableSettings tableSettings(ITable* table) { return hostOf(table).settings(); }

TableChildren tableChildren(ITable* table) { return hostOf(table).children(); }

Point tableRowPoint(ITable* table, int row, unsigned column)
{
    TableReadoutHost& t = hostOf(table);
    // Must come before any measuring, since a reload or sort can move the row and change its
    // category header.
    t.sortIfNeeded();
    TableGeometry& g = t.measures();
    Rect c = g.contentArea();
    // Only y subtracts the scroll, as columnLeft already includes it. With content top 0, header
    // 20, row top 100, scroll 40 and category header 18, y is 100.
    int y = c.top + g.headerHeight() + g.rowTop(row) - g.getScrollY() + t.rowAt(row).categoryHeight + 2;
    return Point(g.columnLeft(SYS_COLUMNS_CNT + column) + 5, y);
}

Point tableHeaderPoint(ITable* table, unsigned column)
{
    TableReadoutHost& t = hostOf(table);
    t.sortIfNeeded();
    unsigned col = SYS_COLUMNS_CNT + column;
    ColumnEntry const* c = t.columnEntry(col);
    int width = c ? c->pixelWidth : 0;
    TableGeometry& g = t.measures();
    return Point(g.columnLeft(col) + width / 2, g.contentArea().top + g.headerHeight() / 2);
}

TableGeometry& tableGeometry(ITable* table) { return hostOf(table).measures(); }

int tableRowsHeight(ITable* table) { return hostOf(table).metrics().rowsHeight; }

FilterPanel* tableFilterPanel(ITable* table) { return hostOf(table).getFilterPanel(); }
