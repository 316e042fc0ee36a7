// Check boxes, radio buttons and the radio band through real window
// messages: clicks, keys, the order of reports, faces and painted states.
#include <gtest/gtest.h>

#include "qaw/gdi/dpi.h"
#include "qaw/gdi/resources.h"
#include "qaw/gdi/icon.h"
#include "qaw/widget/checkbox.h"
#include "tests/qaw/widget_fixture.h"

namespace {

// Appends its tag and the event's source to a shared log.
struct Tagged : EventListener {
    // Holds a plain pointer to the log, so the log must outlive the listener; here it belongs to
    // the fixture.
    Tagged(vector<string>* log, char const* tag) : log(log), tag(tag) {}
    void invoke(IEvent* e) override
    {
        IBase* source = static_cast<WidgetEvent*>(e)->getSource();
        // The event is turned back into the check box that caused it to get its label, as in
        // "box:Enabled". A source that is no check box is logged as "?".
        CheckBox* box = queryInterface<CheckBox>(source, iid::CheckRadio);
        log->push_back(string(tag) + ":" + (box ? box->getLabel() : string("?")));
    }
    vector<string>* log;
    char const* tag;
};

struct CheckTest : WidgetTest {
    vector<string> log;
    Reference<EventListener> listen(char const* tag) { return new Tagged(&log, tag); }

