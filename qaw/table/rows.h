// Table rows: the rows in display order and how they follow source 0. A
// reload walks the source; a refresh takes only what the source tells it
// changed since the rows' mark (merged in by the sort, or placed where the
// source's order puts them); element events come in one by one or wait for
// the next paint. This object keeps the rows and that state, private: the
// order moves the rows and the geometry measures them (friends), every other
// unit reads them. The table wires the sources, the key sets and the modes
// it reads, then the order and the geometry, and answers the rest as its
// TableRowsHost.
#pragma once

#include <stdint.h>

#include <initializer_list>

#include "core/listener.h"
#include "core/tree.h"
#include "core/vector.h"
#include "qaw/table/rowlist.h"

class IBase;
class ITableData;
class PointerSet;
class ScrollBar;
class TableGeometry;
class TableOrder;

// What the rows ask of their table.
class TableRowsHost {
public:
    // The table as a counted object: held across an element event, and the
    // reader its source knows.
    virtual IBase* rowsOwner() = 0;
    // The table's row filters hide the element.
    virtual bool isFilteredOut(void* element) = 0;
    // A column filter reads another source than source 0.
    virtual bool filtersReadOtherSources() = 0;
    // Source 0 has a notice: only the device's own filters apply.
    virtual void setDeviceFiltersOnly(bool on) = 0;
    virtual bool windowShown() = 0;
    // The window is made and shown.
    virtual bool windowOnScreen() = 0;
    virtual void repaint() = 0;
    // Asks for the paint that runs what is due.
    virtual void askPaint() = 0;
    // Paints what is invalid now.
    virtual void paintNow() = 0;
    // Posts kNextSlice to the table's window; false when it cannot.
    virtual bool postNextSlice() = 0;
    // Null when not made.
    virtual ScrollBar* verticalBar() = 0;
    // The rows changed in number: the interaction's indexes follow.
    virtual void clampIndexes() = 0;
    // Keys left the selection.
    virtual void notifySelection() = 0;
    // The count under the rows.
    virtual void updateStatusText() = 0;

protected:
    ~TableRowsHost() = default;
};

class TableRows {
public:
    // The owner wires what the rows read: its sources, the selected and
    // marked keys, and its modes (hierarchical rows, following the tail,
    // listening to the source). The key sets hold only keys of rows: a key
    // leaves them when its element goes or the filters stop showing it (and
    // the owner hears of it through notifySelection), so a command that
    // acts on the selection never reaches a row the user cannot see.
    TableRows(TableRowsHost& host, vector<Reference<ITableData>> const& sources, set<unsigned>& selected,
        set<unsigned>& marked, bool const& treeRows, bool const& followTail, bool const& listening);
    // Then the order that places the rows and the geometry that measures
    // them, which are made with the rows.
    void wire(TableOrder& order, TableGeometry& geometry);
    TableRows(TableRows const&) = delete;
    TableRows& operator=(TableRows const&) = delete;

    // ---- reading ----
    unsigned size() const { return unsigned(list.size()); }
    bool empty() const { return list.empty(); }
    Row const& operator[](unsigned row) const { return list[row]; }
    RowList<Row>::const_iterator begin() const { return list.begin(); }
    RowList<Row>::const_iterator end() const { return list.end(); }
    // A copy of the row; an empty row outside the rows.
    Row at(int row) const;
    // The row showing the element with that key, kNoRow when none.
    int rowOfKey(unsigned key);
    unsigned keyOfRow(int row);
    // The last row is in the view (what following the tail keeps).
    bool tailShown();

    // ---- following the source ----
    // A whole walk of source 0.
    void reload();
    // A due reload. While the source can tell what it did since the rows
    // were taken (changesSince), the rows stay: those of elements that went
    // or changed are taken out, and the changed and new elements filtered,
    // measured and placed (merged in by the sort, or where the source's
    // order puts them); anything else reloads whole.
    void refresh();
    // Element events wait for the next paint or query to bring their rows in.
    bool due() const { return reloadPending; }
    // Runs a reload that element events deferred (bulk arrivals). Everything
    // that reads rows outside an element event calls it (or the table's
    // sortIfNeeded) first. Rows that are all still alive may wait a little.
    void flushPending();
    // The posted message of a refresh that took a slice of the changes.
    void nextSlice();
    // True while the source vouches (addedSince) that nothing changed since
    // the rows were taken, so that they are what a reload would give.
    bool current();
    // What every reload does once its rows are in place. Rows that all went
    // in below the view (rowsSeen false) only grow the scroll bar's range.
    void finishReload(uint64_t started, unsigned oldCount, bool tailShown, bool rowsSeen = true);
    // Source 0's mark (getGrowthMark) the rows stand at, while known.
    uint64_t mark() const { return growthMark; }
    // Other sources changed or came: the rows' mark no longer tells all.
    void forgetMark() { growthKnown = false; }
    // Gives back every row's path (the order's) and empties the rows.
    void clear();
    void stopTimers();

