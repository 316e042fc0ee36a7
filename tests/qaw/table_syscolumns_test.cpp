// The table's own columns: position, flags, comment and the comment filter.
#include "core/convert/filter.h"
#include "qaw/gdi/dc.h"
#include "qaw/gdi/resources.h"
#include "qaw/window/flags.h"
#include "qaw/window/tooltip.h"
#include "tests/qaw/table_fixture.h"

namespace {

// Returns the first column whose name matches exactly, or null. The tests here use the result
// unchecked, so the name must exist.
ITableColumn* columnNamed(Table* t, char const* name)
{
    for (TableColumnInfo const& c : tableColumns(t))
        if (c.name == name)
            return c.column;
    return nullptr;
}

string tooltipText(IWindow* tip)
{
    Reference<IWindow> hold(tip);
    if (!tip)
        return "<none>";
    string text;
    for (string const& line : static_cast<TooltipWindow*>(tip)->getLines())
        text += line + "|";
    return text;
}

}  // namespace

TEST_F(TableTest, PositionColumnShowsTheSourcePosition)
{
    ITableColumn* position = columnNamed(impl(), "#");
    table->setTableData(data);
    FakeElement* none = data->put(1, "a");
    FakeElement* third = data->put(2, "b");
    FakeElement* tenth = data->put(3, "c");
    // 3 and 10 tell number order from text order, since as text "10" comes before "3".
    third->position = 3;
    tenth->position = 10;
    struct {
        FakeElement* e;
        char const* text;
        bool value;
    } cases[] = {{none, "", false}, {third, "3", true}, {tenth, "10", true}};
    for (auto const& c : cases) {
        EXPECT_EQ(position->getText(c.e), string(c.text));
        EXPECT_EQ(position->hasValue(c.e), c.value);
    }
    // Unsigned comparison: no position (-1) comes after every position.
    EXPECT_TRUE(position->less(third, tenth));
    EXPECT_FALSE(position->less(tenth, third));
    EXPECT_TRUE(position->less(tenth, none));
    EXPECT_TRUE(position->isCompact());
    EXPECT_EQ(position->getCategory(third), -1);
}

TEST_F(TableTest, CommentColumnOrdersSignedBytesShorterFirst)
{
    ITableColumn* comment = columnNamed(impl(), "Comment");
    table->setTableData(data);
    FakeElement* high = data->put(1, "a");
    FakeElement* plain = data->put(2, "b");
    FakeElement* longer = data->put(3, "c");
    // As a signed byte 0xC3 is -61, below 'a' (97), so this comment sorts before "ab"; as an
    // unsigned byte, 195, it would sort after.
    high->comment = "\xC3\xA9";  // bytes 0x80 and up are negative
    plain->comment = "ab";
    longer->comment = "abc";
    EXPECT_TRUE(comment->less(high, plain));
    EXPECT_TRUE(comment->less(plain, longer));
    EXPECT_FALSE(comment->less(longer, plain));
    EXPECT_EQ(comment->getText(plain), string("ab"));
    EXPECT_FALSE(comment->isCompact());
    // A value in detail mode only while comments are inline.
    EXPECT_FALSE(comment->hasValue(plain));
    table->setCommentsAvailable(true);
    impl()->setInlineComments(true);
    EXPECT_TRUE(comment->hasValue(plain));
    // This row has no comment, so inline mode alone does not make a value.
    data->put(4, "d");
    EXPECT_FALSE(comment->hasValue(data->at(4)));
}

