// Column identity and the saved view state: the name hash, the "cols",
// "order" and "mode" bytes, loading them back, damaged values and the round
// trip through the settings file.
#include <stdio.h>

#include <string>
#include <vector>

#include "core/settingsfile.h"
#include "qaw/persist/settings.h"
#include "tests/qaw/table_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/tempfolder.h"

namespace {

// Takes ints so that values from 0x80 up can stand in a braced list, and appends one char at a
// time so that zero bytes count towards the length.
string bytes(std::vector<int> const& b)
{
    string s;
    for (int c : b)
        s += char(c);
    return s;
}

// Keeps a missing key apart from a key with an empty value, which save() writes when there is
// nothing to record.
string valueOf(IMessage* m, char const* key)
{
    string* v = m->get(key);
    return v ? *v : string("<missing>");
}

// What a view looks like, for comparing a loaded table with a fresh one.
struct ViewShape {
    vector<string> names;
    vector<int> widths;
    vector<bool> visible;
    vector<unsigned> codes;
    bool strict, detail, categories;
    bool operator==(ViewShape const& o) const
    {
        // The lists are compared by position, so the same columns in another order make a
        // different shape.
        return names == o.names && widths == o.widths && visible == o.visible && codes == o.codes &&
            strict == o.strict && detail == o.detail && categories == o.categories;
    }
};

}  // namespace

struct ViewStateTest : TableTest {
    // Data columns named by the list, in that order.
    void addColumns(std::vector<char const*> const& names)
    {
        for (char const* n : names)
            table->addColumn(new FakeColumn(FakeColumn::Name), n, 100, string(), true, nullptr, false);
    }
    // Reads whichever table the member `table` refers to; tests swap another table in to take its
    // shape.
    ViewShape shape()
    {
        ViewShape s;
        for (TableColumnInfo const& c : tableColumns(table)) {
            s.names.push_back(c.name);
            s.widths.push_back(c.width);
            s.visible.push_back(c.visible);
        }
        table->getSortCodes(s.codes);
        s.strict = table->getStrictOrder();
        s.detail = table->getDetailMode();
        s.categories = table->getShowCategories();
        return s;
    }
    // Shown 1,700 pixels wide: a drag on the header makes a column as wide
    // as the records under test need.
    void showWide() { show(Rect(0, 0, 1700, 280)); }
    // Returns a copy, so positions and widths go stale after a drag and must be asked for again.
    TableColumnInfo info(char const* name)
    {
        for (TableColumnInfo const& c : tableColumns(table))
            if (c.name == name)
                return c;
        // ASSERT and FAIL return without a value and cannot be used in a function that returns
        // one. The failure is recorded and the caller goes on with a default-made info.
        ADD_FAILURE() << "no column " << name;
        return TableColumnInfo();
    }
    // On the header, at x.
    void mouse(UINT msg, int x, WPARAM keys = 0)
    {
        table->sendMessage(msg, keys, MAKELPARAM(x, tableHeaderPoint(table, 0).y));
    }
    // Drags column `name` by its header onto the left half of column
    // `before`, where it then stands.
    void dragColumn(char const* name, char const* before)
    {
        // Both points are read before the press. Ten pixels in from the left is within the left
        // half of a 100 pixel column and away from the right edge that dragWidth() takes hold of.
        int x = info(name).left + 10, to = info(before).left + 10;
        mouse(WM_LBUTTONDOWN, x, MK_LBUTTON);
        mouse(WM_MOUSEMOVE, x - 20, MK_LBUTTON);
        mouse(WM_MOUSEMOVE, to, MK_LBUTTON);
        mouse(WM_LBUTTONUP, to);
    }
    // Shows or hides data column `name` as the user does, by its entry in
    // the context menu's "Show Columns" (ids from 16, one a data column).
    void toggleColumn(char const* name)
    {
        struct NoEntries : ITableMenuHooks {
            void fillMenu(TableEvent*, IMenu*) override {}
            void onMenuCommand(TableEvent*, unsigned) override {}
        };
        vector<TableColumnInfo> all = tableColumns(table);
        unsigned index = 0;
        while (index < all.size() && all[index].name != name)
            ++index;
        // A failed assert leaves only this helper, not the test that called it, so callers check
        // the column's visibility afterwards.
        ASSERT_LT(index, all.size()) << name;
        // The choice is set up before the clicks that open the menu. The index counts the system
        // columns in front, which are taken off so that the first data column gets id 16.
        chooseMenu(int(16 + index - SYS_COLUMNS_CNT));
        // These hooks add no entries of their own and are taken out again once the click is done.
        table->setMenuHooks(new NoEntries);
        Rect c = tableGeometry(table).contentArea();
        LPARAM at = MAKELPARAM(c.left + 5, c.bottom - 5);  // under the rows
        table->sendMessage(WM_RBUTTONDOWN, MK_RBUTTON, at);
        table->sendMessage(WM_RBUTTONUP, 0, at);
        table->setMenuHooks(nullptr);
    }
    // Drags the right edge of column `name` until it is `width` pixels wide.
    void dragWidth(char const* name, int width)
    {
        TableColumnInfo c = info(name);
        // Presses on the column's last pixel and moves by the difference in width. A column at
        // 300, 100 wide and wanted at 200, is pressed at 399 and released at 499.
        int edge = c.left + c.pixelWidth - 1, to = edge + width - c.pixelWidth;
        mouse(WM_LBUTTONDOWN, edge, MK_LBUTTON);
        mouse(WM_MOUSEMOVE, to, MK_LBUTTON);
        mouse(WM_LBUTTONUP, to);
    }
    Reference<IMessage> saved()
    {
        // A new message for each call, so nothing from an earlier save can show up in a later
        // check.
        Reference<IMessage> m = createMessage();
        table->save(m, 0x100);
        return m;
    }
};

