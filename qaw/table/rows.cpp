// Table rows: reloads, refreshes from the source's changes, element events
// and when a due refresh may wait.
#include "qaw/table/rows.h"

#include <string.h>

#include <algorithm>

#include "core/enum.h"
#include "core/pointerset.h"
#include "core/timer.h"
#include "qaw/table/geometry.h"
#include "qaw/table/order.h"
#include "qaw/table/table.h"
#include "qaw/widget/scrollbar.h"

namespace {

// Milliseconds a reload may wait for a paint while events keep coming.
constexpr uint64_t kReloadEvery = 250;
// Milliseconds a refresh must have cost before the next may wait (mayWait),
// and how often a large table that the source is still filling refreshes:
// the period of the catch-up timer, which repeats while a refresh waits.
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

}  // namespace

TableRows::TableRows(TableRowsHost& host, vector<Reference<ITableData>> const& sources,
    set<unsigned>& selected, set<unsigned>& marked, bool const& treeRows, bool const& followTail,
    bool const& listening)
    : host(host),
      sources(sources),
      selected(selected),
      marked(marked),
      treeRows(treeRows),
      followTail(followTail),
      listening(listening)
{
    catchUpListener = newMemberListener(this, &TableRows::onCatchUp);
}

void TableRows::wire(TableOrder& o, TableGeometry& g)
{
    order = &o;
    geometry = &g;
}

void TableRows::clear()
{
    // Only hierarchical rows hold paths.
    if (order->holdsPaths())
        for (Row& r : list)
            order->releasePath(r.path);
    list.clear();
}

void TableRows::stopTimers()
{
    removeTimer(catchUpListener, nullptr);
    catchingUp = false;
}

void TableRows::startCatchUp()
{
    if (catchingUp)
        return;
    addTimer(unsigned(kFillingEvery), catchUpListener, nullptr, true);
    catchingUp = true;
}

bool TableRows::tailShown()
{
    return followTail && !list.empty() && geometry->isRowVisible(int(list.size()) - 1);
}

bool TableRows::current()
{
    ITableData* s = source0();
    if (!s || !growthKnown || reloadPending || treeRows)
        return false;
    vector<void*> added;
    return s->addedSince(growthMark, added) && added.empty();
}

void TableRows::nextSlice()
{
    if (!sliceLeft)
        return;
    sliceLeft = false;
    if (reloadPending)
        refresh();
}

void TableRows::takeMark(uint64_t mark)
{
    growthMark = mark;
    if (ITableData* s = source0())
        if (listening)
            s->readFrom(host.rowsOwner(), mark);
}

Row TableRows::at(int row) const { return row >= 0 && unsigned(row) < list.size() ? list[row] : Row(); }

int TableRows::rowOfKey(unsigned key)
{
    ITableData* s = source0();
    if (!s)
        return kNoRow;
    // A live element is found by its address, without asking the source
    // for every row's key; only a removed one needs the keys.
    if (void* element = s->find(key)) {
        size_t at = list.indexOf(element);
        return at == list.npos ? kNoRow : int(at);
    }
    for (unsigned i = 0; i < list.size(); ++i)
        if (s->keyOf(list[i].element) == key)
            return int(i);
    return kNoRow;
}

unsigned TableRows::keyOfRow(int row)
{
    ITableData* s = source0();
    if (!s || row < 0 || row >= int(list.size()))
        return kNoKey;
    return s->keyOf(list[row].element);
}

