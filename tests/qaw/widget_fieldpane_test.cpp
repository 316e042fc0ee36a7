// The field pane: the label column, baselines, trailers, hidden rows and
// shared labels, nested forms, and scrolling by rows through the wheel, the
// scroll bar and the focus.
#include <gtest/gtest.h>

#include "qaw/gdi/dpi.h"
#include "qaw/widget/fieldpane.h"
#include "qaw/widget/scrollbar.h"
#include "tests/qaw/widget_fixture.h"

namespace {

struct FieldPaneTest : WidgetTest {
    int g = emToPixels(0.3f);
    vector<FakeWindow*> labels;
    vector<FakeWindow*> values;

    // `count` rows of a 40x20 label and a 60x20 value, no margins.
    FieldPane* form(bool scrolling, int count)
    {
        FieldPane* pane = createFieldPane(scrolling);
        pane->setMargins(Insets());
        for (int i = 0; i < count; ++i) {
            labels.push_back(new FakeWindow(40, 20));
            values.push_back(new FakeWindow(60, 20));
            pane->addRowAfter(labels.back(), values.back(), nullptr, nullptr);
        }
        return pane;
    }
    // Just over four rows high.
    int fourRows() { return 4 * 20 + 3 * g + 5; }
    void wheel(int delta)
    {
        Point at = top->toScreen(Point(30, 10));
        top->sendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(delta)), MAKELPARAM(at.x, at.y));
    }
    // Indexes of the rows whose value is placed.
    vector<int> placed()
    {
        vector<int> out;
        for (size_t i = 0; i < values.size(); ++i)
            if (!values[i]->getBounds().isEmpty())
                out.push_back(static_cast<int>(i));
        return out;
    }
};

TEST_F(FieldPaneTest, RowsLineUpInALabelColumnWithTrailersAfterTheirValues)
{
    FieldPane* pane = createFieldPane(false);
    pane->setMargins(Insets());
    FakeWindow* nameLabel = new FakeWindow(40, 20);
    FakeWindow* name = new FakeWindow(60, 20);
    FakeWindow* mtuLabel = new FakeWindow(30, 16);
    FakeWindow* mtu = new FakeWindow(60, 24);
    FakeWindow* unit = new FakeWindow(10, 14);
    nameLabel->baseline = 15;
    name->baseline = 15;
    mtuLabel->baseline = 12;
    mtu->baseline = 18;
    unit->baseline = 11;
    pane->addRowAfter(nameLabel, name, nullptr, nullptr);
    pane->addRowAfter(mtuLabel, mtu, unit, nullptr);
    EXPECT_EQ(pane->computeSize(0, 0), Point(40 + g + g / 2 + 10 + 60, 20 + g + 24));
    EXPECT_EQ(pane->minimumColumnWidth(), 40u);
    host(pane, Rect(0, 0, 300, 200));
    pane->layout();
    EXPECT_EQ(nameLabel->getBounds(), Rect(0, 0, 40, 20));
    EXPECT_EQ(name->getBounds(), Rect(40 + g, 0, 100 + g, 20));
    // The second row lines up on its value's baseline (18): the label moves
    // down by 6, the unit by 7.
    int y = 20 + g;
    EXPECT_EQ(mtuLabel->getBounds(), Rect(10, y + 6, 40, y + 22));
    EXPECT_EQ(mtu->getBounds(), Rect(40 + g, y, 100 + g, y + 24));
    EXPECT_EQ(unit->getBounds(), Rect(100 + g + g / 2, y + 7, 110 + g + g / 2, y + 21));
    EXPECT_EQ(pane->getBaseline(0), 15);

    // Margins add to the size; expand answers at least the hints.
    pane->setMargins(Insets(5, 6, 7, 8));
    EXPECT_EQ(pane->computeSize(0, 0), Point(40 + g + g / 2 + 70 + 12, 44 + g + 14));
    EXPECT_EQ(pane->computeSize(500, 400), Point(500, 400));
    pane->setExpand(false);
    EXPECT_EQ(pane->computeSize(500, 400).y, 44 + g + 14);
}

