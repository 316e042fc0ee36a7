// The row caption and the counting rules every view shares, through text
// views on a real host window.
#include <gtest/gtest.h>

#include "core/convert/text.h"
#include "qaw/view/textview.h"
#include "qaw/widget/label.h"
#include "qaw/widget/textedit.h"
#include "tests/qaw/view_fixture.h"

namespace {

struct BaseTest : ViewTest {
    Reference<DigitsConvertor> digits = new DigitsConvertor;
    // Views are given the addresses of these elements, so a test changes an element and calls
    // load() to make its view see the new value.
    uint32_t values[4] = {1, 2, 3, 4};
};

// One caption, two views: what the caption shows for each pair of states
// and enable counts. Red beats blue in either order.
TEST_F(BaseTest, CaptionColourFollowsEveryViewRegisteredWithIt)
{
    struct Case {
        char const* name;
        // States as passed to setState. In the table a 2 or 3 on either side gives red, otherwise
        // a 1 or 4 gives blue, and two zeros give the normal colour. Grey overrides them all, but
        // only when the disables reach the number of registered views, here two.
        unsigned first, second;
        int firstDisables, secondDisables;
        // A function rather than a colour, so the colour is fetched when the case is compared and
        // not when the table is built.
        Color (*expected)();
    } cases[] = {
        {"both unchanged", 0, 0, 0, 0, normalText},
        {"changed and invalid", 1, 3, 0, 0, red},
        {"invalid and changed", 3, 1, 0, 0, red},
        {"changed invalid alone", 0, 2, 0, 0, red},
        {"changed by program", 4, 0, 0, 0, blue},
        {"one disabled, other changed", 0, 1, 1, 0, blue},
        {"one disabled keeps normal", 1, 0, 0, 1, blue},
        {"one of two disabled, both unchanged", 0, 0, 1, 0, normalText},
        {"both disabled", 1, 3, 1, 1, greyText},
        // The count is the caption's: two disables grey it, from any view.
        {"one disabled twice", 0, 0, 2, 0, greyText},
    };
    for (Case const& c : cases) {
        Reference<ViewLabel> caption = createViewLabel("Row");
        host(caption, Rect(10, 10, 110, 34));
        Reference<IViewLabel> part = queryInterface<IViewLabel>(caption.get(), iid::ValueViewPart);
        ASSERT_TRUE(part) << c.name;
        // Each registration returns its own id, which setState needs to keep the two states apart.
        unsigned a = part->addView(), b = part->addView();
        part->setState(a, c.first);
        part->setState(b, c.second);
        // disable() takes no id, so only the sum matters: 1 + 1 and 2 + 0 both reach two and grey
        // the caption.
        for (int i = 0; i < c.firstDisables + c.secondDisables; ++i)
            part->disable();
        EXPECT_EQ(caption->getForeground(), c.expected()) << c.name;
        // Makes room for the next round, which places a new caption in the same spot.
        top->remove(caption);
    }
}

TEST_F(BaseTest, EnablingOneOfTwoDisabledViewsRestoresTheStateColour)
{
    Reference<ViewLabel> caption = createViewLabel("Row");
    host(caption, Rect(10, 10, 110, 34));
    Reference<IView> first = textView("A", &values[0], digits, 0, 1);
    Reference<IView> second = textView("B", &values[1], digits, 0, 1);
    host(first->createWindow(caption), Rect(120, 10, 200, 34));
    host(second->createWindow(caption), Rect(210, 10, 300, 34));
    // Set after the views are built but before they load, so the second view reads a value its
    // convertor refuses and turns the shared caption red.
    values[1] = 5000;  // not a small number
    first->load();
    second->load();
    EXPECT_EQ(caption->getForeground(), red());
    first->disable();
    // One disable for two views is not enough for grey, so the second view's error still shows.
    EXPECT_EQ(caption->getForeground(), red());
    second->disable();
    EXPECT_EQ(caption->getForeground(), greyText());
    first->enable();
    // The count is back from two to one, which is enough to leave grey. The red comes from the
    // second view, although that one is still disabled.
    EXPECT_EQ(caption->getForeground(), red());
    // A disabled row never counts as modified, whatever its state.
    EXPECT_FALSE(second->isModified());
}

TEST_F(BaseTest, EnableAndShowAreCounted)
{
    Reference<IView> view = textView("Port", &values[0], digits, 0, 1);
    IWindow* edit = place(view);
    view->load();
    view->disable();
    view->disable();
    view->enable();
    // Two disables less one enable leave one outstanding, so window and view both stay disabled
    // until the second enable.
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_FALSE(view->isEnabled());
    view->enable();
    EXPECT_TRUE(edit->isEnabled());
    EXPECT_TRUE(view->isEnabled());

    view->hide();
    view->hide();
    view->show();
    // Hiding has a count of its own that works the same way: two hides need two shows.
    EXPECT_FALSE(edit->isVisible());
    EXPECT_FALSE(view->isVisible());
    view->show();
    EXPECT_TRUE(edit->isVisible());
    EXPECT_TRUE(view->isVisible());
}

TEST_F(BaseTest, CountsGivenBeforeTheWindowsExistApplyToThem)
{
    Reference<IView> view = textView("Port", &values[0], digits, 0, 1);
    // No window exists yet, so the view has to remember both counts and apply them as createLabel
    // and createWindow make the windows.
    view->disable();
    view->hide();
    IWindow* label = view->createLabel();
    host(label, Rect(10, 10, 110, 34));
    IWindow* edit = view->createWindow(label);
    host(edit, Rect(120, 10, 320, 34));
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_FALSE(edit->isVisible());
    EXPECT_FALSE(label->isVisible());
    // This view is the only one registered with its caption, so its single disable already greys
    // it.
    EXPECT_EQ(static_cast<Label*>(label)->getForeground(), greyText());
}

// A view placed under a plain label colours that label.
TEST_F(BaseTest, APlainLabelServesAsCaption)
{
    Reference<Label> plain = createLabel("Plain:", false);
    host(plain, Rect(10, 10, 110, 34));
    Reference<IView> view = textView("Port", &values[0], digits, 0, 1);
    IWindow* edit = view->createWindow(plain);
    host(edit, Rect(120, 10, 320, 34));
    // Refused by the convertor, so the load below marks the view invalid and colours the label.
    values[0] = 12345;
    view->load();
    EXPECT_EQ(plain->getForeground(), red());
    EXPECT_FALSE(view->isValid());
    values[0] = 7;
    // Loading a good value must take back the red as well as the invalid state; 7 is accepted
    // where 12345 was not.
    view->load();
    EXPECT_EQ(plain->getForeground(), normalText());
    EXPECT_TRUE(view->isValid());
}

TEST_F(BaseTest, TheFullRowMarkerIsNeverAWindow)
{
    EXPECT_TRUE(isFullRowMarker(fullRowMarker()));
    EXPECT_FALSE(isFullRowMarker(nullptr));
    EXPECT_FALSE(isFullRowMarker(top));
    // The marker is passed in the place of a caption window, and the search must answer null for
    // it as for something that has no caption.
    EXPECT_EQ(findViewLabel(fullRowMarker()), nullptr);
}

// A view that publishes calls its listeners in order, keeps duplicates and
// removes only the first entry of a listener.
struct Calls : EventListener {
    Calls(vector<int>* log, int tag) : log(log), tag(tag) {}
    void invoke(IEvent*) override { log->push_back(tag); }
    // Shared by several listeners and owned by the test, so the tags record the order of calls
    // across all of them. It must outlive any call.
    vector<int>* log;
    int tag;
};

TEST_F(BaseTest, ListenersRunInOrderWithDuplicates)
{
    string text("abc");
    Reference<IConvertor> texts = textConvertor(0, 0xFFFFFFFF, false);
    Reference<IView> view = observableTextView("Name", &text, texts, 0);
    place(view);
    vector<int> log;
    Reference<EventListener> one = new Calls(&log, 1), two = new Calls(&log, 2);
    view->addListener(one);
    view->addListener(two);
    view->addListener(one);
    view->load();
    // One load calls each entry once, in the order added, and the listener added twice is called
    // twice.
    EXPECT_EQ(log, (vector<int> {1, 2, 1}));
    log.clear();
    // Takes out the entry at the front: 1, 2, 1 becomes 2, 1. Removing the last entry instead
    // would leave 1, 2, and removing both would leave only 2, so the check below tells the three
    // apart.
    view->removeListener(one);
    view->load();
    EXPECT_EQ(log, (vector<int> {2, 1}));
}

}  // namespace
