// Row order: the multi-level sort chain, strict order (the source's own
// order), hierarchical rows whose children follow their parents, and the
// category headers between groups of the primary sort column.

#include "qaw/table/order.h"

#include "core/fatal.h"
#include "core/timer.h"
#include "qaw/table/geometry.h"
#include "qaw/table/table.h"

namespace {

// The sort's gaps, largest first; each run ends with gap 1.
unsigned const kGaps[] = {
    436692, 198496, 90225, 41011, 18641, 8473, 3851, 1750, 701, 301, 132, 57, 23, 10, 4, 1};

}  // namespace

// The modes, columns and sources are held by reference, so a change the table makes is seen at the
// next call without notice. All of them must outlive this object.
TableOrder::TableOrder(TableOrderHost& host, TableRows& rows, TableGeometry& geometry,
    vector<Reference<ColumnEntry>> const& columns, vector<Reference<ITableData>> const& sources,
    bool const& strictOrder, bool const& treeRows)
    : host(host),
      rows(rows),
      geometry(geometry),
      columns(columns),
      sources(sources),
      strictOrder(strictOrder),
      treeRows(treeRows)
{
    sortIdleListener = newMemberListener(this, &TableOrder::onSortIdle);
}

TableOrder::~TableOrder()
{
    // The listener calls back into this object, so its timer has to end first.
    removeTimer(sortIdleListener, nullptr);
    clearChain();
}

bool TableOrder::isSorted() const { return sortChain && !strictOrder; }

bool TableOrder::compareRows(void* a, void* b)
{
    if (!sortChain)
        return false;
    int c = compareLevels(sortChain, a, b);
    if (c)
        return c < 0;
    // Equal rows fall back to their source keys, ascending whatever the column's direction.
    // Without this the shell sort, which is not stable, could swap equal rows from one sort to the
    // next.
    ITableData* s = tieSource(sortChain);
    return s ? s->keyOf(a) < s->keyOf(b) : false;
}

// The first ancestor at `level` or deeper that the source knows, else the
// row's own element.
static void* ancestorElement(ITableData* s, vector<unsigned> const& keys, unsigned level, void* self)
{
    // The top-level mark and keys without an element are passed over, as neither can be compared.
    for (unsigned i = level; i < keys.size(); ++i)
        if (keys[i] != kTopLevel)
            if (void* e = s->find(keys[i]))
                return e;
    return self;
}

bool TableOrder::rowLess(Row const& a, Row const& b)
{
    // Rows with the same parent share one path node, so equal pointers mean siblings and the plain
    // comparison is enough.
    if (!treeRows || a.path == b.path || !a.path || !b.path)
        return compareRows(a.element, b.element);
    ITableData* s = source(0);
    if (!s)
        return false;
    vector<unsigned> const& A = a.path->ancestors;
    vector<unsigned> const& B = b.path->ancestors;
    unsigned shorter = A.size() < B.size() ? A.size() : B.size();
    unsigned c = 0;
    while (c < shorter && A[c] == B[c])
        ++c;
    // One path is the start of the other. With paths top,3 and top,3,7, row a goes first if it is
    // element 7 itself, being b's ancestor. Any other child of 3 is compared with element 7 below,
    // so b's whole branch stays together.
    if (c == shorter) {
        if (A.size() == B.size())
            return compareRows(a.element, b.element);
        if (B.size() < A.size() && s->keyOf(b.element) == A[c])
            return false;
        if (A.size() < B.size() && s->keyOf(a.element) == B[c])
            return true;
    }
    return compareRows(ancestorElement(s, A, c, a.element), ancestorElement(s, B, c, b.element));
}

void TableOrder::dropKeptKeys() { sorter.dropKept(); }

int TableOrder::compareKept(Row const& a, Row const& b) { return sorter.compareKept(a, b, sortChain); }

bool TableOrder::sortFreshRows(vector<Row>& fresh, uint64_t since)
{
    // The place of a hierarchical row depends on its ancestors, which the keys of its own column
    // do not tell.
    if (treeRows)
        return false;
    return sorter.sortFresh(rows.list, fresh, sortChain, since, rows.mark());
}

bool TableOrder::sortRowsByKeys()
{
    // Before the rows are made one array for the engine: a chain without
    // keys leaves them as they are.
    if (!sortChain || !sortChain->column->column)
        return false;
    return sorter.sort(rows.list, sortChain, rows.current(), rows.mark());
}

void TableOrder::sortAside(vector<Row>& fresh)
{
    // Both sorts work on rows.list, so the batch takes its place and the table's rows wait in
    // fresh. Until the second swap nothing may read rows.list as the table's rows. The keys kept
    // by then belong to the batch and are dropped.
    fresh.swap(rows.list);
    if (!sortRowsByKeys())
        shellSortRows();
    fresh.swap(rows.list);
    dropKeptKeys();
}

