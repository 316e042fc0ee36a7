// The table object: construction, sources, reload, element events and the
// status text.
#include "tests/qaw/table_fixture.h"
#include "tests/support/virtual_timers.h"

TEST_F(TableTest, NewTableHasTheSystemColumnsAndAnswersItsInterfaces)
{
    vector<string> expected = {"#", "", "_name", "_value", "Comment"};
    EXPECT_EQ(columnNames(), expected);
    vector<bool> visible;
    for (TableColumnInfo const& c : tableColumns(impl()))
        visible.push_back(c.visible);
    EXPECT_EQ(visible, (vector<bool> {false, true, false, false, false}));
    EXPECT_EQ(table->cast(iid::Table), static_cast<void*>(table.get()));
    EXPECT_EQ(table->cast(iid::Window), static_cast<void*>(table.get()));
    EXPECT_EQ(table->cast(iid::TableData), nullptr);
}

TEST_F(TableTest, ReloadShowsTheSourceInItsOrder)
{
    data->put(3, "c");
    data->put(1, "a");
    data->put(2, "b");
    table->setTableData(data);
    EXPECT_EQ(keys(), (vector<unsigned> {3, 1, 2}));
    EXPECT_EQ(table->getTableData(), static_cast<IBase*>(data.get()));
}

namespace {

// A source that misbehaves: its iterator never ends and every element's next
// key leads back to itself.
struct EndlessData : FakeData {
    IElementIterator* createIterator() override { return new Endless(this); }
    unsigned nextKey(void* element) override { return keyOf(element); }
    struct Endless : IElementIterator {
        explicit Endless(FakeData* d) : d(d) {}
        void* next() override { return d->order[i++ % d->order.size()]; }
        void reset() override { i = 0; }
        Reference<FakeData> d;
        unsigned i = 0;
    };
};

bool hideOdd(void* element, void* context, void* argument)
{
    EXPECT_EQ(context, reinterpret_cast<void*>(1));
    EXPECT_EQ(argument, reinterpret_cast<void*>(2));
    return static_cast<FakeElement*>(element)->key % 2 == 0;
}

}  // namespace

TEST(TableStatusText, Formats)
{
    struct {
        unsigned rows, total, selected;
        char const* text;
    } cases[] = {
        {1, 1, 0, "1 item"},
        {0, 0, 0, "0 items"},
        {5, 7, 2, "5 items out of 7 (2 selected)"},
        {2, 2, 1, "2 items (1 selected)"},
        {1, 3, 0, "1 item out of 3"},
    };
    for (auto const& c : cases) {
        string text = Table::formatStatusText(c.rows, c.total, c.selected);
        EXPECT_EQ(text, string(c.text));
        EXPECT_LE(text.size(), kStatusTextLimit);
    }
}

TEST_F(TableTest, StatusLabelFollowsRowsAndSelection)
{
    Reference<RecordingStatus> status = new RecordingStatus;
    for (unsigned key = 1; key <= 7; ++key)
        data->put(key, "x");
    table->setStatusLabel(status);
    EXPECT_EQ(status->last, "0 items");
    table->setRowFilter(hideOdd, reinterpret_cast<void*>(1), reinterpret_cast<void*>(2));
    table->setTableData(data);
    EXPECT_EQ(status->last, "3 items out of 7");
    show();
    clickRowOf(impl(), tableRowOfKey(table, 2));
    clickRowOf(impl(), tableRowOfKey(table, 4), MK_CONTROL);
    EXPECT_EQ(status->last, "3 items out of 7 (2 selected)");
    table->setRowFilter(nullptr, nullptr, nullptr);
    table->reload();
    EXPECT_EQ(status->last, "7 items (2 selected)");
}

bool hideNegative(void* element, void*, void*) { return static_cast<FakeElement*>(element)->number >= 0; }

