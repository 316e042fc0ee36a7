#include "qaw/window/loop.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "tests/qaw/window_fakes.h"

namespace {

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
            if (msg != WM_APP + 7)
                return false;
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

}  // namespace
