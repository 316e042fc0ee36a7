// Choice views through real windows: the enumeration view's combo box, the
// flag set's check boxes and masks, radio buttons and the check box views,
// each loaded from and stored into a record member.
#include <gtest/gtest.h>

#include "core/convert/convertor.h"
#include "qaw/panes/panes.h"
#include "qaw/view/choiceviews.h"
#include "qaw/view/view.h"
#include "qaw/widget/checkbox.h"
#include "qaw/widget/combobox.h"
#include "qaw/widget/fieldpane.h"
#include "qaw/widget/framedpane.h"
#include "tests/qaw/list_enum.h"
#include "tests/qaw/widget_fixture.h"
#include "tests/support/virtual_timers.h"

namespace {

// Tests views that tie a record member to combo box, check box or radio button windows hosted in a
// real top-level window. A test usually builds a row with place(), calls load() to bring the
// record into the window, acts through key or mouse messages, then calls store() and compares the
// record. Between load and store the view keeps a working value of its own, which getValue()
// exposes while the record stays untouched. Lists that change later are reloaded through timers
// that run when a test advances them. This listener counts the notifications a view sends.
struct Count : EventListener {
    int calls = 0;
    void invoke(IEvent*) override { ++calls; }
};

// The fixture keeps one current row: place() overwrites view, label and input, so a test that
// places several rows must destroy the previous windows itself.
struct ChoiceViewTest : WidgetTest {
    // Declared ahead of view, so it is destroyed after it; a reload that a view has scheduled runs
    // when a test calls advance().
    VirtualTimers timers;
    Reference<IView> view;
    Reference<IWindow> label;
    // Not owning, and not always a usable window: for a framed view it holds the full-row marker,
    // which must not be hosted or laid out.
    IWindow* input = nullptr;
    int nextY = 10;