TEST(ColumnNameHash, MatchesIndependentValues)
{
    // Computed apart, in Python, from the rule: h = (h * 2) ^ byte; fold the
    // halves; never 0.
    struct {
        char const* name;
        unsigned hash;
    } cases[] = {
        {"abc", 0x0123},
        {"", 1},
        {"Name", 0x034B},
        {"Number", 0x0CC8},
        {"Comment", 0x19A4},
        {"#", 0x23},
        {"Interface", 0x6A97},
        {"Tx Rate", 0x1B99},
        {"Aag", 0x01A1},
        {"Aba", 0x01A1},
    };
    // For "abc": 0x61, then 0xC2 ^ 0x62 = 0xA0, then 0x140 ^ 0x63 = 0x123. The empty name would
    // give 0 and gets 1, because a zero hash in "cols" marks an extension record.
    for (auto const& c : cases)
        EXPECT_EQ(columnNameHash(c.name), c.hash) << c.name;
}

TEST_F(ViewStateTest, ChangedColumnWritesItsRecord)
{
    table->addColumn(new FakeColumn(FakeColumn::Name), "abc", 100, string(), false, nullptr, false);
    showWide();
    // The column starts hidden and has no edge in the header to drag until it is shown.
    toggleColumn("abc");
    ASSERT_TRUE(info("abc").visible);
    dragWidth("abc", 200);
    // A record is six bytes: the hash, low byte first, a 16-bit field and two zero bytes. In the
    // field, bits 0-1 are the visibility, 2-4 the sort level, 5 is set for ascending and 6-15 are
    // the width. Here 0x3221 gives 1 (shown), level 0, ascending and 0x32 * 4 = 200.
    Reference<IMessage> m = saved();
    // Shown though hidden by default, primary sort ascending, width 200.
    EXPECT_EQ(valueOf(m, "cols"), bytes({0x23, 0x01, 0x21, 0x32, 0, 0}));
}

TEST_F(ViewStateTest, DefaultsSaveNothingButTheModes)
{
    table->setFlagsColumnVisible(true);
    Reference<IMessage> m = saved();
    EXPECT_EQ(valueOf(m, "cols"), string());
    EXPECT_EQ(valueOf(m, "order"), string());
    // The modes are written even when all are off, always as four bytes.
    EXPECT_EQ(valueOf(m, "mode"), bytes({0, 0, 0, 0}));

    impl()->changeStrictOrder(true);
    table->setShowCategories(true);
    m = saved();
    // Strict order and categories make up the 5; detail mode, still off, adds nothing.
    EXPECT_EQ(valueOf(m, "mode"), bytes({5, 0, 0, 0}));
}

