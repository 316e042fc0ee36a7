// Bulk arrivals into an open table: batches announced as reload events, the
// rows kept and only the new elements merged in while the source has only
// grown.
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include <functional>

#include "core/convert/filter.h"
#include "core/convert/number.h"
#include "core/convert/text.h"
#include "core/member.h"
#include "qaw/widget/scrollbar.h"
#include "qaw/table/geometry.h"
#include "tests/qaw/table_fixture.h"
#include "tests/support/virtual_timers.h"

namespace {

bool numberNotThrice(void* element, void*, void*)
{
    return static_cast<FakeElement*>(element)->number % 3 != 0;
}

// What a reader of the rows sees.
struct View {
    vector<unsigned> keys;
    vector<int> heights;
    vector<int> categories;
    int total = 0;
    int focus = kNoRow;
    vector<unsigned> selected;
    string status;
    int scrollMaximum = 0;
    int scrollPage = 0;
};

View viewOf(Table* t, RecordingStatus* status)
{
    t->sortIfNeeded();
    View v;
    for (Row const& r : rowsOf(t)) {
        v.keys.push_back(static_cast<FakeElement*>(r.element)->key);
        v.heights.push_back(r.height);
        v.categories.push_back(r.categoryHeight);
    }
    v.total = t->metrics().rowsHeight;
    v.focus = tableInputMarks(t).focusRow;
    static_cast<ITable*>(t)->getSelectedKeysInOrder(v.selected);
    v.status = status->last;
    TableBar bar = tableChildren(t).vertical;
    v.scrollMaximum = bar.maximum;
    v.scrollPage = bar.page;
    return v;
}

// Ctrl+clicks the rows of these keys, each scrolled into view first, then
// row 5, which takes the focus.
void selectWithFocusOnRow5(Table* t, vector<unsigned> const& keys)
{
    for (unsigned key : keys) {
        static_cast<ITable*>(t)->ensureVisible(key);
        clickRowOf(t, tableRowOfKey(t, key), MK_CONTROL);
    }
    static_cast<ITable*>(t)->ensureVisible(tableKeyOfRow(t, 5));
    clickRowOf(t, 5, MK_CONTROL);
}

void expectSameView(View const& got, View const& want)
{
    EXPECT_EQ(got.keys, want.keys);
    EXPECT_EQ(got.heights, want.heights);
    EXPECT_EQ(got.categories, want.categories);
    EXPECT_EQ(got.total, want.total);
    EXPECT_EQ(got.focus, want.focus);
    EXPECT_EQ(got.selected, want.selected);
    EXPECT_EQ(got.status, want.status);
    EXPECT_EQ(got.scrollMaximum, want.scrollMaximum);
    EXPECT_EQ(got.scrollPage, want.scrollPage);
}

}  // namespace

// Few names, so that rows tie at every level.
char const* const kTiedNames[] = {"eth1", "eth10", "eth2", "10.0.0.9", "10.0.0.10", "bridge", "", "Eth2"};

// A source still being filled: it announces more elements than it holds.
struct AnnouncingData : GrowingData {
    unsigned count() override { return announced > order.size() ? announced : order.size(); }
    unsigned announced = 0;
};

struct BulkTest : TableTest {
    VirtualTimers clock;
    Reference<GrowingData> growing = new GrowingData;
    Reference<RecordingStatus> status = new RecordingStatus;
    unsigned seed = 7;
    unsigned nextKey = 1;

    void SetUp() override
    {
        TableTest::SetUp();
        start();
    }
    // A new table over a new source, both empty.
    void start()
    {
        if (table->isRealized())
            top->remove(table.get());
        table = createTable(false);
        growing = new GrowingData;
        data = growing;
        status = new RecordingStatus;
        seed = 7;
        nextKey = 1;
        table->setStatusLabel(status);
        addNameAndNumber();
        // Byte keys, so that new rows are sorted by keys and merged by less().
        table->addColumn(
            createColumn(member(offsetof(FakeElement, name), mbr_type_string()), sortedTextConvertor(), true),
            "Address", 100, string(), true, nullptr, false);
    }
    // Whether the rows' part of the table waits for a paint.
    bool rowsInvalid()
    {
        HRGN region = CreateRectRgn(0, 0, 0, 0);
        GetUpdateRgn(impl()->getHandle(), region, FALSE);
        Rect c = tableGeometry(impl()).contentArea();
        RECT area = {c.left, c.top + impl()->metrics().headerHeight, c.right, c.bottom};
        bool invalid = RectInRegion(region, &area) != 0;
        DeleteObject(region);
        return invalid;
    }
    // A shown table over a source that announces more elements than the
    // `rows` it holds, sorted by `codes`: a table a device is filling.
    AnnouncingData* startFilling(unsigned announced, unsigned rows, vector<unsigned> const& codes)
    {
        start();
        Reference<AnnouncingData> filling = new AnnouncingData;
        growing = filling;
        data = filling;
        filling->announced = announced;
        appendBatch(rows);
        table->setTableData(data);
        table->setSortCodes(codes);
        show();
        table->reload();
        return filling.get();
    }
    // A batch of n new elements, the table's last refresh having ended just
    // now at this cost (a large table's), and the paint it asks for.
    void batchAfterRefresh(unsigned n, uint64_t cost)
    {
        appendBatch(n);
        TableTestAccess::lastReloadAt(impl()) = clock.now();
        TableTestAccess::lastReloadCost(impl()) = cost;
        data->fire(IEnumEvent::Reloaded, kNoKey);
        impl()->update();
    }
    unsigned random()
    {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    }
    // Few names and numbers; every seventh
    // element has a comment, which makes its row two lines tall.
    void appendBatch(unsigned n)
    {
        for (unsigned i = 0; i < n; ++i) {
            FakeElement* e = growing->append(nextKey, kTiedNames[random() % 8], int(random() % 12));
            if (nextKey % 7 == 0)
                e->comment = "note";
            ++nextKey;
        }
    }
};

