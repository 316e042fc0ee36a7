// The table object: construction, data sources, listening, the row filter,
// the selection, the status text and the preferred size.
#include "qaw/table/table.h"

#include <stdio.h>

#include "core/enum.h"
#include "core/timer.h"
#include "qaw/gdi/dpi.h"
#include "qaw/ole/ole.h"
#include "qaw/table/filterpanel.h"
#include "qaw/table/geometry.h"
#include "qaw/table/input.h"
#include "qaw/table/order.h"
#include "qaw/table/paint.h"
#include "qaw/widget/label.h"
#include "qaw/widget/scrollbar.h"
#include "core/provider.h"

// The program-wide inline-comment setting.

namespace {

bool inlineCommentsSetting = false;

// Made at the first call and kept for good by a reference that is not released. The destructor of
// every table still needs it to take its listener off.
Notifier& inlineCommentsNotifier()
{
    static Notifier* notifier = [] {
        Notifier* n = new Notifier;
        n->addRef();
        return n;
    }();
    return *notifier;
}

// Holds a reference to the table, so the table lives at least as long as the event. The element is
// a bare pointer and good just while its source keeps it.
class TableEventImpl : public TableEvent {
public:
    TableEventImpl(ITable* table, void* element, int column, int target, bool doubleClick)
        : table(table), element(element), column(column), target(target), doubleClick(doubleClick)
    {
    }
    void* getElement() override { return element; }
    int getColumn() override { return column; }
    int getReserved() override { return 0; }
    int getTarget() override { return target; }
    ITable* getTable() override { return table; }
    bool isDoubleClick() override { return doubleClick; }

private:
    Reference<ITable> table;
    void* element;
    int column;
    int target;
    bool doubleClick;
};

class KeyEventImpl : public KeyEvent {
public:
    KeyEventImpl(void* cookie, unsigned key) : cookie(cookie), key(key) {}
    void* getCookie() override { return cookie; }
    unsigned getKey() override { return key; }

private:
    void* cookie;
    unsigned key;
};

}  // namespace

bool getInlineComments() { return inlineCommentsSetting; }

// The value is stored before the listeners are told, because they read it back through
// getInlineComments. Setting the same value again tells nobody.
void setInlineComments(bool on)
{
    if (inlineCommentsSetting == on)
        return;
    inlineCommentsSetting = on;
    inlineCommentsNotifier().notify(createEvent());
}

INotifier* getInlineCommentsNotifier() { return &inlineCommentsNotifier(); }

TableEvent* createTableEvent(ITable* table, void* element, int column, int target, bool doubleClick)
{
    return new TableEventImpl(table, element, column, target, doubleClick);
}

KeyEvent* createKeyEvent(void* cookie, unsigned key) { return new KeyEventImpl(cookie, key); }

ITable* createTable(bool strictOrder) { return new Table(strictOrder); }

// Construction and destruction.

Table::Table(bool strict) : strictOrder(strict)
{
    // The helpers are built in the order they need each other: order is handed the geometry, and
    // painter and input are handed both.
    geometry = new TableGeometry(*this, rows, columns, sources, detailMode, inlineComments);
    order = new TableOrder(*this, rows, *geometry, columns, sources, strictOrder, treeRows);
    painter = new TablePainter(*this, rows, *order, *geometry, columns, sources, selected, findString,
        strictOrder, detailMode, inlineComments, utf8Text);
    input = new TableInput(
        *this, rows, *order, *geometry, columns, selected, marked, findString, strictOrder, utf8Text);
    // The helpers received rows before they all existed, so rows gets its way back to order and
    // geometry here, ahead of any reload.
    rows.wire(*order, *geometry);
    setTabStop(true);
    // Starts from the program-wide setting; onInlineSettingChanged follows later changes to it.
    inlineComments = getInlineComments();
    geometry->updateMetrics();
    // The listeners are kept in members because observe must later remove the very objects it
    // added.
    source0Observer = newMemberListener(&rows, &TableRows::onSourceEvent);
    otherSourcesObserver = newMemberListener(&rows, &TableRows::onOtherSourceEvent);
    cellChangeListener = newMemberListener(this, &Table::onColumnChanged);
    commentSettingListener = newMemberListener(this, &Table::onInlineSettingChanged);

    createSystemColumns();
    createFilterPanel();

    vScroll = createScrollBar(true);
    hScroll = createScrollBar(false);
    // The bars report straight to input, which therefore has to exist by now.
    vScroll->addListener(newMemberListener(input, &TableInput::onVScroll));
    hScroll->addListener(newMemberListener(input, &TableInput::onHScroll));
    add(vScroll);
    add(hScroll);
    cornerButton = painter->createCornerButton();
    if (cornerButton)
        add(cornerButton);
    // Hidden at first. A click on it ends in onShowAllClicked, which asks source 0 to show all its
    // elements.
    showAllLink = new LinkLabel("Or click here to see them all.");
    showAllLink->setListener(newMemberListener(this, &Table::onShowAllClicked));
    showAllLink->setVisible(false);
    add(showAllLink);

    // This notifier outlives the table, so the destructor has to take the listener off again.
    getInlineCommentsNotifier()->addListener(commentSettingListener);
}

