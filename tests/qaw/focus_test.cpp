// Keyboard navigation of a dialog: Tab, arrows, Enter and Escape.
#include "qaw/window/focus.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "qaw/window/loop.h"
#include "tests/qaw/window_fakes.h"

namespace {

// A lightweight control; with `pressable` it answers the Enter key's
// default-action interface.
class Control : public FakeWindow, public IDefaultAction {
public:
    explicit Control(bool tabStop = true, bool pressable = false) : pressable(pressable)
    {
        setTabStop(tabStop);
    }
    // A plain control inherits the interface too, and its isDefaultAction answers true, so the
    // null from this cast is what keeps Enter from pressing it.
    void* cast(unsigned id) override
    {
        if (id == iid::DefaultAction && pressable)
            return static_cast<IDefaultAction*>(this);
        return FakeWindow::cast(id);
    }
    bool isDefaultAction() override { return true; }
    void performDefaultAction() override { ++pressed; }
    bool pressable;
    int pressed = 0;
};

// Each test starts with a realized top window that has no controls. The key method hands a message
// straight to dialogKeyFilter, so its result tells whether the filter consumed the key or leaves
// it to the window.
class DialogKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        top = new TopWindow;
        top->create(nullptr);
        ASSERT_TRUE(top->isRealized());
    }
    void TearDown() override
    {
        setKeys(false, false);
        setMainWindow(nullptr);
        // A test may have closed the window already, so only one that is still realized is
        // destroyed.
        if (top->isRealized())
            top->destroy();
        pumpPending();
    }
    Control* add(bool tabStop = true, bool pressable = false)
    {
        Control* c = new Control(tabStop, pressable);
        c->setBounds(nullptr, Rect(0, 0, 10, 10), 0);
        top->add(c);
        return c;
    }
    bool key(WPARAM vk, bool shift = false, bool ctrl = false)
    {
        // The message carries only the virtual key. Shift and Ctrl are set apart from it and
        // cleared again before returning, so no press leaks into the next.
        setKeys(shift, ctrl);
        MSG msg = {};
        msg.hwnd = top->getHandle();
        msg.message = WM_KEYDOWN;
        msg.wParam = vk;
        bool consumed = dialogKeyFilter(&msg);
        setKeys(false, false);
        return consumed;
    }
    Reference<IWindow> top;
};

TEST_F(DialogKeys, TabAndShiftTabCycleThroughTabStopsWithWrapAround)
{
    Control* a = add();
    Control* skipped = add(false);
    Control* b = add();
    Control* c = add();
    (void)skipped;
    ASSERT_TRUE(a->requestFocus());
    ASSERT_EQ(IWindow::getFocusWindow(), a);
    // Each step starts from the focus the last one left: forward from a to b, c and round to a,
    // then back through c, b and a to c. The control that is no tab stop never appears.
    const struct {
        bool shift;
        IWindow* expected;
    } steps[] = {{false, b}, {false, c}, {false, a}, {true, c}, {true, b}, {true, a}, {true, c}};
    for (auto const& step : steps) {
        EXPECT_TRUE(key(VK_TAB, step.shift));
        EXPECT_EQ(IWindow::getFocusWindow(), step.expected);
    }
}

TEST_F(DialogKeys, TabWithASingleFocusableControlIsNotConsumed)
{
    Control* only = add();
    add(false);
    ASSERT_TRUE(only->requestFocus());
    EXPECT_FALSE(key(VK_TAB));
    EXPECT_EQ(IWindow::getFocusWindow(), only);
}

TEST_F(DialogKeys, ArrowsMoveTheFocusButStillReachTheWindow)
{
    Control* a = add();
    Control* b = add();
    ASSERT_TRUE(a->requestFocus());
    // Down moves on to b and Left moves back to a, both with a false result.
    EXPECT_FALSE(key(VK_DOWN));
    EXPECT_EQ(IWindow::getFocusWindow(), b);
    EXPECT_FALSE(key(VK_LEFT));
    EXPECT_EQ(IWindow::getFocusWindow(), a);
}

TEST_F(DialogKeys, EnterPressesTheDefaultControl)
{
    add();
    Control* button = add(true, true);
    // No control has asked for the focus here, and the plain control comes first.
    EXPECT_TRUE(key(VK_RETURN));
    EXPECT_EQ(button->pressed, 1);
}

TEST_F(DialogKeys, EscapeAndCtrlF4CloseADialogButNotTheMainWindow)
{
    setMainWindow(top);
    EXPECT_FALSE(key(VK_ESCAPE));
    EXPECT_FALSE(key(VK_F4, false, true));
    EXPECT_TRUE(top->isRealized());

    setMainWindow(nullptr);
    EXPECT_FALSE(key(VK_F4));  // F4 without Ctrl is not ours
    EXPECT_TRUE(top->isRealized());
    EXPECT_TRUE(key(VK_ESCAPE));
    // The check waits for the pump, so a close that is posted rather than done inside the filter
    // counts as well.
    pumpPending();
    EXPECT_FALSE(top->isRealized());

    // The first window is gone, so Ctrl+F4 needs a new one. TearDown skips the destroy and SetUp
    // replaces top.
    TearDown();
    SetUp();
    EXPECT_TRUE(key(VK_F4, false, true));
    pumpPending();
    EXPECT_FALSE(top->isRealized());
}

}  // namespace