TEST_F(FieldPaneTest, LongFormsAreMeasuredOnTheirFirstHalf)
{
    struct {
        int rows;
        int measured;
    } cases[] = {{1, 1}, {30, 30}, {31, 15}, {40, 20}};
    for (auto const& c : cases) {
        Reference<FieldPane> pane(form(false, c.rows));
        EXPECT_EQ(pane->computeSize(0, 0).y, c.measured * (20 + g) - g) << c.rows;
    }
}

TEST_F(FieldPaneTest, EmptyFormsMeasureNothing)
{
    Reference<FieldPane> none(createFieldPane(true));
    EXPECT_EQ(none->computeSize(0, 0), Point(0, 0));
    Reference<FieldPane> hidden(createFieldPane(false));
    FakeWindow* v = new FakeWindow(60, 20);
    v->setVisible(false);
    hidden->addRowAfter(nullptr, v, nullptr, nullptr);
    EXPECT_EQ(hidden->computeSize(0, 0), Point(0, 0));
    EXPECT_EQ(hidden->getBaseline(30), 0);
}

TEST_F(FieldPaneTest, HiddenRowTakesNoSpaceAndPassesItsLabelToASharedOne)
{
    FieldPane* pane = form(false, 1);
    FakeWindow* hostLabel = new FakeWindow(40, 20);
    FakeWindow* hostName = new FakeWindow(60, 20);
    FakeWindow* alias = new FakeWindow(60, 20);
    pane->addRowAfter(hostLabel, hostName, nullptr, nullptr);
    pane->addRowAfter(kSameLabel, alias, nullptr, nullptr);
    host(pane, Rect(0, 0, 300, 200));
    pane->layout();
    // Both shown: the shared row has no label of its own.
    EXPECT_EQ(hostLabel->getBounds().top, 20 + g);
    EXPECT_EQ(alias->getBounds().top, 2 * (20 + g));
    hostName->setVisible(false);
    pane->layout();
    EXPECT_TRUE(hostName->getBounds().isEmpty());
    EXPECT_EQ(alias->getBounds().top, 20 + g);
    EXPECT_EQ(hostLabel->getBounds(), Rect(0, 20 + g, 40, 40 + g));
    EXPECT_EQ(pane->computeSize(0, 0).y, 40 + g);
    EXPECT_EQ(pane->getValueAbove(alias), hostName);
    EXPECT_EQ(pane->getValueAbove(values[0]), nullptr);
    EXPECT_EQ(pane->getValueAbove(new FakeWindow), nullptr);
}

TEST_F(FieldPaneTest, RowsGoBeforeAndAfterOthersAndKeepTheTabOrder)
{
    FieldPane* pane = form(false, 2);
    FakeWindow* middle = new FakeWindow(60, 20);
    FakeWindow* unit = new FakeWindow(10, 20);
    pane->addRowBefore(new FakeWindow(40, 20), middle, unit, values[1]);
    FakeWindow* full = new FakeWindow(100, 10);
    pane->addFullRowAfter(full, values[0]);
    FakeWindow* last = new FakeWindow(60, 20);
    pane->addRowAfter(nullptr, last, nullptr, new FakeWindow);  // unknown: at the end
    EXPECT_EQ(pane->getValueAbove(middle), nullptr);            // the full row is above it
    EXPECT_EQ(pane->getValueAbove(values[1]), middle);
    EXPECT_EQ(pane->getValueAbove(last), values[1]);
    EXPECT_LT(values[0]->getZOrder(), middle->getZOrder());
    EXPECT_LT(middle->getZOrder(), unit->getZOrder());
    EXPECT_LT(unit->getZOrder(), values[1]->getZOrder());
    EXPECT_LT(full->getZOrder(), middle->getZOrder());
    // Before a row of a label only, the value still goes before the next value.
    FieldPane* titled = form(false, 1);
    FakeWindow* heading = new FakeWindow(40, 20);
    FakeWindow* after = new FakeWindow(60, 20);
    titled->addRowAfter(heading, nullptr, nullptr, nullptr);
    titled->addRowAfter(nullptr, after, nullptr, nullptr);
    FakeWindow* early = new FakeWindow(60, 20);
    titled->addRowAfter(nullptr, early, nullptr, values.back());
    EXPECT_LT(early->getZOrder(), after->getZOrder());
}

