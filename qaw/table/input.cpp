// TableInput: mouse and keys, the selection model, scrolling, column resizing
// and moving, row moves and drag and drop.
#include <windows.h>

#include "core/stream.h"
#include "core/timer.h"
#include "qaw/gdi/cursor.h"
#include "qaw/gdi/dc.h"
#include "qaw/gdi/dpi.h"
#include "qaw/gdi/resources.h"
#include "qaw/ole/ole.h"
#include "qaw/table/geometry.h"
#include "qaw/table/input.h"
#include "qaw/table/table.h"
#include "qaw/table/order.h"
#include "qaw/widget/scrollbar.h"
#include "qaw/window/tooltip.h"

namespace {

// In screen pixels. Applied after the limit at the right edge, so it wins where the two disagree.
const int kMinColumnWidth = 6;
// The right edge keeps this much room when a column is widened.
const int kResizeRoom = 4;
// Header scrolling while a column is dragged ignores smaller moves.
const int kColumnDragSlack = 15;
// Horizontal line steps finish a column when less than this is hidden.
const int kColumnStepSlack = 15;
// The drag timers are armed again by the step they run, so these are the pauses between two steps.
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
// Keeps the copy, move and link bits of the drop effect and strips the two mark bits:
// kMoveWithLine, 0x82, is answered as 2.
const int kEffectMask = 7;
const int kMoveWithLine = kEffectGap | DROPEFFECT_MOVE;

// Timer cookies.
char rowScrollCookie;
// The characters' values are not used; their addresses tell onInputTimer which timer fired.
char columnScrollCookie;

// GetKeyState sets the high bit of a short for a key that is down, which makes the result
// negative.
bool keyDown(int vk) { return GetKeyState(vk) < 0; }

int clampInt(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// 0 is the arrow, 1 the column resize cursor, 2 the drag cursor. The static references own them,
// so the caller gets a borrowed pointer.
ICursor* sharedCursor(int which)
{
    // Made once per process; should the drag cursor fail, the size-all
    // arrow stands in.
    static Reference<ICursor> cursors[3];
    static bool loaded = false;
    if (!loaded) {
        // Set before the loading, so a cursor that failed to load isn't tried again on each mouse
        // move.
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

// ---- Table: the window's input, forwarded ----

bool Table::onLButtonDown(int keys, Point const& p) { return input->onLButtonDown(keys, p); }

bool Table::onLButtonUp(int keys, Point const& p) { return input->onLButtonUp(keys, p); }

bool Table::onLButtonDblClick(int keys, Point const& p) { return input->onLButtonDblClick(keys, p); }

bool Table::onRButtonUp(int keys, Point const& p) { return input->onRButtonUp(keys, p); }

bool Table::onMouseMove(int keys, Point const& p) { return input->onMouseMove(keys, p); }

bool Table::onMouseWheel(int keys, Point const& p, int delta) { return input->onMouseWheel(keys, p, delta); }

ICursor* Table::getCursor(Point const& p) { return input->getCursor(p); }

void Table::onFocus() { input->onFocus(); }

void Table::onFocusLost() { input->onFocusLost(); }

bool Table::onKeyDown(int key, int keyData) { return input->onKeyDown(key, keyData); }

IWindow* Table::getTooltipWindow(Point const& p) { return input->getTooltipWindow(p); }

int Table::canPaste(IBase*, IDataObject* data, Point const& p) { return input->canPaste(data, p); }

bool Table::paste(IBase*, IDataObject* data, Point const& p) { return input->paste(data, p); }

void Table::dragLeft(IBase*, IDataObject* data) { input->dragLeft(data); }

void Table::selectAll() { input->selectAll(); }

void Table::setSingleSelection(bool on) { input->setSingleSelection(on); }

void Table::setActivateListener(EventListener* l, bool onClick) { input->setActivateListener(l, onClick); }

void Table::removeActivateListener(EventListener* l) { input->removeActivateListener(l); }

void Table::addKeyBinding(unsigned key, EventListener* l, void* cookie)
{
    input->addKeyBinding(key, l, cookie);
}

InputMarks Table::inputMarks() { return input->marks(); }

// Dialog navigation would take these keys for itself. Escape is claimed just while the find edit
// has the focus, so that elsewhere it still reaches the dialog. The message can be null, and then
// the default answer holds.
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

bool Table::onChar(char c, int keyData)
{
    if (c == '/' && findEdit) {
        focusFindEdit();
        return true;
    }
    return IWindow::onChar(c, keyData);
}

// ---- TableInput: what ITable and the other units ask ----

void TableInput::setSingleSelection(bool on) { singleSelection = on; }

void TableInput::setActivateListener(EventListener* l, bool onClick)
{
    activateListener = l;
    activateOnClick = onClick;
}

// Compares first, so an owner that leaves late doesn't remove the listener set after its own.
void TableInput::removeActivateListener(EventListener* l)
{
    if (activateListener.get() == l)
        activateListener = nullptr;
}

// One binding per key: a second call replaces the first. For a Ctrl combination the key must carry
// the bit 0x80000000, as onKeyDown looks it up that way.
void TableInput::addKeyBinding(unsigned key, EventListener* l, void* cookie)
{
    KeyBinding& b = keyBindings[key];
    b.listener = l;
    b.cookie = cookie;
}

InputMarks TableInput::marks() const
{
    InputMarks m;
    m.focusRow = focusRow;
    m.anchorRow = anchorRow;
    m.hotRow = hotRow;
    m.dropLine = dropLine;
    m.dropRow = dropRow;
    m.pressedColumn = pressedColumn;
    m.draggedColumn = draggedColumn;
    m.columnDropIndex = columnDropIndex;
    return m;
}

// Changes the index and nothing else. The caller scrolls and repaints, as Table::findText does,
// and the selection stays.
void TableInput::moveFocus(int row) { focusRow = row; }

void TableInput::clampRows(int count)
{
    // After the rows shrink to 5, a focus on row 8 goes to row 4. The dragged row isn't adjusted
    // here; onLButtonUp checks it against the row count itself.
    for (int* index : {&focusRow, &anchorRow, &dropRow})
        if (*index >= count)
            *index = count - 1;
}

void TableInput::columnHidden(unsigned col)
{
    // Dropping the grip also ends a resize in progress, because isResizing needs both the column
    // and the start point.
    if (resizeGripColumn == int(col))
        resizeGripColumn = kNoRow;
}

// ---- selection ----

bool TableInput::isRowSelected(int row)
{
    // The selection holds keys, not indexes, so it follows a row to its new place as long as the
    // row keeps its key.
    unsigned key = rows.keyOfRow(row);
    return key != kNoKey && selected.contains(key);
}

void TableInput::invalidateRow(int row)
{
    // Accepts kNoRow and stale indexes, so callers can pass the focus row unchecked.
    if (row < 0 || row >= int(rows.size()) || !host.windowRealized())
        return;
    host.repaintArea(geometry.rowRect(row));
}

// Repaints the row but tells no listener: callers change several rows and then notify once.
void TableInput::setRowSelected(int row, bool on)
{
    unsigned key = rows.keyOfRow(row);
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

void TableInput::clearSelection()
{
    if (selected.empty() && marked.empty())
        return;
    int first = geometry.topVisibleRow();
    // The rows to repaint are looked up before the sets are emptied. The walk starts at the top
    // visible row and stops after 512, so a huge selection doesn't cost a pass over all rows.
    for (int r = first; r >= 0 && r < int(rows.size()) && r - first < 512; ++r)
        if (selected.contains(rows.keyOfRow(r)))
            invalidateRow(r);
    selected.clear();
    marked.clear();
}

void TableInput::selectOnly(int row)
{
    clearSelection();
    setRowSelected(row, true);
}

void TableInput::selectAll()
{
    if (singleSelection)
        return;
    // Goes straight to the set: setRowSelected would ask for a repaint per row, where one for the
    // window does.
    for (int r = 0; r < int(rows.size()); ++r)
        selected.insert(rows.keyOfRow(r));
    host.repaint();
    host.notifySelection();
}

void TableInput::activateRow(int row, bool doubleClick, int column)
{
    if (!activateListener || row < 0 || row >= int(rows.size()))
        return;
    // The listener may remove itself while it runs; this reference keeps it alive until invoke
    // returns.
    Reference<EventListener> hold(activateListener);
    Reference<IEvent> event(createTableEvent(host.inputOwner(), rows[row].element, column, -1, doubleClick));
    activateListener->invoke(event);
}

// Moves nothing itself: the listener is told the element and the key of the row it should land
// before. A gap below the last row has no such row and is sent as -1.
void TableInput::fireMove(void* element, int column, int targetRow)
{
    EventListener* listener = host.rowMoveListener();
    if (!listener || !element)
        return;
    unsigned key = targetRow < int(rows.size()) ? rows.keyOfRow(targetRow) : kNoKey;
    int target = key == kNoKey ? -1 : int(key);
    Reference<EventListener> hold(listener);
    Reference<IEvent> event(createTableEvent(host.inputOwner(), element, column, target, false));
    listener->invoke(event);
}

// ---- vertical scrolling ----

void TableInput::onVScroll(IEvent* event)
{
    ScrollEvent* e = static_cast<ScrollEvent*>(event);
    int y = geometry.getScrollY();
    int step = geometry.rowHeight() > 0 ? geometry.rowHeight() : 1;
    // Rounded down to whole lines: 250 visible pixels and lines of 20 give a page of 240.
    int page = geometry.visibleHeight() / step * step;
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
        // Past the largest position on purpose; scrollTo brings it, like the other cases, back
        // into range.
        y = geometry.rowsHeight();
        break;
    // At position 40 with lines of 20, a thumb at 95 moves the view to 80, and one at 25 leaves it
    // at 40.
    case ScrollEvent::ThumbDragged:
    case ScrollEvent::ThumbReleased:
        // Whole rows toward the thumb, rounded toward zero.
        y += (e->getValue() - y) / step * step;
        break;
    default:
        return;
    }
    geometry.scrollTo(y);
}

bool TableInput::onMouseWheel(int, Point const&, int delta)
{
    // remainder x row height / 120: a row taller than a notch still scrolls
    // (the notch-per-pixel form divides by zero there).
    int h = geometry.rowHeight() > 0 ? geometry.rowHeight() : 1;
    // Small deltas from a fine wheel are collected here. With rows of 20, a delta of 4 gives 80 /
    // 120 = 0 pixels and is kept; the second one makes 8 and scrolls 1 pixel.
    wheelRemainder += delta;
    int pixels = int((long long)wheelRemainder * h / kWheelNotch);
    if (pixels == 0)
        return true;
    // Takes off just the part that was turned into pixels. With rows of 25, a delta of 30 scrolls
    // 6 pixels, which use up 6 * 120 / 25 = 28, and 2 wait for the next event.
    wheelRemainder -= int((long long)pixels * kWheelNotch / h);
    geometry.scrollTo(geometry.getScrollY() - pixels);
    return true;
}

void TableInput::onScrollMessage(bool vertical, unsigned wParam)
{
    ScrollEvent e(int(wParam & 0xFFFF), int(wParam >> 16 & 0xFFFF));
    if (vertical)
        onVScroll(&e);
    else
        onHScroll(&e);
}

// ---- horizontal scrolling ----

void TableInput::scrollColumnsTo(int x)
{
    ScrollBar* hBar = host.horizontalBar();
    if (!hBar)
        return;
    int width = geometry.contentArea().width();
    // The range depends on the view's width, so it is asked for anew instead of being taken from
    // the bar.
    int range = geometry.horizontalRange(width);
    int largest = range > width ? range - width : 0;
    x = clampInt(x, 0, largest);
    if (x == geometry.getScrollX())
        return;
    hBar->setPosition(x);
    host.repaint();
}

// The arrows and pages move by whole columns, while the thumb moves by pixels. The cases may leave
// x out of range, as scrollColumnsTo clamps it.
void TableInput::onHScroll(IEvent* event)
{
    ScrollEvent* e = static_cast<ScrollEvent*>(event);
    int x = geometry.getScrollX();
    int width = geometry.contentArea().width();
    // The column at the left edge and how much of it is hidden.
    int hidden = 0;
    int current = geometry.firstColumnAt(x, &hidden);
    // The column's left edge as a scroll position: the client coordinate with the current
    // scrolling taken out again.
    auto start = [&](int col) {
        return geometry.columnLeft(unsigned(col)) - (geometry.contentArea().left - geometry.getScrollX());
    };
    // The nearest painted column in the given direction, -1 when there is none.
    auto next = [&](int col, int dir) {
        for (int c = col + dir; c >= 0 && c < int(columns.size()); c += dir)
            if (geometry.isColumnPainted(unsigned(c)))
                return c;
        return -1;
    };
    switch (e->getType()) {
    case ScrollEvent::LineBack:
        // With columns 100 wide, position 140 hides 40 pixels and goes back to 100, the same
        // column's start. Position 110 hides just 10, so it goes on to the previous column, at 0.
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
        // A column with 15 pixels or less left would make a step that hardly shows, so it is
        // skipped. With columns 100 wide, position 50 goes to 100, but position 90 goes to 200.
        if (shown <= kColumnStepSlack && target >= 0)
            target = next(target, 1);
        x = target < 0 ? x + shown : start(target);
        break;
    }
    case ScrollEvent::PageBack: {
        // Walks left while whole columns fit beside the hidden part of the current one. At 320
        // with columns of 100 and a view of 300, 20 are hidden and 280 are free: two columns fit
        // and the view goes to 100.
        int c = current, room = width - hidden;
        while ((c = next(c, -1)) >= 0 && columns[c]->pixelWidth <= room) {
            room -= columns[c]->pixelWidth;
            x = start(c);
        }
        // Not even one column fitted, so at least the hidden part of the current one is shown.
        if (hidden > 0 && x == geometry.getScrollX())
            x -= hidden;
        break;
    }
    case ScrollEvent::PageForward: {
        // Counts the columns shown whole and stops at the first that isn't, which becomes the new
        // left one. From 0 with columns of 100 and a view of 250, two fit and the view goes to
        // 200.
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
        x = geometry.horizontalRange(width);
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

void TableInput::armInputTimer(int& handle, unsigned ms, void* cookie)
{
    // A handle of 0 or more means the timer is pending, so many mouse moves still lead to a single
    // step.
    if (handle >= 0)
        return;
    if (!inputTimerListener)
        inputTimerListener = newMemberListener(this, &TableInput::onInputTimer);
    handle = int(addTimer(ms, inputTimerListener, cookie, false));
}

void TableInput::stopTimers()
{
    if (rowScrollTimer >= 0)
        removeTimerByID(unsigned(rowScrollTimer));
    if (columnScrollTimer >= 0)
        removeTimerByID(unsigned(columnScrollTimer));
    // Back to -1, or armInputTimer would take the timers for pending and never start them again.
    rowScrollTimer = -1;
    columnScrollTimer = -1;
}

void TableInput::onInputTimer(IEvent* event)
{
    auto hold = keepAlive<IWindow>(host.inputOwner());
    void* cookie = static_cast<TimerEvent*>(event)->getCookie();
    if (cookie == &rowScrollCookie) {
        // Cleared before the step runs, because the step may arm the same timer again. The last
        // mouse point stands in for a move, so scrolling goes on while the pointer rests.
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

bool TableInput::isResizing() { return resizeStartX != kNoPoint && resizeGripColumn != kNoRow; }

bool TableInput::outsideDragRect(Point const& p)
{
    // Without a press there is no starting point to measure from, and no drag can begin.
    if (pressPoint.x == kNoPoint)
        return false;
    int dx = p.x - pressPoint.x, dy = p.y - pressPoint.y;
    return (dx < 0 ? -dx : dx) > GetSystemMetrics(SM_CXDRAG) ||
        (dy < 0 ? -dy : dy) > GetSystemMetrics(SM_CYDRAG);
}

// Widths are written unscaled, so logs from screens of different resolution can be compared.
void TableInput::logColumnWidths()
{
    // Column names come from the device's descriptions.
    for (Reference<ColumnEntry> const& c : columns) {
        writeLogText(logStream, c->name);
        logStream << "=" << dpiUnscale(c->pixelWidth) << endl;
    }
}

bool TableInput::onLButtonDown(int keys, Point const& p)
{
    // Sorting comes first: the rows under the point must be in the order that the hit tests and
    // the selection work on.
    host.sortIfNeeded();
    auto hold = keepAlive<IWindow>(host.inputOwner());
    host.takeFocus();
    Rect content = geometry.contentArea();
    if (!content.includes(p))
        return true;
    host.clearFind();
    pressPoint = p;
    rowPress = false;
    // Ctrl and Shift together also write the column widths to the log; the press then goes on as
    // usual.
    if ((keys & MK_CONTROL) && (keys & MK_SHIFT))
        logColumnWidths();
    if (p.y < content.top + geometry.headerHeight()) {
        // The grip is tested before the column, as it lies over the edges of two neighbours.
        int grip = geometry.resizeGripAt(p);
        if (grip >= 0) {
            resizeGripColumn = grip;
            resizeStartX = p.x;
            host.capturePointer(true);
            return true;
        }
        int col = geometry.columnAt(p.x);
        // Of the system columns only the first one reacts. The press is just noted: onMouseMove
        // may make it a drag, and onLButtonUp otherwise makes it a click.
        if (col >= 0 && (col == 0 || col >= int(SYS_COLUMNS_CNT))) {
            pressedColumn = col;
            host.capturePointer(true);
            host.repaint();
        }
        return true;
    }
    int row = geometry.rowAtPoint(p, false);
    bool shift = (keys & MK_SHIFT) != 0, ctrl = (keys & MK_CONTROL) != 0;
    // A plain press on a selected row leaves a multiple selection alone, so that it can be dragged
    // as a whole; onLButtonUp reduces it to the one row if no drag followed. In single selection
    // the modifier keys don't hold back the clearing.
    if (((!shift && !ctrl) || singleSelection) && (row == kNoRow || !isRowSelected(row))) {
        clearSelection();
        anchorRow = kNoRow;
    }
    if (row == kNoRow)
        return true;
    if (shift && anchorRow != kNoRow) {
        // Runs from the row after the anchor through the pressed one: from anchor 3 to row 6 it
        // selects 4, 5 and 6. With the pressed row equal to the anchor the loop doesn't run at
        // all.
        int step = row > anchorRow ? 1 : -1;
        for (int r = anchorRow + step; r != row + step; r += step)
            setRowSelected(r, true);
        // Tells onLButtonUp to leave the selection as it was made here.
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
    // Marks a press that began on a row. A drag can't start without it, and neither can the
    // release activate anything.
    rowPress = true;
    host.notifySelection();
    host.capturePointer(true);
    return true;
}

// The gap serves both as the drop place and as the painted line. Bringing its row into view may
// scroll, and then a timer repeats the step; once the view can't move further, the position stays
// the same and the chain ends.
void TableInput::rowDragStep(Point const& p)
{
    int gap = geometry.gapAt(p.y);
    if (gap != dropRow || dropLine != gap) {
        dropRow = gap;
        dropLine = gap;
        host.repaint();
    }
    int y = geometry.getScrollY();
    geometry.scrollRowIntoView(gap < int(rows.size()) ? gap : int(rows.size()) - 1);
    if (geometry.getScrollY() != y)
        armInputTimer(rowScrollTimer, kRowScrollMs, &rowScrollCookie);
}

void TableInput::columnDragStep(Point const& p, bool fromTimer)
{
    // Small moves while the header scrolls by itself change nothing.
    if (!fromTimer && columnScrollTimer >= 0 && lastColumnDragX != kNoPoint &&
        (p.x - lastColumnDragX < 0 ? lastColumnDragX - p.x : p.x - lastColumnDragX) <= kColumnDragSlack)
        return;
    lastColumnDragX = p.x;
    Rect content = geometry.contentArea();
    // A pointer outside the window counts as being at the nearest edge, which keeps the header
    // scrolling.
    int x = clampInt(p.x, content.left, content.right - 1);
    int col = geometry.columnAt(x);
    int index;
    // No column under the point: beyond the last one that means the end, otherwise the first data
    // column.
    if (col < 0) {
        index =
            x >= geometry.columnLeft(unsigned(columns.size())) ? int(columns.size()) : int(SYS_COLUMNS_CNT);
    } else {
        int left = geometry.columnLeft(unsigned(col));
        // The half of the column decides. For column 7 from 200 to 300, x 240 drops before it, at
        // index 7, and x 260 behind it, at index 8.
        index = col + (x > left + columns[col]->pixelWidth / 2 ? 1 : 0);
    }
    // The system columns keep their places, so nothing is dropped before or among them.
    if (index < int(SYS_COLUMNS_CNT))
        index = int(SYS_COLUMNS_CNT);
    // The comment column stays the last one: nothing is dropped behind it.
    if (index > int(columns.size()) - 1)
        index = int(columns.size()) - 1;
    if (index != columnDropIndex) {
        columnDropIndex = index;
        host.repaint();
    }
    // Bring the column at the drop place into view one column at a time.
    if (col >= 0) {
        int left = geometry.columnLeft(unsigned(col)), right = left + columns[col]->pixelWidth;
        if (left < content.left || right > content.right) {
            ScrollEvent step(left < content.left ? ScrollEvent::LineBack : ScrollEvent::LineForward, 0);
            onHScroll(&step);
            armInputTimer(columnScrollTimer, kColumnScrollMs, &columnScrollCookie);
        }
    }
}

bool TableInput::onMouseMove(int keys, Point const& p)
{
    auto hold = keepAlive<IWindow>(host.inputOwner());
    lastMousePoint = p;
    bool down = (keys & MK_LBUTTON) != 0;
    if (pressedColumn != kNoRow && down) {
        // Only data columns can be dragged; a press on the first system column stays a click
        // however far the pointer goes.
        if (draggedColumn == kNoRow && pressedColumn >= int(SYS_COLUMNS_CNT) && outsideDragRect(p))
            draggedColumn = pressedColumn;
        if (draggedColumn != kNoRow)
            columnDragStep(p, false);
        return true;
    }
    if (isResizing()) {
        ColumnEntry* c = columns[resizeGripColumn];
        Rect content = geometry.contentArea();
        // Keeps the column's right edge inside the view, where its grip can still be reached.
        int largest = content.right - geometry.columnLeft(unsigned(resizeGripColumn)) - kResizeRoom;
        int width = c->pixelWidth + p.x - resizeStartX;
        if (width > largest)
            width = largest;
        if (width < kMinColumnWidth)
            width = kMinColumnWidth;
        if (width != c->pixelWidth) {
            // The start moves by the width really applied. A column of 20 pulled from x 200 to 170
            // stops at 6 and the start becomes 186, so the column doesn't grow again until the
            // pointer is back past 186.
            resizeStartX += width - c->pixelWidth;
            c->pixelWidth = width;
            // The unscaled width must follow, since updateMetrics derives the pixel width from it.
            c->width = dpiUnscale(width);
            host.layoutChildren();
            host.repaint();
        }
        return true;
    }
    if (draggedRow != kNoRow) {
        rowDragStep(p);
        return true;
    }
    if (down && rowPress && anchorRow != kNoRow && (strictOrder || host.dragCopyHooks()) &&
        outsideDragRect(p)) {
        if (host.dragCopyHooks()) {
            // Capture and press state are given up before the drag starts; left set, they would
            // let a later move start another one.
            host.capturePointer(false);
            pressPoint = Point(kNoPoint, kNoPoint);
            rowPress = false;
            doDragging(host.inputOwner(), host.dragCopyHooks(), p);
            return true;
        }
        // One row is dragged, the last one pressed, even when more are selected.
        draggedRow = anchorRow;
        rowDragStep(p);
        return true;
    }
    // Remembers the grip under a mere hover. This starts no resize, as resizeStartX is still
    // unset.
    resizeGripColumn = geometry.resizeGripAt(p);
    return true;
}

bool TableInput::onLButtonUp(int, Point const& p)
{
    auto hold = keepAlive<IWindow>(host.inputOwner());
    stopTimers();
    pressPoint = Point(kNoPoint, kNoPoint);
    bool wasRowPress = rowPress;
    rowPress = false;
    host.capturePointer(false);
    lastColumnDragX = kNoPoint;
    if (draggedColumn != kNoRow) {
        // The drag state is copied and cleared before the table is called, so that nothing it does
        // there finds a drag still going on.
        int from = draggedColumn, to = columnDropIndex;
        draggedColumn = kNoRow;
        columnDropIndex = kNoRow;
        pressedColumn = kNoRow;
        // The gaps on both sides of the dragged column are its own place: for column 5 these are 5
        // and 6, and neither moves it.
        if (to != kNoRow && to != from && to != from + 1)
            host.moveColumn(unsigned(from), unsigned(to));
        host.layoutChildren();
        host.repaint();
        return true;
    }
    if (pressedColumn != kNoRow) {
        int col = pressedColumn;
        pressedColumn = kNoRow;
        host.repaint();
        // A click counts if the button is released over the header of the column that was pressed.
        if (geometry.inHeader(p) && geometry.columnAt(p.x) == col)
            host.headerClicked(col);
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
        host.repaint();
        if (from < 0 || from >= int(rows.size()) || to < 0)
            return true;
        // Taking the row out shifts those below it up by one: row 2 dropped into gap 5 ends at row
        // 4, while row 5 dropped into gap 2 ends at row 2.
        focusRow = to > from ? to - 1 : to;
        fireMove(rows[from].element, geometry.dataColumnAt(p.x), to);
        return true;
    }
    if (!wasRowPress)
        return true;
    // The other half of the plain press on a selected row: no drag came of it, so the selection
    // shrinks to that row.
    if (!toggling && selected.size() > 1 && anchorRow != kNoRow) {
        selectOnly(anchorRow);
        host.notifySelection();
    }
    if (activateOnClick && anchorRow != kNoRow)
        activateRow(anchorRow, false, geometry.dataColumnAt(p.x));
    return true;
}

bool TableInput::onLButtonDblClick(int, Point const& p)
{
    host.sortIfNeeded();
    auto hold = keepAlive<IWindow>(host.inputOwner());
    if (geometry.inHeader(p)) {
        int col = geometry.columnAt(p.x);
        SortNode const* chain = order.chain();
        // Reacts on the header that leads the sort chain, and not on data columns further down in
        // it.
        if (col >= int(SYS_COLUMNS_CNT) && chain && chain->column == columns[col])
            host.headerDoubleClicked(col);
        return true;
    }
    int row = geometry.rowAtPoint(p, false);
    if (row != kNoRow)
        activateRow(row, true, geometry.dataColumnAt(p.x));
    return true;
}

bool TableInput::onRButtonUp(int, Point const& p)
{
    host.sortIfNeeded();
    auto hold = keepAlive<IWindow>(host.inputOwner());
    Rect content = geometry.contentArea();
    if (p.y < content.top + geometry.headerHeight() || !host.hasMenuHooks())
        return true;
    int row = geometry.rowAtPoint(p, false);
    if (row != kNoRow) {
        // A row that is already selected keeps the whole selection, so the menu applies to all of
        // it.
        if (!isRowSelected(row)) {
            selectOnly(row);
            anchorRow = row;
            host.notifySelection();
        }
        focusRow = row;
        invalidateRow(row);
    }
    // Shown below the last row as well, where row is kNoRow.
    host.showContextMenu(row, p);
    return true;
}

ICursor* TableInput::getCursor(Point const& p)
{
    if (draggedRow != kNoRow || draggedColumn != kNoRow)
        return sharedCursor(2);
    // A resize keeps its cursor even where the pointer has left the grip.
    if (isResizing() || geometry.resizeGripAt(p) >= 0)
        return sharedCursor(1);
    return sharedCursor(0);
}

void TableInput::onFocus()
{
    if (focusRow == kNoRow && !rows.empty())
        focusRow = 0;
    invalidateRow(focusRow);
}

void TableInput::onFocusLost() { invalidateRow(focusRow); }

// ---- keys ----

void TableInput::finishNavigation(int row, bool shift, bool ctrl)
{
    int n = int(rows.size());
    // Callers pass targets such as row - 1 or row + page unchecked and rely on this. They return
    // early for an empty table, which has no row to clamp to.
    row = clampInt(row, 0, n - 1);
    if (shift && !singleSelection && anchorRow != kNoRow && anchorRow < n) {
        // Shift extends or shrinks, depending on the target. From anchor 5 to an unselected row 6,
        // both end up selected; going back to 5, which is selected, row 6 is cleared. The anchor
        // moves along each time. With Ctrl alone just the focus moves.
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
    geometry.scrollRowIntoView(row);
    host.notifySelection();
    if (activateOnClick)
        activateRow(row, false, -1);
}

bool TableInput::onKeyDown(int key, int)
{
    host.sortIfNeeded();
    auto hold = keepAlive<IWindow>(host.inputOwner());
    bool ctrl = keyDown(VK_CONTROL), shift = keyDown(VK_SHIFT);
    // Keys also arrive from the find edit through Table::onFindEditKey, while the table itself has
    // no focus.
    bool focused = host.windowFocused();
    int n = int(rows.size());
    int pageRows = geometry.visibleHeight() / (geometry.rowHeight() > 0 ? geometry.rowHeight() : 1);
    if (pageRows < 1)
        pageRows = 1;
    int from = focusRow != kNoRow ? focusRow : geometry.topVisibleRow();
    switch (key) {
    case VK_RETURN:
        if (focusRow != kNoRow && activateListener)
            activateRow(focusRow, false, -1);
        return true;
    case VK_ESCAPE:
        if (host.findEditFocused()) {
            host.clearFind();
            host.takeFocus();
        }
        return true;
    case VK_SPACE:
        // In the find edit a space is text, so it is left unhandled there.
        if (!focused)
            break;
        if (n == 0)
            return true;
        // Ctrl and space toggle the row; passing ctrl on keeps finishNavigation from replacing the
        // selection.
        if (ctrl && focusRow != kNoRow)
            setRowSelected(focusRow, !isRowSelected(focusRow));
        finishNavigation(from, false, ctrl);
        return true;
    case VK_PRIOR: {
        if (n == 0)
            return true;
        int top = geometry.topVisibleRow();
        // The first press goes to the top visible row, and one made from there turns the page.
        // VK_NEXT does the same with the last row shown whole.
        if (focusRow == top) {
            geometry.scrollTo(geometry.getScrollY() - pageRows * geometry.rowHeight());
            finishNavigation(focusRow - pageRows, shift, ctrl);
        } else {
            finishNavigation(top, shift, ctrl);
        }
        return true;
    }
    case VK_NEXT: {
        if (n == 0)
            return true;
        int last = geometry.lastVisibleRow();
        if (focusRow < last) {
            finishNavigation(last, shift, ctrl);
        } else {
            geometry.scrollTo(geometry.getScrollY() + pageRows * geometry.rowHeight());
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
    // Tested before the focus check below, so these keys also work from within the find edit. G
    // looks for the current text again, from the row after the last match.
    if (host.hasFindEdit() && ((ctrl && (key == 'F' || key == 'G')) || key == VK_F3)) {
        if (key == 'F')
            host.focusFindEdit();
        else if (key == 'G')
            host.findText(findString, true);
        else
            host.findNextOrFocus();
        return true;
    }
    if (!focused || shift)
        return false;
    // The high bit stands for Ctrl and keeps a key with it apart from the same key alone.
    unsigned code = unsigned(key) | (ctrl ? 0x80000000u : 0);
    auto it = keyBindings.find(code);
    if (it == keyBindings.end())
        return false;
    // The listener may change the bindings while it runs, so the entry isn't touched after this
    // point. A binding without a listener still consumes the key.
    Reference<EventListener> listener(it->second.listener);
    Reference<IEvent> event(createKeyEvent(it->second.cookie, code));
    if (listener)
        listener->invoke(event);
    return true;
}

// ---- tooltips ----

IWindow* TableInput::getTooltipWindow(Point const& p)
{
    if (geometry.inHeader(p)) {
        int col = geometry.columnAt(p.x);
        if (col == 0)
            return createTooltip(string(
                strictOrder ? "press to active sorting mode" : "press to active strict ordering mode"));
        if (col < int(SYS_COLUMNS_CNT))
            return nullptr;
        ColumnEntry* c = columns[col];
        string text = c->title.empty() ? c->name : c->name + " (" + c->title + ")";
        Reference<IDC> dc(createWindowDC(host.inputOwner()));
        if (dc) {
            dc->selectFont(getDefaultGUIFont());
            // A title that fits with 8 pixels to spare can be read in the header itself and needs
            // no tooltip.
            if (dc->getTextSize(text).x + 8 <= c->pixelWidth)
                return nullptr;
        }
        return createTooltip(c->name);
    }
    int row = geometry.rowAtPoint(p, false);
    int col = geometry.columnAt(p.x);
    if (row == kNoRow || col < 0 || !columns[col]->column)
        return nullptr;
    void* element = host.counterpartIn(columns[col]->source, rows[row].element);
    if (!element)
        return nullptr;
    Rect content = geometry.contentArea();
    // The cell starts below the row's category header and is one line high, even in a taller row.
    int top = content.top + geometry.headerHeight() + geometry.rowTop(row) - geometry.getScrollY() +
        rows[row].categoryHeight;
    int left = geometry.columnLeft(unsigned(col));
    Rect cell(left, top, left + columns[col]->pixelWidth, top + geometry.rowHeight());
    Reference<IDC> dc(createWindowDC(host.inputOwner()));
    dc->setUtf8Text(utf8Text);
    return columns[col]->column->createTooltip(dc, element, cell);
}

// ---- drag and drop ----

void TableInput::setDragMarks(int hot, int gap)
{
    // Called for each drag-over, so a repaint is asked for only when a mark really moved.
    if (hot == hotRow && gap == dropLine)
        return;
    hotRow = hot;
    dropLine = gap;
    host.repaint();
}

int TableInput::canPaste(IDataObject* data, Point const& p)
{
    host.sortIfNeeded();
    auto hold = keepAlive<IWindow>(host.inputOwner());
    Rect content = geometry.contentArea();
    int rowsTop = content.top + geometry.headerHeight();
    uint64_t now = timerNow();
    // A moved pointer starts the scrolling over; it must rest in an edge zone for kAutoScrollMs
    // before the first step.
    if (p != lastMousePoint) {
        lastMousePoint = p;
        autoScrollSteps = 0;
        autoScrollTick = unsigned(now);
    } else if ((p.y >= rowsTop && p.y < rowsTop + kAutoScrollTop) ||
        (p.y < content.bottom && p.y >= content.bottom - kAutoScrollBottom)) {
        if (unsigned(now) - autoScrollTick >= kAutoScrollMs) {
            // Speeds up while the pointer rests: two steps of 1 pixel, two of 2, four of 4, then 8
            // each time.
            int step = autoScrollSteps < 2 ? 1 : autoScrollSteps < 4 ? 2 : autoScrollSteps < 8 ? 4 : 8;
            ++autoScrollSteps;
            autoScrollTick = unsigned(now);
            geometry.scrollTo(geometry.getScrollY() + (p.y < rowsTop + kAutoScrollTop ? -step : step));
        }
    }
    int effect = 0;
    if (p.y >= rowsTop) {
        if (host.dropPasteHooks()) {
            effect = host.dropPasteHooks()->canPaste(host.inputOwner(), data, p);
        } else if (strictOrder && isLocalCopy(data)) {
            // Looks at the same shifted point as gapAt, so the refusal concerns the row right
            // below the gap: rows can't be dropped just above a selected one.
            int below = geometry.rowAtPoint(Point(p.x, p.y + kDropProbe), true);
            if (below == kNoRow || !isRowSelected(below))
                effect = kMoveWithLine;
        }
    }
    setDragMarks(effect & kEffectHotRow ? geometry.rowAtPoint(p, false) : kNoRow,
        effect & kEffectGap ? geometry.gapAt(p.y) : kNoRow);
    return effect & kEffectMask;
}

bool TableInput::paste(IDataObject* data, Point const& p)
{
    host.sortIfNeeded();
    auto hold = keepAlive<IWindow>(host.inputOwner());
    setDragMarks(kNoRow, kNoRow);
    int row = geometry.rowAtPoint(p, false);
    if (row != kNoRow)
        focusRow = row;
    if (host.dropPasteHooks())
        return host.dropPasteHooks()->paste(host.inputOwner(), data, p);
    // Without hooks a drop is a row move, and it takes the same conditions as in canPaste plus a
    // row to move: the anchor, the last row pressed.
    if (!strictOrder || !isLocalCopy(data) || anchorRow < 0 || anchorRow >= int(rows.size()))
        return false;
    fireMove(rows[anchorRow].element, geometry.dataColumnAt(p.x), geometry.gapAt(p.y));
    return true;
}

void TableInput::dragLeft(IDataObject* data)
{
    setDragMarks(kNoRow, kNoRow);
    host.repaint();
    if (host.dropPasteHooks())
        host.dropPasteHooks()->dragLeft(host.inputOwner(), data);
}
