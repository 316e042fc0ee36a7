// Drawing a table: header, rows, category headers, detail rows, the
// empty-table notice, drop markers and the drag image. Table's paint
// overrides forward here; the painter keeps no state of its own: the table
// wires the rows, order, geometry, columns, sources, key sets and modes it
// reads and answers the rest (the input's marks, the children, the focus)
// as its TablePainterHost. Only the paint, the drag image and the corner
// button are asked of it.
#pragma once

#include "core/geometry.h"
#include "core/string.h"
#include "core/tabledata.h"
#include "core/tree.h"
#include "core/vector.h"
#include "qaw/table/columnentry.h"
#include "qaw/table/input.h"
#include "qaw/table/rowlist.h"

class IDC;
class IDragContext;
class ITableData;
class IWindow;
class ScrollBar;
class TableGeometry;
class TableOrder;
class TableRows;

// What the painter asks of its table.
class TablePainterHost {
public:
    // Runs the reload and sort that are due.
    virtual void sortIfNeeded() = 0;
    virtual Rect clientArea() = 0;
    virtual void repaintArea(Rect const& area) = 0;
    // Null when not made.
    virtual ScrollBar* verticalBar() = 0;
    virtual ScrollBar* horizontalBar() = 0;
    virtual IWindow* showAllLinkWindow() = 0;
    // The table or its find edit has the focus: the focus row is marked.
    virtual bool focusShown() = 0;
    virtual InputMarks inputMarks() = 0;
    virtual void* counterpartIn(unsigned sourceIndex, void* element) = 0;
    // Takes the column's notifier on first use.
    virtual void askNotifier(ColumnEntry* entry) = 0;
    // The corner button's menu, at p in the table's client coordinates.
    virtual void openMenuAt(Point const& p) = 0;

protected:
    ~TablePainterHost() = default;
};

class TablePainter {
public:
    // The owner wires what the painter reads.
    TablePainter(TablePainterHost& host, TableRows& rows, TableOrder& order, TableGeometry& geometry,
        vector<Reference<ColumnEntry>> const& columns, vector<Reference<ITableData>> const& sources,
        set<unsigned> const& selected, string const& findString, bool const& strictOrder,
        bool const& detailMode, bool const& inlineComments, bool const& utf8Text)
        : host(host),
          rows(rows),
          order(order),
          geometry(geometry),
          columns(columns),
          sources(sources),
          selected(selected),
          findString(findString),
          strictOrder(strictOrder),
          detailMode(detailMode),
          inlineComments(inlineComments),
          utf8Text(utf8Text)
    {
    }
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

    ITableData* source0() const { return sources.empty() ? nullptr : sources[0].get(); }

    TablePainterHost& host;
    TableRows& rows;
    TableOrder& order;
    TableGeometry& geometry;
    vector<Reference<ColumnEntry>> const& columns;
    vector<Reference<ITableData>> const& sources;
    set<unsigned> const& selected;
    string const& findString;
    bool const& strictOrder;
    bool const& detailMode;
    bool const& inlineComments;
    bool const& utf8Text;
};