TEST_F(BulkTest, RowsAfterManyBatchesEqualAWholeReload)
{
    using Step = std::function<void(BulkTest&)>;
    struct Case {
        char const* name;
        Step setup;
        Step between;  // after the third batch, its reload still due
        bool merges;   // no whole walk after the first
    };
    Step nothing = [](BulkTest&) {};
    Case const cases[] = {
        {"by name", [](BulkTest& t) { t.table->setSortCodes({0}); }, nothing, true},
        {"by number, then name",
            [](BulkTest& t) {
                t.table->setSortCodes({1, 0});
            },
            nothing, true},
        {"keyed, descending, then number",
            [](BulkTest& t) {
                t.table->setSortCodes({253, 1});
            },
            nothing, true},
        {"categories",
            [](BulkTest& t) {
                t.table->setSortCodes({1});
                t.table->setShowCategories(true);
            },
            nothing, true},
        {"filtered",
            [](BulkTest& t) {
                t.table->setSortCodes({0});
                t.table->setRowFilter(numberNotThrice, nullptr, nullptr);
            },
            nothing, true},
        // The new rows go where the source's order puts them.
        {"unsorted", [](BulkTest& t) { unsort(t.table); }, nothing, true},
        {"strict order", [](BulkTest& t) { t.table->setStrictOrder(true); }, nothing, true},
        {"removal announced", [](BulkTest& t) { t.table->setSortCodes({0}); },
            [](BulkTest& t) {
                t.growing->mutate();
                t.growing->drop(5);
            },
            false},
        // A bulk notice unpacks into a known element and tells nothing but
        // the batch's reload.
        {"changed in a batch",
            [](BulkTest& t) {
                t.table->setSortCodes({1, 0});
            },
            [](BulkTest& t) {
                t.growing->at(4)->number = 99;
                t.growing->at(9)->name = "zzz";
                t.growing->mutate();
            },
            false},
        {"replaced in a batch", [](BulkTest& t) { t.table->setSortCodes({0}); },
            [](BulkTest& t) { t.growing->replace(6, "aaa", 1); }, false},
        {"sort chain changed", [](BulkTest& t) { t.table->setSortCodes({0}); },
            [](BulkTest& t) {
                t.table->setSortCodes({254, 0});
            },
            false},
        // The rows take the element's own event; as that is all the source
        // did since their mark, the mark holds.
        {"added alone", [](BulkTest& t) { t.table->setSortCodes({0}); },
            [](BulkTest& t) {
                t.impl()->sortIfNeeded();
                t.growing->append(t.nextKey, "eth5", 3);
                t.growing->fire(IEnumEvent::Added, t.nextKey++);
            },
            true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        appendBatch(40);
        table->setTableData(data);
        c.setup(*this);
        show();
        table->reload();
        selectWithFocusOnRow5(impl(), {3, 17});  // row 5 joins the selection
        ASSERT_EQ(tableInputMarks(impl()).focusRow, 5);
        int walks = data->iterations;
        for (unsigned batch = 0; batch < 8; ++batch) {
            appendBatch(25 + batch * 7);
            data->fire(IEnumEvent::Reloaded, kNoKey);
            if (batch == 2)
                c.between(*this);
            // Most batches are painted; some pile up before the next paint.
            if (batch % 3 != 1) {
                impl()->update();
                EXPECT_FALSE(impl()->reloadDue());
            }
        }
        View merged = viewOf(impl(), status);
        EXPECT_GT(merged.keys.size(), 200u);
        if (c.merges)
            EXPECT_EQ(data->iterations, walks);
        else
            EXPECT_GT(data->iterations, walks);
        table->reload();
        expectSameView(merged, viewOf(impl(), status));
    }
}

// A batch that the filter takes whole leaves the rows as they were; the
// status text still counts the new elements.
TEST_F(BulkTest, BatchFilteredOutWholeKeepsTheRows)
{
    appendBatch(30);
    table->setTableData(data);
    table->setSortCodes({0});
    table->setRowFilter(numberNotThrice, nullptr, nullptr);
    show();
    table->reload();
    View before = viewOf(impl(), status);
    int walks = data->iterations;
    for (unsigned i = 0; i < 5; ++i)
        growing->append(nextKey++, "eth3", 6);
    data->fire(IEnumEvent::Reloaded, kNoKey);
    View after = viewOf(impl(), status);
    EXPECT_EQ(data->iterations, walks);
    EXPECT_EQ(after.keys, before.keys);
    EXPECT_EQ(after.total, before.total);
    EXPECT_NE(after.status, before.status);
    table->reload();
    expectSameView(after, viewOf(impl(), status));
}

// A large table that a device fills, announcing the total ahead (as the
// object map does), refreshes at most every so often while rows are still
// to come; the batch that completes it shows at once, however much the last
// refresh cost, when the next paint comes; a change after that waits its
// turn again.
TEST_F(BulkTest, LastBatchOfAFillShowsAtOnce)
{
    AnnouncingData* filling = startFilling(3000, 1500, {0});
    batchAfterRefresh(500, 5);
    EXPECT_TRUE(impl()->reloadDue());
    EXPECT_EQ(impl()->rowCount(), 1500u);
    // The batch that completes the table asks for a paint of its own: the
    // one the first batch asked for came and waited.
    batchAfterRefresh(1000, 20);
    EXPECT_FALSE(impl()->reloadDue());
    EXPECT_EQ(impl()->rowCount(), 3000u);
    filling->announced = 3010;
    batchAfterRefresh(10, 20);
    EXPECT_TRUE(impl()->reloadDue());
    clock.advance(100);
    impl()->update();
    EXPECT_FALSE(impl()->reloadDue());
    EXPECT_EQ(impl()->rowCount(), 3010u);
}

// While a source fills a large table, a slice's worth of new rows goes in
// at once, not at the refresh timer's next turn: what still waits when the
// device sends its last batch is merged while the user waits.
TEST_F(BulkTest, AFillingTableTakesASliceAsSoonAsOneWaits)
{
    struct Case {
        unsigned added;
        bool taken;
    } const cases[] = {{4095, false}, {4096, true}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.added);
        startFilling(100000, 2000, {0});
        batchAfterRefresh(c.added, 1);
        EXPECT_EQ(impl()->rowCount(), c.taken ? 2000u + c.added : 2000u);
        EXPECT_EQ(impl()->reloadDue(), !c.taken);
    }
}