    // ---- element events ----
    void onSourceEvent(IEvent* event);
    void onOtherSourceEvent(IEvent* event);

private:
    void insertRow(void* element);
    void removeRow(int row);
    // Puts a row that changed or whose other sources changed where the sort
    // now puts it; the new place.
    int resort(int row);
    // False, changing nothing, when the rows cannot be kept.
    bool applyChanges();
    // Takes out the rows of the elements in `drop` (which the lists hold),
    // one by one or in one pass; the first changed row (kNoRow: none).
    int dropRows(PointerSet const& drop, std::initializer_list<vector<void*> const*> lists, bool oneByOne);
    // Places new rows for these elements among the kept rows, which were
    // what a reload at mark `since` gave less the rows taken out; answers the
    // first new row's index (kNoRow: none), kNoPoint when the source's order
    // does not match the kept rows (a circle of next keys).
    int mergeRows(vector<void*> const& elements, uint64_t since);
    int placeInSourceOrder(vector<void*> const& elements);
    // Rows for these elements, measured.
    vector<Row> measuredRows(vector<void*> const& elements);
    // Puts row j before kept row before[j] (ascending).
    void spliceRows(vector<Row> const& fresh, vector<unsigned> const& before);
    // Whether a due refresh may wait a little longer; `slack` milliseconds
    // early count as over. Arms the catch-up timer when it waits.
    bool mayWait(uint64_t slack);
    size_t fillingSlice() const;
    // The catch-up timer repeats while a refresh waits (a table the source
    // fills waits between its refreshes); its turn with nothing due stops it.
    void startCatchUp();
    void onCatchUp(IEvent* event);
    // Writes the count under the rows now.
    void showStatus();
    // Whether the changes since the rows' mark bring them up to the count
    // the source announced.
    bool fillsTable(ITableData* s);
    // Single element events wait for the next refresh too (a large table
    // over a source that tells its changes).
    bool coalescesEvents();
    // Rows that just took this key's event keep a mark that holds.
    void followMark(unsigned key);
    // The element with this key has a row: it is there and the filters let
    // it through.
    bool shows(unsigned key);
    // A selected or marked key that no row shows leaves both sets; true when
    // it did. The same for every key after a whole walk.
    bool dropHidden(unsigned key);
    bool dropHiddenKeys();
    // The rows stand at this mark of source 0 now; a listening table tells
    // the source it reads from there (readFrom).
    void takeMark(uint64_t mark);

    // The sort moves the rows, the geometry measures them.
    friend class TableOrder;
    friend class TableGeometry;
    // Tests set the reload timing marks that no message reaches.
    friend struct TableTestAccess;

    ITableData* source0() const { return sources.empty() ? nullptr : sources[0].get(); }

    TableRowsHost& host;
    vector<Reference<ITableData>> const& sources;
    set<unsigned>& selected;
    set<unsigned>& marked;
    bool const& treeRows;
    bool const& followTail;
    bool const& listening;
    TableOrder* order = nullptr;
    TableGeometry* geometry = nullptr;
    RowList<Row> list;
    Reference<EventListener> catchUpListener;
    // Element events (batches, and single events of a large shown table)
    // whose rows are due; the next paint or query brings them in once.
    bool reloadPending = false;
    // When the last reload ended and what it cost (timerNow milliseconds):
    // a device that keeps sending holds paints off, so a due reload runs
    // anyway once it has waited a few times its own cost.
    uint64_t lastReloadAt = 0;
    uint64_t lastReloadCost = 0;
    // Source 0's mark (getGrowthMark), held while the rows are exactly what
    // a reload at that mark gives: the changes since it are all the rows
    // miss (changesSince).
    uint64_t growthMark = 0;
    bool growthKnown = false;
    // Elements a whole walk would take at the mark, filtered ones included.
    uint64_t growthWalked = 0;
    // A large table's refreshes were held to kFillingEvery while the source
    // announced more elements than the rows had.
    bool filling = false;
    // The last refresh took a slice of the changes and posted kNextSlice for
    // the next.
    bool sliceLeft = false;
    // Slices changed rows in the view that are not painted yet.
    bool slicesUnpainted = false;
    bool catchingUp = false;
    // A filling table's batches asked for the paint that takes them.
    bool paintAsked = false;
    // While a large table fills, its status text is written at most every
    // so often: when it was last, and whether the rows moved on since.
    uint64_t statusAt = 0;
    bool statusStale = false;
};
