#include "core/timer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/support/virtual_timers.h"

namespace {

// Records "<name>@<time>" for every call; an optional action runs inside.
struct Recorder {
    VirtualTimers* clock;
    std::string log;
    std::function<void(void*)> action;
    Reference<EventListener> listener = newMemberListener(this, &Recorder::fired);

    void fired(IEvent* e)
    {
        void* cookie = static_cast<TimerEvent*>(e)->getCookie();
        log += std::string(static_cast<const char*>(cookie)) + "@" + std::to_string(clock->now()) + " ";
        if (action)
            action(cookie);
    }
};

TEST(Timers, FreeFunctionsReachTheInstalledTimersAndPutBackThePrevious)
{
    ITimers* before = installedTimers();
    {
        VirtualTimers timers;
        EXPECT_EQ(installedTimers(), &timers);
        Recorder r {&timers};
        static char a[] = "a";
        unsigned h = addTimer(5, r.listener, a, false);
        EXPECT_TRUE(hasTimer(r.listener, a));
        EXPECT_TRUE(timers.hasTimer(r.listener, a));
        removeTimerByID(h);
        EXPECT_FALSE(timers.hasTimer(r.listener, a));
        addTimer(5, r.listener, a, true);
        addTimer(7, r.listener, a, false);
        removeTimer(r.listener, a);
        EXPECT_EQ(timers.size(), 0u);
    }
    EXPECT_EQ(installedTimers(), before);
}

TEST(VirtualClock, FiresDueTimersInTimeOrderAtTheirOwnTime)
{
    VirtualTimers timers;
    Recorder r {&timers};
    static char a[] = "a", b[] = "b", c[] = "c", d[] = "d";
    addTimer(30, r.listener, a, false);
    addTimer(10, r.listener, b, true);
    addTimer(30, r.listener, c, false);  // ties go in arming order; b re-armed last at 20
    addTimer(31, r.listener, d, false);
    timers.advance(30);
    EXPECT_EQ(r.log, "b@10 b@20 a@30 c@30 b@30 ");
    EXPECT_EQ(timers.untilNext(), 1u);
    r.log.clear();
    timers.advance(5);
    EXPECT_EQ(r.log, "d@31 ");
    EXPECT_EQ(timers.now(), 35u);
}

TEST(VirtualClock, ListenersMayRemoveAndArmTimersWhileFiring)
{
    VirtualTimers timers;
    Recorder r {&timers};
    static char once[] = "once", late[] = "late", rep[] = "rep", soon[] = "soon";
    unsigned lateHandle = addTimer(20, r.listener, late, false);
    addTimer(10, r.listener, rep, true);
    r.action = [&](void* cookie) {
        if (cookie == rep && timers.now() == 10) {
            EXPECT_TRUE(hasTimer(r.listener, rep));  // a repeating timer stays armed
            removeTimerByID(lateHandle);
            addTimer(5, r.listener, soon, false);
        }
        if (cookie == soon) {
            EXPECT_FALSE(hasTimer(r.listener, soon));  // a one-shot is gone first
            removeTimer(r.listener, rep);
            addTimer(0, r.listener, once, false);
        }
    };
    timers.advance(100);
    EXPECT_EQ(r.log, "rep@10 soon@15 once@15 ");
    EXPECT_EQ(timers.size(), 0u);
}

}  // namespace
