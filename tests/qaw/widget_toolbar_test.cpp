// Toolbars: button order and ids, measures, the vertical overflow into
// "More...", and clicks, keys and menus through real window messages.
#include <gtest/gtest.h>

#include "qaw/gdi/dc.h"
#include "qaw/gdi/dpi.h"
#include "qaw/gdi/icon.h"
#include "qaw/gdi/resources.h"
#include "qaw/widget/label.h"
#include "qaw/widget/toolbar.h"
#include "tests/qaw/widget_fixture.h"

namespace {

// Builds toolbars, horizontal and vertical, and checks how buttons are ordered, measured, placed
// and run. Buttons are addressed by id; Presses records the id and menu choice of a toolbar event,
// and order lists the ids as the bar holds them, left group first. Tests that click host the bar,
// read a button's bounds and send mouse or key messages to the top window, while others call the
// bar directly without hosting it. A menu's answer is set with chooseMenu before the action that
// opens it. The last part also measures labels and static boxes under a changed DPI.
struct Presses : EventListener {
    // ids and choices grow together, so the same index in both describes one event.
    vector<int> ids;
    vector<int> choices;
    void invoke(IEvent* e) override
    {
        // Unchecked cast: a Presses must be attached to toolbar buttons only.
        ToolbarEvent* t = static_cast<ToolbarEvent*>(e);
        ids.push_back(t->getButtonId());
        choices.push_back(t->getMenuChoice());
    }
};

vector<int> order(Toolbar* bar)
{
    vector<int> ids;
    for (unsigned i = 0; i < bar->getButtonCount(); ++i)
        ids.push_back(bar->getButton(i)->id);
    return ids;
}

TEST_F(WidgetTest, ToolbarKeepsEachGroupInIdOrderAndHandsOutFreeIds)
{
    Reference<Toolbar> bar(createToolbar(false));
    bar->addButton(5, string("five"), nullptr, string());
    bar->addRightButton(2, string("r2"), nullptr, string());
    bar->addButton(3, string("three"), nullptr, string());
    bar->addRightButton(1, string("r1"), nullptr, string());
    bar->addButton(4, string("four"), nullptr, string());
    // Sorting by id happens within a group. The right group follows the left one even though its
    // ids 1 and 2 are smaller.
    EXPECT_EQ(order(bar), (vector<int> {3, 4, 5, 1, 2}));
    // An id of -1 asks for a free one. These start at 16384 and count up, so next to small ids
    // chosen by hand such a button sorts to the end of its group.
    EXPECT_EQ(bar->addGap(-1), 16384);
    EXPECT_EQ(bar->addButton(-1, string("x"), nullptr, string()), 16385);
    // Removing a left button keeps the right group on the right.
    bar->removeButton(4);
    // The left group is now 3, 5, 16384 and 16385. If this count were not lowered on removal, the
    // first right button would be taken for a left one.
    EXPECT_EQ(bar->getLeftCount(), 4u);
    EXPECT_EQ(order(bar), (vector<int> {3, 5, 16384, 16385, 1, 2}));
    bar->removeButton(77);  // unknown: nothing
    EXPECT_EQ(bar->getButtonCount(), 6u);
}

TEST_F(WidgetTest, ToolbarButtonMeasures)
{
    int e = emToPixels(0.1f), em = emToPixels(1.0f);
    Reference<Toolbar> empty(createToolbar(false));
    EXPECT_EQ(empty->computeSize(-1, -1), Point(4, 12));

    Reference<Toolbar> bar(createToolbar(false));
    // The icon from LoadIcon is shared by the system and must not be destroyed; the copy gives the
    // IIcon a handle of its own.
    Reference<IIcon> icon(new IIcon(CopyIcon(LoadIcon(nullptr, IDI_APPLICATION)), nullptr, nullptr, nullptr));
    bar->addIconButton(1, string("tip"), icon);
    bar->addGap(2);
    bar->addButton(3, string("Apply"), nullptr, string());
    // Called for its effect and not its result: it makes the bar measure its buttons before their
    // widths are read.
    bar->computeSize(0, 0);
    Reference<IDC> dc(createScreenDC());
    // The expected width has to be taken in the default GUI font, the one the formula below
    // assumes for the button text.
    dc->selectFont(getDefaultGUIFont());
    int apply = dc->getTextSize(string("Apply")).x;
    // Padding of 0.1 em on both sides, 8 fixed pixels and 1 em for the icon: with an em of 12
    // pixels and a padding of 1 that is 2 + 8 + 12 = 22.
    EXPECT_EQ(bar->findButton(1)->getWidth(), 2 * e + 8 + em);
    EXPECT_EQ(bar->findButton(2)->getWidth(), emToPixels(0.2f));
    EXPECT_EQ(bar->findButton(2)->getHeight(), emToPixels(0.2f));
    EXPECT_FALSE(bar->findButton(2)->hasTabStop());
    // A button with text and no icon gets 0.6 em on top of the text width.
    EXPECT_EQ(bar->findButton(3)->getWidth(), 2 * e + 8 + apply + emToPixels(0.6f));
    EXPECT_EQ(bar->findButton(3)->getHeight(), em + 2 * e + 9);

    // A vertical bar gives every text the widest width, at least 5 em.
    Reference<Toolbar> column(createToolbar(true));
    column->addButton(1, string("OK"), nullptr, string());
    column->addButton(2, string("A much longer command text"), nullptr, string());
    column->computeSize(0, 0);
    int widest = dc->getTextSize(string("A much longer command text")).x;
    // The short "OK" takes the width of the longest text in the column, so the buttons line up.
    EXPECT_EQ(column->findButton(1)->textWidth, widest > 5 * em ? widest : emToPixels(5.0f));
    Reference<Toolbar> narrow(createToolbar(true));
    narrow->addButton(1, string("OK"), nullptr, string());
    narrow->computeSize(0, 0);
    EXPECT_EQ(narrow->findButton(1)->textWidth, emToPixels(5.0f));
}

TEST_F(WidgetTest, ShortVerticalToolbarOffersHiddenButtonsUnderMore)
{
    Toolbar* bar = createToolbar(true);
    Reference<Presses> presses(new Presses);
    char const* names[] = {"One", "Two", "Three", "Four", "Five", "Six"};
    for (int i = 0; i < 6; ++i)
        bar->addTextButton(i + 1, string(names[i]), presses);
    // The bar's height below is built from this, so the test holds for whatever font and DPI are
    // in use.
    int h = bar->getButton(0)->getHeight();
    // Room for three buttons above "More...".
    host(bar, Rect(0, 0, 150, 2 + 4 * (h + 2) + 2));
    ToolbarButton* more = bar->findButton(Toolbar::kMoreId);
    EXPECT_FALSE(more->getBounds().isEmpty());
    EXPECT_TRUE(more->hasTabStop());
    EXPECT_TRUE(bar->findButton(3)->hasTabStop());
    EXPECT_TRUE(bar->findButton(4)->getBounds().isEmpty());
    // A button that found no room must also leave the tab order, or the focus could land on
    // something that is not drawn.
    EXPECT_FALSE(bar->findButton(4)->hasTabStop());
    // In the "More..." menu the command is the button's own id, so 5 runs "Five".
    chooseMenu(5);
    Rect r = more->getBounds();
    press(WM_LBUTTONDOWN, r.left + 5, r.top + 5);
    EXPECT_EQ(itemTexts, (vector<string> {string("Four"), string("Five"), string("Six")}));
    EXPECT_EQ(presses->ids, vector<int> {5});
    // The choice is -1 because "Five" runs as a plain click; the menu was just the way to reach
    // it.
    EXPECT_EQ(presses->choices, vector<int> {-1});
    // Dismissing the menu runs nothing.
    chooseMenu(0);
    press(WM_LBUTTONDOWN, r.left + 5, r.top + 5);
    EXPECT_EQ(presses->ids.size(), 1u);

    // Tall enough: "More..." stays hidden and out of the tab order.
    bar->setBounds(nullptr, Rect(0, 0, 150, 8 * (h + 2)), 0);
    EXPECT_TRUE(more->getBounds().isEmpty());
    EXPECT_FALSE(more->hasTabStop());
    EXPECT_FALSE(bar->findButton(6)->getBounds().isEmpty());
    // A height limit asks for three buttons and "More..." only.
    EXPECT_EQ(bar->computeSize(150, 1).y, 4 * (h + 2) - 2 + 4);
}

TEST_F(WidgetTest, ToolbarButtonClicksToggleAndKeys)
{
    Toolbar* bar = createToolbar(false);
    Reference<Presses> presses(new Presses);
    bar->addTextButton(1, string("Bold"), presses);
    bar->setToggle(1);
    host(bar, Rect(0, 0, 300, 30));
    Rect r = bar->findButton(1)->getBounds();
    Point in(r.left + 3, r.top + 3);
    for (int i = 0; i < 2; ++i) {
        press(WM_LBUTTONDOWN, in.x, in.y);
        press(WM_LBUTTONUP, in.x, in.y);
        // The first click checks the button and the second unchecks it, so it is off again when
        // the release outside is tried.
        EXPECT_EQ(bar->isChecked(1), i == 0);
    }
    EXPECT_EQ(presses->ids.size(), 2u);
    EXPECT_TRUE(bar->findButton(1)->hasFocus());
    // Released outside: no event, no toggle.
    press(WM_LBUTTONDOWN, in.x, in.y);
    press(WM_LBUTTONUP, r.right + 50, in.y);
    EXPECT_EQ(presses->ids.size(), 2u);
    EXPECT_FALSE(bar->isChecked(1));
    // Space and Enter act like a click.
    top->sendMessage(WM_KEYDOWN, VK_SPACE, 0);
    top->sendMessage(WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(presses->ids.size(), 4u);
    // A disabled or hidden button cannot be clicked from code.
    bar->setButtonEnabled(1, false);
    bar->clickButton(1);
    EXPECT_EQ(presses->ids.size(), 4u);
}

TEST_F(WidgetTest, ToolbarDropDownReportsTheChoice)
{
    Toolbar* bar = createToolbar(false);
    Reference<Presses> presses(new Presses);
    bar->addTextButton(1, string("Add"), presses);
    Reference<IMenu> menu(createPopupMenu());
    menu->addItem(7, string("Seven"), false);
    bar->setButtonMenu(1, menu);
    host(bar, Rect(0, 0, 300, 30));
    Rect r = bar->findButton(1)->getBounds();
    chooseMenu(7);
    // The menu opens on button down, so no release is sent.
    press(WM_LBUTTONDOWN, r.left + 3, r.top + 3);
    EXPECT_EQ(presses->choices, vector<int> {7});
    // The pressed look has to be taken back once the menu closes, as no button-up message arrives
    // here to do it.
    EXPECT_FALSE(bar->findButton(1)->flags & kButtonPressed);
    chooseMenu(0);
    // clickButton opens the menu as well. Since it is dismissed, no event is sent and the count
    // stays at 1.
    bar->clickButton(1);
    EXPECT_EQ(presses->choices.size(), 1u);
}

TEST_F(WidgetTest, ToolbarDefaultTextAndVisibility)
{
    Toolbar* bar = createToolbar(false);
    bar->addButton(1, string("OK"), nullptr, string());
    bar->addButton(2, string("Cancel"), nullptr, string());
    host(bar, Rect(0, 0, 300, 30));
    EXPECT_FALSE(bar->hasSelectedButton());
    bar->setDefaultButton(1);
    // At most one button is the default: choosing 2 takes the role from 1.
    bar->setDefaultButton(2);
    EXPECT_FALSE(bar->findButton(1)->isDefault());
    EXPECT_TRUE(bar->findButton(2)->isDefault());
    IDefaultAction* action = queryInterface<IDefaultAction>(bar->findButton(2), iid::DefaultAction);
    ASSERT_TRUE(action);
    EXPECT_TRUE(action->isDefaultAction());
    // An unknown id clears the default instead of leaving it on button 2.
    bar->setDefaultButton(99);
    EXPECT_FALSE(bar->hasDefaultButton());
    // Without a text this button has nothing to show, so it disappears and takes no width.
    bar->setButtonText(1, string());
    EXPECT_FALSE(bar->findButton(1)->isVisible());
    EXPECT_EQ(bar->findButton(1)->getWidth(), 0);
}

}  // namespace

namespace {

// Every measured widget forgets its size when the DPI changes.
TEST_F(WidgetTest, MeasuredWidgetsGrowWithTheDpi)
{
    Reference<Toolbar> bar(createToolbar(false));
    bar->addButton(1, string("Apply"), nullptr, string());
    Reference<IWindow> widgets[] = {
        Reference<IWindow>(createLabel(string("Name:"), true)),
        Reference<IWindow>(new LinkLabel(string("link"))),
        Reference<IWindow>(createStaticBox(string("value"), 0)),
        Reference<IWindow>(createStaticBox(string(), 8)),
        Reference<IWindow>(bar.get()),
    };
    vector<Point> before;
    for (auto& w : widgets)
        before.push_back(w->computeSize(0, 0));
    int dpi = getDpi();
    // Raises one of the two values by half, for example from 96 to 144, yet both width and height
    // are expected to grow.
    setDpi(dpi * 3 / 2, dpi);
    for (size_t i = 0; i < 5; ++i) {
        // Has to come after setDpi and before measuring: it drops the remembered size, and
        // computeSize then measures at the new DPI.
        widgets[i]->doDpiChange();
        Point after = widgets[i]->computeSize(0, 0);
        EXPECT_GT(after.x, before[i].x) << i;
        EXPECT_GT(after.y, before[i].y) << i;
    }
    setDpi(dpi, dpi);
    for (size_t i = 0; i < 5; ++i) {
        widgets[i]->doDpiChange();
        // Back at the old DPI the sizes must match exactly, so no rounding may build up from one
        // change to the next.
        EXPECT_EQ(widgets[i]->computeSize(0, 0), before[i]) << i;
    }
}

TEST_F(WidgetTest, ToolbarPlacesSeparatorsAndTextButtonsByPosition)
{
    Reference<Toolbar> bar(createToolbar(false));
    Reference<Presses> runs = new Presses;
    bar->addTextButton(1, string("Add"), runs);
    bar->addTextButton(3, string("Remove"), runs);
    bar->addRightTextButton(20, string("Refresh"), runs);
    bar->addRightTextButton(10, string("Find"), runs);
    // Added last, yet it lands between 1 and 3, because the id decides the place.
    bar->addSeparator(2);
    EXPECT_EQ(order(bar), (vector<int> {1, 2, 3, 10, 20}));
    EXPECT_EQ(bar->getLeftCount(), 3u);
    EXPECT_FALSE(bar->findButton(2)->hasContent());
    // -1 takes the next free id, after the others of its group.
    int sep = bar->addSeparator(-1);
    // The free id is larger than 1, 2 and 3, but the separator still stands before 10 and 20,
    // which belong to the right group.
    EXPECT_EQ(sep, 16384);
    EXPECT_EQ(order(bar), (vector<int> {1, 2, 3, 16384, 10, 20}));

    // The bar is not hosted here; a click from code runs the listener without a window.
    bar->clickButton(10);
    bar->clickButton(3);
    EXPECT_EQ(runs->ids, (vector<int> {10, 3}));
    // The return value tells whether a button was run: false without a default, true for 20, and
    // false again once 20 is disabled although it is still the default.
    EXPECT_FALSE(bar->pressDefaultButton());
    bar->setDefaultButton(20);
    EXPECT_TRUE(bar->pressDefaultButton());
    EXPECT_EQ(runs->ids.back(), 20);
    bar->setButtonEnabled(20, false);
    EXPECT_FALSE(bar->pressDefaultButton());
    bar->setDefaultButton(-1);
    EXPECT_FALSE(bar->hasSelectedButton());
}

}  // namespace
