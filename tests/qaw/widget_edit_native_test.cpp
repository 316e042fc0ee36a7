// The system edit control behind the text-edit interface: keys that belong
// to the dialog, the read-only look, keeping its place when the text is
// replaced, listeners through the window notifier and the password guards.
#include <gtest/gtest.h>

#include <string>

#include "qaw/gdi/dc.h"
#include "qaw/gdi/dpi.h"
#include "qaw/gdi/resources.h"
#include "qaw/widget/nativeedit.h"
#include "qaw/window/focus.h"
#include "qaw/window/loop.h"
#include "tests/qaw/widget_fixture.h"

namespace {

// A control that the Enter key presses.
class DefaultButton : public FakeWindow, public IDefaultAction {
public:
    DefaultButton() : FakeWindow(10, 10) {}
    void* cast(unsigned id) override
    {
        if (id == iid::DefaultAction)
            return static_cast<IDefaultAction*>(this);
        return FakeWindow::cast(id);
    }
    bool isDefaultAction() override { return true; }
    void performDefaultAction() override { ++pressed; }
    int pressed = 0;
};

struct Count : EventListener {
    int calls = 0;
    void invoke(IEvent*) override { ++calls; }
};

struct NativeEditTest : WidgetTest {
    NativeEdit* make(bool multiline, bool enterNotInText, Rect const& r = Rect(0, 0, 200, 80))
    {
        NativeEdit* edit = static_cast<NativeEdit*>(
            multiline ? createTextEdit(true, enterNotInText) : new NativeEdit(false, false));
        host(edit, r);
        edit->setVisible(true);
        pumpPending();
        return edit;
    }
    // A key press as the message loop sees it: filters first.
    void loopKey(IWindow* target, WPARAM vk)
    {
        MSG msg = {};
        msg.hwnd = target->getHandle();
        msg.message = WM_KEYDOWN;
        msg.wParam = vk;
        msg.lParam = 1;
        processMessage(&msg);
        pumpPending();
    }
    void TearDown() override
    {
        setKeys(false, false);
        WidgetTest::TearDown();
    }
};

TEST_F(NativeEditTest, EnterGoesToTheDefaultButtonOnlyWhenNotInText)
{
    for (bool enterNotInText : {false, true}) {
        DefaultButton* button = new DefaultButton;
        host(button, Rect(250, 0, 260, 10));
        NativeEdit* edit = make(true, enterNotInText);
        edit->requestFocus();
        edit->setText(string("ab"));
        edit->setSelection(1, 1);
        loopKey(edit, VK_RETURN);
        EXPECT_EQ(button->pressed, enterNotInText ? 1 : 0);
        EXPECT_EQ(edit->getText(), string(enterNotInText ? "ab" : "a\r\nb")) << enterNotInText;
        edit->destroy();
        button->destroy();
    }
}

TEST_F(NativeEditTest, EscapeAndTabReachKeyboardNavigation)
{
    NativeEdit* edit = make(true, false);
    NativeEdit* next = make(true, false, Rect(0, 100, 200, 180));
    edit->requestFocus();
    loopKey(edit, VK_TAB);
    EXPECT_EQ(IWindow::getFocusWindow(), next);
    EXPECT_EQ(edit->getText(), string());
    loopKey(next, VK_ESCAPE);
    EXPECT_FALSE(top->isRealized());
}

TEST_F(NativeEditTest, AReadOnlyEditTakesNoCaretAndShowsTheButtonFace)
{
    for (bool editable : {true, false}) {
        NativeEdit* edit = static_cast<NativeEdit*>(createTextEdit(true, false));
        edit->setEditable(editable);
        host(edit, Rect(0, 0, 200, 80));
        edit->setVisible(true);
        edit->setText(string("some text"));
        Reference<Count> focused = new Count;
        edit->addFocusListener(focused);
        edit->requestFocus();
        EXPECT_EQ(focused->calls, 1);
        EXPECT_EQ(IWindow::getFocusWindow(), edit);
        GUITHREADINFO info = {};
        info.cbSize = sizeof info;
        ASSERT_TRUE(GetGUIThreadInfo(GetCurrentThreadId(), &info));
        EXPECT_EQ(info.hwndCaret == edit->getHandle(), editable) << editable;
        EXPECT_EQ((edit->getStyle() & ES_READONLY) != 0, !editable);
        EXPECT_EQ(edit->getBackground(), Color(SysColor(editable ? COLOR_WINDOW : COLOR_BTNFACE)));
        // Typing changes only the editable one; selecting works in both.
        edit->sendMessage(WM_CHAR, 'x', 1);
        EXPECT_EQ(edit->getText() != string("some text"), editable);
        setKeys(false, true);
        edit->sendMessage(WM_KEYDOWN, 'A', 1);
        setKeys(false, false);
        int s, e;
        edit->getSelection(s, e);
        EXPECT_EQ(s, 0);
        EXPECT_EQ(e, static_cast<int>(edit->getText().size()));
        edit->destroy();
    }
    NativeEdit* disabled = make(true, false);
    disabled->setEnabled(false);
    EXPECT_EQ(disabled->getBackground(), Color(SysColor(COLOR_BTNFACE)));
    EXPECT_EQ(disabled->getForeground(), Color(SysColor(COLOR_GRAYTEXT)));
}

TEST_F(NativeEditTest, ReplacingTheTextKeepsTheFirstVisibleLineAndTheCaret)
{
    NativeEdit* edit = make(true, false);
    string a, b;
    for (int i = 0; i < 100; ++i) {
        a += string("line ") + string(1, static_cast<char>('a' + i % 26)) + string("\r\n");
        b += string("LINE ") + string(1, static_cast<char>('A' + i % 26)) + string("\r\n");
    }
    edit->setText(a);
    pumpPending();
    int offset = static_cast<int>(edit->sendMessage(EM_LINEINDEX, 42, 0)) + 3;
    edit->setSelection(offset, offset);
    edit->sendMessage(EM_LINESCROLL, 0, 40 - edit->sendMessage(EM_GETFIRSTVISIBLELINE, 0, 0));
    ASSERT_EQ(edit->sendMessage(EM_GETFIRSTVISIBLELINE, 0, 0), 40);
    edit->setText(b);
    EXPECT_EQ(edit->getText(), b);
    EXPECT_EQ(edit->sendMessage(EM_GETFIRSTVISIBLELINE, 0, 0), 40);
    int s, e;
    edit->getSelection(s, e);
    EXPECT_EQ(s, offset);
    EXPECT_EQ(e, offset);
}

TEST_F(NativeEditTest, ListenersComeThroughTheWindowNotifier)
{
    NativeEdit* edit = make(true, false);
    NativeEdit* other = make(true, false, Rect(0, 100, 200, 180));
    Reference<Count> changes = new Count;
    Reference<Count> gained = new Count;
    Reference<Count> lost = new Count;
    Reference<MsgLog> keys = new MsgLog;
    Reference<MsgLog> chars = new MsgLog;
    edit->addChangeListener(changes);
    edit->addFocusListener(gained);
    edit->addBlurListener(lost);
    edit->addKeyListener(keys);
    edit->addCharListener(chars);
    edit->setText(string("from the program"));
    EXPECT_EQ(changes->calls, 0);
    edit->requestFocus();
    edit->sendMessage(WM_KEYDOWN, VK_END, 1);
    edit->sendMessage(WM_CHAR, '!', 1);
    EXPECT_EQ(edit->getText(), string("from the program!"));
    EXPECT_EQ(changes->calls, 1);
    ASSERT_EQ(keys->msgs.size(), 1u);
    EXPECT_EQ(keys->msgs[0], static_cast<WPARAM>(VK_END));
    ASSERT_EQ(chars->msgs.size(), 1u);
    EXPECT_EQ(chars->msgs[0], static_cast<WPARAM>('!'));
    other->requestFocus();
    EXPECT_EQ(gained->calls, 1);
    EXPECT_EQ(lost->calls, 1);
    edit->removeChangeListener(changes);
    edit->sendMessage(WM_CHAR, '?', 1);
    EXPECT_EQ(changes->calls, 1);
}

TEST_F(NativeEditTest, APasswordCharacterSetBeforeCreationAppliesAndGuardsTheClipboard)
{
    NativeEdit* edit = new NativeEdit(false, false);
    edit->setPasswordChar('*');
    host(edit, Rect(0, 0, 200, 24));
    edit->setVisible(true);
    EXPECT_EQ(edit->sendMessage(EM_GETPASSWORDCHAR, 0, 0), '*');
    edit->setText(string("secret"));
    edit->requestFocus();
    struct {
        char const* how;
        UINT msg;
        WPARAM wParam;
        bool shift, ctrl;
    } ways[] = {
        {"WM_COPY", WM_COPY, 0, false, false},
        {"WM_CUT", WM_CUT, 0, false, false},
        {"Ctrl+C", WM_CHAR, 3, false, true},
        {"Ctrl+X", WM_CHAR, 24, false, true},
        {"Ctrl+Insert", WM_KEYDOWN, VK_INSERT, false, true},
        {"Shift+Delete", WM_KEYDOWN, VK_DELETE, true, false},
    };
    for (auto const& w : ways) {
        edit->setSelection(0, -1);
        setClipboard("sentinel");
        setKeys(w.shift, w.ctrl);
        edit->sendMessage(w.msg, w.wParam, 1);
        setKeys(false, false);
        EXPECT_EQ(clipboard(), string("sentinel")) << w.how;
        EXPECT_EQ(edit->getText(), string("secret")) << w.how;
    }
    chooseMenu(kEditCopy);
    edit->sendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(edit->getHandle()), MAKELPARAM(20, 20));
    EXPECT_EQ(clipboard(), string("sentinel"));
    ASSERT_EQ(itemTexts.size(), 8u);
    EXPECT_EQ(itemTexts[2], string("Cut"));
    EXPECT_TRUE(menuStates()[2] & MFS_GRAYED);
    EXPECT_TRUE(menuStates()[3] & MFS_GRAYED);
    // Without the password character the same message copies.
    edit->setPasswordChar(0);
    edit->setSelection(0, 3);
    edit->sendMessage(WM_COPY, 0, 0);
    EXPECT_EQ(clipboard(), string("sec"));
}

