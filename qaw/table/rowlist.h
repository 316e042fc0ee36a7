// A table's rows in display order, and the record of a row. A small table
// keeps them in one array; a large one in blocks of at most kBlockRows, each
// knowing the index of its first row, so that a row put in or taken out
// moves one block's rows and not the table's. The row of an element is then
// found through an index of elements by block, not by a pass over every row.
//
// The sorts and the batch merge want one array: flat() (also data(), swap
// with a vector, and the conversion to a vector) joins the blocks, and the
// rows stay one array until the next single insertion or removal. A row's
// element is written through setElement while the rows are in blocks;
// writing it through a row reference is only for rows that are about to be
// made flat (resize to another size, swap, flat()).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "core/pointerset.h"
#include "core/vector.h"

template <class T> class RowList {
public:
    // Rows of a block; a full one splits in halves.
    static constexpr size_t kBlockRows = 256;
    // A single array this long becomes blocks at the next single insertion
    // or removal: below it, moving the tail costs less than the blocks do.
    static constexpr size_t kFlatRows = 4096;
    static constexpr size_t npos = size_t(-1);

    template <class List, class Item> class Iter {
    public:
        Iter(List* list, size_t at) : list(list), at(at) {}
        Item& operator*() const { return (*list)[at]; }
        Item* operator->() const { return &(*list)[at]; }
        Iter& operator++()
        {
            ++at;
            return *this;
        }
        Iter& operator--()
        {
            --at;
            return *this;
        }
        Iter operator+(ptrdiff_t n) const { return Iter(list, at + n); }
        Iter operator-(ptrdiff_t n) const { return Iter(list, at - n); }
        ptrdiff_t operator-(Iter const& o) const { return ptrdiff_t(at) - ptrdiff_t(o.at); }
        bool operator==(Iter const& o) const { return at == o.at; }
        bool operator!=(Iter const& o) const { return at != o.at; }
        bool operator<(Iter const& o) const { return at < o.at; }
        size_t index() const { return at; }

    private:
        List* list;
        size_t at;
    };
    typedef Iter<RowList, T> iterator;
    typedef Iter<RowList const, T const> const_iterator;

    RowList() = default;
    ~RowList() { dropBlocks(); }
    RowList(RowList const&) = delete;
    RowList& operator=(RowList const&) = delete;

    size_t size() const { return blocks.size() > 1 ? count : flatRows.size(); }
    bool empty() const { return size() == 0; }

    T& operator[](size_t i) { return blocks.size() > 1 ? locate(i) : flatRows[i]; }
    T const& operator[](size_t i) const { return const_cast<RowList*>(this)->operator[](i); }

    iterator begin() { return iterator(this, 0); }
    iterator end() { return iterator(this, size()); }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }

    // The rows as one array, for passes that move them all.
    vector<T>& flat()
    {
        if (blocks.size() > 1) {
            vector<T> joined;
            joined.reserve(count);
            for (Block* b : blocks)
                joined.insert(joined.end(), b->items.begin(), b->items.end());
            dropBlocks();
            flatRows.swap(joined);
        }
        return flatRows;
    }
    operator vector<T>&() { return flat(); }
    // A large array into blocks, with the index of its elements, now
    // rather than at the first single insertion or look-up (a whole load
    // pays for it, not the first event after it).
    void makeBlocks()
    {
        if (blocks.size() <= 1 && flatRows.size() >= kFlatRows) {
            split();
            buildIndex();
        }
    }
    T* data() { return flat().data(); }
    void swap(vector<T>& other) { flat().swap(other); }
    void reserve(size_t n) { flat().reserve(n); }
    void reserveGrowing(size_t n) { flat().reserveGrowing(n); }
    void clear()
    {
        dropBlocks();
        flatRows.clear();
    }
    // Gives back the room one array grew into beyond an eighth more than
    // its rows (blocks keep theirs: they fill again as rows come).
    void shrink()
    {
        size_t n = flatRows.size();
        if (blocks.size() > 1 || flatRows.capacity() <= n + n / 8)
            return;
        vector<T> exact;
        exact.reserve(n);
        exact.insert(exact.end(), flatRows.begin(), flatRows.end());
        flatRows.swap(exact);
    }
    // A size it has already changes nothing (no join).
    void resize(size_t n)
    {
        if (n != size())
            flat().resize(n);
    }

    void push_back(T const& row) { insertAt(size(), row); }
    iterator insert(iterator at, T const& row)
    {
        insertAt(at.index(), row);
        return at;
    }
    // A run of rows at once is a pass over all of them: they become one
    // array.
    template <class It> iterator insert(iterator at, It from, It to)
    {
        vector<T>& all = flat();
        all.insert(all.begin() + at.index(), from, to);
        return at;
    }
    iterator erase(iterator at)
    {
        eraseAt(at.index());
        return at;
    }

    void setElement(size_t i, void* element)
    {
        if (blocks.size() <= 1) {
            flatRows[i].element = element;
            return;
        }
        size_t b = blockOf(i);
        Block* block = blocks[b];
        T& row = block->items[i - starts[b]];
        if (indexed && row.element != element) {
            elementBlocks.remove(row.element);
            elementBlocks.put(element, block);
        }
        row.element = element;
    }

    // The index of the row of this element, npos when none has it.
    size_t indexOf(void const* element)
    {
        if (blocks.size() <= 1) {
            for (size_t i = 0, n = flatRows.size(); i < n; ++i)
                if (flatRows[i].element == element)
                    return i;
            return npos;
        }
        // An index that a write through a row reference left behind is
        // built again, once.
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (!indexed || attempt > 0)
                buildIndex();
            Block* b = elementBlocks.get(element);
            if (!b)
                return npos;
            for (size_t k = 0, n = b->items.size(); k < n; ++k)
                if (b->items[k].element == element)
                    return startOf(b->ordinal) + k;
        }
        return npos;
    }

    void insertAt(size_t i, T const& row)
    {
        if (blocks.size() <= 1) {
            // An array grows at its end by halves (push_back), and moves
            // little in a small one.
            if (i == flatRows.size()) {
                flatRows.push_back(row);
                return;
            }
            if (flatRows.size() < kFlatRows) {
                flatRows.insert(flatRows.begin() + i, row);
                return;
            }
        }
        if (blocks.size() <= 1)
            split();
        size_t b = blockOf(i == count ? i - 1 : i);
        Block* block = blocks[b];
        size_t k = i - starts[b];
        if (block->items.size() == kBlockRows) {
            splitBlock(b);
            if (k > kBlockRows / 2) {
                k -= kBlockRows / 2;
                block = blocks[++b];
            }
        }
        block->items.insert(block->items.begin() + k, row);
        ++sizes[b];
        ++count;
        if (indexed)
            elementBlocks.put(row.element, block);
        staleFrom(b + 1);
        hint = b;
    }

    void eraseAt(size_t i)
    {
        if (blocks.size() <= 1) {
            if (flatRows.size() < kFlatRows) {
                flatRows.erase(flatRows.begin() + i);
                return;
            }
            split();
        }
        size_t b = blockOf(i);
        Block* block = blocks[b];
        size_t k = i - starts[b];
        if (indexed)
            elementBlocks.remove(block->items[k].element);
        block->items.erase(block->items.begin() + k);
        --sizes[b];
        --count;
        if (block->items.empty()) {
            delete block;
            blocks.erase(blocks.begin() + b);
            starts.erase(starts.begin() + b);
            sizes.erase(sizes.begin() + b);
            renumber(b);
            if (blocks.size() == 1) {
                // One block left: it is the flat array.
                flatRows.swap(blocks[0]->items);
                dropBlocks();
                return;
            }
            hint = 0;
            staleFrom(b);
        } else {
            staleFrom(b + 1);
        }
    }

