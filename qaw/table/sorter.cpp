// The table's sort engine: keys, the keyed sort's levels, the radix, merge
// and insertion sorts, and what it keeps from one sort to the next.
#include "qaw/table/sorter.h"

#include <string.h>

void* otherSourceElement(SortNode* node, void* element)
{
    if (!node->source0)
        return nullptr;
    return node->columnSource->find(node->source0->keyOf(element));
}

int compareLevels(SortNode* node, void* a, void* b)
{
    for (; node; node = node->next) {
        void* ea = nodeElement(node, a);
        void* eb = nodeElement(node, b);
        // Rows without a counterpart come first. Two such rows are equal at
        // this level and go on to the next one, so the key still decides.
        if (!ea || !eb) {
            if (ea != eb)
                return ea ? 1 : -1;
            continue;
        }
        ITableColumn* column = node->column->column;
        if (!column)
            continue;
        if (node->ascending ? column->less(ea, eb) : column->less(eb, ea))
            return -1;
        if (node->ascending ? column->less(eb, ea) : column->less(ea, eb))
            return 1;
    }
    return 0;
}

ITableData* tieSource(SortNode* chain)
{
    SortNode* last = chain;
    while (last && last->next)
        last = last->next;
    return last ? last->source0.get() : nullptr;
}

// What the keyed sort orders: the first 8 bytes of the row's key after the
// prefix the keys of its run share, as a big-endian number (most
// comparisons end there), or the whole key of a numeric level; the row; and
// its key's place in the level's arena, a slot for kept keys (on a numeric
// level: 1 for a row with a counterpart in the column's source, 0 without).
// 16 bytes: the radix sort moves them a few times.
struct SortItem {
    uint64_t head;
    unsigned row;
    unsigned key;
};

// memcmp's order, the shorter first on a common prefix (sortKeyLess).
static int compareUnsignedBytes(char const* a, unsigned la, char const* b, unsigned lb)
{
    int c = memcmp(a, b, la < lb ? la : lb);
    return c ? c : la < lb ? -1 : la > lb ? 1 : 0;
}

static uint64_t keyHead(char const* key, unsigned size)
{
    uint64_t head = 0;
    for (unsigned i = 0; i < 8; ++i)
        head = head << 8 | (i < size ? static_cast<unsigned char>(key[i]) : 0);
    return head;
}

// One level's keys of a run of rows in one block: a marker byte and the
// column's key. The marker puts rows without a counterpart in the column's
// source first whatever the direction: 0 before the present rows' 1 when
// ascending, 2 after them when descending, where the order is turned round.
// A numeric level (the column's sortNumber) keeps no bytes.
struct KeyArena {
    // bytes[0, used) hold the keys, the rest is room. The room is counted
    // here: a vector's capacity is the heap block's size, which the heap is
    // asked for, and that per key costs as much as the key.
    vector<char> bytes;
    unsigned used = 0;
    vector<unsigned> start;
    vector<unsigned> size;
    bool numeric = false;
    // The prefix every key shares, which the heads start after.
    unsigned shared = 0;

    // Room for n keys; the blocks stay from one sort to the next.
    void reset(unsigned n)
    {
        used = 0;
        numeric = false;
        shared = 0;
        if (start.size() < n) {
            start.resize(n);
            size.resize(n);
        }
        if (bytes.size() < n * 12)
            bytes.resize(n * 12);
    }
    char const* key(unsigned i) const { return bytes.data() + start[i]; }
    void append(bool present, string const& key, bool ascending)
    {
        unsigned n = present ? key.size() : 0;
        if (used + 1 + n > bytes.size())
            bytes.resize(2 * bytes.size() + 1 + n);
        char* out = bytes.data() + used;
        *out = char(present ? 1 : ascending ? 0 : 2);
        memcpy(out + 1, key.c_str(), n);
        used += 1 + n;
    }
};

// A column's keys kept from one sort to the next while the rows stay what a
// reload would give (rowsAreCurrent): a header click then reads no element
// of a column it has sorted by before. One key per row, by the row's slot,
// which the row carries wherever a sort moves it. The column reads source 0.
struct KeptKeys {
    Reference<ColumnEntry> column;
    vector<uint64_t> heads;
    // start and size by slot; a numeric level keeps only its heads.
    KeyArena arena;
    // A numeric level whose numbers all fit in 32 bits (sortByWords).
    bool narrow = true;
};

