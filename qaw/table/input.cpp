// Table input: layout, mouse and keys, the selection model, scrolling, column
// resizing and moving, row moves and drag and drop.
#include <windows.h>

#include "core/stream.h"
#include "core/timer.h"
#include "qaw/gdi/cursor.h"
#include "qaw/gdi/dc.h"
#include "qaw/gdi/dpi.h"
#include "qaw/gdi/resources.h"
#include "qaw/ole/ole.h"
#include "qaw/table/table.h"
#include "qaw/widget/scrollbar.h"
#include "qaw/window/tooltip.h"

namespace {

// A resize grip reaches this far left and right of a column's right edge.
const int kGripLeft = 3;
const int kGripRight = 2;
const int kMinColumnWidth = 6;
// The right edge keeps this much room when a column is widened.
const int kResizeRoom = 4;
// A dragged row drops into the gap this far below the pointer.
const int kDropProbe = 8;
// Header scrolling while a column is dragged ignores smaller moves.
const int kColumnDragSlack = 15;
// Horizontal line steps finish a column when less than this is hidden.
const int kColumnStepSlack = 15;
const unsigned kRowScrollMs = 200;
const unsigned kColumnScrollMs = 400;
const unsigned kAutoScrollMs = 300;
// Drag-over auto-scroll zones below the header and above the bottom.
const int kAutoScrollTop = 29;
const int kAutoScrollBottom = 30;
const int kWheelNotch = WHEEL_DELTA;
// Drag-over answer bits: mark the row under the point, mark the gap.
const int kEffectHotRow = 0x40;
const int kEffectGap = 0x80;
const int kEffectMask = 7;
const int kMoveWithLine = kEffectGap | DROPEFFECT_MOVE;

// Timer cookies.
char rowScrollCookie;
char columnScrollCookie;

bool keyDown(int vk) { return GetKeyState(vk) < 0; }

int clampInt(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

ICursor* sharedCursor(int which)
{
    // Made once per process; should the drag cursor fail, the size-all
    // arrow stands in.
    static Reference<ICursor> cursors[3];
    static bool loaded = false;
    if (!loaded) {
        loaded = true;
        cursors[0] = loadCursor(reinterpret_cast<char const*>(IDC_ARROW));
        cursors[1] = loadCursor(reinterpret_cast<char const*>(IDC_SIZEWE));
        cursors[2] = createDragCursor();
        if (!cursors[2])
            cursors[2] = loadCursor(reinterpret_cast<char const*>(IDC_SIZEALL));
    }
    return cursors[which];
}

}  // namespace

// ---- layout ----

void Table::layout()
{
    Rect client = getClientAreaBounds();
    int y = client.top;
    if (filterPanel && filterPanel->isVisible()) {
        int h = filterPanel->computeSize(client.width(), 0).y;
        filterPanel->setBounds(nullptr, Rect(client.left, y, client.right, y + h), 0);
        y += h;
    }
    if (findBar && findBar->isVisible()) {
        int h = findBar->computeSize(client.width(), 0).y;
        findBar->setBounds(nullptr, Rect(client.left, y, client.right, y + h), 0);
        y += h;
    }
    topOffset = y - client.top;
    // Detail mode packs its pairs by the width left for them.
    updateDetailLayout();
    layoutScrollBars();
}

int Table::horizontalRange(int width)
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

void Table::layoutScrollBars()
{
    if (!vScroll || !hScroll)
        return;
    Rect client = getClientAreaBounds();
    int vw = vScroll->computeSize(0, 0).x;
    int hh = hScroll->computeSize(0, 0).y;
    int top = client.top + topOffset + headerHeight;
    int fullWidth = client.width();
    int fullHeight = client.bottom - top;
    // Each bar's need depends on the room the other one leaves.
    bool needV = totalHeight > fullHeight;
    bool needH = horizontalRange(fullWidth - (needV ? vw : 0)) > fullWidth - (needV ? vw : 0);
    if (needH && !needV)
        needV = totalHeight > fullHeight - hh;
    int width = fullWidth - (needV ? vw : 0);
    int height = fullHeight - (needH ? hh : 0);
    if (height < 0)
        height = 0;

    vScroll->setVisible(needV);
    if (needV) {
        vScroll->setBounds(
            nullptr, Rect(client.right - vw, top, client.right, client.bottom - (needH ? hh - 1 : 0)), 0);
        vScroll->setRange(0, totalHeight - 1, height);
    } else {
        vScroll->setRange(0, 0, 0);
    }
    int range = horizontalRange(width);
    needH = range > width;
    hScroll->setVisible(needH);
    if (needH) {
        hScroll->setBounds(nullptr,
            Rect(client.left, client.bottom - hh, client.right - (needV ? vw - 1 : 0), client.bottom), 0);
        hScroll->setRange(0, range - 1, width);
    } else {
        hScroll->setRange(0, 0, 0);
    }
    if (cornerButton) {
        int cornerTop = client.top + topOffset;
        cornerButton->setVisible(needV);
        if (needV)
            cornerButton->setBounds(
                nullptr, Rect(client.right - vw, cornerTop, client.right, cornerTop + headerHeight + 1), 0);
    }
    // The positions stay in range after the rows or columns shrank.
    scrollTo(getScrollY());
    if (getScrollX() > (needH ? range - width : 0))
        hScroll->setPosition(needH ? range - width : 0);
    invalidate(false);
}

// ---- geometry ----

int Table::getScrollY() { return vScroll && vScroll->isVisible() ? vScroll->getPosition() : 0; }

int Table::getScrollX() { return hScroll && hScroll->isVisible() ? hScroll->getPosition() : 0; }

int Table::visibleHeight()
{
    int h = contentArea().height() - headerHeight;
    return h < 0 ? 0 : h;
}

void Table::resetScrollCache()
{
    scrollCacheY = 0;
    scrollCacheRow = 0;
}

int Table::rowTop(int row)
{
    int n = int(rows.size());
    if (row < 0)
        return 0;
    if (row > n)
        row = n;
    if (scrollCacheRow > n || scrollCacheRow < 0)
        resetScrollCache();
    // Walk from the cached pair: scrolling moves it a few rows at a time.
    while (scrollCacheRow > row) {
        --scrollCacheRow;
        scrollCacheY -= rows[scrollCacheRow].categoryHeight + rows[scrollCacheRow].height;
    }
    while (scrollCacheRow < row) {
        scrollCacheY += rows[scrollCacheRow].categoryHeight + rows[scrollCacheRow].height;
        ++scrollCacheRow;
    }
    return scrollCacheY;
}

int Table::rowAtOffset(int y, int* top)
{
    int n = int(rows.size());
    if (top)
        *top = 0;
    if (n == 0 || y < 0)
        return n == 0 ? kNoRow : (top ? (*top = 0, 0) : 0);
    if (scrollCacheRow > n || scrollCacheRow < 0)
        resetScrollCache();
    while (scrollCacheRow > 0 && scrollCacheY > y) {
        --scrollCacheRow;
        scrollCacheY -= rows[scrollCacheRow].categoryHeight + rows[scrollCacheRow].height;
    }
    while (scrollCacheRow < n &&
        scrollCacheY + rows[scrollCacheRow].categoryHeight + rows[scrollCacheRow].height <= y) {
        scrollCacheY += rows[scrollCacheRow].categoryHeight + rows[scrollCacheRow].height;
        ++scrollCacheRow;
    }
    if (scrollCacheRow >= n)
        return kNoRow;
    if (top)
        *top = scrollCacheY;
    return scrollCacheRow;
}

int Table::topVisibleRow() { return rows.empty() ? kNoRow : rowAtOffset(getScrollY(), nullptr); }

bool Table::isRowVisible(int row)
{
    if (row < 0 || row >= int(rows.size()))
        return false;
    int top = rowTop(row);
    int bottom = top + rows[row].categoryHeight + rows[row].height;
    int y = getScrollY();
    return top >= y && bottom <= y + visibleHeight();
}

int Table::rowAtPoint(Point const& p, bool withHeaders)
{
    Rect content = contentArea();
    int rowsTop = content.top + headerHeight;
    if (p.y < rowsTop || p.y >= content.bottom)
        return kNoRow;
    int offset = getScrollY() + p.y - rowsTop;
    int top = 0;
    int row = rowAtOffset(offset, &top);
    // A point on a category header belongs to no row.
    if (row != kNoRow && !withHeaders && offset < top + rows[row].categoryHeight)
        return kNoRow;
    return row;
}

int Table::gapAt(int y)
{
    Rect content = contentArea();
    int offset = getScrollY() + y + kDropProbe - (content.top + headerHeight);
    if (offset < 0)
        return 0;
    int row = rowAtOffset(offset, nullptr);
    return row == kNoRow ? int(rows.size()) : row;
}

int Table::columnLeft(unsigned col)
{
    int x = contentArea().left - getScrollX();
    for (unsigned i = 0; i < col && i < columns.size(); ++i)
        if (isColumnPainted(i))
            x += columns[i]->pixelWidth;
    return x;
}

int Table::columnAt(int x)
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

int Table::dataColumnAt(int x)
{
    int col = columnAt(x);
    return col >= int(SYS_COLUMNS_CNT) ? col - int(SYS_COLUMNS_CNT) : -1;
}

bool Table::inHeader(Point const& p)
{
    Rect content = contentArea();
    return p.y >= content.top && p.y < content.top + headerHeight && p.x >= content.left &&
        p.x < content.right;
}

int Table::resizeGripAt(Point const& p)
{
    if (!inHeader(p))
        return -1;
    int right = contentArea().left - getScrollX();
    for (unsigned i = 0; i < columns.size(); ++i) {
        if (!isColumnPainted(i))
            continue;
        right += columns[i]->pixelWidth;
        if (p.x >= right - kGripLeft && p.x <= right + kGripRight)
            return int(i);
    }
    return -1;
}

unsigned Table::keyAt(Point const& p, bool)
{
    sortIfNeeded();
    return keyOfRow(rowAtPoint(p, false));
}

// ---- selection ----

bool Table::isRowSelected(int row)
{
    unsigned key = keyOfRow(row);
    return key != kNoKey && selected.contains(key);
}

void Table::invalidateRow(int row)
{
    if (row < 0 || row >= int(rows.size()) || !isRealized())
        return;
    Rect content = contentArea();
    int y = content.top + headerHeight + rowTop(row) - getScrollY();
    invalidate(Rect(content.left, y, content.right, y + rows[row].categoryHeight + rows[row].height), false);
}

void Table::setRowSelected(int row, bool on)
{
    unsigned key = keyOfRow(row);
    if (key == kNoKey)
        return;
    bool was = selected.contains(key);
    if (was == on)
        return;
    if (on)
        selected.insert(key);
    else
        selected.erase(key);
    invalidateRow(row);
}

void Table::clearSelection()
{
    if (selected.empty() && marked.empty())
        return;
    int first = topVisibleRow();
    for (int r = first; r >= 0 && r < int(rows.size()) && r - first < 512; ++r)
        if (selected.contains(keyOfRow(r)))
            invalidateRow(r);
    selected.clear();
    marked.clear();
}

void Table::selectOnly(int row)
{
    clearSelection();
    setRowSelected(row, true);
}

void Table::selectAll()
{
    if (singleSelection)
        return;
    for (int r = 0; r < int(rows.size()); ++r)
        selected.insert(keyOfRow(r));
    invalidate(false);
    notifySelection();
}

void Table::setSingleSelection(bool on) { singleSelection = on; }

void Table::activateRow(int row, bool doubleClick, int column)
{
    if (!activateListener || row < 0 || row >= int(rows.size()))
        return;
    Reference<EventListener> hold(activateListener);
    Reference<IEvent> event(createTableEvent(this, rows[row].element, column, -1, doubleClick));
    activateListener->invoke(event);
}

void Table::fireMove(void* element, int column, int targetRow)
{
    if (!moveListener || !element)
        return;
    unsigned key = targetRow < int(rows.size()) ? keyOfRow(targetRow) : kNoKey;
    int target = key == kNoKey ? -1 : int(key);
    Reference<EventListener> hold(moveListener);
    Reference<IEvent> event(createTableEvent(this, element, column, target, false));
    moveListener->invoke(event);
}

void Table::setActivateListener(EventListener* l, bool onClick)
{
    activateListener = l;
    activateOnClick = onClick;
}

void Table::removeActivateListener(EventListener* l)
{
    if (activateListener.get() == l)
        activateListener = nullptr;
}

void Table::addKeyBinding(unsigned key, EventListener* l, void* cookie)
{
    KeyBinding& b = keyBindings[key];
    b.listener = l;
    b.cookie = cookie;
}

// ---- vertical scrolling ----

void Table::scrollTo(int y)
{
    int largest = totalHeight - visibleHeight();
    y = clampInt(y, 0, largest < 0 ? 0 : largest);
    if (!vScroll)
        return;
    if (vScroll->getPosition() != y) {
        vScroll->setPosition(y);
        invalidate(false);
    }
}

void Table::scrollRowIntoView(int row)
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

void Table::scrollToTop(int row) { scrollTo(rowTop(row)); }

void Table::onVScroll(IEvent* event)
{
    ScrollEvent* e = static_cast<ScrollEvent*>(event);
    int y = getScrollY();
    int step = rowHeight > 0 ? rowHeight : 1;
    int page = visibleHeight() / step * step;
    switch (e->getType()) {
    case ScrollEvent::LineBack:
        y -= step;
        break;
    case ScrollEvent::LineForward:
        y += step;
        break;
    case ScrollEvent::PageBack:
        y -= page;
        break;
    case ScrollEvent::PageForward:
        y += page;
        break;
    case ScrollEvent::ToStart:
        y = 0;
        break;
    case ScrollEvent::ToEnd:
        y = totalHeight;
        break;
    case ScrollEvent::ThumbDragged:
    case ScrollEvent::ThumbReleased:
        // Whole rows toward the thumb, rounded toward zero.
        y += (e->getValue() - y) / step * step;
        break;
    default:
        return;
    }
    scrollTo(y);
}

bool Table::onMouseWheel(int, Point const&, int delta)
{
    // remainder x row height / 120: a row taller than a notch still scrolls
    // (the notch-per-pixel form divides by zero there).
    int h = rowHeight > 0 ? rowHeight : 1;
    wheelRemainder += delta;
    int pixels = int((long long)wheelRemainder * h / kWheelNotch);
    if (pixels == 0)
        return true;
    wheelRemainder -= int((long long)pixels * kWheelNotch / h);
    scrollTo(getScrollY() - pixels);
    return true;
}

// ---- horizontal scrolling ----

void Table::scrollColumnsTo(int x)
{
    if (!hScroll)
        return;
    int width = contentArea().width();
    int range = horizontalRange(width);
    int largest = range > width ? range - width : 0;
    x = clampInt(x, 0, largest);
    if (x == getScrollX())
        return;
    hScroll->setPosition(x);
    invalidate(false);
}

void Table::onHScroll(IEvent* event)
{
    ScrollEvent* e = static_cast<ScrollEvent*>(event);
    int x = getScrollX();
    int width = contentArea().width();
    // The column at the left edge and how much of it is hidden.
    int hidden = 0;
    int current = firstColumnAt(x, &hidden);
    auto start = [&](int col) { return columnLeft(unsigned(col)) - (contentArea().left - getScrollX()); };
    auto next = [&](int col, int dir) {
        for (int c = col + dir; c >= 0 && c < int(columns.size()); c += dir)
            if (isColumnPainted(unsigned(c)))
                return c;
        return -1;
    };
    switch (e->getType()) {
    case ScrollEvent::LineBack:
        if (hidden > kColumnStepSlack) {
            x -= hidden;
        } else {
            int prev = next(current, -1);
            x = prev < 0 ? 0 : start(prev);
        }
        break;
    case ScrollEvent::LineForward: {
        if (current >= int(columns.size()))
            return;
        int shown = columns[current]->pixelWidth - hidden;
        int target = next(current, 1);
        if (shown <= kColumnStepSlack && target >= 0)
            target = next(target, 1);
        x = target < 0 ? x + shown : start(target);
        break;
    }
    case ScrollEvent::PageBack: {
        int c = current, room = width - hidden;
        while ((c = next(c, -1)) >= 0 && columns[c]->pixelWidth <= room) {
            room -= columns[c]->pixelWidth;
            x = start(c);
        }
        if (hidden > 0 && x == getScrollX())
            x -= hidden;
        break;
    }
    case ScrollEvent::PageForward: {
        int c = current,
            used = columns.size() > unsigned(current) ? columns[current]->pixelWidth - hidden : 0;
        while ((c = next(c, 1)) >= 0 && used + columns[c]->pixelWidth <= width)
            used += columns[c]->pixelWidth;
        x = c < 0 ? x + used : start(c);
        break;
    }
    case ScrollEvent::ToStart:
        x = 0;
        break;
    case ScrollEvent::ToEnd:
        x = horizontalRange(width);
        break;
    case ScrollEvent::ThumbDragged:
    case ScrollEvent::ThumbReleased:
        x = e->getValue();
        break;
    default:
        return;
    }
    scrollColumnsTo(x);
}

// ---- timers ----

void Table::armInputTimer(int& handle, unsigned ms, void* cookie)
{
    if (handle >= 0)
        return;
    if (!inputTimerListener)
        inputTimerListener = newMemberListener(this, &Table::onInputTimer);
    handle = int(addTimer(ms, inputTimerListener, cookie, false));
}

void Table::stopTimers()
{
    if (rowScrollTimer >= 0)
        removeTimerByID(unsigned(rowScrollTimer));
    if (columnScrollTimer >= 0)
        removeTimerByID(unsigned(columnScrollTimer));
    rowScrollTimer = -1;
    columnScrollTimer = -1;
}

void Table::onInputTimer(IEvent* event)
{
    auto hold = keepAlive<IWindow>(this);
    void* cookie = static_cast<TimerEvent*>(event)->getCookie();
    if (cookie == &rowScrollCookie) {
        rowScrollTimer = -1;
        if (draggedRow != kNoRow)
            rowDragStep(lastMousePoint);
    } else if (cookie == &columnScrollCookie) {
        columnScrollTimer = -1;
        if (draggedColumn != kNoRow)
            columnDragStep(lastMousePoint, true);
    }
}

// ---- mouse ----

bool Table::isResizing() { return resizeStartX != kNoPoint && resizeGripColumn != kNoRow; }

bool Table::outsideDragRect(Point const& p)
{
    if (pressPoint.x == kNoPoint)
        return false;
    int dx = p.x - pressPoint.x, dy = p.y - pressPoint.y;
    return (dx < 0 ? -dx : dx) > GetSystemMetrics(SM_CXDRAG) ||
        (dy < 0 ? -dy : dy) > GetSystemMetrics(SM_CYDRAG);
}

void Table::logColumnWidths()
{
    // Column names come from the device's descriptions.
    for (Reference<ColumnEntry> const& c : columns) {
        writeLogText(logStream, c->name);
        logStream << "=" << dpiUnscale(c->pixelWidth) << endl;
    }
}

bool Table::onLButtonDown(int keys, Point const& p)
{
    sortIfNeeded();
    auto hold = keepAlive<IWindow>(this);
    requestFocus();
    Rect content = contentArea();
    if (!content.includes(p))
        return true;
    clearFind();
    pressPoint = p;
    rowPress = false;
    if ((keys & MK_CONTROL) && (keys & MK_SHIFT))
        logColumnWidths();
    if (p.y < content.top + headerHeight) {
        int grip = resizeGripAt(p);
        if (grip >= 0) {
            resizeGripColumn = grip;
            resizeStartX = p.x;
            captureCursor();
            return true;
        }
        int col = columnAt(p.x);
        if (col >= 0 && (col == 0 || col >= int(SYS_COLUMNS_CNT))) {
            pressedColumn = col;
            captureCursor();
            invalidate(false);
        }
        return true;
    }
    int row = rowAtPoint(p, false);
    bool shift = (keys & MK_SHIFT) != 0, ctrl = (keys & MK_CONTROL) != 0;
    if (((!shift && !ctrl) || singleSelection) && (row == kNoRow || !isRowSelected(row))) {
        clearSelection();
        anchorRow = kNoRow;
    }
    if (row == kNoRow)
        return true;
    if (shift && anchorRow != kNoRow) {
        int step = row > anchorRow ? 1 : -1;
        for (int r = anchorRow + step; r != row + step; r += step)
            setRowSelected(r, true);
        toggling = !singleSelection;
    } else if (ctrl) {
        setRowSelected(row, !isRowSelected(row));
        toggling = !singleSelection;
    } else {
        setRowSelected(row, true);
        toggling = false;
    }
    anchorRow = row;
    focusRow = row;
    rowPress = true;
    notifySelection();
    captureCursor();
    return true;
}

void Table::rowDragStep(Point const& p)
{
    int gap = gapAt(p.y);
    if (gap != dropRow || dropLine != gap) {
        dropRow = gap;
        dropLine = gap;
        invalidate(false);
    }
    int y = getScrollY();
    scrollRowIntoView(gap < int(rows.size()) ? gap : int(rows.size()) - 1);
    if (getScrollY() != y)
        armInputTimer(rowScrollTimer, kRowScrollMs, &rowScrollCookie);
}

void Table::columnDragStep(Point const& p, bool fromTimer)
{
    // Small moves while the header scrolls by itself change nothing.
    if (!fromTimer && columnScrollTimer >= 0 && lastColumnDragX != kNoPoint &&
        (p.x - lastColumnDragX < 0 ? lastColumnDragX - p.x : p.x - lastColumnDragX) <= kColumnDragSlack)
        return;
    lastColumnDragX = p.x;
    Rect content = contentArea();
    int x = clampInt(p.x, content.left, content.right - 1);
    int col = columnAt(x);
    int index;
    if (col < 0) {
        index = x >= columnLeft(unsigned(columns.size())) ? int(columns.size()) : int(SYS_COLUMNS_CNT);
    } else {
        int left = columnLeft(unsigned(col));
        index = col + (x > left + columns[col]->pixelWidth / 2 ? 1 : 0);
    }
    if (index < int(SYS_COLUMNS_CNT))
        index = int(SYS_COLUMNS_CNT);
    // The comment column stays the last one: nothing is dropped behind it.
    if (index > int(columns.size()) - 1)
        index = int(columns.size()) - 1;
    if (index != columnDropIndex) {
        columnDropIndex = index;
        invalidate(false);
    }
    // Bring the column at the drop place into view one column at a time.
    if (col >= 0) {
        int left = columnLeft(unsigned(col)), right = left + columns[col]->pixelWidth;
        if (left < content.left || right > content.right) {
            ScrollEvent step(left < content.left ? ScrollEvent::LineBack : ScrollEvent::LineForward, 0);
            onHScroll(&step);
            armInputTimer(columnScrollTimer, kColumnScrollMs, &columnScrollCookie);
        }
    }
}

bool Table::onMouseMove(int keys, Point const& p)
{
    auto hold = keepAlive<IWindow>(this);
    lastMousePoint = p;
    bool down = (keys & MK_LBUTTON) != 0;
    if (pressedColumn != kNoRow && down) {
        if (draggedColumn == kNoRow && pressedColumn >= int(SYS_COLUMNS_CNT) && outsideDragRect(p))
            draggedColumn = pressedColumn;
        if (draggedColumn != kNoRow)
            columnDragStep(p, false);
        return true;
    }
    if (isResizing()) {
        ColumnEntry* c = columns[resizeGripColumn];
        Rect content = contentArea();
        int largest = content.right - columnLeft(unsigned(resizeGripColumn)) - kResizeRoom;
        int width = c->pixelWidth + p.x - resizeStartX;
        if (width > largest)
            width = largest;
        if (width < kMinColumnWidth)
            width = kMinColumnWidth;
        if (width != c->pixelWidth) {
            resizeStartX += width - c->pixelWidth;
            c->pixelWidth = width;
            c->width = dpiUnscale(width);
            layout();
            invalidate(false);
        }
        return true;
    }
    if (draggedRow != kNoRow) {
        rowDragStep(p);
        return true;
    }
    if (down && rowPress && anchorRow != kNoRow && (strictOrder || copyHooks) && outsideDragRect(p)) {
        if (copyHooks) {
            releaseCursor();
            pressPoint = Point(kNoPoint, kNoPoint);
            rowPress = false;
            doDragging(this, copyHooks, p);
            return true;
        }
        draggedRow = anchorRow;
        rowDragStep(p);
        return true;
    }
    resizeGripColumn = resizeGripAt(p);
    return true;
}

bool Table::onLButtonUp(int, Point const& p)
{
    auto hold = keepAlive<IWindow>(this);
    stopTimers();
    pressPoint = Point(kNoPoint, kNoPoint);
    bool wasRowPress = rowPress;
    rowPress = false;
    releaseCursor();
    lastColumnDragX = kNoPoint;
    if (draggedColumn != kNoRow) {
        int from = draggedColumn, to = columnDropIndex;
        draggedColumn = kNoRow;
        columnDropIndex = kNoRow;
        pressedColumn = kNoRow;
        if (to != kNoRow && to != from && to != from + 1)
            moveColumn(unsigned(from), unsigned(to));
        layout();
        invalidate(false);
        return true;
    }
    if (pressedColumn != kNoRow) {
        int col = pressedColumn;
        pressedColumn = kNoRow;
        invalidate(false);
        if (inHeader(p) && columnAt(p.x) == col)
            headerClicked(col);
        return true;
    }
    if (isResizing()) {
        resizeGripColumn = kNoRow;
        resizeStartX = kNoPoint;
        return true;
    }
    if (draggedRow != kNoRow) {
        int from = draggedRow, to = dropRow;
        draggedRow = kNoRow;
        dropRow = kNoRow;
        dropLine = kNoRow;
        invalidate(false);
        if (from < 0 || from >= int(rows.size()) || to < 0)
            return true;
        focusRow = to > from ? to - 1 : to;
        fireMove(rows[from].element, dataColumnAt(p.x), to);
        return true;
    }
    if (!wasRowPress)
        return true;
    if (!toggling && selected.size() > 1 && anchorRow != kNoRow) {
        selectOnly(anchorRow);
        notifySelection();
    }
    if (activateOnClick && anchorRow != kNoRow)
        activateRow(anchorRow, false, dataColumnAt(p.x));
    return true;
}

bool Table::onLButtonDblClick(int, Point const& p)
{
    sortIfNeeded();
    auto hold = keepAlive<IWindow>(this);
    if (inHeader(p)) {
        int col = columnAt(p.x);
        if (col >= int(SYS_COLUMNS_CNT) && sortChain && sortChain->column == columns[col])
            headerDoubleClicked(col);
        return true;
    }
    int row = rowAtPoint(p, false);
    if (row != kNoRow)
        activateRow(row, true, dataColumnAt(p.x));
    return true;
}

bool Table::onRButtonUp(int, Point const& p)
{
    sortIfNeeded();
    auto hold = keepAlive<IWindow>(this);
    Rect content = contentArea();
    if (p.y < content.top + headerHeight || !menuHooks)
        return true;
    int row = rowAtPoint(p, false);
    if (row != kNoRow) {
        if (!isRowSelected(row)) {
            selectOnly(row);
            anchorRow = row;
            notifySelection();
        }
        focusRow = row;
        invalidateRow(row);
    }
    showContextMenu(row, p);
    return true;
}

ICursor* Table::getCursor(Point const& p)
{
    if (draggedRow != kNoRow || draggedColumn != kNoRow)
        return sharedCursor(2);
    if (isResizing() || resizeGripAt(p) >= 0)
        return sharedCursor(1);
    return sharedCursor(0);
}

void Table::onFocus()
{
    if (focusRow == kNoRow && !rows.empty())
        focusRow = 0;
    invalidateRow(focusRow);
}

void Table::onFocusLost() { invalidateRow(focusRow); }

// ---- keys ----

int Table::getDialogCode(MSG* msg)
{
    if (msg && msg->message == WM_KEYDOWN) {
        if (msg->wParam == VK_UP || msg->wParam == VK_DOWN)
            return DLGC_WANTALLKEYS;
        if (msg->wParam == VK_ESCAPE && findEdit && findEdit->hasFocus())
            return DLGC_WANTALLKEYS;
    }
    return IWindow::getDialogCode(msg);
}

void Table::finishNavigation(int row, bool shift, bool ctrl)
{
    int n = int(rows.size());
    row = clampInt(row, 0, n - 1);
    if (shift && !singleSelection && anchorRow != kNoRow && anchorRow < n) {
        bool was = isRowSelected(row);
        int step = row > anchorRow ? 1 : -1;
        for (int r = anchorRow; r != row; r += step)
            setRowSelected(r, !was);
        setRowSelected(row, true);
    } else if ((!shift && !ctrl) || singleSelection) {
        selectOnly(row);
    }
    invalidateRow(focusRow);
    focusRow = row;
    anchorRow = row;
    invalidateRow(row);
    scrollRowIntoView(row);
    notifySelection();
    if (activateOnClick)
        activateRow(row, false, -1);
}

int Table::lastVisibleRow()
{
    int y = getScrollY() + visibleHeight();
    int row = rowAtOffset(y - 1, nullptr);
    if (row == kNoRow)
        return int(rows.size()) - 1;
    // Only a row shown whole counts.
    if (!isRowVisible(row) && row > 0)
        --row;
    return row;
}

bool Table::onKeyDown(int key, int)
{
    sortIfNeeded();
    auto hold = keepAlive<IWindow>(this);
    bool ctrl = keyDown(VK_CONTROL), shift = keyDown(VK_SHIFT);
    bool focused = hasFocus();
    int n = int(rows.size());
    int pageRows = visibleHeight() / (rowHeight > 0 ? rowHeight : 1);
    if (pageRows < 1)
        pageRows = 1;
    int from = focusRow != kNoRow ? focusRow : topVisibleRow();
    switch (key) {
    case VK_RETURN:
        if (focusRow != kNoRow && activateListener)
            activateRow(focusRow, false, -1);
        return true;
    case VK_ESCAPE:
        if (findEdit && findEdit->hasFocus()) {
            clearFind();
            requestFocus();
        }
        return true;
    case VK_SPACE:
        if (!focused)
            break;
        if (n == 0)
            return true;
        if (ctrl && focusRow != kNoRow)
            setRowSelected(focusRow, !isRowSelected(focusRow));
        finishNavigation(from, false, ctrl);
        return true;
    case VK_PRIOR: {
        if (n == 0)
            return true;
        int top = topVisibleRow();
        if (focusRow == top) {
            scrollTo(getScrollY() - pageRows * rowHeight);
            finishNavigation(focusRow - pageRows, shift, ctrl);
        } else {
            finishNavigation(top, shift, ctrl);
        }
        return true;
    }
    case VK_NEXT: {
        if (n == 0)
            return true;
        int last = lastVisibleRow();
        if (focusRow < last) {
            finishNavigation(last, shift, ctrl);
        } else {
            scrollTo(getScrollY() + pageRows * rowHeight);
            finishNavigation(focusRow + pageRows, shift, ctrl);
        }
        return true;
    }
    case VK_END:
    case VK_HOME:
    case VK_UP:
    case VK_DOWN:
        if (n == 0)
            return true;
        finishNavigation(key == VK_END ? n - 1
                : key == VK_HOME       ? 0
                : key == VK_UP         ? from - 1
                                       : from + 1,
            shift, ctrl);
        return true;
    default:
        break;
    }
    if (ctrl && key == 'A' && focused) {
        selectAll();
        if (activateOnClick && focusRow != kNoRow)
            activateRow(focusRow, false, -1);
        return true;
    }
    if (findEdit && ((ctrl && (key == 'F' || key == 'G')) || key == VK_F3)) {
        if (key == 'F')
            focusFindEdit();
        else if (key == 'G')
            findText(findString, true);
        else
            findNextOrFocus();
        return true;
    }
    if (!focused || shift)
        return false;
    unsigned code = unsigned(key) | (ctrl ? 0x80000000u : 0);
    auto it = keyBindings.find(code);
    if (it == keyBindings.end())
        return false;
    Reference<EventListener> listener(it->second.listener);
    Reference<IEvent> event(createKeyEvent(it->second.cookie, code));
    if (listener)
        listener->invoke(event);
    return true;
}

bool Table::onChar(char c, int keyData)
{
    if (c == '/' && findEdit) {
        focusFindEdit();
        return true;
    }
    return IWindow::onChar(c, keyData);
}

// ---- tooltips ----

IWindow* Table::getTooltipWindow(Point const& p)
{
    if (inHeader(p)) {
        int col = columnAt(p.x);
        if (col == 0)
            return createTooltip(string(
                strictOrder ? "press to active sorting mode" : "press to active strict ordering mode"));
        if (col < int(SYS_COLUMNS_CNT))
            return nullptr;
        ColumnEntry* c = columns[col];
        string text = c->title.empty() ? c->name : c->name + " (" + c->title + ")";
        Reference<IDC> dc(createWindowDC(this));
        if (dc) {
            dc->selectFont(getDefaultGUIFont());
            if (dc->getTextSize(text).x + 8 <= c->pixelWidth)
                return nullptr;
        }
        return createTooltip(c->name);
    }
    int row = rowAtPoint(p, false);
    int col = columnAt(p.x);
    if (row == kNoRow || col < 0 || !columns[col]->column)
        return nullptr;
    void* element = counterpart(columns[col], rows[row].element);
    if (!element)
        return nullptr;
    Rect content = contentArea();
    int top = content.top + headerHeight + rowTop(row) - getScrollY() + rows[row].categoryHeight;
    int left = columnLeft(unsigned(col));
    Rect cell(left, top, left + columns[col]->pixelWidth, top + rowHeight);
    Reference<IDC> dc(createWindowDC(this));
    return columns[col]->column->createTooltip(dc, element, cell);
}

// ---- drag and drop ----

void Table::setDragMarks(int hot, int gap)
{
    if (hot == hotRow && gap == dropLine)
        return;
    hotRow = hot;
    dropLine = gap;
    invalidate(false);
}

int Table::canPaste(IBase*, IDataObject* data, Point const& p)
{
    sortIfNeeded();
    auto hold = keepAlive<IWindow>(this);
    Rect content = contentArea();
    int rowsTop = content.top + headerHeight;
    uint64_t now = timerNow();
    if (p != lastMousePoint) {
        lastMousePoint = p;
        autoScrollSteps = 0;
        autoScrollTick = unsigned(now);
    } else if ((p.y >= rowsTop && p.y < rowsTop + kAutoScrollTop) ||
        (p.y < content.bottom && p.y >= content.bottom - kAutoScrollBottom)) {
        if (unsigned(now) - autoScrollTick >= kAutoScrollMs) {
            int step = autoScrollSteps < 2 ? 1 : autoScrollSteps < 4 ? 2 : autoScrollSteps < 8 ? 4 : 8;
            ++autoScrollSteps;
            autoScrollTick = unsigned(now);
            scrollTo(getScrollY() + (p.y < rowsTop + kAutoScrollTop ? -step : step));
        }
    }
    int effect = 0;
    if (p.y >= rowsTop) {
        if (pasteHooks) {
            effect = pasteHooks->canPaste(this, data, p);
        } else if (strictOrder && isLocalCopy(data)) {
            int below = rowAtPoint(Point(p.x, p.y + kDropProbe), true);
            if (below == kNoRow || !isRowSelected(below))
                effect = kMoveWithLine;
        }
    }
    setDragMarks(
        effect & kEffectHotRow ? rowAtPoint(p, false) : kNoRow, effect & kEffectGap ? gapAt(p.y) : kNoRow);
    return effect & kEffectMask;
}

bool Table::paste(IBase*, IDataObject* data, Point const& p)
{
    sortIfNeeded();
    auto hold = keepAlive<IWindow>(this);
    setDragMarks(kNoRow, kNoRow);
    int row = rowAtPoint(p, false);
    if (row != kNoRow)
        focusRow = row;
    if (pasteHooks)
        return pasteHooks->paste(this, data, p);
    if (!strictOrder || !isLocalCopy(data) || anchorRow < 0 || anchorRow >= int(rows.size()))
        return false;
    fireMove(rows[anchorRow].element, dataColumnAt(p.x), gapAt(p.y));
    return true;
}

void Table::dragLeft(IBase*, IDataObject* data)
{
    setDragMarks(kNoRow, kNoRow);
    invalidate(false);
    if (pasteHooks)
        pasteHooks->dragLeft(this, data);
}
