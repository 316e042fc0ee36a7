// The table object: construction, data sources, rows and their heights,
// element events, the status text, the preferred size and listening.
#include "qaw/table/table.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "core/enum.h"
#include "core/pointerset.h"
#include "core/timer.h"
#include "qaw/gdi/dpi.h"
#include "qaw/ole/ole.h"
#include "qaw/table/geometry.h"
#include "qaw/table/input.h"
#include "qaw/table/order.h"
#include "qaw/table/paint.h"
#include "qaw/widget/label.h"
#include "qaw/widget/scrollbar.h"
#include "core/provider.h"

// The program-wide inline-comment setting.

namespace {

// Milliseconds a reload may wait for a paint while events keep coming.
constexpr uint64_t kReloadEvery = 250;
// Milliseconds a refresh must have cost before the next may wait (mayWait),
// and how often a large table that the source is still filling refreshes.
constexpr uint64_t kWaitFloor = 2;
constexpr uint64_t kFillingEvery = 40;
constexpr size_t kLargeTable = 1000;
// Placing an element by the rows' index costs about as much as passing
// this many rows: a batch of more elements for its rows is merged in one
// pass.
constexpr size_t kRowsPerLookup = 32;
// New rows a sorted table takes in one refresh while the source is still
// filling it, at least: the rest follows in refreshes of their own, each
// after the messages that came meanwhile. A device streams a table under a
// credit of about a millisecond of its sending and stops when the program's
// top-up is late: a refresh of tens of thousands of rows at once stopped it
// for as long. At least an eighth of the rows a slice, so that a very large
// table is not merged into too many times.
constexpr size_t kFillingSlice = 4096;

bool inlineCommentsSetting = false;

Notifier& inlineCommentsNotifier()
{
    static Notifier* notifier = [] {
        Notifier* n = new Notifier;
        n->addRef();
        return n;
    }();
    return *notifier;
}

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
    input = new TableInput(*this);
    painter = new TablePainter(*this);
    geometry = new TableGeometry(*this);
    order = new TableOrder(*this);
    setTabStop(true);
    inlineComments = getInlineComments();
    geometry->updateMetrics();
    source0Observer = newMemberListener(this, &Table::onSourceEvent);
    otherSourcesObserver = newMemberListener(this, &Table::onOtherSourceEvent);
    catchUpListener = newMemberListener(this, &Table::onCatchUp);
    cellChangeListener = newMemberListener(this, &Table::onColumnChanged);
    commentSettingListener = newMemberListener(this, &Table::onInlineSettingChanged);

    createSystemColumns();
    createFilterPanel();

    vScroll = createScrollBar(true);
    hScroll = createScrollBar(false);
    vScroll->addListener(newMemberListener(input, &TableInput::onVScroll));
    hScroll->addListener(newMemberListener(input, &TableInput::onHScroll));
    add(vScroll);
    add(hScroll);
    cornerButton = painter->createCornerButton();
    if (cornerButton)
        add(cornerButton);
    showAllLink = new LinkLabel("Or click here to see them all.");
    showAllLink->setListener(newMemberListener(this, &Table::onShowAllClicked));
    showAllLink->setVisible(false);
    add(showAllLink);

    getInlineCommentsNotifier()->addListener(commentSettingListener);
}

Table::~Table()
{
    // The find edit may outlive the table; it must not call back into it.
    setFindEdit(nullptr);
    removeTimer(catchUpListener, nullptr);
    stopListening();
    getInlineCommentsNotifier()->removeListener(commentSettingListener);
    for (Row& r : rows)
        order->releasePath(r.path);
    rows.clear();
    delete order;
    delete input;
    delete painter;
    delete geometry;
}

void* Table::cast(unsigned id)
{
    if (id == iid::Table || id == iid::Window)
        return static_cast<ITable*>(this);
    return nullptr;
}

void Table::realize(IWindow* parent)
{
    createCanvas(parent, WS_CHILD | WS_CLIPCHILDREN, 0, true, nullptr);
    if ((moveListener || pasteHooks) && !dropTargetRegistered)
        dropTargetRegistered = registerDropTarget(this, this);
}