TEST_F(FieldPaneTest, RemovingTheLastPieceOfARowDropsIt)
{
    FieldPane* pane = form(false, 3);
    host(pane, Rect(0, 0, 300, 200));
    pane->remove(values[1]);
    EXPECT_EQ(pane->getRowCount(), 3u);  // the label remains
    pane->remove(labels[1]);
    EXPECT_EQ(pane->getRowCount(), 2u);
    EXPECT_EQ(pane->getValueAbove(values[2]), values[0]);
}

// A nested form with a label column of its own.
struct Nested : FakeWindow, IFieldTable {
    Nested() : FakeWindow(150, 40) {}
    void* cast(unsigned id) override
    {
        return id == iid::FieldTable ? static_cast<IFieldTable*>(this) : FakeWindow::cast(id);
    }
    unsigned minimumColumnWidth() override { return 70; }
    void setColumnWidth(unsigned w) override { widths.push_back(w); }
    vector<unsigned> widths;
};

TEST_F(FieldPaneTest, NestedFormsShareTheLabelColumn)
{
    FieldPane* pane = form(false, 1);
    Nested* nested = new Nested;
    pane->addFullRowAfter(nested, nullptr);
    pane->computeSize(0, 0);
    EXPECT_EQ(nested->widths.back(), 70u);
    EXPECT_EQ(pane->minimumColumnWidth(), 70u);
    pane->setColumnWidth(90);
    host(pane, Rect(0, 0, 300, 200));
    pane->layout();
    EXPECT_EQ(nested->widths.back(), 90u);
    EXPECT_EQ(values[0]->getBounds().left, 90 + g);
    // A hidden nested form is left alone.
    nested->widths.clear();
    nested->setVisible(false);
    pane->computeSize(0, 0);
    EXPECT_TRUE(nested->widths.empty());
}

TEST_F(FieldPaneTest, WheelScrollsWholeRowsAndKeepsTheRest)
{
    FieldPane* pane = form(true, 10);
    host(pane, Rect(0, 0, 300, fourRows()));
    pane->layout();
    ScrollBar* bar = pane->getScrollBar();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->getPosition(), 0);
    EXPECT_EQ(bar->getPageSize(), 4);
    EXPECT_EQ(bar->getMaximum(), 9);
    EXPECT_EQ(placed(), (vector<int> {0, 1, 2, 3}));

    wheel(-240);
    EXPECT_EQ(bar->getPosition(), 2);
    EXPECT_EQ(placed(), (vector<int> {2, 3, 4, 5}));
    EXPECT_EQ(values[2]->getBounds().top, 0);
    wheel(60);
    EXPECT_EQ(bar->getPosition(), 2);
    wheel(60);
    EXPECT_EQ(bar->getPosition(), 1);
    // Past the end: held at the last page.
    wheel(-120 * 20);
    EXPECT_EQ(bar->getPosition(), 6);
    EXPECT_EQ(placed(), (vector<int> {6, 7, 8, 9}));

    // The scroll bar's own events move it too, by its codes.
    struct {
        int type, value, position;
    } events[] = {{ScrollEvent::LineBack, 0, 5}, {ScrollEvent::PageBack, 0, 0},
        {ScrollEvent::PageForward, 0, 5}, {ScrollEvent::ThumbDragged, 3, 3},
        {ScrollEvent::ThumbReleased, 99, 6}, {ScrollEvent::ToStart, 0, 0}, {ScrollEvent::ToEnd, 0, 6},
        {ScrollEvent::LineForward, 0, 6}};
    for (auto const& e : events) {
        pane->scroll(e.type, e.value, 0);
        EXPECT_EQ(bar->getPosition(), e.position) << e.type;
        EXPECT_EQ(placed().size(), 4u);
    }
}