TEST_F(NativeEditTest, ContextMenuRunsTheControlsOwnOperations)
{
    NativeEdit* edit = make(true, false);
    edit->setText(string("abc def"));
    edit->setSelection(0, 3);
    chooseMenu(kEditCut);
    edit->sendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(edit->getHandle()), -1);
    EXPECT_EQ(clipboard(), string("abc"));
    EXPECT_EQ(edit->getText(), string(" def"));
    EXPECT_FALSE(menuStates()[2] & MFS_GRAYED);
    chooseMenu(kEditUndo);
    edit->sendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(edit->getHandle()), -1);
    EXPECT_EQ(edit->getText(), string("abc def"));
    chooseMenu(kEditSelectAll);
    edit->sendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(edit->getHandle()), -1);
    int s, e;
    edit->getSelection(s, e);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(e, 7);
}

TEST_F(NativeEditTest, PreferredSizeCountsColumnsAndLines)
{
    Reference<IDC> dc(createScreenDC());
    dc->selectFont(getDefaultGUIFont());
    TEXTMETRICA tm = {};
    dc->getTextMetrics(&tm);
    int w = dc->getTextSize(string("W")).x;
    NativeEdit* edit = make(true, false);
    EXPECT_EQ(edit->computeSize(0, 0).y, tm.tmHeight + 7);
    edit->setWidthInChars(20);
    edit->setHeightInLines(5);
    Point size = edit->computeSize(0, 0);
    EXPECT_EQ(size.y, 5 * tm.tmHeight + 7);
    // Multi-line takes a taller offer; the width takes a wider one.
    EXPECT_EQ(edit->computeSize(size.x + 100, 400), Point(size.x + 100, 400));
    EXPECT_EQ(edit->computeSize(0, SIZE_FREE).y, 5 * tm.tmHeight + 7);
    EXPECT_EQ(edit->getBaseline(0), tm.tmHeight + 3);
    NativeEdit* line = make(false, false, Rect(0, 100, 200, 124));
    EXPECT_EQ(line->computeSize(0, 400).y, tm.tmHeight + 7);
    // Each column is one widest character; negative counts from a caller
    // measure as none, leaving what surrounds the text.
    edit->setWidthInChars(-3);
    EXPECT_EQ(edit->computeSize(0, 0).x, size.x - 20 * w);
    line->setHeightInLines(-2);
    EXPECT_EQ(line->computeSize(0, 0).y, 7);
    Reference<ITextEdit> own(createTextEdit(false, false));
    own->setWidthInChars(-3);
    Insets in = textBoxInsets();
    EXPECT_EQ(own->computeSize(0, 0).x, in.left + in.right);
}