TEST_F(ViewStateTest, TrailingColumnsAtTheirDefaultsSaveNoOrder)
{
    // Added first but with the last argument true, T ends up behind A and B. That is its default
    // place, so no order record is due although the columns do not stand as they were added.
    table->addColumn(new FakeColumn(FakeColumn::Name), "T", 50, string(), true, nullptr, true);
    table->addColumn(new FakeColumn(FakeColumn::Name), "A", 50, string(), true, nullptr, false);
    table->addColumn(new FakeColumn(FakeColumn::Name), "B", 50, string(), true, nullptr, false);
    table->addFilterColumn("F", nullptr);
    EXPECT_EQ(columnNames(), (vector<string> {"#", "", "_name", "_value", "A", "B", "T", "F", "Comment"}));
    EXPECT_EQ(valueOf(saved(), "order"), string());
}

TEST_F(ViewStateTest, WideColumnTakesAnExtensionRecordAndLoadsBack)
{
    addColumns({"abc"});
    // Without this the column would carry a sort level in its record.
    unsort(table);
    showWide();
    // The width field has ten bits and its two top values are taken: 1023 means the default width
    // and 1022 means that the width follows in an extension. 1500 needs the extension.
    dragWidth("abc", 1500);
    Reference<IMessage> m = saved();
    // Field 1022 (0x3FE): low bits 10 in bits 6-7, 0xFF in byte 3, visibility
    // as default, no sort level; then the
    // extension carrying 1500 (0x05DC).
    EXPECT_EQ(valueOf(m, "cols"), bytes({0x23, 0x01, 0x9E, 0xFF, 0, 0, 0, 0, 0xDC, 0x05, 0, 0}));

    Reference<ITable> fresh = createTable(false);
    fresh->addColumn(new FakeColumn(FakeColumn::Name), "abc", 100, string(), true, nullptr, false);
    fresh->load(m);
    // Four columns stand before the first data column, so "abc" is entry 4.
    EXPECT_EQ(static_cast<Table*>(fresh.get())->columnEntry(4)->width, 1500);
}

TEST_F(ViewStateTest, MovedColumnSavesOneOrderRecordAndComesBack)
{
    addColumns({"A", "B", "C", "D"});
    showWide();
    dragColumn("D", "B");
    EXPECT_EQ(columnNames(), (vector<string> {"#", "", "_name", "_value", "A", "D", "B", "C", "Comment"}));
    Reference<IMessage> m = saved();
    // A record names the moved column and the one it now stands behind: D (0x44) behind A (0x41).
    // B and C keep their order and need none. A name of one letter hashes to that letter's code.
    EXPECT_EQ(valueOf(m, "order"), bytes({0x44, 0, 0x41, 0}));

    Reference<ITable> fresh = createTable(false);
    Table* f = static_cast<Table*>(fresh.get());
    // Loading finds columns by the hash of their names, so they must be there before load().
    for (char const* n : {"A", "B", "C", "D"})
        fresh->addColumn(new FakeColumn(FakeColumn::Name), n, 100, string(), true, nullptr, false);
    fresh->load(m);
    vector<string> names;
    for (unsigned i = 0; i < f->columnCount(); ++i)
        names.push_back(f->columnEntry(i)->name);
    EXPECT_EQ(names, (vector<string> {"#", "", "_name", "_value", "A", "D", "B", "C", "Comment"}));
    // Saved again, the loaded order gives the same record.
    Reference<IMessage> again = createMessage();
    fresh->save(again, 0x100);
    EXPECT_EQ(valueOf(again, "order"), valueOf(m, "order"));
}

TEST_F(ViewStateTest, CollidingNamesAreBothWrittenAndLogged)
{
    addColumns({"Aag", "Aba"});
    unsort(table);
    // The collision is logged while saving, so the capture has to start first.
    LogCapture log;
    Reference<IMessage> m = saved();
    EXPECT_TRUE(log.contains("WARNING: column Aba collides with Aag\n"));
    // Both names hash to 0x01A1. The fields say default width (1023), default visibility and no
    // sort level, so these records exist only because of the collision.
    EXPECT_EQ(valueOf(m, "cols"), bytes({0xA1, 0x01, 0xDE, 0xFF, 0, 0, 0xA1, 0x01, 0xDE, 0xFF, 0, 0}));

    // Loading applies both records to the first of the two.
    Reference<IMessage> widths = createMessage();
    // The widths are 0x20 * 4 = 128 and 0x30 * 4 = 192. Both go to Aag, where the later one wins,
    // and Aba keeps its 100.
    widths->set("cols", bytes({0xA1, 0x01, 0x1E, 0x20, 0, 0, 0xA1, 0x01, 0x1E, 0x30, 0, 0}));
    table->load(widths);
    EXPECT_EQ(info("Aag").width, 192);
    EXPECT_EQ(info("Aba").width, 100);
}