void TableRows::reload()
{
    uint64_t started = timerNow();
    reloadPending = false;
    paintAsked = false;
    sliceLeft = false;
    slicesUnpainted = false;
    bool tail = tailShown();
    unsigned oldCount = list.size();
    clear();
    order->dropKeptKeys();
    geometry->forgetRows();
    growthKnown = false;
    if (ITableData* s = source0()) {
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
            if (host.isFilteredOut(element))
                continue;
            if (kept == list.size())
                list.resize(2 * kept + 1024);
            Row& r = list[kept];
            r.element = element;
            r.path = treeRows ? order->acquirePath(element) : nullptr;
            geometry->updateRowHeight(int(kept++));
        }
        list.resize(kept);
    }
    order->markPathsStale();
    if (order->isSorted()) {
        order->markUnsorted();
        order->sortRows();
    } else {
        // Rows in the source's order take their new elements one by one.
        list.makeBlocks();
        if (order->categoriesShown())
            order->updateCategories();
    }
    finishReload(started, oldCount, tail);
    // The keys of rows still shown stay selected across the walk; those
    // that the filters (or the source) no longer give leave.
    if (dropHiddenKeys())
        host.notifySelection();
}

void TableRows::finishReload(uint64_t started, unsigned oldCount, bool tail, bool rowsSeen)
{
    host.clampIndexes();
    if (rowsSeen) {
        host.repaint();
        if (list.size() != oldCount)
            geometry->layoutScrollBars();
        if (tail && !list.empty())
            geometry->scrollRowIntoView(int(list.size()) - 1);
    } else {
        host.verticalBar()->setRange(0, geometry->rowsHeight() - 1, geometry->visibleHeight());
    }
    lastReloadAt = timerNow();
    lastReloadCost = lastReloadAt - started;
    // While a table fills, its rows go in below the view and the count
    // under them is all that would be painted anew: it waits a little. The
    // refresh that completes the table shows its count at once, and the
    // catch-up timer's last turn one that waited.
    ITableData* s = source0();
    bool stillFilling = filling && growthKnown && s && growthWalked < s->count();
    if (stillFilling && lastReloadAt - statusAt < kFillingStatusMs) {
        statusStale = true;
        startCatchUp();
    } else {
        showStatus();
    }
}

void TableRows::showStatus()
{
    statusStale = false;
    statusAt = timerNow();
    host.updateStatusText();
}

bool TableRows::applyChanges()
{
    ITableData* s = source0();
    if (!s || !growthKnown || treeRows)
        return false;
    bool sorted = order->isSorted();
    if (sorted && order->unsorted())
        return false;
    // Other sources change without telling source 0's journal.
    for (SortNode const* node = order->chain(); node; node = node->next)
        if (node->columnSource)
            return false;
    if (host.filtersReadOtherSources())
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
        fresh.resize(taken);
        for (size_t i = 0; i < taken; ++i)
            fresh[i] = changes[i].element;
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
    paintAsked = false;
    sliceLeft = false;
    bool tail = tailShown();
    ScrollBar* bar = host.verticalBar();
    bool barShown = bar && bar->isVisible();
    unsigned oldCount = list.size();
    uint64_t since = growthMark;
    takeMark(taken < changes.size() ? since + taken : s->getGrowthMark());
    growthWalked = uint64_t(int64_t(growthWalked) + net);

    // The rows that stay keep their order and their measures.
    int firstChanged =
        dropRows(drop, {&fresh, &gone}, !sorted && uint64_t(drop.size()) * kRowsPerLookup <= list.size());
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
    // Removed keys leave the selection, as their removal events take them,
    // and so do those of changed elements that the filters now hide. The
    // changes not taken yet are all new keys.
    bool selectionChanged = false;
    if (!selected.empty() || !marked.empty())
        for (size_t i = 0; i < taken; ++i) {
            ElementChange const& c = changes[i];
            if (c.kind == IEnumEvent::Removed)
                selectionChanged = (selected.erase(c.key) + marked.erase(c.key) > 0) || selectionChanged;
            else
                selectionChanged = dropHidden(c.key) || selectionChanged;
        }
    // Rows that all changed below the view leave its picture as it was (a
    // category header may change anywhere; an empty table shows a notice):
    // only the scroll bar's range grows, and the paint that ran this draws
    // no more than it was asked to.
    int bottom = geometry->rowAtOffset(geometry->getScrollY() + geometry->visibleHeight(), nullptr);
    bool grownBelow =
        barShown && !tail && !order->showsCategories() && oldCount > 0 && list.size() >= oldCount;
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
    finishReload(started, oldCount, tail, !unseen);
    if (selectionChanged)
        host.notifySelection();
    if (cut) {
        // The next slice follows the messages that came meanwhile (the
        // device's); the paint comes when the queue is empty.
        reloadPending = true;
        sliceLeft = host.postNextSlice();
        if (!sliceLeft)
            host.askPaint();
    }
    return true;
}