// What a table's sorts keep from one to the next: a header click on a table
// of 100,000 rows would otherwise take megabytes from the heap and give them
// back, and the system clears every page again.
struct SortBuffers {
    vector<SortItem> items;
    // The radix sort's second half.
    vector<SortItem> spare;
    // The primary level's keys, when they are not kept.
    KeyArena arena;
    // The rows in their new order, swapped with the table's.
    vector<Row> placed;
    // Kept keys, at most one per node of the chain. They hold while the
    // source has not changed since keptMark and the rows are the elements
    // that were numbered, each with its slot.
    vector<KeptKeys*> kept;
    vector<void*> slotElements;
    uint64_t keptMark = 0;
    // A number column's sort: each row's number and place in one word, and
    // the radix sort's second half.
    vector<uint64_t> words;
    vector<uint64_t> spareWords;

    ~SortBuffers() { dropKept(); }
    // Items for n rows, numbered in their order, with room for the radix
    // sort's second half.
    SortItem* numberedItems(unsigned n)
    {
        if (items.size() < n) {
            items.resize(n);
            spare.resize(n);
        }
        for (unsigned i = 0; i < n; ++i)
            items[i].row = i;
        return items.data();
    }
    void dropKept()
    {
        for (KeptKeys* k : kept)
            delete k;
        kept.clear();
    }
};

// Stable bottom-up merge sort: every index it touches is in range whatever
// the comparison answers.
template <class Less> static void mergeSort(SortItem* items, unsigned n, Less less)
{
    if (n < 2)
        return;
    vector<SortItem> buffer(n);
    SortItem* from = items;
    SortItem* to = buffer.data();
    for (unsigned width = 1; width < n; width *= 2) {
        for (unsigned lo = 0; lo < n; lo += 2 * width) {
            unsigned mid = lo + width < n ? lo + width : n;
            unsigned hi = lo + 2 * width < n ? lo + 2 * width : n;
            unsigned i = lo, j = mid, k = lo;
            while (i < mid && j < hi)
                to[k++] = less(from[j], from[i]) ? from[j++] : from[i++];
            while (i < mid)
                to[k++] = from[i++];
            while (j < hi)
                to[k++] = from[j++];
        }
        SortItem* t = from;
        from = to;
        to = t;
    }
    if (from != items)
        for (unsigned i = 0; i < n; ++i)
            items[i] = from[i];
}

// Counts digit P and the ones after it of a head shifted to its first.
template <unsigned P, unsigned Passes>
static inline void countDigits(uint64_t h, unsigned width, unsigned buckets, uint64_t mask, unsigned* counts)
{
    ++counts[P * buckets + unsigned(h >> (P * width) & mask)];
    if constexpr (P + 1 < Passes)
        countDigits<P + 1, Passes>(h, width, buckets, mask, counts);
}

// The counts of every pass's digits, each head read once. The number of
// passes is fixed here so that the passes are written out: a loop over
// them costs more than the counting.
template <unsigned Passes, class Item, class Head>
static void countRadixDigits(
    Item const* items, unsigned n, uint64_t flip, unsigned low, unsigned width, unsigned* counts, Head head)
{
    unsigned buckets = 1u << width;
    uint64_t mask = buckets - 1;
    for (unsigned i = 0; i < n; ++i)
        countDigits<0, Passes>((head(items[i]) ^ flip) >> low, width, buckets, mask, counts);
}

