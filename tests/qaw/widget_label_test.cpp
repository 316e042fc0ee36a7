// Labels, static boxes, value texts, separators and spacers, driven through
// real window messages on a popup host.
#include <gtest/gtest.h>

#include "qaw/gdi/dc.h"
#include "qaw/gdi/dpi.h"
#include "qaw/gdi/resources.h"
#include "qaw/widget/label.h"
#include "qaw/window/loop.h"
#include "qaw/window/menu.h"
#include "tests/qaw/ink.h"
#include "tests/qaw/widget_fixture.h"

namespace {

// Checks what the small text and spacing widgets measure, paint and answer. A typical test creates
// a widget, places it with host(), sends mouse or key messages to the fixture's window and then
// reads the widget's state, the clipboard or a recording listener such as this one. The painting
// tests print the window into a WindowPicture and compare the columns that carry ink with those of
// the same text drawn alone by InkAlone. The DPI and the pressed keys are shared state, so a test
// that changes them sets them back before it ends. Menu answers are chosen before the click that
// opens the menu.
struct Clicks : EventListener {
    int calls = 0;
    IBase* source = nullptr;
    void invoke(IEvent* e) override
    {
        ++calls;
        // The cast holds because the widgets tested here report a click with a WidgetEvent;
        // attached to a source of other events, this listener would misread them.
        source = static_cast<WidgetEvent*>(e)->getSource();
    }
};

// Width of `text` in the widgets' font.
int textWidth(string const& text)
{
    // The screen's DC serves for measuring, so no widget or window has to exist yet.
    Reference<IDC> dc(createScreenDC());
    dc->selectFont(getDefaultGUIFont());
    return dc->getTextSize(text).x;
}

TEST_F(WidgetTest, LabelShortensWhatDoesNotFitAndOffersTheFullTextAsTooltip)
{
    struct {
        char const* text;
        int width;
        bool shortened;
    } cases[] = {
        {"Short", 200, false},
        {"A rather long label that needs far more room", 60, true},
    };
    for (auto const& t : cases) {
        // The label is made afresh for each case and destroyed at the end of the loop, so no
        // earlier label is left on the host under the next one.
        Label* label = createLabel(string(t.text), true);
        host(label, Rect(0, 0, t.width, 20));
        string shown = label->getText();
        Reference<IWindow> tip(label->getTooltipWindow(Point(1, 1)));
        // Shortening and tooltip must go together: a label that fits shows its text unchanged and
        // offers no tooltip window, while at 60 pixels the long text differs from what is shown
        // and a tooltip appears.
        EXPECT_EQ(shown != string(t.text), t.shortened) << t.text;
        EXPECT_EQ(tip.get() != nullptr, t.shortened) << t.text;
        if (tip) {
            auto lines = static_cast<TooltipWindow*>(tip.get())->getLines();
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0], string(t.text));
            EXPECT_EQ(shown.substr(shown.size() - 3), string("..."));
        }
        label->destroy();
    }
}

// The columns of a label's rectangle where the painted picture shows ink.
struct InkColumns {
    // Both stay at -1 when no ink is found. Otherwise both columns are inclusive, so ink in
    // columns 12 to 14 gives 12 and 14, a width of 3.
    int first = -1, last = -1;
};

// Scans the columns from left to right in the picture's own coordinates, leaving out r.right and
// r.bottom. The first inked column sets `first` once, and each inked column moves `last` along, so
// gaps between letters do not matter.
InkColumns inkIn(WindowPicture const& picture, Rect const& r)
{
    InkColumns ink;
    // Any pixel that is not exactly the face colour counts as ink, so the blended edge pixels of
    // smoothed glyphs count too.
    Color face(SysColor(COLOR_BTNFACE));
    for (int x = r.left; x < r.right; ++x)
        for (int y = r.top; y < r.bottom; ++y)
            if (picture.at(x, y) != face) {
                if (ink.first < 0)
                    ink.first = x;
                ink.last = x;
                // One inked pixel settles the column; the rows below it cannot change the result.
                break;
            }
    return ink;
}