// A row that an element's own event hides (the row filter now says no)
// leaves the selection with its row, the listeners are told and the count
// follows; a row still shown keeps its key, and so does one that moves.
TEST_F(TableTest, ARowItsEventHidesLeavesTheSelection)
{
    Reference<RecordingStatus> status = new RecordingStatus;
    Reference<CountingListener> notices = new CountingListener;
    for (unsigned key = 1; key <= 4; ++key)
        data->put(key, "x", int(key));
    table->setStatusLabel(status);
    table->addSelectionListener(notices);
    table->setRowFilter(hideNegative, nullptr, nullptr);
    table->setTableData(data);
    show();
    clickRowOf(impl(), tableRowOfKey(table, 2));
    clickRowOf(impl(), tableRowOfKey(table, 3), MK_CONTROL);
    ASSERT_EQ(status->last, "4 items (2 selected)");
    int before = notices->calls;
    struct {
        char const* what;
        unsigned key;
        IEnumEvent::EventType kind;
        int number;
        vector<unsigned> selected;
        char const* status;
        int notices;
    } const steps[] = {
        {"a shown row changes", 3, IEnumEvent::Changed, 30, {2, 3}, "4 items (2 selected)", 0},
        {"a selected row hidden", 2, IEnumEvent::Changed, -1, {3}, "3 items out of 4 (1 selected)", 1},
        {"a selected row moved and hidden", 3, IEnumEvent::Moved, -3, {}, "2 items out of 4", 1},
    };
    for (auto const& c : steps) {
        SCOPED_TRACE(c.what);
        data->at(c.key)->number = c.number;
        data->fire(c.kind, c.key);
        vector<unsigned> selected;
        table->getSelectedKeys(selected);
        EXPECT_EQ(selected, c.selected);
        EXPECT_EQ(tableRowOfKey(table, c.key) >= 0, c.number >= 0);
        EXPECT_EQ(status->last, string(c.status));
        EXPECT_EQ(notices->calls - before, c.notices);
        before = notices->calls;
    }
}

TEST_F(TableTest, ElementEventsKeepTheRowsInStep)
{
    Reference<CountingListener> selection = new CountingListener;
    table->addSelectionListener(selection);
    table->setStrictOrder(true);
    for (unsigned key = 1; key <= 4; ++key)
        data->put(key, "x");
    table->setTableData(data);
    show();
    EXPECT_EQ(keys(), (vector<unsigned> {1, 2, 3, 4}));

    data->add(5, "new", 0, 3);  // before 3 in the source's order
    EXPECT_EQ(keys(), (vector<unsigned> {1, 2, 5, 3, 4}));

    clickRowOf(impl(), tableRowOfKey(impl(), 2));
    ASSERT_TRUE(table->hasSelection());
    int calls = selection->calls;
    data->drop(2);
    EXPECT_EQ(keys(), (vector<unsigned> {1, 5, 3, 4}));
    EXPECT_FALSE(table->hasSelection());
    EXPECT_EQ(selection->calls, calls + 1);
    data->drop(9);  // nothing of that key: no row, no selection change
    EXPECT_EQ(selection->calls, calls + 1);

    // Moved: the row goes where the source now has it; a key without a row
    // gets one.
    FakeElement* four = data->at(4);
    data->order.erase(data->order.end() - 1);
    data->order.insert(data->order.begin(), four);
    data->fire(IEnumEvent::Moved, 4);
    EXPECT_EQ(keys(), (vector<unsigned> {4, 1, 5, 3}));
    data->put(6, "late");
    data->fire(IEnumEvent::Moved, 6);
    EXPECT_EQ(keys(), (vector<unsigned> {4, 1, 5, 3, 6}));

    // Changed: a row the filter now hides goes; one it shows again comes back.
    table->setRowFilter(hideOdd, reinterpret_cast<void*>(1), reinterpret_cast<void*>(2));
    data->fire(IEnumEvent::Changed, 5);
    EXPECT_EQ(keys(), (vector<unsigned> {4, 1, 3, 6}));
    table->setRowFilter(nullptr, nullptr, nullptr);
    data->fire(IEnumEvent::Changed, 5);
    EXPECT_EQ(keys(), (vector<unsigned> {4, 1, 5, 3, 6}));
}

