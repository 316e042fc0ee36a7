// The filter panel on its own: rows, the tests they build, the red and blue
// marks, device-filters-only mode and the saved rows.
#include <gtest/gtest.h>

#include "core/convert/filter.h"
#include "core/enum.h"
#include "core/member.h"
#include "core/settingsfile.h"
#include "qaw/persist/settings.h"
#include "qaw/table/filterpanel.h"
#include "qaw/table/table.h"
#include "qaw/widget/combobox.h"
#include "qaw/widget/textedit.h"
#include "qaw/widget/toolbar.h"
#include "qaw/window/tooltip.h"
#include "tests/qaw/filter_by_hand.h"
#include "tests/qaw/table_fixture.h"

namespace {

using namespace filterOp;

// Packs nothing: only makes a prefix filter a hard one.
struct NullPacker : IValuePacker {
    void pack(zq::message&, void const*) override {}
};

// Stands in for the table: the panel asks it for its columns and calls back on a button press or a
// resize. The columns are handed out as a copy, so a test sets them before the panel is opened.
struct FakeHost : IFilterPanelHost {
    vector<FilterColumn> columns;
    int presses = 0;
    int resizes = 0;
    void getFilterColumns(vector<FilterColumn>& out) override { out = columns; }
    void filterButtonPressed() override { ++presses; }
    void filterPanelResized() override { ++resizes; }
};

// Column indexes of the fake table.
enum { kName = 4, kCount = 5, kEnabled = 6, kNetwork = 7 };

// Holds a bare panel with no table behind it. The filters all read at offset 0, so a test can pass
// the address of a plain string or uint32_t as the element to match.
struct FilterPanelTest : WidgetTest {
    Reference<IFilter> name = textFilter(member(0, mbr_type_string()), nullptr);
    Reference<IFilter> count = numberFilter(member(0, mbr_type_generic(4)), 10, nullptr);
    Reference<IFilter> enabled = boolFilter(member(0, mbr_type_generic(1)), false);
    // The one column here whose filter has a packer, which is what keeps it on offer when the
    // panel is limited to device filters.
    Reference<IFilter> network = ipPrefixFilter(member(0, mbr_type_generic(8)), new NullPacker);
    FakeHost fake;
    Reference<FilterPanel> panel;

