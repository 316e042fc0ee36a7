#include "qaw/window/loop.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "qaw/persist/settings.h"
#include "tests/core/log_capture.h"
#include "tests/qaw/window_fakes.h"

namespace {

// A lightweight control; with `pressable` it answers the Enter key's
// default-action interface.
class Control : public FakeWindow, public IDefaultAction {
public:
    explicit Control(bool tabStop = true, bool pressable = false) : pressable(pressable) { setTabStop(tabStop); }
    void* cast(unsigned id) override
    {
        if (id == iid::DefaultAction && pressable) return static_cast<IDefaultAction*>(this);
        return FakeWindow::cast(id);
    }
    bool isDefaultAction() override { return true; }
    void performDefaultAction() override { ++pressed; }
    bool pressable;
    int pressed = 0;
};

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
        if (top->isRealized()) top->destroy();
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
    EXPECT_FALSE(key(VK_DOWN));
    EXPECT_EQ(IWindow::getFocusWindow(), b);
    EXPECT_FALSE(key(VK_LEFT));
    EXPECT_EQ(IWindow::getFocusWindow(), a);
}

TEST_F(DialogKeys, EnterPressesTheDefaultControl)
{
    add();
    Control* button = add(true, true);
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
    pumpPending();
    EXPECT_FALSE(top->isRealized());

    TearDown();
    SetUp();
    EXPECT_TRUE(key(VK_F4, false, true));
    pumpPending();
    EXPECT_FALSE(top->isRealized());
}

TEST(MessageLoop, HookConsumesAndOnlyItsOwnerRemovesIt)
{
    struct Hook : IMessageHook {
        int seen = 0;
        bool filterMessage(MSG*) override { return ++seen > 0; }
    } hook, other;
    struct Target : IWindow {
        void realize(IWindow* parent) override { createCanvas(parent, WS_POPUP, 0, false, nullptr); }
        bool onMsg(UINT msg, WPARAM, LPARAM, LRESULT* result) override
        {
            if (msg != WM_APP + 7) return false;
            ++got;
            *result = 0;
            return true;
        }
        int got = 0;
    };
    Reference<Target> target = new Target;
    target->create(nullptr);
    MSG msg = {};
    msg.hwnd = target->getHandle();
    msg.message = WM_APP + 7;

    setMessageHook(&hook);
    processMessage(&msg);
    EXPECT_EQ(hook.seen, 1);
    EXPECT_EQ(target->got, 0);
    removeMessageHook(&other);
    processMessage(&msg);
    EXPECT_EQ(hook.seen, 2);
    removeMessageHook(&hook);
    processMessage(&msg);
    EXPECT_EQ(hook.seen, 2);
    EXPECT_EQ(target->got, 1);
    target->destroy();
}

TEST(Tooltip, AppendTextCutsLines)
{
    Reference<IWindow> tip = createTooltip("one\ntwo\n");
    TooltipWindow* t = static_cast<TooltipWindow*>(static_cast<IWindow*>(tip->cast(iid::Tooltip)));
    ASSERT_NE(t, nullptr);
    EXPECT_FALSE(tip->isVisible());
    EXPECT_TRUE(tip->isTopWindow());
    ASSERT_EQ(t->getLines().size(), 2u);
    t->appendText("three\n\nfive");
    ASSERT_EQ(t->getLines().size(), 5u);
    EXPECT_EQ(t->getLines()[2], "three");
    EXPECT_EQ(t->getLines()[3], "");
    EXPECT_EQ(t->getLines()[4], "five");
}

TEST(Tooltip, ShownBelowItsOwnerAndHiddenByInput)
{
    Reference<IWindow> owner = new TopWindow;
    owner->create(nullptr);
    owner->setBounds(nullptr, Rect(100, 100, 300, 200), 0);
    auto mouseMove = [](HWND hwnd, POINT pt) {
        MSG msg = {};
        msg.hwnd = hwnd;
        msg.message = WM_MOUSEMOVE;
        msg.pt = pt;
        return msg;
    };

    Reference<IWindow> tip = createTooltip("hello\nworld");
    showTooltipBelow(owner, tip);
    ASSERT_TRUE(tip->isRealized());
    EXPECT_TRUE(tip->isVisible());
    Point size = tip->computeSize(-1, -1);
    EXPECT_GT(size.x, 0);
    EXPECT_GT(size.y, 0);
    // A move that reports the remembered cursor position keeps the tip.
    POINT cursor;
    GetCursorPos(&cursor);
    MSG still = mouseMove(owner->getHandle(), cursor);
    EXPECT_FALSE(tooltipFilter(&still));
    EXPECT_TRUE(tip->isRealized());
    // Moving onto the tip itself hides it and consumes the move.
    MSG onto = mouseMove(tip->getHandle(), POINT{cursor.x + 5, cursor.y + 5});
    EXPECT_TRUE(tooltipFilter(&onto));
    pumpPending();
    EXPECT_FALSE(tip->isRealized());

    Reference<IWindow> second = createTooltip("again");
    showTooltipAt(owner, second, Point(120, 220));
    ASSERT_TRUE(second->isRealized());
    MSG key = {};
    key.hwnd = owner->getHandle();
    key.message = WM_KEYDOWN;
    key.wParam = 'A';
    EXPECT_FALSE(tooltipFilter(&key));
    pumpPending();
    EXPECT_FALSE(second->isRealized());
    owner->destroy();
    pumpPending();
}

TEST(MainWindowPlacement, StoredPlacementComesBackAndMinimizedRestoresAsNormal)
{
    releaseSettingsStore();
    Reference<IWindow> main = new TopWindow;
    main->create(nullptr);
    setMainWindow(main);
    main->setBounds(nullptr, Rect(40, 50, 440, 350), 0);
    {
        LogCapture log;
        storeAllSettings();
        EXPECT_EQ(std::string(log.text().c_str()), "App::saveAllSettings\nApp::saveAllSettings done\n");
    }
    IMessage* base = getSettings(0, nullptr, 0);
    ASSERT_NE(base->get("winsize"), nullptr);
    ASSERT_EQ(base->get("winsize")->size(), 44u);
    Rect pos;
    ASSERT_TRUE(unpackRect(base->get("pos"), pos));

    WINDOWPLACEMENT wp;
    memcpy(&wp, base->get("winsize")->c_str(), 44);
    wp.showCmd = SW_SHOWMINIMIZED;
    base->set("winsize", string((char const*)&wp, 44));
    main->setBounds(nullptr, Rect(0, 0, 100, 100), 0);
    loadAllSettings(Point(0, 0));
    pumpPending();
    EXPECT_FALSE(IsIconic(main->getHandle()));
    EXPECT_TRUE(IsWindowVisible(main->getHandle()));
    Rect now = main->getBounds();
    EXPECT_EQ(now.width(), pos.width());
    EXPECT_EQ(now.height(), pos.height());

    // A placement of the wrong length counts as missing: the window is
    // centred at its preferred size and shown.
    base->set("winsize", "short");
    loadAllSettings(Point(0, 0));
    EXPECT_TRUE(main->isVisible());

    setMainWindow(nullptr);
    main->destroy();
    pumpPending();
    releaseSettingsStore();
}

}  // namespace