// A form label sits right-aligned in front of its field: its text ends at
// its right edge; a left-aligned one starts at its left edge.
TEST_F(WidgetTest, LabelInkSitsAtTheEdgeItIsAlignedTo)
{
    string const text("Address:");
    int width = textWidth(text);
    // Both rectangles are 240 pixels wide and lie one above the other, so neither label's ink can
    // fall into the other's scan.
    Rect left(10, 10, 250, 40), right(10, 50, 250, 80);
    Label* leftLabel = createLabel(text, true);
    Label* rightLabel = createLabel(text, false);
    host(leftLabel, left);
    host(rightLabel, right);
    top->layout();
    WindowPicture picture(top.get(), WindowPicture::Print);
    InkColumns l = inkIn(picture, left), r = inkIn(picture, right);
    // A label that painted nothing would leave -1 here, and the distances computed below would
    // mean nothing.
    ASSERT_GE(l.first, 0);
    ASSERT_GE(r.first, 0);
    // The glyphs' own side bearings, as the text drawn alone shows them,
    // leave a pixel or a few at either end, by font.
    InkAlone alone(text, getDefaultGUIFont()->getHandle());
    EXPECT_EQ(l.first - left.left, alone.first);
    EXPECT_LE(l.last, left.left + width);
    // The last column inside the rectangle is 249, as the right edge is exclusive. If the ink ends
    // at 247, the gap is 2 and pastAdvance() must be -2: the ink stops two pixels short of the
    // advance.
    EXPECT_EQ(right.right - 1 - r.last, -alone.pastAdvance());
    EXPECT_GE(r.first, right.right - width);
    // The same text, the same ink, at the other end.
    EXPECT_EQ(r.last - r.first, l.last - l.first);
    leftLabel->destroy();
    rightLabel->destroy();
}

// Texts whose last character's ink reaches past its advance in the dialog
// font at some DPI ("m" at 72, "K" at 192) or in other fonts (")", "f"):
// a label at its own size shows all of it, left- or right-aligned.
TEST_F(WidgetTest, ALabelShowsTheWholeInkOfItsText)
{
    char const* const texts[] = {
        "not correct (6)", "Logging is off", "No such user: raj", "Queue limit is 10 mm", "Link: OK", "W"};
    Color face = SysColor(COLOR_BTNFACE);
    // Kept to be restored after the loops. The checks in between are EXPECTs, which do not leave
    // the test, so a mismatch still reaches the restoring call.
    int const dpi = getDpi();
    for (int at : {72, 96, 120, 144, 192}) {
        setDpi(at, at);
        for (char const* text : texts) {
            for (bool alignLeft : {true, false}) {
                SCOPED_TRACE((string(text) + " at " + std::to_string(at).c_str() + " DPI, " +
                    (alignLeft ? "left" : "right"))
                                 .c_str());
                Label* label = createLabel(string(text), alignLeft);
                host(label, Rect(Point(7, 5), label->computeSize(0, 0)));
                WindowPicture shown(top, WindowPicture::Print);
                // The font is fetched inside the loop, after setDpi(), so the reference is drawn
                // for the DPI under test. It uses the label's face and text colours, which keeps
                // the two pictures comparable.
                InkAlone alone(text, getDefaultGUIFont()->getHandle(), face, SysColor(COLOR_BTNTEXT));
                EXPECT_EQ(inkIn(shown, label->getBounds(), face), alone.columns);
                EXPECT_EQ(label->getText(), string(text));
                label->destroy();
            }
        }
    }
    setDpi(dpi, dpi);
}