    void SetUp() override
    {
        WidgetTest::SetUp();
        fake.columns.push_back({kName, string("Name"), name, 0});
        // The last value is the source index. Count sits on source 1 while the others sit on 0, so
        // the apply test can see that a built test carries the source of its column.
        fake.columns.push_back({kCount, string("Count"), count, 1});
        fake.columns.push_back({kEnabled, string("Enabled"), enabled, 0});
        fake.columns.push_back({kNetwork, string("Network"), network, 0});
        panel = new FilterPanel(&fake);
        host(panel, Rect(0, 0, 400, 120));
    }
    void TearDown() override
    {
        // Closing a panel that is already closed just returns false, so this also suits tests that
        // closed it themselves or never opened it.
        panel->close();
        WidgetTest::TearDown();
    }
    FilterRow* row(unsigned i) { return panel->getRow(i); }
    // Fills row i (made as needed) as the user would: column, operator, value.
    void fill(unsigned i, int column, int op, char const* value)
    {
        fillFilterRow(panel, i, column, op, value);
    }
};

// Counts notifications. It is made on the stack, so the constructor takes a reference of its own:
// balanced addRef and release calls by a notifier then cannot bring the count to zero and delete
// it.
struct Counter : EventListener {
    int count = 0;
    Counter() { addRef(); }
    void invoke(IEvent*) override { ++count; }
};

// The ids a combo box's enumeration offers, through the enumeration itself.
vector<unsigned> valuesOf(IEnum* e)
{
    vector<unsigned> ids;
    // A missing enumeration gives an empty list, which a comparison reports as a plain mismatch
    // instead of a crash.
    if (e)
        e->getValues(ids);
    return ids;
}

TEST_F(FilterPanelTest, OpensWithOneEmptyRowAndNeverRunsOutOfRows)
{
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(panel->open());
    // Opening an open panel changes nothing and says so by returning false; close answers the same
    // way further down.
    EXPECT_FALSE(panel->open());
    ASSERT_EQ(panel->getRowCount(), 1u);
    EXPECT_EQ(row(0)->getColumn(), -1);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(panel->getButton()->findButton(FilterPanel::kFilterButton)->isEnabled());

    // Add puts the new row right after the pressed one.
    FilterRow* first = row(0);
    // The text tells this row from a fresh one: the last check on the value holds only if the row
    // was really replaced and not kept.
    first->typeValue(string("x"));
    first->getButtons()->clickButton(FilterRow::kAddButton);
    FilterRow* second = row(1);
    // Pressing Add on row 0 again puts the third row between the two, so the earlier second row
    // moves from index 1 to index 2.
    row(0)->getButtons()->clickButton(FilterRow::kAddButton);
    ASSERT_EQ(panel->getRowCount(), 3u);
    EXPECT_EQ(row(0), first);
    EXPECT_EQ(row(2), second);

    // Removing the only row leaves a new empty one.
    row(2)->getButtons()->clickButton(FilterRow::kRemoveButton);
    // The rows are removed from the end, so the indexes of those still to go stay valid.
    row(1)->getButtons()->clickButton(FilterRow::kRemoveButton);
    row(0)->getButtons()->clickButton(FilterRow::kRemoveButton);
    ASSERT_EQ(panel->getRowCount(), 1u);
    EXPECT_NE(row(0), first);
    EXPECT_EQ(row(0)->getValue(), string());

    EXPECT_TRUE(panel->close());
    EXPECT_EQ(panel->getRowCount(), 0u);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(panel->close());
}

TEST_F(FilterPanelTest, ChoosingAColumnOffersItsOperatorsAndValueField)
{
    panel->open();
    FilterRow* r = row(0);
    // The columns are offered in the order the host lists them.
    EXPECT_EQ(valuesOf(r->getColumnEnum()), (vector<unsigned> {kName, kCount, kEnabled, kNetwork}));

    r->chooseColumn(kCount);
    EXPECT_EQ(valuesOf(r->getOperatorEnum()),
        (vector<unsigned> {kIs, kIsNot, kLess, kLessOrEqual, kGreater, kGreaterOrEqual}));
    EXPECT_FALSE(r->usesValueList());
    // Choosing a column colours its field as edited, even though the row has no value yet.
    EXPECT_EQ(r->getFieldColor(FilterRow::kColumnField), filterEditedColor());

    // A filter with ready values gets the list in place of the edit.
    r->chooseColumn(kEnabled);
    EXPECT_TRUE(r->usesValueList());
    EXPECT_FALSE(r->getValueEdit()->isVisible());
    string opName;
    EXPECT_TRUE(r->getOperatorEnum()->lookup(kIs, &opName));
    EXPECT_EQ(opName, string("is"));
    // A null name pointer asks only whether the id is on offer; a yes or no column has no
    // "contains".
    EXPECT_FALSE(r->getOperatorEnum()->lookup(kContains, nullptr));
}

// Runs single rows through buildTest and checks the three outcomes: built, ignored for want of a
// value or a column, and failed with one field marked.
TEST_F(FilterPanelTest, RowsBecomeTestsOrAreMarkedRed)
{
    Color black(0, 0, 0), red = filterErrorColor();
    struct {
        int column, op;
        char const* value;
        FilterRow::Outcome outcome;
        // The field loop below stops short of kFieldCount, so that value matches no field and the
        // case expects them all black.
        FilterRow::Field redField;  // kFieldCount: none
    } const cases[] = {
        {kName, kContains, "ETH", FilterRow::kBuilt, FilterRow::kFieldCount},
        {kName, kContains, "   ", FilterRow::kIgnored, FilterRow::kFieldCount},
        {kName, -1, "eth", FilterRow::kFailed, FilterRow::kOperatorField},
        {kCount, kIs, "12x", FilterRow::kFailed, FilterRow::kValueEdit},
        {kCount, kIs, "", FilterRow::kIgnored, FilterRow::kFieldCount},
        {kEnabled, kIs, "maybe", FilterRow::kFailed, FilterRow::kValueList},
        {-1, -1, "abc", FilterRow::kIgnored, FilterRow::kFieldCount},
    };
    panel->open();
    for (auto const& c : cases) {
        SCOPED_TRACE(c.value);
        fill(0, c.column, c.op, c.value);
        // Filling the row leaves its fields in the edited colour. They are reset first so that any
        // colour found afterwards comes from buildTest.
        row(0)->resetColors();
        FilterEntry f;
        EXPECT_EQ(row(0)->buildTest(f), c.outcome);
        EXPECT_EQ(f.test != nullptr, c.outcome == FilterRow::kBuilt);
        for (int field = 0; field < FilterRow::kFieldCount; ++field)
            EXPECT_EQ(row(0)->getFieldColor(static_cast<FilterRow::Field>(field)),
                field == c.redField ? red : black);
        // Reopening gives a new empty row. Without it the column and operator of one case would
        // still be set in the next, and the last case needs a row that has neither.
        panel->close();
        panel->open();
    }
}

// One unreadable row among three must not cost the other two their tests, and it must keep the
// panel waiting for another apply.
TEST_F(FilterPanelTest, ApplyKeepsGoodRowsAndWaitsForTheBadOne)
{
    panel->open();
    fill(0, kName, kContains, "eth");
    fill(1, kCount, kGreater, "lots");
    // The spaces are dropped and the k counts as a thousand: the test built from this row passes
    // 4999 and refuses 5000.
    fill(2, kCount, kLess, " 5k ");
    EXPECT_TRUE(panel->isChanged());
    EXPECT_EQ(row(0)->getFieldColor(FilterRow::kValueEdit), filterEditedColor());

    vector<FilterEntry> tests;
    // False reports that a row failed, yet the list still gets the tests of rows 0 and 2, in row
    // order.
    EXPECT_FALSE(panel->buildTests(tests));
    ASSERT_EQ(tests.size(), 2u);
    EXPECT_EQ(tests[0].source, 0u);
    EXPECT_EQ(tests[1].source, 1u);
    // The row asks for "eth" and "Ether1" passes, so letter case does not matter to this text
    // test.
    string ether("Ether1"), wan("wan");
    EXPECT_TRUE(tests[0].test->matches(&ether));
    EXPECT_FALSE(tests[0].test->matches(&wan));
    uint32_t small = 4999, big = 5000;
    EXPECT_TRUE(tests[1].test->matches(&small));
    EXPECT_FALSE(tests[1].test->matches(&big));
    // The failed row keeps the panel changed and its button enabled. The good rows go back to
    // black, so the red field is the one left to look at.
    EXPECT_TRUE(panel->isChanged());
    EXPECT_TRUE(panel->getButton()->findButton(FilterPanel::kFilterButton)->isEnabled());
    EXPECT_EQ(row(0)->getFieldColor(FilterRow::kValueEdit), Color(0, 0, 0));
    EXPECT_EQ(row(1)->getFieldColor(FilterRow::kValueEdit), filterErrorColor());

    row(1)->typeValue(string("7"));
    // Emptied so that the count of three below is that of this call alone.
    tests.clear();
    EXPECT_TRUE(panel->buildTests(tests));
    EXPECT_EQ(tests.size(), 3u);
    EXPECT_FALSE(panel->isChanged());
    EXPECT_FALSE(panel->getButton()->findButton(FilterPanel::kFilterButton)->isEnabled());
    for (unsigned i = 0; i < 3; ++i)
        for (int field = 0; field < FilterRow::kFieldCount; ++field)
            EXPECT_EQ(row(i)->getFieldColor(static_cast<FilterRow::Field>(field)), Color(0, 0, 0));

    // The button hands over to the table.
    row(0)->typeValue(string("wan"));
    panel->getButton()->clickButton(FilterPanel::kFilterButton);
    EXPECT_EQ(fake.presses, 1);
}

TEST_F(FilterPanelTest, EditsMarkChangedOnlyWhenTheyTouchAValue)
{
    panel->open();
    FilterRow* r = row(0);
    r->chooseColumn(kName);
    r->chooseOperator(kIs);
    // Column and operator are set but the value is empty, and such a row builds no test.
    EXPECT_FALSE(panel->isChanged());  // no value yet: nothing would change
    // Typing through the window: a click into the edit, then a character.
    SetActiveWindow(top->getHandle());  // an inactive top gives the focus back to its first field
    // The click goes to the panel's own window, so the edit is found by its bounds there; three
    // pixels in from the corner lands inside it.
    Rect b = r->getValueEdit()->getBounds();
    LPARAM at = MAKELPARAM(b.left + 3, b.top + 3);
    panel->sendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
    panel->sendMessage(WM_LBUTTONUP, 0, at);
    // The character below goes to whichever field has the focus, so without it the later checks
    // would fail for the wrong reason.
    ASSERT_TRUE(r->getValueEdit()->hasFocus());
    panel->sendMessage(WM_CHAR, 'a', 1);
    EXPECT_EQ(r->getValue(), string("a"));
    EXPECT_TRUE(panel->isChanged());
    EXPECT_EQ(r->getFieldColor(FilterRow::kValueEdit), filterEditedColor());
}

TEST_F(FilterPanelTest, DeviceFiltersOnlyOffersTheHardFilters)
{
    panel->open();
    Counter seen;
    // The listener hears when the list of offered columns changes, which is how a combo box would
    // learn to refresh.
    row(0)->getColumnEnum()->getNotifier()->addListener(&seen);
    panel->setDeviceFiltersOnly(true);
    panel->setDeviceFiltersOnly(true);
    // Setting the mode it already has sends no second notice.
    EXPECT_EQ(seen.count, 1);
    EXPECT_EQ(valuesOf(row(0)->getColumnEnum()), (vector<unsigned> {kNetwork}));
    EXPECT_FALSE(row(0)->getColumnEnum()->lookup(kName, nullptr));
    panel->setDeviceFiltersOnly(false);
    EXPECT_EQ(valuesOf(row(0)->getColumnEnum()).size(), 4u);
    // The counter lives on this stack frame while the row lasts until the panel closes in
    // TearDown, so it has to be taken off the notifier here.
    row(0)->getColumnEnum()->getNotifier()->removeListener(&seen);
}

// Follows rows through a save: the state holds a string of packed message ids, and each id leads
// to a settings message with the column's name, the operator and the value.
TEST_F(FilterPanelTest, SavedRowsComeBackInANewPanel)
{
    // The settings store outlives a single test, so it is emptied before and after; messages left
    // by another test could otherwise be found here.
    clearSettings();
    panel->open();
    fill(0, kCount, kGreater, " 7 ");
    // An empty row is saved as well and keeps its place: it gets an id, but its message has no
    // "col".
    fill(1, -1, -1, "");
    fill(2, kEnabled, kIs, "yes");
    Reference<IMessage> state(createMessage());
    panel->save(state, 0x200);

    string* ids = state->get(string("filters"));
    ASSERT_NE(ids, nullptr);
    // Three rows at four bytes for each id.
    ASSERT_EQ(ids->size(), 12u);
    unsigned id[3];
    for (unsigned i = 0; i < 3; ++i) {
        // The ids are stored low byte first. Reading through unsigned char keeps bytes of 0x80 and
        // above from turning negative, and the cast on the top byte keeps its shift out of the
        // sign bit of an int.
        unsigned char const* p = reinterpret_cast<unsigned char const*>(ids->c_str()) + 4 * i;
        id[i] = p[0] | p[1] << 8 | p[2] << 16 | unsigned(p[3]) << 24;
    }
    IMessage* saved = getSettings(id[0], nullptr, 0);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(*saved->get(string("col")), string("Count"));
    // The operator is saved as four bytes, low byte first. The length is given because a string
    // made from the bare literal would end at the first zero.
    EXPECT_EQ(*saved->get(string("op")), string("\x08\0\0\0", 4));
    // The value was typed as " 7 " and is saved without its spaces.
    EXPECT_EQ(*saved->get(string("val")), string("7"));
    ASSERT_NE(getSettings(id[1], nullptr, 0), nullptr);
    EXPECT_EQ(getSettings(id[1], nullptr, 0)->get(string("col")), nullptr);

    // Saving again reuses the rows' messages and drops ids beyond the rows.
    row(2)->getButtons()->clickButton(FilterRow::kRemoveButton);
    panel->save(state, 0x200);
    EXPECT_EQ(*state->get(string("filters")), ids->substr(0, 8));

    FakeHost otherHost;
    // Saved rows name their column by its title, so the new panel needs columns with the same
    // titles to find them again.
    otherHost.columns = fake.columns;
    Reference<FilterPanel> other(new FilterPanel(&otherHost));
    host(other, Rect(0, 150, 400, 280));
    ASSERT_TRUE(other->load(state));
    EXPECT_TRUE(other->isOpen());
    ASSERT_EQ(other->getRowCount(), 2u);
    EXPECT_EQ(other->getRow(0)->getColumn(), kCount);
    EXPECT_EQ(other->getRow(0)->getOperator(), int(kGreater));
    EXPECT_EQ(other->getRow(0)->getValue(), string("7"));
    EXPECT_EQ(other->getRow(1)->getColumn(), -1);
    // Loaded rows are not edits, so the new panel does not ask to be applied by the user.
    EXPECT_FALSE(other->isChanged());
    other->close();
    clearSettings();
}

// Feeds load with id strings that a damaged file could hold: it refuses those without whole ids
// and otherwise gives rows with no column, up to a fixed number.
TEST_F(FilterPanelTest, DamagedSavedRowsAreBounded)
{
    clearSettings();
    unsigned known = 0;
    // Asked with no id, this makes a new message and leaves its id in known, which the cases below
    // pack.
    IMessage* m = getSettings(kNoSettings, &known, 1);
    ASSERT_NE(m, nullptr);
    // No column of the fake host has this title, so the row must come back without a column.
    m->set(string("col"), string("Gone"));
    // Two bytes, where a whole operator takes four.
    m->set(string("op"), string("\x02\0", 2));
    string many;
    for (unsigned i = 0; i < 1000; ++i)
        many += packData(known);
    struct {
        char const* what;
        string filters;
        bool loads;
        unsigned rows;
    } const cases[] = {
        {"not whole ids", string("\x01\0\0\0\x02", 5), false, 0},
        {"empty", string(), false, 0},
        {"missing message", packData(0xFFFFFFFE), true, 1},
        {"unknown column", packData(known), true, 1},
        {"a thousand ids", many, true, kMaxSavedFilterRows},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        Reference<IMessage> state(createMessage());
        state->set(string("filters"), c.filters);
        EXPECT_EQ(panel->load(state), c.loads);
        EXPECT_EQ(panel->getRowCount(), c.rows);
        // Whatever was wrong with the id or its message, the row that stands in for it has no
        // column chosen.
        for (unsigned i = 0; i < panel->getRowCount(); ++i)
            EXPECT_EQ(row(i)->getColumn(), -1);
        panel->close();
    }
    clearSettings();
}

TEST_F(FilterPanelTest, LayoutKeepsTheMarginsAndPutsTheButtonTopRight)
{
    panel->open();
    fill(1, kName, kIs, "x");
    fill(2, kEnabled, kIs, "yes");
    // The panel is made exactly as tall as it asks to be, so the positions checked below are those
    // of its preferred layout.
    panel->setBounds(nullptr, Rect(0, 0, 400, panel->computeSize(0, 0).y), 0);
    panel->layout();
    int rowsHeight = 0;
    for (unsigned i = 0; i < 3; ++i)
        rowsHeight += row(i)->getBounds().height();
    // A margin of 4 above, the three rows with a gap of 2 between neighbours, which makes two
    // gaps, and a margin of 3 below.
    EXPECT_EQ(panel->computeSize(0, 0).y, 4 + rowsHeight + 2 * 2 + 3);
    Rect b = panel->getButton()->getBounds();
    EXPECT_EQ(b.top, 4);
    EXPECT_EQ(b.right, 400 - 1);
    for (unsigned i = 0; i < 3; ++i) {
        Rect r = row(i)->getBounds();
        EXPECT_EQ(r.left, 1);
        // The rows end 8 pixels short of the button and so never run under it.
        EXPECT_EQ(r.right, b.left - 8);
        if (i)
            EXPECT_EQ(r.top, row(i - 1)->getBounds().bottom + 2);
    }
    // Every row's operator list is as wide as the widest one.
    EXPECT_EQ(row(0)->getOperatorList()->getBounds().width(), row(1)->getOperatorList()->getBounds().width());
}

// ---- through the table ----

uint32_t offsetIn(FakeElement& e, void const* field)
{
    // Filters find a value by its byte offset from the start of the element, so the offset is
    // measured on a real object.
    return uint32_t(static_cast<char const*>(field) - reinterpret_cast<char const*>(&e));
}

// Puts the panel inside a real table. The probe element is there just to measure the offsets of
// name and number; its contents are not read.
struct TableFilterTest : TableTest {
    Reference<FakeData> other = new FakeData;
    FakeElement probe;
    Reference<IFilter> byName = textFilter(member(offsetIn(probe, &probe.name), mbr_type_string()), nullptr);
    Reference<IFilter> byNumber =
        integerFilter(member(offsetIn(probe, &probe.number), mbr_type_generic(sizeof probe.number)));