int TableRows::dropRows(
    PointerSet const& drop, std::initializer_list<vector<void*> const*> lists, bool oneByOne)
{
    int firstChanged = kNoRow;
    if (oneByOne) {
        // A few rows in the source's order go one by one, each found by
        // the rows' index (addresses only: a removed element may be gone).
        list.makeBlocks();
        for (vector<void*> const* elements : lists)
            for (void* element : *elements) {
                size_t at = list.indexOf(element);
                if (at == list.npos)
                    continue;
                Row const& r = list[at];
                geometry->rowGone(r);
                if (firstChanged == kNoRow || int(at) < firstChanged)
                    firstChanged = int(at);
                list.eraseAt(at);
            }
        return firstChanged;
    }
    size_t kept = drop.empty() ? list.size() : 0;
    for (size_t i = kept; i < list.size(); ++i) {
        Row const& r = list[i];
        if (drop.contains(r.element)) {
            geometry->rowGone(r);
            if (firstChanged == kNoRow)
                firstChanged = int(kept);
            continue;
        }
        list[kept++] = r;
    }
    list.resize(kept);
    return firstChanged;
}

vector<Row> TableRows::measuredRows(vector<void*> const& elements)
{
    // Made in the rows' place, so that they are measured as rows; then
    // given back.
    // Written by index: push_back asks the heap for the block's size at
    // every row.
    vector<Row> made;
    made.swap(list);
    list.resize(elements.size());
    for (size_t i = 0; i < elements.size(); ++i) {
        // New elements lie all over memory: the reads of a few rows ahead
        // wait for memory together.
        if (i + 8 < elements.size())
            __builtin_prefetch(elements[i + 8]);
        list.setElement(i, elements[i]);
        geometry->updateRowHeight(int(i));
    }
    made.swap(list);
    return made;
}

void TableRows::spliceRows(vector<Row> const& fresh, vector<unsigned> const& before)
{
    // Row j goes in before kept row before[j] (ascending), the merge running
    // from the end in place. A table that a device fills in thousands of
    // batches copies its rows a few times, not at each batch.
    unsigned kept = list.size(), count = fresh.size();
    list.reserveGrowing(kept + count);
    list.insert(list.end(), fresh.begin(), fresh.end());
    Row* r = list.data();
    for (unsigned j = count, i = kept, k = kept + count; j-- > 0;) {
        // Rows that go in after the last kept row (a table the device
        // fills in its order) move none.
        if (unsigned run = i - before[j]) {
            k -= run;
            i -= run;
            memmove(r + k, r + i, run * sizeof(Row));
        }
        r[--k] = fresh[j];
    }
}