void Table::destroyed()
{
    input->stopTimers();
    removeTimer(catchUpListener, nullptr);
    removeTimer(order->idleListener(), nullptr);
    stopListening();
    if (dropTargetRegistered) {
        unregisterDropTarget(this);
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

void Table::showingWindow(bool shown)
{
    IWindow::showingWindow(shown);
    if (!shown) {
        stopListening();
        return;
    }
    if (paused)
        return;
    startListening();
    reload();
    if (followTail && !rows.empty())
        geometry->scrollRowIntoView(int(rows.size()) - 1);
}

void Table::dpiChanged()
{
    geometry->updateMetrics();
    geometry->measureAll();
    IWindow::dpiChanged();
    relayout();
}

// Sources.

ITableData* Table::source(unsigned index) { return index < sources.size() ? sources[index].get() : nullptr; }

void* Table::counterpart(unsigned sourceIndex, void* element)
{
    if (sourceIndex == 0 || !element)
        return element;
    ITableData* s = source(sourceIndex);
    ITableData* s0 = source(0);
    if (!s || !s0)
        return nullptr;
    if (s == s0)
        return element;
    return s->find(s0->keyOf(element));
}

void* Table::counterpart(ColumnEntry* entry, void* element) { return counterpart(entry->source, element); }

void Table::setTableData(IBase* data)
{
    vector<unsigned> codes;
    getSortCodes(codes);
    bool wasListening = listening;
    stopListening();
    sources.clear();
    if (ITableData* d = queryInterface<ITableData>(data, iid::TableData))
        sources.push_back(d);
    setSortCodes(codes);
    if (wasListening)
        startListening();
    reload();
}

void Table::addTableData(IBase* data)
{
    ITableData* d = data ? queryInterface<ITableData>(data, iid::TableData) : source(0);
    if (!d)
        return;
    bool wasListening = listening;
    stopListening();
    sources.push_back(d);
    growthKnown = false;
    if (wasListening)
        startListening();
}

IBase* Table::getTableData() { return source(0); }

void Table::takeMark(uint64_t mark)
{
    growthMark = mark;
    if (ITableData* s = source(0))
        if (listening)
            s->readFrom(this, mark);
}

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
                sources[i]->forgetReader(this);
        }
    }
    for (ColumnEntry* c : columns)
        if (c->notifier) {
            if (on)
                c->notifier->addListener(cellChangeListener);
            else
                c->notifier->removeListener(cellChangeListener);
        }
}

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
    columns[0]->visible = on;
    changeStrictOrder(on);
    geometry->layoutScrollBars();
    invalidate(false);
}

void Table::setRowFilter(RowFilterFunction function, void* context, void* argument)
{
    rowFilter = function;
    rowFilterContext = context;
    rowFilterArgument = argument;
    growthKnown = false;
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
            return;
        }
}

// Columns.

void Table::setColumnVisible(unsigned index, bool visible)
{
    if (index >= columns.size() - SYS_COLUMNS_CNT)
        return;
    ColumnEntry* c = columns[index + SYS_COLUMNS_CNT];
    if (!c->column || index + SYS_COLUMNS_CNT == columns.size() - 1)
        return;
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
    growthKnown = false;
    invalidate(false);
}

void Table::onInlineSettingChanged(IEvent*)
{
    if (!inlineCommentsByUser)
        setInlineComments(getInlineComments());
}

void Table::onShowAllClicked(IEvent*)
{
    if (ITableData* s = source(0))
        s->showAll();
}

// Rows.

bool Table::isFilteredOut(void* element)
{
    if (rowFilter && !rowFilter(element, rowFilterContext, rowFilterArgument))
        return true;
    for (FilterEntry const& f : filters) {
        void* tested = counterpart(f.source, element);
        if (!tested || !f.test->matches(tested))
            return true;
    }
    return false;
}

Row Table::rowAt(int row) { return row >= 0 && unsigned(row) < rows.size() ? rows[row] : Row(); }

ColumnEntry const* Table::columnEntry(unsigned col)
{
    return col < columns.size() ? columns[col].get() : nullptr;
}

TableMetrics Table::metrics() { return geometry->metrics(); }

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

int Table::rowOfKey(unsigned key)
{
    ITableData* s = source(0);
    if (!s)
        return kNoRow;
    // A live element is found by its address, without asking the source
    // for every row's key; only a removed one needs the keys.
    if (void* element = s->find(key)) {
        size_t at = rows.indexOf(element);
        return at == rows.npos ? kNoRow : int(at);
    }
    for (unsigned i = 0; i < rows.size(); ++i)
        if (s->keyOf(rows[i].element) == key)
            return int(i);
    return kNoRow;
}

unsigned Table::keyOfRow(int row)
{
    ITableData* s = source(0);
    if (!s || row < 0 || row >= int(rows.size()))
        return kNoKey;
    return s->keyOf(rows[row].element);
}

