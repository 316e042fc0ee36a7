// Drawing a table: header, rows, category headers, detail rows, the
// empty-table notice, drop markers and the drag image. Table's paint
// overrides forward here; the painter keeps no state of its own and reads
// the table's shared state, and the input unit's marks, through `table`.
// Only the paint, the drag image and the corner button are asked of it.
#pragma once

#include "qaw/table/table.h"

class TablePainter {
public:
    explicit TablePainter(Table& table) : table(table) {}
    TablePainter(TablePainter const&) = delete;
    TablePainter& operator=(TablePainter const&) = delete;

    // The one paint of the table: the window's, printing's and the gallery's.
    void paintTable(IDC* dc);
    bool createDragImage(IDragContext* ctx, Point const& p);
    // The button between the scroll bars; it opens the context menu.
    IWindow* createCornerButton();

private:
    // Answers the height the row really needed.
    int paintRow(IDC* dc, Rect const& rect, int row, int firstColumn, int xOffset, bool dragImage);
    void paintHeader(IDC* dc, Rect const& area, int firstColumn, int xOffset);
    void paintEmptyNotice(IDC* dc, Rect const& area);
    void paintDropMarkers(IDC* dc, Rect const& content);
    // The comment line and the red extra lines above a row; answers their height.
    int extraTextLines(IDC* dc, void* element, int left, int right, int top, Color const& background,
        Color const& textColour);
    int paintNormalRow(IDC* dc, Rect const& body, int row, RowStyle const& style, Color const& background,
        int firstColumn, int xOffset);
    int paintDetailRow(IDC* dc, Rect const& body, int row, RowStyle const& style, Color const& background,
        int xOffset, int firstColumn);
    // A data cell, its text in the rows' encoding.
    void paintCell(
        IDC* dc, ColumnEntry* entry, void* value, Rect const& cell, Color const& background, bool detail);

    Color rowBackground(int row, bool dragImage);
    int columnsWidth();
    int firstDataColumn();
    int emTenthPixels();

    Table& table;
};
