/*
 * Turns the em size, column widths and row contents into pixels, and works out where things are,
 * what a point hits and how far the view scrolls. Row heights change by differences that keep a
 * running total, and row tops come from a walk that starts at a cached row. A layout runs
 * downwards: the filter panel and find bar fix the header's top, detail mode packs its pairs and
 * may remeasure the rows, then the scroll bars use the resulting total. A change to a row's height
 * must keep the total and the cached top in step.
 */
#include "qaw/table/geometry.h"

#include <windows.h>

#include "qaw/gdi/dpi.h"
#include "qaw/table/table.h"
#include "qaw/widget/scrollbar.h"

namespace {

// A resize grip reaches this far left and right of a column's right edge.
const int kGripLeft = 3;
// The test includes both ends: an edge at x 100 is gripped from 97 to 102, which reaches into the
// next column.
const int kGripRight = 2;

// Expects lo <= hi, which is why scrollTo turns a negative limit into 0 first.
int clampInt(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Heights are kept in 16 bits: a source that reports thousands of extra
// lines gets a tall row, not a wrapped one.
uint16_t clampHeight(long long height)
{
    return static_cast<uint16_t>(height < 0 ? 0 : height > 0xFFFF ? 0xFFFF : height);
}

}  // namespace

// ---- metrics ----

void TableGeometry::updateMetrics()
{
    header = emToPixels(1.3f);
    line = emToPixels(1.15f);
    // Derived from the unscaled widths each time, so repeated calls gather no rounding error.
    for (ColumnEntry* c : columns)
        c->pixelWidth = dpiScale(c->width);
}

TableMetrics TableGeometry::metrics() const
{
    TableMetrics m;
    m.headerHeight = header;
    m.rowHeight = line;
    m.headerTop = headerTop;
    m.rowsHeight = total;
    m.pairsPerLine = pairsPerLine;
    return m;
}

// A zero width or height leaves that side open. With the default 15 rows and an open height, the
// header, 3 + 14 lines and 2 pixels are counted, plus the shown panel and bar.
Point TableGeometry::preferredSize(int width, int height)
{
    // Detail mode lays every row out in the label and value columns: the
    // data columns' widths take no room there.
    int w = 20;
    for (unsigned i = 0; i < columns.size(); ++i)
        if (columns[i]->visible && (i < SYS_COLUMNS_CNT || (width == 0 && !detailMode)))
            w += columns[i]->pixelWidth;
    int h = 0;
    for (IWindow* child : {host.filterPanelWindow(), host.findBarWindow()})
        if (child && child->isVisible()) {
            Point size = child->computeSize(0, 0);
            if (size.x > w)
                w = size.x;
            h += size.y;
        }
    h += header + 3 * line + 2;
    if (height == 0 || fixedRows)
        h += (visibleRows > 1 ? visibleRows - 1 : 0) * line;
    return Point(w, h);
}

// ---- detail mode's layout ----

int TableGeometry::computePairsPerLine()
{
    if (!detailMode || columns.size() < SYS_COLUMNS_CNT)
        return 0;
    Rect content = contentArea();
    int available = content.right - content.left;
    int fixed = 0;
    for (unsigned c = 0; c < SYS_COLUMNS_CNT; ++c)
        if (columns[c]->visible)
            fixed += columns[c]->pixelWidth;
    int slot = columns[2]->pixelWidth + columns[3]->pixelWidth;
    // A zero-width slot would divide by zero: one pair per line then.
    if (fixed >= available || slot <= 0)
        return 1;
    // While columns 2 and 3 are visible, the fixed part already holds the first pair, hence the
    // extra 1. With 800 pixels, 300 of them fixed, and slots of 200, 500 / 200 adds 2 pairs, which
    // makes 3.
    return (available - fixed) / slot + 1;
}

void TableGeometry::layoutDetail()
{
    int pairs = computePairsPerLine();
    if (detailMode) {
        // Worked out before the early return below, because a column can turn compact while the
        // pair count stays the same.
        packedFrom = -1;
        for (unsigned c = columns.size(); c-- > SYS_COLUMNS_CNT;) {
            ColumnEntry* entry = columns[c];
            if (entry->column && !entry->column->isCompact()) {
                packedFrom = int(c) + 1;
                break;
            }
        }
    }
    // Remeasuring asks the source about every row, so it waits for a real change of the count.
    // Switching detail mode is such a change when the system columns exist: the count goes between
    // 0 and at least 1.
    if (pairs == pairsPerLine)
        return;
    pairsPerLine = pairs;
    for (unsigned r = 0; r < rows.size(); ++r)
        updateRowHeight(int(r));
    resetScrollCache();
}

// ---- the content area and the painted columns ----

Rect TableGeometry::contentArea()
{
    ScrollBar* vBar = host.verticalBar();
    ScrollBar* hBar = host.horizontalBar();
    Rect client = host.clientArea();
    Rect r(0, headerTop, client.right - client.left, client.bottom - client.top);
    if (vBar && vBar->isVisible())
        r.right -= vBar->getBounds().getSize().x;
    if (hBar && hBar->isVisible())
        r.bottom -= hBar->getBounds().getSize().y;
    return r;
}

bool TableGeometry::isColumnPainted(unsigned col)
{
    if (col >= columns.size() || !columns[col]->visible)
        return false;
    return !detailMode || col < SYS_COLUMNS_CNT;
}

// With widths 50, 100 and 80 and scrollX 120, the first column ends at 50 and the second at 150,
// so the answer is column 1 with 70 of its pixels scrolled out.
int TableGeometry::firstColumnAt(int scrollX, int* offset)
{
    int x = 0;
    for (unsigned c = 0; c < columns.size(); ++c) {
        if (!isColumnPainted(c))
            continue;
        int w = columns[c]->pixelWidth;
        if (x + w > scrollX) {
            *offset = scrollX - x;
            return int(c);
        }
        x += w;
    }
    *offset = 0;
    return int(columns.size());
}

Rect TableGeometry::rowRect(int row)
{
    Rect content = contentArea();
    int y = content.top + header + rowTop(row) - getScrollY();
    Row const& r = rows[row];
    return Rect(content.left, y, content.right, y + r.categoryHeight + r.height);
}

// ---- row tops and heights ----

int TableGeometry::getScrollY()
{
    // A hidden bar counts as position 0, whatever position it still holds.
    ScrollBar* vBar = host.verticalBar();
    return vBar && vBar->isVisible() ? vBar->getPosition() : 0;
}

int TableGeometry::getScrollX()
{
    ScrollBar* hBar = host.horizontalBar();
    return hBar && hBar->isVisible() ? hBar->getPosition() : 0;
}

int TableGeometry::visibleHeight()
{
    // A window lower than its header would give a negative height, which scrollTo would add to its
    // limit.
    int h = contentArea().height() - header;
    return h < 0 ? 0 : h;
}

void TableGeometry::resetScrollCache()
{
    cacheY = 0;
    cacheRow = 0;
}

// cacheY is the sum of the heights above cacheRow, and both loops keep it so at each step. With
// heights 20, 30 and 20 and the pair at row 3, top 70, asking for row 1 steps back to 50 and then
// to 20. The row count is a valid argument too and gives the bottom of the last row.
int TableGeometry::rowTop(int row)
{
    int n = int(rows.size());
    if (row < 0)
        return 0;
    if (row > n)
        row = n;
    // The rows may have shrunk since the last walk; a cached row past the end can't be walked back
    // through rows that are gone.
    if (cacheRow > n || cacheRow < 0)
        resetScrollCache();
    // Walk from the cached pair: scrolling moves it a few rows at a time.
    while (cacheRow > row) {
        --cacheRow;
        cacheY -= rows[cacheRow].categoryHeight + rows[cacheRow].height;
    }
    while (cacheRow < row) {
        cacheY += rows[cacheRow].categoryHeight + rows[cacheRow].height;
        ++cacheRow;
    }
    return cacheY;
}

// A row owns its top pixel but not the one at its bottom: with two rows of 20, offset 19 is row 0,
// 20 is row 1 and 40 is below the rows. A negative offset counts as row 0. The walk shares the
// cached pair with rowTop.
int TableGeometry::rowAtOffset(int y, int* top)
{
    int n = int(rows.size());
    if (top)
        *top = 0;
    if (n == 0 || y < 0)
        return n == 0 ? kNoRow : (top ? (*top = 0, 0) : 0);
    if (cacheRow > n || cacheRow < 0)
        resetScrollCache();
    while (cacheRow > 0 && cacheY > y) {
        --cacheRow;
        cacheY -= rows[cacheRow].categoryHeight + rows[cacheRow].height;
    }
    while (cacheRow < n && cacheY + rows[cacheRow].categoryHeight + rows[cacheRow].height <= y) {
        cacheY += rows[cacheRow].categoryHeight + rows[cacheRow].height;
        ++cacheRow;
    }
    if (cacheRow >= n)
        return kNoRow;
    if (top)
        *top = cacheY;
    return cacheRow;
}

int TableGeometry::topVisibleRow() { return rows.empty() ? kNoRow : rowAtOffset(getScrollY(), nullptr); }

bool TableGeometry::isRowVisible(int row)
{
    if (row < 0 || row >= int(rows.size()))
        return false;
    int top = rowTop(row);
    int bottom = top + rows[row].categoryHeight + rows[row].height;
    int y = getScrollY();
    return top >= y && bottom <= y + visibleHeight();
}

int TableGeometry::lastVisibleRow()
{
    int y = getScrollY() + visibleHeight();
    // The last pixel of the view decides. A row cut off there gives way to the one above, but row
    // 0 stays the answer even when cut.
    int row = rowAtOffset(y - 1, nullptr);
    if (row == kNoRow)
        return int(rows.size()) - 1;
    // Only a row shown whole counts.
    if (!isRowVisible(row) && row > 0)
        --row;
    return row;
}

void TableGeometry::setRowHeight(int row, int height)
{
    Row& r = rows.list[row];
    uint16_t h = clampHeight(height);
    if (h == r.height)
        return;
    // Uses the stored, clamped heights, so the total stays their exact sum even for a height cut
    // to 16 bits.
    total += int(h) - int(r.height);
    r.height = h;
    if (row <= cacheRow)
        resetScrollCache();
}

void TableGeometry::updateRowHeight(int row)
{
    ITableData* s = sources.empty() ? nullptr : sources[0].get();
    if (!s || row < 0 || row >= int(rows.size()))
        return;
    void* element = rows[row].element;
    long long lines = 1;
    if (!inlineComments && !s->getComment(element).empty())
        ++lines;
    vector<string> extra;
    s->getExtraLines(element, extra);
    lines += extra.size();
    if (detailMode && pairsPerLine > 0) {
        long long values = 0;
        for (unsigned i = SYS_COLUMNS_CNT; i < columns.size(); ++i) {
            ColumnEntry* c = columns[i];
            void* e = c->column ? host.counterpartIn(c->source, element) : nullptr;
            if (e && c->column->hasValue(e))
                ++values;
        }
        // Seven values at three per line need (7 - 1) / 3 = 2 more lines; three or fewer fit on
        // the first.
        if (values > pairsPerLine)
            lines += (values - 1) / pairsPerLine;
    }
    setRowHeight(row, int(lines > 0xFFFF ? 0xFFFF : lines * line));
}

void TableGeometry::clearCategoryHeights()
{
    resetScrollCache();
    int sum = total;
    for (Row& r : rows.list) {
        sum -= r.categoryHeight;
        r.categoryHeight = 0;
    }
    total = sum;
}

// startRemeasure has zeroed the total, so the old height must go as well. Otherwise a row that
// measures the same again would return early from setRowHeight and be missing from the total.
void TableGeometry::remeasureRow(int row)
{
    rows.list[row].height = 0;
    updateRowHeight(row);
}

// ---- hit testing, in client coordinates ----

int TableGeometry::rowAtPoint(Point const& p, bool withHeaders)
{
    Rect content = contentArea();
    int rowsTop = content.top + header;
    if (p.y < rowsTop || p.y >= content.bottom)
        return kNoRow;
    // Only the height of the point matters here: a point right of the last column still finds its
    // row.
    int offset = getScrollY() + p.y - rowsTop;
    int top = 0;
    int row = rowAtOffset(offset, &top);
    // A point on a category header belongs to no row.
    if (row != kNoRow && !withHeaders && offset < top + rows[row].categoryHeight)
        return kNoRow;
    return row;
}

// Gap g lies above row g, so a table of 10 rows has gaps 0 to 10.
int TableGeometry::gapAt(int y)
{
    Rect content = contentArea();
    int offset = getScrollY() + y + kDropProbe - (content.top + header);
    if (offset < 0)
        return 0;
    int row = rowAtOffset(offset, nullptr);
    return row == kNoRow ? int(rows.size()) : row;
}

// Hidden columns add nothing, and passing the column count gives the right edge of the last
// painted column, which the column drag relies on.
int TableGeometry::columnLeft(unsigned col)
{
    int x = contentArea().left - getScrollX();
    for (unsigned i = 0; i < col && i < columns.size(); ++i)
        if (isColumnPainted(i))
            x += columns[i]->pixelWidth;
    return x;
}

int TableGeometry::columnAt(int x)
{
    int left = contentArea().left - getScrollX();
    for (unsigned i = 0; i < columns.size(); ++i) {
        if (!isColumnPainted(i))
            continue;
        int right = left + columns[i]->pixelWidth;
        if (x >= left && x < right)
            return int(i);
        left = right;
    }
    return -1;
}

int TableGeometry::dataColumnAt(int x)
{
    int col = columnAt(x);
    return col >= int(SYS_COLUMNS_CNT) ? col - int(SYS_COLUMNS_CNT) : -1;
}

bool TableGeometry::inHeader(Point const& p)
{
    Rect content = contentArea();
    return p.y >= content.top && p.y < content.top + header && p.x >= content.left && p.x < content.right;
}

int TableGeometry::resizeGripAt(Point const& p)
{
    if (!inHeader(p))
        return -1;
    int right = contentArea().left - getScrollX();
    for (unsigned i = 0; i < columns.size(); ++i) {
        if (!isColumnPainted(i))
            continue;
        right += columns[i]->pixelWidth;
        // Going from left to right lets the left column win where the grips of two narrow columns
        // overlap.
        if (p.x >= right - kGripLeft && p.x <= right + kGripRight)
            return int(i);
    }
    return -1;
}

// ---- layout and scrolling ----

void TableGeometry::layout()
{
    IWindow* panel = host.filterPanelWindow();
    IWindow* bar = host.findBarWindow();
    Rect client = host.clientArea();
    int y = client.top;
    if (panel && panel->isVisible()) {
        int h = panel->computeSize(client.width(), 0).y;
        panel->setBounds(nullptr, Rect(client.left, y, client.right, y + h), 0);
        y += h;
    }
    if (bar && bar->isVisible()) {
        int h = bar->computeSize(client.width(), 0).y;
        bar->setBounds(nullptr, Rect(client.left, y, client.right, y + h), 0);
        y += h;
    }
    // Must be set before the two steps below, which read it through contentArea. The bars come
    // last because the packing can change row heights, and so the total that decides on a vertical
    // bar.
    headerTop = y - client.top;
    // Detail mode packs its pairs by the width left for them.
    layoutDetail();
    layoutScrollBars();
}

// With widths 50, 100, 80 and 120 and a view of 210, the sum from the right passes at the 100
// column: it becomes 210 + 100, and the 50 makes 360. The largest scroll is then 360 - 210 = 150,
// exactly the left edge of the 80 column.
int TableGeometry::horizontalRange(int width)
{
    // From the last shown column to the first: once the sum passes the
    // width, the range makes room to bring that column to the left edge.
    int sum = 0;
    bool passed = false;
    for (unsigned i = columns.size(); i-- > 0;) {
        if (!isColumnPainted(i))
            continue;
        int w = columns[i]->pixelWidth;
        sum += w;
        if (!passed && sum > width) {
            passed = true;
            sum = width + w;
        }
    }
    return sum;
}

void TableGeometry::layoutScrollBars()
{
    ScrollBar* vBar = host.verticalBar();
    ScrollBar* hBar = host.horizontalBar();
    IWindow* corner = host.cornerBox();
    if (!vBar || !hBar)
        return;
    Rect client = host.clientArea();
    int vw = vBar->computeSize(0, 0).x;
    int hh = hBar->computeSize(0, 0).y;
    int top = client.top + headerTop + header;
    int fullWidth = client.width();
    int fullHeight = client.bottom - top;
    // Each bar's need depends on the room the other one leaves.
    bool needV = total > fullHeight;
    // With 590 pixels of rows in a height of 600 no vertical bar is needed, but a 17 pixel
    // horizontal bar leaves 583, so the second test below asks for one after all.
    bool needH = horizontalRange(fullWidth - (needV ? vw : 0)) > fullWidth - (needV ? vw : 0);
    if (needH && !needV)
        needV = total > fullHeight - hh;
    int width = fullWidth - (needV ? vw : 0);
    int height = fullHeight - (needH ? hh : 0);
    if (height < 0)
        height = 0;

    vBar->setVisible(needV);
    if (needV) {
        vBar->setBounds(
            nullptr, Rect(client.right - vw, top, client.right, client.bottom - (needH ? hh - 1 : 0)), 0);
        vBar->setRange(0, total - 1, height);
    } else {
        vBar->setRange(0, 0, 0);
    }
    // The vertical bar may have been added after the first estimate, and the range depends on the
    // width, so both the range and the need are worked out again.
    int range = horizontalRange(width);
    needH = range > width;
    hBar->setVisible(needH);
    if (needH) {
        hBar->setBounds(nullptr,
            Rect(client.left, client.bottom - hh, client.right - (needV ? vw - 1 : 0), client.bottom), 0);
        hBar->setRange(0, range - 1, width);
    } else {
        hBar->setRange(0, 0, 0);
    }
    if (corner) {
        // The box fills the header's strip above the vertical bar, so it comes and goes with that
        // bar.
        int cornerTop = client.top + headerTop;
        corner->setVisible(needV);
        if (needV)
            corner->setBounds(
                nullptr, Rect(client.right - vw, cornerTop, client.right, cornerTop + header + 1), 0);
    }
    // The positions stay in range after the rows or columns shrank.
    scrollTo(getScrollY());
    // Same limit as in TableInput::scrollColumnsTo, so a layout and a scroll agree on the end.
    if (getScrollX() > (needH ? range - width : 0))
        hBar->setPosition(needH ? range - width : 0);
    host.repaint();
}

void TableGeometry::scrollTo(int y)
{
    ScrollBar* vBar = host.verticalBar();
    int largest = total - visibleHeight();
    y = clampInt(y, 0, largest < 0 ? 0 : largest);
    if (!vBar)
        return;
    if (vBar->getPosition() != y) {
        vBar->setPosition(y);
        host.repaint();
    }
}

// A row already shown whole moves nothing. With the view at 100 and 200 high, a row from 290 to
// 330 ends 30 pixels too low, so the view goes to 330 - 200 = 130.
void TableGeometry::scrollRowIntoView(int row)
{
    if (row < 0 || row >= int(rows.size()))
        return;
    int top = rowTop(row);
    int bottom = top + rows[row].categoryHeight + rows[row].height;
    int y = getScrollY(), h = visibleHeight();
    if (top < y)
        scrollTo(top);
    else if (bottom > y + h)
        scrollTo(bottom - h < top ? bottom - h : top);  // a row taller than the view shows its top
}

// scrollTo clamps, so a row near the end may stay below the top edge.
void TableGeometry::scrollToTop(int row) { scrollTo(rowTop(row)); }