void Table::reload()
{
    uint64_t started = timerNow();
    reloadPending = false;
    sliceLeft = false;
    slicesUnpainted = false;
    bool tailShown = followTail && !rows.empty() && geometry->isRowVisible(int(rows.size()) - 1);
    unsigned oldCount = rows.size();
    // Only hierarchical rows hold paths.
    if (order->holdsPaths())
        for (Row& r : rows)
            order->releasePath(r.path);
    rows.clear();
    order->dropKeptKeys();
    geometry->forgetRows();
    growthKnown = false;
    if (ITableData* s = source(0)) {
        takeMark(s->getGrowthMark());
        growthKnown = true;
        growthWalked = 0;
        Reference<IElementIterator> it = s->createIterator();
        // A source that never ends its walk is cut at the number of elements
        // it claims, plus one for an element added while walking.
        unsigned limit = s->count() + 1;
        // Rows are made by the thousand and cut back to those kept at the
        // end: push_back asks the heap for the block's size every time.
        unsigned kept = 0;
        while (void* element = it ? it->next() : nullptr) {
            if (growthWalked == limit) {
                growthKnown = false;
                break;
            }
            ++growthWalked;
            if (isFilteredOut(element))
                continue;
            if (kept == rows.size())
                rows.resize(2 * kept + 1024);
            Row& r = rows[kept];
            r.element = element;
            r.path = treeRows ? order->acquirePath(element) : nullptr;
            geometry->updateRowHeight(int(kept++));
        }
        rows.resize(kept);
    }
    order->markPathsStale();
    if (order->isSorted()) {
        order->markUnsorted();
        order->sortRows();
    } else {
        // Rows in the source's order take their new elements one by one.
        rows.makeBlocks();
        if (order->categoriesShown())
            order->updateCategories();
    }
    finishReload(started, oldCount, tailShown);
}

void Table::finishReload(uint64_t started, unsigned oldCount, bool tailShown, bool rowsSeen)
{
    clampIndexes();
    if (rowsSeen) {
        invalidate(false);
        if (rows.size() != oldCount)
            geometry->layoutScrollBars();
        if (tailShown && !rows.empty())
            geometry->scrollRowIntoView(int(rows.size()) - 1);
    } else {
        vScroll->setRange(0, geometry->rowsHeight() - 1, geometry->visibleHeight());
    }
    updateStatusText();
    lastReloadAt = timerNow();
    lastReloadCost = lastReloadAt - started;
}

