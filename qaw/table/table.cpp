// The table object: construction, data sources, rows and their heights,
// element events, the status text, the preferred size and listening.
#include "qaw/table/table.h"

#include <stdio.h>

#include "core/enum.h"
#include "core/timer.h"
#include "qaw/gdi/dpi.h"
#include "qaw/ole/ole.h"
#include "qaw/widget/label.h"
#include "qaw/widget/scrollbar.h"
#include "qaw/window/provider.h"

// The program-wide inline-comment setting.

namespace {

// Milliseconds a reload may wait for a paint while events keep coming.
constexpr uint64_t kReloadEvery = 250;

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

// Heights are kept in 16 bits: a source that reports thousands of extra
// lines gets a tall row, not a wrapped one.
uint16_t clampHeight(long long height)
{
    return static_cast<uint16_t>(height < 0 ? 0 : height > 0xFFFF ? 0xFFFF : height);
}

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
    setTabStop(true);
    inlineComments = getInlineComments();
    updateMetrics();
    source0Observer = newMemberListener(this, &Table::onSourceEvent);
    otherSourcesObserver = newMemberListener(this, &Table::onOtherSourceEvent);
    cellChangeListener = newMemberListener(this, &Table::onColumnChanged);
    commentSettingListener = newMemberListener(this, &Table::onInlineSettingChanged);

    createSystemColumns();
    createFilterPanel();

    vScroll = createScrollBar(true);
    hScroll = createScrollBar(false);
    vScroll->addListener(newMemberListener(this, &Table::onVScroll));
    hScroll->addListener(newMemberListener(this, &Table::onHScroll));
    add(vScroll);
    add(hScroll);
    cornerButton = createCornerButton();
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
    stopListening();
    getInlineCommentsNotifier()->removeListener(commentSettingListener);
    clearSortChain();
    releaseSortBuffers();
    for (Row& r : rows)
        releasePath(r.path);
    rows.clear();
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
    stopTimers();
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
        scrollRowIntoView(int(rows.size()) - 1);
}

void Table::updateMetrics()
{
    headerHeight = emToPixels(1.3f);
    rowHeight = emToPixels(1.15f);
    for (ColumnEntry* c : columns)
        c->pixelWidth = dpiScale(c->width);
}

