#include "tests/support/virtual_timers.h"

VirtualTimers::VirtualTimers() : previous(installTimers(this)) {}

VirtualTimers::~VirtualTimers() { installTimers(previous); }

unsigned VirtualTimers::addTimer(unsigned milliseconds, EventListener* listener, void* cookie, bool repeat)
{
    // A repeating timer of 0 ms would fire forever within one instant.
    unsigned period = repeat && milliseconds == 0 ? 1 : milliseconds;
    timers.push_back(Timer {nextHandle, clock + milliseconds, period, repeat, listener, cookie});
    return nextHandle++;
}

void VirtualTimers::removeTimer(EventListener* listener, void* cookie)
{
    std::erase_if(timers, [&](Timer const& t) { return t.listener.get() == listener && t.cookie == cookie; });
}

void VirtualTimers::removeTimerByID(unsigned handle)
{
    std::erase_if(timers, [&](Timer const& t) { return t.handle == handle; });
}

bool VirtualTimers::hasTimer(EventListener* listener, void* cookie)
{
    for (Timer const& t : timers) {
        if (t.listener.get() == listener && t.cookie == cookie)
            return true;
    }
    return false;
}

uint64_t VirtualTimers::untilNext() const
{
    uint64_t next = UINT64_MAX;
    for (Timer const& t : timers)
        next = t.due < next ? t.due : next;
    return next == UINT64_MAX ? next : next - clock;
}

void VirtualTimers::advance(uint64_t milliseconds)
{
    uint64_t end = clock + milliseconds;
    for (;;) {
        // The earliest due timer; the vector keeps arming order for ties.
        size_t best = timers.size();
        for (size_t i = 0; i < timers.size(); ++i) {
            if (timers[i].due <= end && (best == timers.size() || timers[i].due < timers[best].due))
                best = i;
        }
        if (best == timers.size())
            break;
        Timer& t = timers[best];
        clock = t.due;
        Reference<EventListener> listener = t.listener;
        Reference<TimerEvent> event = new TimerEvent(t.cookie);
        if (t.repeat) {
            // Re-armed at the back, behind timers already due at the same time.
            Timer again = t;
            again.due = clock + again.period;
            timers.erase(timers.begin() + best);
            timers.push_back(again);
        } else {
            timers.erase(timers.begin() + best);
        }
        listener->invoke(event);
    }
    clock = end;
}
