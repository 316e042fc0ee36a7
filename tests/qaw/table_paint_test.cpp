// Table painting, find, the context menu, the column chooser and the view
// modes, on a real table window. Painting is checked through the recording
// DC: the table paints into it on WM_PRINTCLIENT.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>

#include "core/timer.h"
#include "qaw/gdi/dpi.h"
#include "qaw/table/column.h"
#include "qaw/table/geometry.h"
#include "qaw/table/table.h"
#include "tests/qaw/table_fixture.h"
#include "qaw/widget/checkbox.h"
#include "qaw/widget/textedit.h"
#include "qaw/widget/toolbar.h"
#include "qaw/panes/mdi.h"
#include "qaw/widget/widget.h"
#include "qaw/window/loop.h"
#include "qaw/winmgr/winmgr.h"
#include "tests/qaw/recording_dc.h"
#include "tests/qaw/window_picture.h"

namespace {

// Paints its text at the cell's top left, so the recording shows which cell
// went where.
class PaintingColumn : public FakeColumn {
public:
    explicit PaintingColumn(Field field, bool compact = true) : FakeColumn(field), compact(compact) {}
    int paintCell(IDC* dc, void* row, Rect const& cell, Color const&, string const&, bool) override
    {
        string text = getText(row);
        dc->textOut(cell.left, cell.top, text);
        return dc->getTextSize(text).x;
    }
    bool isCompact() override { return compact; }
    string getCategoryText(void* row) override { return "Group " + toDecimal(int32_t(getCategory(row))); }

private:
    bool compact;
};

// Paints its text as a table's text columns do.
class TextColumn : public FakeColumn {
public:
    TextColumn() : FakeColumn(FakeColumn::Name) {}
    int paintCell(
        IDC* dc, void* row, Rect const& cell, Color const& background, string const& findText, bool) override
    {
        return paintCellText(dc, getText(row), cell, background, findText, true);
    }
};

struct TablePaintTest : TableTest {
    Table* t = nullptr;

    // Columns "Name" and "Number (n)"; the rows as given; shown at `bounds`.
    void make(vector<char const*> names, Rect bounds = Rect(0, 0, 380, 280))
    {
        for (unsigned i = 0; i < names.size(); ++i)
            data->put(10 + i, string(names[i]), int(100 + i));
        table->addColumn(new PaintingColumn(FakeColumn::Name), "Name", 100, string(), true, nullptr, false);
        table->addColumn(new PaintingColumn(FakeColumn::Number), "Number", 60, "n", true, nullptr, false);
        table->setTableData(data);
        show(bounds);
        t = impl();
    }