// Shell sort with compareRows: it stays inside the rows even if a column's
// order is inconsistent.
void TableOrder::shellSortRows()
{
    RowList<Row>& list = rows.list;
    unsigned n = list.size();
    Row* r = list.data();
    for (unsigned gap : kGaps) {
        // Gaps as large as the list have no pairs to compare: 12 rows use only 10, 4 and 1.
        if (gap >= n)
            continue;
        for (unsigned i = gap; i < n; ++i) {
            if (!rowLess(r[i], r[i - gap]))
                continue;
            // The row is copied out because the loop overwrites its slot. At gap 1, the order 1 3
            // 2 takes out 2, moves 3 up one slot, stops at 1 and puts 2 between them.
            Row taken = r[i];
            unsigned j = i;
            do {
                r[j] = r[j - gap];
                j -= gap;
            } while (j >= gap && rowLess(taken, r[j - gap]));
            r[j] = taken;
        }
    }
}

void TableOrder::sortRows()
{
    // Cleared even without a chain, so a request that has nothing to sort by does not stay
    // pending.
    needsSort = false;
    if (!sortChain)
        return;
    if (treeRows) {
        // rowLess reads the stored ancestors, so changed parents must be taken in before the first
        // comparison.
        if (pathsDirty)
            rebuildPaths();
        shellSortRows();
    } else if (!sortRowsByKeys()) {
        shellSortRows();
    }
    sortUsed();
    geometry.resetScrollCache();
    // Headers depend on which rows are neighbours, so they follow the sort, and the scroll bars
    // follow them because headers add height.
    updateCategories();
    geometry.layoutScrollBars();
}

void TableOrder::sortUsed()
{
    lastSortUse = timerNow();
    // A running timer is left alone; later uses only move lastSortUse, and onSortIdle waits out
    // the rest. If the last use was a third of kSortKeepMs ago, it sets the timer for the other
    // two thirds.
    if (sorter.holdsBuffers() && !hasTimer(sortIdleListener, nullptr))
        addTimer(kSortKeepMs, sortIdleListener, nullptr, false);
}

void TableOrder::onSortIdle(IEvent*)
{
    uint64_t idle = timerNow() - lastSortUse;
    if (idle < kSortKeepMs) {
        addTimer(unsigned(kSortKeepMs - idle), sortIdleListener, nullptr, false);
        return;
    }
    sorter.release();
    rows.list.shrink();
}

void Table::sortIfNeeded()
{
    // Waiting rows go in before the sort so that it covers them. In strict order the unsorted flag
    // stays set until the rows follow the chain again.
    rows.flushPending();
    if (order->unsorted() && order->isSorted())
        order->sortRows();
}

void TableOrder::clearChain()
{
    while (SortNode* node = sortChain) {
        sortChain = node->next;
        delete node;
    }
}

// The chain reads as the history of clicks, newest first: pushing C on A, B, C gives C, A, B. The
// older C can go because the new one already decides everything it could.
void TableOrder::push(ColumnEntry* entry, bool ascending)
{
    SortNode* node = new SortNode;
    node->column = entry;
    node->ascending = ascending;
    node->source0 = source(0);
    node->columnSource = entry->source ? source(entry->source) : nullptr;
    node->next = sortChain;
    sortChain = node;
    // The second node is left alone: a click on the primary column toggles
    // it instead of pushing it again.
    if (SortNode* prev = node->next)
        while (SortNode* behind = prev->next) {
            if (behind->column.get() == entry) {
                prev->next = behind->next;
                delete behind;
                break;
            }
            prev = behind;
        }
}

int TableOrder::insertPosition(Row const& row)
{
    RowList<Row>& list = rows.list;
    ITableData* s = source(0);
    if (!s)
        return int(list.size());
    if (isSorted()) {
        // A binary search needs ordered rows. While a sort is pending the place does not matter,
        // since that sort will move the row.
        if (needsSort)
            return 0;
        // The first row that the new one sorts before.
        unsigned lo = 0, hi = list.size();
        // Rows before lo do not sort after the new one, and rows from hi on do. Putting 25 into 10
        // 20 30 40 tests 30, then 20, and ends at index 2.
        while (lo < hi) {
            unsigned mid = lo + (hi - lo) / 2;
            if (rowLess(row, list[mid]))
                hi = mid;
            else
                lo = mid + 1;
        }
        return int(lo);
    }
    // Strict order: before the next element in the source's order that has a
    // row. The walk is cut at the source's element count so that a source
    // whose next keys run in a circle cannot hold the table.
    unsigned limit = s->count() + 1;
    unsigned key = s->nextKey(row.element);
    while (limit-- > 0) {
        void* next = s->find(key);
        if (!next)
            break;
        // An element that is hidden or has no row yet cannot mark the place, so its successor is
        // asked. With B new in A B C D and C hidden, B goes before D.
        if (!host.isFilteredOut(next)) {
            int at = rows.rowOfKey(key);
            if (at >= 0)
                return at;
        }
        key = s->nextKey(next);
    }
    return int(list.size());
}