// Stable LSD radix sort of the items by their heads (head(item)),
// descending when not ascending; spare holds n items. Only the bits in
// which heads differ are counted and passed over: a number column's heads
// vary in their low 4 bytes at most, a text column's often not in their
// last. Many items take digits of up to 11 bits (3 passes for 32 bits
// rather than 4), a few 8, whose counts cost less to clear and sum.
template <class Item, class Head>
static void radixSort(Item* items, unsigned n, bool ascending, Item* spare, Head head)
{
    if (n < 2)
        return;
    uint64_t first = head(items[0]);
    uint64_t varying = 0;
    for (unsigned i = 1; i < n; ++i)
        varying |= head(items[i]) ^ first;
    // All equal: a stable sort leaves them.
    if (!varying)
        return;
    unsigned low = unsigned(__builtin_ctzll(varying));
    unsigned span = 64 - unsigned(__builtin_clzll(varying)) - low;
    unsigned passes = (span + 7) / 8;
    constexpr unsigned kWideRun = 4096, kWidest = 11;
    if (n >= kWideRun && (span + kWidest - 1) / kWidest < passes)
        passes = (span + kWidest - 1) / kWidest;
    unsigned width = (span + passes - 1) / passes;
    unsigned buckets = 1u << width;
    uint64_t mask = buckets - 1;
    // 8 passes of 8 bits or 6 of 11 at most.
    constexpr unsigned kMost = 6u << kWidest > 8u << 8 ? 6u << kWidest : 8u << 8;
    unsigned counts[kMost];
    memset(counts, 0, sizeof(unsigned) * passes * buckets);
    uint64_t flip = ascending ? 0 : ~uint64_t(0);
    static void (*const countDigits[])(Item const*, unsigned, uint64_t, unsigned, unsigned, unsigned*,
        Head) = {nullptr, countRadixDigits<1, Item, Head>, countRadixDigits<2, Item, Head>,
        countRadixDigits<3, Item, Head>, countRadixDigits<4, Item, Head>, countRadixDigits<5, Item, Head>,
        countRadixDigits<6, Item, Head>, countRadixDigits<7, Item, Head>, countRadixDigits<8, Item, Head>};
    countDigits[passes](items, n, flip, low, width, counts, head);
    Item* from = items;
    Item* to = spare;
    for (unsigned p = 0; p < passes; ++p) {
        unsigned* c = counts + p * buckets;
        unsigned shift = low + p * width;
        // A digit that every head shares moves nothing.
        if (c[unsigned(((first ^ flip) >> shift) & mask)] == n)
            continue;
        unsigned at = 0;
        for (unsigned v = 0; v < buckets; ++v) {
            unsigned k = c[v];
            c[v] = at;
            at += k;
        }
        for (unsigned i = 0; i < n; ++i)
            to[c[unsigned(((head(from[i]) ^ flip) >> shift) & mask)]++] = from[i];
        Item* t = from;
        from = to;
        to = t;
    }
    if (from != items)
        memcpy(items, from, sizeof(Item) * n);
}

static void radixSortHeads(SortItem* items, unsigned n, bool ascending, SortItem* spare)
{
    // Rows often come in the order of their heads (a device sends a table
    // by id, which numbers it): a stable sort would leave them as they are.
    unsigned i = 1;
    if (ascending)
        while (i < n && items[i - 1].head <= items[i].head)
            ++i;
    else
        while (i < n && items[i - 1].head >= items[i].head)
            ++i;
    if (i < n)
        radixSort(items, n, ascending, spare, [](SortItem const& item) { return item.head; });
}

// The keyed sort, one level at a time: the rows by the primary level's
// keys, then each run of rows that a level leaves equal by the next level.
// A run pays for keys of its own only when it is long: a key costs a few
// comparisons, and a run of g rows asks the comparison about g log2 g
// times, so pairs (a name two rows share) are cheaper to compare. A level
// without keys and the levels after it go to compareLevels; the element key
// breaks the last ties.
struct KeyedSort {
    vector<Row> const& rows;
    ITableData* idSource;  // may be null
    SortItem* spare;       // room for as many items as the rows
    // Kept keys of the chain's columns, null where a column has none.
    vector<KeptKeys*> const& kept;

    static constexpr unsigned kKeyedRun = 8;
    // Shorter runs are not worth the radix sort's counts.
    static constexpr unsigned kRadixRun = 256;

    KeptKeys const* keptFor(SortNode* node)
    {
        for (KeptKeys* k : kept)
            if (k->column.get() == node->column.get())
                return k;
        return nullptr;
    }

    // Keys and heads of the run's rows at node's level; false when the
    // column has none.
    bool buildKeys(SortItem* items, unsigned n, SortNode* node, KeyArena& arena)
    {
        return keysOf(
            n, node, arena, [&](unsigned i) { return rows[items[i].row].element; },
            [&](unsigned i, uint64_t head, unsigned key) {
                items[i].head = head;
                items[i].key = key;
            });
    }

    // The keys of n source-0 elements at node's level, element(i) for i
    // below n: each one's head and key place (on a numeric level: whether
    // it has a counterpart) to store(i, head, key), its bytes at place i of
    // the arena. False when the column has none.
    template <class Element, class Store>
    bool keysOf(unsigned n, SortNode* node, KeyArena& arena, Element element, Store store)
    {
        ITableColumn* column = node->column->column;
        arena.reset(n);
        if (column && numbersOf(n, node, column, element, store)) {
            arena.numeric = true;
            return true;
        }
        // The key is not emptied between rows: a column writes it whole,
        // and a string that keeps its length keeps its block without asking
        // the heap how large the block is.
        string key;
        string const none;
        for (unsigned i = 0; i < n; ++i) {
            prefetchAhead(element, i, n);
            void* e = nodeElement(node, element(i));
            // Rows of a level with no column are all equal there.
            bool keyed = e && column;
            if (keyed && !column->sortKey(e, key))
                return false;
            arena.start[i] = arena.used;
            arena.append(e != nullptr, keyed ? key : none, node->ascending);
            arena.size[i] = arena.used - arena.start[i];
        }
        // Keys often share a long prefix (an address family, a name's
        // letters): the head starts after what all of them share.
        unsigned shared = arena.size[0];
        for (unsigned i = 1; i < n; ++i) {
            char const* a = arena.key(0);
            char const* b = arena.key(i);
            unsigned limit = shared < arena.size[i] ? shared : arena.size[i];
            unsigned k = 0;
            while (k < limit && a[k] == b[k])
                ++k;
            shared = k;
        }
        arena.shared = shared;
        for (unsigned i = 0; i < n; ++i)
            store(i, keyHead(arena.key(i) + shared, arena.size[i] - shared), i);
        return true;
    }

