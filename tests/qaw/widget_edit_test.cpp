// The toolkit's own one-line text edit, driven through real window messages
// on a popup host: typing, keys, mouse, clipboard, focus and painting.
#include <gtest/gtest.h>

#include "qaw/gdi/dc.h"
#include "qaw/gdi/dpi.h"
#include "qaw/gdi/resources.h"
#include "qaw/widget/ipedit.h"
#include "qaw/widget/nativeedit.h"
#include "qaw/window/focus.h"
#include "qaw/window/tooltip.h"
#include "qaw/widget/textedit.h"
#include "tests/qaw/widget_fixture.h"

namespace {

struct Count : EventListener {
    int calls = 0;
    void invoke(IEvent*) override { ++calls; }
};

// Width of `text` in the edits' default font.
int textWidth(string const& text)
{
    Reference<IDC> dc(createScreenDC());
    dc->selectFont(getDefaultGUIFont());
    return dc->getTextSize(text).x;
}

struct EditTest : WidgetTest {
    TextEdit* edit = nullptr;
    Reference<Count> changes = new Count;

    void make(char const* text, int width = 200)
    {
        edit = static_cast<TextEdit*>(createTextEdit(false, false));
        host(edit, Rect(0, 0, width, 24));
        edit->setText(string(text));
        edit->addChangeListener(changes);
    }
    void type(char const* s)
    {
        for (; *s; ++s)
            top->sendMessage(WM_CHAR, static_cast<unsigned char>(*s), 1);
    }
    void key(int vk, bool shift = false, bool ctrl = false)
    {
        setKeys(shift, ctrl);
        top->sendMessage(WM_KEYDOWN, vk, 1);
        top->sendMessage(WM_KEYUP, vk, 0xC0000001);
        setKeys(false, false);
    }
    void ctrlChar(char c) { top->sendMessage(WM_CHAR, static_cast<WPARAM>(c), 1); }
    void clickAt(int x)
    {
        press(WM_LBUTTONDOWN, x, 10);
        press(WM_LBUTTONUP, x, 10);
    }
    struct Sel {
        int start, end, caret;
        bool operator==(Sel const& o) const { return start == o.start && end == o.end && caret == o.caret; }
    };
    Sel sel()
    {
        Sel s;
        edit->getSelection(s.start, s.end);
        s.caret = edit->getCaret();
        return s;
    }
    void TearDown() override
    {
        setKeys(false, false);
        WidgetTest::TearDown();
    }
};

std::ostream& operator<<(std::ostream& o, EditTest::Sel const& s)
{
    return o << "(" << s.start << ", " << s.end << ", caret " << s.caret << ")";
}

TEST_F(EditTest, AnswersTheTextEditAndStaticInterfaces)
{
    make("x");
    EXPECT_EQ(edit->cast(iid::TextEdit), static_cast<ITextEdit*>(edit));
    EXPECT_NE(edit->cast(iid::Static), nullptr);
    EXPECT_TRUE(edit->hasTabStop());
}

TEST_F(EditTest, FocusFromTheKeyboardSelectsAllAndAClickPlacesTheCaretAtTheNearestBoundary)
{
    make("abcdef");
    Insets in = textBoxInsets();
    edit->requestFocus();
    EXPECT_EQ(sel(), (Sel {0, 6, 6}));
    // Away and back by a click: the nearest boundary, nothing selected.
    Reference<TextEdit> other(static_cast<TextEdit*>(createTextEdit(false, false)));
    host(other, Rect(0, 30, 100, 54));
    other->requestFocus();
    EXPECT_EQ(sel(), (Sel {0, 0, -1}));
    int a = textWidth(string("a"));
    int ab = textWidth(string("ab"));
    int b = ab - a;
    struct {
        int x;
        int expected;
    } clicks[] = {
        {in.left, 0},
        {in.left + a + b / 2 - 1, 1},
        {in.left + a + b / 2 + 1, 2},
        {190, 6},
    };
    for (auto const& c : clicks) {
        clickAt(c.x);
        EXPECT_EQ(sel(), (Sel {c.expected, c.expected, c.expected})) << c.x;
        EXPECT_TRUE(edit->hasFocus());
    }
}

TEST_F(EditTest, TabbingInSelectsAllAgainAfterAClick)
{
    make("10.0.0.1");
    Reference<TextEdit> other(static_cast<TextEdit*>(createTextEdit(false, false)));
    host(other, Rect(0, 30, 100, 54));
    clickAt(textBoxInsets().left);
    EXPECT_EQ(sel(), (Sel {0, 0, 0}));
    other->requestFocus();
    MSG msg = {};
    msg.hwnd = top->getHandle();
    msg.message = WM_KEYDOWN;
    msg.wParam = VK_TAB;
    setKeys(true, false);
    EXPECT_TRUE(dialogKeyFilter(&msg));
    setKeys(false, false);
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_EQ(sel(), (Sel {0, 8, 8}));
}

TEST_F(EditTest, MeasuredEditsGrowWithTheDpi)
{
    Reference<IWindow> edits[] = {
        Reference<IWindow>(createTextEdit(false, false)),
        Reference<IWindow>(createTextEdit(true, false)),
        Reference<IWindow>(createIPAddressEdit()),
    };
    vector<Point> before;
    for (auto& e : edits)
        before.push_back(e->computeSize(0, 0));
    int dpi = getDpi();
    setDpi(dpi * 3 / 2, dpi);
    for (size_t i = 0; i < 3; ++i) {
        edits[i]->doDpiChange();
        Point after = edits[i]->computeSize(0, 0);
        EXPECT_GT(after.x, before[i].x) << i;
        EXPECT_GT(after.y, before[i].y) << i;
    }
    setDpi(dpi, dpi);
    for (size_t i = 0; i < 3; ++i) {
        edits[i]->doDpiChange();
        EXPECT_EQ(edits[i]->computeSize(0, 0), before[i]) << i;
    }
}

TEST_F(EditTest, KeysMoveTheCaretAndShiftExtendsTheSelection)
{
    make("one two  three");
    edit->requestFocus();
    struct {
        int vk;
        bool shift, ctrl;
        Sel expected;
    } steps[] = {
        {VK_HOME, false, false, {0, 0, 0}},
        {VK_LEFT, false, false, {0, 0, 0}},
        {VK_RIGHT, false, false, {1, 1, 1}},
        {VK_RIGHT, true, false, {1, 2, 2}},
        {VK_END, true, false, {1, 14, 14}},
        {VK_LEFT, false, false, {13, 13, 13}},
        {VK_LEFT, true, false, {13, 12, 12}},
        {VK_RIGHT, false, true, {14, 14, 14}},
        {VK_LEFT, false, true, {9, 9, 9}},
        {VK_LEFT, true, true, {9, 4, 4}},
        {VK_LEFT, false, true, {0, 0, 0}},
        {VK_RIGHT, false, true, {4, 4, 4}},
        {VK_END, false, false, {14, 14, 14}},
        {VK_RIGHT, false, false, {14, 14, 14}},
        {'A', false, true, {0, 14, 14}},
    };
    int i = 0;
    for (auto const& s : steps) {
        key(s.vk, s.shift, s.ctrl);
        EXPECT_EQ(sel(), s.expected) << "step " << i;
        ++i;
    }
    EXPECT_EQ(changes->calls, 0);
}

TEST_F(EditTest, TypingReplacesTheSelectionAndEditsAtTheCaret)
{
    make("router");
    edit->requestFocus();
    type("gw");
    EXPECT_EQ(edit->getText(), string("gw"));
    key(VK_LEFT);
    type("a");
    EXPECT_EQ(edit->getText(), string("gaw"));
    ctrlChar(8);
    EXPECT_EQ(edit->getText(), string("gw"));
    key(VK_DELETE);
    EXPECT_EQ(edit->getText(), string("g"));
    key(VK_DELETE);
    key(VK_HOME);
    ctrlChar(8);
    EXPECT_EQ(edit->getText(), string("g"));
    // Tab, Enter and Escape are not text.
    type("\t\r\x1b");
    EXPECT_EQ(edit->getText(), string("g"));
    EXPECT_EQ(changes->calls, 5);
}

TEST_F(EditTest, TypingStopsAt4096CharactersWhilePastingDoesNot)
{
    make("");
    edit->setText(string(4095, 'x'));
    edit->requestFocus();
    key(VK_END);
    type("ab");
    EXPECT_EQ(edit->getText().size(), 4096u);
    EXPECT_EQ(edit->getText().substr(4094), string("xa"));
    setClipboard("pasted");
    ctrlChar(22);
    EXPECT_EQ(edit->getText().size(), 4102u);
    EXPECT_EQ(edit->getText().substr(4096), string("pasted"));
}

TEST_F(EditTest, PastingDropsLineBreaksAndControlCharacters)
{
    struct {
        char const* clip;
        char const* expected;
    } cases[] = {
        {"one\r\ntwo\nthree", "onetwothree"},
        {"a\tb\x01\x1f"
         "c",
            "abc"},
        {"\xe9t\xe9 ok", "\xe9t\xe9 ok"},
        {"\r\n", ""},
    };
    make("");
    edit->requestFocus();
    for (auto const& c : cases) {
        edit->setText(string());
        setClipboard(c.clip);
        key(VK_INSERT, true);
        EXPECT_EQ(edit->getText(), string(c.expected)) << c.clip;
    }
}

TEST_F(EditTest, ClipboardKeysAndTheirSelections)
{
    make("192.168.88.1");
    edit->requestFocus();
    edit->setSelection(4, 7);
    setClipboard("sentinel");
    ctrlChar(3);
    EXPECT_EQ(clipboard(), string("168"));
    setClipboard("sentinel");
    key(VK_INSERT, false, true);
    EXPECT_EQ(clipboard(), string("168"));
    ctrlChar(24);
    EXPECT_EQ(clipboard(), string("168"));
    EXPECT_EQ(edit->getText(), string("192..88.1"));
    EXPECT_EQ(sel(), (Sel {4, 4, 4}));
    setClipboard("10");
    ctrlChar(22);
    EXPECT_EQ(edit->getText(), string("192.10.88.1"));
    edit->setSelection(0, 4);
    key(VK_DELETE, true);
    EXPECT_EQ(clipboard(), string("192."));
    EXPECT_EQ(edit->getText(), string("10.88.1"));
    // A selection made backwards copies the same characters.
    edit->setSelection(5, 2);
    ctrlChar(3);
    EXPECT_EQ(clipboard(), string(".88"));
}

TEST_F(EditTest, APasswordEditNeverPutsItsTextOnTheClipboard)
{
    make("secret");
    edit->setPasswordChar('*');
    edit->requestFocus();
    struct {
        char const* how;
        void (*act)(EditTest*);
    } ways[] = {
        {"Ctrl+C", [](EditTest* t) { t->ctrlChar(3); }},
        {"Ctrl+Insert", [](EditTest* t) { t->key(VK_INSERT, false, true); }},
        {"Ctrl+X", [](EditTest* t) { t->ctrlChar(24); }},
        {"Shift+Delete", [](EditTest* t) { t->key(VK_DELETE, true); }},
        {"copy()", [](EditTest* t) { t->edit->copy(); }},
        {"menu Copy",
            [](EditTest* t) {
                t->chooseMenu(kEditCopy);
                t->press(WM_RBUTTONUP, 20, 10);
            }},
        {"menu Cut",
            [](EditTest* t) {
                t->chooseMenu(kEditCut);
                t->press(WM_RBUTTONUP, 20, 10);
            }},
    };
    for (auto const& w : ways) {
        edit->setText(string("secret"));
        edit->setSelection(0, -1);
        setClipboard("sentinel");
        w.act(this);
        EXPECT_EQ(clipboard(), string("sentinel")) << w.how;
    }
    // The menu offers neither; Cut by key still removes the selection.
    ASSERT_EQ(menuStates().size(), 6u);
    EXPECT_TRUE(menuStates()[0] & MFS_GRAYED);
    EXPECT_TRUE(menuStates()[1] & MFS_GRAYED);
    EXPECT_FALSE(menuStates()[2] & MFS_GRAYED);
    edit->setText(string("secret"));
    edit->setSelection(0, 3);
    ctrlChar(24);
    EXPECT_EQ(edit->getText(), string("ret"));
    // The text is drawn as the password character.
    edit->setSelection(-1, -1);
    EXPECT_EQ(edit->caretX(), textBoxInsets().left + textWidth(string("***")));
}

TEST_F(EditTest, ContextMenuStatesAndCommands)
{
    make("uplink");
    chooseMenu(0);
    press(WM_RBUTTONUP, 20, 10);
    vector<string> texts = itemTexts;
    ASSERT_EQ(texts.size(), 6u);
    EXPECT_EQ(texts[0], string("Cut"));
    EXPECT_EQ(texts[5], string("Select All"));
    bool withoutSelection[] = {true, true, false, true};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ((menuStates()[i] & MFS_GRAYED) != 0, withoutSelection[i]) << i;
    EXPECT_EQ(edit->getText(), string("uplink"));
    chooseMenu(kEditSelectAll);
    press(WM_RBUTTONUP, 20, 10);
    EXPECT_EQ(sel().start, 0);
    EXPECT_EQ(sel().end, 6);
    chooseMenu(0);
    press(WM_RBUTTONUP, 20, 10);
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(menuStates()[i] & MFS_GRAYED) << i;
    edit->setSelection(2, 4);
    chooseMenu(kEditDelete);
    press(WM_RBUTTONUP, 20, 10);
    EXPECT_EQ(edit->getText(), string("upnk"));
    // Without the focus there is no caret: the paste goes to the end.
    setClipboard("li");
    chooseMenu(kEditPaste);
    press(WM_RBUTTONUP, 20, 10);
    EXPECT_EQ(edit->getText(), string("upnkli"));
    EXPECT_EQ(changes->calls, 2);
}

TEST_F(EditTest, AReadOnlyEditSelectsAndCopiesButDoesNotChange)
{
    make("fixed");
    edit->setEditable(false);
    edit->requestFocus();
    key(VK_END);
    type("x");
    ctrlChar(8);
    key(VK_HOME);
    key(VK_DELETE);
    setClipboard("other");
    ctrlChar(22);
    edit->setSelection(1, 3);
    ctrlChar(24);
    EXPECT_EQ(edit->getText(), string("fixed"));
    EXPECT_EQ(changes->calls, 0);
    EXPECT_EQ(clipboard(), string("ix"));
    chooseMenu(0);
    press(WM_RBUTTONUP, 20, 10);
    bool grayed[] = {true, false, true, true};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ((menuStates()[i] & MFS_GRAYED) != 0, grayed[i]) << i;
}

TEST_F(EditTest, BackgroundFollowsTheEditableAndEnabledStates)
{
    make("");
    Color window = SysColor(COLOR_WINDOW);
    Color face = SysColor(COLOR_BTNFACE);
    ASSERT_NE(window, face);
    Point inside(100, 12);
    EXPECT_EQ(pixels({inside})[0], window);
    edit->setEditable(false);
    EXPECT_EQ(pixels({inside})[0], face);
    edit->setEditable(true);
    edit->setEnabled(false);
    EXPECT_EQ(pixels({inside})[0], face);
}

TEST_F(EditTest, TheSelectionIsPaintedWhereItsCharactersAre)
{
    Color highlight = SysColor(COLOR_HIGHLIGHT);
    // Inside the highlight band, above the glyphs.
    int const kBand = 3;
    make("abcdefgh");
    edit->requestFocus();
    edit->setSelection(2, 4);
    int x0 = textBoxInsets().left + textWidth(string("ab"));
    int x1 = textBoxInsets().left + textWidth(string("abcd"));
    vector<Color> seen =
        pixels({Point(x0 - 3, kBand), Point(x0 + 1, kBand), Point(x1 - 1, kBand), Point(x1 + 2, kBand)});
    EXPECT_NE(seen[0], highlight);
    EXPECT_EQ(seen[1], highlight);
    EXPECT_EQ(seen[2], highlight);
    EXPECT_NE(seen[3], highlight);
    // Scrolled: the highlight follows the characters, not their index.
    string text;
    for (int i = 0; i < 60; ++i)
        text += static_cast<char>('a' + i % 26);
    edit->setText(text);
    key(VK_END);
    ASSERT_GT(edit->getFirstVisible(), 0u);
    edit->setSelection(60, 57);
    int x = edit->caretX();
    seen = pixels({Point(x - 3, kBand), Point(x + 1, kBand)});
    EXPECT_NE(seen[0], highlight);
    EXPECT_EQ(seen[1], highlight);
}

TEST_F(EditTest, TheCueTextShowsOnlyWhileTheTextIsEmpty)
{
    make("");
    edit->setCueText(string("Search"));
    Color window = SysColor(COLOR_WINDOW);
    auto inked = [&]() {
        vector<Point> points;
        int top = 4;
        for (int x = 4; x < 60; ++x)
            for (int y = top; y < 20; ++y)
                points.push_back(Point(x, y));
        int n = 0;
        for (Color const& c : pixels(points))
            n += c != window;
        return n;
    };
    EXPECT_GT(inked(), 0);
    edit->setText(string(" "));
    EXPECT_EQ(inked(), 0);
}

TEST_F(EditTest, SetTextDoesNotNotifyAndSelectsAllOnlyWhenAllWasSelected)
{
    make("first");
    edit->setText(string("second"));
    EXPECT_EQ(sel(), (Sel {0, 0, -1}));
    edit->requestFocus();
    EXPECT_EQ(sel(), (Sel {0, 6, 6}));
    edit->setText(string("third!!"));
    EXPECT_EQ(sel(), (Sel {0, 7, 7}));
    edit->setSelection(1, 3);
    edit->setText(string("fourth"));
    EXPECT_EQ(sel(), (Sel {1, 3, 3}));
    edit->setText(string("fourth"));
    EXPECT_EQ(sel(), (Sel {1, 3, 3}));
    EXPECT_EQ(changes->calls, 0);
    type("x");
    EXPECT_EQ(changes->calls, 1);
}

TEST_F(EditTest, SelectionIndicesAreBoundedByTheText)
{
    make("abcde");
    struct {
        int start, end;
        int wantStart, wantEnd;
    } cases[] = {
        {1, 3, 1, 3},
        {-1, -1, 5, 5},
        {0, -1, 0, 5},
        {4, 1000, 4, 5},
        {-7, 2, 5, 2},
        {0x7fffffff, 0, 5, 0},
    };
    for (auto const& c : cases) {
        edit->setSelection(c.start, c.end);
        int s, e;
        edit->getSelection(s, e);
        EXPECT_EQ(s, c.wantStart) << c.start << "," << c.end;
        EXPECT_EQ(e, c.wantEnd) << c.start << "," << c.end;
        // Every operation on that selection stays inside the text.
        edit->copy();
    }
    edit->requestFocus();
    edit->setSelection(-7, 2);
    ctrlChar(8);
    EXPECT_EQ(edit->getText(), string("ab"));
}

TEST_F(EditTest, LongTextScrollsToKeepTheCaretAndFiveNeighboursInView)
{
    string text;
    for (int i = 0; i < 40; ++i)
        text += static_cast<char>('a' + i % 26);
    make("", 100);
    edit->setText(text);
    edit->requestFocus();
    key(VK_HOME);
    EXPECT_EQ(edit->getFirstVisible(), 0u);
    key(VK_END);
    unsigned first = edit->getFirstVisible();
    ASSERT_GT(first, 0u);
    // From the first visible character to the end fits in the width less 8
    // pixels; one more character would not.
    EXPECT_LE(textWidth(text.substr(first)), 100 - 8);
    EXPECT_GT(textWidth(text.substr(first - 1)), 100 - 8);
    int x = edit->caretX();
    EXPECT_GT(x, 0);
    EXPECT_LT(x, 100);
    // Back left of the first visible character: five before the caret show.
    for (unsigned i = 0; i < 40 - first + 1; ++i)
        key(VK_LEFT);
    unsigned caret = static_cast<unsigned>(edit->getCaret());
    EXPECT_EQ(edit->getFirstVisible(), caret > 5 ? caret - 5 : 0);
}

TEST_F(EditTest, DragSelectsAndDoubleClickSelectsAll)
{
    make("abcdef");
    Insets in = textBoxInsets();
    press(WM_LBUTTONDOWN, in.left, 10);
    press(WM_MOUSEMOVE, in.left + textWidth(string("abc")), 10);
    press(WM_LBUTTONUP, in.left + textWidth(string("abc")), 10);
    EXPECT_EQ(sel(), (Sel {0, 3, 3}));
    press(WM_LBUTTONDBLCLK, 20, 10);
    EXPECT_EQ(sel(), (Sel {0, 6, 6}));
}

TEST_F(EditTest, ListenersHearKeysCharactersAndFocusChanges)
{
    make("a");
    Reference<MsgLog> keys = new MsgLog;
    Reference<MsgLog> chars = new MsgLog;
    Reference<Count> gained = new Count;
    Reference<Count> lost = new Count;
    edit->addKeyListener(keys);
    edit->addCharListener(chars);
    edit->addFocusListener(gained);
    edit->addBlurListener(lost);
    edit->addBlurListener(lost);
    edit->requestFocus();
    key(VK_F2);
    type("q");
    Reference<TextEdit> other(static_cast<TextEdit*>(createTextEdit(false, false)));
    host(other, Rect(0, 30, 100, 54));
    other->requestFocus();
    ASSERT_EQ(keys->msgs.size(), 1u);
    EXPECT_EQ(keys->msgs[0], static_cast<WPARAM>(VK_F2));
    ASSERT_EQ(chars->msgs.size(), 1u);
    EXPECT_EQ(chars->msgs[0], static_cast<WPARAM>('q'));
    EXPECT_EQ(chars->params[0], 0);
    EXPECT_EQ(gained->calls, 1);
    EXPECT_EQ(lost->calls, 2);
    // Removing takes out one entry of the two.
    edit->removeBlurListener(lost);
    edit->requestFocus();
    other->requestFocus();
    EXPECT_EQ(lost->calls, 3);
}

// The combo box shares the edit's keys and focus as its host.
struct HostWindow : FakeWindow {
    vector<int> keys;
    int focused = 0, lost = 0;
    bool onKeyDown(int key, int) override
    {
        keys.push_back(key);
        return true;
    }
    void onFocus() override { ++focused; }
    void onFocusLost() override { ++lost; }
    int getDialogCode(MSG*) override { return DLGC_WANTARROWS; }
};

TEST_F(EditTest, TheHostGetsTheKeysTheEditLeavesAndItsFocusChanges)
{
    make("abc");
    Reference<HostWindow> box = new HostWindow;
    edit->setHost(box);
    edit->requestFocus();
    EXPECT_EQ(box->focused, 1);
    key(VK_DOWN);
    key(VK_NEXT);
    key(VK_RETURN);
    key(VK_LEFT);
    key(VK_HOME, true);
    key('F', false, true);
    key('A', false, true);
    EXPECT_EQ(box->keys, (vector<int> {VK_DOWN, VK_NEXT, VK_RETURN, 'F'}));
    MSG msg = {};
    msg.message = WM_KEYDOWN;
    msg.wParam = VK_LEFT;
    EXPECT_EQ(edit->getDialogCode(&msg), DLGC_WANTARROWS | DLGC_WANTMESSAGE);
    edit->setHost(nullptr);
    Reference<TextEdit> other(static_cast<TextEdit*>(createTextEdit(false, false)));
    host(other, Rect(0, 30, 100, 54));
    other->requestFocus();
    EXPECT_EQ(box->lost, 0);
}

TEST_F(EditTest, TheSystemCaretFollowsTheCaretWhileFocused)
{
    make("abcdef");
    auto caretWindow = [](RECT* where) {
        GUITHREADINFO info = {};
        info.cbSize = sizeof info;
        GetGUIThreadInfo(GetCurrentThreadId(), &info);
        *where = info.rcCaret;
        return info.hwndCaret;
    };
    RECT r;
    EXPECT_EQ(caretWindow(&r), nullptr);
    edit->requestFocus();
    EXPECT_EQ(caretWindow(&r), top->getHandle());
    EXPECT_EQ(r.left, edit->caretX());
    EXPECT_EQ(r.bottom - r.top, 24 - 5);
    key(VK_HOME);
    key(VK_RIGHT);
    caretWindow(&r);
    EXPECT_EQ(r.left, textBoxInsets().left + textWidth(string("a")));
    Reference<TextEdit> other(static_cast<TextEdit*>(createTextEdit(false, false)));
    host(other, Rect(0, 30, 100, 54));
    other->requestFocus();
    EXPECT_EQ(caretWindow(&r), top->getHandle());
    EXPECT_EQ(r.top, 30 + 2);
    other->destroy();
    EXPECT_EQ(caretWindow(&r), nullptr);
}

TEST_F(EditTest, TheTooltipComesFromTheProvider)
{
    struct Provider : ITooltipProvider {
        string text;
        string getTooltipText() override { return text; }
    };
    make("x");
    EXPECT_EQ(edit->getTooltipWindow(Point(5, 5)), nullptr);
    Reference<Provider> provider = new Provider;
    edit->setTooltipProvider(provider);
    EXPECT_EQ(edit->getTooltipWindow(Point(5, 5)), nullptr);
    provider->text = string("Maximum 64 characters");
    Reference<IWindow> tip(edit->getTooltipWindow(Point(5, 5)));
    ASSERT_TRUE(tip);
    EXPECT_EQ(static_cast<TooltipWindow*>(tip.get())->getLines(), vector<string> {provider->text});
}

TEST_F(EditTest, KeyboardNavigationLeavesLeftAndRightToTheEdit)
{
    make("a");
    MSG msg = {};
    msg.message = WM_KEYDOWN;
    int keys[] = {VK_LEFT, VK_RIGHT, VK_UP, VK_RETURN, VK_ESCAPE, VK_TAB};
    int wanted[] = {DLGC_WANTMESSAGE, DLGC_WANTMESSAGE, 0, 0, 0, 0};
    for (int i = 0; i < 6; ++i) {
        msg.wParam = static_cast<WPARAM>(keys[i]);
        EXPECT_EQ(edit->getDialogCode(&msg), wanted[i]) << keys[i];
    }
    EXPECT_EQ(edit->getDialogCode(nullptr), 0);
}

}  // namespace
