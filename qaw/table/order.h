// Table order: the sort chain and the sort's kept keys and buffers, strict
// order, the parent paths of hierarchical rows and the category headers
// between groups of the primary sort column. This object keeps that state,
// private, and orders the table's rows on request; the table wires the parts
// it reads and decides when, and repaints and scrolls after.
#pragma once

#include "core/listener.h"
#include "core/tree.h"
#include "qaw/table/sorter.h"

class TableGeometry;
class TableRows;

// What the order asks of its table beyond the parts it is given.
class TableOrderHost {
public:
    // The table's row filters hide the element.
    virtual bool isFilteredOut(void* element) = 0;

protected:
    ~TableOrderHost() = default;
};

class TableOrder {
public:
    // The owner wires what the order reads: its rows and their geometry, its
    // columns and sources, and its modes (strict order, hierarchical rows),
    // which it changes itself.
    TableOrder(TableOrderHost& host, TableRows& rows, TableGeometry& geometry,
        vector<Reference<ColumnEntry>> const& columns, vector<Reference<ITableData>> const& sources,
        bool const& strictOrder, bool const& treeRows);
    ~TableOrder();
    TableOrder(TableOrder const&) = delete;
    TableOrder& operator=(TableOrder const&) = delete;

    // ---- the sort chain ----
    // The primary level first; null without a chain.
    SortNode const* chain() const { return sortChain; }
    // Rows follow the chain (not the source's own order).
    bool isSorted() const;
    void clearChain();
    // Puts a new node in front of the chain; drops an older node of the
    // same column behind the second node.
    void push(ColumnEntry* entry, bool ascending);
    // Flips the primary level when it is the column's; false otherwise.
    bool togglePrimary(ColumnEntry const* entry);
    // A header click: flips the column's primary level, else pushes it.
    void click(ColumnEntry* entry);
    // One code per level, the primary first: the data column's index,
    // 255 less it when descending.
    void codes(vector<unsigned>& out) const;
    // The chain of the codes; codes outside the data columns are skipped,
    // none at all sort by the first data column.
    void setCodes(vector<unsigned> const& codes);

    // ---- sorting ----
    // The rows wait for a sort (a sorted table's next paint or query runs it).
    bool unsorted() const { return needsSort; }
    void markUnsorted() { needsSort = true; }
    void sortRows();
    // The row comparison the sort uses: hierarchical or plain.
    bool rowLess(Row const& a, Row const& b);
    // Sorts new rows for a merge by the primary column's kept keys, which
    // it extends to them (keys for the kept rows are made when the ones kept
    // at mark `since` are gone and the batch is large); false when it
    // cannot, the kept keys dropped.
    bool sortFreshRows(vector<Row>& fresh, uint64_t since);
    // Sorts rows that are not the table's (a merge's batch) as the table's
    // would be; the kept keys are dropped.
    void sortAside(vector<Row>& fresh);
    // rowLess of two rows that sortFreshRows has keyed, -1, 0 or 1.
    int compareKept(Row const& a, Row const& b);
    // A sort or merge used the sort's buffers: a table left alone for
    // kSortKeepMs gives them back, and the room its rows grew into.
    void sortUsed();
    // Forgets the columns' keys that sorts keep between header clicks.
    void dropKeptKeys();
    // The idle timer's listener, stopped with the table's window.
    EventListener* idleListener() const { return sortIdleListener.get(); }
    // Where a new row goes (its element and path set).
    int insertPosition(Row const& row);

    // ---- categories ----
    bool showsCategories() const { return showCategories; }
    // Headers are shown and a sort column gives them.
    bool categoriesShown() const { return showCategories && sortChain; }
    // Shows or hides the headers, sorting when the rows follow the chain.
    void setShowCategories(bool on);
    string categoryTextOf(void* element);
    void updateCategory(int row);
    void updateCategories();

    // ---- hierarchical rows ----
    // The path node of the element's parent, counted for the caller.
    PathNode* acquirePath(void* element);
    void releasePath(PathNode* node);
    bool holdsPaths() const { return !paths.empty(); }
    // The parents' ancestors are read again before the next sort.
    void markPathsStale() { pathsDirty = true; }

private:
    // True when a sorts before b (source-0 elements).
    bool compareRows(void* a, void* b);
    // The sort engine's keyed sort of the table's rows; false when the
    // primary column has no keys.
    bool sortRowsByKeys();
    void shellSortRows();
    void onSortIdle(IEvent* event);
    int categoryOf(void* element);
    void clearCategories();
    void rebuildPaths();

    ITableData* source(unsigned index) const
    {
        return index < sources.size() ? sources[index].get() : nullptr;
    }

    TableOrderHost& host;
    TableRows& rows;
    TableGeometry& geometry;
    vector<Reference<ColumnEntry>> const& columns;
    vector<Reference<ITableData>> const& sources;
    bool const& strictOrder;
    bool const& treeRows;
    // sort chain (owned list)
    SortNode* sortChain = nullptr;
    // The sort engine, with what it keeps from one sort to the next.
    RowSorter sorter;
    Reference<EventListener> sortIdleListener;
    uint64_t lastSortUse = 0;
    bool needsSort = false;
    bool showCategories = false;
    map<unsigned, PathNode> paths;
    bool pathsDirty = false;
};