bool Table::applyChanges()
{
    ITableData* s = source(0);
    if (!s || !growthKnown || treeRows)
        return false;
    bool sorted = order->isSorted();
    if (sorted && order->unsorted())
        return false;
    // Other sources change without telling source 0's journal.
    for (SortNode const* node = order->chain(); node; node = node->next)
        if (node->columnSource)
            return false;
    for (FilterEntry const& f : filters)
        if (f.source != 0)
            return false;
    vector<ElementChange> changes;
    if (!s->changesSince(growthMark, changes))
        return false;

    PointerSet drop;  // rows that go: removed elements and those to place anew
    vector<void*> fresh;
    vector<void*> gone;  // the removed ones in drop
    int64_t net = 0;
    bool grown = true;
    for (ElementChange const& c : changes)
        grown = grown && c.kind == IEnumEvent::Added;
    size_t taken = changes.size();
    if (grown) {
        // Only additions, each of a new key (a second one would have its
        // replacement's removal before it): the elements are the changes'.
        // Marks count changes (tabledata.h): a slice ends at its own.
        size_t slice = fillingSlice();
        if (sorted && taken > slice && growthWalked + taken < s->count())
            taken = slice;
        for (size_t i = 0; i < taken; ++i)
            fresh.push_back(changes[i].element);
        net = int64_t(fresh.size());
    } else {
        // The keys touched, each once, with the kind of its first change: a
        // key first added had no element when the rows were taken.
        vector<ElementChange> firsts(changes);
        std::stable_sort(firsts.begin(), firsts.end(),
            [](ElementChange const& a, ElementChange const& b) { return a.key < b.key; });
        for (size_t i = 0; i < firsts.size(); ++i) {
            if (i > 0 && firsts[i].key == firsts[i - 1].key)
                continue;
            void* now = s->find(firsts[i].key);
            net += (now ? 1 : 0) - (firsts[i].kind != IEnumEvent::Added ? 1 : 0);
            if (now && drop.insert(now))
                fresh.push_back(now);
        }
        for (ElementChange const& c : changes)
            if (c.kind == IEnumEvent::Removed && drop.insert(c.element))
                gone.push_back(c.element);
    }
    // The same cut as a whole walk's, so that both give the same rows.
    if (int64_t(growthWalked) + net > int64_t(s->count()) + 1)
        return false;

    uint64_t started = timerNow();
    reloadPending = false;
    sliceLeft = false;
    bool tailShown = followTail && !rows.empty() && geometry->isRowVisible(int(rows.size()) - 1);
    bool barShown = vScroll && vScroll->isVisible();
    unsigned oldCount = rows.size();
    uint64_t since = growthMark;
    takeMark(taken < changes.size() ? since + taken : s->getGrowthMark());
    growthWalked = uint64_t(int64_t(growthWalked) + net);

    // The rows that stay keep their order and their measures.
    int firstChanged = kNoRow;
    if (!sorted && uint64_t(drop.size()) * kRowsPerLookup <= rows.size()) {
        // A few rows in the source's order go one by one, each found by
        // the rows' index (addresses only: a removed element may be gone).
        rows.makeBlocks();
        for (vector<void*> const* list : {&fresh, &gone})
            for (void* element : *list) {
                size_t at = rows.indexOf(element);
                if (at == rows.npos)
                    continue;
                Row const& r = rows[at];
                geometry->rowGone(r);
                if (firstChanged == kNoRow || int(at) < firstChanged)
                    firstChanged = int(at);
                rows.eraseAt(at);
            }
    } else {
        size_t kept = drop.empty() ? rows.size() : 0;
        for (size_t i = kept; i < rows.size(); ++i) {
            Row const& r = rows[i];
            if (drop.contains(r.element)) {
                geometry->rowGone(r);
                if (firstChanged == kNoRow)
                    firstChanged = int(kept);
                continue;
            }
            rows[kept++] = r;
        }
        rows.resize(kept);
    }
    int firstNew = sorted ? mergeRows(fresh, since) : placeInSourceOrder(fresh);
    if (firstNew == kNoPoint) {
        // The source walked other elements than its changes tell.
        reload();
        return true;
    }
    if (firstNew != kNoRow && (firstChanged == kNoRow || firstNew < firstChanged))
        firstChanged = firstNew;
    if (firstChanged != kNoRow)
        geometry->rowsChangedFrom(firstChanged);
    // Without headers every row's is 0 already.
    if (order->categoriesShown())
        order->updateCategories();
    // Removed keys leave the selection, as their removal events take them.
    bool selectionChanged = false;
    for (ElementChange const& c : changes)
        if (c.kind == IEnumEvent::Removed)
            selectionChanged = (selected.erase(c.key) + marked.erase(c.key) > 0) || selectionChanged;
    // Rows that all changed below the view leave its picture as it was (a
    // category header may change anywhere; an empty table shows a notice):
    // only the scroll bar's range grows, and the paint that ran this draws
    // no more than it was asked to.
    int bottom = geometry->rowAtOffset(geometry->getScrollY() + geometry->visibleHeight(), nullptr);
    bool grownBelow =
        barShown && !tailShown && !order->showsCategories() && oldCount > 0 && rows.size() >= oldCount;
    bool unseen = grownBelow && (firstChanged == kNoRow || (bottom != kNoRow && firstChanged > bottom));
    // A slice with more to come leaves the view to the last slice's paint:
    // a paint costs as much as a slice.
    bool cut = taken < changes.size();
    if (cut && grownBelow && !unseen) {
        slicesUnpainted = true;
        unseen = true;
    } else if (!cut && slicesUnpainted) {
        slicesUnpainted = false;
        unseen = false;
    }
    finishReload(started, oldCount, tailShown, !unseen);
    if (selectionChanged)
        notifySelection();
    if (cut) {
        // The next slice follows the messages that came meanwhile (the
        // device's); the paint comes when the queue is empty.
        reloadPending = true;
        sliceLeft = getHandle() && PostMessageW(getHandle(), kNextSlice, 0, 0);
        if (!sliceLeft)
            askPaint();
    }
    return true;
}

vector<Row> Table::measuredRows(vector<void*> const& elements)
{
    // Made in the rows' place, so that they are measured as rows; then
    // given back.
    vector<Row> made;
    made.swap(rows);
    rows.reserve(elements.size());
    for (size_t i = 0; i < elements.size(); ++i) {
        // New elements lie all over memory: the reads of a few rows ahead
        // wait for memory together.
        if (i + 8 < elements.size())
            __builtin_prefetch(elements[i + 8]);
        Row r;
        r.element = elements[i];
        rows.push_back(r);
        geometry->updateRowHeight(int(rows.size()) - 1);
    }
    made.swap(rows);
    return made;
}