// While a device fills a large table, one catch-up timer that repeats takes
// its batches on its turns: a batch neither asks for a paint nor sets a timer
// of its own, and rows that go in below the view paint nothing. The count
// under the rows is written at most every kFillingStatusMs meanwhile, and at
// once by the batch that completes the table.
TEST_F(BulkTest, AFillingTableTakesItsBatchesOnTheTurnsOfOneTimer)
{
    AnnouncingData* filling = startFilling(20000, 2000, {0});
    unsigned armed = clock.armed();
    unsigned writes = status->writes;
    auto below = [&](unsigned n) {
        for (unsigned i = 0; i < n; ++i)
            growing->append(nextKey++, "zz", int(i % 12));
        ValidateRect(impl()->getHandle(), nullptr);
        data->fire(IEnumEvent::Reloaded, kNoKey);
    };
    // The first batch's paint finds the refresh due later and arms the timer.
    below(200);
    impl()->update();
    for (unsigned i = 0; i < 40; ++i) {
        below(200);
        EXPECT_FALSE(GetUpdateRect(impl()->getHandle(), nullptr, FALSE)) << i;
        clock.advance(10);
        EXPECT_FALSE(GetUpdateRect(impl()->getHandle(), nullptr, FALSE)) << i;
    }
    EXPECT_GT(impl()->rowCount(), 9000u);
    EXPECT_LE(status->writes - writes, 400 / kFillingStatusMs + 1);
    // Only the catch-up timer, once (the sorts' idle timer runs from the load).
    EXPECT_EQ(clock.armed() - armed, 1u);
    below(20000 - 2000 - 41 * 200);
    EXPECT_TRUE(GetUpdateRect(impl()->getHandle(), nullptr, FALSE));
    impl()->update();
    EXPECT_EQ(impl()->rowCount(), 20000u);
    EXPECT_EQ(status->last, string("20000 items"));
    // A turn with nothing due is the last: the sorts' idle timer is left.
    clock.advance(100);
    EXPECT_EQ(clock.armed() - armed, 1u);
    EXPECT_EQ(clock.size(), 1u);
    EXPECT_FALSE(impl()->reloadDue());
    (void)filling;
}