private:
    struct Block {
        vector<T> items;
        size_t ordinal = 0;  // place in blocks
    };

    void dropBlocks()
    {
        for (Block* b : blocks)
            delete b;
        blocks.clear();
        starts.clear();
        sizes.clear();
        count = 0;
        startsValid = 0;
        hint = 0;
        indexed = false;
        elementBlocks.clear();
    }

    // The one array into blocks three quarters full: room for insertions
    // before the first split, a third more memory than the rows.
    void split()
    {
        size_t n = flatRows.size();
        size_t fill = kBlockRows * 3 / 4;
        for (size_t from = 0; from < n; from += fill) {
            Block* b = new Block;
            size_t to = from + fill < n ? from + fill : n;
            b->items.reserve(kBlockRows);
            b->items.insert(b->items.end(), flatRows.begin() + from, flatRows.begin() + to);
            b->ordinal = blocks.size();
            blocks.push_back(b);
            starts.push_back(from);
            sizes.push_back(unsigned(to - from));
        }
        flatRows.clear();
        vector<T> none;
        flatRows.swap(none);
        count = n;
        startsValid = blocks.size();
        hint = 0;
        indexed = false;
    }

    // A full block b into two halves, the second after it.
    void splitBlock(size_t b)
    {
        Block* block = blocks[b];
        Block* second = new Block;
        size_t half = kBlockRows / 2;
        second->items.reserve(kBlockRows);
        second->items.insert(second->items.end(), block->items.begin() + half, block->items.end());
        block->items.erase(block->items.begin() + half, block->items.end());
        blocks.insert(blocks.begin() + b + 1, second);
        starts.insert(starts.begin() + b + 1, starts[b] + half);
        sizes.insert(sizes.begin() + b + 1, unsigned(second->items.size()));
        sizes[b] = unsigned(half);
        renumber(b + 1);
        if (indexed)
            for (T const& row : second->items)
                elementBlocks.put(row.element, second);
        staleFrom(b + 1);
    }

    // Blocks from b on may have moved.
    void staleFrom(size_t b)
    {
        if (b < startsValid)
            startsValid = b;
    }

    void buildIndex()
    {
        elementBlocks.clear();
        elementBlocks.reserve(count);
        // The slots lie all over the map: each is asked for a few rows
        // ahead, so that the writes wait for memory together.
        constexpr size_t kAhead = 8;
        for (Block* b : blocks) {
            T const* items = b->items.data();
            size_t n = b->items.size();
            for (size_t k = 0; k < n; ++k) {
                if (k + kAhead < n)
                    elementBlocks.prefetch(items[k + kAhead].element);
                elementBlocks.put(items[k].element, b);
            }
        }
        indexed = true;
    }

    // Blocks from b on took new places.
    void renumber(size_t b)
    {
        for (; b < blocks.size(); ++b)
            blocks[b]->ordinal = b;
    }

    void validateStarts()
    {
        size_t at = startsValid ? starts[startsValid - 1] + sizes[startsValid - 1] : 0;
        for (size_t b = startsValid; b < blocks.size(); ++b) {
            starts[b] = at;
            at += sizes[b];
        }
        startsValid = blocks.size();
    }

    size_t startOf(size_t b)
    {
        if (b >= startsValid)
            validateStarts();
        return starts[b];
    }

    // The block that holds row i (blocks in use, i below count).
    size_t blockOf(size_t i)
    {
        if (hint < startsValid && i >= starts[hint] && i - starts[hint] < sizes[hint])
            return hint;
        // Rows before the first stale block need no new starts.
        size_t lo = 0, hi = startsValid;
        if (!startsValid || i >= starts[startsValid - 1] + sizes[startsValid - 1]) {
            validateStarts();
            hi = blocks.size();
        }
        while (hi - lo > 1) {
            size_t mid = lo + (hi - lo) / 2;
            if (starts[mid] <= i)
                lo = mid;
            else
                hi = mid;
        }
        hint = lo;
        return lo;
    }

    // Out of line: operator[] on one array, which every sort and pass
    // over the rows uses, stays small enough to be inlined.
    __attribute__((noinline)) T& locate(size_t i)
    {
        size_t b = blockOf(i);
        return blocks[b]->items[i - starts[b]];
    }

    vector<T> flatRows;  // the rows while blocks holds at most one block (then none)
    vector<Block*> blocks;
    // Each block's first row and row count, side by side: a look-up and the
    // starts' renewal after an insertion read no block.
    vector<size_t> starts;
    vector<unsigned> sizes;
    size_t count = 0;
    // Blocks below it have their start right.
    size_t startsValid = 0;
    size_t hint = 0;
    bool indexed = false;
    // The block of each row's element while indexed.
    PointerMap<Block*> elementBlocks;
};

// The parent key of a top-level element.
constexpr unsigned kTopLevel = 0xFFFFFFFF;

// Row and column index fields with nothing in them.
constexpr int kNoRow = -1;

// One parent of hierarchical rows, shared by all its children's rows. The map
// entry dies with the last row that refers to it.
struct PathNode {
    int refs = 0;
    unsigned key = kTopLevel;
    // Root first, ending with this node's own key.
    vector<unsigned> ancestors;
};

// One row in display order; moved whole by the sort.
struct Row {
    void* element = nullptr;     // source 0; never null in a stored row
    PathNode* path = nullptr;    // hierarchical rows only
    uint16_t height = 0;         // own lines, comment, extra and detail lines
    uint8_t categoryHeight = 0;  // header painted above the row; 0 none
    // Where the sort's kept keys of the row are (sorter.cpp).
    unsigned slot = 0;
};