TEST_F(FieldPaneTest, ScrollBarLeavesWhenEverythingFitsAndRowsFillFreedSpace)
{
    FieldPane* pane = form(true, 10);
    host(pane, Rect(0, 0, 300, fourRows()));
    pane->layout();
    ScrollBar* bar = pane->getScrollBar();
    wheel(-120 * 6);
    EXPECT_EQ(bar->getPosition(), 6);
    // The last rows go: the rows above scroll back into their place.
    for (int i = 9; i >= 7; --i) {
        pane->remove(values[static_cast<size_t>(i)]);
        pane->remove(labels[static_cast<size_t>(i)]);
    }
    values.resize(7);
    pane->layout();
    EXPECT_EQ(bar->getPosition(), 3);
    EXPECT_EQ(placed(), (vector<int> {3, 4, 5, 6}));
    // Tall enough for all: the bar hides and the rows start at the top.
    pane->setBounds(nullptr, Rect(0, 0, 300, 290), 0);
    pane->layout();
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(bar->getPosition(), 0);
    EXPECT_EQ(placed().size(), 7u);
    EXPECT_EQ(values[0]->getBounds().top, 0);
    // A scrolling form asks only for the height of its first four rows.
    EXPECT_EQ(pane->computeSize(0, 50).y, 4 * 20 + 3 * g);
}

TEST_F(FieldPaneTest, FocusOnAHiddenRowScrollsItInAsTheLastVisibleRow)
{
    FieldPane* pane = form(true, 10);
    host(pane, Rect(0, 0, 300, fourRows()));
    pane->layout();
    ScrollBar* bar = pane->getScrollBar();
    values[7]->requestFocus();
    EXPECT_EQ(bar->getPosition(), 4);
    EXPECT_EQ(placed(), (vector<int> {4, 5, 6, 7}));
    EXPECT_EQ(values[7]->getBounds().top, 3 * (20 + g));
    // Visible already: nothing moves.
    values[5]->requestFocus();
    EXPECT_EQ(bar->getPosition(), 4);
    // Above the view: it becomes the first row.
    values[1]->requestFocus();
    EXPECT_EQ(bar->getPosition(), 1);
}

TEST_F(FieldPaneTest, ThinSeparatorsTakeNoScrollStep)
{
    FieldPane* pane = form(true, 6);
    FakeWindow* line = new FakeWindow(100, 2);
    pane->addFullRowAfter(line, values[1]);
    host(pane, Rect(0, 0, 300, fourRows() + 2 + g));
    pane->layout();
    ScrollBar* bar = pane->getScrollBar();
    ASSERT_TRUE(bar->isVisible());
    // Six steps, not seven; the separator scrolls with its neighbours.
    EXPECT_EQ(bar->getMaximum(), 5);
    EXPECT_FALSE(line->getBounds().isEmpty());
    wheel(-120);
    EXPECT_EQ(bar->getPosition(), 1);
    EXPECT_EQ(placed(), (vector<int> {1, 2, 3, 4}));
    // It leads the rows after it.
    wheel(-120);
    EXPECT_EQ(bar->getPosition(), 2);
    EXPECT_EQ(line->getBounds().top, 0);
    EXPECT_EQ(placed(), (vector<int> {2, 3, 4, 5}));
    EXPECT_EQ(values[2]->getBounds().top, 2 + g);
    wheel(-120);
    EXPECT_EQ(bar->getPosition(), 2);  // the end
}

}  // namespace
