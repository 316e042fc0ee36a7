/*
 * Checks how a tooltip splits its text into lines and how it is shown and taken down. Input is not
 * really typed or moved: the tests build MSG structures and hand them to tooltipFilter, whose
 * result tells whether the message is consumed. The window's state is read after pumpPending.
 */
#include "qaw/window/tooltip.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "tests/qaw/window_fakes.h"

namespace {

TEST(Tooltip, AppendTextCutsLines)
{
    // The final newline ends the second line and opens no third.
    Reference<IWindow> tip = createTooltip("one\ntwo\n");
    TooltipWindow* t = static_cast<TooltipWindow*>(static_cast<IWindow*>(tip->cast(iid::Tooltip)));
    ASSERT_NE(t, nullptr);
    EXPECT_FALSE(tip->isVisible());
    EXPECT_TRUE(tip->isTopWindow());
    ASSERT_EQ(t->getLines().size(), 2u);
    // Appended text starts a line of its own, and the empty line between the two newlines is kept:
    // 2 + 3 = 5.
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
    // The unmoved case must carry the real cursor position, as the filter compares the move with
    // the one it remembers.
    GetCursorPos(&cursor);
    MSG still = mouseMove(owner->getHandle(), cursor);
    EXPECT_FALSE(tooltipFilter(&still));
    EXPECT_TRUE(tip->isRealized());
    // Moving onto the tip itself hides it and consumes the move.
    MSG onto = mouseMove(tip->getHandle(), POINT {cursor.x + 5, cursor.y + 5});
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
    // A key hides the tip but is not consumed, so it can still reach the owner.
    EXPECT_FALSE(tooltipFilter(&key));
    pumpPending();
    EXPECT_FALSE(second->isRealized());
    owner->destroy();
    pumpPending();
}

}  // namespace