TEST_F(ViewStateTest, SortLevelsComeBackWithTheirDirections)
{
    addNameAndNumber();
    // A descending level is coded as 255 minus the column's index, so Number, index 1, becomes
    // 254.
    table->setSortCodes({254, 0});  // Number descending, then Name
    Reference<IMessage> m = saved();

    Reference<ITable> fresh = createTable(false);
    fresh->addColumn(new FakeColumn(FakeColumn::Name), "Name", 100, string(), true, nullptr, false);
    fresh->addColumn(new FakeColumn(FakeColumn::Number), "Number", 60, string(), true, nullptr, false);
    fresh->load(m);
    vector<unsigned> codes;
    fresh->getSortCodes(codes);
    EXPECT_EQ(codes, (vector<unsigned> {254, 0}));
}

TEST_F(ViewStateTest, MessageWithoutColsRestoresOnlyTheModes)
{
    addColumns({"A", "B"});
    ViewShape before = shape();
    Reference<IMessage> m = createMessage();
    m->set("mode", bytes({0x05, 0, 0, 0}));
    m->set("order", bytes({0x42, 0, 0x03, 0}));  // B first: not read without "cols"
    table->load(m);
    ViewShape after = shape();
    EXPECT_TRUE(after.strict);
    EXPECT_TRUE(after.categories);
    // The two restored modes are set back so that one comparison covers all the rest.
    after.strict = before.strict;
    after.categories = before.categories;
    EXPECT_TRUE(after == before);
}

// Values that cannot come from save(): each leaves the view as it was.
TEST_F(ViewStateTest, DamagedValuesGiveTheDefaultView)
{
    addColumns({"A", "B", "C"});
    ViewShape defaults = shape();
    struct {
        char const* what;
        char const* key;
        // An extension counts only straight after a record whose width field is 1022, and must
        // carry a width that needed one. The hashes 0x41 to 0x43 are the columns A to C.
        std::vector<int> value;
    } cases[] = {
        {"cut record", "cols", {0x41, 0, 0x21, 0x32, 0}},
        {"record and a half", "cols", {0x41, 0, 0x21, 0x32, 0, 0, 0x42, 0}},
        {"sort level 5", "cols", {0x41, 0, 0x15, 0x32, 0, 0}},
        {"visibility 3", "cols", {0x41, 0, 0x1F, 0x32, 0, 0}},
        {"extension first", "cols", {0, 0, 0xDC, 0x05, 0, 0}},
        {"extension after a plain width", "cols", {0x41, 0, 0x1E, 0x32, 0, 0, 0, 0, 0xDC, 0x05, 0, 0}},
        {"extension narrower than 1023", "cols", {0x41, 0, 0xBE, 0xFF, 0, 0, 0, 0, 0x10, 0, 0, 0}},
        {"extension of 60000", "cols", {0x41, 0, 0xBE, 0xFF, 0, 0, 0, 0, 0x60, 0xEA, 0, 0}},
        {"width 2", "cols", {0x41, 0, 0x9E, 0, 0, 0}},
        {"bytes 4-5 set", "cols", {0x41, 0, 0x1E, 0x32, 7, 0}},
        {"cut order", "order", {0x43, 0, 0x41}},
        {"data column behind a system column", "order", {0x41, 0, 0x23, 0}},
        {"short mode", "mode", {0x07, 0, 0}},
    };
    // A new table for each case, so that nothing an earlier value changed can carry over.
    for (auto const& c : cases) {
        Reference<ITable> t = createTable(false);
        Table* f = static_cast<Table*>(t.get());
        for (char const* n : {"A", "B", "C"})
            t->addColumn(new FakeColumn(FakeColumn::Name), n, 100, string(), true, nullptr, false);
        Reference<IMessage> m = createMessage();
        string value;
        for (int b : c.value)
            value += char(b);
        m->set(c.key, value);
        // The order is not read without "cols", so an empty one goes along to make sure the
        // damaged value is reached.
        if (string(c.key) != "cols")
            m->set("cols", string());
        t->load(m);
        // shape() reads the member `table`. The second swap gives the fixture its own table back
        // before the next case.
        std::swap(table, t);
        ViewShape loaded = shape();
        std::swap(table, t);
        // An empty "cols" rebuilds the chain from the last data column; the
        // rest must be untouched.
        if (string(c.key) != "cols")
            loaded.codes = defaults.codes;
        EXPECT_TRUE(loaded == defaults) << c.what;
        (void)f;
    }
}