    // The heads as the column's numbers; false, for the byte keys, when a
    // row has none.
    template <class Element, class Store>
    bool numbersOf(unsigned n, SortNode* node, ITableColumn* column, Element element, Store store)
    {
        for (unsigned i = 0; i < n; ++i) {
            prefetchAhead(element, i, n);
            void* e = nodeElement(node, element(i));
            uint64_t number = 0;
            if (e && !column->sortNumber(e, number))
                return false;
            store(i, number, e != nullptr);
        }
        return true;
    }

    // The processor cannot guess which element a key is read from next when
    // the rows lie all over memory: it is asked for one a few rows ahead, so
    // that the reads wait for memory together rather than one by one.
    template <class Element> static void prefetchAhead(Element element, unsigned i, unsigned n)
    {
        constexpr unsigned kAhead = 12;
        if (i + kAhead < n) {
            char const* e = static_cast<char const*>(element(i + kAhead));
            __builtin_prefetch(e);
            __builtin_prefetch(e + 64);
        }
    }

    // The run's heads and keys from the keys kept for node's column, which
    // line up with the rows as the sort found them.
    void takeKept(SortItem* items, unsigned n, KeptKeys const& kept)
    {
        for (unsigned i = 0; i < n; ++i) {
            unsigned slot = rows[items[i].row].slot;
            items[i].head = kept.heads[slot];
            items[i].key = kept.arena.numeric ? 1 : slot;
        }
    }

    void sortByKeys(SortItem* items, unsigned n, SortNode* node, KeyArena const& arena)
    {
        bool ascending = node->ascending;
        // -1, 0 or 1 in the level's direction.
        auto compare = [&](SortItem const& a, SortItem const& b) {
            SortItem const& x = ascending ? a : b;
            SortItem const& y = ascending ? b : a;
            if (x.head != y.head)
                return x.head < y.head ? -1 : 1;
            if (arena.numeric)
                return 0;
            return compareUnsignedBytes(
                arena.key(x.key), arena.size[x.key], arena.key(y.key), arena.size[y.key]);
        };
        auto less = [&](SortItem const& a, SortItem const& b) { return compare(a, b) < 0; };
        if (arena.numeric) {
            // Rows without a counterpart first in either direction, equal
            // among themselves; the numbers order the others.
            unsigned absent = 0;
            for (unsigned i = 0; i < n; ++i)
                absent += items[i].key == 0;
            if (absent && absent < n) {
                unsigned a = 0, p = absent;
                for (unsigned i = 0; i < n; ++i)
                    spare[items[i].key ? p++ : a++] = items[i];
                memcpy(items, spare, sizeof(SortItem) * n);
            }
            sortTies(items, absent, node->next);
            items += absent;
            n -= absent;
        }
        if (n >= kRadixRun) {
            // The heads decide most places; a run of equal heads is then
            // ordered by the whole keys.
            radixSortHeads(items, n, ascending, spare);
            if (!arena.numeric)
                for (unsigned lo = 0; lo < n;) {
                    unsigned hi = lo + 1;
                    while (hi < n && items[hi].head == items[lo].head)
                        ++hi;
                    sortRun(items + lo, hi - lo, less);
                    lo = hi;
                }
        } else {
            sortRun(items, n, less);
        }
        // A run of equal keys goes to the next levels. Numbers are equal
        // when their heads are, and mostly differ from the next one's.
        if (arena.numeric) {
            for (unsigned lo = 0; lo + 1 < n;) {
                uint64_t head = items[lo].head;
                if (items[lo + 1].head != head) {
                    ++lo;
                    continue;
                }
                unsigned hi = lo + 2;
                while (hi < n && items[hi].head == head)
                    ++hi;
                sortTies(items + lo, hi - lo, node->next);
                lo = hi;
            }
            return;
        }
        for (unsigned lo = 0; lo < n;) {
            unsigned hi = lo + 1;
            while (hi < n && compare(items[lo], items[hi]) == 0)
                ++hi;
            if (hi - lo > 1)
                sortTies(items + lo, hi - lo, node->next);
            lo = hi;
        }
    }