// Sort codes.

void TableOrder::codes(vector<unsigned>& codes) const
{
    for (SortNode* node = sortChain; node; node = node->next)
        for (unsigned i = SYS_COLUMNS_CNT; i < columns.size(); ++i)
            if (columns[i].get() == node->column.get()) {
                unsigned k = i - SYS_COLUMNS_CNT;
                // Data column 2 gives 2 when ascending and 253 when descending.
                codes.push_back(node->ascending ? k : 255 - k);
                break;
            }
}

void TableOrder::setCodes(vector<unsigned> const& codes)
{
    clearChain();
    vector<unsigned> given = codes;
    if (given.empty())
        given.push_back(0);
    // Taken from the back, because push puts each level in front: codes 3, 0 push 0 and then 3,
    // which leaves 3 as the primary level.
    for (unsigned i = given.size(); i-- > 0;) {
        unsigned code = given[i];
        bool ascending = code < 128;
        unsigned k = ascending ? code : 255 - (code & 0xFF);
        unsigned col = k + SYS_COLUMNS_CNT;
        if (code > 255 || col >= columns.size() || !columns[col]->column)
            continue;
        push(columns[col], ascending);
    }
    // If each code was skipped there is no chain, and nothing waits for a sort.
    needsSort = sortChain != nullptr;
}

bool TableOrder::togglePrimary(ColumnEntry const* entry)
{
    if (!sortChain || sortChain->column.get() != entry)
        return false;
    sortChain->ascending = !sortChain->ascending;
    return true;
}

void TableOrder::click(ColumnEntry* entry)
{
    if (!togglePrimary(entry))
        push(entry, true);
}

void Table::getSortCodes(vector<unsigned>& codes) { order->codes(codes); }

void Table::setSortCodes(vector<unsigned> const& codes)
{
    if (strictOrder || columns.size() < 6)
        return;
    order->setCodes(codes);
    // setCodes only marks the rows unsorted; the sort itself is left to sortIfNeeded.
    invalidate(false);
}

// Strict order and header clicks.

void Table::changeStrictOrder(bool on)
{
    if (strictOrder == on)
        return;
    strictOrder = on;
    reload();
}

void Table::headerClicked(int col)
{
    if (col == 0) {
        changeStrictOrder(!strictOrder);
        invalidate(false);
        return;
    }
    if (col < int(SYS_COLUMNS_CNT) || col >= int(columns.size()) || !columns[col]->column)
        return;
    // Set directly, as changeStrictOrder would reload; reorderRows below sorts the rows already
    // held when they are current. A click on the primary column also flips its direction when it
    // ends strict order.
    strictOrder = false;
    order->click(columns[col]);
    reorderRows();
}

void Table::headerDoubleClicked(int col)
{
    if (col < int(SYS_COLUMNS_CNT) || col >= int(columns.size()) || !order->togglePrimary(columns[col]))
        return;
    reorderRows();
    invalidate(false);
}

void Table::reorderRows()
{
    // Rows that are not current would only be sorted from old data, so they are read again
    // instead.
    if (!rows.current()) {
        reload();
        return;
    }
    uint64_t started = timerNow();
    // Noted before the sort moves the rows; finishReload needs to know whether the tail was in
    // view beforehand.
    bool tailShown = rows.tailShown();
    if (order->isSorted()) {
        order->markUnsorted();
        order->sortRows();
    } else if (order->categoriesShown()) {
        // In strict order the rows stay where they are, but the headers follow the primary column,
        // which may have changed.
        order->updateCategories();
    }
    rows.finishReload(started, rows.size(), tailShown);
}

// Categories.

int TableOrder::categoryOf(void* element)
{
    if (!sortChain || !sortChain->column->column)
        return -1;
    // The level's column may read another source than the row. A row without an element there gets
    // -1, and such neighbours count as one group.
    void* e = nodeElement(sortChain, element);
    return e ? sortChain->column->column->getCategory(e) : -1;
}

string TableOrder::categoryTextOf(void* element)
{
    if (!sortChain || !sortChain->column->column)
        return string();
    void* e = nodeElement(sortChain, element);
    return e ? sortChain->column->column->getCategoryText(e) : string();
}

