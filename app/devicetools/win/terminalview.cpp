/*
 * Shows a terminal's character grid in a window and turns keys, mouse input and pasted text into
 * bytes for the screen model it owns. Incoming bytes go through write to that model; its change
 * events lead to applyRange, which brings the scroll bar and the first shown line into step with
 * the history, and paint later reads the cells back from the model. Lines count from the oldest
 * kept history line, so the live screen begins at line historyCount(), and the view position,
 * selection and cursor all use that numbering. The view either follows the live screen or holds an
 * older line, which scrollTo and showLive settle between them.
 */
#include "app/devicetools/win/terminalview.h"

#include <windows.h>

#include "core/hook.h"
#include "core/stream.h"
#include "core/timer.h"
#include "qaw/gdi/dc.h"
#include "qaw/gdi/resources.h"
#include "qaw/widget/scrollbar.h"
#include "qaw/widget/widget.h"
#include "qaw/window/menu.h"

namespace {

// The cursor's cell colour.
Color const kCursorColour(255, 130, 198);

// Output repaints at most once per frame (60 a second).
constexpr uint64_t kRepaintIntervalMs = 16;

// Ids start at 1, so a result of 0 from the menu matches no item and falls to the default branch.
enum MenuItem { kMenuCopy = 1, kMenuCopyScreen, kMenuCopyAll, kMenuPaste };

// One hook serves all views. ringBell reads it at each ring, so a bell bound later also reaches
// views that already exist.
Hook<TerminalBell> bell("terminal bell");

void ringBell(IEvent*) { bell()(); }

// GetKeyState sets the top bit while the key is down, which makes the SHORT negative.
bool shiftHeld() { return GetKeyState(VK_SHIFT) < 0; }

// On a miss the result is false and *key is left unset, so callers must test the result before
// using it.
bool keyOf(int vk, TerminalKey* key)
{
    static struct {
        int vk;
        TerminalKey key;
    } const keys[] = {
        {VK_PRIOR, TerminalKey::PageUp},
        {VK_NEXT, TerminalKey::PageDown},
        {VK_HOME, TerminalKey::Home},
        {VK_END, TerminalKey::End},
        {VK_DELETE, TerminalKey::Delete},
        {VK_UP, TerminalKey::Up},
        {VK_DOWN, TerminalKey::Down},
        {VK_RIGHT, TerminalKey::Right},
        {VK_LEFT, TerminalKey::Left},
        {VK_F1, TerminalKey::F1},
        {VK_F2, TerminalKey::F2},
        {VK_F3, TerminalKey::F3},
        {VK_F4, TerminalKey::F4},
        {VK_F5, TerminalKey::F5},
        {VK_F6, TerminalKey::F6},
        {VK_F7, TerminalKey::F7},
        {VK_F8, TerminalKey::F8},
        {VK_F9, TerminalKey::F9},
        {VK_F10, TerminalKey::F10},
    };
    for (auto const& k : keys)
        if (k.vk == vk) {
            *key = k.key;
            return true;
        }
    return false;
}

class View : public TerminalView {
public:
    View();
    ~View() override;

    // The casts move the pointer to the requested base before it becomes void*, so the caller must
    // cast it back to exactly that type.
    void* cast(unsigned id) override
    {
        if (id == kTerminalViewIid)
            return static_cast<TerminalView*>(this);
        return id == iid::Window ? static_cast<IWindow*>(this) : nullptr;
    }
    void realize(IWindow* parent) override;
    void paint(IDC* dc) override;
    bool onLButtonDown(int keys, Point const& p) override;
    bool onLButtonUp(int keys, Point const& p) override;
    bool onLButtonDblClick(int keys, Point const& p) override;
    bool onRButtonUp(int keys, Point const& p) override;
    bool onMouseMove(int keys, Point const& p) override;
    bool onMouseWheel(int keys, Point const& p, int delta) override;
    bool onKeyDown(int key, int keyData) override;
    bool onChar(char c, int keyData) override;
    void layout() override;
    Point computeSize(int width, int height) override;
    int getDialogCode(MSG* msg) override;
    void dpiChanged() override;