TEST_F(TableTest, ChangedElementMovesToItsSortedPlace)
{
    addNameAndNumber();
    data->put(1, "b");
    data->put(2, "d");
    data->put(3, "f");
    table->setTableData(data);
    show();
    data->add(4, "e");
    EXPECT_EQ(keys(), (vector<unsigned> {1, 2, 4, 3}));
    data->at(1)->name = "z";
    data->fire(IEnumEvent::Changed, 1);
    EXPECT_EQ(keys(), (vector<unsigned> {2, 4, 3, 1}));
    data->at(3)->name = "a";
    data->fire(IEnumEvent::Changed, 3);
    EXPECT_EQ(keys(), (vector<unsigned> {3, 2, 4, 1}));
}

TEST_F(TableTest, ReloadEventsOfAnOpenTableCoalesce)
{
    VirtualTimers clock;
    addNameAndNumber();
    data->put(1, "b");
    table->setTableData(data);
    show();
    int before = data->iterations;
    for (unsigned key = 2; key <= 6; ++key) {
        data->put(key, string(1, char('g' - key)));
        data->fire(IEnumEvent::Reloaded, kNoKey);
    }
    EXPECT_EQ(data->iterations, before);
    EXPECT_EQ(keys(), (vector<unsigned> {6, 1, 5, 4, 3, 2}));
    EXPECT_EQ(data->iterations, before + 1);
}

TEST_F(TableTest, ReloadsHeldOffByABusySourceStillRunNowAndThen)
{
    // A device that keeps sending leaves no time to paint: the rows must
    // still follow, but a reload may take no more than a fifth of the time.
    VirtualTimers clock;
    addNameAndNumber();
    table->setTableData(data);
    show();
    int before = data->iterations;
    unsigned key = 1;
    auto batch = [&](uint64_t after) {
        clock.advance(after);
        data->put(key, string(1, char('a' + key)));
        ++key;
        data->fire(IEnumEvent::Reloaded, kNoKey);
    };
    batch(100);
    batch(100);
    EXPECT_EQ(data->iterations, before);
    batch(50);
    EXPECT_EQ(data->iterations, before + 1);
    EXPECT_EQ(impl()->rowCount(), 3u);
    EXPECT_FALSE(impl()->reloadDue());
    // A reload that cost 100 ms waits 400 before the next.
    TableTestAccess::lastReloadCost(impl()) = 100;
    batch(300);
    EXPECT_EQ(data->iterations, before + 1);
    EXPECT_TRUE(impl()->reloadDue());
    batch(100);
    EXPECT_EQ(data->iterations, before + 2);
    EXPECT_EQ(impl()->rowCount(), 5u);
}

TEST_F(TableTest, SecondSourceZeroReadsTheSameElements)
{
    data->put(1, "a");
    table->addTableData(nullptr);  // nothing without a source 0
    EXPECT_EQ(tableSource(impl(), 0), nullptr);
    table->setTableData(data);
    table->addTableData(nullptr);
    ASSERT_NE(tableSource(impl(), 1), nullptr);
    EXPECT_EQ(tableSource(impl(), 2), nullptr);
    EXPECT_EQ(tableSource(impl(), 1), tableSource(impl(), 0));
    table->addColumn(new FakeColumn(FakeColumn::Name), "Again", 60, string(), true, nullptr, false);
    EXPECT_EQ(impl()->columnEntry(4)->source, 1u);
    EXPECT_EQ(tableCounterpart(impl(), 4, data->at(1)), static_cast<void*>(data->at(1)));
    // Observed once although it is there twice.
    show();
    EXPECT_EQ(data->observers.size(), 1u);
}