    // Gives keys 1 to 5 the names listed here and numbers equal to their keys. The rows sort by
    // name, so unfiltered they stand as 4, 1, 2, 5, 3, the order the key lists in these tests
    // follow.
    void make()
    {
        table->addColumn(new FakeColumn(FakeColumn::Name), "Name", 100, string(), true, byName, false);
        table->addColumn(new FakeColumn(FakeColumn::Number), "Number", 60, string(), true, byNumber, false);
        char const* names[] = {"ether1", "ether2", "wlan1", "bridge", "ether3"};
        for (unsigned k = 0; k < 5; ++k)
            data->put(k + 1, string(names[k]), int(k + 1));
        table->setTableData(data);
        show();
    }
    FilterPanel* panel() { return impl()->getFilterPanel(); }
    void fillRow(unsigned i, unsigned column, unsigned op, char const* value)
    {
        fillFilterRow(panel(), i, int(column), int(op), value);
    }
};

TEST_F(TableFilterTest, AppliedRowsHideRowsAndReachTheSource)
{
    make();
    // There is no panel yet, so nothing can be pending.
    EXPECT_FALSE(table->applyPendingFilters());
    table->showFilter(true);
    EXPECT_TRUE(table->isFilterShown());
    // The panel takes its room above the header, which moves down by its height.
    EXPECT_GT(impl()->metrics().headerTop, 0);
    EXPECT_FALSE(table->applyPendingFilters());  // nothing edited yet

    fillRow(0, SYS_COLUMNS_CNT, kContains, "ETH");
    fillRow(1, SYS_COLUMNS_CNT + 1, kGreater, "1");
    EXPECT_TRUE(table->applyPendingFilters());
    // "ETH" passes ether1, ether2 and ether3, keys 1, 2 and 5; a number above 1 then drops key 1.
    // Rows must pass both tests.
    EXPECT_EQ(keys(), (vector<unsigned> {2, 5}));
    EXPECT_EQ(data->filters.size(), 2u);
    EXPECT_FALSE(table->applyPendingFilters());

    // An edit waits for the button.
    panel()->getRow(1)->typeValue(string("2"));
    EXPECT_EQ(keys(), (vector<unsigned> {2, 5}));
    panel()->getButton()->clickButton(FilterPanel::kFilterButton);
    // With the number now above 2, key 2 goes as well and 5 is left.
    EXPECT_EQ(keys(), (vector<unsigned> {5}));

    // Hiding drops the filters everywhere.
    table->showFilter(false);
    EXPECT_FALSE(table->isFilterShown());
    EXPECT_EQ(impl()->metrics().headerTop, 0);
    EXPECT_EQ(keys(), (vector<unsigned> {4, 1, 2, 5, 3}));  // sorted by name
    EXPECT_TRUE(data->filters.empty());
}

// A filter applied through the panel's own fields takes the selected rows
// it hides out of the selection: no command may reach a row the user cannot
// see. The selection's listeners hear of it and the count under the rows
// says what is shown; the rows still shown keep their keys selected, and the
// hidden ones come back unselected when the panel closes.
TEST_F(TableFilterTest, RowsTheFilterHidesLeaveTheSelection)
{
    struct Case {
        char const* what;
        vector<unsigned> clicked;  // keys, Ctrl held for all but the first; none: Ctrl+A
        vector<unsigned> selected;
        char const* filtered;
        char const* unfiltered;
    } const cases[] = {
        {"the selected row hidden", {3}, {}, "3 items out of 5", "5 items"},
        {"one of two hidden", {3, 2}, {2}, "3 items out of 5 (1 selected)", "5 items (1 selected)"},
        {"every selected row shown", {1, 5}, {1, 5}, "3 items out of 5 (2 selected)", "5 items (2 selected)"},
        {"all selected", {}, {1, 2, 5}, "3 items out of 5 (3 selected)", "5 items (3 selected)"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // The table of the case before is still in the top window and must leave it before the new
        // one takes its place.
        if (table->isRealized())
            top->remove(table.get());
        table = createTable(false);
        data = new FakeData;
        Reference<RecordingStatus> status = new RecordingStatus;
        Reference<CountingListener> notices = new CountingListener;
        table->setStatusLabel(status);
        table->addSelectionListener(notices);
        make();
        SetActiveWindow(top->getHandle());
        table->requestFocus();
        // The first click has no Ctrl and sets the selection afresh; later ones add to it.
        for (size_t i = 0; i < c.clicked.size(); ++i)
            clickRowOf(impl(), tableRowOfKey(table, c.clicked[i]), i ? MK_CONTROL : 0);
        if (c.clicked.empty()) {
            setKeys(false, true);
            table->sendMessage(WM_KEYDOWN, 'A', 1);
            // The high bits mark a key that was down and is now released, as Windows sends with
            // WM_KEYUP.
            table->sendMessage(WM_KEYUP, 'A', 0xC0000001);
            setKeys(false, false);
        }
        // Taken after the clicks, which send notices of their own, so the difference is due to the
        // filter alone.
        int before = notices->calls;
        table->showFilter(true);
        filterByHand(panel(), 0, "eth");
        ASSERT_EQ(keys(), (vector<unsigned> {1, 2, 5}));
        vector<unsigned> selected;
        table->getSelectedKeys(selected);
        EXPECT_EQ(selected, c.selected);
        selected.clear();
        table->getSelectedKeysInOrder(selected);
        EXPECT_EQ(selected, c.selected);
        EXPECT_EQ(table->hasSelection(), !c.selected.empty());
        EXPECT_EQ(status->last, string(c.filtered));
        // True if the filter took any selected key. An empty click list stands for Ctrl+A, hence
        // 5. In that case keys 3 and 4 both leave, and the listeners still hear a single notice.
        bool left = c.selected.size() < (c.clicked.empty() ? 5 : c.clicked.size());
        EXPECT_EQ(notices->calls - before, left ? 1 : 0);

        table->showFilter(false);
        ASSERT_EQ(keys().size(), 5u);
        selected.clear();
        table->getSelectedKeys(selected);
        EXPECT_EQ(selected, c.selected);
        EXPECT_EQ(status->last, string(c.unfiltered));
    }
}

// A value the column cannot read leaves the rows as the last apply filtered
// them, never all of them as if they matched: the field stays red with its
// text unselected, and its tooltip and the count under the rows say why.
// Once it reads, the rows follow it and the count is plain again.
TEST_F(TableFilterTest, AValueNotReadLeavesTheRowsAsTheyWereAndSaysWhy)
{
    Reference<RecordingStatus> status = new RecordingStatus;
    table->setStatusLabel(status);
    make();
    SetActiveWindow(top->getHandle());
    table->showFilter(true);
    FilterRow* row = panel()->getRow(0);
    // These calls pick by position in the open list, not by column index or operator id.
    chooseByHand(row->getColumnList(), 1);    // Number
    chooseByHand(row->getOperatorList(), 4);  // >
    retypeByHand(panel(), 0, "3");
    ASSERT_EQ(row->getValue(), string("3"));
    ASSERT_EQ(keys(), (vector<unsigned> {4, 5}));
    ASSERT_EQ(data->filters.size(), 1u);
    // Kept to compare addresses: finding the same object after the failed apply shows that the
    // source was not given a new set of tests.
    IFilterTest* applied = data->filters[0];

    retypeByHand(panel(), 0, "3x");
    EXPECT_EQ(keys(), (vector<unsigned> {4, 5}));
    ASSERT_EQ(data->filters.size(), 1u);
    EXPECT_EQ(data->filters[0].get(), applied);
    EXPECT_EQ(row->getFieldColor(FilterRow::kValueEdit), filterErrorColor());
    EXPECT_TRUE(row->getValueEdit()->hasFocus());
    int start = -1, end = -1;
    row->getValueEdit()->getSelection(start, end);
    EXPECT_EQ(start, end) << "the red text is hidden under a selection";
    string why("\"3x\" is not read: Number takes a whole number such as -12");
    EXPECT_EQ(status->last, "2 items out of 5; " + why);
    Reference<IWindow> tip(row->getValueEdit()->getTooltipWindow(Point()));
    TooltipWindow* lines = queryInterface<TooltipWindow>(tip.get(), iid::Tooltip);
    ASSERT_TRUE(lines);
    EXPECT_EQ(lines->getLines(), (vector<string> {why + "; the rows are filtered as before"}));
    // The unread value still counts as an edit, so the next apply tries it again.
    EXPECT_TRUE(panel()->isChanged());

    retypeByHand(panel(), 0, "4");
    EXPECT_EQ(keys(), (vector<unsigned> {5}));
    EXPECT_EQ(status->last, string("1 item out of 5"));
    Reference<IWindow> none(row->getValueEdit()->getTooltipWindow(Point()));
    EXPECT_EQ(none.get(), nullptr);
}

TEST_F(TableFilterTest, ApplyingNothingOverNothingDoesNotReload)
{
    make();
    table->showFilter(true);
    fillRow(0, SYS_COLUMNS_CNT, kContains, "");
    // An empty value does not mark the panel by itself; without this call applyPendingFilters
    // would return early and the case would not be reached.
    panel()->markChanged();
    int before = data->iterations;
    EXPECT_TRUE(table->applyPendingFilters());
    // There were no tests before and there are none now, so the rows cannot differ and the source
    // is not walked again.
    EXPECT_EQ(data->iterations, before);
    EXPECT_EQ(keys().size(), 5u);
}

TEST_F(TableFilterTest, FiltersOfASecondSourceHideRowsItLacks)
{
    table->addColumn(new FakeColumn(FakeColumn::Name), "Name", 100, string(), true, byName, false);
    data->put(1, string("a"));
    data->put(2, string("b"));
    data->put(3, string("c"));
    table->setTableData(data);
    table->addTableData(other);
    // A column reads the source added last before it, so this one reads the other source while the
    // Name column above reads the first.
    table->addColumn(new FakeColumn(FakeColumn::Name), "Peer", 100, string(), true, byName, false);
    // Key 2 gets no element here, so its row has nothing to show under Peer.
    other->put(1, string("x1"));
    other->put(3, string("y3"));
    show();
    table->showFilter(true);
    fillRow(0, SYS_COLUMNS_CNT + 1, kContains, "x");
    table->applyPendingFilters();
    // Of the counterparts, "x1" contains an x and "y3" does not; key 2 has none to test.
    EXPECT_EQ(keys(), (vector<unsigned> {1}));
    // Tests on another source's column are the table's own business.
    EXPECT_TRUE(data->filters.empty());
    // A row without counterpart fails even a test every text passes.
    fillRow(0, SYS_COLUMNS_CNT + 1, kContainsNot, "zzz");
    table->applyPendingFilters();
    // Neither "x1" nor "y3" contains zzz, so keys 1 and 3 return, while key 2 stays hidden for
    // lack of a counterpart.
    EXPECT_EQ(keys(), (vector<unsigned> {1, 3}));
}

TEST_F(TableFilterTest, SavedRowsComeBackAppliedInANewTable)
{
    clearSettings();
    make();
    table->showFilter(true);
    fillRow(0, SYS_COLUMNS_CNT, kIs, "wlan1");
    table->applyPendingFilters();
    Reference<IMessage> state(createMessage());
    table->save(state, 0x300);

    Reference<ITable> again(createTable(false));
    again->addColumn(new FakeColumn(FakeColumn::Name), "Name", 100, string(), true, byName, false);
    again->addColumn(new FakeColumn(FakeColumn::Number), "Number", 60, string(), true, byNumber, false);
    again->setTableData(data);
    host(again, Rect(0, 0, 380, 280));
    pumpPending();
    again->load(state);
    EXPECT_TRUE(again->isFilterShown());
    Table* t = static_cast<Table*>(again.get());
    // Loading may leave the rows still to be rebuilt, and rowCount and rowAt are read directly
    // below, so the pending work is done first.
    t->sortIfNeeded();
    ASSERT_EQ(t->rowCount(), 1u);
    EXPECT_EQ(static_cast<FakeElement*>(t->rowAt(0).element)->key, 3u);
    again->destroy();
    clearSettings();
}

// A saved row whose value now reads past what its column shows (a bar in
// hundredths, full at 100.00, once filtered by its raw numbers: ">= 9100")
// comes back as it was saved and is applied as it reads now; the value's
// tooltip and the count under the rows say how it reads.
TEST_F(TableFilterTest, ASavedRowPastTheColumnComesBackAsItReadsNow)
{
    clearSettings();
    // Divides the stored number by 100 and has 10000, shown as 100.00, as its highest. The same
    // member is saved below through the plain number filter, where 9100 means 9100.
    Reference<IFilter> bar = fixedPointFilter(
        member(offsetIn(probe, &probe.number), mbr_type_generic(sizeof probe.number)), 100, 10000);
    Reference<IMessage> state(createMessage());
    {
        make();
        table->showFilter(true);
        fillRow(0, SYS_COLUMNS_CNT + 1, kGreaterOrEqual, "9100");
        // The row is saved as it stands in the panel, though it was never applied to this table.
        table->save(state, 0x300);
    }
    Reference<RecordingStatus> status = new RecordingStatus;
    Reference<ITable> again(createTable(false));
    again->setStatusLabel(status);
    again->addColumn(new FakeColumn(FakeColumn::Name), "Name", 100, string(), true, byName, false);
    again->addColumn(new FakeColumn(FakeColumn::Number), "Number", 60, string(), true, bar, false);
    again->setTableData(data);
    host(again, Rect(0, 0, 380, 280));
    pumpPending();
    again->load(state);
    Table* t = static_cast<Table*>(again.get());
    FilterRow* row = t->getFilterPanel()->getRow(0);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->getColumn(), int(SYS_COLUMNS_CNT + 1));
    EXPECT_EQ(row->getOperator(), int(kGreaterOrEqual));
    EXPECT_EQ(row->getValue(), string("9100"));
    t->sortIfNeeded();
    // The numbers 1 to 5 now read as 0.01 to 0.05, and none of them reaches 9100.00.
    EXPECT_EQ(t->rowCount(), 0u);
    string how("\"9100\" reads as 9100.00, above the column's highest 100.00");
    EXPECT_EQ(status->last, "0 items out of 5; " + how);
    Reference<IWindow> tip(row->getValueEdit()->getTooltipWindow(Point()));
    TooltipWindow* lines = queryInterface<TooltipWindow>(tip.get(), iid::Tooltip);
    ASSERT_TRUE(lines);
    EXPECT_EQ(lines->getLines(), (vector<string> {how}));
    // The value was read and applied, so it is not marked as an error; the tooltip and the status
    // text carry the remark.
    EXPECT_EQ(row->getFieldColor(FilterRow::kValueEdit), Color(0, 0, 0));
    again->destroy();
    clearSettings();
}

TEST_F(TableFilterTest, DeviceFiltersOnlyFollowsTheSourceNotice)
{
    make();
    table->showFilter(true);
    EXPECT_FALSE(panel()->isDeviceFiltersOnly());
    data->notice = string("Too many entries: showing those the device filters");
    // Element 1 itself has not changed: the table looks at the source's notice when an element
    // event arrives, so any key would serve.
    data->fire(IEnumEvent::Changed, 1);
    EXPECT_TRUE(panel()->isDeviceFiltersOnly());
    // Neither column has a device filter: nothing is offered.
    vector<unsigned> offered;
    panel()->getRow(0)->getColumnEnum()->getValues(offered);
    EXPECT_TRUE(offered.empty());
    data->notice = string();
    data->fire(IEnumEvent::Changed, 1);
    EXPECT_FALSE(panel()->isDeviceFiltersOnly());
}

TEST_F(TableFilterTest, OpensBeforeTheTableIsShown)
{
    table->addColumn(new FakeColumn(FakeColumn::Name), "Name", 100, string(), true, byName, false);
    data->put(1, string("a"));
    table->setTableData(data);
    table->showFilter(true);
    EXPECT_TRUE(table->isFilterShown());
    show();
    // The panel was opened before there was a window, so its room above the header is checked once
    // the table is shown.
    EXPECT_GT(impl()->metrics().headerTop, 0);
    ASSERT_EQ(panel()->getRowCount(), 1u);
    fillRow(0, SYS_COLUMNS_CNT, kIs, "b");
    EXPECT_TRUE(table->applyPendingFilters());
    EXPECT_TRUE(keys().empty());
}

TEST_F(TableFilterTest, AnOpenPanelPaintsAndDiesWithAnUnownedTable)
{
    // As a screenshot program makes it: nobody counts the table until its page
    // takes it, so opening the panel must not hold and drop it.
    Reference<TopWindow> page = new TopWindow;
    // Deliberately a bare pointer, not a Reference: a counted owner here would hide a panel that
    // takes and drops the last reference to the table.
    Table* t = static_cast<Table*>(createTable(false));
    static_cast<ITable*>(t)->addColumn(
        new FakeColumn(FakeColumn::Name), "Name", 100, string(), true, byName, false);
    for (unsigned k = 1; k <= 50; ++k)
        data->put(k, string("row"));
    static_cast<ITable*>(t)->setTableData(data);
    static_cast<ITable*>(t)->showFilter(true);
    // Reading the parent here touches the table after the panel was opened, while it still has no
    // owner.
    EXPECT_EQ(t->getParent(), nullptr);
    page->add(t);
    page->create(nullptr);
    page->setBounds(nullptr, Rect(0, 0, 640, 330), 0);
    t->setBounds(nullptr, Rect(0, 0, 640, 330), 0);
    ShowWindow(page->getHandle(), SW_SHOWNOACTIVATE);
    pumpPending();
    vector<Color> seen = pixels({Point(5, 5)}, t->getFilterPanel());
    EXPECT_EQ(seen.size(), 1u);
    // The page took the table when it was added, so destroying it ends the table and its open
    // panel too; the pump then lets messages already queued run out before the test ends.
    page->destroy();
    pumpPending();
}

}  // namespace