void Table::dpiChanged()
{
    updateMetrics();
    totalHeight = 0;
    for (int i = 0; i < int(rows.size()); ++i) {
        rows[i].height = 0;
        updateRowHeight(i);
        updateCategory(i);
    }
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
        if (on)
            sources[i]->addObserver(observer);
        else
            sources[i]->removeObserver(observer);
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
        scrollRowIntoView(int(rows.size()) - 1);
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

void Table::setStrictOrder(bool on)
{
    columns[0]->visible = on;
    changeStrictOrder(on);
    layoutScrollBars();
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

void Table::setVisibleRows(int count, bool fixed)
{
    visibleRows = count;
    fixedRows = fixed;
}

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
    if (!visible && resizeGripColumn == int(index + SYS_COLUMNS_CNT))
        resizeGripColumn = kNoRow;
    layoutScrollBars();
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
    // A value changed outside its element: the order may have changed too.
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

int Table::rowOfKey(unsigned key)
{
    ITableData* s = source(0);
    if (!s)
        return kNoRow;
    // A live element is found by its address, without asking the source
    // for every row's key; only a removed one needs the keys.
    if (void* element = s->find(key)) {
        Row const* r = rows.data();
        for (unsigned i = 0, n = rows.size(); i < n; ++i)
            if (r[i].element == element)
                return int(i);
        return kNoRow;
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

void Table::setRowHeight(int row, int height)
{
    Row& r = rows[row];
    uint16_t h = clampHeight(height);
    if (h == r.height)
        return;
    totalHeight += int(h) - int(r.height);
    r.height = h;
    if (row <= scrollCacheRow)
        resetScrollCache();
}

void Table::updateRowHeight(int row)
{
    ITableData* s = source(0);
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
            void* e = c->column ? counterpart(c, element) : nullptr;
            if (e && c->column->hasValue(e))
                ++values;
        }
        if (values > pairsPerLine)
            lines += (values - 1) / pairsPerLine;
    }
    setRowHeight(row, int(lines > 0xFFFF ? 0xFFFF : lines * rowHeight));
}

void Table::reload()
{
    uint64_t started = timerNow();
    reloadPending = false;
    bool tailShown = followTail && !rows.empty() && isRowVisible(int(rows.size()) - 1);
    unsigned oldCount = rows.size();
    // Only hierarchical rows hold paths.
    if (!paths.empty())
        for (Row& r : rows)
            releasePath(r.path);
    rows.clear();
    dropKeptKeys();
    totalHeight = 0;
    resetScrollCache();
    growthKnown = false;
    if (ITableData* s = source(0)) {
        growthMark = s->getGrowthMark();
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
            r.path = treeRows ? acquirePath(element) : nullptr;
            updateRowHeight(int(kept++));
        }
        rows.resize(kept);
    }
    pathsDirty = true;
    if (sortChain && !strictOrder) {
        needsSort = true;
        sortRows();
    } else if (showCategories && sortChain) {
        updateCategories();
    }
    finishReload(started, oldCount, tailShown);
}

void Table::finishReload(uint64_t started, unsigned oldCount, bool tailShown, bool rowsSeen)
{
    clampIndexes();
    if (rowsSeen) {
        invalidate(false);
        if (rows.size() != oldCount)
            layoutScrollBars();
        if (tailShown && !rows.empty())
            scrollRowIntoView(int(rows.size()) - 1);
    } else {
        vScroll->setRange(0, totalHeight - 1, visibleHeight());
    }
    updateStatusText();
    lastReloadAt = timerNow();
    lastReloadCost = lastReloadAt - started;
}

bool Table::mergeGrowth()
{
    ITableData* s = source(0);
    if (!s || !growthKnown || !isSorted() || needsSort || treeRows)
        return false;
    // Other sources change without telling source 0's growth.
    for (SortNode* node = sortChain; node; node = node->next)
        if (node->columnSource)
            return false;
    for (FilterEntry const& f : filters)
        if (f.source != 0)
            return false;
    vector<void*> added;
    if (!s->addedSince(growthMark, added))
        return false;
    // The same cut as a whole walk's, so that both give the same rows.
    if (growthWalked + added.size() > uint64_t(s->count()) + 1)
        return false;
    uint64_t started = timerNow();
    reloadPending = false;
    bool tailShown = followTail && !rows.empty() && isRowVisible(int(rows.size()) - 1);
    bool barShown = vScroll && vScroll->isVisible();
    unsigned oldCount = rows.size();
    growthMark = s->getGrowthMark();
    growthWalked += added.size();
    // The new rows are sorted on their own in the rows' place; each then
    // goes before the first kept row it sorts before, as the whole sort
    // would put it, the merge running from the end in place.
    vector<Row> fresh;
    fresh.swap(rows);
    for (void* element : added) {
        if (!element || isFilteredOut(element))
            continue;
        Row r;
        r.element = element;
        rows.push_back(r);
        updateRowHeight(int(rows.size()) - 1);
    }
    if (!sortRowsByKeys())
        shellSortRows();
    fresh.swap(rows);
    unsigned kept = rows.size(), count = fresh.size();
    vector<unsigned> before(count);
    for (unsigned j = 0, lo = 0; j < count; ++j) {
        // Galloping from the last place: a batch often lands in a few runs
        // (new names after the old ones) where the next place is at hand.
        unsigned hi = kept;
        for (unsigned step = 1; lo + step - 1 < kept; step *= 2) {
            unsigned probe = lo + step - 1;
            if (rowLess(fresh[j], rows[probe])) {
                hi = probe;
                break;
            }
            lo = probe + 1;
        }
        while (lo < hi) {
            unsigned mid = lo + (hi - lo) / 2;
            if (rowLess(fresh[j], rows[mid]))
                hi = mid;
            else
                lo = mid + 1;
        }
        before[j] = lo;
    }
    rows.insert(rows.end(), fresh.begin(), fresh.end());
    for (unsigned j = count, i = kept, k = kept + count; j-- > 0;) {
        while (i > before[j])
            rows[--k] = rows[--i];
        rows[--k] = fresh[j];
    }
    int firstNew = count ? int(before[0]) : kNoRow;
    resetScrollCache();
    // Without headers every row's is 0 already.
    if (showCategories)
        updateCategories();
    // Rows that all went in below the view leave its picture as it was (a
    // category header may change anywhere; an empty table shows a notice):
    // only the scroll bar's range grows, and the paint that ran this merge
    // draws no more than it was asked to.
    bool unseen = barShown && !tailShown && !showCategories && kept > 0 &&
        (firstNew == kNoRow || rowTop(firstNew) >= getScrollY() + visibleHeight());
    finishReload(started, oldCount, tailShown, !unseen);
    return true;
}

void Table::refreshRows()
{
    if (!mergeGrowth())
        reload();
}

void Table::flushPendingReload()
{
    if (reloadPending)
        refreshRows();
}

void Table::clampIndexes()
{
    int n = int(rows.size());
    for (int* index : {&focusRow, &anchorRow, &dropRow})
        if (*index >= n)
            *index = n - 1;
}

void Table::removeRow(int row)
{
    if (row < 0 || row >= int(rows.size()))
        return;
    Row& r = rows[row];
    totalHeight -= int(r.height) + int(r.categoryHeight);
    releasePath(r.path);
    rows.erase(rows.begin() + row);
    if (row <= scrollCacheRow)
        resetScrollCache();
    if (row < int(rows.size()))
        updateCategory(row);
    clampIndexes();
    invalidate(false);
}

void Table::insertRow(void* element)
{
    Row r;
    r.element = element;
    r.path = treeRows ? acquirePath(element) : nullptr;
    int at = insertPosition(r);
    if (at < 0 || at > int(rows.size()))
        at = int(rows.size());
    rows.insert(rows.begin() + at, r);
    if (at <= scrollCacheRow)
        resetScrollCache();
    updateRowHeight(at);
    updateCategory(at);
    if (at + 1 < int(rows.size()))
        updateCategory(at + 1);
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
    bool tailShown = followTail && !reloadPending && !rows.empty() && isRowVisible(int(rows.size()) - 1);
    unsigned oldCount = rows.size();

    if (kind == IEnumEvent::Reloaded || kind == IEnumEvent::StateChanged) {
        // Batches arrive as whole reloads: an open table rebuilds its rows
        // once, before the next paint, however many batches came in between.
        if (isRealized() && isShown()) {
            reloadPending = true;
            // A pixel brings the paint that runs the reload, and the reload
            // invalidates what it changes. The top right one: rows that come
            // in below the view change only the scroll bar beneath it, and
            // the paint's buffer is the narrow box around both. A state
            // change may change the notice.
            if (kind == IEnumEvent::Reloaded) {
                Rect client = getClientAreaBounds();
                invalidate(Rect(client.width() - 1, 0, client.width(), 1), false);
            } else {
                invalidate(false);
            }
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
    // The rows no longer match one state of the source (see mergeGrowth).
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
            rows[row].element = element;
            if (treeRows) {
                PathNode* path = acquirePath(element);
                if (path != rows[row].path) {
                    pathsDirty = true;
                    needsSort = true;
                }
                releasePath(rows[row].path);
                rows[row].path = path;
            }
            if (!needsSort && isSorted()) {
                Row moved = rows[row];
                rows.erase(rows.begin() + row);
                int at = insertPosition(moved);
                rows.insert(rows.begin() + at, moved);
                if (at != row) {
                    totalHeight -= int(moved.categoryHeight);
                    rows[at].categoryHeight = 0;
                    if (row < int(rows.size()))
                        updateCategory(row);
                    if (row + 1 < int(rows.size()))
                        updateCategory(row + 1);
                    resetScrollCache();
                    row = at;
                }
            }
            updateRowHeight(row);
            updateCategory(row);
            if (row + 1 < int(rows.size()))
                updateCategory(row + 1);
            invalidate(false);
        }
    }
    if (rows.size() != oldCount)
        layoutScrollBars();
    if (tailShown && !rows.empty())
        scrollRowIntoView(int(rows.size()) - 1);
    if (!reloadPending)
        updateStatusText();
}

void Table::onOtherSourceEvent(IEvent* event)
{
    growthKnown = false;
    if (!event || !sortChain || strictOrder)
        return;
    IEnumEvent* e = static_cast<IEnumEvent*>(event);
    unsigned kind = e->getType();
    if (kind >= IEnumEvent::Reloaded) {
        needsSort = true;
    } else if (!reloadPending && !needsSort) {
        int row = rowOfKey(e->getIndex());
        if (row >= 0) {
            Row moved = rows[row];
            rows.erase(rows.begin() + row);
            int at = insertPosition(moved);
            rows.insert(rows.begin() + at, moved);
            if (at != row) {
                resetScrollCache();
                updateCategories();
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
    sortIfNeeded();
    int row = rowOfKey(key);
    if (row >= 0)
        scrollRowIntoView(row);
}

// Preferred size.

Point Table::computeSize(int width, int height)
{
    int w = 20;
    for (unsigned i = 0; i < columns.size(); ++i)
        if (columns[i]->visible && (i < SYS_COLUMNS_CNT || width == 0))
            w += columns[i]->pixelWidth;
    int h = 0;
    for (IWindow* child : {filterPanel.get(), findBar.get()})
        if (child && child->isVisible()) {
            Point size = child->computeSize(0, 0);
            if (size.x > w)
                w = size.x;
            h += size.y;
        }
    h += headerHeight + 3 * rowHeight + 2;
    if (height == 0 || fixedRows)
        h += (visibleRows > 1 ? visibleRows - 1 : 0) * rowHeight;
    return Point(w, h);
}