void Table::spliceRows(vector<Row> const& fresh, vector<unsigned> const& before)
{
    // Row j goes in before kept row before[j] (ascending), the merge running
    // from the end in place. A table that a device fills in thousands of
    // batches copies its rows a few times, not at each batch.
    unsigned kept = rows.size(), count = fresh.size();
    rows.reserveGrowing(kept + count);
    rows.insert(rows.end(), fresh.begin(), fresh.end());
    Row* r = rows.data();
    for (unsigned j = count, i = kept, k = kept + count; j-- > 0;) {
        unsigned run = i - before[j];
        k -= run;
        i -= run;
        memmove(r + k, r + i, run * sizeof(Row));
        r[--k] = fresh[j];
    }
}

int Table::mergeRows(vector<void*> const& elements, uint64_t since)
{
    vector<void*> shown;
    for (void* element : elements)
        if (!isFilteredOut(element))
            shown.push_back(element);
    vector<Row> fresh = measuredRows(shown);
    // Sorted by the kept keys, else on their own, as rows, the kept keys
    // then being the batch's.
    bool keyed = order->sortFreshRows(fresh, since);
    if (!keyed)
        order->sortAside(fresh);
    TableOrder& o = *order;
    auto less = [&](Row const& a, Row const& b) { return keyed ? o.compareKept(a, b) < 0 : o.rowLess(a, b); };
    // Each new row goes before the first kept row it sorts before, as the
    // whole sort would put it.
    unsigned kept = rows.size(), count = fresh.size();
    vector<unsigned> before(count);
    for (unsigned j = 0, lo = 0; j < count; ++j) {
        // Galloping from the last place: a batch often lands in a few runs
        // (new names after the old ones) where the next place is at hand.
        unsigned hi = kept;
        for (unsigned step = 1; lo + step - 1 < kept; step *= 2) {
            unsigned probe = lo + step - 1;
            if (less(fresh[j], rows[probe])) {
                hi = probe;
                break;
            }
            lo = probe + 1;
        }
        while (lo < hi) {
            unsigned mid = lo + (hi - lo) / 2;
            if (less(fresh[j], rows[mid]))
                hi = mid;
            else
                lo = mid + 1;
        }
        before[j] = lo;
    }
    spliceRows(fresh, before);
    order->sortUsed();
    return count ? int(before[0]) : kNoRow;
}

namespace {

// An element to place in the source's order: the first element after it
// that keeps its row (its anchor; null: the end) and how far before it the
// element stands.
struct Place {
    void* element;
    void* anchor;
    unsigned distance;
    bool known;
};

bool byElement(Place const* a, Place const* b) { return a->element < b->element; }

}  // namespace

