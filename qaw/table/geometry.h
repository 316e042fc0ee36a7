// Table geometry: the pixel metrics, a row's height, where the columns and
// rows are, what a point hits, how far the view scrolls, and the layout of
// the children and the scroll bars. Every unit measures through here; only
// the layout and the scroll calls move anything. This object keeps the
// metrics, the detail layout and the cache of row tops, private; the table
// wires the rows, columns and modes it reads and answers for its children.
#pragma once

#include <stdint.h>

#include "core/geometry.h"
#include "core/vector.h"
#include "qaw/table/columnentry.h"
#include "qaw/table/rowlist.h"

class ITableData;
class IWindow;
class ScrollBar;
class TableRows;

// The table's pixel metrics.
struct TableMetrics {
    int headerHeight = 0;
    int rowHeight = 0;
    // The header's top: the heights of the shown filter panel and find bar.
    int headerTop = 0;
    // All rows, category headers included.
    int rowsHeight = 0;
    // Label and value pairs on one line of detail mode.
    int pairsPerLine = 0;
};

// What the geometry asks of its table: its window's client area and repaint,
// its children (null when not made) and an element's counterpart in another
// source.
class TableGeometryHost {
public:
    virtual Rect clientArea() = 0;
    virtual void repaint() = 0;
    virtual ScrollBar* verticalBar() = 0;
    virtual ScrollBar* horizontalBar() = 0;
    virtual IWindow* cornerBox() = 0;
    virtual IWindow* filterPanelWindow() = 0;
    virtual IWindow* findBarWindow() = 0;
    virtual void* counterpartIn(unsigned sourceIndex, void* element) = 0;

protected:
    ~TableGeometryHost() = default;
};

class TableGeometry {
public:
    // The owner wires what the geometry reads: its rows, columns and
    // sources, and its modes (detail mode, comments inline).
    TableGeometry(TableGeometryHost& host, TableRows& rows, vector<Reference<ColumnEntry>> const& columns,
        vector<Reference<ITableData>> const& sources, bool const& detailMode, bool const& inlineComments)
        : host(host),
          rows(rows),
          columns(columns),
          sources(sources),
          detailMode(detailMode),
          inlineComments(inlineComments)
    {
    }
    TableGeometry(TableGeometry const&) = delete;
    TableGeometry& operator=(TableGeometry const&) = delete;

    // ---- metrics ----
    // Row and header heights from the em size, and the columns' pixel widths.
    void updateMetrics();
    TableMetrics metrics() const;
    int headerHeight() const { return header; }
    int rowHeight() const { return line; }
    // The height of a category header above row `row`.
    int categoryHeight(int row) const { return line + 5 - (row == 0 ? 3 : 0); }
    // The preferred size: every shown system column (and, out of detail mode
    // and asked for no width, every data column), the filter panel and the
    // find bar, the header and the rows set by setVisibleRows.
    Point preferredSize(int width, int height);
    void setVisibleRows(int count, bool fixed)
    {
        visibleRows = count;
        fixedRows = fixed;
    }

    // ---- detail mode's layout ----
    // Packs detail mode's label and value pairs by the width left for them;
    // the rows' heights follow.
    void layoutDetail();
    // The first data column after the last one that is not compact: the
    // compact ones from there on share lines.
    int firstPackedColumn() const { return packedFrom; }

    // ---- the content area and the painted columns ----
    // The client area below the filter panel and find bar, less the shown
    // scroll bars: header and rows.
    Rect contentArea();
    // Visible and, in detail mode, one of the system columns.
    bool isColumnPainted(unsigned col);
    // The first painted column at a horizontal scroll position and the
    // pixels of it scrolled out; columns.size() past the end.
    int firstColumnAt(int scrollX, int* offset);
    // The row with its category header, in client coordinates.
    Rect rowRect(int row);