    // A run that the levels before node leave equal, by node's level on.
    void sortTies(SortItem* items, unsigned n, SortNode* node)
    {
        if (n < 2)
            return;
        if (!node) {
            sortByIds(items, n);
            return;
        }
        // Kept keys cost nothing to take, however short the run.
        if (KeptKeys const* k = keptFor(node)) {
            takeKept(items, n, *k);
            sortByKeys(items, n, node, k->arena);
            return;
        }
        if (n >= kKeyedRun) {
            KeyArena arena;
            if (buildKeys(items, n, node, arena)) {
                sortByKeys(items, n, node, arena);
                return;
            }
        }
        sortRun(items, n, [&](SortItem const& a, SortItem const& b) {
            int c = compareLevels(node, rows[a.row].element, rows[b.row].element);
            return c ? c < 0 : idLess(a, b);
        });
    }

    // The last ties by element key, each read once: a long run of rows
    // that every level leaves equal (an empty column) would otherwise read
    // two keys a comparison. Runs often come in key order already.
    void sortByIds(SortItem* items, unsigned n)
    {
        if (!idSource)
            return;
        if (n < kKeyedRun) {
            sortRun(items, n, [&](SortItem const& a, SortItem const& b) { return idLess(a, b); });
            return;
        }
        bool ordered = true;
        for (unsigned i = 0; i < n; ++i) {
            prefetchAhead([&](unsigned k) { return rows[items[k].row].element; }, i, n);
            items[i].head = idSource->keyOf(rows[items[i].row].element);
            ordered = ordered && (i == 0 || items[i - 1].head <= items[i].head);
        }
        if (ordered)
            return;
        if (n >= kRadixRun)
            radixSortHeads(items, n, true, spare);
        else
            sortRun(items, n, [](SortItem const& a, SortItem const& b) { return a.head < b.head; });
    }

    // Element keys are read only here: ties are rare, and a sorted table's
    // elements lie all over memory.
    bool idLess(SortItem const& a, SortItem const& b)
    {
        return idSource && idSource->keyOf(rows[a.row].element) < idSource->keyOf(rows[b.row].element);
    }

    // Short runs are the common case: sorted in place.
    template <class Less> static void sortRun(SortItem* items, unsigned n, Less less)
    {
        if (n >= kKeyedRun) {
            // A run in order already (rows that came in order, or all
            // equal: an empty column) costs one look at each pair.
            unsigned i = 1;
            while (i < n && !less(items[i], items[i - 1]))
                ++i;
            if (i < n)
                mergeSort(items, n, less);
            return;
        }
        for (unsigned i = 1; i < n; ++i) {
            SortItem taken = items[i];
            unsigned j = i;
            for (; j > 0 && less(taken, items[j - 1]); --j)
                items[j] = items[j - 1];
            items[j] = taken;
        }
    }
};

// Drops the kept keys when the rows are no longer the numbered elements or
// the source has changed, and those of columns that left the chain.
static void checkKept(SortBuffers& b, vector<Row>& rows, SortNode* chain, bool current, uint64_t mark)
{
    unsigned n = rows.size();
    if (!b.kept.empty()) {
        // Slots that merges left behind may name elements that are gone:
        // a new column's keys are made for every slot.
        bool valid = current && mark == b.keptMark && b.slotElements.size() == n;
        for (unsigned i = 0; valid && i < n; ++i)
            valid = rows[i].slot < n && b.slotElements[rows[i].slot] == rows[i].element;
        for (unsigned i = 0; i < b.kept.size();) {
            bool inChain = false;
            for (SortNode* node = chain; node && !inChain; node = node->next)
                inChain = node->column.get() == b.kept[i]->column.get();
            if (valid && inChain) {
                ++i;
                continue;
            }
            delete b.kept[i];
            b.kept.erase(b.kept.begin() + i);
        }
    }
}

// Numbers the rows afresh for keys to be kept: no kept keys are left.
static void numberRows(SortBuffers& b, vector<Row>& rows, uint64_t mark)
{
    unsigned n = rows.size();
    if (b.slotElements.size() != n)
        b.slotElements.resize(n);
    for (unsigned i = 0; i < n; ++i) {
        rows[i].slot = i;
        b.slotElements[i] = rows[i].element;
    }
    b.keptMark = mark;
}