int TableRows::mergeRows(vector<void*> const& elements, uint64_t since)
{
    // Element vectors of a batch are written by index, here and below:
    // push_back asks the heap for the block's size at every element.
    vector<void*> shown(elements.size());
    size_t count = 0;
    for (void* element : elements)
        if (!host.isFilteredOut(element))
            shown[count++] = element;
    shown.resize(count);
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
    unsigned kept = list.size();
    count = fresh.size();
    vector<unsigned> before(count);
    for (unsigned j = 0, lo = 0; j < count; ++j) {
        // Galloping from the last place: a batch often lands in a few runs
        // (new names after the old ones) where the next place is at hand.
        unsigned hi = kept;
        for (unsigned step = 1; lo + step - 1 < kept; step *= 2) {
            unsigned probe = lo + step - 1;
            if (less(fresh[j], list[probe])) {
                hi = probe;
                break;
            }
            lo = probe + 1;
        }
        while (lo < hi) {
            unsigned mid = lo + (hi - lo) / 2;
            if (less(fresh[j], list[mid]))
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

int TableRows::placeInSourceOrder(vector<void*> const& elements)
{
    // The kept rows are in the source's order. Each element goes before its
    // anchor, found by following the source's next keys from it; elements
    // before one anchor go in the order of their distance to it. Elements met
    // on the way that neither are placed nor keep a row were filtered out
    // before and still are. The kept rows are read once, to find the
    // anchors' places; the source is never walked whole.
    ITableData* s = source0();
    vector<Place> places(elements.size());
    vector<Place*> sorted(elements.size());
    for (size_t i = 0; i < elements.size(); ++i) {
        places[i] = Place {elements[i], nullptr, 0, false};
        sorted[i] = &places[i];
    }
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
            } else if (!host.isFilteredOut(next)) {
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
    bool oneByOne = uint64_t(places.size()) * kRowsPerLookup <= list.size();
    if (oneByOne)
        list.makeBlocks();
    vector<std::pair<void*, unsigned>> anchorRows;
    if (!oneByOne) {
        PointerSet anchors;
        for (Place const& p : places)
            anchors.insert(p.anchor);
        // Elements that go at the end (a table the source fills) need no
        // pass; the pass ends at the last anchor.
        for (unsigned i = 0; i < list.size() && anchorRows.size() < anchors.size(); ++i)
            if (anchors.contains(list[i].element))
                anchorRows.push_back(std::pair<void*, unsigned>(list[i].element, i));
        std::sort(anchorRows.begin(), anchorRows.end());
    }
    auto rowOfAnchor = [&](void* anchor) -> size_t {
        if (oneByOne)
            return list.indexOf(anchor);
        auto it =
            std::lower_bound(anchorRows.begin(), anchorRows.end(), std::pair<void*, unsigned>(anchor, 0));
        return it == anchorRows.end() || it->first != anchor ? list.npos : it->second;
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
    vector<Slot> slots(places.size());
    size_t slotCount = 0;
    for (Place const& p : places) {
        if (host.isFilteredOut(p.element))
            continue;
        unsigned before = list.size();
        if (p.anchor) {
            size_t at = rowOfAnchor(p.anchor);
            if (at == list.npos)
                return kNoPoint;
            before = unsigned(at);
        }
        slots[slotCount++] = Slot {before, p.distance, p.element};
    }
    slots.resize(slotCount);
    std::sort(slots.begin(), slots.end());
    if (oneByOne) {
        // From the last: the places before it stay where they were.
        for (size_t i = slots.size(); i-- > 0;) {
            Row r;
            r.element = slots[i].element;
            list.insertAt(slots[i].before, r);
            geometry->updateRowHeight(int(slots[i].before));
        }
    } else {
        vector<void*> shown(slots.size());
        vector<unsigned> before(slots.size());
        for (size_t i = 0; i < slots.size(); ++i) {
            shown[i] = slots[i].element;
            before[i] = slots[i].before;
        }
        spliceRows(measuredRows(shown), before);
    }
    return slots.empty() ? kNoRow : int(slots[0].before);
}

void TableRows::refresh()
{
    if (!applyChanges())
        reload();
}

void TableRows::flushPending()
{
    if (reloadPending && !mayWait(0))
        refresh();
}

size_t TableRows::fillingSlice() const { return std::max(kFillingSlice, list.size() / 8); }

bool TableRows::mayWait(uint64_t slack)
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
    ITableData* s = source0();
    ChangeCount count;
    if (!s || !s->countChangesSince(growthMark, count) || count.removed)
        return false;
    int64_t walked = int64_t(growthWalked + count.added);
    uint64_t every = lastReloadCost >= kWaitFloor ? 4 * lastReloadCost : 0;
    if (list.size() >= kLargeTable && walked < int64_t(s->count())) {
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
    if (waited + slack >= every)
        return false;
    // Then a turn of the catch-up timer runs it, or a paint before.
    startCatchUp();
    return true;
}

void TableRows::onCatchUp(IEvent*)
{
    // A turn runs the refresh itself, which invalidates only what it
    // changes (while a table fills, rows that go in below the view change
    // no pixel of it); a turn may come a little before the wait is over.
    // One with nothing due is the last.
    if (reloadPending && host.windowShown()) {
        Reference<IBase> self = keepAlive(host.rowsOwner());
        if (!mayWait(kFillingEvery / 2))
            refresh();
        return;
    }
    stopTimers();
    if (statusStale)
        showStatus();
}

void TableRows::removeRow(int row)
{
    if (row < 0 || row >= int(list.size()))
        return;
    Row& r = list[row];
    geometry->rowGone(r);
    order->releasePath(r.path);
    list.erase(list.begin() + row);
    geometry->rowsChangedFrom(row);
    if (row < int(list.size()))
        order->updateCategory(row);
    host.clampIndexes();
    host.repaint();
}

int TableRows::resort(int row)
{
    Row moved = list[row];
    list.erase(list.begin() + row);
    int at = order->insertPosition(moved);
    list.insert(list.begin() + at, moved);
    return at;
}

void TableRows::insertRow(void* element)
{
    Row r;
    r.element = element;
    r.path = treeRows ? order->acquirePath(element) : nullptr;
    int at = order->insertPosition(r);
    if (at < 0 || at > int(list.size()))
        at = int(list.size());
    list.insert(list.begin() + at, r);
    geometry->rowsChangedFrom(at);
    geometry->updateRowHeight(at);
    order->updateCategory(at);
    if (at + 1 < int(list.size()))
        order->updateCategory(at + 1);
    host.repaint();
}

// Element events.

void TableRows::onSourceEvent(IEvent* event)
{
    ITableData* s = source0();
    if (!s || !event)
        return;
    Reference<IBase> self = keepAlive(host.rowsOwner());
    IEnumEvent* e = static_cast<IEnumEvent*>(event);
    unsigned kind = e->getType();
    unsigned key = e->getIndex();
    host.setDeviceFiltersOnly(!s->getNotice(nullptr).empty());
    // A large shown table takes single events as it takes batches: all at
    // once, from the source's changes, when it next paints or is read.
    if (kind < IEnumEvent::Reloaded && !reloadPending && coalescesEvents()) {
        reloadPending = true;
        host.askPaint();
    }
    bool tail = !reloadPending && tailShown();
    unsigned oldCount = list.size();
    int oldTotal = geometry->rowsHeight();

    if (kind == IEnumEvent::Reloaded || kind == IEnumEvent::StateChanged) {
        // Batches arrive as whole reloads: an open table rebuilds its rows
        // once, before the next paint, however many batches came in between.
        if (host.windowOnScreen()) {
            // A pixel brings the paint that runs the reload, and the reload
            // invalidates what it changes; one is enough for every batch
            // until then. The top right one: rows that come in below the
            // view change only the scroll bar beneath it, and the paint's
            // buffer is the narrow box around both. A state change may
            // change the notice.
            if (kind == IEnumEvent::StateChanged) {
                host.repaint();
            } else if (filling && catchingUp) {
                // The catch-up timer's turns take a filling table's batches,
                // a slice at a time; only the batch that completes the table
                // asks for the paint that takes it at once.
                if (!paintAsked && fillsTable(s)) {
                    host.askPaint();
                    paintAsked = true;
                }
            } else if (!reloadPending || (filling && fillsTable(s))) {
                host.askPaint();
            }
            reloadPending = true;
            // A long load shows its rows as they come: at most a fifth of
            // the time goes to reloading, and never more often than 4 a second.
            uint64_t waited = timerNow() - lastReloadAt;
            if (waited >= kReloadEvery && waited >= 4 * lastReloadCost) {
                refresh();
                host.paintNow();
            }
        } else {
            refresh();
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
            host.notifySelection();
    } else if (!reloadPending) {
        void* element = s->find(key);
        if (!element)
            return;
        int row = rowOfKey(key);
        if (kind == IEnumEvent::Moved) {
            if (row >= 0)
                removeRow(row);
            if (!host.isFilteredOut(element))
                insertRow(element);
        } else if (row < 0) {
            if (!host.isFilteredOut(element))
                insertRow(element);
        } else if (host.isFilteredOut(element)) {
            removeRow(row);
        } else {
            list.setElement(row, element);
            if (treeRows) {
                PathNode* path = order->acquirePath(element);
                if (path != list[row].path) {
                    order->markPathsStale();
                    order->markUnsorted();
                }
                order->releasePath(list[row].path);
                list[row].path = path;
            }
            if (!order->unsorted() && order->isSorted()) {
                int at = resort(row);
                if (at != row) {
                    geometry->setCategoryHeight(list[at], 0);
                    if (row < int(list.size()))
                        order->updateCategory(row);
                    if (row + 1 < int(list.size()))
                        order->updateCategory(row + 1);
                    geometry->resetScrollCache();
                    row = at;
                }
            }
            geometry->updateRowHeight(row);
            order->updateCategory(row);
            if (row + 1 < int(list.size()))
                order->updateCategory(row + 1);
            host.repaint();
        }
        // A row the filters now hide leaves the selection with its row.
        if (dropHidden(key))
            host.notifySelection();
    }
    if (follow)
        followMark(key);
    // A changed row may have grown or shrunk by a line.
    if (list.size() != oldCount || geometry->rowsHeight() != oldTotal)
        geometry->layoutScrollBars();
    if (tail && !list.empty())
        geometry->scrollRowIntoView(int(list.size()) - 1);
    if (!reloadPending)
        host.updateStatusText();
}

// Whether the changes since the rows' mark bring them up to the count the
// source announced. A refresh held back while the table filled waits for a
// paint that its first batch asked for and may already have had: the batch
// that completes the table asks again, or its rows would show only when the
// catch-up timer fires. Marks count changes (tabledata.h), so this reads no
// change; a removal among them only brings an early paint, which waits again.
bool TableRows::fillsTable(ITableData* s)
{
    uint64_t mark = s->getGrowthMark();
    return growthKnown && mark >> 32 == growthMark >> 32 && mark >= growthMark &&
        growthWalked + (mark - growthMark) >= s->count();
}

bool TableRows::shows(unsigned key)
{
    ITableData* s = source0();
    void* element = s ? s->find(key) : nullptr;
    return element && !host.isFilteredOut(element);
}

bool TableRows::dropHidden(unsigned key)
{
    if ((!selected.contains(key) && !marked.contains(key)) || shows(key))
        return false;
    selected.erase(key);
    marked.erase(key);
    return true;
}

bool TableRows::dropHiddenKeys()
{
    // Each key is looked up by itself: a few selected keys cost a few
    // look-ups, not a pass over the rows.
    vector<unsigned> hidden;
    for (set<unsigned> const* keys : {&selected, &marked})
        for (unsigned key : *keys)
            if (!shows(key))
                hidden.push_back(key);
    for (unsigned key : hidden) {
        selected.erase(key);
        marked.erase(key);
    }
    return !hidden.empty();
}

bool TableRows::coalescesEvents()
{
    ChangeCount count;
    return host.windowOnScreen() && growthKnown && list.size() >= kLargeTable &&
        source0()->countChangesSince(growthMark, count);
}

void TableRows::followMark(unsigned key)
{
    ITableData* s = source0();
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

void TableRows::onOtherSourceEvent(IEvent* event)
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
        if (row >= 0 && resort(row) != row) {
            geometry->resetScrollCache();
            order->updateCategories();
        }
    }
    host.repaint();
}
