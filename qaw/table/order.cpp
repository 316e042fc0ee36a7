// Row order: the multi-level sort chain, strict order (the source's own
// order), hierarchical rows whose children follow their parents, and the
// category headers between groups of the primary sort column.
#include <algorithm>

#include "core/convert/numtext.h"
#include "core/fatal.h"
#include "qaw/table/table.h"

namespace {

// The sort's gaps, largest first; each run ends with gap 1.
unsigned const kGaps[] = {
    436692, 198496, 90225, 41011, 18641, 8473, 3851, 1750, 701, 301, 132, 57, 23, 10, 4, 1};

}  // namespace

bool Table::isSorted() { return sortChain && !strictOrder; }

// The node's column reads its own source: map the source-0 element there.
static void* nodeElement(SortNode* node, void* element)
{
    if (!node->columnSource)
        return element;
    if (!node->source0)
        return nullptr;
    return node->columnSource->find(node->source0->keyOf(element));
}

bool Table::compareRows(void* a, void* b)
{
    SortNode* last = nullptr;
    for (SortNode* node = sortChain; node; node = node->next) {
        last = node;
        void* ea = nodeElement(node, a);
        void* eb = nodeElement(node, b);
        // Rows without a counterpart come first. Two such rows are equal at
        // this level and go on to the next one, so the key still decides.
        if (!ea || !eb) {
            if (!eb && ea)
                return false;
            if (!ea && eb)
                return true;
            continue;
        }
        ITableColumn* column = node->column->column;
        if (!column)
            continue;
        if (node->ascending ? column->less(ea, eb) : column->less(eb, ea))
            return true;
        if (node->ascending ? column->less(eb, ea) : column->less(ea, eb))
            return false;
    }
    ITableData* s = last ? last->source0.get() : nullptr;
    return s ? s->keyOf(a) < s->keyOf(b) : false;
}

// The first ancestor at `level` or deeper that the source knows, else the
// row's own element.
static void* ancestorElement(ITableData* s, vector<unsigned> const& keys, unsigned level, void* self)
{
    for (unsigned i = level; i < keys.size(); ++i)
        if (keys[i] != kTopLevel)
            if (void* e = s->find(keys[i]))
                return e;
    return self;
}