// A multi-line edit at its preferred size holds a line of as many of the
// widest characters as it was sized for, and wraps one more: in the GUI
// font and the fixed font, after a change of DPI too.
TEST_F(NativeEditTest, APreferredWidthHoldsItsColumnsWithoutWrapping)
{
    int const startDpi = getDpi();
    for (int dpi : {96, 144}) {
        setDpi(dpi, startDpi);
        for (bool fixed : {false, true}) {
            for (int columns : {20, 73}) {
                SCOPED_TRACE(::testing::Message() << dpi << " dpi, fixed " << fixed << ", " << columns);
                NativeEdit* edit = static_cast<NativeEdit*>(createTextEdit(true, false));
                edit->setWidthInChars(columns);
                edit->setHeightInLines(3);
                if (fixed)
                    edit->setFont(getAnsiFixedFont());
                top->add(edit);
                Point size = edit->computeSize(0, 0);
                edit->setBounds(nullptr, Rect(Point(0, 0), size), 0);
                edit->setVisible(true);
                edit->setText(string(std::string(size_t(columns), 'W').c_str()));
                EXPECT_EQ(edit->sendMessage(EM_GETLINECOUNT, 0, 0), 1);
                edit->setText(string(std::string(size_t(columns) + 1, 'W').c_str()));
                EXPECT_EQ(edit->sendMessage(EM_GETLINECOUNT, 0, 0), 2);
                edit->destroy();
            }
        }
    }
    setDpi(startDpi, startDpi);
}

}  // namespace