Table::~Table()
{
    // The find edit may outlive the table; it must not call back into it.
    setFindEdit(nullptr);
    // Timers and observers go first, so that none of them calls into a table half torn down.
    // stopListening walks the sources and columns, which must still be there.
    rows.stopTimers();
    stopListening();
    getInlineCommentsNotifier()->removeListener(commentSettingListener);
    // The rows are emptied while the order and geometry they are wired to still exist.
    rows.clear();
    delete order;
    delete input;
    delete painter;
    // Last, as the other three helpers were built on the geometry.
    delete geometry;
}

// The result travels as a bare void*, so the conversion to the right base must happen here: a
// table has several bases, and their addresses can differ. An unknown id gives null.
void* Table::cast(unsigned id)
{
    if (id == iid::Table || id == iid::Window)
        return static_cast<ITable*>(this);
    if (id == iid::TableReadout)
        return static_cast<TableReadoutHost*>(this);
    return nullptr;
}

void Table::realize(IWindow* parent)
{
    createCanvas(parent, WS_CHILD | WS_CLIPCHILDREN, 0, true, nullptr);
    // Drop registration needs a window, so a move listener or paste hooks set earlier wait until
    // now. Those set later register on their own, and the flag keeps it to one registration.
    if ((moveListener || pasteHooks) && !dropTargetRegistered)
        dropTargetRegistered = registerDropTarget(this, this);
}

// Ends whatever could still call into the table once its window is gone. The table object itself
// may live on.
void Table::destroyed()
{
    input->stopTimers();
    rows.stopTimers();
    removeTimer(order->idleListener(), nullptr);
    stopListening();
    if (dropTargetRegistered) {
        unregisterDropTarget(this);
        // Cleared so that a new realize can register the new window.
        dropTargetRegistered = false;
    }
    if (chooser) {
        if (IWindow* w = queryInterface<IWindow>(chooser, iid::Window))
            w->destroy();
        chooser = nullptr;
    }
    IWindow::destroyed();
}

void Table::sysColorsChanged()
{
    IWindow::sysColorsChanged();
    invalidate(false);
}

// A hidden table does not listen, so changes pass it by; being shown again therefore means a whole
// reload. A paused table stays as it is until setPaused(false).
void Table::showingWindow(bool shown)
{
    IWindow::showingWindow(shown);
    if (!shown) {
        stopListening();
        return;
    }
    if (paused)
        return;
    // Listening starts before the reload, so a change made meanwhile is still reported.
    startListening();
    reload();
    if (followTail && !rows.empty())
        geometry->scrollRowIntoView(int(rows.size()) - 1);
}

// The metrics are renewed before the rows are measured again. Every row is visited, so the cost
// grows with the table.
void Table::dpiChanged()
{
    geometry->updateMetrics();
    geometry->startRemeasure();
    for (int i = 0; i < int(rows.size()); ++i) {
        geometry->remeasureRow(i);
        order->updateCategory(i);
    }
    IWindow::dpiChanged();
    relayout();
}

// Sources.

ITableData* Table::source(unsigned index) { return index < sources.size() ? sources[index].get() : nullptr; }