    // Builds the view's row (caption left, input right) in the host.
    void place(IView* v)
    {
        // The label comes first because createWindow() takes it as an argument. It may be null, as
        // for the check box view, and then only the input is hosted. Each call moves nextY down by
        // 30, so 24-pixel rows start at 10, 40, 70 and never overlap.
        view = v;
        label = view->createLabel();
        input = view->createWindow(label);
        if (label)
            host(label, Rect(10, nextY, 110, nextY + 24));
        if (input && !isFullRowMarker(input))
            host(input, Rect(120, nextY, 390, nextY + 24));
        nextY += 30;
    }
    IViewLabel* caption() { return queryInterface<IViewLabel>(label, iid::ValueViewPart); }
    ComboBox* box() { return queryInterface<ComboBox>(input, iid::ComboBox); }
    // The message goes to the top window, not to the input, so the widget must already have the
    // focus for the key to reach it.
    void key(int vk) { top->sendMessage(WM_KEYDOWN, static_cast<WPARAM>(vk), 0); }
    void click(IWindow* w)
    {
        // Lightweight windows share the host's client coordinates.
        Rect r = w->getBounds();
        // The point lies 3 pixels inside the top left corner of the current bounds. A widget that
        // has not been laid out yet has no useful bounds, so tests run a layout before they click.
        press(WM_LBUTTONDOWN, r.left + 3, r.top + 3);
        press(WM_LBUTTONUP, r.left + 3, r.top + 3);
    }
};

// The foreground of a check box that the user changed and that is not stored yet; store() brings
// back the window text colour.
Color const kBlue(0, 0, 255);

TEST_F(ChoiceViewTest, EnumViewLoadsMarksAndStores)
{
    // ListEnum numbers its names from 100 here, so "bridge" is 100 and "ether1" is 101. The
    // working column is what getValue() points to after load, and stored is the record after
    // store().
    struct Case {
        char const* name;
        unsigned record;
        bool typedTextOff;
        char const* shown;
        bool valid;
        bool modified;
        unsigned working;
        unsigned stored;
    } cases[] = {
        {"known value", 101, false, "ether1", true, false, 101, 101},
        // The record's value is gone: the first value stands in, marked changed.
        {"unknown, falls back", 7, false, "bridge", true, true, 100, 100},
        // Without the fall-back the box cannot show it: red, no working value.
        {"unknown, typed text off", 7, true, "unknown", false, true, 0xFFFFFFFFu, 0xFFFFFFFFu},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Reference<ListEnum> values(new ListEnum({"bridge", "ether1", "ether2"}));
        unsigned record = c.record;
        place(enumView("Interface", &record, values, false, c.typedTextOff));
        view->load();
        EXPECT_EQ(box()->getText(), string(c.shown));
        EXPECT_EQ(view->isValid(), c.valid);
        EXPECT_EQ(view->isModified(), c.modified);
        EXPECT_EQ(*static_cast<unsigned*>(view->getValue()), c.working);
        // Store writes the working value even when the view is invalid: in the last case the
        // record goes from 7 to 0xFFFFFFFF, and the change mark is cleared all the same.
        view->store();
        EXPECT_EQ(record, c.stored);
        EXPECT_FALSE(view->isModified());
        label->destroy();
        input->destroy();
    }
}

TEST_F(ChoiceViewTest, EnumViewFollowsTheUserAndStoresTheChosenValue)
{
    // Two values share a name: the one chosen is stored, not the first.
    Reference<ListEnum> values(new ListEnum({"bridge", "ether1", "ether1"}));
    unsigned record = 100;
    place(enumView("Interface", &record, values, false, false));
    Reference<Count> heard(new Count);
    view->addListener(heard);
    view->load();
    // Loading notifies listeners once too, so the user's choice below brings the count to 2.
    EXPECT_EQ(heard->calls, 1);
    EXPECT_FALSE(view->isModified());
    box()->requestFocus();
    // End selects the last entry, id 102. Its text equals that of 101, so only the id can tell
    // which of the two was chosen.
    key(VK_END);
    EXPECT_TRUE(view->isModified());
    EXPECT_EQ(caption()->isModified(0), true);
    EXPECT_EQ(*static_cast<unsigned*>(view->getValue()), 102u);
    EXPECT_EQ(heard->calls, 2);
    // update keeps what the user chose.
    record = 101;
    view->update();
    EXPECT_EQ(box()->getSelectedId(), 102);
    view->store();
    EXPECT_EQ(record, 102u);
    EXPECT_FALSE(view->isModified());
    // Back to the record's value by hand: no longer modified.
    record = 100;
    view->load();
    // From 100, Right moves to 101 and Left returns to 100. The view still reports a change,
    // because the mark is not worked out again by comparing with the record.
    key(VK_RIGHT);
    EXPECT_TRUE(view->isModified());
    key(VK_LEFT);
    EXPECT_TRUE(view->isModified());  // the caption keeps the change mark
    // Hidden, store writes nothing and shows the record again.
    view->hide();
    view->store();
    EXPECT_EQ(record, 100u);
    EXPECT_EQ(box()->getSelectedId(), 100);
    view->removeListener(heard);
}

TEST_F(ChoiceViewTest, EnumViewReloadsOnceWhenItsValuesArrive)
{
    Reference<ListEnum> values(new ListEnum({"bridge"}));
    // Id 101 does not exist yet as the list holds only 100, and with typed text off there is no
    // fall-back to the first value, so the view starts out invalid.
    unsigned record = 101;
    place(enumView("Interface", &record, values, false, true));
    Reference<Count> heard(new Count);
    view->addListener(heard);
    view->load();
    EXPECT_FALSE(view->isValid());
    // Taken as a baseline, so the checks below count only the notifications that come from the
    // list changes.
    int loads = heard->calls;
    // Three changes in a burst: one reload, after the 0 ms timer.
    values->append("ether1");
    for (int i = 0; i < 3; ++i)
        values->changed(IEnumEvent::Added, 101);
    EXPECT_EQ(heard->calls, loads);
    timers.advance(0);
    EXPECT_EQ(heard->calls, loads + 1);
    EXPECT_TRUE(view->isValid());
    EXPECT_FALSE(view->isModified());
    EXPECT_EQ(box()->getText(), string("ether1"));
    // A valid, matching view ignores further changes.
    values->append("ether2");
    values->changed(IEnumEvent::Added, 102);
    // An empty timer queue shows that no reload was even scheduled, which is stronger than seeing
    // no further notification.
    EXPECT_EQ(timers.size(), 0u);
    view->removeListener(heard);
}

// One layout case: the number of bits, the boxes per row (0 puts them all in one row) and the box
// count expected in each row. Five bits in two columns give 2, 2 and 1.
struct FlagRows {
    unsigned values;
    unsigned columns;
    vector<unsigned> perRow;
};

TEST_F(ChoiceViewTest, FlagSetLaysBoxesOutInRows)
{
    FlagRows const cases[] = {
        {5, 2, {2, 2, 1}},
        {5, 0, {5}},
        {3, 3, {3}},
    };
    char const* names[] = {"read", "write", "test", "policy", "sniff"};
    for (FlagRows const& c : cases) {
        SCOPED_TRACE(c.columns);
        vector<char const*> list(names, names + c.values);
        Reference<ListEnum> bits(new ListEnum(list, 0));
        NumberPair masks = {0, 0};
        Reference<IView> v(smallSetView("Policy", &masks, bits, false, c.columns, false));
        FieldPane* pane = new FieldPane(false);
        host(pane, Rect(10, 10, 390, 290));
        Reference<IWindow> caption(v->createLabel());
        IWindow* first = v->createWindow(caption);
        // createWindow() hands back only the first row. It has to sit in the pane before load(),
        // after which the pane is expected to hold all the rows.
        pane->addRowAfter(caption, first, nullptr, nullptr);
        v->load();
        EXPECT_EQ(pane->getRowCount(), c.perRow.size());
        vector<unsigned> seen;
        // Walk the pane's children: every grid row holds its boxes.
        for (IWindow* child = pane->getChild(nullptr); child; child = pane->getChild(child)) {
            // The caption is a child of the pane as well, so children that are not grid rows are
            // skipped.
            if (!queryInterface<IGridRow>(child, iid::GridRow))
                continue;
            unsigned n = 0;
            for (IWindow* b = child->getChild(nullptr); b; b = child->getChild(b))
                ++n;
            seen.push_back(n);
        }
        EXPECT_EQ(seen, c.perRow);
        pane->destroy();
    }
}

// The check boxes of a window, in order.
vector<CheckBox*> boxesIn(IWindow* w)
{
    // Looks at direct children only, and radio buttons answer the same interface id as check
    // boxes. The pointers are borrowed from the window and are valid only as long as its children
    // live.
    vector<CheckBox*> out;
    for (IWindow* child = w->getChild(nullptr); child; child = w->getChild(child))
        if (CheckBox* b = queryInterface<CheckBox>(child, iid::CheckRadio))
            out.push_back(b);
    return out;
}

TEST_F(ChoiceViewTest, FlagSetStoresBitsToSetAndToClear)
{
    // Numbering from 0 makes each id a bit number, so box 3 stands for 0x08 and box 4 for 0x10.
    Reference<ListEnum> bits(new ListEnum({"b0", "b1", "b2", "b3", "b4"}, 0));
    bits->tips.push_back(string("the first bit"));
    // Bits 6 and 7 have no box: both masks keep them.
    NumberPair masks = {0x10 | 0x40, 0x08 | 0x80};
    place(smallSetView("Flags", &masks, bits, false, 0, false));
    Reference<Count> heard(new Count);
    view->addListener(heard);
    view->load();
    vector<CheckBox*> boxes = boxesIn(input);
    ASSERT_EQ(boxes.size(), 5u);
    EXPECT_EQ(boxes[0]->getCaption(), string("b0"));
    EXPECT_TRUE(boxes[4]->isChecked());
    EXPECT_FALSE(boxes[3]->isChecked());
    EXPECT_FALSE(view->isModified());
    // A grid row places its cells by the widths it measured.
    input->computeSize(0, 0);
    input->layout();
    click(boxes[3]);
    click(boxes[4]);
    EXPECT_TRUE(boxes[3]->isChecked());
    EXPECT_FALSE(boxes[4]->isChecked());
    EXPECT_TRUE(view->isModified());
    EXPECT_EQ(boxes[3]->getForeground(), kBlue);
    // The working value covers only bits that have a box: 0x40 is absent here, yet store() keeps
    // it in the record, giving 0x48 for the first mask.
    EXPECT_EQ(*static_cast<uint32_t*>(view->getValue()), 0x08u);
    view->store();
    EXPECT_EQ(masks.first, 0x08u | 0x40u);
    // Every unchecked box asks to clear its bit, 0 to 2 included.
    EXPECT_EQ(masks.second, 0x10u | 0x80u | 0x07u);
    EXPECT_FALSE(view->isModified());
    EXPECT_EQ(boxes[3]->getForeground(), Color(SysColor(COLOR_WINDOWTEXT)));
    // Disabled, store reloads instead of writing.
    view->disable();
    EXPECT_FALSE(boxes[0]->isEnabled());
    click(boxes[0]);
    // The record changes behind the disabled view, so the checked box 0 below comes from the
    // reload of 0x01.
    masks = {0x01, 0};
    view->store();
    EXPECT_EQ(masks.first, 0x01u);
    EXPECT_TRUE(boxes[0]->isChecked());
    view->removeListener(heard);
}

TEST_F(ChoiceViewTest, FlagSetWaitsForItsBits)
{
    Reference<ListEnum> bits(new ListEnum({}, 0));
    // 0x02 is bit 1, so once the boxes exist the second one must be checked although load() ran
    // before they did.
    NumberPair masks = {0x02, 0};
    place(smallSetView("Flags", &masks, bits, false, 0, false));
    view->load();
    EXPECT_TRUE(boxesIn(input).empty());
    bits->append("b0");
    bits->append("b1");
    bits->changed(IEnumEvent::Added, 0);
    bits->changed(IEnumEvent::Added, 1);
    timers.advance(0);
    vector<CheckBox*> boxes = boxesIn(input);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_TRUE(boxes[1]->isChecked());
    // Once built, further changes rebuild nothing.
    bits->append("b2");
    bits->changed(IEnumEvent::Added, 2);
    timers.advance(0);
    EXPECT_EQ(boxesIn(input).size(), 2u);
}

TEST_F(ChoiceViewTest, RadioViewSelectsTheRecordValue)
{
    Reference<ListEnum> values(new ListEnum({"none", "", "auto"}));
    // The ids are 100, 101 and 102. With 55 no button is checked and the working value is
    // 0xFFFFFFFF; the value with an empty name still gets a button, captioned "unknown".
    unsigned record = 55;  // none of the values
    place(radioView("Mode", &record, values, false));
    view->load();
    vector<CheckBox*> buttons = boxesIn(input);
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_EQ(buttons[1]->getCaption(), string("unknown"));
    for (CheckBox* b : buttons)
        EXPECT_FALSE(b->isChecked());
    EXPECT_EQ(*static_cast<unsigned*>(view->getValue()), 0xFFFFFFFFu);
    record = 102;
    // The same button pointers are used after this second load, which only moves the selection and
    // keeps the buttons.
    view->load();
    EXPECT_TRUE(buttons[2]->isChecked());
    EXPECT_FALSE(view->isModified());
    input->computeSize(0, 0);
    input->layout();
    click(buttons[0]);
    EXPECT_TRUE(buttons[0]->isChecked());
    EXPECT_FALSE(buttons[2]->isChecked());
    EXPECT_TRUE(view->isModified());
    view->store();
    EXPECT_EQ(record, 100u);
    EXPECT_FALSE(view->isModified());
    // Always enabled: a disable never blocks the radio buttons.
    view->disable();
    EXPECT_TRUE(view->isEnabled());
}

TEST_F(ChoiceViewTest, FramedRadioViewIsAWholeRow)
{
    Reference<ListEnum> values(new ListEnum({"none", "auto"}));
    unsigned record = 101;
    place(radioView("Mode", &record, values, true));
    // The frame is returned as the label and the marker takes the input's place, so the buttons
    // must be looked up through label.
    ASSERT_TRUE(isFullRowMarker(input));
    IFramedPane* frame = queryInterface<IFramedPane>(label, iid::FramedPane);
    ASSERT_TRUE(frame);
    frame->setBounds(nullptr, Rect(10, 10, 300, 80), 0);
    view->load();
    // The buttons sit one level down, in the frame's first child, and boxesIn() does not descend.
    IWindow* flow = frame->getChild(nullptr);
    ASSERT_TRUE(flow);
    vector<CheckBox*> buttons = boxesIn(flow);
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_TRUE(buttons[1]->isChecked());
    view->hide();
    EXPECT_FALSE(frame->isVisible());
    view->show();
    EXPECT_TRUE(frame->isVisible());
}

TEST_F(ChoiceViewTest, CheckBoxViewCountsItsStateAndColours)
{
    bool record = true;
    place(checkBoxView("Enabled", &record));
    // The check box carries its own caption, so createLabel() returns null.
    EXPECT_FALSE(label);
    CheckBox* box = queryInterface<CheckBox>(input, iid::CheckRadio);
    ASSERT_TRUE(box);
    view->load();
    EXPECT_TRUE(box->isChecked());
    EXPECT_FALSE(view->isModified());
    top->layout();
    click(box);
    EXPECT_FALSE(box->isChecked());
    EXPECT_TRUE(view->isModified());
    EXPECT_EQ(box->getForeground(), kBlue);
    EXPECT_FALSE(*static_cast<bool*>(view->getValue()));
    // Disabled twice, enabled once: still disabled and grey.
    view->disable();
    view->disable();
    view->enable();
    EXPECT_FALSE(box->isEnabled());
    // Grey takes precedence over blue: the changed value has not been stored at this point.
    EXPECT_EQ(box->getForeground(), Color(SysColor(COLOR_GRAYTEXT)));
    view->store();
    EXPECT_TRUE(record);  // disabled: reloaded, not written
    EXPECT_TRUE(box->isChecked());
    // The second enable balances the second disable, and only then does the box accept clicks
    // again.
    view->enable();
    EXPECT_TRUE(box->isEnabled());
    click(box);
    view->store();
    EXPECT_FALSE(record);
    EXPECT_EQ(box->getForeground(), Color(SysColor(COLOR_WINDOWTEXT)));
}

TEST_F(ChoiceViewTest, CheckDisplayViewOnlyShows)
{
    bool record = true;
    place(checkDisplayView("Running", &record));
    CheckBox* box = queryInterface<CheckBox>(input, iid::CheckRadio);
    ASSERT_TRUE(box);
    view->load();
    EXPECT_TRUE(box->isChecked());
    EXPECT_FALSE(box->isActive());
    top->layout();
    click(box);
    EXPECT_TRUE(box->isChecked());
    // The box still shows the old true, so a store() that wrote the box's state would turn the
    // record back to true.
    record = false;
    view->store();
    EXPECT_FALSE(record);
    // There is no working copy here: getValue() returns the address of the record member itself.
    EXPECT_EQ(view->getValue(), &record);
    EXPECT_TRUE(view->isValid());
    EXPECT_FALSE(view->isModified());
}

}  // namespace