// A fill that pauses short of the count the source announced shows the rows
// it took, and their count, by the catch-up timer's last turn.
TEST_F(BulkTest, AFillThatPausesShowsItsCountByTheLastTurn)
{
    startFilling(20000, 2000, {0});
    for (unsigned i = 0; i < 3; ++i) {
        for (unsigned k = 0; k < 100; ++k)
            growing->append(nextKey++, "zz", 0);
        data->fire(IEnumEvent::Reloaded, kNoKey);
        impl()->update();
        clock.advance(20);
    }
    clock.advance(200);
    EXPECT_FALSE(impl()->reloadDue());
    EXPECT_EQ(impl()->rowCount(), 2300u);
    EXPECT_EQ(status->last, string("2300 items out of 20000"));
}

// A batch far larger than the rows while the source still fills the table
// goes in slices: a refresh takes one, sorted among the rows as the whole
// sort orders those elements, and the rest follows the messages queued
// meanwhile. A batch that completes the table goes whole.
TEST_F(BulkTest, ALargeBatchWhileFillingGoesInSlices)
{
    struct Case {
        unsigned announced;
        unsigned firstRefresh;  // rows after the first refresh
    } const cases[] = {{30000, 2000 + 4096}, {22000, 22000}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.announced);
        startFilling(c.announced, 2000, {255});  // names descending
        // Rows that sort to the top, into the view.
        for (unsigned i = 0; i < 20000; ++i)
            growing->append(nextKey++, "~~", int(i % 12));
        data->fire(IEnumEvent::Reloaded, kNoKey);
        clock.advance(1000);
        impl()->update();
        View first = viewOf(impl(), status);
        ASSERT_EQ(first.keys.size(), c.firstRefresh);
        EXPECT_EQ(impl()->reloadDue(), c.firstRefresh < 22000);
        // The slices' own messages only: the view is painted once, after
        // the last.
        MSG msg;
        while (PeekMessageW(&msg, impl()->getHandle(), kNextSlice, kNextSlice, PM_REMOVE)) {
            EXPECT_FALSE(rowsInvalid());
            DispatchMessageW(&msg);
        }
        EXPECT_FALSE(impl()->reloadDue());
        EXPECT_EQ(rowsInvalid(), c.firstRefresh < 22000);
        View sliced = viewOf(impl(), status);
        table->reload();
        View whole = viewOf(impl(), status);
        expectSameView(sliced, whole);
        // The first slice's rows stand in the order the whole sort gives them.
        vector<unsigned> firstOfWhole;
        for (unsigned key : whole.keys)
            if (key < 1 + c.firstRefresh)
                firstOfWhole.push_back(key);
        EXPECT_EQ(first.keys, firstOfWhole);
    }
}