TEST_F(TableTest, CommentFilterTests)
{
    // The comment column's filter, which comes with the comments.
    table->setCommentsAvailable(true);
    // The comment column stands last, so its index is the count minus one, here and when the
    // filter row is filled below.
    Reference<IFilter> filter = impl()->columnEntry(impl()->columnCount() - 1)->filter;
    ASSERT_TRUE(filter);
    vector<unsigned> ops;
    filter->getOperators(ops);
    EXPECT_EQ(ops, (vector<unsigned> {filterOp::kContains, filterOp::kContainsNot}));
    EXPECT_FALSE(filter->isHardFilter());
    EXPECT_EQ(filter->getValueEnum(), nullptr);
    // An operator outside the two listed ones gives a null test, not a fallback.
    EXPECT_EQ(Reference<IFilterTest>(filter->createTest(filterOp::kIs, "x")).get(), nullptr);

    // Both texts hold "link", only the first holds a lower-case "up", and the third row's empty
    // comment passes every "contains not".
    data->put(1, "a")->comment = "uplink to core";
    data->put(2, "b")->comment = "Uplink";
    data->put(3, "c");
    table->setTableData(data);
    struct {
        unsigned op;
        char const* value;
        vector<unsigned> shown;
    } cases[] = {
        {filterOp::kContains, "link", {1, 2}},
        {filterOp::kContains, "up", {1}},  // byte-exact: no case folding
        {filterOp::kContainsNot, "link", {3}},
        {filterOp::kContainsNot, "zzz", {1, 2, 3}},
    };
    show();
    table->showFilter(true);
    for (auto const& c : cases) {
        fillFilterRow(impl()->getFilterPanel(), 0, int(impl()->columnCount() - 1), int(c.op), c.value);
        // Each case changes the operator or the value left in row 0 by the case before, so there
        // is always something pending to apply.
        EXPECT_TRUE(table->applyPendingFilters()) << c.value;
        EXPECT_EQ(keys(), c.shown) << c.value;
    }
}

TEST_F(TableTest, FlagsColumnTooltipJoinsTheFlagTexts)
{
    ITableColumn* flags = impl()->columnEntry(1)->column;
    table->setTableData(data);
    Reference<IFlag> up = createFlag('U', "up", Color(0, 128, 0), 1);
    // A flag without text must drop out together with its separator: "up, slow", not "up, , slow".
    Reference<IFlag> blank = createFlag('B', "", Color(0, 0, 0), 2);
    Reference<IFlag> slow = createFlag('S', "slow", Color(255, 0, 0), 3);
    FakeElement* e = data->put(1, "a");
    EXPECT_EQ(tooltipText(flags->createTooltip(nullptr, e, Rect(0, 0, 24, 16))), "<none>");
    e->flags = {up, blank, slow};
    EXPECT_EQ(tooltipText(flags->createTooltip(nullptr, e, Rect(0, 0, 24, 16))), "up, slow|");
    // Sorting needs an order in which no element is less than itself.
    EXPECT_FALSE(flags->less(e, e));
    EXPECT_TRUE(flags->hasValue(e));
}

TEST_F(TableTest, FlagsThatDoNotFitGiveWayToAnEllipsis)
{
    ITableColumn* flags = impl()->columnEntry(1)->column;
    table->setTableData(data);
    Reference<IFlag> a = createFlag('A', "a", Color(0, 0, 0), 1);
    Reference<IFlag> b = createFlag('B', "b", Color(0, 0, 0), 2);
    FakeElement* e = data->put(1, "a");
    e->flags = {a, b, a, b, a, b, a, b};
    // The screen DC only serves as the model for the memory DC and the bitmap. A new memory DC
    // holds a single monochrome pixel, so a bitmap made to match it would be monochrome too.
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 200, 40);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(memory, bitmap);
    {
        // The inner block ends the wrapper before the DC under it is deleted.
        Reference<IDC> dc(wrapDC(nullptr, memory));
        dc->selectFont(getDefaultGUIFont());
        int narrow = flags->paintCell(dc, e, Rect(0, 0, 20, 16), Color(255, 255, 255), string(), false);
        EXPECT_EQ(narrow, 20);  // the whole cell, holding "..."
        // The second cell lies below the first in the same bitmap. A result under 200 means all
        // eight flags fit without filling the cell.
        int wide = flags->paintCell(dc, e, Rect(0, 20, 200, 36), Color(255, 255, 255), string(), false);
        EXPECT_GT(wide, 0);
        EXPECT_LT(wide, 200);
    }
    // A bitmap cannot be deleted while it is selected into a DC.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
}

TEST_F(TableTest, FlagsWidthCountsCharacters)
{
    ColumnEntry const* flags = impl()->columnEntry(1);
    table->setFlagsWidth(3);
    EXPECT_TRUE(flags->visible);
    EXPECT_EQ(flags->width, flags->defaultWidth);
    EXPECT_GT(flags->width, 3 + 6);
    int three = flags->width;
    table->setFlagsWidth(6);
    // The width is 6 fixed pixels plus an equal share for each character. With 7 pixels a
    // character, three take 27 and six take 48, and 48 - 6 is twice 27 - 6.
    EXPECT_EQ(flags->width - 6, 2 * (three - 6));
    table->setFlagsWidth(0);
    EXPECT_FALSE(flags->visible);
}
