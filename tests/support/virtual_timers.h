// Timers on a virtual clock for tests and fuzzers: nothing fires until the
// test advances the clock, and then every due timer fires in time order.
#pragma once

#include <stdint.h>

#include <vector>

#include "core/timer.h"

// Installs itself for its lifetime and puts back the timers it replaced.
class VirtualTimers : public ITimers {
public:
    VirtualTimers();
    ~VirtualTimers() override;
    VirtualTimers(VirtualTimers const&) = delete;
    VirtualTimers& operator=(VirtualTimers const&) = delete;

    unsigned addTimer(unsigned milliseconds, EventListener* listener, void* cookie, bool repeat) override;
    void removeTimer(EventListener* listener, void* cookie) override;
    void removeTimerByID(unsigned handle) override;
    bool hasTimer(EventListener* listener, void* cookie) override;

    // Moves the clock `milliseconds` on, firing each timer that falls due on
    // the way at its own time; timers a listener arms join in if they fall
    // due before the end. Equal times fire in the order they were armed.
    void advance(uint64_t milliseconds);
    uint64_t now() override { return clock; }
    // Armed timers.
    size_t size() const { return timers.size(); }
    // Timers armed so far (every addTimer).
    unsigned armed() const { return nextHandle; }
    // Milliseconds to the next timer, or UINT64_MAX when none is armed.
    uint64_t untilNext() const;

private:
    struct Timer {
        unsigned handle;
        uint64_t due;
        unsigned period;
        bool repeat;
        Reference<EventListener> listener;
        void* cookie;
    };

    ITimers* previous;
    uint64_t clock = 0;
    unsigned nextHandle = 0;
    std::vector<Timer> timers;
};