    // Paints the table into a new recording.
    std::unique_ptr<RecordingDC> record()
    {
        auto rec = std::make_unique<RecordingDC>();
        table->sendMessage(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(rec->handle()), PRF_CLIENT);
        return rec;
    }
};

TEST_F(TablePaintTest, HeaderAndCellsArePaintedInColumnAndRowOrder)
{
    make({"alpha", "beta", "gamma"});
    auto rec = record();
    DrawOp const* name = rec->findText("Name");
    DrawOp const* number = rec->findText("Number (n)");
    ASSERT_TRUE(name && number);
    EXPECT_LT(name->rect.left, number->rect.left);
    int headerBottom = t->metrics().headerTop + t->metrics().headerHeight;
    EXPECT_LT(name->rect.top, headerBottom);
    // Three rows one row height apart, each with its two cells side by side.
    char const* names[] = {"alpha", "beta", "gamma"};
    char const* numbers[] = {"100", "101", "102"};
    for (int r = 0; r < 3; ++r) {
        DrawOp const* n = rec->findText(names[r]);
        DrawOp const* v = rec->findText(numbers[r]);
        ASSERT_TRUE(n && v) << r;
        EXPECT_EQ(n->rect.top, headerBottom + r * t->metrics().rowHeight) << r;
        EXPECT_EQ(v->rect.top, n->rect.top) << r;
        EXPECT_EQ(v->rect.left - n->rect.left, t->columnEntry(SYS_COLUMNS_CNT)->pixelWidth) << r;
        EXPECT_EQ(n->rect.left, name->rect.left) << r;  // both 2 pixels into the column
    }
}

// A device file name is written to disk as the UTF-16 of its UTF-8: a table
// of file names shows those characters, not the bytes in the system's code
// page; other tables keep their bytes. What would make a name pass for
// another shows as the log writes it: a character that reorders the text or
// draws nothing, a byte that is no UTF-8; a joiner a script needs stays.
TEST_F(TablePaintTest, UtfEightRowsShowTheCharactersTheyName)
{
    data->put(10, string("caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\x84.txt"), 1);
    data->put(11, string("bad\xff"), 2);
    data->put(12,
        string("invoice\xe2\x80\xae"
               "fdp.exe"),
        3);
    data->put(13, string("\xd9\x85\xdb\x8c\xe2\x80\x8c\xd8\xae.txt"), 4);
    table->addColumn(new TextColumn, "Name", 200, string(), true, nullptr, false);
    table->setTableData(data);
    show(Rect(0, 0, 380, 280));
    auto shown = [&](wchar_t const* want) {
        auto rec = record();
        for (auto const& op : rec->ops())
            if (op.kind == DrawOp::Text && op.units == want)
                return true;
        return false;
    };
    EXPECT_FALSE(shown(L"caf\u00e9 \u20ac \U0001f4c4.txt"));
    table->setUtf8Text(true);
    EXPECT_TRUE(shown(L"caf\u00e9 \u20ac \U0001f4c4.txt"));
    EXPECT_TRUE(shown(L"bad\\xff"));
    EXPECT_TRUE(shown(L"invoice\\u202efdp.exe"));
    EXPECT_TRUE(shown(L"\u0645\u06cc\u200c\u062e.txt"));
    EXPECT_TRUE(shown(L"Name"));  // the header as it was
}

TEST_F(TablePaintTest, SelectedRowsTakeTheSelectionColourAndOthersTheWindowColour)
{
    make({"alpha", "beta", "gamma"});
    clickRowOf(t, tableRowOfKey(t, 11));
    auto rec = record();
    DrawOp const* beta = rec->findText("beta");
    DrawOp const* gamma = rec->findText("gamma");
    ASSERT_TRUE(beta && gamma);
    EXPECT_EQ(rec->fillAt(beta->rect.left + 1, beta->rect.top + 1), long(Color(157, 192, 234).value));
    EXPECT_EQ(rec->fillAt(gamma->rect.left + 1, gamma->rect.top + 1), long(SysColor(COLOR_WINDOW).value));
}

TEST_F(TablePaintTest, CommentAndExtraLinesStandAboveTheirRowAndPushTheRowsBelowDown)
{
    make({"alpha", "beta", "gamma"});
    data->at(11)->comment = "core uplink";
    data->at(11)->extra.push_back("flapping");
    static_cast<ITable*>(t)->reload();
    auto rec = record();
    DrawOp const* comment = rec->findText(";;; core uplink");
    DrawOp const* extra = rec->findText("--- flapping");
    DrawOp const* alpha = rec->findText("alpha");
    DrawOp const* beta = rec->findText("beta");
    DrawOp const* gamma = rec->findText("gamma");
    ASSERT_TRUE(comment && extra && alpha && beta && gamma);
    int rh = t->metrics().rowHeight;
    EXPECT_EQ(comment->rect.top - alpha->rect.top, rh);
    EXPECT_EQ(extra->rect.top - comment->rect.top, rh);
    EXPECT_EQ(beta->rect.top - extra->rect.top, rh);
    EXPECT_EQ(gamma->rect.top - beta->rect.top, rh);
    EXPECT_EQ(extra->colour.value, Color(255, 0, 0).value);
    EXPECT_NE(comment->colour.value, Color(255, 0, 0).value);
}

TEST_F(TablePaintTest, CommentAddedLaterMakesTheRowTallerOnTheNextPaint)
{
    make({"alpha", "beta"});
    data->at(10)->comment = "new";
    record();  // the row grows while it is painted
    auto rec = record();
    DrawOp const* alpha = rec->findText("alpha");
    DrawOp const* beta = rec->findText("beta");
    ASSERT_TRUE(alpha && beta);
    EXPECT_EQ(beta->rect.top - alpha->rect.top, t->metrics().rowHeight);
    EXPECT_EQ(alpha->rect.top - rec->findText(";;; new")->rect.top, t->metrics().rowHeight);
    EXPECT_EQ(t->rowAt(0).height, 2 * t->metrics().rowHeight);
}

TEST_F(TablePaintTest, EmptyTableShowsTheNoticeInRedAndTheLinkOnlyWhenAsked)
{
    make({});
    for (bool link : {false, true}) {
        data->notice = "Nothing matches the filters.";
        data->noticeLink = link;
        auto rec = record();
        DrawOp const* notice = nullptr;
        for (auto const& op : rec->ops())
            if (op.kind == DrawOp::Text && op.text.find("Nothing") != std::string::npos)
                notice = &op;
        ASSERT_TRUE(notice) << link;
        EXPECT_EQ(notice->colour.value, Color(255, 0, 0).value);
        EXPECT_EQ(tableChildren(t).showAllLink, link);
    }
    data->notice = string();
    data->statusText = "Loading...";
    auto rec = record();
    ASSERT_TRUE(rec->findText("Loading..."));
    EXPECT_EQ(rec->findText("Loading...")->colour.value, Color(0, 0, 0).value);
    EXPECT_FALSE(tableChildren(t).showAllLink);
}

TEST_F(TablePaintTest, CategoryHeadersStandAboveTheFirstRowOfEachCategory)
{
    make({"a1", "a2", "b1"});
    vector<unsigned> codes;
    codes.push_back(0);
    table->setSortCodes(codes);
    table->setShowCategories(true);
    auto rec = record();
    std::vector<DrawOp> headers;  // DrawOp holds a std::string: its bytes may not move
    for (auto const& op : rec->ops())
        if (op.kind == DrawOp::Text && op.bold)
            headers.push_back(op);
    ASSERT_EQ(headers.size(), 2u);
    EXPECT_EQ(headers[0].text, " Group 97 ");
    EXPECT_EQ(headers[1].text, " Group 98 ");
    EXPECT_LT(headers[0].rect.top, rec->findText("a1")->rect.top);
    EXPECT_GT(headers[1].rect.top, rec->findText("a2")->rect.top);
    EXPECT_LT(headers[1].rect.top, rec->findText("b1")->rect.top);
}

TEST_F(TablePaintTest, DetailModeListsLabelledPairsOnePerLineWhenNarrow)
{
    make({"alpha", "beta", "gamma"}, Rect(0, 0, 150, 280));
    table->setDetailMode(true);
    ASSERT_TRUE(table->getDetailMode());
    EXPECT_EQ(t->metrics().pairsPerLine, 1);
    EXPECT_GT(t->columnEntry(2)->width, 0);
    auto rec = record();
    std::vector<DrawOp> labels;
    for (auto const& op : rec->ops())
        if (op.kind == DrawOp::Text && (op.text == "Name:" || op.text == "Number:"))
            labels.push_back(op);
    ASSERT_EQ(labels.size(), 6u);
    // Each row: "Name:" and one line below "Number:", in the lighter label
    // colour; the values stand right of their labels.
    EXPECT_EQ(labels[1].rect.top - labels[0].rect.top, t->metrics().rowHeight);
    EXPECT_EQ(labels[2].rect.top - labels[1].rect.top, t->metrics().rowHeight);
    EXPECT_EQ(labels[0].colour.value, Color(0, 0, 0).brightness(130).value);
    DrawOp const* alpha = rec->findText("alpha");
    ASSERT_TRUE(alpha);
    EXPECT_EQ(alpha->rect.top, labels[0].rect.top);
    EXPECT_GT(alpha->rect.left, labels[0].rect.left);
    // The header names no data column in detail mode.
    EXPECT_FALSE(rec->findText("Name"));
}

TEST_F(TablePaintTest, DetailModePairsPerLineFollowTheWidth)
{
    make({"alpha"}, Rect(0, 0, 1200, 280));
    table->setDetailMode(true);
    int slot = t->columnEntry(2)->pixelWidth + t->columnEntry(3)->pixelWidth;
    Rect content = tableGeometry(t).contentArea();
    int fixed = 0;
    for (unsigned c = 0; c < SYS_COLUMNS_CNT; ++c)
        if (t->columnEntry(c)->visible)
            fixed += t->columnEntry(c)->pixelWidth;
    EXPECT_EQ(t->metrics().pairsPerLine, (content.width() - fixed) / slot + 1);
    EXPECT_GT(t->metrics().pairsPerLine, 1);
    auto rec = record();
    // Both pairs share the first line.
    EXPECT_EQ(rec->findText("Name:")->rect.top, rec->findText("Number:")->rect.top);
    table->setDetailMode(false);
    EXPECT_EQ(t->metrics().pairsPerLine, 0);
}

// A detail record paints every pixel of its lines: between its lines lies
// the row's own background, under its last one the row separator. The screen
// road paints through a kept buffer that last held the normal rows, whose
// separators fall on the detail lines' last pixel rows; the print road starts
// from a colour no table paints. (Names and labels without descenders: the
// lines' last pixel rows carry no ink.)
TEST_F(TablePaintTest, DetailLinesArePaintedWholeWithNothingBetweenThem)
{
    make({"eth", "lo", "wan", "lan"}, Rect(0, 0, 150, 280));
    data->at(10)->comment = "core";
    data->at(10)->extra.push_back("down");
    static_cast<ITable*>(t)->reload();
    Color const unpainted(1, 2, 3), window = SysColor(COLOR_WINDOW), grid = SysColor(COLOR_3DLIGHT);
    for (auto road : {WindowPicture::Screen, WindowPicture::Print}) {
        SCOPED_TRACE(road == WindowPicture::Screen ? "screen" : "print");
        table->setDetailMode(false);
        WindowPicture normal(t, WindowPicture::Screen);  // the kept buffer holds the normal rows
        table->setDetailMode(true);
        ASSERT_EQ(t->metrics().pairsPerLine, 1);
        WindowPicture settle(t, road);  // the records take their detail heights
        WindowPicture detail(t, road);
        ASSERT_GT(detail.width, 0);
        size_t left = 0;
        for (int y = 0; y < detail.height; ++y)
            for (int x = 0; x < detail.width; ++x)
                left += detail.at(x, y).value == unpainted.value;
        EXPECT_EQ(left, 0u);

        int rh = t->metrics().rowHeight;
        int pairLeft = 0;
        for (unsigned c = 0; c < 2; ++c)
            if (t->columnEntry(c)->visible)
                pairLeft += t->columnEntry(c)->pixelWidth;
        Rect content = tableGeometry(t).contentArea();
        // Record 0: comment, extra line, then the two pairs' lines.
        int lines[] = {4, 2, 2, 2};
        for (int r = 0; r < 4; ++r) {
            Rect rect = tableGeometry(t).rowRect(r);
            ASSERT_EQ(rect.height(), lines[r] * rh) << r;
            int firstPair = rect.top + (lines[r] - 2) * rh;
            int betweenPairs = firstPair + rh - 1;
            size_t stray = 0;
            for (int x = pairLeft; x < content.right - 1; ++x)
                stray += detail.at(x, betweenPairs).value != window.value;
            EXPECT_EQ(stray, 0u) << "between the pairs of record " << r;
            // Left of the pairs, beside the text lines, below the first.
            stray = 0;
            for (int y = rect.top + rh; y < firstPair; ++y)
                for (int x = 1; x < pairLeft - 1; ++x)
                    stray += detail.at(x, y).value != window.value;
            EXPECT_EQ(stray, 0u) << "beside the text lines of record " << r;
            EXPECT_EQ(detail.at(content.right - 3, rect.bottom - 1).value, grid.value) << r;
        }
    }
}

// The focus frame stands inside the table's border lines, so that all four
// of its sides show, in either mode.
TEST_F(TablePaintTest, FocusFrameShowsItsSidesInsideTheBorders)
{
    make({"eth", "lo"});
    table->requestFocus();
    ASSERT_EQ(tableInputMarks(t).focusRow, 0);
    Color window = SysColor(COLOR_WINDOW);
    for (bool detailMode : {false, true}) {
        SCOPED_TRACE(detailMode ? "detail" : "normal");
        table->setDetailMode(detailMode);
        WindowPicture settle(t, WindowPicture::Print);  // the row takes its height
        WindowPicture picture(t, WindowPicture::Print);
        Rect frame = tableGeometry(t).rowRect(0);
        Rect content = tableGeometry(t).contentArea();
        ASSERT_EQ(content.right, t->getClientAreaBounds().width());  // no scroll bar beside the rows
        for (int x : {content.left + 1, content.right - 2}) {
            int marked = 0;
            for (int y = frame.top + 1; y < frame.bottom - 1; ++y)
                marked += picture.at(x, y).value != window.value;
            EXPECT_GE(marked, (frame.height() - 2) / 3) << x;
        }
    }
}

// ---- find ----

struct TableFindTest : TablePaintTest {
    Reference<ITextEdit> edit;
    void makeFind(vector<char const*> names)
    {
        make(names);
        edit = createTextEdit(false, false);
        host(edit, Rect(0, 280, 100, 300));
        table->setFindEdit(edit);
    }
    void type(char const* text) { t->findText(string(text), false); }
    // F3 in the table: the next match, or the find edit without a find text.
    void findNext()
    {
        table->requestFocus();
        table->sendMessage(WM_KEYDOWN, VK_F3, 1);
    }
    // Home in the table: the focus row goes to the first row.
    void home()
    {
        table->requestFocus();
        table->sendMessage(WM_KEYDOWN, VK_HOME, 1);
        ASSERT_EQ(focusRow(), 0);
    }
    int focusRow() { return tableInputMarks(t).focusRow; }
};

TEST_F(TableFindTest, ExtendingTheTextContinuesFromTheShorterMatchAndDeletingGoesBack)
{
    makeFind({"pa", "pz", "qab", "rab", "sa"});
    struct {
        char const* text;
        int row;
    } steps[] = {{"a", 0}, {"ab", 2}, {"a", 0}, {"ab", 2}, {"ABx", 2}, {"ab", 2}};
    for (auto const& s : steps) {
        type(s.text);
        EXPECT_EQ(focusRow(), s.row) << s.text;
    }
}

TEST_F(TableFindTest, FindNextWrapsAndFindsTheOnlyMatchAgain)
{
    makeFind({"one", "three", "two"});
    type("tw");
    EXPECT_EQ(focusRow(), 2);
    findNext();
    EXPECT_EQ(focusRow(), 2);
    type("e");
    int first = focusRow();
    findNext();
    EXPECT_NE(focusRow(), first);
    findNext();
    EXPECT_EQ(focusRow(), first);  // "one" and "three": two steps come back
}

// Keys in the find edit go through the message loop's filters as a user's
// do: Up and Down move the rows while the edit keeps the text, and Escape
// clears the search and hands the focus to the table; the window stays.
TEST_F(TableFindTest, KeysInTheFindEditReachTheTableNotTheDialog)
{
    makeFind({"one", "three", "two"});
    edit->requestFocus();
    auto key = [&](UINT msg, WPARAM code) {
        MSG m = {};
        m.hwnd = top->getHandle();
        m.message = msg;
        m.wParam = code;
        processMessage(&m);
    };
    key(WM_CHAR, 't');
    key(WM_CHAR, 'w');
    ASSERT_EQ(focusRow(), 2);
    key(WM_KEYDOWN, VK_UP);
    EXPECT_EQ(focusRow(), 1);
    EXPECT_TRUE(edit->hasFocus());
    key(WM_KEYDOWN, VK_ESCAPE);
    ASSERT_TRUE(top->isRealized());
    EXPECT_EQ(edit->getText(), string());
    EXPECT_TRUE(table->hasFocus());
    // Nothing left to find: F3 goes to the edit.
    findNext();
    EXPECT_TRUE(edit->hasFocus());
}

TEST_F(TableFindTest, CaseFoldsOnlyAsciiLettersAndNoMatchKeepsTheFocus)
{
    makeFind({"ETHER1", "Wlan\xC4", "wlan\xE4"});
    type("ether");
    EXPECT_EQ(focusRow(), 0);
    type("wlan\xE4");
    EXPECT_EQ(focusRow(), 2);  // \xC4 is no upper-case form of \xE4 here
    type("nowhere");
    EXPECT_EQ(focusRow(), 2);
}

TEST_F(TableFindTest, HiddenCommentColumnIsSearched)
{
    makeFind({"a", "b"});
    data->at(11)->comment = "Backbone";
    table->setCommentsAvailable(true);
    static_cast<ITable*>(t)->reload();
    type("backb");
    EXPECT_EQ(focusRow(), 1);
}

TEST_F(TableFindTest, PositionNumbersAndEditedTextsAreFound)
{
    makeFind({"a", "b", "c"});
    data->at(10)->position = 7;
    data->at(11)->position = 1205;
    data->at(12)->position = -1;  // no position: shows nothing
    table->setStrictOrder(true);
    struct {
        char const* text;
        int row;
    } steps[] = {{"120", 1}, {"7", 0}, {"-1", 0}, {"05", 1}};
    for (auto const& s : steps) {
        home();
        t->clearFind();  // each text searched from the focus row afresh
        type(s.text);
        EXPECT_EQ(focusRow(), s.row) << s.text;
    }
    // A changed row is searched with its new text.
    data->at(12)->name = "renamed";
    data->fire(IEnumEvent::Changed, 12);
    home();
    type("renam");
    EXPECT_EQ(focusRow(), tableRowOfKey(t, 12));
    data->at(12)->name = "c";
    data->fire(IEnumEvent::Changed, 12);
    home();
    type("x");
    type("renam");
    EXPECT_EQ(focusRow(), 0);
}

TEST_F(TableFindTest, TypingInTheEditSearchesAndEscapeClearsItAndFocusesTheTable)
{
    makeFind({"a", "b"});
    edit->requestFocus();
    edit->sendMessage(WM_CHAR, 'B', 0);
    EXPECT_EQ(edit->getText(), string("B"));
    EXPECT_EQ(focusRow(), 1);
    edit->sendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_TRUE(edit->getText().empty());
    EXPECT_TRUE(table->hasFocus());
    // The search went with the text: F3 has nothing to find again.
    findNext();
    EXPECT_TRUE(edit->hasFocus());
}

// ---- context menu and modes ----

struct TableMenuTest : TablePaintTest {
    void TearDown() override
    {
        setInlineComments(false);
        TablePaintTest::TearDown();
    }
    int indexOf(char const* text)
    {
        for (unsigned i = 0; i < itemTexts.size(); ++i)
            if (itemTexts[i] == string(text))
                return int(i);
        return -1;
    }
    // "alpha" and rows enough below it for the vertical scroll bar, and so
    // for the corner button above it.
    void makeScrolling()
    {
        for (unsigned key = 100; key < 140; ++key)
            data->put(key, "row");
        make({"alpha"});
    }
    // A click on the corner button, which opens the table's menu.
    void clickCorner()
    {
        TableChildren children = tableChildren(t);
        ASSERT_TRUE(children.cornerShown);
        Point p((children.corner.left + children.corner.right) / 2,
            (children.corner.top + children.corner.bottom) / 2);
        t->sendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
        t->sendMessage(WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
    }
};

TEST_F(TableMenuTest, EntriesFollowTheTableState)
{
    makeScrolling();
    chooseMenu(0);
    clickCorner();
    EXPECT_GE(indexOf("Show Categories"), 0);
    EXPECT_GE(indexOf("Detail Mode"), 0);
    EXPECT_LT(indexOf("Inline Comments"), 0);  // comments not available
    EXPECT_LT(indexOf("Find\tCtrl+F"), 0);
    unsigned withoutFind = itemTexts.size();
    Reference<ITextEdit> edit(createTextEdit(false, false));
    host(edit, Rect(0, 280, 100, 300));
    table->setFindEdit(edit);
    table->setCommentsAvailable(true);
    clickCorner();
    EXPECT_GE(indexOf("Find\tCtrl+F"), 0);
    EXPECT_GE(indexOf("Find Next\tCtrl+G"), 0);
    EXPECT_GE(indexOf("Inline Comments"), 0);
    // The find entries bring their own separator.
    EXPECT_EQ(itemTexts.size(), withoutFind + 4);
}

TEST_F(TableMenuTest, DontInlineCommentsIsThisTablesChoiceAndSurvivesTheSettingChange)
{
    makeScrolling();
    table->setCommentsAvailable(true);
    setInlineComments(true);  // the table follows the setting
    ASSERT_TRUE(tableSettings(t).inlineComments);
    EXPECT_TRUE(t->columnEntry(t->columnCount() - 1)->visible);
    chooseMenu(3);
    clickCorner();
    EXPECT_GE(indexOf("Don't Inline Comments"), 0);
    EXPECT_FALSE(tableSettings(t).inlineComments);
    EXPECT_FALSE(t->columnEntry(t->columnCount() - 1)->visible);
    setInlineComments(false);
    setInlineComments(true);
    EXPECT_FALSE(tableSettings(t).inlineComments);
}

TEST_F(TableMenuTest, DetailModeEntryTogglesAndShowsItsState)
{
    makeScrolling();
    chooseMenu(2);
    clickCorner();
    EXPECT_TRUE(table->getDetailMode());
    clickCorner();
    int at = indexOf("Detail Mode");
    ASSERT_GE(at, 0);
    EXPECT_TRUE(itemStates[at] & MFS_CHECKED);
    EXPECT_FALSE(table->getDetailMode());
}

struct Hooks : ITableMenuHooks {
    unsigned ran = 0;
    void* element = nullptr;
    void fillMenu(TableEvent*, IMenu* menu) override { menu->addItem(5000, "Owner entry", false); }
    void onMenuCommand(TableEvent* e, unsigned id) override
    {
        ran = id;
        element = e->getElement();
    }
};

TEST_F(TableMenuTest, OwnerEntriesRunThroughTheHooksWithTheRowsElement)
{
    make({"alpha", "beta"});
    Reference<Hooks> hooks(new Hooks);
    table->setMenuHooks(hooks);
    chooseMenu(5000);
    Point p = rowPointOf(t, 1);
    t->sendMessage(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(p.x, p.y));
    t->sendMessage(WM_RBUTTONUP, 0, MAKELPARAM(p.x, p.y));
    EXPECT_GE(indexOf("Owner entry"), 0);
    EXPECT_EQ(hooks->ran, 5000u);
    EXPECT_EQ(hooks->element, data->at(11));
}

// ---- column chooser ----

struct Host : IWindowHost {
    Reference<MDIArea> area;
    void getWindowArea(Rect& r) override { r = area->getClientAreaBounds(); }
    IWindow* getWindowContainer() override { return area; }
    void activateWindow(IWindow* w) override { area->activatePane(w); }
    void onLookupsDone() override {}
    void onWindowsRestored() override {}
};

struct TableChooserTest : TableMenuTest {
    Reference<Host> manager = new Host;
    void startManager()
    {
        manager->area = createMDIArea();
        host(manager->area, Rect(0, 0, 380, 280));
        initWindowManager(manager, nullptr);
    }
    void TearDown() override
    {
        closeManagedWindows();
        releaseWindowManager();
        TableMenuTest::TearDown();
    }
    // The chooser's "Columns" window, the one window the manager shows.
    IWindow* chooserWindow()
    {
        vector<IWindow*> panes = manager->area->getPanes();
        return panes.empty() ? nullptr : panes[0];
    }
    vector<string> boxTexts()
    {
        vector<string> out;
        collect(chooserWindow(), out);
        return out;
    }
    // Presses the chooser's button as the mouse does.
    void clickChooserButton(char const* text)
    {
        Toolbar* bar = findBar(chooserWindow());
        ASSERT_TRUE(bar);
        ToolbarButton* button = nullptr;
        for (int id = 1; id <= 2 && !button; ++id)
            if (ToolbarButton* b = bar->findButton(id); b && b->text == string(text))
                button = b;
        ASSERT_TRUE(button) << text;
        clickLightweight(button);
    }
    Toolbar* findBar(IWindow* w)
    {
        for (IWindow* c = w ? w->getChild(nullptr) : nullptr; c; c = w->getChild(c)) {
            if (Toolbar* bar = queryInterface<Toolbar>(c, iid::Toolbar))
                return bar;
            if (Toolbar* inner = findBar(c))
                return inner;
        }
        return nullptr;
    }
    void collect(IWindow* w, vector<string>& out)
    {
        for (IWindow* c = w ? w->getChild(nullptr) : nullptr; c; c = w->getChild(c)) {
            if (CheckBox* box = queryInterface<CheckBox>(c, iid::CheckRadio))
                out.push_back(box->getLabel());
            collect(c, out);
        }
    }
    CheckBox* box(char const* label) { return findBox(chooserWindow(), label); }
    CheckBox* findBox(IWindow* w, char const* label)
    {
        for (IWindow* c = w ? w->getChild(nullptr) : nullptr; c; c = w->getChild(c)) {
            CheckBox* b = queryInterface<CheckBox>(c, iid::CheckRadio);
            if (b && b->getLabel() == string(label))
                return b;
            if (CheckBox* inner = findBox(c, label))
                return inner;
        }
        return nullptr;
    }
};

TEST_F(TableChooserTest, ListsColumnsInByteOrderWithoutCommentAndOkAppliesWhileCancelKeeps)
{
    startManager();
    makeScrolling();
    table->addColumn(new PaintingColumn(FakeColumn::Name), "address", 80, string(), false, nullptr, false);
    table->setCommentsAvailable(true);
    chooseMenu(4);
    clickCorner();
    EXPECT_GE(indexOf("Show Columns..."), 0);
    ASSERT_TRUE(chooserWindow());
    EXPECT_EQ(boxTexts(), (vector<string> {"Name", "Number", "address"}));

    // Cancel: nothing changes.
    box("address")->setChecked(true);
    box("Name")->setChecked(false);
    clickChooserButton("Cancel");
    pumpPending();
    EXPECT_FALSE(chooserWindow());
    EXPECT_TRUE(t->columnEntry(SYS_COLUMNS_CNT)->visible);
    EXPECT_FALSE(t->columnEntry(SYS_COLUMNS_CNT + 2)->visible);

    // OK: every box becomes its column's visibility; the default stays.
    clickCorner();
    box("address")->setChecked(true);
    box("Name")->setChecked(false);
    clickChooserButton("OK");
    pumpPending();
    EXPECT_FALSE(chooserWindow());
    EXPECT_FALSE(t->columnEntry(SYS_COLUMNS_CNT)->visible);
    EXPECT_TRUE(t->columnEntry(SYS_COLUMNS_CNT + 2)->visible);
    EXPECT_FALSE(t->columnEntry(SYS_COLUMNS_CNT + 2)->defaultVisible);
}

TEST_F(TableChooserTest, WithoutTheWindowManagerTheMenuTogglesColumnsInASubmenu)
{
    makeScrolling();
    chooseMenu(16);  // the first data column
    clickCorner();
    EXPECT_LT(indexOf("Show Columns..."), 0);
    EXPECT_GE(indexOf("Show Columns"), 0);
    EXPECT_FALSE(t->columnEntry(SYS_COLUMNS_CNT)->visible);
    EXPECT_TRUE(t->columnEntry(SYS_COLUMNS_CNT)->defaultVisible);
}

TEST(TableChooserTypeAhead, ScoresTheTypedPrefixCaseBlindSkippingBlanks)
{
    struct {
        char const* name;
        char const* typed;
        unsigned score;
    } cases[] = {{"Rx Bytes", "rxb", 3}, {"Rx Bytes", "rxq", 2}, {"Name", "x", 0}, {"  mtu", "MT", 2},
        {"a", "ab", 1}, {"", "a", 0}};
    for (auto const& c : cases)
        EXPECT_EQ(typeAheadScore(string(c.name), string(c.typed)), c.score) << c.name << "/" << c.typed;
}

}  // namespace