    void setOutputListener(EventListener* listener) override { screen.setOutputListener(listener); }
    void setResizeListener(EventListener* listener) override { resizeListener = listener; }
    void write(string const& bytes) override;
    int getColumns() override { return screen.columns(); }
    int getRows() override { return screen.rows(); }
    TerminalScreen& getScreen() override { return screen; }
    uint32_t getFirstShownLine() override { return first; }
    bool isHoldingView() override { return holding; }
    bool hasSelection() override { return selectionPresent; }
    TerminalPosition getSelectionStart() override { return selStart; }
    TerminalPosition getSelectionEnd() override { return selEnd; }
    void select(TerminalPosition start, TerminalPosition end) override;
    void scrollTo(int line) override;
    Point getCellSize() override { return cell; }
    void copySelection() override;
    void paste() override;

private:
    void onScreenChange(IEvent*);
    void onScroll(IEvent* e);
    void applyRange();
    void showLive();
    void scrollBy(int lines) { scrollTo(int(first) + lines); }
    void measure();
    IFont* normalFont();
    IFont* boldFont();
    IBrush* brush(int index);
    int cellsWidth();
    TerminalPosition cellAt(Point const& p);
    bool selected(int column, uint32_t line) const;
    void setSelectionPresent(bool present);
    void copyLines(uint32_t from, uint32_t to);
    void sendText(string const& bytes) { screen.send(bytes); }
    void paintLine(IDC* dc, int row, int width);