// The rows by a number column whose numbers fit in 32 bits, the primary
// level read from source 0: each row's number (number(i, out), false when it
// has none) goes into one word with the row's place, which the radix sort
// moves (8 bytes a row, where the keyed sort's items take 16); rows with
// equal numbers go on to the next levels. False, with the rows as they
// were, when a row has no number or a wider one.
template <class Number>
static bool sortByWords(SortBuffers& b, KeyedSort& sort, SortNode* node, vector<Row>& rows, Number number)
{
    unsigned n = rows.size();
    // A column of texts says so at its first row, before any room is taken.
    uint64_t value = 0;
    if (!number(0, value) || value >> 32)
        return false;
    if (b.words.size() < n) {
        b.words.resize(n);
        b.spareWords.resize(n);
    }
    uint64_t* words = b.words.data();
    // Descending turns the numbers round: equal ones stay in the order of
    // their rows, as the next levels expect.
    uint32_t flip = node->ascending ? 0 : 0xFFFFFFFFu;
    for (unsigned i = 0; i < n; ++i) {
        if (i && (!number(i, value) || value >> 32))
            return false;
        words[i] = uint64_t(uint32_t(value) ^ flip) << 32 | i;
    }
    radixSort(words, n, true, b.spareWords.data(), [](uint64_t w) { return w >> 32; });
    // Runs of equal numbers, rare in a number column, by the next levels.
    vector<SortItem> run;
    for (unsigned lo = 0; lo + 1 < n;) {
        uint64_t head = words[lo] >> 32;
        unsigned hi = lo + 1;
        while (hi < n && words[hi] >> 32 == head)
            ++hi;
        if (hi - lo > 1 && (node->next || sort.idSource)) {
            unsigned m = hi - lo;
            run.resize(m);
            for (unsigned j = 0; j < m; ++j)
                run[j] = SortItem {head, uint32_t(words[lo + j]), 1};
            if (m >= KeyedSort::kRadixRun && b.spare.size() < m)
                b.spare.resize(m);
            sort.spare = b.spare.data();
            sort.sortTies(run.data(), m, node->next);
            for (unsigned j = 0; j < m; ++j)
                words[lo + j] = head << 32 | run[j].row;
        }
        lo = hi;
    }
    if (b.placed.size() != n)
        b.placed.resize(n);
    Row* placed = b.placed.data();
    Row const* from = rows.data();
    for (unsigned i = 0; i < n; ++i)
        placed[i] = from[uint32_t(words[i])];
    rows.swap(b.placed);
    return true;
}

// sortByWords with the numbers of a column read from the rows' elements
// (its source is source 0), kept by slot in `keep` when given: the rows are
// current and numbered.
static bool sortByNumbers(SortBuffers& b, KeyedSort& sort, SortNode* node, vector<Row>& rows, KeptKeys* keep)
{
    ITableColumn* column = node->column->column;
    if (!column)
        return false;
    Row const* from = rows.data();
    unsigned n = rows.size();
    uint64_t* heads = nullptr;
    if (keep) {
        keep->heads.resize(b.slotElements.size());
        heads = keep->heads.data();
    }
    return sortByWords(b, sort, node, rows, [&](unsigned i, uint64_t& value) {
        KeyedSort::prefetchAhead([&](unsigned k) { return from[k].element; }, i, n);
        if (!column->sortNumber(from[i].element, value))
            return false;
        if (heads)
            heads[from[i].slot] = value;
        return true;
    });
}

// The keys of the primary level's column for every slot, kept: read in the
// order of the slots, which is the order the reload walked the source in
// (mostly the order of the elements in memory), not in the order of the
// rows, which a sort has put anywhere. Null when the column has none.
static KeptKeys* keepKeys(SortBuffers& b, KeyedSort& sort, SortNode* node)
{
    unsigned n = b.slotElements.size();
    KeptKeys* k = new KeptKeys;
    k->column = node->column;
    k->heads.resize(n);
    void* const* elements = b.slotElements.data();
    uint64_t* heads = k->heads.data();
    if (!sort.keysOf(
            n, node, k->arena, [&](unsigned s) { return elements[s]; },
            [&](unsigned s, uint64_t head, unsigned) { heads[s] = head; })) {
        delete k;
        return nullptr;
    }
    for (unsigned s = 0; s < n && k->arena.numeric && k->narrow; ++s)
        k->narrow = heads[s] >> 32 == 0;
    b.kept.push_back(k);
    return k;
}

