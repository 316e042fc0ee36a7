// The table's sort engine: rows in the order of a chain of columns, by the
// columns' byte keys or numbers (core/convert/numtext.h) where they have
// them, a level at a time, through radix, merge and insertion sorts; the
// element keys break the last ties. It keeps, from one sort to the next, a
// column's keys by the rows' slots while the rows stay what a reload gave
// (a header click then reads no element of a column it sorted by before),
// and the buffers a large sort takes, until it is told to give them back.
// It knows rows, columns and sources, nothing of windows.
#pragma once

#include <stdint.h>

#include "core/base.h"
#include "core/tabledata.h"
#include "core/vector.h"
#include "qaw/table/columnentry.h"
#include "qaw/table/rowlist.h"

// One level of the sort chain, the primary column first.
struct SortNode {
    Reference<ColumnEntry> column;
    bool ascending = true;
    SortNode* next = nullptr;  // owned
    Reference<ITableData> source0;
    // The column's own source when it is not source 0.
    Reference<ITableData> columnSource;
};

// The element of the node's column's own source that matches a source-0
// element; null when that source lacks it.
void* otherSourceElement(SortNode* node, void* element);
// What the node's column reads for a source-0 element. Inline: the sorts ask
// for every row's, and most columns read source 0.
inline void* nodeElement(SortNode* node, void* element)
{
    return node->columnSource ? otherSourceElement(node, element) : element;
}
// -1, 0 or 1: how the levels from `node` on order a and b (source-0
// elements), without the key tie-break.
int compareLevels(SortNode* node, void* a, void* b);
// The source whose element keys break the chain's last ties (the last
// node's source 0), null without a chain.
ITableData* tieSource(SortNode* chain);

struct SortBuffers;

class RowSorter {
public:
    RowSorter() = default;
    ~RowSorter() { release(); }
    RowSorter(RowSorter const&) = delete;
    RowSorter& operator=(RowSorter const&) = delete;

    // The rows in the chain's order with keys: the primary level's for
    // every row, the next levels' for long runs of rows the levels before
    // leave tied. `current`: the rows are what a reload at `mark` gave, so
    // that the keys made now hold for the next sort. False, the rows as
    // they were, when the primary column has no keys.
    bool sort(vector<Row>& rows, SortNode* chain, bool current, uint64_t mark);
    // Sorts new rows for a merge into `rows` by the primary column's kept
    // keys, which it extends to them (keys for the kept rows are made when
    // the ones kept at mark `since` are gone and the batch is large); the
    // kept keys then stand at `mark`. False when it cannot, the kept keys
    // dropped.
    bool sortFresh(RowList<Row>& rows, vector<Row>& fresh, SortNode* chain, uint64_t since, uint64_t mark);
    // How the chain orders two rows that sortFresh has keyed: -1, 0 or 1.
    int compareKept(Row const& a, Row const& b, SortNode* chain) const;
    // Forgets the columns' kept keys.
    void dropKept();
    // Gives back the kept keys and buffers.
    void release();
    bool holdsBuffers() const { return buffers != nullptr; }

private:
    SortBuffers* buffers = nullptr;
};
