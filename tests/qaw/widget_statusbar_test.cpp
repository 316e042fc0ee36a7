// Status bar: cell widths by weight, repaints only on change, tooltips of cut
// texts, double clicks through real window messages, and status texts.
#include <gtest/gtest.h>

#include "qaw/gdi/dpi.h"
#include "qaw/gdi/resources.h"
#include "qaw/widget/statusbar.h"
#include "qaw/window/notifier.h"
#include "tests/qaw/ink.h"
#include "tests/qaw/widget_fixture.h"

namespace {

// Drives a status bar hosted in the fixture's top window: cells are added by id and given weights,
// texts, colours and listeners, then the tests read back bounds, pending paints, drawn ink,
// tooltips or recorded events. Clicks stores the value of an event it receives, so a test can tell
// which cell reported a double click and how often. pendingPaint tells whether a setter asked the
// top window for a repaint. Where geometry matters, the bar is hosted and laid out before its
// cells are measured or hit.
struct Clicks : EventListener {
    vector<int> values;
    vector<unsigned> codes;
    // The cast is unchecked, so a Clicks may be attached only to a source that sends a
    // WindowEvent.
    void invoke(IEvent* e) override { values.push_back(static_cast<WindowEvent*>(e)->getValue()); }
};

// Passing FALSE keeps GetUpdateRect from erasing, and the call does not validate the region, so
// the paint stays pending and the question can be repeated. The rectangle is not used.
bool pendingPaint(IWindow* w)
{
    RECT r;
    return GetUpdateRect(w->getHandle(), &r, FALSE) != FALSE;
}

TEST_F(WidgetTest, StatusBarSharesItsWidthByWeight)
{
    // Neighbouring cells stand two pixels apart, and the last one takes the rest, ending one pixel
    // before the right inset. At width 303 with weights 6, 6 and 12 the cells are 74, 74 and 150
    // wide; a right inset of 1 moves the last edge from 302 to 301. A cell before the last that
    // gets no share is still 4 wide.
    struct {
        int width;
        Insets insets;
        vector<int> weights;
        vector<Rect> cells;
    } const cases[] = {
        {303, Insets(), {6, 6, 12}, {Rect(0, 0, 74, 20), Rect(76, 0, 150, 20), Rect(152, 0, 302, 20)}},
        {100, Insets(), {6}, {Rect(0, 0, 99, 20)}},
        {303, Insets(3, 2, 1, 0), {6, 6, 12},
            {Rect(3, 2, 76, 20), Rect(78, 2, 151, 20), Rect(153, 2, 301, 20)}},
        // No weight anywhere: no share, and no division by zero.
        {100, Insets(), {0, 0}, {Rect(0, 0, 4, 20), Rect(6, 0, 99, 20)}},
        // Narrower than the gaps: no room to share.
        {10, Insets(), {6, 6}, {Rect(0, 0, 4, 20), Rect(6, 0, 9, 20)}},
    };
    for (auto const& c : cases) {
        Reference<IStatusBar> bar(createStatusBar());
        bar->setInsets(c.insets);
        // The ids equal the indexes, so the loop over the expected cells can pass its index as the
        // id.
        for (unsigned i = 0; i < c.weights.size(); ++i) {
            bar->addCell(i);
            bar->setCellWeight(i, c.weights[i]);
        }
        host(bar, Rect(0, 0, c.width, 20));
        bar->layout();
        for (unsigned i = 0; i < c.cells.size(); ++i)
            EXPECT_EQ(bar->getCellBounds(i), c.cells[i]) << c.width << " cell " << i;
        // The top window outlives the pass, so the bar is taken out before the next case hosts its
        // own.
        top->remove(bar);
    }
}

TEST_F(WidgetTest, StatusBarRepaintsOnlyOnChange)
{
    Reference<IStatusBar> bar(createStatusBar());
    bar->addCell(1);
    host(bar, Rect(0, 0, 300, 20));
    bar->setCellText(1, "ready");
    // Hosting and the first text leave a paint pending; it must be cleared first, or the checks
    // below would see it instead of the effect of the setters.
    top->update();
    ASSERT_FALSE(pendingPaint(top));
    bar->setCellText(1, "ready");
    // Black and weight 6 were not set before, so expecting no repaint here pins them as the values
    // a new cell starts with.
    bar->setCellColor(1, Color(0, 0, 0));
    bar->setCellWeight(1, 6);
    bar->setCellText(9, "unknown id");
    EXPECT_FALSE(pendingPaint(top));
    bar->setCellText(1, "busy");
    EXPECT_TRUE(pendingPaint(top));
    EXPECT_EQ(bar->getCellText(1), "busy");
    // Clears the paint caused by "busy"; otherwise the colour check would pass even if the colour
    // change asked for nothing.
    top->update();
    bar->setCellColor(1, Color(255, 0, 0));
    EXPECT_TRUE(pendingPaint(top));
}

TEST_F(WidgetTest, StatusBarFindsTheFirstCellOfAnId)
{
    Reference<IStatusBar> bar(createStatusBar());
    bar->addCell(4);
    // A second cell with the same id is accepted. Setters, getters and removal reach the first
    // match, so removing id 4 once uncovers the other cell.
    bar->addCell(4);
    bar->setCellText(4, "first");
    EXPECT_EQ(bar->getCellText(4), "first");
    bar->removeCell(4);
    EXPECT_EQ(bar->getCellCount(), 1u);
    EXPECT_EQ(bar->getCellText(4), "");  // the second, never written
    bar->removeCell(7);
    bar->setCellWeight(7, 3);
    EXPECT_EQ(bar->getCellCount(), 1u);
}

TEST_F(WidgetTest, StatusTextWritesItsCellAndKeepsTheBar)
{
    // The raw pointer holds no reference. Reading through it after bar is cleared works only
    // because the status text still holds one.
    IStatusBar* raw = createStatusBar();
    Reference<IStatusBar> bar(raw);
    bar->addCell(1);
    bar->addCell(2);
    Reference<IStatusText> text(createStatusText(bar, 2));
    bar = nullptr;  // the status text keeps it alive
    text->setText("12 items");
    EXPECT_EQ(raw->getCellText(2), "12 items");
    EXPECT_EQ(raw->getCellText(1), "");
}

TEST_F(WidgetTest, StatusBarTooltipOnlyForCutText)
{
    Reference<IStatusBar> bar(createStatusBar());
    bar->addCell(1);
    bar->addCell(2);
    host(bar, Rect(0, 0, 200, 20));
    bar->layout();
    // Both texts are set after the layout, so the tooltip has to be decided from the current text
    // and not from what was there when the cells were placed.
    bar->setCellText(1, "a text far too long to fit into half of the bar");
    bar->setCellText(2, "ok");
    Point inFirst(10, 10), inSecond(150, 10);
    Reference<IWindow> tip(bar->getTooltipWindow(inFirst));
    EXPECT_TRUE(tip.get() != nullptr);
    Reference<IWindow> none(bar->getTooltipWindow(inSecond));
    EXPECT_TRUE(none.get() == nullptr);
    // The top and bottom pixel rows hit no cell.
    Reference<IWindow> edge(bar->getTooltipWindow(Point(10, 1)));
    EXPECT_TRUE(edge.get() == nullptr);
    if (tip)
        tip->destroy();
}

// A cell a few pixels narrower or wider than its text shows the text's
// whole ink, last character included, or cuts it with an ellipsis and
// offers it whole as a tooltip; never a text whose end the cell clips.
TEST_F(WidgetTest, AStatusCellShowsTheWholeInkOrAnEllipsis)
{
    char const* const texts[] = {
        "not correct (6)", "Logging is off", "No such user: raj", "Queue limit is 10 mm", "Link: OK"};
    Color face = SysColor(COLOR_BTNFACE);
    int const dpi = getDpi();
    for (int at : {72, 96, 120, 144, 192}) {
        // The DPI is set before the font is fetched, so the reference ink and the bar are both
        // drawn at the size under test.
        setDpi(at, at);
        HFONT font = getDefaultGUIFont()->getHandle();
        string dots = InkAlone("...", font, face).columns;
        for (char const* text : texts) {
            InkAlone alone(text, font, face);
            int whole = 0;
            // Sixteen widths are tried, starting at the bare advance of the text: an advance of 80
            // gives bars of 80 to 95 pixels. The cell's edges take room too, so the run goes
            // through the point where the text begins to fit.
            for (int width = alone.advance; width < alone.advance + 16; ++width) {
                SCOPED_TRACE((string(text) + " at " + std::to_string(at).c_str() + " DPI in " +
                    std::to_string(width).c_str())
                                 .c_str());
                Reference<IStatusBar> bar(createStatusBar());
                bar->addCell(1);
                bar->setCellColor(1, Color(0, 0, 0));
                bar->setCellText(1, text);
                host(bar, Rect(0, 0, width, bar->computeSize(0, 0).y));
                bar->layout();
                WindowPicture shown(top, WindowPicture::Print);
                Rect cell = bar->getCellBounds(1);
                // Inside the cell's sunken edges.
                string ink =
                    inkIn(shown, Rect(cell.left + 1, cell.top + 1, cell.right - 1, cell.bottom - 1), face);
                if (ink == alone.columns) {
                    ++whole;
                } else {
                    // Must be an ASSERT: with less ink than the dots have, the start position
                    // passed to substr would fall below zero.
                    ASSERT_GE(ink.size(), dots.size()) << ink.c_str();
                    EXPECT_EQ(ink.substr(ink.size() - dots.size()), dots)
                        << ink.c_str() << " of " << alone.columns.c_str();
                    Reference<IWindow> tip(
                        bar->getTooltipWindow(Point(cell.left + 5, cell.top + cell.height() / 2)));
                    EXPECT_TRUE(tip.get() != nullptr);
                    if (tip)
                        tip->destroy();
                }
                top->remove(bar);
            }
            // Without this, a bar that cut the text at all sixteen widths would still pass.
            EXPECT_GT(whole, 0) << text << " is never shown whole";
        }
    }
    setDpi(dpi, dpi);
}

TEST_F(WidgetTest, StatusBarDoubleClickReachesTheCellListener)
{
    Reference<IStatusBar> bar(createStatusBar());
    bar->addCell(1);
    bar->addCell(2);
    // The bar starts at y 100, so the press at (250, 110) is given in the top window's coordinates
    // and falls in the right half, on cell 2.
    host(bar, Rect(0, 100, 300, 120));
    bar->layout();
    Reference<Clicks> first(new Clicks), second(new Clicks);
    bar->setCellListener(1, first);
    bar->setCellListener(2, second);
    press(WM_LBUTTONDBLCLK, 250, 110);
    EXPECT_EQ(first->values.size(), 0u);
    ASSERT_EQ(second->values.size(), 1u);
    // The event carries 0, not the cell's id 2.
    EXPECT_EQ(second->values[0], 0);
    bar->removeCellListener(2, first);  // not its listener: kept
    press(WM_LBUTTONDBLCLK, 250, 110);
    EXPECT_EQ(second->values.size(), 2u);
    bar->removeCellListener(2, second);
    press(WM_LBUTTONDBLCLK, 250, 110);
    EXPECT_EQ(second->values.size(), 2u);
}

TEST_F(WidgetTest, StatusBarPreferredSize)
{
    Reference<IStatusBar> bar(createStatusBar());
    EXPECT_EQ(bar->computeSize(-1, -1), Point(0, 0));
    // A bar without cells takes the offered width but has no height.
    EXPECT_EQ(bar->computeSize(120, -1), Point(120, 0));
    bar->addCell(1);
    bar->addCell(2);
    Point s = bar->computeSize(-1, -1);
    EXPECT_GT(s.y, 10);
    // The width is the larger of the offer and the bar's own need: 1000 is taken as it is, while 1
    // gives the same width as no offer.
    EXPECT_EQ(bar->computeSize(1000, -1).x, 1000);
    EXPECT_EQ(bar->computeSize(1, -1).x, s.x);
}

}  // namespace