// Appends the keys of m more elements to a column's kept keys, at the slots
// after the last, made in `scratch`; false when the column has none for
// them or keys of another kind (numbers where the kept ones are bytes).
static bool extendKept(
    KeyedSort& sort, SortNode* node, KeptKeys& k, void* const* elements, unsigned m, KeyArena& scratch)
{
    unsigned n = k.heads.size();
    if (m == 0)
        return true;
    // Keys kept for every row grow a batch at a time.
    k.heads.reserveGrowing(n + m);
    k.heads.resize(n + m);
    uint64_t* heads = k.heads.data();
    if (!sort.keysOf(
            m, node, scratch, [&](unsigned i) { return elements[i]; },
            [&](unsigned i, uint64_t head, unsigned) { heads[n + i] = head; }))
        return false;
    KeyArena& a = k.arena;
    if (n == 0)
        a.numeric = scratch.numeric;
    if (scratch.numeric != a.numeric)
        return false;
    if (a.numeric) {
        for (unsigned i = 0; i < m && k.narrow; ++i)
            k.narrow = heads[n + i] >> 32 == 0;
        return true;
    }
    if (a.used + scratch.used > a.bytes.size())
        a.bytes.resize(2 * (a.used + scratch.used));
    memcpy(a.bytes.data() + a.used, scratch.bytes.data(), scratch.used);
    a.start.reserveGrowing(n + m);
    a.size.reserveGrowing(n + m);
    a.start.resize(n + m);
    a.size.resize(n + m);
    for (unsigned i = 0; i < m; ++i) {
        a.start[n + i] = a.used + scratch.start[i];
        a.size[n + i] = scratch.size[i];
    }
    a.used += scratch.used;
    // The prefix all keys share: the heads were made after each group's own.
    unsigned shared = scratch.shared;
    if (n) {
        unsigned limit = a.shared < shared ? a.shared : shared;
        char const* x = a.key(0);
        char const* y = a.key(n);
        shared = 0;
        while (shared < limit && x[shared] == y[shared])
            ++shared;
    }
    unsigned from = shared == a.shared || n == 0 ? n : 0;
    if (shared != scratch.shared || from == 0)
        for (unsigned s = from; s < n + m; ++s)
            heads[s] = keyHead(a.key(s) + shared, a.size[s] - shared);
    a.shared = shared;
    return true;
}

// -1, 0 or 1: how a column's kept keys order the rows of slots a and b in
// the level's direction.
static int compareSlots(KeptKeys const& k, unsigned a, unsigned b, bool ascending)
{
    if (!ascending) {
        unsigned t = a;
        a = b;
        b = t;
    }
    uint64_t ha = k.heads[a], hb = k.heads[b];
    if (ha != hb)
        return ha < hb ? -1 : 1;
    if (k.arena.numeric)
        return 0;
    return compareUnsignedBytes(k.arena.key(a), k.arena.size[a], k.arena.key(b), k.arena.size[b]);
}

int RowSorter::compareKept(Row const& a, Row const& b, SortNode* chain) const
{
    SortNode* node = chain;
    for (; node && buffers; node = node->next) {
        KeptKeys const* k = nullptr;
        for (KeptKeys const* kept : buffers->kept)
            if (kept->column.get() == node->column.get())
                k = kept;
        if (!k)
            break;
        if (int c = compareSlots(*k, a.slot, b.slot, node->ascending))
            return c;
    }
    if (node)
        if (int c = compareLevels(node, a.element, b.element))
            return c;
    ITableData* s = tieSource(chain);
    if (!s)
        return 0;
    unsigned ka = s->keyOf(a.element), kb = s->keyOf(b.element);
    return ka < kb ? -1 : ka > kb ? 1 : 0;
}