// A box at its own size shows the whole ink of its text inside its frame, as
// the text drawn alone shows it: session names of figures and colons, whose
// glyphs the dialog font draws further apart than it measures them at most
// sizes, and texts whose last character reaches past its advance.
TEST_F(WidgetTest, BoxesShowTheWholeInkOfTheirText)
{
    char const* const texts[] = {"127.0.0.1:42949", "127.0.0.1:44207", "router:8291", "not correct (6)",
        "Queue limit is 10 mm", "Link: OK", "Wireless"};
    Color face = SysColor(COLOR_BTNFACE);
    int const dpi = getDpi();
    for (int at : {72, 96, 120, 144, 192}) {
        setDpi(at, at);
        for (char const* text : texts) {
            SCOPED_TRACE((string(text) + " at " + std::to_string(at).c_str() + " DPI").c_str());
            InkAlone alone(text, getDefaultGUIFont()->getHandle(), face, SysColor(COLOR_BTNTEXT));
            StaticBox* box = createStaticBox(string(text), 0);
            host(box, Rect(Point(7, 5), box->computeSize(0, 0)));
            // Inside the frame's two lines.
            Rect inside = box->getBounds();
            // The frame's lines differ from the face colour and would be taken for ink of the text
            // if they stayed in the scanned rectangle.
            inside.narrow(Insets(1, 1, 2, 2));
            EXPECT_EQ(inkIn(WindowPicture(top, WindowPicture::Print), inside, face), alone.columns);
            EXPECT_EQ(box->getDisplayText(), string(text));
            box->destroy();
            // A value text without bars yet is its text in a frame.
            ValueText* value = createValueText(string(text), 0, 0, 100, {}, {}, {});
            host(value, Rect(Point(7, 5), value->computeSize(0, 0)));
            inside = value->getBounds();
            inside.narrow(Insets(1, 1, 2, 2));
            EXPECT_EQ(inkIn(WindowPicture(top, WindowPicture::Print), inside, face), alone.columns);
            value->destroy();
        }
    }
    setDpi(dpi, dpi);
}

// Measured at one DPI and shown at another (Zoom In), a box takes the room
// its text's ink needs there.
TEST_F(WidgetTest, BoxesMeasureAgainAfterADpiChange)
{
    string const text("127.0.0.1:42949");
    int const dpi = getDpi();
    setDpi(96, 96);
    // Neither widget is placed on a host in this test; the References keep them until it ends.
    Reference<StaticBox> box(createStaticBox(text, 0));
    Reference<ValueText> value(createValueText(text, 0, 0, 100, {}, {}, {}));
    Point boxAt96 = box->computeSize(0, 0), valueAt96 = value->computeSize(0, 0);
    setDpi(144, 96);
    // With no host to pass the change on, each widget is told directly. This comes after setDpi(),
    // so that what it measures anew is measured at the new DPI.
    box->dpiChanged();
    value->dpiChanged();
    InkAlone alone(text, getDefaultGUIFont()->getHandle());
    EXPECT_GT(box->computeSize(0, 0).x, boxAt96.x);
    // `last` counts from zero, so last + 1 is the number of columns up to the end of the ink, and
    // 6 more pixels are required beside it. With the last ink in column 120 the width must be at
    // least 127.
    EXPECT_GE(value->computeSize(0, 0).x, alone.last + 1 + 6);
    EXPECT_GT(value->computeSize(0, 0).y, valueAt96.y);
    setDpi(dpi, dpi);
}

TEST_F(WidgetTest, LabelAndBoxesMeasureAnEmptyTextAsOneLine)
{
    Reference<Label> empty(createLabel(string(), true));
    Reference<Label> x(createLabel(string("X"), true));
    // Equal in both directions: an empty label keeps the height of a line and the width of one "X"
    // instead of collapsing to nothing.
    EXPECT_EQ(empty->computeSize(0, 0), x->computeSize(0, 0));
    EXPECT_EQ(x->computeSize(0, 0).x, textWidth(string("X")) + 1);
    Reference<StaticBox> box(createStaticBox(string(), 0));
    Reference<StaticBox> wide(createStaticBox(string("anything"), 4));
    Insets in = textBoxInsets();
    EXPECT_EQ(box->computeSize(0, 0).x, textWidth(string("X")) + in.left + in.right);
    // The second argument given at creation asks for a width in "W"s. If a "W" is 11 pixels wide,
    // 4 of them make 44, and the insets are added on top.
    EXPECT_EQ(wide->computeSize(0, 0).x, 4 * textWidth(string("W")) + in.left + in.right);
    // A wider offer is taken.
    EXPECT_EQ(wide->computeSize(500, 0).x, 500);
}