    TerminalScreen screen;
    Reference<ScrollBar> bar;
    Reference<EventListener> resizeListener;
    Reference<EventListener> changeListener;
    Reference<IBrush> brushes[16];
    // Width and height of one character in pixels. measure keeps both at 1 or more, as many
    // methods divide by them.
    Point cell;
    // The size last laid out. layout does nothing while it is unchanged.
    Point clientSize;
    // The line shown in the top row, where 0 is the oldest line still kept.
    uint32_t first = 0;
    // True while the view stays on older lines instead of following the live screen.
    bool holding = false;
    bool dragging = false;
    bool selectionPresent = false;
    // The cell where a drag began. It stays put while selStart and selEnd are reordered around it.
    TerminalPosition anchor = {0, 0};
    // The selection runs from selStart up to, but not including, selEnd, with selStart never after
    // selEnd.
    TerminalPosition selStart = {0, 0};
    TerminalPosition selEnd = {0, 0};
    // Wheel movement not yet spent, less than one notch between events.
    int wheel = 0;
    // While set, change events only mark rangeDirty, and write applies the range once at its end.
    bool inWrite = false;
    bool rangeDirty = false;
    uint64_t lastRepaint = 0;
    // The dropped-line total already taken into account, so applyRange moves a held view only by
    // what was dropped since.
    uint64_t seenDropped = 0;
    bool seenAlternate = false;
};

View::View()
{
    setTabStop(true);
    bar = createScrollBar(true);
    bar->addListener(newMemberListener(this, &View::onScroll));
    add(bar);
    changeListener = newMemberListener(this, &View::onScreenChange);
    screen.setChangeListener(changeListener);
    screen.setBellListener(new FunctionListener(ringBell));
    // Gives cell a usable size before the first layout or computeSize.
    measure();
}

View::~View()
{
    // The bell and change listeners were set here and the change listener points at this view, so
    // all are detached before the members go.
    screen.setChangeListener(nullptr);
    screen.setOutputListener(nullptr);
    screen.setBellListener(nullptr);
}

void View::realize(IWindow* parent) { createCanvas(parent, WS_CHILD | WS_CLIPCHILDREN, 0, true, nullptr); }

// One pair for every terminal, kept for the process as the shared fonts are.
IFont* View::normalFont()
{
    static IFont* font = keepForProcess(createFont(kFontSize, false, false, true, ANSI_CHARSET));
    return font ? font : getAnsiFixedFont();
}

IFont* View::boldFont()
{
    static IFont* font = keepForProcess(createFont(kFontSize, true, false, true, ANSI_CHARSET));
    // Without a bold font, bold runs are drawn in the normal one, whose metrics define the grid.
    return font ? font : normalFont();
}

IBrush* View::brush(int index)
{
    // The mask keeps the index within the 16 cached brushes. Each brush is made on first use and
    // kept as long as the view.
    index &= 15;
    if (!brushes[index]) {
        Color c = index == kTerminalCursorBackground ? kCursorColour
            : index == kTerminalWindowBackground     ? Color(unsigned(GetSysColor(COLOR_WINDOW)))
                                                     : Color(terminalPaletteColour(index));
        brushes[index] = createSolidBrush(c);
    }
    return brushes[index];
}

void View::measure()
{
    // A screen DC needs no window, so this also works from the constructor.
    Reference<IDC> dc = createScreenDC();
    dc->selectFont(normalFont());
    TEXTMETRICA tm = {};
    dc->getTextMetrics(&tm);
    dc->restoreObjects();
    cell = Point(tm.tmAveCharWidth > 0 ? tm.tmAveCharWidth : 1, tm.tmHeight > 0 ? tm.tmHeight : 1);
}

void View::dpiChanged()
{
    measure();
    // Clearing the remembered size gets layout past its early return even when the window's pixel
    // size is the same, so rows and columns are worked out again from the new cell.
    clientSize = Point();
    IWindow::dpiChanged();
    relayout();
}

int View::cellsWidth()
{
    Rect r = getClientAreaBounds();
    int w = r.width() - bar->computeSize(0, 0).x;
    return w > 0 ? w : 0;
}

Point View::computeSize(int width, int height)
{
    // The default asks for 80 by 24 cells: with 8 by 16 pixel cells that is 640 pixels plus the
    // scroll bar allowances, by 384. Neither side goes below 64, whatever the caller offers.
    int barWidth = bar->computeSize(0, 0).x;
    int w = 80 * cell.x + GetSystemMetrics(SM_CXVSCROLL) + barWidth;
    int h = 24 * cell.y;
    // A size the caller offers (a limit, or the largest useful size) is taken whole.
    if (width > 0)
        w = width;
    if (height > 0)
        h = height;
    return Point(w > 64 ? w : 64, h > 64 ? h : 64);
}

void View::layout()
{
    Rect r = getClientAreaBounds();
    Point size(r.width(), r.height());
    if (size == clientSize)
        return;
    clientSize = size;
    int barWidth = bar->computeSize(0, 0).x;
    bar->setBounds(nullptr, Rect(size.x - barWidth, 0, size.x, size.y), 0);
    measure();
    // Only whole cells count: 500 pixels of height with 16-pixel cells gives 31 rows, and paint
    // fills the 4 pixels left over. The clamps keep at least one cell and stay within the screen's
    // limits.
    int rows = size.y / cell.y, columns = (size.x - barWidth) / cell.x;
    rows = rows < 1 ? 1 : rows > TerminalScreen::kMaxRows ? TerminalScreen::kMaxRows : rows;
    columns = columns < 1 ? 1 : columns > TerminalScreen::kMaxColumns ? TerminalScreen::kMaxColumns : columns;
    if (rows != screen.rows())
        screen.setRows(rows);
    if (columns != screen.columns())
        screen.setColumns(columns);
    invalidate(false);
    // Told after the screen has its new counts, so a listener calling getRows or getColumns reads
    // the new values.
    if (resizeListener)
        deliverEvent(resizeListener, nullptr);
    // A resize ends any hold: the range is set for the new row count, then the view returns to the
    // live screen.
    applyRange();
    showLive();
}

int View::getDialogCode(MSG* msg)
{
    // In a dialog, arrows, Enter, Escape and Tab would otherwise move the focus or press buttons.
    // Ctrl+Tab is not claimed. msg can be null, and then just the general codes are returned.
    int code = DLGC_WANTCHARS | DLGC_WANTARROWS;
    if (msg && msg->message == WM_KEYDOWN) {
        if (msg->wParam == VK_TAB && GetKeyState(VK_CONTROL) >= 0)
            code |= DLGC_WANTTAB;
        if (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)
            code |= DLGC_WANTALLKEYS;
    }
    return code;
}

// Output and scrolling.

void View::write(string const& bytes)
{
    inWrite = true;
    TerminalArea a = screen.write(bytes);
    inWrite = false;
    if (rangeDirty)
        applyRange();
    if (!a.empty() && isRealized()) {
        // The area is in live-screen rows, so it is shifted by how far the view is scrolled back.
        // With history 100 and first 90, live row 2 is drawn in row 12; an area that lands below
        // the window is skipped.
        int offset = int(int64_t(screen.historyCount()) - int64_t(first));
        int top = (a.top + offset) * cell.y, bottom = (a.bottom + offset) * cell.y;
        int width = cellsWidth();
        int right = a.right * cell.x;
        if (bottom > 0 && top < clientSize.y)
            invalidate(Rect(a.left * cell.x, top, right < width ? right : width, bottom), false);
        // A stream of output repaints once a frame: what arrives in between
        // joins the invalid area, painted by the next write after the frame
        // or by the paint message once the queue is idle.
        uint64_t now = timerNow();
        // A clock that has gone backwards counts as a frame gone by, so repainting can't stall.
        if (now - lastRepaint >= kRepaintIntervalMs || now < lastRepaint) {
            lastRepaint = now;
            update();
        }
    }
}

void View::onScreenChange(IEvent*)
{
    rangeDirty = true;
    // Changes outside write, such as a new row count from layout, have no later step to wait for
    // and are applied at once.
    if (!inWrite)
        applyRange();
}

void View::applyRange()
{
    rangeDirty = false;
    // A held view keeps its lines when the full history lets its oldest go.
    uint64_t dropped = screen.droppedHistory();
    bool alternate = screen.alternateScreen();
    // Dropping lines renumbers the rest: a view held at 40 moves to 35 after 5 drops and shows the
    // same text, and after 50 drops it rests at 0. Totals from before and after a switch of the
    // alternate screen are not compared.
    if (holding && alternate == seenAlternate && dropped > seenDropped) {
        uint64_t back = dropped - seenDropped;
        first = back < first ? first - uint32_t(back) : 0;
    }
    // Recorded even when nothing is held, so a later hold doesn't count earlier drops.
    seenDropped = dropped;
    seenAlternate = alternate;
    uint32_t history = screen.historyCount();
    int rows = screen.rows();
    // With 100 history lines and 24 rows the range is 0 to 123 with a page of 24, so the last full
    // page starts at 100, the live screen.
    bar->setRange(0, int(history) + rows - 1, rows);
    // A view that isn't held moves along with the history. A held line beyond a shrunken history
    // is brought back to the live screen, which also ends the hold.
    if (!holding)
        showLive();
    else if (first > history)
        scrollTo(int(history));
    bar->setPosition(int(first));
}

void View::showLive()
{
    uint32_t live = screen.historyCount();
    holding = false;
    if (first == live) {
        bar->setPosition(int(first));
        // Lines that scrolled while the view stood still moved every row.
        if (isRealized())
            invalidate(false);
        return;
    }
    scrollTo(int(live));
    holding = false;
}

void View::scrollTo(int line)
{
    int history = int(screen.historyCount());
    if (line > history)
        line = history;
    if (line < 0)
        line = 0;
    int old = int(first);
    first = uint32_t(line);
    // Holding follows from the position alone, so scrolling down to the last line resumes
    // following without a separate step.
    holding = first != uint32_t(history);
    bar->setPosition(line);
    if (line == old || !isRealized())
        return;
    int moved = old - line;
    int distance = moved < 0 ? -moved : moved;
    if (distance < screen.rows() / 2) {
        Rect area(0, 0, cellsWidth(), clientSize.y);
        vScroll(moved * cell.y, area, SW_INVALIDATE);
    } else {
        invalidate(false);
    }
}

void View::onScroll(IEvent* e)
{
    // The cast holds because this listener is attached to the scroll bar alone.
    ScrollEvent* s = static_cast<ScrollEvent*>(e);
    // The end is the live screen, which also stops holding the view.
    if (s->getType() == ScrollEvent::ToEnd)
        showLive();
    else
        scrollTo(s->target(int(first), screen.rows(), int(screen.historyCount())));
}

bool View::onMouseWheel(int, Point const&, int delta)
{
    // Fine wheels send less than a notch (120) at a time: three events of 50 add up to 150, which
    // scrolls one line and keeps 30. Turning the wheel forward is positive and goes to older
    // lines, hence the minus sign.
    wheel += delta;
    int lines = wheel / WHEEL_DELTA;
    wheel -= lines * WHEEL_DELTA;
    if (lines)
        scrollBy(-lines);
    return true;
}

// Keys.

bool View::onKeyDown(int key, int)
{
    // These combinations work on the view and are consumed. Shift with another key, such as
    // Shift+F1, goes on below and sends the same sequence as the key alone.
    if (shiftHeld()) {
        switch (key) {
        case VK_PRIOR:
            scrollBy(-screen.rows());
            return true;
        case VK_NEXT:
            scrollBy(screen.rows());
            return true;
        case VK_UP:
            scrollBy(-1);
            return true;
        case VK_DOWN:
            scrollBy(1);
            return true;
        case VK_HOME:
            scrollTo(0);
            return true;
        case VK_END:
            showLive();
            return true;
        case VK_INSERT:
            paste();
            return true;
        default:
            break;
        }
    }
    TerminalKey k;
    // Keys without a sequence (Insert, F11, F12, the modifiers themselves)
    // leave the view where it is.
    if (!keyOf(key, &k))
        return false;
    // A key that is sent brings the live screen back first and drops the selection afterwards.
    showLive();
    sendText(string(terminalKeySequence(k, screen.cursorKeysApplication())));
    setSelectionPresent(false);
    return true;
}

bool View::onChar(char c, int)
{
    showLive();
    // Enter or Ctrl+C (3) copies while there is a selection, and is sent as typed otherwise. The
    // selection is cleared below, so a second press reaches the program. Ctrl+V (22) pastes.
    if ((c == '\r' || c == 3) && selectionPresent)
        copySelection();
    else if (c == 22)
        paste();
    else
        sendText(string(1, c));
    setSelectionPresent(false);
    return true;
}

// Selection and the clipboard.

TerminalPosition View::cellAt(Point const& p)
{
    // The column may equal columns(), one past the last cell, because a selection's end is
    // exclusive and must be able to take in that cell. With the mouse captured, positions can be
    // negative and count as 0.
    int column = p.x > 0 ? p.x / cell.x : 0;
    if (column > screen.columns())
        column = screen.columns();
    int row = p.y > 0 ? p.y / cell.y : 0;
    return TerminalPosition {column, first + uint32_t(row)};
}

bool View::selected(int column, uint32_t line) const
{
    if (!selectionPresent)
        return false;
    TerminalPosition p = {column, line};
    // From column 3 to column 6 of one line, cells 3, 4 and 5 are selected.
    return !(p < selStart) && p < selEnd;
}

void View::setSelectionPresent(bool present)
{
    if (present == selectionPresent)
        return;
    selectionPresent = present;
    if (isRealized())
        invalidate(false);
}

void View::select(TerminalPosition start, TerminalPosition end)
{
    if (end < start) {
        TerminalPosition t = start;
        start = end;
        end = t;
    }
    selStart = start;
    selEnd = end;
    // setSelectionPresent ignores an unchanged state, so the flag is dropped first to force a
    // repaint when one selection replaces another.
    selectionPresent = false;
    setSelectionPresent(true);
}

bool View::onLButtonDown(int, Point const& p)
{
    requestFocus();
    setSelectionPresent(false);
    // Start and end coincide, so a click without movement selects nothing.
    anchor = selStart = selEnd = cellAt(p);
    dragging = true;
    // Capture keeps moves and the button release coming when the mouse leaves the window.
    captureCursor();
    return true;
}

bool View::onMouseMove(int keys, Point const& p)
{
    // The button state is checked too, so a drag whose release never arrived stops extending.
    if (!dragging || !(keys & MK_LBUTTON))
        return false;
    TerminalPosition at = cellAt(p);
    TerminalPosition a = anchor < at ? anchor : at, b = anchor < at ? at : anchor;
    // Movement within the same cell changes nothing and needs no repaint.
    if (selectionPresent && a == selStart && b == selEnd)
        return true;
    selStart = a;
    selEnd = b;
    selectionPresent = true;
    invalidate(false);
    return true;
}

bool View::onLButtonUp(int, Point const&)
{
    if (dragging) {
        dragging = false;
        releaseCursor();
    }
    return true;
}

bool View::onLButtonDblClick(int, Point const& p)
{
    TerminalPosition at = cellAt(p);
    int start = 0, end = 0;
    if (!terminalWordAt(screen.line(at.line), at.column, &start, &end))
        return true;
    // The word's end is exclusive, like any selection end, and the word is copied at once.
    select(TerminalPosition {start, at.line}, TerminalPosition {end, at.line});
    copySelection();
    return true;
}

bool View::onRButtonUp(int, Point const& p)
{
    Reference<IMenu> menu = createPopupMenu();
    menu->addItem(kMenuCopy, "Copy", false);
    menu->addItem(kMenuCopyScreen, "Copy Screen", false);
    menu->addItem(kMenuCopyAll, "Copy All", false);
    menu->addSeparator(0);
    menu->addItem(kMenuPaste, "Paste", false);
    // Dragging back to the starting cell leaves a selection that is present but empty, so the ends
    // are compared as well.
    menu->enable(kMenuCopy, selectionPresent && selStart < selEnd);
    menu->enable(kMenuPaste, IsClipboardFormatAvailable(CF_TEXT) != 0);
    switch (trackWidgetMenu(menu, this, toScreen(p))) {
    case kMenuCopy:
        copySelection();
        break;
    case kMenuCopyScreen:
        copyLines(first, first + uint32_t(screen.rows()));
        break;
    case kMenuCopyAll:
        copyLines(0, screen.historyCount() + uint32_t(screen.rows()));
        break;
    case kMenuPaste:
        paste();
        break;
    default:
        break;
    }
    return true;
}

void View::copySelection()
{
    // Goes by the two ends and not by selectionPresent, so callers decide whether a selection
    // counts. Equal ends leave the clipboard untouched.
    if (!(selStart < selEnd))
        return;
    copyTextToClipboard(this, terminalCopyText(screen, selStart, selEnd));
}

void View::copyLines(uint32_t from, uint32_t to)
{
    if (to <= from)
        return;
    // Ending at column 0 of line `to` takes the lines before it whole and nothing from that line
    // itself.
    copyTextToClipboard(this, terminalCopyText(screen, {0, from}, {0, to}));
}

void View::paste()
{
    string text = clipboardText(this);
    vector<uint32_t> pieces = terminalPastePieces(text.size());
    unsigned at = 0;
    // The pieces are lengths worked out from the text's size, sent in order, with `at` the total
    // already sent.
    for (uint32_t n : pieces) {
        sendText(text.substr(at, n));
        at += n;
    }
}

// Painting.

void View::paint(IDC* dc)
{
    Rect clip = dc->getClipBox();
    if (clip.width() <= 0 || clip.height() <= 0)
        clip = Rect(0, 0, clientSize.x, clientSize.y);
    int width = cellsWidth();
    int rows = screen.rows();
    int firstRow = clip.top > 0 ? clip.top / cell.y : 0;
    // Rounded up so that a partly exposed row is painted: with 16-pixel cells, a clip from 16 to
    // 33 covers rows 1 and 2.
    int lastRow = (clip.bottom + cell.y - 1) / cell.y;
    if (lastRow > rows)
        lastRow = rows;
    // Each run fills its own background first, so the text must not paint another over it.
    dc->setBkMode(TRANSPARENT);
    for (int row = firstRow; row < lastRow; ++row)
        paintLine(dc, row, width);
    int below = rows * cell.y;
    if (below < clientSize.y && clip.bottom > below)
        dc->fillRect(Rect(0, below, width, clientSize.y), brush(kTerminalWindowBackground));
    dc->restoreObjects();
    dc->resetClip();
}

void View::paintLine(IDC* dc, int row, int width)
{
    uint32_t index = first + uint32_t(row);
    TerminalLine const& line = screen.line(index);
    int y = row * cell.y;
    int columns = screen.columns();
    // A stored line can be shorter or longer than the screen is wide. Only cells that exist and
    // fit are read.
    int cells = int(line.size()) < columns ? int(line.size()) : columns;
    uint32_t history = screen.historyCount();
    // The cursor belongs to the live screen, so it shows when its line is in view, even scrolled
    // back. -1 matches no column.
    int cursor = index == history + uint32_t(screen.cursorRow()) ? screen.cursorColumn() : -1;
    HDC h = dc->getHandle();
    wchar_t text[256];
    int c = 0;
    while (c < cells) {
        TerminalCell const& head = line[unsigned(c)];
        uint32_t attr = head.attr & 0xFFF;
        bool sel = selected(c, index);
        bool underscore = head.ch == '_';
        bool isCursor = c == cursor;
        // A run gathers neighbouring cells that are drawn alike, while the cursor's cell is always
        // a run of its own: ten equal cells with the cursor at 4 become 0 to 3, 4, and 5 to 9. The
        // limit of 256 matches the text buffer, so 300 equal cells take two runs.
        int end = c + 1;
        if (!isCursor)
            while (end < cells && end - c < 256) {
                TerminalCell const& n = line[unsigned(end)];
                if ((n.attr & 0xFFF) != attr || selected(end, index) != sel || (n.ch == '_') != underscore ||
                    end == cursor)
                    break;
                ++end;
            }
        TerminalRunStyle style = terminalRunStyle(attr, sel, underscore);
        if (isCursor)
            style.background = kTerminalCursorBackground;
        // Taken from cell numbers rather than text widths, so each run starts on the grid whatever
        // the run before it measured.
        Rect r(c * cell.x, y, end * cell.x, y + cell.y);
        dc->fillRect(r, brush(style.background));
        dc->selectFont(style.boldFont ? boldFont() : normalFont());
        dc->setTextColor(Color(terminalPaletteColour(style.foreground)));
        int n = 0;
        for (int i = c; i < end; ++i)
            text[n++] = wchar_t(line[unsigned(i)].ch);
        RECT rc = {r.left, r.top, r.right, r.bottom};
        // DT_NOPREFIX draws an ampersand as itself instead of underlining the next character.
        DrawTextExW(h, text, n, &rc, DT_NOPREFIX | DT_SINGLELINE, nullptr);
        if (style.underline) {
            Reference<IPen> pen = createPen(Color(terminalPaletteColour(style.foreground)));
            dc->selectPen(pen);
            dc->drawLine(r.left, r.bottom - 1, r.right, r.bottom - 1);
        }
        c = end;
    }
    int right = cells * cell.x;
    // The space past the last cell is filled in one go. It is marked as selected when the
    // selection runs on past the line's text.
    if (right < width)
        dc->fillRect(
            Rect(right, y, width, y + cell.y), brush(selected(cells, index) ? 0 : kTerminalWindowBackground));
    // A cursor beyond the stored cells was in no run above, so it is drawn here, after the filler
    // that would cover it.
    if (cursor >= cells && cursor < columns)
        dc->fillRect(
            Rect(cursor * cell.x, y, (cursor + 1) * cell.x, y + cell.y), brush(kTerminalCursorBackground));
}

}  // namespace

// Nothing here keeps the new view, so the caller takes charge of it.
TerminalView* createTerminalView() { return new View; }

TerminalBell setTerminalBell(TerminalBell newBell) { return bell.bind(newBell); }

// Beep returns only after the tone ends, so the calling thread waits about 50 ms.
void playTerminalBell() { Beep(600, 50); }