bool RowSorter::sortFresh(
    RowList<Row>& rows, vector<Row>& fresh, SortNode* chain, uint64_t since, uint64_t mark)
{
    if (!chain || !chain->column->column || chain->columnSource)
        return false;
    if (!buffers)
        buffers = new SortBuffers;
    SortBuffers& b = *buffers;
    unsigned n = rows.size(), m = fresh.size();
    // Only the primary column's keys follow the rows: the others' would
    // cost keys for every batch for a click that may never come.
    KeptKeys* primary = nullptr;
    for (unsigned i = 0; i < b.kept.size();) {
        if (b.kept[i]->column.get() == chain->column.get() && !primary) {
            primary = b.kept[i++];
            continue;
        }
        delete b.kept[i];
        b.kept.erase(b.kept.begin() + i);
    }
    KeyedSort sort {rows, tieSource(chain), nullptr, b.kept};
    // The kept keys hold for the rows while nothing but merges changed them
    // since keptMark. The slots of rows that went stay behind until they
    // are as many as the rows.
    bool hold = primary && b.keptMark == since;
    if (!hold || b.slotElements.size() > 2 * size_t(n)) {
        b.dropKept();
        // Keys for every kept row pay off for batches that are not small
        // beside them; a small one is sorted on its own.
        if (!hold && 4 * size_t(m) < n)
            return false;
        b.slotElements.resize(n);
        for (unsigned i = 0; i < n; ++i) {
            rows[i].slot = i;
            b.slotElements[i] = rows[i].element;
        }
        if (n) {
            primary = keepKeys(b, sort, chain);
        } else {
            primary = new KeptKeys;
            primary->column = chain->column;
            b.kept.push_back(primary);
        }
        if (!primary)
            return false;
    }
    // The slots grow a batch at a time, written by index: push_back asks
    // the heap for the block's size at every element.
    unsigned base = b.slotElements.size();
    b.slotElements.reserveGrowing(base + m);
    b.slotElements.resize(base + m);
    for (unsigned j = 0; j < m; ++j) {
        fresh[j].slot = base + j;
        b.slotElements[base + j] = fresh[j].element;
    }
    if (!extendKept(sort, chain, *primary, b.slotElements.data() + base, m, b.arena)) {
        b.dropKept();
        return false;
    }
    SortItem* items = b.numberedItems(m);
    KeyedSort batch {fresh, tieSource(chain), b.spare.data(), b.kept};
    batch.takeKept(items, m, *primary);
    batch.sortByKeys(items, m, chain, primary->arena);
    // Through the sort's kept buffer, which a batch as large as the last
    // one neither asks the heap for nor clears.
    if (b.placed.size() < m)
        b.placed.resize(m);
    Row* placed = b.placed.data();
    for (unsigned i = 0; i < m; ++i)
        placed[i] = fresh[items[i].row];
    for (unsigned i = 0; i < m; ++i)
        fresh[i] = placed[i];
    b.keptMark = mark;
    return true;
}

// The order of compareRows with byte keys: the primary level's for every
// row, the next levels' for long runs of rows the levels before leave tied.
// False when the primary column has no keys.
bool RowSorter::sort(vector<Row>& rows, SortNode* chain, bool current, uint64_t mark)
{
    if (!chain || !chain->column->column)
        return false;
    unsigned n = rows.size();
    if (!buffers)
        buffers = new SortBuffers;
    SortBuffers& b = *buffers;
    checkKept(b, rows, chain, current, mark);
    if (n && !chain->columnSource) {
        // A number column's sort takes 8-byte words: from its kept numbers,
        // else read from the elements (and kept, when the rows are current,
        // for the next header click).
        KeyedSort sort {rows, tieSource(chain), nullptr, b.kept};
        if (KeptKeys* k = const_cast<KeptKeys*>(sort.keptFor(chain))) {
            uint64_t const* heads = k->heads.data();
            if (k->arena.numeric && k->narrow &&
                sortByWords(b, sort, chain, rows, [&](unsigned i, uint64_t& value) {
                    value = heads[rows[i].slot];
                    return true;
                }))
                return true;
        } else if (chain->column->column) {
            KeptKeys* keep = nullptr;
            if (current) {
                if (b.kept.empty())
                    numberRows(b, rows, mark);
                keep = new KeptKeys;
                keep->column = chain->column;
                keep->arena.numeric = true;
            }
            if (sortByNumbers(b, sort, chain, rows, keep)) {
                if (keep)
                    b.kept.push_back(keep);
                return true;
            }
            delete keep;
        }
    }
    SortItem* items = b.numberedItems(n);
    KeyedSort sort {rows, tieSource(chain), b.spare.data(), b.kept};
    if (n) {
        KeptKeys const* k = sort.keptFor(chain);
        if (!k && current && !chain->columnSource) {
            if (b.kept.empty())
                numberRows(b, rows, mark);
            k = keepKeys(b, sort, chain);
            if (!k)
                return false;
        }
        if (k) {
            sort.takeKept(items, n, *k);
            sort.sortByKeys(items, n, chain, k->arena);
        } else {
            if (!sort.buildKeys(items, n, chain, b.arena))
                return false;
            sort.sortByKeys(items, n, chain, b.arena);
        }
    }
    // The rows in their new order: reads from all over the rows that do not
    // wait for each other, where following the permutation's cycles would.
    // Stored by index: push_back asks the heap for the block's size every
    // time.
    if (b.placed.size() != n)
        b.placed.resize(n);
    Row* placed = b.placed.data();
    Row const* from = rows.data();
    for (unsigned i = 0; i < n; ++i)
        placed[i] = from[items[i].row];
    rows.swap(b.placed);
    return true;
}

void RowSorter::dropKept()
{
    if (buffers)
        buffers->dropKept();
}

void RowSorter::release()
{
    delete buffers;
    buffers = nullptr;
}