TEST_F(ViewStateTest, RoundTripThroughTheSettingsFile)
{
    addColumns({"A", "B", "C", "D"});
    showWide();
    // The steps up to the snapshot move the view away from its defaults in order, width,
    // visibility, sorting and categories. 1300 needs an extension record, 40 does not.
    dragColumn("D", "B");
    dragWidth("B", 1300);
    dragWidth("C", 40);
    toggleColumn("A");
    ASSERT_FALSE(info("A").visible);
    // 253 is 255 - 2: index 2 descending, then index 0 ascending.
    table->setSortCodes({253, 0});
    table->setShowCategories(true);
    ViewShape before = shape();

    TempFolder folder("table-view");
    std::string file = folder.file("view.kvw");
    clearSettings();
    Reference<IMessage> m = createMessage();
    table->save(m, 0x100);
    unsigned id = registerSettings(m, 0x100);
    ASSERT_TRUE(writeSettings(file.c_str(), nullptr));
    // Empties the store in memory, so that what is found below can only have come from the file.
    releaseSettingsStore();
    loadSettings(file.c_str());
    IMessage* back = getSettings(id, nullptr, 0);
    ASSERT_NE(back, nullptr);

    Reference<ITable> fresh = createTable(false);
    for (char const* n : {"A", "B", "C", "D"})
        fresh->addColumn(new FakeColumn(FakeColumn::Name), n, 100, string(), true, nullptr, false);
    // The message is fetched from the settings store, so it is used before the store is released.
    fresh->load(back);
    std::swap(table, fresh);
    ViewShape after = shape();
    std::swap(table, fresh);
    EXPECT_TRUE(after == before);
    releaseSettingsStore();

    // Every cut and every flipped byte of the file loads without harm.
    FILE* f = fopen(file.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::vector<unsigned char> image;
    // An int keeps the end of the file (EOF) apart from a byte 0xFF.
    for (int c; (c = fgetc(f)) != EOF;)
        image.push_back((unsigned char)c);
    fclose(f);
    std::string damaged = folder.file("damaged.kvw");
    // The first half of the variants cuts the file, the second half changes one byte. With 100
    // bytes, variant 30 keeps the first 30 and variant 130 alters byte 30. Each starts from the
    // intact image.
    for (unsigned variant = 0; variant < 2 * image.size(); ++variant) {
        std::vector<unsigned char> bad = image;
        if (variant < image.size())
            bad.resize(variant);
        else
            bad[variant - image.size()] ^= 0x5A;
        FILE* out = fopen(damaged.c_str(), "wb");
        fwrite(bad.data(), 1, bad.size(), out);
        fclose(out);
        loadSettings(damaged.c_str());
        Reference<ITable> t = createTable(false);
        for (char const* n : {"A", "B", "C", "D"})
            t->addColumn(new FakeColumn(FakeColumn::Name), n, 100, string(), true, nullptr, false);
        // Damage can lose the message altogether; the table then keeps its defaults and is checked
        // all the same.
        if (IMessage* msg = getSettings(id, nullptr, 0))
            t->load(msg);
        Table* loaded = static_cast<Table*>(t.get());
        // Four columns in front, A to D and the comment column: loading may neither add nor drop
        // one.
        ASSERT_EQ(loaded->columnCount(), 9u);
        for (unsigned i = 0; i < loaded->columnCount(); ++i) {
            int width = loaded->columnEntry(i)->width;
            EXPECT_TRUE(width >= 0 && width <= 10000) << variant;
        }
        // Keeps this variant's message from being found after the next file is loaded.
        releaseSettingsStore();
    }
}
