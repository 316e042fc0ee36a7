// Bulk arrivals into an open table: batches announced as reload events, the
// rows kept and only the new elements merged in while the source has only
// grown.
#include <stddef.h>

#include <functional>

#include "core/convert/text.h"
#include "core/member.h"
#include "qaw/widget/scrollbar.h"
#include "tests/qaw/table_fixture.h"
#include "tests/support/virtual_timers.h"

namespace {

// Keeps the last status text instead of writing a status bar cell.
struct RecordingStatus : IStatusText {
    RecordingStatus() : IStatusText(createStatusBar(), 0) {}
    void setText(string const& text) override { last = text; }
    string last;
};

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
    for (Row const& r : t->rows) {
        v.keys.push_back(static_cast<FakeElement*>(r.element)->key);
        v.heights.push_back(r.height);
        v.categories.push_back(r.categoryHeight);
    }
    v.total = t->totalHeight;
    v.focus = t->focusRow;
    t->getSelectedKeysInOrder(v.selected);
    v.status = status->last;
    v.scrollMaximum = t->vScroll->getMaximum();
    v.scrollPage = t->vScroll->getPage();
    return v;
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
    unsigned random()
    {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    }
    // Few names and numbers, so that rows tie at every level; every seventh
    // element has a comment, which makes its row two lines tall.
    void appendBatch(unsigned n)
    {
        static char const* names[] = {"eth1", "eth10", "eth2", "10.0.0.9", "10.0.0.10", "bridge", "", "Eth2"};
        for (unsigned i = 0; i < n; ++i) {
            FakeElement* e = growing->append(nextKey, names[random() % 8], int(random() % 12));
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
        {"unsorted", [](BulkTest& t) { t.impl()->clearSortChain(); }, nothing, false},
        {"strict order", [](BulkTest& t) { t.table->setStrictOrder(true); }, nothing, false},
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
        {"added alone", [](BulkTest& t) { t.table->setSortCodes({0}); },
            [](BulkTest& t) {
                t.impl()->sortIfNeeded();
                t.growing->append(t.nextKey, "eth5", 3);
                t.growing->fire(IEnumEvent::Added, t.nextKey++);
            },
            false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        appendBatch(40);
        table->setTableData(data);
        c.setup(*this);
        show();
        table->reload();
        impl()->selected.insert(3);
        impl()->selected.insert(17);
        impl()->focusRow = 5;
        int walks = data->iterations;
        for (unsigned batch = 0; batch < 8; ++batch) {
            appendBatch(25 + batch * 7);
            data->fire(IEnumEvent::Reloaded, kNoKey);
            if (batch == 2)
                c.between(*this);
            // Most batches are painted; some pile up before the next paint.
            if (batch % 3 != 1) {
                impl()->update();
                EXPECT_FALSE(impl()->reloadPending);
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
    auto rowsInvalid = [&] {
        HRGN region = CreateRectRgn(0, 0, 0, 0);
        GetUpdateRgn(impl()->getHandle(), region, FALSE);
        Rect c = impl()->contentArea();
        RECT area = {c.left, c.top + impl()->headerHeight, c.right, c.bottom};
        bool invalid = RectInRegion(region, &area) != 0;
        DeleteObject(region);
        return invalid;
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
        ASSERT_TRUE(impl()->vScroll->isVisible());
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