TEST_F(WidgetTest, StaticBoxDragAcrossTheEllipsisCopiesTheWholeRest)
{
    string text("0123456789 abcdefghijklmnopqrstuvwxyz");
    StaticBox* box = createStaticBox(text, 0);
    host(box, Rect(0, 0, 90, 24));
    // What the box shows and what it holds are two strings once the text is cut, and the selection
    // indexes below count in the shown one.
    string shown = box->getDisplayText();
    ASSERT_NE(shown, text);
    Insets in = textBoxInsets();
    // From the left edge of the text into the middle of the ellipsis.
    int dots = in.left + textWidth(shown.substr(0, shown.size() - 1));
    press(WM_LBUTTONDOWN, in.left, 10);
    press(WM_MOUSEMOVE, dots, 10);
    press(WM_LBUTTONUP, dots, 10);
    EXPECT_EQ(box->getSelStart(), 0u);
    // The drag ends after the second dot, yet the third is selected too, because the ellipsis is
    // taken as a whole. If the box shows 13 characters, the pointer stands after the 12th and the
    // end is still 13.
    EXPECT_EQ(box->getSelEnd(), shown.size());
    // A known text on the clipboard tells a copy that happened from one that did not.
    setClipboard("sentinel");
    // The answer is set before the button goes up, because the release is what opens the menu. In
    // these tests 1 picks the copy of the selection, 2 "Copy All", and 0 dismisses the menu.
    chooseMenu(1);
    press(WM_RBUTTONUP, 30, 10);
    // The selected ellipsis stands for everything it hides, so all 37 characters are copied and no
    // dots.
    EXPECT_EQ(clipboard(), text);
    // Copying from the menu also clears the selection.
    EXPECT_EQ(box->getSelStart(), box->getSelEnd());
}

TEST_F(WidgetTest, StaticBoxCopyTakesThePartSelected)
{
    StaticBox* box = createStaticBox(string("192.168.88.1"), 0);
    host(box, Rect(0, 0, 200, 24));
    box->setSelection(4, 7);
    setClipboard("sentinel");
    chooseMenu(1);
    press(WM_RBUTTONUP, 30, 10);
    EXPECT_EQ(clipboard(), string("168"));
    // Dismissing the menu copies nothing.
    box->setSelection(0, 3);
    setClipboard("sentinel");
    chooseMenu(0);
    press(WM_RBUTTONUP, 30, 10);
    EXPECT_EQ(clipboard(), string("sentinel"));
    // Dismissing the menu leaves the selection in place, unlike a copy from it.
    EXPECT_EQ(box->getSelEnd(), 3u);
    // "Copy All" takes everything.
    chooseMenu(2);
    press(WM_RBUTTONUP, 30, 10);
    EXPECT_EQ(clipboard(), string("192.168.88.1"));
}

TEST_F(WidgetTest, StaticBoxCopyIsOfferedOnlyWithASelection)
{
    StaticBox* box = createStaticBox(string("text"), 0);
    host(box, Rect(0, 0, 200, 24));
    chooseMenu(0);
    press(WM_RBUTTONUP, 30, 10);
    ASSERT_EQ(menuStates().size(), 2u);
    // The first entry copies the selection and is grey while there is none; the second copies
    // everything and stays enabled.
    EXPECT_TRUE(menuStates()[0] & MFS_GRAYED);
    EXPECT_FALSE(menuStates()[1] & MFS_GRAYED);
    box->setSelection(0, 2);
    press(WM_RBUTTONUP, 30, 10);
    EXPECT_FALSE(menuStates()[0] & MFS_GRAYED);
}

TEST_F(WidgetTest, StaticBoxDoubleClickSelectsAllAndCopies)
{
    StaticBox* box = createStaticBox(string("uplink"), 0);
    host(box, Rect(0, 0, 200, 24));
    setClipboard("sentinel");
    // The double click alone is enough: it selects all 6 characters and copies them without the
    // menu.
    press(WM_LBUTTONDBLCLK, 20, 10);
    EXPECT_EQ(box->getSelStart(), 0u);
    EXPECT_EQ(box->getSelEnd(), 6u);
    EXPECT_EQ(clipboard(), string("uplink"));
}