// Translates an element of source 0 into another source's by key: source 0 names the key, the
// other source finds it. Null when that source or the element in it is missing, so callers must
// check.
void* Table::counterpart(unsigned sourceIndex, void* element)
{
    if (sourceIndex == 0 || !element)
        return element;
    ITableData* s = source(sourceIndex);
    ITableData* s0 = source(0);
    if (!s || !s0)
        return nullptr;
    // The same source may stand at several indexes (addTableData(nullptr) repeats source 0); the
    // element then serves as it is, without a lookup.
    if (s == s0)
        return element;
    return s->find(s0->keyOf(element));
}

void* Table::counterpart(ColumnEntry* entry, void* element) { return counterpart(entry->source, element); }

// Data that offers no ITableData leaves the table with no source, and the reload then runs without
// one.
void Table::setTableData(IBase* data)
{
    vector<unsigned> codes;
    // The sort chain's nodes hold references to the sources, so the order is carried across the
    // change as codes and set again on the new source.
    getSortCodes(codes);
    bool wasListening = listening;
    // Must come before the list is cleared: observe finds the sources to leave by walking that
    // list.
    stopListening();
    sources.clear();
    if (ITableData* d = queryInterface<ITableData>(data, iid::TableData))
        sources.push_back(d);
    setSortCodes(codes);
    if (wasListening)
        startListening();
    reload();
}

// Null adds source 0 once more under a new index. Columns and filters name their source by index,
// so sources are appended and existing indexes stay valid.
void Table::addTableData(IBase* data)
{
    ITableData* d = data ? queryInterface<ITableData>(data, iid::TableData) : source(0);
    if (!d)
        return;
    bool wasListening = listening;
    // Stopped and started around the change so that the walk in observe reaches the new source
    // too.
    stopListening();
    sources.push_back(d);
    // There is no reload here, unlike in setTableData; just the rows' mark is dropped.
    rows.forgetMark();
    if (wasListening)
        startListening();
}

IBase* Table::getTableData() { return source(0); }

void Table::startListening()
{
    if (!listening)
        observe(true);
}

void Table::stopListening()
{
    if (listening)
        observe(false);
}

// Adding and removing take the same walk, so sources must not change while the table listens. With
// sources A, B, A, the first A gets source0Observer, B gets otherSourcesObserver, and the second A
// is skipped.
void Table::observe(bool on)
{
    listening = on;
    // A source given twice is observed once, and source 0 only by its own
    // observer.
    for (unsigned i = 0; i < sources.size(); ++i) {
        bool seen = false;
        for (unsigned j = 0; j < i && !seen; ++j)
            seen = sources[j] == sources[i];
        if (seen)
            continue;
        EventListener* observer = i == 0 ? source0Observer.get() : otherSourcesObserver.get();
        if (on) {
            sources[i]->addObserver(observer);
        } else {
            sources[i]->removeObserver(observer);
            // A table that does not listen reloads whole when it does again.
            if (i == 0)
                sources[i]->forgetReader(rowsOwner());
        }
    }
    // Reaches the columns whose notifier is known by now; askNotifier attaches the ones that turn
    // up while listening.
    for (ColumnEntry* c : columns)
        if (c->notifier) {
            if (on)
                c->notifier->addListener(cellChangeListener);
            else
                c->notifier->removeListener(cellChangeListener);
        }
}

// Asks a column for its notifier once, even if the answer is none. If the table is not listening,
// the notifier is just stored, and the next observe(true) attaches it.
void Table::askNotifier(ColumnEntry* entry)
{
    if (entry->notifierAsked)
        return;
    entry->notifierAsked = true;
    if (entry->column)
        entry->notifier = entry->column->getNotifier();
    if (entry->notifier && listening)
        entry->notifier->addListener(cellChangeListener);
}

// Resuming catches up with a full reload and goes to the last row, whether or not followTail is
// set. If the table is hidden, just the flag changes, and showingWindow does the rest later.
void Table::setPaused(bool on)
{
    paused = on;
    if (on) {
        stopListening();
        return;
    }
    if (!isShown())
        return;
    startListening();
    reload();
    if (!rows.empty())
        geometry->scrollRowIntoView(int(rows.size()) - 1);
}

// Hooks and children.

void Table::setMenuHooks(ITableMenuHooks* hooks) { menuHooks = hooks; }