TEST_F(TableTest, MoveListenerSwitchesStrictOrder)
{
    for (unsigned key = 1; key <= 4; ++key)
        data->put(key, "x");
    table->setTableData(data);
    show();
    // Row 0 dragged to the gap above row 3, in strict order as a drag needs.
    auto dragFirstRow = [&] {
        table->setStrictOrder(true);
        Table* t = impl();
        clickRowOf(t, 0);
        Point from = rowPointOf(t, 0), over(from.x, rowPointOf(t, 3).y - 8);
        t->sendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
        t->sendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(over.x, over.y));
        t->sendMessage(WM_LBUTTONUP, 0, MAKELPARAM(over.x, over.y));
    };
    Reference<CountingListener> mover = new CountingListener, other = new CountingListener;
    table->setMoveListener(mover);
    EXPECT_TRUE(table->getStrictOrder());
    table->removeMoveListener(other);
    EXPECT_FALSE(table->getStrictOrder());
    // Another listener's removal leaves this one told of moves.
    dragFirstRow();
    EXPECT_EQ(mover->calls, 1);
    EXPECT_EQ(other->calls, 0);
    table->setMoveListener(mover);
    table->removeMoveListener(mover);
    EXPECT_FALSE(table->getStrictOrder());
    dragFirstRow();
    EXPECT_EQ(mover->calls, 1);
}

TEST_F(TableTest, RowHeightsCountCommentAndExtraLines)
{
    data->put(1, "plain");
    data->put(2, "commented")->comment = "note";
    FakeElement* warned = data->put(3, "warned");
    warned->extra.push_back("first");
    warned->extra.push_back("second");
    FakeElement* flood = data->put(4, "flood");
    for (int i = 0; i < 5000; ++i)
        flood->extra.push_back("!");
    table->setStrictOrder(true);
    table->setTableData(data);
    int line = impl()->metrics().rowHeight;
    vector<int> heights;
    for (Row const& r : rowsOf(impl()))
        heights.push_back(r.height);
    // A source that reports thousands of lines gets the tallest row, not a
    // height that wrapped around.
    EXPECT_EQ(heights, (vector<int> {line, 2 * line, 3 * line, 0xFFFF}));
    EXPECT_EQ(impl()->metrics().rowsHeight, 6 * line + 0xFFFF);
}

TEST_F(TableTest, MisbehavingSourceCannotHoldTheTable)
{
    Reference<EndlessData> endless = new EndlessData;
    endless->put(1, "a");
    endless->put(2, "b");
    table->setStrictOrder(true);
    table->setTableData(endless);
    // The walk stops at the claimed count (plus one for a late addition).
    EXPECT_EQ(impl()->rowCount(), 3u);
    show();
    table->setRowFilter(hideOdd, reinterpret_cast<void*>(1), reinterpret_cast<void*>(2));
    endless->put(3, "c");
    endless->fire(IEnumEvent::Added, 3);
    table->setRowFilter(nullptr, nullptr, nullptr);
    endless->put(5, "e");
    endless->fire(IEnumEvent::Added, 5);  // its next key is its own: no row has it
    EXPECT_EQ(keys().back(), 5u);
}

TEST_F(TableTest, PreferredSize)
{
    int row = impl()->metrics().rowHeight, header = impl()->metrics().headerHeight;
    // Flags column (24) only; other system columns hidden.
    EXPECT_EQ(table->computeSize(0, 0), Point(20 + 24, header + 3 * row + 2 + 14 * row));
    table->addColumn(new FakeColumn(FakeColumn::Name), "Name", 100, string(), true, nullptr, false);
    EXPECT_EQ(table->computeSize(0, 0).x, 20 + 24 + 100);
    EXPECT_EQ(table->computeSize(500, 300), Point(20 + 24, header + 3 * row + 2));
    table->setVisibleRows(5, true);
    EXPECT_EQ(table->computeSize(500, 300).y, header + 3 * row + 2 + 4 * row);
}