TEST_F(WidgetTest, StaticBoxWithAClickListenerNeverSelects)
{
    StaticBox* box = createStaticBox(string("click me"), 0);
    Reference<Clicks> clicks(new Clicks);
    box->setClickListener(clicks);
    host(box, Rect(0, 0, 200, 24));
    press(WM_LBUTTONDOWN, 10, 10);
    // The pointer moves 140 pixels with the button down, which would select text in a box without
    // a listener. Here it must still count as a single click.
    press(WM_MOUSEMOVE, 150, 10);
    press(WM_LBUTTONUP, 150, 10);
    EXPECT_EQ(clicks->calls, 1);
    // The recorded source is an IBase pointer, so the box is converted to the same base before the
    // addresses are compared.
    EXPECT_EQ(clicks->source, static_cast<IBase*>(box));
    EXPECT_EQ(box->getSelStart(), box->getSelEnd());
    // A box that acts as a click target does not take the focus, while a plain one does, as
    // StaticBoxKeys relies on.
    EXPECT_FALSE(box->hasFocus());
}

TEST_F(WidgetTest, StaticBoxKeys)
{
    struct {
        int key;
        bool copies;
        bool selectsAll;
    } cases[] = {
        {'C', true, false},
        {VK_INSERT, true, false},
        {'A', false, true},
    };
    for (auto const& t : cases) {
        StaticBox* box = createStaticBox(string("abcdef"), 0);
        host(box, Rect(0, 0, 200, 24));
        press(WM_LBUTTONDOWN, 5, 10);  // takes the focus
        press(WM_LBUTTONUP, 5, 10);
        ASSERT_TRUE(box->hasFocus());
        // Set after the click, since the click itself may change the selection.
        box->setSelection(1, 3);
        setClipboard("sentinel");
        // The second flag holds Ctrl down for the key message. It is released right after, so the
        // next case's clicks are not taken as Ctrl clicks.
        setKeys(false, true);
        // The key goes to the host window, which hands it to the widget that has the focus; hence
        // the check for focus above.
        top->sendMessage(WM_KEYDOWN, t.key, 0);
        setKeys(false, false);
        EXPECT_EQ(clipboard(), t.copies ? string("bc") : string("sentinel")) << t.key;
        // Copying by key keeps the two selected characters selected, unlike the menu's copy.
        // Ctrl+A extends the selection to all 6 and leaves the clipboard alone.
        EXPECT_EQ(box->getSelEnd() - box->getSelStart(), t.selectsAll ? 6u : 2u) << t.key;
        box->destroy();
    }
}

TEST_F(WidgetTest, StaticBoxPassesOtherKeysAndCharactersOnAndBecomesATabStop)
{
    StaticBox* box = createStaticBox(string("abc"), 0);
    EXPECT_FALSE(box->hasTabStop());
    Reference<MsgLog> keys(new MsgLog), chars(new MsgLog);
    box->setKeyListener(keys);
    // Setting a key listener is what turns the box into a tab stop; the same box was none three
    // lines earlier.
    EXPECT_TRUE(box->hasTabStop());
    box->setCharListener(chars);
    host(box, Rect(0, 0, 200, 24));
    box->requestFocus();
    top->sendMessage(WM_KEYDOWN, VK_F2, 0x3C0001);
    top->sendMessage(WM_CHAR, 'q', 0x100001);
    ASSERT_EQ(keys->msgs.size(), 1u);
    EXPECT_EQ(keys->msgs[0], static_cast<WPARAM>(VK_F2));
    // The listener also gets the message's lParam, unchanged.
    EXPECT_EQ(keys->params[0], 0x3C0001);
    ASSERT_EQ(chars->msgs.size(), 1u);
    EXPECT_EQ(chars->msgs[0], static_cast<WPARAM>('q'));
}