    CheckBox* box(char const* text, Rect const& r, IRadioBand* band = nullptr)
    {
        // With a band the box is a radio button of that band, without one a plain check box.
        CheckBox* b = band ? createRadioButton(string(text), band) : createCheckBox(string(text));
        host(b, r);
        return b;
    }
    void click(CheckBox* b)
    {
        Rect r = b->getBounds();
        press(WM_LBUTTONDOWN, r.left + 3, r.top + 3);
        press(WM_LBUTTONUP, r.left + 3, r.top + 3);
    }
    // Keys go to the top window and not to a box, so the box under test needs the focus first.
    void key(UINT msg, int vk, LPARAM data = 0) { top->sendMessage(msg, static_cast<WPARAM>(vk), data); }
    void tap(int vk)
    {
        key(WM_KEYDOWN, vk);
        // The data Windows sends with a key release: a repeat count of 1, with the two top bits
        // set for "was down" and "going up".
        key(WM_KEYUP, vk, static_cast<LPARAM>(0xC0000001u));
    }
    // The top-left corner of the 16-pixel icon of a box hosted at `r`.
    Point iconAt(CheckBox* b)
    {
        Rect r = b->getBounds();
        Insets m = b->getMargins();
        int s = dpiScale(16), inner = r.height() - m.top - m.bottom;
        // The icon is centred on a 13-pixel column and in the height between the margins. At 96
        // DPI (13 - 16) / 2 is -1, so it begins one pixel left of the box.
        return Point(r.left + (dpiScale(13) - s) / 2, r.top + m.top + (inner - s) / 2);
    }
};

TEST_F(CheckTest, ClickTogglesOnlyWhenReleasedInside)
{
    CheckBox* b = box("Enabled", Rect(10, 10, 200, 34));
    b->addListener(listen("box"));
    Rect r = b->getBounds();
    click(b);
    EXPECT_TRUE(b->isChecked());
    EXPECT_TRUE(b->hasFocus());
    EXPECT_EQ(log, (vector<string> {string("box:Enabled")}));

    // Out and released outside: nothing.
    press(WM_LBUTTONDOWN, r.left + 3, r.top + 3);
    EXPECT_TRUE(b->isPressed() && b->isHot());
    press(WM_MOUSEMOVE, r.right + 40, r.top + 3);
    // Leaving with the button down clears only the hot state. The release looks at where the
    // pointer is then, which is why coming back in still toggles.
    EXPECT_FALSE(b->isHot());
    press(WM_LBUTTONUP, r.right + 40, r.top + 3);
    EXPECT_TRUE(b->isChecked());
    EXPECT_FALSE(b->isPressed());
    EXPECT_EQ(log.size(), 1u);

    // Out and back in before the release: toggles.
    press(WM_LBUTTONDOWN, r.left + 3, r.top + 3);
    press(WM_MOUSEMOVE, r.right + 40, r.top + 3);
    press(WM_MOUSEMOVE, r.left + 5, r.top + 5);
    EXPECT_TRUE(b->isHot());
    press(WM_LBUTTONUP, r.left + 5, r.top + 5);
    EXPECT_FALSE(b->isChecked());
    EXPECT_EQ(log.size(), 2u);

    // A double click is a second press.
    press(WM_LBUTTONDOWN, r.left + 3, r.top + 3);
    press(WM_LBUTTONUP, r.left + 3, r.top + 3);
    press(WM_LBUTTONDBLCLK, r.left + 3, r.top + 3);
    press(WM_LBUTTONUP, r.left + 3, r.top + 3);
    // The first click checks the box and the double click's press and release uncheck it again:
    // two toggles, two reports.
    EXPECT_FALSE(b->isChecked());
    EXPECT_EQ(log.size(), 4u);
}

TEST_F(CheckTest, KeysOnKeyUpWithOneReportEach)
{
    // Space flips the box, the plus keys check it and the minus keys clear it, whatever it was
    // before.
    struct Case {
        bool before;
        int vk;
        bool after;
    } cases[] = {
        {false, VK_SPACE, true},
        {true, VK_SPACE, false},
        {false, VK_ADD, true},
        {true, VK_ADD, true},
        {false, VK_OEM_PLUS, true},
        {true, VK_SUBTRACT, false},
        {false, VK_SUBTRACT, false},
        {true, VK_OEM_MINUS, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.vk);
        CheckBox* b = box("Key", Rect(10, 10, 200, 34));
        // Set before the listener is added, so that preparing the case puts nothing in the log.
        b->setChecked(c.before);
        b->addListener(listen("k"));
        ASSERT_TRUE(b->requestFocus());
        key(WM_KEYDOWN, c.vk);
        EXPECT_EQ(b->heldKeys(), 1);
        // Auto-repeats neither count nor act.
        key(WM_KEYDOWN, c.vk, static_cast<LPARAM>(0x40000001));
        EXPECT_EQ(b->heldKeys(), 1);
        EXPECT_EQ(b->isChecked(), c.before);
        key(WM_KEYUP, c.vk, static_cast<LPARAM>(0xC0000001u));
        EXPECT_EQ(b->isChecked(), c.after);
        EXPECT_EQ(b->heldKeys(), 0);
        // One report for every key, even where plus or minus leaves the box as it was.
        EXPECT_EQ(log.size(), 1u);
        log.clear();
        // The next case puts a new box in the same place and gives it the focus.
        b->destroy();
    }
    // Other keys are left to the window.
    CheckBox* b = box("Key", Rect(10, 10, 200, 34));
    b->requestFocus();
    key(WM_KEYUP, 'A');
    EXPECT_FALSE(b->isChecked());
}

TEST_F(CheckTest, RadioBandKeepsOneSelectedAndReportsInOrder)
{
    Reference<IRadioBand> band(createRadioBand());
    band->addListener(listen("band"));
    CheckBox* a = box("A", Rect(10, 10, 100, 34), band);
    CheckBox* b = box("B", Rect(10, 40, 100, 64), band);
    a->addListener(listen("a"));
    b->addListener(listen("b"));
    click(a);
    // The button's own listeners hear of the change before the band's. The band's report names the
    // selected button as its source, not the band.
    EXPECT_EQ(log, (vector<string> {string("a:A"), string("band:A")}));
    log.clear();
    // The selected one again: nothing.
    click(a);
    EXPECT_TRUE(a->isChecked());
    EXPECT_TRUE(log.empty());
    // Another: the old one is unchecked before the band speaks.
    click(b);
    EXPECT_FALSE(a->isChecked());
    EXPECT_TRUE(b->isChecked());
    EXPECT_EQ(log, (vector<string> {string("a:A"), string("b:B"), string("band:B")}));
    EXPECT_EQ(band->getSelected(), static_cast<IWindow*>(b));
}

TEST_F(CheckTest, RadioKeysGoThroughTheBand)
{
    Reference<IRadioBand> band(createRadioBand());
    CheckBox* a = box("A", Rect(10, 10, 100, 34), band);
    CheckBox* b = box("B", Rect(10, 40, 100, 64), band);
    band->select(a);
    b->requestFocus();
    // Checking b with a key must uncheck a as well, just as a click does.
    tap(VK_ADD);
    EXPECT_FALSE(a->isChecked());
    EXPECT_TRUE(b->isChecked());
    // Minus clears even a radio button; selecting it again checks it anew.
    tap(VK_SUBTRACT);
    EXPECT_FALSE(b->isChecked());
    tap(VK_SPACE);
    EXPECT_TRUE(b->isChecked());
    EXPECT_FALSE(a->isChecked());
}

// A form fills its buttons before it adds them: a button nobody holds yet
// must survive its own reports.
TEST_F(CheckTest, AButtonNobodyHoldsYetSurvivesItsOwnReports)
{
    // Sets a flag when it is destroyed, so the test can see the exact moment.
    struct Watched : CheckBox {
        Watched(IRadioBand* band, bool* dead) : CheckBox(string("watched"), band), dead(dead) {}
        ~Watched() override { *dead = true; }
        bool* dead;
    };
    bool dead = false;
    Reference<IRadioBand> band(createRadioBand());
    // No Reference is taken yet. If a report took one and gave it back in the usual way, the count
    // would fall to zero and delete the button in the middle of select.
    Watched* button = new Watched(band, &dead);
    band->select(button);
    EXPECT_FALSE(dead);
    Reference<IWindow> own(button);
    EXPECT_EQ(band->getSelected(), button);
    // The band still has the button as its selection, yet letting go of this Reference destroys
    // it: the band does not keep its buttons alive.
    own = nullptr;
    EXPECT_TRUE(dead);
}

TEST_F(CheckTest, ADeadButtonLeavesItsBand)
{
    Reference<IRadioBand> band(createRadioBand());
    CheckBox* a = box("A", Rect(10, 10, 100, 34), band);
    Reference<CheckBox> b(createRadioButton(string("B"), band));
    band->select(a);
    a->destroy();
    // Lets work that destroy left in the message queue finish before the band is asked.
    pumpPending();
    EXPECT_EQ(band->getSelected(), nullptr);
    // Selecting another button would normally uncheck the old one, so the band must have forgotten
    // the dead one by now.
    band->select(b);
    EXPECT_TRUE(b->isChecked());
}

TEST_F(CheckTest, ReadOnlyBoxTakesNoFocusAndNoClicks)
{
    CheckBox* b = box("Shown", Rect(10, 10, 200, 34));
    // Checked from code while still editable, so that a click that got through would show as a
    // cleared box.
    b->setChecked(true);
    b->setEditable(false);
    EXPECT_FALSE(b->hasTabStop());
    EXPECT_FALSE(b->isEnabled());
    click(b);
    EXPECT_TRUE(b->isChecked());
    EXPECT_FALSE(b->hasFocus());
    // The value views' names reach the same state.
    b->setActive(true);
    // One call brings back all three states that setEditable(false) took away.
    EXPECT_TRUE(b->isEditable() && b->hasTabStop() && b->isEnabled());
}

TEST_F(CheckTest, FacesShareTheCheckedFlagAndListeners)
{
    CheckBox* b = box("Hide", Rect(10, 10, 200, 34));
    IValue* value = queryInterface<IValue>(static_cast<IWindow*>(b), iid::ThirdWidgetPart);
    INotifier* notifier = queryInterface<INotifier>(static_cast<IWindow*>(b), iid::ChangeSource);
    IStatic* label = queryInterface<IStatic>(static_cast<IWindow*>(b), iid::Static);
    ASSERT_TRUE(value && notifier && label);
    // The value is handed out as a pointer to the box's own flag and not as a copy, so later
    // changes show through it without asking again.
    bool const* flag = static_cast<bool const*>(value->getValue());
    EXPECT_EQ(flag, b->valuePointer());
    Reference<EventListener> viaValue(listen("value")), viaNotifier(listen("notifier"));
    value->addListener(viaValue);
    notifier->addListener(viaNotifier);
    b->setChecked(true);
    EXPECT_TRUE(*flag);
    b->setChecked(true);  // unchanged: no report
    // Both listeners are called in the order they were added, although each came in through a
    // different interface.
    EXPECT_EQ(log, (vector<string> {string("value:Hide"), string("notifier:Hide")}));
    value->removeListener(viaValue);
    b->setChecked(false);
    EXPECT_FALSE(*flag);
    // Only the listener added through the notifier is left, so the second change adds one report
    // to the two before.
    EXPECT_EQ(log.size(), 3u);
    label->setText(string("Show"));
    EXPECT_EQ(b->getLabel(), string("Show"));
    EXPECT_EQ(b->getText(), string());
}

TEST_F(CheckTest, MeasuresTextAndEmptyBox)
{
    int em = emToPixels(1.0f);
    CheckBox* empty = box("", Rect(10, 10, 40, 40));
    Insets m = empty->getMargins();
    EXPECT_EQ(empty->computeSize(0, 0), Point(em + m.left + m.right, em + m.top + m.bottom));
    // A width that is offered is taken as it is.
    EXPECT_EQ(empty->computeSize(300, 0).x, 300);
    CheckBox* labelled = box("Use DHCP", Rect(10, 50, 200, 80));
    Reference<IDC> dc(createScreenDC());
    dc->selectFont(getDefaultGUIFont());
    Point t = dc->getTextSize(string("Use DHCP"));
    // Next to the text and the margins, one em of width is kept for the box.
    EXPECT_EQ(labelled->computeSize(0, 0), Point(t.x + m.left + m.right + em, t.y + m.top + m.bottom));
    EXPECT_EQ(labelled->getBaseline(0), t.y + m.top);
    labelled->setText(string("Use DHCP client"));
    // A new text has to be measured again; a size kept from the shorter one would fail here.
    EXPECT_GT(labelled->computeSize(0, 0).x, t.x + m.left + m.right + em);
}

TEST_F(CheckTest, PaintsBoxAndMarkInSystemColours)
{
    Color window(SysColor(COLOR_WINDOW)), face(SysColor(COLOR_BTNFACE));
    Color ink(SysColor(COLOR_WINDOWTEXT)), grey(SysColor(COLOR_GRAYTEXT));
    // Inside the box away from the mark, and on the mark's middle column.
    struct Case {
        char const* name;
        bool checked, editable, enabled;
        Color inside, mark;
    } cases[] = {
        {"plain", false, true, true, window, window},
        {"checked", true, true, true, window, ink},
        {"disabled", true, true, false, face, grey},
        {"read-only", true, false, false, face, ink},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        CheckBox* b = box("State", Rect(10, 10, 200, 34));
        b->setChecked(c.checked);
        b->setEditable(c.editable);
        // Comes after setEditable, which changes the enabled state too, so the value from the
        // table is the one painted.
        b->setEnabled(c.enabled);
        Point at = iconAt(b);
        int s = dpiScale(16);
        // At 96 DPI the two points are (4, 4) and (7, 8) from the icon's corner.
        vector<Color> px = pixels({Point(at.x + s / 4, at.y + s / 4), Point(at.x + s / 2 - 1, at.y + s / 2)});
        EXPECT_EQ(px[0], c.inside);
        EXPECT_EQ(px[1], c.mark);
        b->destroy();
    }
}

}  // namespace