void Table::setCopyHooks(ICopyHooks* hooks) { copyHooks = hooks; }

void Table::setPasteHooks(IPasteHooks* hooks)
{
    pasteHooks = hooks;
    if (hooks && isRealized() && !strictOrder && !dropTargetRegistered)
        dropTargetRegistered = registerDropTarget(this, this);
}

void Table::setStatusLabel(IStatusText* text)
{
    status = text;
    // The flag says what colour this table last gave its label. A new label has had none, and a
    // flag left true would keep a refusal from turning it red.
    statusInRed = false;
    updateStatusText();
}

void Table::copy()
{
    if (copyHooks)
        copyToClipboard(this, copyHooks);
}

void Table::paste()
{
    if (pasteHooks)
        pasteFromClipboard(this, pasteHooks);
}

void Table::setFindBar(IWindow* bar)
{
    // The old bar leaves the children before the new one takes its place; null just removes it.
    if (findBar)
        remove(findBar);
    findBar = bar;
    if (bar)
        add(bar);
    relayout();
}

// Modes.

void Table::setTreeRows(bool on)
{
    // An unchanged mode must not cost a reload.
    if (treeRows == on)
        return;
    treeRows = on;
    reload();
}

void Table::setUtf8Text(bool on)
{
    utf8Text = on;
    invalidate(false);
}

void Table::setStrictOrder(bool on)
{
    // The position column shows exactly when the order is strict.
    columns[0]->visible = on;
    changeStrictOrder(on);
    geometry->layoutScrollBars();
    invalidate(false);
}

// The function returns true for elements to keep. The context and argument are stored as given and
// passed on at each test, so they must stay valid as long as the filter is set. Rows already
// listed stay until the next reload.
void Table::setRowFilter(RowFilterFunction function, void* context, void* argument)
{
    rowFilter = function;
    rowFilterContext = context;
    rowFilterArgument = argument;
    rows.forgetMark();
}

void Table::setFollowTail(bool on) { followTail = on; }

void Table::setVisibleRows(int count, bool fixed) { geometry->setVisibleRows(count, fixed); }

void Table::setMoveListener(EventListener* l)
{
    moveListener = l;
    changeStrictOrder(true);
    if (isRealized() && !dropTargetRegistered)
        dropTargetRegistered = registerDropTarget(this, this);
}

void Table::removeMoveListener(EventListener* l)
{
    if (moveListener.get() == l)
        moveListener = nullptr;
    changeStrictOrder(false);
}

// A listener added twice is told twice, and removeSelectionListener takes off one entry per call.
void Table::addSelectionListener(EventListener* l)
{
    if (l)
        selectionListeners.push_back(l);
}

void Table::removeSelectionListener(EventListener* l)
{
    for (unsigned i = 0; i < selectionListeners.size(); ++i)
        if (selectionListeners[i].get() == l) {
            selectionListeners.erase(selectionListeners.begin() + i);
            // Leaves at once, since the erase has shifted the later entries under the index.
            return;
        }
}

// Columns.

void Table::setColumnVisible(unsigned index, bool visible)
{
    // The index counts from the first column after the table's own. If SYS_COLUMNS_CNT is 5 and
    // there are 9 columns, index 0 means columns[5] and index 4 is out of range.
    if (index >= columns.size() - SYS_COLUMNS_CNT)
        return;
    ColumnEntry* c = columns[index + SYS_COLUMNS_CNT];
    // Entries without a column object and the last column keep their visibility. In the example
    // above the last column is index 3.
    if (!c->column || index + SYS_COLUMNS_CNT == columns.size() - 1)
        return;
    // Recorded even when the visibility does not change, so the default follows the latest call.
    c->defaultVisible = visible;
    if (c->visible == visible)
        return;
    c->visible = visible;
    if (!visible)
        input->columnHidden(index + SYS_COLUMNS_CNT);
    geometry->layoutScrollBars();
    invalidate(false);
}

void Table::setColumnVisibleByName(string const& name, bool visible)
{
    // Written as i + 1 < size to leave out the last column, which setColumnVisible refuses anyway.
    // The first match wins, and an unknown name changes nothing.
    for (unsigned i = SYS_COLUMNS_CNT; i + 1 < columns.size(); ++i)
        if (columns[i]->column && columns[i]->name == name) {
            setColumnVisible(i - SYS_COLUMNS_CNT, visible);
            return;
        }
}