TEST_F(WidgetTest, StaticBoxSetTextKeepsOrClampsTheSelection)
{
    StaticBox* box = createStaticBox(string("abcdefgh"), 0);
    host(box, Rect(0, 0, 200, 24));
    box->setSelection(2, 7);
    // Setting the same text again must not disturb a selection the user has made, as happens when
    // a value is refreshed.
    box->setText(string("abcdefgh"));
    EXPECT_EQ(box->getSelStart(), 2u);
    EXPECT_EQ(box->getSelEnd(), 7u);
    box->setText(string("abc"));
    EXPECT_EQ(box->getSelStart(), 2u);
    // The end moves from 7 to the new length 3, while the start at 2 still lies within the text
    // and stays.
    EXPECT_EQ(box->getSelEnd(), 3u);
    EXPECT_EQ(box->getText(), string("abc"));
}

TEST_F(WidgetTest, StaticBoxTooltipJoinsTheHiddenTextAndTheProvidersLine)
{
    struct Provider : ITooltipProvider {
        string line;
        string getTooltipText() override { return line; }
    };
    struct {
        int width;
        char const* extra;
        // An empty list means that no tooltip window is made at all, not that an empty one
        // appears.
        vector<string> lines;
    } cases[] = {
        {300, "", {}},
        {300, "from provider", {string("from provider")}},
        {60, "", {string("a text far too long for the box")}},
        {60, "more", {string("a text far too long for the box"), string("more")}},
    };
    for (auto const& t : cases) {
        StaticBox* box = createStaticBox(string("a text far too long for the box"), 0);
        Reference<Provider> provider(new Provider);
        provider->line = string(t.extra);
        box->setTooltipProvider(provider);
        host(box, Rect(0, 0, t.width, 24));
        Reference<IWindow> tip(box->getTooltipWindow(Point(1, 1)));
        if (t.lines.empty()) {
            EXPECT_FALSE(tip);
        } else {
            ASSERT_TRUE(tip);
            // The order counts: the box's own hidden text comes first and the provider's line
            // follows it.
            EXPECT_EQ(static_cast<TooltipWindow*>(tip.get())->getLines(), t.lines);
        }
        box->destroy();
    }
}

TEST_F(WidgetTest, LinkLabelReportsAClickOnRelease)
{
    LinkLabel* link = new LinkLabel(string("open"));
    Reference<Clicks> clicks(new Clicks);
    link->setListener(clicks);
    host(link, Rect(0, 0, 100, 20));
    press(WM_LBUTTONDOWN, 5, 5);
    EXPECT_TRUE(link->isPressed());
    // The press alone changes only the pressed state; the listener runs on release.
    EXPECT_EQ(clicks->calls, 0);
    press(WM_LBUTTONUP, 5, 5);
    EXPECT_FALSE(link->isPressed());
    EXPECT_EQ(clicks->calls, 1);
    EXPECT_NE(link->getCursor(Point(5, 5)), nullptr);
}

TEST_F(WidgetTest, ValueTextKeepsTheHundredNewestAndGuardsItsBarHeight)
{
    Reference<ValueText> v(
        createValueText(string("x"), 0, 10, 100, {50, 90}, {string("low"), string("mid")}, {}));
    // Samples 0 to 129 are 130 values, of which the oldest 30 are dropped. The history runs from
    // oldest to newest, so index 0 holds 30 and index 99 holds 129.
    for (int i = 0; i < 130; ++i)
        v->addSample(i);
    ASSERT_EQ(v->getHistory().size(), 100u);
    EXPECT_EQ(v->getHistory()[0], 30);
    EXPECT_EQ(v->getHistory()[99], 129);
    // value + offset, clamped to [0, maximum], scaled, at least one pixel.
    struct {
        int value;
        int height;
    } bars[] = {{-10, 1}, {-50, 1}, {40, 10}, {90, 20}, {500, 20}};
    // The offset is 10 and the maximum 100. A value of 40 becomes 50, half of the 20 pixels, so
    // 10; -50 becomes -40, is clamped to 0 and still gets one pixel; 500 is clamped to 100 and
    // fills all 20.
    for (auto const& b : bars)
        EXPECT_EQ(v->barHeight(b.value, 20), b.height) << b.value;
    // A maximum of 0 gives no scale to divide by; the bar then takes the full height.
    Reference<ValueText> zero(createValueText(string("x"), 0, 0, 0, {}, {}, {}));
    EXPECT_EQ(zero->barHeight(5, 20), 20);
    // The level names follow the newest value plus the offset.
    v->addValue(30);
    // 30 plus the offset 10 is 40, below the first limit of 50, hence "low". Later 45 gives 55,
    // between 50 and 90, hence "mid".
    Reference<IWindow> tip(v->getTooltipWindow(Point()));
    EXPECT_EQ(static_cast<TooltipWindow*>(tip.get())->getLines()[0], string("x (low)"));
    v->addValue(45);
    tip = v->getTooltipWindow(Point());
    EXPECT_EQ(static_cast<TooltipWindow*>(tip.get())->getLines()[0], string("x (mid)"));
    // 85 plus 10 is 95, past the last limit. Two limits make three levels but only two names were
    // given, so the name comes out empty and the parentheses stay.
    v->addValue(85);
    tip = v->getTooltipWindow(Point());
    EXPECT_EQ(static_cast<TooltipWindow*>(tip.get())->getLines()[0], string("x ()"));
}