    // ---- row heights and tops ----
    // Recomputes the row's height (lines, comment, extra and detail lines).
    void updateRowHeight(int row);
    void setRowHeight(int row, int height);
    // The category header above the row, kept in 0..255 pixels. Inline:
    // a sort clears or sets it for every row.
    void setCategoryHeight(Row& row, int height)
    {
        uint8_t h = static_cast<uint8_t>(height < 0 ? 0 : height > 255 ? 255 : height);
        total += int(h) - int(row.categoryHeight);
        row.categoryHeight = h;
    }
    // Every row without its category header.
    void clearCategoryHeights();
    // All rows, category headers included.
    int rowsHeight() const { return total; }
    // The row leaves the rows (its height no longer counts).
    void rowGone(Row const& row) { total -= int(row.height) + int(row.categoryHeight); }
    // The rows are about to be taken anew: nothing measured.
    void forgetRows()
    {
        total = 0;
        resetScrollCache();
    }
    // The metrics changed: nothing is measured until each row is measured
    // anew through remeasureRow (the owner updates each row's category
    // header between them).
    void startRemeasure() { total = 0; }
    void remeasureRow(int row);
    // Pixel offset of the row's top (its category header included) from the
    // top of the first row.
    int rowTop(int row);
    // The row at a pixel offset from the top of the first row; *top gets its
    // top. kNoRow below the last row.
    int rowAtOffset(int y, int* top);
    // Rows from `row` on moved or changed height: the tops cached from there
    // are void.
    void rowsChangedFrom(int row)
    {
        if (row <= cacheRow)
            resetScrollCache();
    }
    void resetScrollCache();
    // Height of the rows' area.
    int visibleHeight();
    // The top visible row, kNoRow when there are no rows.
    int topVisibleRow();
    // The last row shown whole (the last row when the rows end in view).
    int lastVisibleRow();
    // The row is shown whole.
    bool isRowVisible(int row);

    // ---- hit testing, in client coordinates ----
    // The row under a point (kNoRow in the header, below the rows and,
    // unless asked, on a category header).
    int rowAtPoint(Point const& p, bool withCategoryHeader);
    // The gap a dragged row drops into: the row at y + kDropProbe, 0 above
    // the rows, the row count below them.
    int gapAt(int y);
    // The painted column under x; -1 when none.
    int columnAt(int x);
    // The left edge of column col (painted or not) at the scroll position.
    int columnLeft(unsigned col);
    // The data column under x counted from the first data column, -1 elsewhere.
    int dataColumnAt(int x);
    bool inHeader(Point const& p);
    // The column whose right edge has a resize grip at the point, -1 none.
    int resizeGripAt(Point const& p);

    // ---- layout and scrolling ----
    // The filter panel and find bar above the header, then the bars.
    void layout();
    // Lays out the scroll bars and their ranges after rows or columns changed.
    void layoutScrollBars();
    // Sum of the painted columns' widths as the horizontal scroll range.
    int horizontalRange(int width);
    int getScrollY();
    int getScrollX();
    void scrollTo(int y);
    void scrollRowIntoView(int row);
    // Scrolls so that the row is at the top again (after a layout change).
    void scrollToTop(int row);

private:
    // The table's unit tests set a row's line to heights no font gives.
    friend struct TableTestAccess;

    int computePairsPerLine();

    TableGeometryHost& host;
    TableRows& rows;
    vector<Reference<ColumnEntry>> const& columns;
    vector<Reference<ITableData>> const& sources;
    bool const& detailMode;
    bool const& inlineComments;

    // metrics
    int header = 0;  // the header's height
    int line = 0;    // a row's line
    // The header's top: the heights of the shown filter panel and find bar.
    int headerTop = 0;
    // Label and value pairs on one line of detail mode; 0 out of it.
    int pairsPerLine = 0;
    int packedFrom = -1;
    // The rows the preferred size makes room for.
    int visibleRows = 15;
    bool fixedRows = false;

    // All rows, category headers included: the sum of the rows' heights.
    int total = 0;

    // The last row top asked for, which the next walk starts from:
    // scrolling moves it a few rows at a time.
    int cacheY = 0;
    int cacheRow = 0;
};