bool Table::hasColumnFilter()
{
    for (unsigned i = SYS_COLUMNS_CNT; i < columns.size(); ++i)
        if (columns[i]->filter && columns[i]->filter->isHardFilter())
            return true;
    return false;
}

void Table::onColumnChanged(IEvent*)
{
    // A value changed outside its element: the order may have changed too,
    // and keys kept before the change no longer say what the column says.
    order->dropKeptKeys();
    rows.forgetMark();
    invalidate(false);
}

void Table::onInlineSettingChanged(IEvent*)
{
    // Once this table's own choice is marked as the user's, the program-wide setting no longer
    // reaches it.
    if (!inlineCommentsByUser)
        setInlineComments(getInlineComments());
}

void Table::onShowAllClicked(IEvent*)
{
    if (ITableData* s = source(0))
        s->showAll();
}

// Rows: their list and reloads are TableRows' (rows.h).

void Table::reload() { rows.reload(); }

// An element stays when the row filter and every column filter accept it; the first refusal
// decides.
bool Table::isFilteredOut(void* element)
{
    if (rowFilter && !rowFilter(element, rowFilterContext, rowFilterArgument))
        return true;
    for (FilterEntry const& f : filters) {
        // A filter tests the element of its own source. One that is missing there is filtered out,
        // even under a negated test such as "contains not".
        void* tested = counterpart(f.source, element);
        if (!tested || !f.test->matches(tested))
            return true;
    }
    return false;
}

ColumnEntry const* Table::columnEntry(unsigned col)
{
    return col < columns.size() ? columns[col].get() : nullptr;
}

TableMetrics Table::metrics() { return geometry->metrics(); }

// A copy of the moment: later changes to the table do not show in it.
TableSettings Table::settings()
{
    TableSettings out;
    out.paused = paused;
    out.commentsAvailable = commentsAvailable;
    out.inlineComments = inlineComments;
    out.moveListener = moveListener.get() != nullptr;
    out.findEdit = findEdit.get() != nullptr;
    out.utf8Text = utf8Text;
    return out;
}

TableChildren Table::children()
{
    TableChildren out;
    // A bar that does not exist leaves its entry at the defaults.
    auto read = [](ScrollBar* bar, TableBar& to) {
        if (!bar)
            return;
        to.shown = bar->isVisible();
        to.bounds = bar->getBounds();
        to.maximum = bar->getMaximum();
        to.page = bar->getPage();
    };
    read(vScroll.get(), out.vertical);
    read(hScroll.get(), out.horizontal);
    if (cornerButton) {
        out.cornerShown = cornerButton->isShown();
        out.corner = cornerButton->getBounds();
    }
    out.showAllLink = showAllLink && showAllLink->isVisible();
    return out;
}

// Invalidates a single pixel in the top right corner, enough to have the window painted without
// redrawing its content. For a width of 300 it is the pixel from 299 to 300 in the first row.
void Table::askPaint()
{
    Rect client = getClientAreaBounds();
    invalidate(Rect(client.width() - 1, 0, client.width(), 1), false);
}

// Posted, not sent, so the call returns before the slice is handled. False without a window or
// when Windows refuses the message; no slice will come then.
bool Table::postNextSlice() { return getHandle() && PostMessageW(getHandle(), kNextSlice, 0, 0); }

IWindow* Table::showAllLinkWindow() { return showAllLink.get(); }

// The find edit counts as part of the table, so typing there does not make the table look
// unfocused.
bool Table::focusShown() { return hasFocus() || findEditFocused(); }

bool Table::findEditFocused() { return findEdit && findEdit->hasFocus(); }

void Table::capturePointer(bool on)
{
    if (on)
        captureCursor();
    else
        releaseCursor();
}

bool Table::filtersReadOtherSources()
{
    for (FilterEntry const& f : filters)
        if (f.source != 0)
            return true;
    return false;
}

void Table::clampIndexes()
{
    int n = int(rows.size());
    input->clampRows(n);
}

// Selection and status.