int Table::placeInSourceOrder(vector<void*> const& elements)
{
    // The kept rows are in the source's order. Each element goes before its
    // anchor, found by following the source's next keys from it; elements
    // before one anchor go in the order of their distance to it. Elements met
    // on the way that neither are placed nor keep a row were filtered out
    // before and still are. The kept rows are read once, to find the
    // anchors' places; the source is never walked whole.
    ITableData* s = source(0);
    vector<Place> places;
    places.reserve(elements.size());
    for (void* element : elements)
        places.push_back(Place {element, nullptr, 0, false});
    vector<Place*> sorted;
    for (Place& p : places)
        sorted.push_back(&p);
    std::sort(sorted.begin(), sorted.end(), byElement);
    auto placeOf = [&](void* element) -> Place* {
        Place probe {element, nullptr, 0, false};
        auto it = std::lower_bound(sorted.begin(), sorted.end(), &probe, byElement);
        return it != sorted.end() && (*it)->element == element ? *it : nullptr;
    };
    // The same bound as a whole walk's: a source whose next keys run in a
    // circle cannot hold the table.
    unsigned budget = s->count() + 1;
    vector<Place*> path;
    for (Place& p : places) {
        if (p.known)
            continue;
        path.clear();
        path.push_back(&p);
        void* at = p.element;
        void* anchor = nullptr;
        unsigned distance = 0;
        for (;;) {
            unsigned key = s->nextKey(at);
            void* next = key == kNoKey ? nullptr : s->find(key);
            if (!next)
                break;
            if (budget-- == 0)
                return kNoPoint;
            if (Place* q = placeOf(next)) {
                if (q->known) {
                    anchor = q->anchor;
                    distance = q->distance;
                    break;
                }
                path.push_back(q);
            } else if (!isFilteredOut(next)) {
                anchor = next;
                break;
            }
            at = next;
        }
        for (size_t i = path.size(); i-- > 0;) {
            path[i]->anchor = anchor;
            path[i]->distance = ++distance;
            path[i]->known = true;
        }
    }
    // A few elements among many rows find their anchors through the rows'
    // index and go in one by one, each moving one block of rows; a batch
    // about as large as the rows finds them in one pass and goes in with
    // one merge.
    bool oneByOne = uint64_t(places.size()) * kRowsPerLookup <= rows.size();
    if (oneByOne)
        rows.makeBlocks();
    vector<std::pair<void*, unsigned>> anchorRows;
    if (!oneByOne) {
        PointerSet anchors;
        for (Place const& p : places)
            anchors.insert(p.anchor);
        // Elements that go at the end (a table the source fills) need no
        // pass; the pass ends at the last anchor.
        for (unsigned i = 0; i < rows.size() && anchorRows.size() < anchors.size(); ++i)
            if (anchors.contains(rows[i].element))
                anchorRows.push_back(std::pair<void*, unsigned>(rows[i].element, i));
        std::sort(anchorRows.begin(), anchorRows.end());
    }
    auto rowOfAnchor = [&](void* anchor) -> size_t {
        if (oneByOne)
            return rows.indexOf(anchor);
        auto it =
            std::lower_bound(anchorRows.begin(), anchorRows.end(), std::pair<void*, unsigned>(anchor, 0));
        return it == anchorRows.end() || it->first != anchor ? rows.npos : it->second;
    };
    struct Slot {
        unsigned before;
        unsigned distance;
        void* element;
        bool operator<(Slot const& o) const
        {
            return before != o.before ? before < o.before : distance > o.distance;
        }
    };
    vector<Slot> slots;
    for (Place const& p : places) {
        if (isFilteredOut(p.element))
            continue;
        unsigned before = rows.size();
        if (p.anchor) {
            size_t at = rowOfAnchor(p.anchor);
            if (at == rows.npos)
                return kNoPoint;
            before = unsigned(at);
        }
        slots.push_back(Slot {before, p.distance, p.element});
    }
    std::sort(slots.begin(), slots.end());
    if (oneByOne) {
        // From the last: the places before it stay where they were.
        for (size_t i = slots.size(); i-- > 0;) {
            Row r;
            r.element = slots[i].element;
            rows.insertAt(slots[i].before, r);
            geometry->updateRowHeight(int(slots[i].before));
        }
    } else {
        vector<void*> shown;
        vector<unsigned> before;
        for (Slot const& slot : slots) {
            shown.push_back(slot.element);
            before.push_back(slot.before);
        }
        spliceRows(measuredRows(shown), before);
    }
    return slots.empty() ? kNoRow : int(slots[0].before);
}

void Table::refreshRows()
{
    if (!applyChanges())
        reload();
}

void Table::flushPendingReload()
{
    if (reloadPending && !mayWait())
        refreshRows();
}

size_t Table::fillingSlice() const { return std::max(kFillingSlice, rows.size() / 8); }

bool Table::mayWait()
{
    // Rows whose elements only came or changed in place all still exist:
    // they may stay as they are for a while. A device that changes a table
    // without pause then costs at most a fifth of the time in refreshes
    // (a cheap refresh never waits), and one that streams in a large table
    // a refresh every kFillingEvery while the table is not yet full, however
    // often the table paints.
    // The rest of a sliced refresh comes with its message.
    if (sliceLeft)
        return true;
    if (!growthKnown)
        return false;
    ITableData* s = source(0);
    ChangeCount count;
    if (!s || !s->countChangesSince(growthMark, count) || count.removed)
        return false;
    int64_t walked = int64_t(growthWalked + count.added);
    uint64_t every = lastReloadCost >= kWaitFloor ? 4 * lastReloadCost : 0;
    if (rows.size() >= kLargeTable && walked < int64_t(s->count())) {
        filling = true;
        // A slice's worth is taken at once, while the device still sends:
        // what waits past its last batch is merged while the user waits.
        if (uint64_t(walked) - growthWalked >= fillingSlice())
            return false;
        if (every < kFillingEvery)
            every = kFillingEvery;
    } else if (filling) {
        // The changes complete a table that was filling: its last rows show
        // now, not a few refreshes' cost later.
        filling = false;
        return false;
    }
    uint64_t waited = timerNow() - lastReloadAt;
    if (waited >= every)
        return false;
    // Then a paint runs it.
    if (!hasTimer(catchUpListener, nullptr))
        addTimer(unsigned(every - waited), catchUpListener, nullptr, false);
    return true;
}

void Table::onCatchUp(IEvent*)
{
    if (reloadPending)
        askPaint();
}