void TableOrder::updateCategory(int row)
{
    RowList<Row>& list = rows.list;
    int n = int(list.size());
    // Only this row's header is set. A row put in or taken out also changes what the next row is
    // compared with, so that row needs its own call, as does row 0 when the last row changes.
    if (row < 0 || row >= n)
        return;
    int height = 0;
    if (showCategories && sortChain) {
        // The first row is compared with the last, so one category alone
        // shows no header.
        int before = row > 0 ? row - 1 : n - 1;
        if (categoryOf(list[row].element) != categoryOf(list[before].element))
            height = geometry.categoryHeight(row);
    }
    if (list[row].categoryHeight != height)
        geometry.rowsChangedFrom(row);
    geometry.setCategoryHeight(list[row], height);
}

void TableOrder::updateCategories()
{
    RowList<Row>& list = rows.list;
    if (!showCategories || !sortChain) {
        clearCategories();
        return;
    }
    int n = int(list.size());
    if (n == 0)
        return;
    TableGeometry& g = geometry;
    g.resetScrollCache();
    int first = categoryOf(list[0].element);
    // Starting from the last row applies the rule for the first row that updateCategory uses.
    // Categories 1 1 2 put headers on rows 0 and 2, while 1 1 1 puts none.
    int previous = categoryOf(list[n - 1].element);
    for (int i = 0; i < n; ++i) {
        int category = i == 0 ? first : categoryOf(list[i].element);
        int height = category != previous ? g.categoryHeight(i) : 0;
        g.setCategoryHeight(list[i], height);
        previous = category;
    }
}

void TableOrder::clearCategories() { geometry.clearCategoryHeights(); }

void TableOrder::setShowCategories(bool on)
{
    showCategories = on;
    if (!on) {
        clearCategories();
    } else if (strictOrder) {
        updateCategories();
    } else {
        // sortRows ends with updateCategories, so the headers are set there once the order is
        // right.
        needsSort = true;
        sortRows();
    }
}

void Table::setShowCategories(bool on)
{
    if (order->showsCategories() == on)
        return;
    // A pending sort runs before the top row is read, since it would leave the noted index naming
    // another row.
    sortIfNeeded();
    int top = geometry->topVisibleRow();
    order->setShowCategories(on);
    geometry->layoutScrollBars();
    invalidate(false);
    geometry->scrollToTop(top);
}

bool Table::getShowCategories() { return order->showsCategories(); }

// Hierarchical rows.

// Root first, ending with the key itself; false when the chain runs in a
// circle, through `self` (kTopLevel for none) or through itself.
static bool ancestorKeys(ITableData* s, unsigned key, unsigned self, vector<unsigned>& out)
{
    out.clear();
    unsigned limit = s->count() + 2;
    while (key != kTopLevel) {
        // The count of steps is bounded by the source's size, and meeting the element itself or a
        // key already listed shows a circle.
        if (key == self || limit-- == 0)
            return false;
        for (unsigned k : out)
            if (k == key)
                return false;
        out.push_back(key);
        void* parent = s->find(key);
        if (!parent)
            break;
        key = s->getParentKey(parent);
    }
    // Only a chain that reaches the top gets the top-level mark; one that stops at a key without
    // an element starts with that key. Parent 7 under 3 is collected as 7, 3, top and turned round
    // to top, 3, 7.
    if (key == kTopLevel)
        out.push_back(kTopLevel);
    for (unsigned i = 0, j = out.size(); i + 1 < j; ++i, --j) {
        unsigned t = out[i];
        out[i] = out[j - 1];
        out[j - 1] = t;
    }
    return true;
}

PathNode* TableOrder::acquirePath(void* element)
{
    ITableData* s = source(0);
    if (!s)
        return nullptr;
    unsigned key = s->getParentKey(element);
    vector<unsigned> chain;
    // A parent chain that leads back to the element makes it top-level.
    if (!ancestorKeys(s, key, s->keyOf(element), chain)) {
        key = kTopLevel;
        chain.clear();
        chain.push_back(kTopLevel);
    }
    PathNode* node = paths.get(key);
    if (!node) {
        node = &paths[key];
        node->key = key;
        node->ancestors = chain;
    }
    // Each row holding the node counts once, so every acquirePath needs one releasePath; the last
    // release erases the node.
    ++node->refs;
    return node;
}

void TableOrder::releasePath(PathNode* node)
{
    if (!node)
        return;
    ASSERT(node->refs > 0);
    if (--node->refs == 0)
        paths.erase(node->key);
}

void TableOrder::rebuildPaths()
{
    pathsDirty = false;
    ITableData* s = source(0);
    if (!s)
        return;
    for (auto& entry : paths) {
        PathNode& node = entry.second;
        // Nodes are refilled in place, so the path pointers held by rows stay valid. A parent
        // caught in a circle keeps only its own key, which gives rowLess a path that ends.
        if (!ancestorKeys(s, node.key, kTopLevel, node.ancestors)) {
            node.ancestors.clear();
            node.ancestors.push_back(node.key);
        }
    }
}