bool Table::hasSelection() { return !selected.empty(); }

// Appends to what the caller passes in, in the selection's own order. getSelectedKeysInOrder gives
// the order of the rows.
void Table::getSelectedKeys(vector<unsigned>& keys)
{
    for (unsigned k : selected)
        keys.push_back(k);
}

bool Table::hasMarked() { return !marked.empty(); }

void Table::getMarkedKeys(vector<unsigned>& keys)
{
    for (unsigned k : marked)
        keys.push_back(k);
}

unsigned Table::getSelectedKeysInOrder(vector<unsigned>& keys)
{
    // Pending row changes are applied first, so that the walk sees the current list.
    rows.flushPending();
    ITableData* s = source(0);
    // Walks the rows, not the selection: with rows of keys 3, 5 and 7 and a selection of 7 and 3,
    // it appends 3, then 7. A selected key without a row is left out.
    if (s && !selected.empty())
        for (Row const& r : rows) {
            unsigned k = s->keyOf(r.element);
            if (selected.count(k))
                keys.push_back(k);
        }
    // The vector's whole size, so keys the caller had in it before count too.
    return keys.size();
}

void Table::notifySelection()
{
    // A listener may drop the last other reference to the table, and updateStatusText below still
    // needs it.
    Reference<Table> self = keepAlive(this);
    // Looping over a copy lets listeners add or remove themselves. One removed during the round
    // still gets this event.
    vector<Reference<EventListener>> listeners = selectionListeners;
    for (EventListener* l : listeners)
        deliverEvent(l, createEvent());
    updateStatusText();
}

// The parts appear when they say something: 3 rows of 10 with 2 selected read "3 items out of 10
// (2 selected)", and 1 of 1 with none selected reads "1 item".
string Table::formatStatusText(unsigned count, unsigned total, unsigned selectedCount)
{
    char text[128];
    int n = count == 1 ? snprintf(text, sizeof text, "1 item")
                       : snprintf(text, sizeof text, "%d items", int(count));
    // snprintf returns the length it wanted, which may exceed the buffer. Without the range test,
    // text + n could point past the end and the remaining size would wrap.
    if (total != count && n >= 0 && n < int(sizeof text))
        n += snprintf(text + n, sizeof text - n, " out of %d", int(total));
    if (selectedCount && n >= 0 && n < int(sizeof text))
        n += snprintf(text + n, sizeof text - n, " (%d selected)", int(selectedCount));
    string s(text);
    if (s.size() > kStatusTextLimit)
        s.resize(kStatusTextLimit);
    return s;
}

void Table::updateStatusText()
{
    if (!status)
        return;
    ITableData* s = source(0);
    // Without a source the total equals the row count, which drops the "out of" part.
    unsigned total = s ? s->count() : rows.size();
    string text = formatStatusText(rows.size(), total, selected.size());
    // A refusal takes precedence: the note shows just when nothing was refused.
    if (!filterRefusal.empty())
        text += "; " + filterRefusal;
    else if (!filterNote.empty())
        text += "; " + filterNote;
    status->setText(text);
    // The line's colour is its owner's but while a refusal shows.
    bool red = !filterRefusal.empty();
    // The colour is touched on a change alone, so a label that never showed a refusal keeps the
    // one its owner chose.
    if (red != statusInRed)
        status->setColor(red ? filterErrorColor() : Color());
    statusInRed = red;
}

void Table::ensureVisible(unsigned key)
{
    // A row that is due must be there to be shown, whether or not a large
    // table's refresh could still wait.
    if (rows.due())
        rows.refresh();
    // Sorting moves rows, so it has to come before the key is turned into an index. A key without
    // a row leaves the view where it is.
    sortIfNeeded();
    int row = rowOfKey(key);
    if (row >= 0)
        geometry->scrollRowIntoView(row);
}

// Preferred size.

Point Table::computeSize(int width, int height) { return geometry->preferredSize(width, height); }

void Table::layout() { geometry->layout(); }

unsigned Table::keyAt(Point const& p, bool)
{
    // A sort still due would move another row under the point, so it is done before the point is
    // matched to a row.
    sortIfNeeded();
    return keyOfRow(geometry->rowAtPoint(p, false));
}