void Table::askPaint()
{
    Rect client = getClientAreaBounds();
    invalidate(Rect(client.width() - 1, 0, client.width(), 1), false);
}

void Table::clampIndexes()
{
    int n = int(rows.size());
    input->clampRows(n);
}

void Table::removeRow(int row)
{
    if (row < 0 || row >= int(rows.size()))
        return;
    Row& r = rows[row];
    geometry->rowGone(r);
    order->releasePath(r.path);
    rows.erase(rows.begin() + row);
    geometry->rowsChangedFrom(row);
    if (row < int(rows.size()))
        order->updateCategory(row);
    clampIndexes();
    invalidate(false);
}

void Table::insertRow(void* element)
{
    Row r;
    r.element = element;
    r.path = treeRows ? order->acquirePath(element) : nullptr;
    int at = order->insertPosition(r);
    if (at < 0 || at > int(rows.size()))
        at = int(rows.size());
    rows.insert(rows.begin() + at, r);
    geometry->rowsChangedFrom(at);
    geometry->updateRowHeight(at);
    order->updateCategory(at);
    if (at + 1 < int(rows.size()))
        order->updateCategory(at + 1);
    invalidate(false);
}

// Element events.

void Table::onSourceEvent(IEvent* event)
{
    ITableData* s = source(0);
    if (!s || !event)
        return;
    Reference<Table> self = keepAlive(this);
    IEnumEvent* e = static_cast<IEnumEvent*>(event);
    unsigned kind = e->getType();
    unsigned key = e->getIndex();
    setDeviceFiltersOnly(!s->getNotice(nullptr).empty());
    // A large shown table takes single events as it takes batches: all at
    // once, from the source's changes, when it next paints or is read.
    if (kind < IEnumEvent::Reloaded && !reloadPending && coalescesEvents()) {
        reloadPending = true;
        askPaint();
    }
    bool tailShown =
        followTail && !reloadPending && !rows.empty() && geometry->isRowVisible(int(rows.size()) - 1);
    unsigned oldCount = rows.size();
    int oldTotal = geometry->rowsHeight();

    if (kind == IEnumEvent::Reloaded || kind == IEnumEvent::StateChanged) {
        // Batches arrive as whole reloads: an open table rebuilds its rows
        // once, before the next paint, however many batches came in between.
        if (isRealized() && isShown()) {
            // A pixel brings the paint that runs the reload, and the reload
            // invalidates what it changes; one is enough for every batch
            // until then. The top right one: rows that come in below the
            // view change only the scroll bar beneath it, and the paint's
            // buffer is the narrow box around both. A state change may
            // change the notice.
            if (kind == IEnumEvent::StateChanged)
                invalidate(false);
            else if (!reloadPending || (filling && fillsTable(s)))
                askPaint();
            reloadPending = true;
            // A long load shows its rows as they come: at most a fifth of
            // the time goes to reloading, and never more often than 4 a second.
            uint64_t waited = timerNow() - lastReloadAt;
            if (waited >= kReloadEvery && waited >= 4 * lastReloadCost) {
                refreshRows();
                update();
            }
        } else {
            refreshRows();
        }
        return;
    }
    // The rows stand for one state of the source while it can tell what it
    // did since their mark (changesSince tells every change or nothing): a
    // due refresh takes this event from its changes, and rows that take it
    // now keep their mark when it is all the source did since.
    bool follow = !reloadPending && growthKnown;
    if (!reloadPending)
        growthKnown = false;
    if (kind == IEnumEvent::Removed) {
        if (!reloadPending)
            removeRow(rowOfKey(key));
        bool wasSelected = selected.erase(key) > 0;
        bool wasMarked = marked.erase(key) > 0;
        if (wasSelected || wasMarked)
            notifySelection();
    } else if (!reloadPending) {
        void* element = s->find(key);
        if (!element)
            return;
        int row = rowOfKey(key);
        if (kind == IEnumEvent::Moved) {
            if (isFilteredOut(element))
                return;
            if (row >= 0)
                removeRow(row);
            insertRow(element);
        } else if (row < 0) {
            if (!isFilteredOut(element))
                insertRow(element);
        } else if (isFilteredOut(element)) {
            removeRow(row);
        } else {
            rows.setElement(row, element);
            if (treeRows) {
                PathNode* path = order->acquirePath(element);
                if (path != rows[row].path) {
                    order->markPathsStale();
                    order->markUnsorted();
                }
                order->releasePath(rows[row].path);
                rows[row].path = path;
            }
            if (!order->unsorted() && order->isSorted()) {
                Row moved = rows[row];
                rows.erase(rows.begin() + row);
                int at = order->insertPosition(moved);
                rows.insert(rows.begin() + at, moved);
                if (at != row) {
                    geometry->setCategoryHeight(rows[at], 0);
                    if (row < int(rows.size()))
                        order->updateCategory(row);
                    if (row + 1 < int(rows.size()))
                        order->updateCategory(row + 1);
                    geometry->resetScrollCache();
                    row = at;
                }
            }
            geometry->updateRowHeight(row);
            order->updateCategory(row);
            if (row + 1 < int(rows.size()))
                order->updateCategory(row + 1);
            invalidate(false);
        }
    }
    if (follow)
        followMark(key);
    // A changed row may have grown or shrunk by a line.
    if (rows.size() != oldCount || geometry->rowsHeight() != oldTotal)
        geometry->layoutScrollBars();
    if (tailShown && !rows.empty())
        geometry->scrollRowIntoView(int(rows.size()) - 1);
    if (!reloadPending)
        updateStatusText();
}

