/*
 * Drives the timer functions with real short timers: a test adds timers for a Counter's listener,
 * pumps messages until a condition holds, then reads what the listener recorded. A further pumpFor
 * after the expected call gives a timer that should be gone time to fire again, so the count
 * checked next proves that it stopped. Timers and their id counter belong to the whole process, so
 * tests clear up what would otherwise go on. Behaviour that needs a fresh process is checked
 * through a helper run and its output.
 */
#include "qaw/window/timer.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "tests/support/process.h"
#include "tests/support/win/hidden_windows.h"
#include "tests/support/win/pump.h"

namespace {

// Counts its calls; optional action runs inside each call.
struct Counter {
    int calls = 0;
    std::vector<void*> cookies;
    // Starts true, so a test expecting false passes only if fired() ran and found the timer gone.
    bool sawOwnTimer = true;
    void* ownCookie = nullptr;
    void (*action)(Counter*, IEvent*) = nullptr;
    unsigned handle = 0;
    // Calls back into this very object, so a Counter must stay where it is, and its timers must be
    // gone before it leaves scope.
    Reference<EventListener> listener = newMemberListener(this, &Counter::fired);

    void fired(IEvent* e)
    {
        ++calls;
        cookies.push_back(static_cast<TimerEvent*>(e)->getCookie());
        // Asked before the action runs, since an action that adds or removes timers would change
        // the answer.
        sawOwnTimer = hasTimer(listener, ownCookie);
        if (action)
            action(this, e);
    }
};

TEST(TimerManager, OneShotFiresOnceAndIsGoneBeforeItsListenerRuns)
{
    Counter c;
    // Only the address serves as the cookie; the value is never read.
    int cookie;
    c.ownCookie = &cookie;
    addTimer(10, c.listener, &cookie, false);
    EXPECT_TRUE(hasTimer(c.listener, &cookie));
    // Listener and cookie together identify a timer, so the same listener with another cookie
    // finds nothing.
    EXPECT_FALSE(hasTimer(c.listener, nullptr));
    ASSERT_TRUE(pumpUntil([&] { return c.calls > 0; }));
    EXPECT_FALSE(c.sawOwnTimer);
    EXPECT_EQ(c.cookies[0], &cookie);
    pumpFor(100);
    EXPECT_EQ(c.calls, 1);
    EXPECT_FALSE(hasTimer(c.listener, &cookie));
}

TEST(TimerManager, HandlesFollowIdsAndRemoveByIdStopsOne)
{
    Counter a, b;
    unsigned ha = addTimer(10, a.listener, nullptr, false);
    unsigned hb = addTimer(10, b.listener, nullptr, false);
    EXPECT_EQ(hb, ha + 1);
    removeTimerByID(ha);
    removeTimerByID(ha);       // already gone: nothing
    removeTimerByID(hb + 50);  // never given: nothing
    EXPECT_FALSE(hasTimer(a.listener, nullptr));
    ASSERT_TRUE(pumpUntil([&] { return b.calls > 0; }));
    pumpFor(60);
    EXPECT_EQ(a.calls, 0);
    EXPECT_EQ(b.calls, 1);
}

TEST(TimerManager, IdWrapsFromTheLastToOne)
{
    // A handle is the id less one. From a last id of 0xFFFFFFFE the next id is 0xFFFFFFFF, handle
    // 0xFFFFFFFE; the one after skips 0 and takes id 1, handle 0.
    Counter a;
    TimerManager::get()->setLastId(0xFFFFFFFEu);
    unsigned last = addTimer(1000, a.listener, nullptr, false);
    unsigned wrapped = addTimer(1000, a.listener, nullptr, false);
    EXPECT_EQ(last, 0xFFFFFFFEu);  // id 0xFFFFFFFF
    EXPECT_EQ(wrapped, 0u);        // id 1
    // Both timers share this listener and the null cookie, so one call removes the two.
    removeTimer(a.listener, nullptr);
    EXPECT_FALSE(hasTimer(a.listener, nullptr));
    // The counter outlives the test: the next timer added gets id 1001, handle 1000.
    TimerManager::get()->setLastId(1000);
}

TEST(TimerManager, RemoveTimerStopsEveryTimerWithThatListenerAndCookie)
{
    Counter a, other;
    int cookie, otherCookie;
    // The first two timers share the pair being removed, one repeating and one not; the other two
    // differ from it in cookie or in listener and must still fire.
    addTimer(10, a.listener, &cookie, true);
    addTimer(15, a.listener, &cookie, false);
    addTimer(10, a.listener, &otherCookie, false);
    addTimer(10, other.listener, &cookie, false);
    removeTimer(a.listener, &cookie);
    EXPECT_FALSE(hasTimer(a.listener, &cookie));
    EXPECT_TRUE(hasTimer(a.listener, &otherCookie));
    ASSERT_TRUE(pumpUntil([&] { return a.calls == 1 && other.calls == 1; }));
    pumpFor(80);
    // Stops the test here on a wrong count, so that reading cookies[0] has an element to read.
    ASSERT_EQ(a.calls, 1);
    EXPECT_EQ(a.cookies[0], &otherCookie);
}

TEST(TimerManager, RepeatingTimerThatRemovesItselfFiresNoMore)
{
    Counter c;
    c.action = [](Counter* self, IEvent*) {
        if (self->calls == 3)
            removeTimerByID(self->handle);
    };
    // Stored before any pumping starts, so the action finds the handle set when the third call
    // comes.
    c.handle = addTimer(10, c.listener, nullptr, true);
    ASSERT_TRUE(pumpUntil([&] { return c.calls >= 3; }));
    pumpFor(150);
    EXPECT_EQ(c.calls, 3);
    EXPECT_FALSE(hasTimer(c.listener, nullptr));
}

TEST(TimerManager, ListenerMayRearmOrDropItself)
{
    // Re-arming from inside a one-shot call.
    Counter c;
    // The count is raised before the action runs: calls 1 and 2 each add the next timer, and call
    // 3 adds none, which ends the chain.
    c.action = [](Counter* self, IEvent*) {
        if (self->calls < 3)
            addTimer(5, self->listener, nullptr, false);
    };
    addTimer(5, c.listener, nullptr, false);
    ASSERT_TRUE(pumpUntil([&] { return c.calls == 3; }));
    pumpFor(50);
    EXPECT_EQ(c.calls, 3);

    // A one-shot listener whose only other reference is dropped inside its call.
    struct Owner : IBase {
        bool* gone;
        Reference<EventListener> listener;
        explicit Owner(bool* gone) : gone(gone) {}
        ~Owner() override { *gone = true; }
        // Drops the owner's reference while the call is still running. Nothing here deletes the
        // owner, so gone turns true only once the last reference to the listener, and through it
        // the owner, is let go.
        void fired(IEvent*) { listener = nullptr; }
    };
    bool gone = false;
    Owner* owner = new Owner(&gone);
    owner->listener = newRefMemberListener(owner, &Owner::fired);
    addTimer(5, owner->listener, nullptr, false);
    ASSERT_TRUE(pumpUntil([&] { return gone; }));
}

// taskkill, or the Restart Manager at shutdown, posts WM_CLOSE to every
// top-level window of the process, the one the timers live in too: the
// timers go on, and one removed afterwards is simply gone.
TEST(TimerManager, TimersOutliveEveryWindowBeingAskedToClose)
{
    Counter ticking, later;
    unsigned tick = addTimer(10, ticking.listener, nullptr, true);
    // A minute is far longer than the test runs, so this one is still waiting when it is removed
    // after the close messages.
    addTimer(60000, later.listener, nullptr, false);
    std::vector<HWND> hidden = hiddenWindowsOfThisProcess();
    ASSERT_FALSE(hidden.empty());
    for (HWND h : hidden)
        PostMessageA(h, WM_CLOSE, 0, 0);
    pumpFor(30);
    // Taken after the pump has had time to deliver the closes, so earlier ticks cannot satisfy the
    // wait below.
    int before = ticking.calls;
    ASSERT_TRUE(pumpUntil([&] { return ticking.calls >= before + 2; }));
    removeTimer(later.listener, nullptr);
    EXPECT_FALSE(hasTimer(later.listener, nullptr));
    removeTimerByID(tick);
    EXPECT_FALSE(hasTimer(ticking.listener, nullptr));
}

// The window destroyed under its timers (they go with it): a fresh process
// whose only hidden window it is.
TEST(TimerManager, AWindowDestroyedUnderTheTimersIsMadeAgain)
{
    HelperRun run = runHelper("timer", "destroyed");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("ticks again"), std::string::npos) << run.output;
}

TEST(TimerManager, IsInstalledBeforeMain)
{
    EXPECT_EQ(installedTimers(), static_cast<ITimers*>(TimerManager::get()));
}

TEST(TimerManager, FirstTimerOfAProcessHasHandleZero)
{
    // Needs a new process, because other tests here have already used up ids and moved the
    // counter.
    HelperRun run = runHelper("timer");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("handles 0 1"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("fired 2"), std::string::npos) << run.output;
}

}  // namespace