bool Table::rowLess(Row const& a, Row const& b)
{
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

// One sort level in byte keys: a key per row, its first 8 bytes as a
// big-endian number so that most comparisons are one integer compare.
struct KeyLevel {
    vector<string> keys;
    vector<uint64_t> heads;
    vector<uint8_t> missing;
    bool ascending;
};

static uint64_t keyHead(string const& key)
{
    uint64_t head = 0;
    unsigned n = key.size() < 8 ? key.size() : 8;
    for (unsigned i = 0; i < 8; ++i)
        head = head << 8 | (i < n ? static_cast<unsigned char>(key[i]) : 0);
    return head;
}

// The order compareRows gives, over keys made once per row. Byte keys and the
// element key as the last tie-break make it a strict weak order whatever the
// data, so the library sort is safe on it.
bool Table::sortRowsByKeys()
{
    unsigned n = rows.size();
    vector<KeyLevel> levels;
    SortNode* last = nullptr;
    for (SortNode* node = sortChain; node; node = node->next) {
        last = node;
        ITableColumn* column = node->column->column;
        if (!column)
            continue;
        levels.push_back(KeyLevel());
        KeyLevel& level = levels.back();
        level.ascending = node->ascending;
        level.keys.resize(n);
        level.heads.resize(n);
        level.missing.resize(n);
        for (unsigned i = 0; i < n; ++i) {
            void* e = nodeElement(node, rows[i].element);
            if (!e) {
                level.missing[i] = 1;
                continue;
            }
            if (!column->sortKey(e, level.keys[i]))
                return false;
            level.heads[i] = keyHead(level.keys[i]);
        }
    }
    vector<unsigned> ids(n);
    ITableData* s = last ? last->source0.get() : nullptr;
    for (unsigned i = 0; i < n; ++i)
        ids[i] = s ? s->keyOf(rows[i].element) : 0;

    vector<unsigned> order(n);
    for (unsigned i = 0; i < n; ++i)
        order[i] = i;
    KeyLevel* first = levels.data();
    KeyLevel* end = first + levels.size();
    std::sort(order.begin(), order.end(), [&](unsigned a, unsigned b) {
        for (KeyLevel* level = first; level != end; ++level) {
            if (level->missing[a] || level->missing[b]) {
                if (level->missing[a] != level->missing[b])
                    return level->missing[a] > level->missing[b];
                continue;
            }
            unsigned x = level->ascending ? a : b;
            unsigned y = level->ascending ? b : a;
            if (level->heads[x] != level->heads[y])
                return level->heads[x] < level->heads[y];
            if (sortKeyLess(level->keys[x], level->keys[y]))
                return true;
            if (sortKeyLess(level->keys[y], level->keys[x]))
                return false;
        }
        return s && ids[a] < ids[b];
    });
    vector<Row> sorted(n);
    for (unsigned i = 0; i < n; ++i)
        sorted[i] = rows[order[i]];
    rows.swap(sorted);
    return true;
}

// Shell sort with compareRows: it stays inside the rows even if a column's
// order is inconsistent.
void Table::shellSortRows()
{
    unsigned n = rows.size();
    Row* r = rows.data();
    for (unsigned gap : kGaps) {
        if (gap >= n)
            continue;
        for (unsigned i = gap; i < n; ++i) {
            if (!rowLess(r[i], r[i - gap]))
                continue;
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

void Table::sortRows()
{
    needsSort = false;
    if (!sortChain)
        return;
    if (treeRows) {
        if (pathsDirty)
            rebuildPaths();
        shellSortRows();
    } else if (!sortRowsByKeys()) {
        shellSortRows();
    }
    resetScrollCache();
    updateCategories();
    layoutScrollBars();
}

void Table::sortIfNeeded()
{
    flushPendingReload();
    if (needsSort && sortChain)
        sortRows();
}

void Table::clearSortChain()
{
    while (SortNode* node = sortChain) {
        sortChain = node->next;
        delete node;
    }
}

void Table::pushSortNode(ColumnEntry* entry, bool ascending)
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

int Table::insertPosition(Row const& row)
{
    ITableData* s = source(0);
    if (!s)
        return int(rows.size());
    if (isSorted()) {
        if (needsSort)
            return 0;
        // The first row that the new one sorts before.
        unsigned lo = 0, hi = rows.size();
        while (lo < hi) {
            unsigned mid = lo + (hi - lo) / 2;
            if (rowLess(row, rows[mid]))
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
        if (!isFilteredOut(next)) {
            int at = rowOfKey(key);
            if (at >= 0)
                return at;
        }
        key = s->nextKey(next);
    }
    return int(rows.size());
}

// Sort codes.

void Table::getSortCodes(vector<unsigned>& codes)
{
    for (SortNode* node = sortChain; node; node = node->next)
        for (unsigned i = SYS_COLUMNS_CNT; i < columns.size(); ++i)
            if (columns[i].get() == node->column.get()) {
                unsigned k = i - SYS_COLUMNS_CNT;
                codes.push_back(node->ascending ? k : 255 - k);
                break;
            }
}

void Table::setSortCodes(vector<unsigned> const& codes)
{
    if (strictOrder || columns.size() < 6)
        return;
    clearSortChain();
    vector<unsigned> given = codes;
    if (given.empty())
        given.push_back(0);
    for (unsigned i = given.size(); i-- > 0;) {
        unsigned code = given[i];
        bool ascending = code < 128;
        unsigned k = ascending ? code : 255 - (code & 0xFF);
        unsigned col = k + SYS_COLUMNS_CNT;
        if (code > 255 || col >= columns.size() || !columns[col]->column)
            continue;
        pushSortNode(columns[col], ascending);
    }
    needsSort = sortChain != nullptr;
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
    strictOrder = false;
    ColumnEntry* entry = columns[col];
    if (sortChain && sortChain->column.get() == entry)
        sortChain->ascending = !sortChain->ascending;
    else
        pushSortNode(entry, true);
    reload();
}

void Table::headerDoubleClicked(int col)
{
    if (col < int(SYS_COLUMNS_CNT) || col >= int(columns.size()) || !sortChain ||
        sortChain->column.get() != columns[col].get())
        return;
    sortChain->ascending = !sortChain->ascending;
    reload();
    invalidate(false);
}

// Categories.

int Table::categoryOf(void* element)
{
    if (!sortChain || !sortChain->column->column)
        return -1;
    void* e = nodeElement(sortChain, element);
    return e ? sortChain->column->column->getCategory(e) : -1;
}

string Table::categoryTextOf(void* element)
{
    if (!sortChain || !sortChain->column->column)
        return string();
    void* e = nodeElement(sortChain, element);
    return e ? sortChain->column->column->getCategoryText(e) : string();
}

static void setCategoryHeight(Row& row, int height, int& total)
{
    uint8_t h = static_cast<uint8_t>(height < 0 ? 0 : height > 255 ? 255 : height);
    total += int(h) - int(row.categoryHeight);
    row.categoryHeight = h;
}

void Table::updateCategory(int row)
{
    int n = int(rows.size());
    if (row < 0 || row >= n)
        return;
    int height = 0;
    if (showCategories && sortChain) {
        // The first row is compared with the last, so one category alone
        // shows no header.
        int before = row > 0 ? row - 1 : n - 1;
        if (categoryOf(rows[row].element) != categoryOf(rows[before].element))
            height = rowHeight + 5 - (row == 0 ? 3 : 0);
    }
    setCategoryHeight(rows[row], height, totalHeight);
}

void Table::updateCategories()
{
    if (!showCategories || !sortChain) {
        clearCategories();
        return;
    }
    int n = int(rows.size());
    if (n == 0)
        return;
    int first = categoryOf(rows[0].element);
    int previous = categoryOf(rows[n - 1].element);
    for (int i = 0; i < n; ++i) {
        int category = i == 0 ? first : categoryOf(rows[i].element);
        int height = category != previous ? rowHeight + 5 - (i == 0 ? 3 : 0) : 0;
        setCategoryHeight(rows[i], height, totalHeight);
        previous = category;
    }
}

void Table::clearCategories()
{
    for (Row& r : rows)
        setCategoryHeight(r, 0, totalHeight);
}

void Table::setShowCategories(bool on)
{
    if (showCategories == on)
        return;
    sortIfNeeded();
    int top = topVisibleRow();
    showCategories = on;
    if (!on) {
        clearCategories();
    } else if (strictOrder) {
        updateCategories();
    } else {
        needsSort = true;
        sortRows();
    }
    layoutScrollBars();
    invalidate(false);
    scrollToTop(top);
}

bool Table::getShowCategories() { return showCategories; }

// Hierarchical rows.

// Root first, ending with the key itself; false when the chain runs in a
// circle, through `self` (kTopLevel for none) or through itself.
static bool ancestorKeys(ITableData* s, unsigned key, unsigned self, vector<unsigned>& out)
{
    out.clear();
    unsigned limit = s->count() + 2;
    while (key != kTopLevel) {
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
    if (key == kTopLevel)
        out.push_back(kTopLevel);
    for (unsigned i = 0, j = out.size(); i + 1 < j; ++i, --j) {
        unsigned t = out[i];
        out[i] = out[j - 1];
        out[j - 1] = t;
    }
    return true;
}

PathNode* Table::acquirePath(void* element)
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
    ++node->refs;
    return node;
}

void Table::releasePath(PathNode* node)
{
    if (!node)
        return;
    ASSERT(node->refs > 0);
    if (--node->refs == 0)
        paths.erase(node->key);
}

void Table::releaseAllPaths()
{
    for (Row& r : rows) {
        releasePath(r.path);
        r.path = nullptr;
    }
    ASSERT(paths.empty());
}

void Table::rebuildPaths()
{
    pathsDirty = false;
    ITableData* s = source(0);
    if (!s)
        return;
    for (auto& entry : paths) {
        PathNode& node = entry.second;
        if (!ancestorKeys(s, node.key, kTopLevel, node.ancestors)) {
            node.ancestors.clear();
            node.ancestors.push_back(node.key);
        }
    }
}