// Whether the changes since the rows' mark bring them up to the count the
// source announced. A refresh held back while the table filled waits for a
// paint that its first batch asked for and may already have had: the batch
// that completes the table asks again, or its rows would show only when the
// catch-up timer fires. Marks count changes (tabledata.h), so this reads no
// change; a removal among them only brings an early paint, which waits again.
bool Table::fillsTable(ITableData* s)
{
    uint64_t mark = s->getGrowthMark();
    return growthKnown && mark >> 32 == growthMark >> 32 && mark >= growthMark &&
        growthWalked + (mark - growthMark) >= s->count();
}

bool Table::coalescesEvents()
{
    ChangeCount count;
    return isRealized() && isShown() && growthKnown && rows.size() >= kLargeTable &&
        source(0)->countChangesSince(growthMark, count);
}

void Table::followMark(unsigned key)
{
    ITableData* s = source(0);
    vector<ElementChange> changes;
    if (!s->changesSince(growthMark, changes) || changes.empty())
        return;
    for (ElementChange const& c : changes)
        if (c.key != key)
            return;
    growthKnown = true;
    takeMark(s->getGrowthMark());
    // As a whole walk counts it: an element that came adds one, one that
    // went takes one away.
    bool before = changes[0].kind != IEnumEvent::Added;
    bool now = s->find(key) != nullptr;
    int64_t walked = int64_t(growthWalked) + (now ? 1 : 0) - (before ? 1 : 0);
    growthWalked = walked < 0 ? 0 : uint64_t(walked);
}

void Table::onOtherSourceEvent(IEvent* event)
{
    growthKnown = false;
    if (!event || !order->isSorted())
        return;
    IEnumEvent* e = static_cast<IEnumEvent*>(event);
    unsigned kind = e->getType();
    if (kind >= IEnumEvent::Reloaded) {
        order->markUnsorted();
    } else if (!reloadPending && !order->unsorted()) {
        int row = rowOfKey(e->getIndex());
        if (row >= 0) {
            Row moved = rows[row];
            rows.erase(rows.begin() + row);
            int at = order->insertPosition(moved);
            rows.insert(rows.begin() + at, moved);
            if (at != row) {
                geometry->resetScrollCache();
                order->updateCategories();
            }
        }
    }
    invalidate(false);
}

// Selection and status.

bool Table::hasSelection() { return !selected.empty(); }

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
    flushPendingReload();
    ITableData* s = source(0);
    if (s && !selected.empty())
        for (Row const& r : rows) {
            unsigned k = s->keyOf(r.element);
            if (selected.count(k))
                keys.push_back(k);
        }
    return keys.size();
}

void Table::notifySelection()
{
    Reference<Table> self = keepAlive(this);
    vector<Reference<EventListener>> listeners = selectionListeners;
    for (EventListener* l : listeners)
        deliverEvent(l, createEvent());
    updateStatusText();
}

string Table::formatStatusText(unsigned count, unsigned total, unsigned selectedCount)
{
    char text[128];
    int n = count == 1 ? snprintf(text, sizeof text, "1 item")
                       : snprintf(text, sizeof text, "%d items", int(count));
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
    unsigned total = s ? s->count() : rows.size();
    status->setText(formatStatusText(rows.size(), total, selected.size()));
}

void Table::ensureVisible(unsigned key)
{
    // A row that is due must be there to be shown, whether or not a large
    // table's refresh could still wait.
    if (reloadPending)
        refreshRows();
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
    sortIfNeeded();
    return keyOfRow(geometry->rowAtPoint(p, false));
}