// A batch whose rows all sort below the view leaves the rows' pixels alone;
// one row that sorts into the view has them all repainted.
TEST_F(BulkTest, OnlyRowsThatGoIntoTheViewRepaintIt)
{
    struct Case {
        char const* name;
        vector<char const*> names;
        bool repaints;
    } const cases[] = {
        {"all below", {"zz1", "zz2", "zz3"}, false},
        {"one on top", {"zz1", "a", "zz3"}, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        for (unsigned i = 0; i < 60; ++i)
            growing->append(nextKey++, "m", int(i));
        table->setTableData(data);
        table->setSortCodes({0});
        show();
        keys();
        ASSERT_TRUE(tableChildren(impl()).vertical.shown);
        ValidateRect(impl()->getHandle(), nullptr);
        for (char const* name : c.names)
            growing->append(nextKey++, name, 0);
        data->fire(IEnumEvent::Reloaded, kNoKey);
        EXPECT_TRUE(GetUpdateRect(impl()->getHandle(), nullptr, FALSE));
        EXPECT_FALSE(rowsInvalid());
        View merged = viewOf(impl(), status);
        EXPECT_EQ(merged.keys.size(), 63u);
        EXPECT_EQ(rowsInvalid(), c.repaints);
        table->reload();
        expectSameView(merged, viewOf(impl(), status));
    }
}

namespace {

// A source that notes every change it makes (changesSince), as the object
// map does; what its tables are told is up to the test.
class JournalData : public FakeData {
public:
    FakeElement* insert(unsigned key, string const& name, int number, unsigned before)
    {
        FakeElement* e = put(key, name, number, before);
        note(IEnumEvent::Added, key, e);
        return e;
    }
    void change(unsigned key, string const& name, int number, bool comment)
    {
        FakeElement* e = at(key);
        e->name = name;
        e->number = number;
        e->comment = comment ? "note" : "";
        note(IEnumEvent::Changed, key, e);
    }
    void remove(unsigned key)
    {
        FakeElement* e = at(key);
        for (unsigned i = 0; i < order.size(); ++i)
            if (order[i] == e)
                order.erase(order.begin() + i);
        byKey.erase(key);
        gone.push_back(e);
        note(IEnumEvent::Removed, key, e);
    }
    void move(unsigned key, unsigned before)
    {
        FakeElement* e = at(key);
        for (unsigned i = 0; i < order.size(); ++i)
            if (order[i] == e)
                order.erase(order.begin() + i);
        unsigned at = order.size();
        for (unsigned i = 0; i < order.size(); ++i)
            if (order[i]->key == before)
                at = i;
        order.insert(order.begin() + at, e);
        note(IEnumEvent::Moved, key, e);
    }
    uint64_t getGrowthMark() override { return uint64_t(1) << 32 | journal.size(); }
    bool changesSince(uint64_t mark, vector<ElementChange>& changes) override
    {
        size_t from = size_t(mark & 0xFFFFFFFFu);
        if (mark >> 32 != 1 || from > journal.size())
            return false;
        for (size_t i = from; i < journal.size(); ++i)
            changes.push_back(journal[i]);
        return true;
    }
    // As the object map's: while every change since the mark added an
    // element that is still there.
    bool addedSince(uint64_t mark, vector<void*>& added) override
    {
        vector<ElementChange> changes;
        if (!changesSince(mark, changes))
            return false;
        for (ElementChange const& c : changes) {
            if (c.kind != IEnumEvent::Added || find(c.key) != c.element)
                return false;
            added.push_back(c.element);
        }
        return true;
    }

    vector<ElementChange> journal;

private:
    void note(unsigned kind, unsigned key, void* element)
    {
        journal.push_back(ElementChange {kind, key, element});
    }
};

// One stream of random changes: out of 100 picks, how many add, change and
// remove an element (the rest move one); how often a new or moved element
// goes to the end; the names new and changed elements get (null: a tied
// name); and how often a changed element gets a comment.
struct ChangeMix {
    unsigned added, changed, removed;
    unsigned toEndOneIn;
    char const* addedName;
    char const* changedName;
    unsigned commentOneIn;
};

// Makes one random change in both sources and tells `told` of it; `live`
// follows the keys. False when the pick was a move before itself.
bool randomChange(
    BulkTest& t, ChangeMix const& mix, JournalData* told, JournalData* flooded, vector<unsigned>& live)
{
    unsigned pick = t.random() % 100;
    unsigned key = live[t.random() % live.size()];
    unsigned before = t.random() % mix.toEndOneIn == 0 ? kNoKey : live[t.random() % live.size()];
    int number = int(t.random() % 12);
    IEnumEvent::EventType kind;
    if (pick < mix.added) {
        kind = IEnumEvent::Added;
        key = t.nextKey++;
        string name = mix.addedName ? mix.addedName : kTiedNames[t.random() % 8];
        for (JournalData* d : {told, flooded})
            d->insert(key, name, number, before);
        live.push_back(key);
    } else if (pick < mix.added + mix.changed) {
        kind = IEnumEvent::Changed;
        string name = mix.changedName ? mix.changedName : kTiedNames[t.random() % 8];
        bool comment = t.random() % mix.commentOneIn == 0;
        for (JournalData* d : {told, flooded})
            d->change(key, name, number, comment);
    } else if (pick < mix.added + mix.changed + mix.removed) {
        kind = IEnumEvent::Removed;
        for (JournalData* d : {told, flooded})
            d->remove(key);
        for (unsigned j = 0; j < live.size(); ++j)
            if (live[j] == key)
                live.erase(live.begin() + j);
    } else {
        if (before == key)
            return false;
        kind = IEnumEvent::Moved;
        for (JournalData* d : {told, flooded})
            d->move(key, before);
    }
    told->fire(kind, key);
    return true;
}

}  // namespace

// A flood of changes told one reload per batch, the table catching up when
// it paints or is read, ends as the same changes told one by one: the same rows in the same
// order and heights, the same selection, focus and status text; and it took
// them without walking the whole source.
TEST_F(BulkTest, ChangesCoalescedPerPaintEndAsToldOneByOne)
{
    using Step = std::function<void(ITable*)>;
    struct Case {
        char const* name;
        Step setup;
    } const cases[] = {
        {"by name", [](ITable* t) { t->setSortCodes({0}); }},
        {"by number, then name",
            [](ITable* t) {
                t->setSortCodes({1, 0});
            }},
        {"keyed, descending",
            [](ITable* t) {
                t->setSortCodes({253, 1});
            }},
        {"categories",
            [](ITable* t) {
                t->setSortCodes({1});
                t->setShowCategories(true);
            }},
        {"filtered",
            [](ITable* t) {
                t->setSortCodes({0});
                t->setRowFilter(numberNotThrice, nullptr, nullptr);
            }},
        {"unsorted", [](ITable* t) { unsort(t); }},
        {"strict order", [](ITable* t) { t->setStrictOrder(true); }},
        {"strict order, filtered",
            [](ITable* t) {
                t->setStrictOrder(true);
                t->setRowFilter(numberNotThrice, nullptr, nullptr);
            }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        Reference<JournalData> told = new JournalData;     // one event per change
        Reference<JournalData> flooded = new JournalData;  // one reload per batch
        Reference<RecordingStatus> floodedStatus = new RecordingStatus;
        Reference<ITable> floodedTable = createTable(false);
        // The second table as start() makes the first.
        floodedTable->setStatusLabel(floodedStatus);
        floodedTable->addColumn(
            new FakeColumn(FakeColumn::Name), "Name", 100, string(), true, nullptr, false);
        floodedTable->addColumn(
            new FakeColumn(FakeColumn::Number), "Number", 60, string(), true, nullptr, false);
        floodedTable->addColumn(
            createColumn(member(offsetof(FakeElement, name), mbr_type_string()), sortedTextConvertor(), true),
            "Address", 100, string(), true, nullptr, false);
        vector<unsigned> live;
        for (unsigned key = 1; key <= 60; ++key) {
            string name = kTiedNames[random() % 8];
            int number = int(random() % 12);
            for (JournalData* d : {told.get(), flooded.get()})
                d->insert(key, name, number, kNoKey);
            live.push_back(key);
        }
        nextKey = 61;
        table->setTableData(told);
        floodedTable->setTableData(flooded);
        c.setup(table);
        c.setup(floodedTable);
        host(table, Rect(0, 0, 380, 280));
        host(floodedTable, Rect(0, 290, 380, 570));
        pumpPending();
        Table* one = impl();
        Table* many = static_cast<Table*>(floodedTable.get());
        for (Table* t : {one, many}) {
            static_cast<ITable*>(t)->reload();
            selectWithFocusOnRow5(t, {3, 17, 44});
            ASSERT_EQ(tableInputMarks(t).focusRow, 5);
        }
        int walks = flooded->iterations;
        for (unsigned batch = 0; batch < 12; ++batch) {
            unsigned size = 1 + random() % 30;
            for (unsigned i = 0; i < size; ++i)
                randomChange(*this, {35, 35, 15, 4, nullptr, nullptr, 5}, told.get(), flooded.get(), live);
            flooded->fire(IEnumEvent::Reloaded, kNoKey);
            // Most batches are taken in before the next comes (as a paint
            // does); some pile up.
            if (batch % 3 != 1)
                many->sortIfNeeded();
        }
        View oneByOne = viewOf(one, status);
        View coalesced = viewOf(many, floodedStatus);
        EXPECT_GT(coalesced.keys.size(), 50u);
        expectSameView(coalesced, oneByOne);
        EXPECT_EQ(flooded->iterations, walks);
        static_cast<ITable*>(many)->reload();
        expectSameView(coalesced, viewOf(many, floodedStatus));
        top->remove(floodedTable.get());
    }
}

// A large table filtered through its panel, then changed by the device one
// event at a time, which it takes in at the next paint from the source's
// changes (the path of large tables): a selected row that the filter hides,
// at once or after a change, leaves the selection and the count under the
// rows; a selected row still shown keeps its key through both.
TEST_F(BulkTest, RowsHiddenInALargeTableLeaveTheSelection)
{
    Reference<JournalData> device = new JournalData;
    data = device;
    unsigned const n = 10000;
    unsigned matching = 0;
    for (unsigned key = 1; key <= n; ++key) {
        string name = "host" + toDecimal(int32_t(key));
        device->insert(key, name, 0, kNoKey);
        matching += strchr(name.c_str(), '9') != nullptr;
    }
    table->addFilterColumn(
        "Host", textFilter(member(offsetof(FakeElement, name), mbr_type_string()), nullptr));
    table->setTableData(device);
    Reference<CountingListener> notices = new CountingListener;
    table->addSelectionListener(notices);
    show();
    SetActiveWindow(top->getHandle());
    table->requestFocus();
    for (unsigned key : {9999u, 5u, 1999u}) {
        table->ensureVisible(key);
        clickRowOf(impl(), tableRowOfKey(table, key), key == 9999 ? 0 : MK_CONTROL);
    }
    char want[96];
    snprintf(want, sizeof want, "%u items (3 selected)", n);
    ASSERT_EQ(status->last, string(want));

    table->showFilter(true);
    int before = notices->calls;
    // More rows than a table takes one event at a time.
    filterByHand(tableFilterPanel(table), 0, "9");
    // The test's top window shrank to its least size when the panel asked
    // for a new layout: it gets its room back, as a frame keeps its size.
    top->setBounds(nullptr, Rect(10, 10, 410, 310), 0);
    impl()->setBounds(nullptr, Rect(0, 0, 380, 280), 0);
    pumpPending();
    tableCatchUp(table);
    ASSERT_EQ(tableRowCount(table), matching);
    ASSERT_GT(matching, 1000u);
    vector<unsigned> selected;
    table->getSelectedKeys(selected);
    EXPECT_EQ(selected, (vector<unsigned> {1999, 9999}));
    snprintf(want, sizeof want, "%u items out of %u (2 selected)", matching, n);
    EXPECT_EQ(status->last, string(want));
    EXPECT_EQ(notices->calls, before + 1);

    // The device renames two selected rows, one out of the filter's reach;
    // the table waits for its paint.
    int walks = device->iterations;
    device->change(9999, "renamed", 0, false);
    device->fire(IEnumEvent::Changed, 9999);
    device->change(1999, "host1999b", 0, false);
    device->fire(IEnumEvent::Changed, 1999);
    ASSERT_TRUE(impl()->reloadDue());
    TableTestAccess::lastReloadCost(impl()) = 0;
    before = notices->calls;
    impl()->update();
    EXPECT_FALSE(impl()->reloadDue());
    EXPECT_EQ(device->iterations, walks);
    EXPECT_EQ(tableRowCount(table), matching - 1);
    selected.clear();
    table->getSelectedKeysInOrder(selected);
    EXPECT_EQ(selected, (vector<unsigned> {1999}));
    snprintf(want, sizeof want, "%u items out of %u (1 selected)", matching - 1, n);
    EXPECT_EQ(status->last, string(want));
    EXPECT_EQ(notices->calls, before + 1);
}

// Batches merged by the sort keys the table keeps from one to the next
// (keys made only for the new rows) end as a whole reload: with new keys
// that share less of a prefix than the kept ones, or more; with long runs of
// rows tied at every level that arrive out of key order; after elements
// changed or went (their rows' keys are stale); after a row took a single
// event; and a header click afterwards sorts by those keys as one after a
// reload would.
TEST_F(BulkTest, RowsMergedByKeptKeysEqualAWholeReload)
{
    struct Batch {
        unsigned size;
        char const* names;  // printf form of the name, %u the element's index; "" all empty
        bool descending;    // keys in the batch from high to low
    };
    struct Case {
        char const* name;
        vector<unsigned> codes;
        vector<Batch> batches;
        // Before the last batch: changes (1), removals (2), a single event (3).
        int between;
    } const cases[] = {
        {"natural names, prefix shrinks and grows", {3},
            {{300, "ether%u", false}, {40, "ether%u", false}, {300, "a%u", false}, {300, "ether12%u", false}},
            0},
        {"all names empty, keys out of order", {3},
            {{300, "", true}, {10, "", true}, {290, "", true}, {40, "", false}}, 0},
        {"numbers descending, changed", {251}, {{200, "", false}, {150, "", true}, {100, "", false}}, 1},
        {"address, then a column without keys", {2, 1},
            {{100, "10.0.%u.1", true}, {120, "10.0.0.%u", false}, {90, "9.%u.0.0", false}}, 2},
        // The row of the event sorts amid the last batch's.
        {"after a single event", {3}, {{200, "eth%u", false}, {300, "eth%u", true}}, 3},
        {"a small batch after a single event", {3}, {{200, "eth%u", false}, {20, "eth34%u", true}}, 3},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        table->addColumn(createColumn(member(offsetof(FakeElement, name), mbr_type_string()),
                             textConvertor(0, UINT32_MAX, false), true),
            "Natural", 100, string(), true, nullptr, false);
        table->addColumn(createColumn(member(offsetof(FakeElement, number), mbr_type_generic(4)),
                             unsignedConvertor(0, UINT32_MAX), false),
            "Count", 60, string(), true, nullptr, false);
        Reference<JournalData> journal = new JournalData;
        table->setTableData(journal);
        table->setSortCodes(c.codes);
        show();
        table->reload();
        int walks = journal->iterations;
        vector<unsigned> live;
        for (size_t b = 0; b < c.batches.size(); ++b) {
            Batch const& batch = c.batches[b];
            if (b + 1 == c.batches.size() && c.between) {
                // Two thirds go: their rows' slots outnumber the rows left.
                vector<unsigned> left;
                for (unsigned i = 0; i < live.size(); ++i) {
                    if (c.between == 1 && i % 3 == 0)
                        journal->change(live[i], "changed", int(random() % 50), false);
                    if (c.between == 2 && i % 3 != 0)
                        journal->remove(live[i]);
                    else
                        left.push_back(live[i]);
                }
                live = left;
                if (c.between == 3) {
                    impl()->sortIfNeeded();
                    journal->insert(nextKey, "eth350", 3, kNoKey);
                    journal->fire(IEnumEvent::Added, nextKey);
                    live.push_back(nextKey++);
                }
            }
            unsigned first = nextKey;
            nextKey += batch.size;
            for (unsigned i = 0; i < batch.size; ++i) {
                unsigned key = batch.descending ? first + batch.size - 1 - i : first + i;
                char name[32];
                snprintf(name, sizeof name, batch.names, key);
                journal->insert(key, name, int(random() % 50), kNoKey);
                live.push_back(key);
            }
            journal->fire(IEnumEvent::Reloaded, kNoKey);
            impl()->sortIfNeeded();
            EXPECT_FALSE(impl()->reloadDue());
        }
        EXPECT_EQ(journal->iterations, walks);
        View merged = viewOf(impl(), status);
        EXPECT_EQ(merged.keys.size(), live.size());
        // The primary column clicked (the other direction) sorts the merged
        // rows as a reload in that order; clicked back, the reloaded rows
        // are as merged.
        int primary = int(SYS_COLUMNS_CNT) + int(c.codes[0] < 128 ? c.codes[0] : 255 - c.codes[0]);
        impl()->headerClicked(primary);
        View clicked = viewOf(impl(), status);
        table->reload();
        expectSameView(clicked, viewOf(impl(), status));
        impl()->headerClicked(primary);
        expectSameView(merged, viewOf(impl(), status));
        table->reload();
        expectSameView(merged, viewOf(impl(), status));
    }
}

// A change told as one event that makes a row a line taller, or shorter
// again, moves the end of the scroll range with it (the last line stays
// reachable).
TEST_F(BulkTest, ARowThatChangesHeightMovesTheScrollRange)
{
    Reference<JournalData> journal = new JournalData;
    for (unsigned key = 1; key <= 40; ++key)
        journal->insert(key, "eth", int(key), kNoKey);
    table->setTableData(journal);
    show();
    table->reload();
    Table* t = impl();
    int lines = t->metrics().rowsHeight;
    for (bool comment : {true, false}) {
        SCOPED_TRACE(comment ? "taller" : "shorter");
        journal->change(20, "eth", 20, comment);
        journal->fire(IEnumEvent::Changed, 20);
        t->sortIfNeeded();
        EXPECT_EQ(t->metrics().rowsHeight > lines, comment);
        EXPECT_EQ(tableChildren(t).vertical.maximum, t->metrics().rowsHeight - 1);
    }
}

// Strict order over a source large enough that the rows lie in blocks: the
// same changes taken one event at a time (a table not shown takes each at
// once) and a batch at a time (a shown one) both end as a whole reload does.
TEST_F(BulkTest, StrictOrderInBlocksEndsAsAWholeReload)
{
    struct Case {
        char const* name;
        bool filtered;
    } const cases[] = {{"every element", false}, {"filtered", true}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        Reference<JournalData> told = new JournalData;     // one event per change
        Reference<JournalData> flooded = new JournalData;  // one reload per batch
        vector<unsigned> live;
        for (unsigned key = 1; key <= 6000; ++key) {
            int number = int(random() % 12);
            for (JournalData* d : {told.get(), flooded.get()})
                d->put(key, "e", number);
            live.push_back(key);
        }
        nextKey = 6001;
        Reference<ITable> quiet = createTable(true);
        quiet->addColumn(new FakeColumn(FakeColumn::Name), "Name", 100, string(), true, nullptr, false);
        quiet->setTableData(told);
        table->setTableData(flooded);
        table->setStrictOrder(true);
        Table* one = static_cast<Table*>(quiet.get());
        Table* many = impl();
        if (c.filtered)
            for (ITable* t : {quiet.get(), table.get()})
                t->setRowFilter(numberNotThrice, nullptr, nullptr);
        show();
        // Not hosted: shown on its own, it listens and takes each event as
        // it comes, as a table off the screen does.
        quiet->setVisible(false);
        quiet->setVisible(true);
        static_cast<ITable*>(many)->reload();
        for (unsigned batch = 0; batch < 16; ++batch) {
            unsigned size = 1 + random() % 40;
            // Changes go into or out of the filter, or make a line taller.
            for (unsigned i = 0; i < size; ++i)
                randomChange(*this, {45, 20, 20, 8, "new", "changed", 3}, told.get(), flooded.get(), live);
            flooded->fire(IEnumEvent::Reloaded, kNoKey);
            if (batch % 3 != 1)
                many->sortIfNeeded();
        }
        many->sortIfNeeded();
        EXPECT_FALSE(many->reloadDue());
        View events = viewOf(one, status);
        View batches = viewOf(many, status);
        EXPECT_GT(batches.keys.size(), 3000u);
        EXPECT_EQ(events.keys, batches.keys);
        EXPECT_EQ(events.heights, batches.heights);
        EXPECT_EQ(events.total, batches.total);
        for (Table* t : {one, many}) {
            View before = viewOf(t, status);
            static_cast<ITable*>(t)->reload();
            View after = viewOf(t, status);
            EXPECT_EQ(before.keys, after.keys);
            EXPECT_EQ(before.heights, after.heights);
            EXPECT_EQ(before.total, after.total);
        }
        quiet->setVisible(false);
    }
}