TEST_F(WidgetTest, ValueTextDrawsBarsInTheColourOfTheirLevel)
{
    Color low(0, 200, 0), high(200, 0, 0);
    ValueText* v =
        createValueText(string("v"), 0, 0, 100, {50}, {string("low"), string("high")}, {low, high});
    host(v, Rect(0, 0, 120, 30));
    // Added first, so its bar is pushed to the left by the next value. It lies above the limit of
    // 50 and takes the second colour; the 10 added after it takes the first.
    v->addValue(100);
    v->addValue(10);
    // The first point lies in the newest bar at the right end, the second in the bar before it. If
    // emToPixels(0.3f) is 3, they are at x = 115 and 111. Both are near the bottom, because the
    // bar for 10 is only a tenth of the full height.
    vector<Color> px =
        pixels({Point(120 - 3 - emToPixels(0.3f) + 1, 24), Point(120 - 3 - emToPixels(0.3f) - 3, 24)});
    EXPECT_EQ(px[0], low);
    EXPECT_EQ(px[1], high);
}

TEST_F(WidgetTest, SeparatorAndSpacerSizes)
{
    // The separator's thickness follows the font size: if emToPixels(0.1f) is 1, it is 4 pixels.
    int t = 2 * (emToPixels(0.1f) + 1);
    struct {
        IWindow* w;
        // An offer of -1 means that no size is given, and the result is then 0 in that direction.
        // A separator takes the offer only along its length and ignores it across, so 50 still
        // yields t; a spacer takes both.
        Point offer;
        Point size;
    } cases[] = {
        {createSeparator(true), Point(-1, 30), Point(t, 30)},
        {createSeparator(true), Point(50, -1), Point(t, 0)},
        {createSeparator(false), Point(70, 9), Point(70, t)},
        {createSeparator(false), Point(-1, 9), Point(0, t)},
        {createSpacer(), Point(-1, 5), Point(0, 5)},
        {createSpacer(), Point(8, -1), Point(8, 0)},
    };
    for (auto const& c : cases) {
        // Takes hold of the widget made in the table, so it is released at the end of its turn.
        Reference<IWindow> hold(c.w);
        EXPECT_EQ(c.w->computeSize(c.offer.x, c.offer.y), c.size);
    }
}

TEST_F(WidgetTest, LabelsAnswerTheStaticFace)
{
    Reference<Label> label(createLabel(string("a"), true));
    IStatic* face = queryInterface<IStatic>(label.get(), iid::Static);
    ASSERT_TRUE(face);
    face->setText(string("changed"));
    // The text set through the interface is read back from the label, which shows that both are
    // the same object.
    EXPECT_EQ(label->getFullText(), string("changed"));
    Reference<StaticBox> box(createStaticBox(string("a"), 0));
    ASSERT_TRUE(queryInterface<IStatic>(box.get(), iid::Static));
    Reference<IWindow> sep(createSeparator(false));
    // A separator has no text to set, so asking it for this interface must yield null.
    EXPECT_FALSE(sep->cast(iid::Static));
}

}  // namespace
