// Layout arithmetic of the panes, on unrealized windows: setBounds stores the
// rectangle, so the children's bounds show where the pane put them.
#include <gtest/gtest.h>

#include "qaw/panes/panes.h"
#include "tests/qaw/window_fakes.h"

namespace {

// Builds a pane with fake children and lays it out. The pane is held by reference, but kids are
// plain pointers and rely on the pane to keep its children alive.
template <class P> struct Laid {
    Reference<P> pane;
    vector<FakeWindow*> kids;
    explicit Laid(P* p) : pane(p) {}
    FakeWindow* add(FakeWindow* w)
    {
        pane->add(w);
        kids.push_back(w);
        return w;
    }
    void place(Rect const& r) { pane->setBounds(nullptr, r, 0); }
};

// Positions are counted back from the right edge: 300 - 60 - 4 - 50 = 186. The second case shifts
// the pane by 100 and the row with it, to 286.
TEST(FlowPane, RightAlignedRowEndsAtTheRightEdge)
{
    struct {
        Rect pane;
        int firstLeft;
    } cases[] = {
        {Rect(0, 0, 300, 40), 186},
        {Rect(100, 5, 400, 45), 286},
    };
    for (auto const& t : cases) {
        Laid<FlowPane> f(createFlowPane(4, false, true));
        FakeWindow* a = f.add(new FakeWindow(50, 20));
        FakeWindow* b = f.add(new FakeWindow(60, 20));
        f.place(t.pane);
        EXPECT_EQ(a->getBounds().left, t.firstLeft);
        EXPECT_EQ(b->getBounds().left, t.firstLeft + 54);
        EXPECT_EQ(b->getBounds().right, t.pane.right);
    }
}

TEST(FlowPane, LeftAlignedOffersTheFreeWidthToTheFirstChild)
{
    Laid<FlowPane> f(createFlowPane(4, true, true));
    FakeWindow* a = f.add(new FakeWindow(50, 20, true));
    FakeWindow* b = f.add(new FakeWindow(60, 20, true));
    f.place(Rect(0, 0, 300, 40));
    // The first child is offered what the gap and the second child's 60 leave: 300 - 4 - 60 = 236.
    // The second accepts width too but stays at 60. Heights of 20 are centred in 40, from 10 to
    // 30.
    EXPECT_EQ(a->getBounds(), Rect(0, 10, 236, 30));
    EXPECT_EQ(b->getBounds(), Rect(240, 10, 300, 30));
}

TEST(FlowPane, WithoutBaselineCentresInItsOwnArea)
{
    Laid<FlowPane> f(createFlowPane(0, true, true));
    FakeWindow* a = f.add(new FakeWindow(10, 20));
    FakeWindow* b = f.add(new FakeWindow(10, 10));
    f.place(Rect(0, 30, 100, 70));
    // Half the free height is added to the pane's top: 30 + (40 - 20) / 2 = 40 and 30 + (40 - 10)
    // / 2 = 45.
    EXPECT_EQ(a->getBounds().top, 40);
    EXPECT_EQ(b->getBounds().top, 45);
}

TEST(FlowPane, BaselinesLineUpAndSizeAddsInsetsAndGaps)
{
    Laid<FlowPane> f(createFlowPane(3, true, false));
    f.pane->setInsets(Insets(1, 2, 5, 4));
    FakeWindow* a = f.add(new FakeWindow(10, 20));
    FakeWindow* b = f.add(new FakeWindow(12, 10));
    a->baseline = 15;
    b->baseline = 8;
    // ascent 15, descent max(5, 2) = 5
    EXPECT_EQ(f.pane->computeSize(0, 0), Point(1 + 10 + 3 + 12 + 5, 20 + 2 + 4));
    f.place(Rect(0, 0, 100, 26));
    // The common baseline lies at 2 + 15 = 17, and a child starts its own baseline's height above
    // it: 17 - 15 = 2 and 17 - 8 = 9.
    EXPECT_EQ(a->getBounds().top, 2);
    EXPECT_EQ(b->getBounds().top, 2 + 15 - 8);
}

TEST(GridPane, TwoColumnsThreeChildrenMakeTwoRows)
{
    Laid<GridPane> g(createGridPane(4, 2, false));
    g.pane->setColumns(2);
    g.add(new FakeWindow(30, 10));
    g.add(new FakeWindow(20, 8));
    g.add(new FakeWindow(30, 10));
    // Cells are as large as the largest child, 30 by 10, plus the gap; the last gap is taken off
    // again, which gives 64 by 22.
    EXPECT_EQ(g.pane->computeSize(0, 0), Point(2 * 34 - 4, 2 * 12 - 2));
}

TEST(GridPane, EmptyChildTakesNoCell)
{
    Laid<GridPane> g(createGridPane(0, 0, false));
    g.pane->setColumns(2);
    FakeWindow* a = g.add(new FakeWindow(30, 10));
    FakeWindow* empty = g.add(new FakeWindow(0, 0));
    FakeWindow* c = g.add(new FakeWindow(30, 10));
    // An odd rectangle set beforehand shows whether the layout touches a child of size 0 by 0.
    empty->setBounds(nullptr, Rect(1, 2, 3, 4), 0);
    g.place(Rect(0, 0, 100, 40));
    EXPECT_EQ(a->getBounds(), Rect(0, 0, 30, 10));
    EXPECT_EQ(c->getBounds(), Rect(50, 0, 80, 10));  // the next cell, not the third
    EXPECT_EQ(empty->getBounds(), Rect(1, 2, 3, 4));
}

TEST(GridPane, SingleSizedChildGetsTheWholeArea)
{
    Laid<GridPane> g(createGridPane(5, 5, false));
    g.pane->setColumns(3);
    FakeWindow* a = g.add(new FakeWindow(30, 10, true, true));
    // The empty child does not count, so the other is alone and gets the full 100 by 50, not a
    // third of the width, though there are three columns.
    g.add(new FakeWindow(0, 0));
    g.place(Rect(10, 10, 110, 60));
    EXPECT_EQ(a->getBounds(), Rect(10, 10, 110, 60));
}

TEST(DeckPane, ShowsOnePageAndIgnoresMissingOnes)
{
    Laid<DeckPane> d(createDeckPane());
    FakeWindow* p[3];
    for (auto& page : p)
        page = d.add(new FakeWindow(10, 10));
    d.place(Rect(0, 0, 50, 40));
    d.pane->showPage(1);
    EXPECT_EQ(d.pane->getCurrentPage(), 1);
    EXPECT_TRUE(p[1]->isVisible());
    EXPECT_FALSE(p[0]->isVisible());
    d.pane->setBounds(nullptr, Rect(0, 0, 50, 40), 0);
    EXPECT_EQ(p[1]->getBounds(), Rect(0, 0, 50, 40));
    // Showing the current page again does nothing.
    p[1]->setBounds(nullptr, Rect(7, 7, 8, 8), 0);
    d.pane->showPage(1);
    EXPECT_EQ(p[1]->getBounds(), Rect(7, 7, 8, 8));
    // There are three pages, so 5 leaves none current: the index becomes -1 and the visible page
    // is hidden.
    d.pane->showPage(5);
    EXPECT_EQ(d.pane->getCurrentPage(), -1);
    d.pane->setBounds(nullptr, Rect(0, 0, 51, 40), 0);
    for (auto* page : p)
        EXPECT_FALSE(page->isVisible());
    EXPECT_EQ(p[1]->getBounds(), Rect(0, 0, 0, 0));
}

TEST(BalancedPane, SidesShareTheRestAroundTheMiddle)
{
    Laid<BalancedPane> b(createBalancedPane(2));
    FakeWindow* first = b.add(new FakeWindow(10, 10, true));
    FakeWindow* second = b.add(new FakeWindow(10, 6));
    FakeWindow* third = b.add(new FakeWindow(10, 10, true));
    b.place(Rect(0, 0, 115, 20));  // rest = 115 - 10 - 4 = 101
    // The odd pixel of 101 goes to the first side: 51 and 50. The list hints holds the sizes the
    // pane offered, the latest at the back.
    EXPECT_EQ(first->hints.back(), Point(51, 20));
    EXPECT_EQ(third->hints.back(), Point(50, 20));
    EXPECT_EQ(first->getBounds(), Rect(0, 5, 51, 15));
    EXPECT_EQ(third->getBounds(), Rect(65, 5, 115, 15));
    EXPECT_EQ(second->getBounds(), Rect(53, 7, 63, 13));
}

TEST(GridRow, MasterLinesUpColumnsOfItsRows)
{
    Reference<IGridRow> master = createGridRow(nullptr, 2, true);
    Reference<IGridRow> r1 = createGridRow(master, 2, true);
    Reference<IGridRow> r2 = createGridRow(master, 2, true);
    int widths[3][2] = {{10, 40}, {30, 5}, {20, 20}};
    IGridRow* rows[3] = {master, r1, r2};
    for (int i = 0; i < 3; ++i)
        for (int w : widths[i])
            rows[i]->add(new FakeWindow(w, 8));
    // Measuring the master settles the rows tied to it as well. A column is as wide as its widest
    // child over the three rows: max(10, 30, 20) = 30 and max(40, 5, 20) = 40.
    master->computeSize(0, 0);
    for (IGridRow* row : rows) {
        EXPECT_EQ(row->getWidth(0), 30);
        EXPECT_EQ(row->getWidth(1), 40);
    }
    EXPECT_EQ(r1->computeSize(0, 0), Point(30 + 2 + 40, 8));
}

TEST(StackPane, ExtraHeightGoesToChildrenInOrder)
{
    struct Tall : FakeWindow {
        Tall(int pref, int natural) : FakeWindow(20, pref, true, true), natural(natural) {}
        Point computeSize(int w, int h) override
        {
            Point p = FakeWindow::computeSize(w, h);
            // A height of -1 asks for the natural height; otherwise the fake answers as its base
            // does, from the smaller pref.
            if (h == -1)
                p.y = natural;
            return p;
        }
        int natural;
    };
    Laid<StackPane> s(createStackPane(2, Insets()));
    FakeWindow* a = s.add(new Tall(10, 15));
    FakeWindow* b = s.add(new Tall(20, 30));
    s.place(Rect(0, 0, 50, 100));
    // Preferred heights and gap take 10 + 2 + 20 = 32 of 100. From the rest a grows just to its
    // natural 15, so b starts at 17 and runs to the bottom, past its natural 30.
    EXPECT_EQ(a->getBounds(), Rect(0, 0, 50, 15));
    EXPECT_EQ(b->getBounds(), Rect(0, 17, 50, 100));
}

TEST(SurroundedPane, BordersAndCentre)
{
    Laid<SurroundedPane> s(createSurroundedPane(5, 5));
    FakeWindow* top = new FakeWindow(10, 20, true);
    FakeWindow* bottom = new FakeWindow(10, 10, true);
    FakeWindow* left = new FakeWindow(30, 10, false, true);
    FakeWindow* right = new FakeWindow(40, 10, false, true);
    FakeWindow* centre = new FakeWindow(10, 10, true, true);
    s.pane->setTop(top);
    s.pane->setBottom(bottom);
    s.pane->setLeft(left);
    s.pane->setRight(right);
    s.pane->setCenter(centre);
    s.place(Rect(0, 0, 200, 100));
    // Top and bottom take the full width first; the others share the height between them, from 20
    // + 5 = 25 to 90 - 5 = 85. The centre is left with 30 + 5 = 35 to 160 - 5 = 155.
    EXPECT_EQ(top->getBounds(), Rect(0, 0, 200, 20));
    EXPECT_EQ(bottom->getBounds(), Rect(0, 90, 200, 100));
    EXPECT_EQ(left->getBounds(), Rect(0, 25, 30, 85));
    EXPECT_EQ(right->getBounds(), Rect(160, 25, 200, 85));
    EXPECT_EQ(centre->getBounds(), Rect(35, 25, 155, 85));
    // sides 30+5+40+5, bands 20+5+10+5
    EXPECT_EQ(s.pane->computeSize(0, 0), Point(10 + 80, 40 + 10));
}

TEST(Panes, CastIds)
{
    Reference<IWindow> flow = createFlowPane(0, true, true);
    Reference<IWindow> deck = createDeckPane();
    // cast hands back a void pointer, so it has to be the same address as the IWindow, or null for
    // an id the object does not answer.
    EXPECT_EQ(flow->cast(iid::FlowPane), static_cast<void*>(flow.get()));
    EXPECT_EQ(flow->cast(iid::FieldTable), nullptr);
    EXPECT_NE(asFieldTable(deck), nullptr);
    EXPECT_EQ(deck->cast(iid::Window), static_cast<void*>(deck.get()));
}

}  // namespace
