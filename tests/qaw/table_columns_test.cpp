// Column kinds of the table: what each paints where (through a recording
// device context), its texts, tooltips, groups and order, with the real
// convertors behind them.
#include <gtest/gtest.h>
#include <limits.h>
#include <stddef.h>

#include <functional>
#include <string>

#include "core/convert/address.h"
#include "core/convert/convertor.h"
#include "core/convert/device.h"
#include "core/convert/number.h"
#include "core/convert/numtext.h"
#include "core/convert/text.h"
#include "core/listener.h"
#include "qaw/gdi/resources.h"
#include "qaw/table/column.h"
#include "qaw/window/tooltip.h"
#include "tests/qaw/recording_dc.h"

namespace {

// The columns never see this type: they get a void pointer to the row plus a member offset and
// type. The defaults describe a row that a flagged column shows, so a test sets only the fields it
// is about.
struct Row {
    string name;
    string other;
    int32_t load = 0;
    // As the flagged tests use it, 0 hides the value, 1 shows it normally and 2 shows it in grey.
    uint8_t state = 1;
    uint32_t selector = 0;
    NumberPair network = {0, 0};
    vector<unsigned> history;
};

// Each helper ties a field's offset to a type description. The two must agree with Row: load and
// selector are 4 bytes wide and state is 1, so changing a field's type there means changing its
// helper here.
member nameMember() { return member(offsetof(Row, name), mbr_type_string()); }
member otherMember() { return member(offsetof(Row, other), mbr_type_string()); }
member loadMember() { return member(offsetof(Row, load), mbr_type_generic(4)); }
member stateMember() { return member(offsetof(Row, state), mbr_type_generic(1)); }
member selectorMember() { return member(offsetof(Row, selector), mbr_type_generic(4)); }
member networkMember() { return member(offsetof(Row, network), mbr_type_NumberPair()); }
member historyMember() { return member(offsetof(Row, history), mbr_type_Array()); }

Row named(char const* name, char const* other = "")
{
    Row r;
    r.name = name;
    r.other = other;
    return r;
}

// Text widths as GDI measures them in the default GUI font.
int widthOf(char const* text, IFont* font = getDefaultGUIFont())
{
    // Measuring on a real screen device keeps the expected positions valid for whatever font the
    // machine has. The font must be selected before the measurement, because the text size depends
    // on it.
    Reference<IDC> dc = createScreenDC();
    dc->selectFont(font);
    return dc->getTextSize(string(text)).x;
}

// The tooltip's lines, or "(none)".
std::string tipOf(ITableColumn* column, Row& row, int cellWidth)
{
    Reference<IDC> dc = createScreenDC();
    // The cell starts at the origin and is always 18 high, so its width alone decides whether a
    // text counts as cut.
    Reference<IWindow> tip = column->createTooltip(dc, &row, Rect(0, 0, cellWidth, 18));
    if (!tip)
        return "(none)";
    std::string out;
    // The cast relies on the columns creating a TooltipWindow. The separator goes in only once
    // some text has been collected, so lines "a" and "b" give "a|b" and a single line has no bar.
    for (string const& line : static_cast<TooltipWindow*>(tip.get())->getLines())
        out += (out.empty() ? "" : "|") + std::string(line.c_str());
    return out;
}

// The cell background handed to paintCell; the highlight test derives its expected mark colour
// from it.
Color const kWhite(255, 255, 255);

TEST(ConvertorColumn, PaintsRightAlignedUnlessDetailOrLeftAligned)
{
    Reference<IConvertor> text = textConvertor(0, UINT32_MAX, false);
    Row row = named("eth1");
    // The cell lies away from the origin so that a column ignoring the cell's left or top edge
    // would fail.
    Rect cell(10, 5, 210, 23);
    struct {
        bool leftAlign, detail;
        // Expected left edge of the text: the cell's right edge 210 less the text width when
        // right-aligned, otherwise the cell's left edge 10.
        int x;
    } const cases[] = {
        {false, false, 210 - widthOf("eth1")},
        {false, true, 10},
        {true, false, 10},
    };
    for (auto const& c : cases) {
        Reference<ITableColumn> column = createColumn(nameMember(), text, c.leftAlign);
        RecordingDC rec;
        int taken = column->paintCell(rec.get(), &row, cell, kWhite, string(), c.detail);
        // The width reported is that of the text, not of the cell, whichever side it is aligned
        // to.
        EXPECT_EQ(taken, widthOf("eth1"));
        DrawOp const* op = rec.findText("eth1");
        // A fatal check, because the following lines dereference the operation.
        ASSERT_NE(op, nullptr);
        EXPECT_EQ(op->rect.left, c.x) << c.leftAlign << c.detail;
        EXPECT_EQ(op->rect.top, 5);
    }
}

TEST(ConvertorColumn, HighlightsTheFoundTextAndClipsWhatDoesNotFit)
{
    Reference<ITableColumn> column = createColumn(nameMember(), textConvertor(0, UINT32_MAX, false), true);
    Row row = named("Bridge-Local");
    {
        RecordingDC rec;
        // The search text is lower case while the name has "Local", so this also covers matching
        // without regard to case.
        column->paintCell(rec.get(), &row, Rect(0, 0, 300, 18), kWhite, string("local"), false);
        long mark = long(kWhite.brightness(75).value);
        // The highlight's edges come from measured prefixes: it starts where "Bridge-" ends and
        // stops at the end of the whole name. The probes sit one pixel inside and outside each
        // edge, and fillAt gives -1 where nothing was filled.
        int start = widthOf("Bridge-"), end = widthOf("Bridge-Local");
        EXPECT_EQ(rec.fillAt(start + 1, 5), mark);
        EXPECT_EQ(rec.fillAt(end - 1, 5), mark);
        EXPECT_EQ(rec.fillAt(start - 1, 5), -1);
        EXPECT_EQ(rec.fillAt(end + 1, 5), -1);
        EXPECT_EQ(rec.fillAt(start + 1, 0), -1);  // one pixel below the top
    }
    {
        // Too narrow: drawn from the left with an ellipsis; the highlight
        // stays inside the cell.
        RecordingDC rec;
        // Room for "Bridge" only, so the matched part of the full name would lie beyond the cell's
        // right edge.
        int narrow = widthOf("Bridge");
        int taken =
            column->paintCell(rec.get(), &row, Rect(0, 0, narrow, 18), kWhite, string("local"), false);
        // An upper bound rather than an exact width, since the shortened text need not fill the
        // cell exactly.
        EXPECT_LE(taken, narrow);
        ASSERT_EQ(rec.texts().size(), 1u);
        EXPECT_NE(rec.texts()[0], "Bridge-Local");
        EXPECT_EQ(rec.fillAt(narrow + 1, 5), -1);
    }
}

TEST(ConvertorColumn, TooltipShowsTheCutTextAndTheNetworkRange)
{
    Reference<IConvertor> network = networkAddressConvertor(true, false);
    Reference<ITableColumn> column = createColumn(networkMember(), network, false);
    Row row;
    // The convertor writes straight into the row's field, the same one the column later reads
    // through networkMember.
    network->fromString(&row.network, string("10.1.2.3/24"));
    int full = widthOf("10.1.2.3/24");
    EXPECT_EQ(tipOf(column, row, full - 1), "10.1.2.3/24|10.1.2.0 - 10.1.2.255");
    EXPECT_EQ(tipOf(column, row, full + 10), "10.1.2.0 - 10.1.2.255");

    Reference<ITableColumn> plain = createColumn(nameMember(), textConvertor(0, UINT32_MAX, false), false);
    Row name = named("ether1");
    // Plain text has nothing to add to what the cell shows, so a tooltip appears only when the
    // text is cut.
    EXPECT_EQ(tipOf(plain, name, widthOf("ether1") + 5), "(none)");
    EXPECT_EQ(tipOf(plain, name, 3), "ether1");
}

TEST(ConvertorColumn, FontFollowsTheConvertorStyle)
{
    // The least convertor that can report a chosen style. Its value pointers are taken to be
    // strings, so it may only be paired with a string member such as nameMember.
    struct StyledText : IConvertor {
        unsigned style;
        explicit StyledText(unsigned style) : style(style) {}
        string toString(void const* v) override { return *static_cast<string const*>(v); }
        void fromString(void*, string const&) override {}
        bool isValid(string const&) override { return true; }
        bool isSet(void const* v) override { return !static_cast<string const*>(v)->empty(); }
        void clear(void*) override {}
        string getDescription() override { return string(); }
        bool less(void const*, void const*) override { return false; }
        unsigned getStyle(void const*) override { return style; }
    };
    struct {
        unsigned style;
        // Fonts are compared by pointer, so the default font getters have to return the same
        // object on each call. Style 7 stands for a value with no font of its own and falls back
        // to the normal GUI font.
        IFont* font;
    } const cases[] = {{0, getDefaultGUIFont()}, {1, getDefaultBoldFont()}, {2, getDefaultItalicFont()},
        {7, getDefaultGUIFont()}};
    Row row = named("x");
    for (auto const& c : cases) {
        Reference<ITableColumn> column = createColumn(nameMember(), new StyledText(c.style), false);
        EXPECT_EQ(column->getFont(&row), c.font) << c.style;
    }
}

TEST(OptionalColumn, ShowsNothingForAnUnsetValue)
{
    Reference<ITableColumn> column =
        createOptionalColumn(nameMember(), textConvertor(0, UINT32_MAX, false), false);
    Row empty = named(""), set = named("wan");
    RecordingDC rec;
    // An unset value takes no width and leaves no drawing operation at all, not even an empty
    // text.
    EXPECT_EQ(column->paintCell(rec.get(), &empty, Rect(0, 0, 100, 18), kWhite, string(), false), 0);
    EXPECT_TRUE(rec.ops().empty());
    EXPECT_FALSE(column->hasValue(&empty));
    EXPECT_TRUE(column->hasValue(&set));
    EXPECT_FALSE(column->isCompact());
    EXPECT_EQ(column->getText(&set), "wan");
}

// Counts notifications and never looks at the event, so it works whatever event the notifier
// passes.
struct CountingListener : EventListener {
    int calls = 0;
    void invoke(IEvent*) override { ++calls; }
};

TEST(SecretColumn, HidesTextOrderAndGroupsWhilePasswordsAreHidden)
{
    Reference<ITableColumn> column = createSecretColumn(nameMember(), textConvertor(0, UINT32_MAX, false));
    Row a = named("alpha"), b = named("beta");
    // The switch is global to the process, so the test sets its starting state itself and ends
    // with it off again for the tests that follow.
    setHidePasswords(false);
    EXPECT_EQ(column->getText(&a), "alpha");
    EXPECT_TRUE(column->less(&a, &b));
    EXPECT_NE(column->getCategory(&a), column->getCategory(&b));

    setHidePasswords(true);
    // The mask has a fixed length, so it does not give away that "alpha" has five letters and
    // "beta" four.
    EXPECT_EQ(column->getText(&a), "*****");
    EXPECT_EQ(column->getCategoryText(&b), "*****");
    // Neither row precedes the other while hidden. If they still sorted by value, the row order
    // would reveal something about the secrets; the shared group -1 closes the same gap for
    // grouping.
    EXPECT_FALSE(column->less(&a, &b));
    EXPECT_FALSE(column->less(&b, &a));
    EXPECT_EQ(column->getCategory(&a), -1);
    EXPECT_EQ(column->getCategory(&b), -1);
    string key;
    // The column has to refuse a key altogether, because a key built from the real text would
    // bring the hidden order back.
    EXPECT_FALSE(column->sortKey(&a, key));
    // -1 means no match, so searching cannot be used to probe a hidden text.
    EXPECT_EQ(column->matchesText(&a, string("alp")), -1);

    // The table listens on the column's notifier; the switch must reach it.
    Reference<CountingListener> listener = new CountingListener;
    INotifier* notifier = column->getNotifier();
    ASSERT_NE(notifier, nullptr);
    // The listener is added while passwords are hidden, so the next call is a real change of state
    // and must arrive exactly once. It is removed before the column and the listener are released.
    notifier->addListener(listener);
    setHidePasswords(false);
    EXPECT_EQ(listener->calls, 1);
    notifier->removeListener(listener);
}

TEST(PairColumn, JoinsTextsAndOrdersByFirstThenSecond)
{
    Reference<IConvertor> text = textConvertor(0, UINT32_MAX, false);
    Reference<ITableColumn> column = createPairColumn(
        createColumn(nameMember(), text, false), createColumn(otherMember(), text, false), ":");
    struct {
        // The separator appears only between two non-empty parts: "a" and "b" give "a:b", while a
        // lone part stands without a colon.
        char const *first, *second, *shown;
    } const cases[] = {{"a", "b", "a:b"}, {"", "b", "b"}, {"a", "", "a"}, {"", "", ""}};
    for (auto const& c : cases) {
        Row row = named(c.first, c.second);
        EXPECT_EQ(column->getText(&row), c.shown);
    }
    Row a1 = named("a", "2"), a2 = named("a", "10"), b0 = named("b", "1");
    EXPECT_TRUE(column->less(&a1, &a2));  // same first: natural order of the second
    EXPECT_TRUE(column->less(&a2, &b0));
    EXPECT_FALSE(column->less(&b0, &a1));
    // Two values have no single group and no single convertor, so the pair reports -1 and null,
    // which callers must expect.
    EXPECT_EQ(column->getCategory(&a1), -1);
    EXPECT_EQ(column->getConvertor(), nullptr);
    // The result is the position of the match in the joined text: ":1" begins at index 1 of
    // "a:10". The match spans the separator, so searching the parts one by one would miss it.
    EXPECT_EQ(column->matchesText(&a2, string(":1")), 1);
}

TEST(PairColumn, TooltipJoinsThePartsExtraTexts)
{
    Reference<IConvertor> network = networkAddressConvertor(true, false);
    Reference<IConvertor> text = textConvertor(0, UINT32_MAX, false);
    Reference<ITableColumn> column = createPairColumn(
        createColumn(nameMember(), text, false), createColumn(networkMember(), network, false), "@");
    Row row = named("lan");
    network->fromString(&row.network, string("192.168.8.1/24"));
    // In a cell wide enough for everything, the first part's text and the second's range are run
    // together, with neither the "@" nor a line break.
    EXPECT_EQ(tipOf(column, row, 500), "lan192.168.8.0 - 192.168.8.255");
    // An address without a prefix has no range to add, so a wide cell gets no tooltip. When the
    // cell is cut, the joined text is shown, this time with its separator.
    network->fromString(&row.network, string("192.168.8.1"));
    EXPECT_EQ(tipOf(column, row, 500), "(none)");
    EXPECT_EQ(tipOf(column, row, 3), "lan@192.168.8.1");
}

TEST(SuffixColumn, AppendsTheUnitOnlyToShownTexts)
{
    Reference<ITableColumn> column =
        createSuffixColumn(createColumn(nameMember(), textConvertor(0, UINT32_MAX, false), false), " ms");
    Row some = named("12"), none = named("");
    EXPECT_EQ(column->getText(&some), "12 ms");
    EXPECT_EQ(column->getText(&none), "");
    // The text is grouped by its first character, "1" for "12", and the unit is added to the
    // group's name as well.
    EXPECT_EQ(column->getCategoryText(&some), "1 ms");
    EXPECT_EQ(column->getConvertor(), nullptr);
    RecordingDC rec;
    column->paintCell(rec.get(), &some, Rect(0, 0, 200, 18), kWhite, string(), false);
    ASSERT_NE(rec.findText("12 ms"), nullptr);
    EXPECT_EQ(rec.findText("12 ms")->rect.left, 0);  // always left-aligned
}

// Takes a void pointer because the predicate column passes the raw row. Comparing with 0 rather
// than 1 matters for negative values: -5 % 2 is -1 and must count as odd.
bool oddLoad(void* row) { return static_cast<Row*>(row)->load % 2 != 0; }

TEST(GatedColumns, ShowOnlyTheirRowsWhichSortAfterTheOthers)
{
    Reference<IConvertor> text = textConvertor(0, UINT32_MAX, false);
    struct {
        char const* kind;
        std::function<ITableColumn*(ITableColumn*)> make;
        // Opens or closes the gate for one row. Each closed setting is a near miss, such as
        // selector 6 against the wanted 7, so only an exact match may show the value.
        std::function<void(Row&, bool)> show;
    } const kinds[] = {
        {"flagged", [](ITableColumn* in) { return createFlaggedColumn(stateMember(), in); },
            [](Row& r, bool on) { r.state = on ? 1 : 0; }},
        {"selector", [](ITableColumn* in) { return createSelectorColumn(selectorMember(), 7, in); },
            [](Row& r, bool on) { r.selector = on ? 7 : 6; }},
        {"predicate", [](ITableColumn* in) { return createPredicateColumn(oddLoad, in); },
            [](Row& r, bool on) { r.load = on ? 1 : 2; }},
    };
    for (auto const& k : kinds) {
        Reference<ITableColumn> column = k.make(createColumn(nameMember(), text, false));
        // The hidden names "z" and "a" lie on either side of "b" and "c", so a column that still
        // compared hidden texts would get one of the orders below wrong.
        Row hiddenZ = named("z"), hiddenA = named("a"), shownB = named("b"), shownC = named("c");
        k.show(hiddenZ, false);
        k.show(hiddenA, false);
        k.show(shownB, true);
        k.show(shownC, true);
        EXPECT_EQ(column->getText(&hiddenZ), "") << k.kind;
        EXPECT_EQ(column->getText(&shownB), "b") << k.kind;
        EXPECT_FALSE(column->hasValue(&hiddenZ)) << k.kind;
        EXPECT_EQ(column->getCategory(&hiddenZ), -1) << k.kind;
        // Under less a hidden row precedes every shown one here, even "z" before "b". Two hidden
        // rows are equal, and two shown rows are ordered by the inner column.
        EXPECT_TRUE(column->less(&hiddenZ, &shownB)) << k.kind;
        EXPECT_FALSE(column->less(&shownB, &hiddenA)) << k.kind;
        EXPECT_FALSE(column->less(&hiddenZ, &hiddenA)) << k.kind;
        EXPECT_FALSE(column->less(&hiddenA, &hiddenZ)) << k.kind;
        EXPECT_TRUE(column->less(&shownB, &shownC)) << k.kind;
        Reference<IDC> dc = createScreenDC();
        // A cell one pixel wide would cut any text, so a null tooltip shows that the gate was
        // asked first.
        EXPECT_EQ(column->createTooltip(dc, &hiddenZ, Rect(0, 0, 1, 18)), nullptr) << k.kind;
        RecordingDC rec;
        EXPECT_EQ(column->paintCell(rec.get(), &hiddenZ, Rect(0, 0, 100, 18), kWhite, string(), false), 0);
        EXPECT_TRUE(rec.ops().empty()) << k.kind;
    }
}

TEST(FlaggedColumn, PaintsAStaleValueGreyAndRestoresTheColour)
{
    Reference<ITableColumn> column = createFlaggedColumn(
        stateMember(), createColumn(nameMember(), textConvertor(0, UINT32_MAX, false), false));
    Row fresh = named("fresh"), stale = named("stale");
    // The stale row is painted before the fresh one on the same device. If the grey were not
    // undone after the first call, the fresh text would come out grey too.
    stale.state = 2;
    RecordingDC rec;
    Color black(0, 0, 0);
    rec.get()->setTextColor(black);
    column->paintCell(rec.get(), &stale, Rect(0, 0, 100, 18), kWhite, string(), false);
    column->paintCell(rec.get(), &fresh, Rect(0, 20, 100, 38), kWhite, string(), false);
    ASSERT_NE(rec.findText("stale"), nullptr);
    EXPECT_EQ(rec.findText("stale")->colour, SysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(rec.findText("fresh")->colour, black);
}

TEST(PercentColumn, BarWidthsAndGroups)
{
    Reference<ITableColumn> column = createPercentColumn(loadMember(), 1, 0, 100);
    int label = widthOf("100");
    // The label area is as wide as the full-scale text, followed by a gap of 5 pixels; the rest is
    // for the bar.
    Rect cell(0, 0, label + 5 + 200, 20);  // a 200-pixel bar area
    struct {
        // The bar is the value's share of the 200 pixels: 1 of 100 gives 2 and 50 gives 100. A
        // value of 150 is held at 200, and zero or negative values draw no bar.
        int32_t value;
        int bar;  // -1: no bar
    } const cases[] = {{1, 2}, {0, -1}, {50, 100}, {150, 200}, {100, 200}, {-20, -1}};
    for (auto const& c : cases) {
        Row row;
        row.load = c.value;
        RecordingDC rec;
        // The whole cell width is reported as taken even when there is no bar.
        EXPECT_EQ(column->paintCell(rec.get(), &row, cell, kWhite, string(), false), cell.width());
        int filled = 0;
        for (DrawOp const& op : rec.ops()) {
            if (op.kind == DrawOp::Fill) {
                EXPECT_EQ(op.rect.left, label + 5);
                // The bar leaves one pixel free above and below, hence 1 to 19 in a cell 20 high.
                EXPECT_EQ(op.rect.top, 1);
                EXPECT_EQ(op.rect.bottom, 19);
                EXPECT_EQ(op.colour, Color(63, 187, 239));
                filled = op.rect.width();
            }
        }
        EXPECT_EQ(filled, c.bar < 0 ? 0 : c.bar) << c.value;
        std::string shown = std::to_string(c.value);
        ASSERT_NE(rec.findText(shown), nullptr) << c.value;
        // The number is right-aligned within the label area, so shorter numbers start further
        // right and the digits line up between rows.
        EXPECT_EQ(rec.findText(shown)->rect.left, label - widthOf(shown.c_str()));
    }

    struct {
        int32_t value;
        // A group is named by its upper bound, which belongs to it: 5 stays in group 5 while 6
        // moves to 10. Values outside the scale go to the end groups, so -4 falls in 5 and 150 in
        // 100.
        int group;
    } const groups[] = {{3, 5}, {5, 5}, {6, 10}, {8, 10}, {25, 30}, {45, 50}, {70, 100}, {150, 100}, {-4, 5}};
    for (auto const& g : groups) {
        Row row;
        row.load = g.value;
        EXPECT_EQ(column->getCategory(&row), g.group) << g.value;
        EXPECT_EQ(column->getCategoryText(&row), integer2string(g.group) + "%");
    }

    // Detail mode stops the bar at 100 pixels; a narrow cell paints nothing.
    Row full;
    full.load = 100;
    RecordingDC rec;
    column->paintCell(rec.get(), &full, cell, kWhite, string(), true);
    // A full bar would cover 200 pixels here; in detail mode offset 99 is the last one filled.
    EXPECT_EQ(rec.fillAt(label + 5 + 99, 10), long(Color(63, 187, 239).value));
    EXPECT_EQ(rec.fillAt(label + 5 + 100, 10), -1);
    RecordingDC narrow;
    EXPECT_EQ(column->paintCell(narrow.get(), &full, Rect(0, 0, 5, 20), kWhite, string(), false), 0);
    EXPECT_TRUE(narrow.ops().empty());
}

TEST(PercentColumn, ScaledValuesAndAZeroFullScale)
{
    Reference<ITableColumn> tenths = createPercentColumn(loadMember(), 10, 0, 1000);
    Row row;
    // The column divides by its scale of 10 for display, so the stored 125 reads "12.5".
    row.load = 125;
    EXPECT_EQ(tenths->getText(&row), "12.5");
    Reference<IDC> dc = createScreenDC();
    Reference<IWindow> tip = tenths->createTooltip(dc, &row, Rect(0, 0, 500, 18));
    // The cell is far wider than the text, so this tooltip does not depend on anything being cut.
    ASSERT_NE(tip, nullptr);

    // A level too small for a pixel still shows 2 pixels.
    Reference<ITableColumn> fine = createPercentColumn(loadMember(), 1, 0, 1000);
    int label = widthOf("1000");
    // Scaled to 200 pixels, 1 of 1000 is 0.2 and 4 of 1000 is 0.8, both under one pixel. Offset 1
    // must be filled and offset 2 must not.
    for (int32_t value : {1, 4}) {
        Row small;
        small.load = value;
        RecordingDC rec;
        fine->paintCell(rec.get(), &small, Rect(0, 0, label + 5 + 200, 20), kWhite, string(), false);
        EXPECT_EQ(rec.fillAt(label + 5 + 1, 10), long(Color(63, 187, 239).value)) << value;
        EXPECT_EQ(rec.fillAt(label + 5 + 2, 10), -1) << value;
    }

    // No full scale: no bar and no division by zero.
    Reference<ITableColumn> broken = createPercentColumn(loadMember(), 1, 0, 0);
    RecordingDC rec;
    broken->paintCell(rec.get(), &row, Rect(0, 0, 300, 20), kWhite, string(), false);
    for (DrawOp const& op : rec.ops())
        EXPECT_NE(op.kind, DrawOp::Fill);
    // Without a full scale every share counts as nothing, so even a load of 125 lands in the
    // lowest group.
    EXPECT_EQ(broken->getCategory(&row), 5);
}

TEST(BarsColumn, PaintsEverySecondValueFromTheNewestWhileTheyFit)
{
    Color const green(0, 200, 0), yellow(200, 200, 0), red(200, 0, 0);
    // Each threshold is the exclusive upper limit of the colour at the same index: 20 is green and
    // 40 yellow, but 60 is already red. Values past the last threshold, such as 100, keep the last
    // colour. Both arrays must hold as many entries as the count passed.
    int const thresholds[] = {30, 60, 90};
    unsigned const colours[] = {green.value, yellow.value, red.value};
    Reference<ITableColumn> column = createBarsColumn(historyMember(), 0, 100, thresholds, colours, 3);
    Row row;
    for (unsigned v : {10u, 20u, 30u, 40u, 50u, 60u, 70u, 80u, 90u, 100u})
        row.history.push_back(v);
    // The text is the newest value, the one pushed last.
    EXPECT_EQ(column->getText(&row), "100");

    // Bars 3 pixels wide every 4 pixels from cell right - 3: the 10th, 8th,
    // 6th, 4th and 2nd values; height = value x (22 - 2) / 100.
    struct {
        int left, height;
        Color colour;
    } const bars[] = {{97, 20, red}, {93, 16, red}, {89, 12, red}, {85, 8, yellow}, {81, 4, green}};
    struct {
        int cellLeft;
        // A bar is drawn only if its left edge is inside the cell. The fifth starts at 81, so a
        // cell from 81 shows five and one from 82 only four; from 98 not even the first at 97
        // fits.
        size_t count;
    } const cells[] = {{80, 5}, {81, 5}, {82, 4}, {90, 2}, {98, 0}};
    for (auto const& c : cells) {
        RecordingDC rec;
        EXPECT_EQ(column->paintCell(rec.get(), &row, Rect(c.cellLeft, 0, 100, 22), kWhite, string(), false),
            100 - c.cellLeft);
        // Fills are kept in painting order, so comparing them by index also checks that the newest
        // bar is painted first. The size check before the loop keeps the index within the bars
        // table.
        std::vector<DrawOp> fills;
        for (DrawOp const& op : rec.ops())
            if (op.kind == DrawOp::Fill)
                fills.push_back(op);
        ASSERT_EQ(fills.size(), c.count) << c.cellLeft;
        for (size_t i = 0; i < fills.size(); i++) {
            EXPECT_EQ(fills[i].rect, Rect(bars[i].left, 21 - bars[i].height, bars[i].left + 3, 21)) << i;
            EXPECT_EQ(fills[i].colour, bars[i].colour) << i;
        }
    }
}

TEST(BarsColumn, LevelsBelowZeroAndEmptyHistories)
{
    // Without thresholds and colours the bars use one default colour, the same blue as the percent
    // bar.
    Reference<ITableColumn> column = createBarsColumn(historyMember(), -50, 100, nullptr, nullptr, 0);
    Row row;
    EXPECT_FALSE(column->hasValue(&row));
    EXPECT_EQ(column->getText(&row), "");
    row.history.push_back(unsigned(-3));
    row.history.push_back(20);  // offset -50: below zero, the least bar
    EXPECT_EQ(column->getText(&row), "20");
    RecordingDC rec;
    // Between 96 and 100 only the newest value has room. Its level is 20 - 50 = -30, so it gets
    // the least height, one pixel from 20 to 21, while the text still shows the raw 20.
    column->paintCell(rec.get(), &row, Rect(96, 0, 100, 22), kWhite, string(), false);
    ASSERT_EQ(rec.ops().size(), 1u);
    EXPECT_EQ(rec.ops()[0].rect, Rect(97, 20, 100, 21));
    EXPECT_EQ(rec.ops()[0].colour, Color(63, 187, 239));
}

// Every kind's `less` is a strict weak order over a pool of rows (irreflexive,
// transitive, with transitive incomparability), and where a kind offers sort
// keys or sort numbers they order exactly as `less`.
TEST(ColumnOrder, StrictWeakOrderAndKeysAgree)
{
    std::vector<Row> rows;
    // Chosen to upset comparisons: an empty text, letters differing only in case, and digit runs
    // such as eth2 and eth10 whose natural order differs from their character order.
    char const* names[] = {"", "a", "A", "eth2", "eth10", "b", "10.0.0.9", "10.0.0.10"};
    // The repeated 7 makes ties, and the two extremes would overflow a comparison done by
    // subtraction.
    int32_t loads[] = {0, -5, 7, 7, INT_MAX, INT_MIN};
    // 24 is the least common multiple of the cycle lengths 8, 6, 3, 2 and 4, so each field pattern
    // completes whole cycles. The step of 3 shares no factor with 8, so the second text also runs
    // through all the names.
    for (unsigned i = 0; i < 24; i++) {
        Row r = named(names[i % 8], names[(i * 3) % 8]);
        r.load = loads[i % 6];
        r.state = uint8_t(i % 3);
        r.selector = i % 2 ? 7 : 1;
        for (unsigned k = 0; k < i % 4; k++)
            r.history.push_back((i * 7 + k * 5) % 4 ? k : unsigned(-1));
        rows.push_back(r);
    }
    Reference<IConvertor> text = textConvertor(0, UINT32_MAX, false);
    Reference<IConvertor> sorted = sortedTextConvertor();
    Reference<IConvertor> integer = integerConvertor(INT_MIN, INT_MAX, 0, INT_MAX);
    struct {
        char const* kind;
        Reference<ITableColumn> column;
        // Whether the kind offers sort keys, and below it sort numbers. The pair offers neither,
        // so only its less is checked.
        bool keys;
        bool numbers = false;
    } const kinds[] = {
        {"plain", createColumn(nameMember(), text, false), true},
        {"optional", createOptionalColumn(nameMember(), sorted, false), true},
        {"secret", createSecretColumn(nameMember(), text), true},
        {"pair",
            createPairColumn(
                createColumn(nameMember(), text, false), createColumn(otherMember(), sorted, false), ":"),
            false},
        {"suffix", createSuffixColumn(createColumn(otherMember(), sorted, false), "x"), true},
        {"flagged", createFlaggedColumn(stateMember(), createColumn(nameMember(), text, false)), true},
        {"selector", createSelectorColumn(selectorMember(), 7, createColumn(otherMember(), text, false)),
            true},
        {"predicate", createPredicateColumn(oddLoad, createColumn(nameMember(), sorted, false)), true},
        {"percent", createPercentColumn(loadMember(), 1, 0, 100), true, true},
        {"number", createColumn(loadMember(), integer, false), true, true},
        {"secret number", createSecretColumn(loadMember(), integer), true, true},
        {"flagged number", createFlaggedColumn(stateMember(), createColumn(loadMember(), integer, false)),
            true, true},
        {"suffix number", createSuffixColumn(createColumn(loadMember(), integer, false), "%"), true, true},
        {"bars", createBarsColumn(historyMember(), 0, 100, nullptr, nullptr, 0), true},
    };
    for (bool hide : {false, true}) {
        setHidePasswords(hide);
        for (auto const& k : kinds) {
            ITableColumn* c = k.column;
            for (Row& a : rows) {
                EXPECT_FALSE(c->less(&a, &a)) << k.kind;
                string ka;
                // The label decides here which kinds lose their keys when hidden, so both secret
                // kinds must keep names starting with "secret" and no other kind may take one.
                bool hidden = hide && std::string(k.kind).find("secret") == 0;
                bool hasKey = c->sortKey(&a, ka);
                // Checked for equality in both directions and for each row, so a gated column must
                // supply a key even for rows whose value it hides.
                EXPECT_EQ(hasKey, k.keys && !hidden) << k.kind;
                uint64_t na = 0;
                bool hasNumber = c->sortNumber(&a, na);
                EXPECT_EQ(hasNumber, k.numbers && !hidden) << k.kind;
                for (Row& b : rows) {
                    string kb;
                    if (hasKey && c->sortKey(&b, kb))
                        EXPECT_EQ(sortKeyLess(ka, kb), c->less(&a, &b)) << k.kind;
                    uint64_t nb = 0;
                    // The numbers are compared unsigned, so a signed column has to map its values
                    // first; the raw bits of -5 would otherwise land above 7.
                    if (hasNumber && c->sortNumber(&b, nb))
                        EXPECT_EQ(na < nb, c->less(&a, &b)) << k.kind;
                    // This visits 24 x 24 x 24 = 13,824 triples for each kind, in both password
                    // states, so enlarging the pool gets expensive quickly.
                    for (Row& x : rows) {
                        if (c->less(&a, &b) && c->less(&b, &x))
                            EXPECT_TRUE(c->less(&a, &x)) << k.kind;
                        // Rows count as equal when neither precedes the other. That relation must
                        // carry over from row to row, or sorting with less has undefined results.
                        bool abEqual = !c->less(&a, &b) && !c->less(&b, &a);
                        bool bxEqual = !c->less(&b, &x) && !c->less(&x, &b);
                        if (abEqual && bxEqual)
                            EXPECT_TRUE(!c->less(&a, &x) && !c->less(&x, &a)) << k.kind;
                    }
                }
            }
        }
    }
    setHidePasswords(false);
}

}  // namespace

// Find asks every cell whether it shows the text; the columns that answer
// from the stored string must agree with their own getText, lower-cased.
TEST(ColumnFind, ShowsTextAgreesWithTheShownText)
{
    // Columns are made by a function rather than stored, so each password state starts with a new
    // column.
    struct Kind {
        char const* label;
        std::function<ITableColumn*()> make;
    } kinds[] = {
        {"text", [] { return createColumn(nameMember(), textConvertor(0, UINT32_MAX, false), true); }},
        {"optional",
            [] { return createOptionalColumn(nameMember(), textConvertor(0, UINT32_MAX, false), true); }},
        {"secret", [] { return createSecretColumn(nameMember(), secretTextConvertor(0, UINT32_MAX)); }},
        {"number",
            [] { return createColumn(loadMember(), integerConvertor(INT_MIN + 1, INT_MAX, 0, 0), false); }},
        // The number kinds write their texts into one string the column
        // keeps from row to row.
        {"unsigned", [] { return createColumn(loadMember(), unsignedConvertor(0, UINT32_MAX), false); }},
        {"optional unsigned",
            [] { return createOptionalColumn(loadMember(), unsignedConvertor(0, UINT32_MAX), false); }},
        {"bytes", [] { return createColumn(loadMember(), bytesConvertor(), false); }},
        {"bit rate", [] { return createColumn(loadMember(), bitRateConvertor(), false); }},
        {"address", [] { return createColumn(loadMember(), ipAddressConvertor(true), false); }},
        {"pair",
            [] {
                return createPairColumn(createColumn(nameMember(), textConvertor(0, UINT32_MAX, false), true),
                    createColumn(otherMember(), textConvertor(0, UINT32_MAX, false), true), string("/"));
            }},
    };
    // The last name equals the mask itself, so a visible secret and a hidden one can read the
    // same.
    char const* names[] = {"Ether1", "", "wlan-GUEST", "*****"};
    // The queries must be lower case, since they are looked up in the lower-cased text. "ether1/b"
    // can match only across the pair's separator, and " kib" only where a number is followed by
    // its unit.
    char const* queries[] = {"ether", "guest", "1", "*", "-", "n1/", "x", "-42", "ether1/b", "k", " kib", ".",
        "mbps", "0.0", "m", "5"};
    // One set of loads serves all number kinds, which read the same four bytes: -42 read as
    // unsigned is 4294967254.
    int32_t const loads[] = {-42, 0, 1500, 2000000, 5000000, 0x0100000A};
    for (bool hide : {false, true}) {
        setHidePasswords(hide);
        for (Kind const& k : kinds) {
            // One column serves all the rows below, as it does in a table. A text left over from
            // the previous row would show up as a wrong answer for the next one.
            Reference<ITableColumn> column(k.make());
            for (char const* name : names) {
                for (int32_t load : loads) {
                    // The second text stays "b", so the pair reads "ether1/b" after lower-casing,
                    // or just "b" when the name is empty.
                    Row row = named(name, "b");
                    row.load = load;
                    string shown = toLowerCopy(column->getText(&row));
                    for (char const* q : queries)
                        EXPECT_EQ(column->showsText(&row, string(q)), shown.find(string(q)) != string::npos)
                            << k.label << " '" << name << "' " << load << " '" << q << "' hide " << hide;
                }
            }
        }
    }
    // Puts the process-wide switch back so that later tests see plain texts.
    setHidePasswords(false);
}
