// Tabbed panes: order, selection and its listener, hidden tabs, the "..."
// overflow menu, clicks through real window messages and the saved "tab".
#include <gtest/gtest.h>

#include "core/settingsfile.h"
#include "qaw/gdi/dpi.h"
#include "qaw/widget/tabs.h"
#include "tests/qaw/widget_fixture.h"

namespace {

// Checks two panes that show one page at a time: the tabbed pane with its header strip, and the
// one-tab pane that is stepped through. paneWith builds a pane from titles and can hand back the
// fake pages, whose visibility then shows what a selection did. Count records how often the
// selection listener was called. The click and menu tests lay the pane out first, take header
// rectangles from it and send mouse messages to their centres, so the coordinates match what the
// pane itself reports.
struct Count : EventListener {
    int calls = 0;
    void invoke(IEvent*) override { ++calls; }
};

// A pane with tabs titled by the given texts, all of order 0.
Reference<TabbedPane> paneWith(
    vector<char const*> const& titles, vector<Reference<FakeWindow>>* pages = nullptr)
{
    Reference<TabbedPane> pane(createTabbedPane());
    for (char const* t : titles) {
        // The page needs a size of its own, because a page of size zero gets a header without
        // width and could not be clicked.
        Reference<FakeWindow> page(new FakeWindow(50, 30));
        // With equal orders the tabs stay in the order they were added, so the index of a page in
        // the pages vector is also its tab index.
        pane->addTab(t, page, 0);
        if (pages)
            pages->push_back(page);
    }
    return pane;
}

vector<string> titles(TabbedPane* pane)
{
    vector<string> out;
    for (unsigned i = 0; i < pane->getTabCount(); ++i)
        out.push_back(pane->getTabTitle(i));
    return out;
}

// Aiming at the middle keeps the clicks clear of the edges, where neighbouring headers meet.
Point centre(Rect const& r) { return Point((r.left + r.right) / 2, (r.top + r.bottom) / 2); }

TEST_F(WidgetTest, TabsSortByOrderAndTheFirstAddedStaysSelected)
{
    Reference<TabbedPane> pane(createTabbedPane());
    host(pane, Rect(0, 0, 300, 200));
    Reference<FakeWindow> a(new FakeWindow(50, 30)), b(new FakeWindow(50, 30)), c(new FakeWindow(50, 30));
    // addTab returns the index at which the tab landed. Order 1 goes before order 5, giving 0
    // again, and a second 5 goes after the first one, giving 2.
    EXPECT_EQ(pane->addTab("first", a, 5), 0);
    EXPECT_EQ(pane->addTab("second", b, 1), 0);
    EXPECT_EQ(pane->addTab("third", c, 5), 2);
    EXPECT_EQ(titles(pane), (vector<string> {"second", "first", "third"}));
    // The selection follows the page and not the index: "first" was selected at 0 and moved to 1
    // when "second" was put before it.
    EXPECT_EQ(pane->getSelectedTab(), 1);
    EXPECT_TRUE(a->isVisible());
    EXPECT_FALSE(b->isVisible());
    EXPECT_FALSE(c->isVisible());
    EXPECT_EQ(pane->findTab("third"), c.get());
    EXPECT_EQ(pane->findTab("Third"), nullptr);
    // Callers cast the result straight to the interface they asked for, so it has to be the
    // address of exactly that base of the pane.
    EXPECT_EQ(pane->cast(iid::TabbedPane), static_cast<ITabbedPane*>(pane.get()));
}

TEST_F(WidgetTest, TabsStepOverHiddenTabsAndWrap)
{
    vector<Reference<FakeWindow>> pages;
    Reference<TabbedPane> pane(paneWith({"a", "b", "c", "d"}, &pages));
    host(pane, Rect(0, 0, 300, 200));
    pane->setTabVisible(1, false);
    IKeyboardNavigation* keys = static_cast<IKeyboardNavigation*>(pane->cast(iid::KeyboardNavigation));
    ASSERT_TRUE(keys);
    // Tab 1 is hidden, so going forward from 0 gives 2, 3 and then 0 again, and going back gives
    // 3, 2 and 0. The last step must end on 0, since the code below hides that tab as the selected
    // one.
    struct {
        bool forward;
        int selected;
    } const steps[] = {{true, 2}, {true, 3}, {true, 0}, {false, 3}, {false, 2}, {false, 0}};
    for (auto const& s : steps) {
        keys->switchTab(s.forward);
        EXPECT_EQ(pane->getSelectedTab(), s.selected);
        for (unsigned i = 0; i < pages.size(); ++i)
            EXPECT_EQ(pages[i]->isVisible(), int(i) == s.selected) << i;
    }
    // Hiding the selected tab selects the next shown one.
    pane->setTabVisible(0, false);
    EXPECT_EQ(pane->getSelectedTab(), 2);
    pane->setTabVisible(2, false);
    pane->setTabVisible(3, false);
    // Nothing left to show: no selection and no page.
    EXPECT_EQ(pane->getSelectedTab(), -1);
    for (auto& p : pages)
        EXPECT_FALSE(p->isVisible());
    // With no tab shown the search for a next one has to end without a result instead of going
    // round for ever.
    pane->selectNext(true);
    EXPECT_EQ(pane->getSelectedTab(), -1);
    pane->selectTab(7);
    pane->selectTab(-2);
    EXPECT_EQ(pane->getSelectedTab(), -1);
}

TEST_F(WidgetTest, TabsListenerIsSetOnce)
{
    Reference<TabbedPane> pane(paneWith({"a", "b"}));
    Reference<Count> one(new Count), two(new Count);
    pane->setSelectionListener(one);
    // The second listener is refused, not swapped in: the counts below go to the first.
    pane->setSelectionListener(two);
    pane->selectTab(1);
    pane->selectTab(1);  // no change: no call
    EXPECT_EQ(one->calls, 1);
    EXPECT_EQ(two->calls, 0);
    // Removing a listener that is not the one set has no effect, so the next change still reaches
    // the first and brings its count to 2.
    pane->removeSelectionListener(two);
    pane->selectTab(0);
    EXPECT_EQ(one->calls, 2);
    pane->removeSelectionListener(one);
    pane->selectTab(1);
    EXPECT_EQ(one->calls, 2);
}

TEST_F(WidgetTest, TabsSaveAndLoadTheSelectedTitle)
{
    Reference<TabbedPane> pane(paneWith({"general", "ports", "hidden"}));
    pane->setTabVisible(2, false);
    Reference<IMessage> settings(createMessage());
    pane->selectTab(1);
    pane->save(settings, 0);
    ASSERT_TRUE(settings->get("tab"));
    // The title is stored, not the index, so a saved selection can be found again when the tabs
    // have moved.
    EXPECT_EQ(*settings->get("tab"), "ports");
    Reference<TabbedPane> other(paneWith({"general", "ports", "hidden"}));
    other->setTabVisible(2, false);
    other->load(settings);
    EXPECT_EQ(other->getSelectedTab(), 1);
    // An empty title, an unknown one and that of a hidden tab all leave the selection alone. Tab 0
    // is selected before each load, so a wrong match would show as another index.
    for (char const* title : {"", "nonesuch", "hidden"}) {
        settings->set("tab", title);
        other->selectTab(0);
        other->loadState(settings);
        EXPECT_EQ(other->getSelectedTab(), 0) << title;
    }
    Reference<IMessage> none(createMessage());
    Reference<TabbedPane> empty(createTabbedPane());
    // A pane without tabs still writes the key, with an empty title, which the loop above shows to
    // be harmless when loaded.
    empty->saveState(none, 0);
    EXPECT_EQ(*none->get("tab"), "");
}

TEST_F(WidgetTest, TabHeaderClickSelectsThroughWindowMessages)
{
    Reference<TabbedPane> pane(paneWith({"one", "two", "three"}));
    host(pane, Rect(10, 20, 310, 220));
    pane->layout();
    vector<Rect> headers = pane->getHeaderRects();
    ASSERT_EQ(headers.size(), 3u);  // all fit: no "..."
    EXPECT_FALSE(pane->overflows());
    // The header rectangles are in the top window's coordinates, not relative to the pane at (10,
    // 20), so their centres can be pressed as they are.
    Point p = centre(headers[2]);
    press(WM_LBUTTONDOWN, p.x, p.y);
    press(WM_LBUTTONUP, p.x, p.y);
    EXPECT_EQ(pane->getSelectedTab(), 2);
    // Released off the pressed header: no change.
    p = centre(headers[1]);
    press(WM_LBUTTONDOWN, p.x, p.y);
    // The x stays the same and the release is 150 pixels lower, still inside the pane but below
    // the strip. It takes both press and release on one header to select.
    press(WM_LBUTTONUP, p.x, p.y + 150);
    EXPECT_EQ(pane->getSelectedTab(), 2);
    // Headers are laid out left to right in order, in the pane.
    for (unsigned i = 1; i < headers.size(); ++i)
        EXPECT_LE(headers[i - 1].left, headers[i].left);
    EXPECT_GE(headers[0].left, 10);
}

TEST_F(WidgetTest, TabOverflowMenuListsTheShownTabs)
{
    vector<char const*> names = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel"};
    Reference<TabbedPane> pane(paneWith(names));
    host(pane, Rect(0, 0, 160, 200));
    // Hiding "echo" at index 4, right before the selected tab 5, makes the strip start at 3, the
    // nearest shown tab before the selection.
    pane->setTabVisible(4, false);
    pane->selectTab(5);
    pane->layout();
    ASSERT_TRUE(pane->overflows());
    // The strip starts one before the selected tab.
    EXPECT_EQ(pane->getFirstShown(), 3);
    EXPECT_GE(pane->getLastShown(), 5);
    // When the pane overflows, the last rectangle is that of the "..." box, and hitTest reports it
    // as the number of tabs, here 8, which no tab index can be.
    vector<Rect> headers = pane->getHeaderRects();
    Rect dots = headers.back();
    EXPECT_EQ(pane->hitTest(centre(dots)), int(names.size()));
    for (int i = pane->getFirstShown(); i <= pane->getLastShown(); ++i)
        EXPECT_LE(headers[i].right, dots.left + emToPixels(0.2f)) << i;
    // The answer is set before the press, because the menu opens while the button-down message is
    // being handled. "bravo" is tab 1 but command 2, as 0 stands for a dismissed menu.
    chooseMenu(2);  // "bravo"
    Point p = centre(dots);
    press(WM_LBUTTONDOWN, p.x, p.y);
    EXPECT_EQ(itemTexts, (vector<string> {"alpha", "bravo", "charlie", "delta", "foxtrot", "golf", "hotel"}));
    ASSERT_EQ(itemStates.size(), 7u);
    // The check mark is on "foxtrot". It is tab 5 but menu item 4, since hidden "echo" is not
    // listed.
    for (unsigned i = 0; i < itemStates.size(); ++i)
        EXPECT_EQ((itemStates[i] & MFS_CHECKED) != 0, i == 4) << i;
    EXPECT_EQ(pane->getSelectedTab(), 1);
    EXPECT_EQ(pane->getFirstShown(), 0);
}

TEST_F(WidgetTest, TabOfAnEmptyPageTakesNoRoom)
{
    Reference<TabbedPane> pane(createTabbedPane());
    Reference<FakeWindow> full(new FakeWindow(50, 30)), empty(new FakeWindow(0, 0)),
        last(new FakeWindow(50, 30));
    pane->addTab("full", full, 0);
    pane->addTab("empty", empty, 0);
    pane->addTab("last", last, 0);
    host(pane, Rect(0, 0, 300, 200));
    pane->layout();
    vector<Rect> headers = pane->getHeaderRects();
    EXPECT_EQ(headers[1].width(), 0);
    // A header without width adds no spacing either: the third starts where the second does.
    EXPECT_EQ(headers[2].left, headers[1].left);
    EXPECT_EQ(empty->getBounds().getSize(), Point(0, 0));
    Rect page = full->getBounds();
    // The page area lies two pixels inside the pane at the left, right and bottom: a pane of 300
    // by 200 gives 2, 298 and 198.
    EXPECT_EQ(page.left, 2);
    EXPECT_EQ(page.right, 298);
    EXPECT_EQ(page.bottom, 198);
    // A page that is not selected is given its bounds as well.
    EXPECT_EQ(last->getBounds(), page);
}

TEST_F(WidgetTest, OneTabPaneStepsWithoutWrapping)
{
    Reference<OneTabPane> pane(createOneTabPane());
    Reference<FakeWindow> a(new FakeWindow(50, 30)), b(new FakeWindow(50, 30)), c(new FakeWindow(50, 30));
    host(pane, Rect(0, 0, 300, 200));
    pane->addTab("a", a, 1);
    pane->addTab("b", b, 2);
    pane->addTab("zero", c, 0);  // goes first; the selection stays on "a"
    EXPECT_EQ(pane->getSelectedTab(), 1);
    EXPECT_TRUE(a->isVisible());
    EXPECT_FALSE(b->isVisible());
    EXPECT_FALSE(c->isVisible());
    // The second step forward is made at the last tab and the third step back at the first; both
    // leave the selection where it is.
    pane->selectNext(true);
    pane->selectNext(true);
    EXPECT_EQ(pane->getSelectedTab(), 2);
    EXPECT_TRUE(b->isVisible());
    EXPECT_FALSE(a->isVisible());
    pane->selectNext(false);
    pane->selectNext(false);
    pane->selectNext(false);
    EXPECT_EQ(pane->getSelectedTab(), 0);
    // An index out of range clears the selection and hides the page that was shown.
    pane->selectTab(9);
    EXPECT_EQ(pane->getSelectedTab(), -1);
    EXPECT_FALSE(c->isVisible());
    // The state operations do nothing.
    Reference<IMessage> settings(createMessage());
    pane->save(settings, 0);
    EXPECT_EQ(settings->get("tab"), nullptr);
    Reference<IMessage> notAWindow(createMessage());
    // addTab accepts an object of another kind but needs a window in it; a message has none, so no
    // tab is added and -1 comes back.
    EXPECT_EQ(pane->addTab("no window", notAWindow, 0), -1);
}

}  // namespace
