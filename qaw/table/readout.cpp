#include "qaw/table/readout.h"

#include "qaw/table/geometry.h"
#include "qaw/table/table.h"

namespace {

Table* tableOf(ITable* table) { return static_cast<Table*>(table); }

}  // namespace

void tableCatchUp(ITable* table) { tableOf(table)->sortIfNeeded(); }

bool tableReloadDue(ITable* table) { return tableOf(table)->reloadDue(); }

unsigned tableRowCount(ITable* table) { return tableOf(table)->rowCount(); }

void* tableRowElement(ITable* table, int row) { return tableOf(table)->rowAt(row).element; }

int tableRowOfKey(ITable* table, unsigned key) { return tableOf(table)->rowOfKey(key); }

unsigned tableKeyOfRow(ITable* table, int row) { return tableOf(table)->keyOfRow(row); }

vector<TableColumnInfo> tableColumns(ITable* table)
{
    Table* t = tableOf(table);
    vector<TableColumnInfo> out;
    for (unsigned i = 0; i < t->columnCount(); ++i) {
        ColumnEntry const* c = t->columnEntry(i);
        TableColumnInfo info;
        info.name = c->name;
        info.column = c->column.get();
        info.visible = c->visible;
        info.width = c->width;
        info.left = t->measures().columnLeft(i);
        info.pixelWidth = c->pixelWidth;
        out.push_back(info);
    }
    return out;
}

TableSettings tableSettings(ITable* table) { return tableOf(table)->settings(); }

Point tableRowPoint(ITable* table, int row, unsigned column)
{
    Table* t = tableOf(table);
    t->sortIfNeeded();
    TableGeometry& g = t->measures();
    Rect c = g.contentArea();
    int y = c.top + g.headerHeight() + g.rowTop(row) - g.getScrollY() + t->rowAt(row).categoryHeight + 2;
    return Point(g.columnLeft(SYS_COLUMNS_CNT + column) + 5, y);
}

Point tableHeaderPoint(ITable* table, unsigned column)
{
    Table* t = tableOf(table);
    t->sortIfNeeded();
    unsigned col = SYS_COLUMNS_CNT + column;
    ColumnEntry const* c = t->columnEntry(col);
    int width = c ? c->pixelWidth : 0;
    TableGeometry& g = t->measures();
    return Point(g.columnLeft(col) + width / 2, g.contentArea().top + g.headerHeight() / 2);
}

TableGeometry& tableGeometry(ITable* table) { return tableOf(table)->measures(); }

int tableRowsHeight(ITable* table) { return tableOf(table)->metrics().rowsHeight; }

FilterPanel* tableFilterPanel(ITable* table) { return tableOf(table)->getFilterPanel(); }
