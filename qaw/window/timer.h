// The Windows timers: window timers of one hidden window, turned into
// EventListener calls with a caller-chosen cookie. The toolkit's start-up
// (qaw/startup/toolkit.h) installs them, so core's addTimer() and the others
// reach them.
#pragma once

#include "core/timer.h"

// The process-wide manager, made on first use and never destroyed; its hidden
// window is made when the first timer is armed. The first timer of the
// process gets handle 0.
class TimerManager : public ITimers {
public:
    static TimerManager* get();

    unsigned addTimer(unsigned milliseconds, EventListener* listener, void* cookie, bool repeat) override;
    void removeTimer(EventListener* listener, void* cookie) override;
    void removeTimerByID(unsigned handle) override;
    bool hasTimer(EventListener* listener, void* cookie) override;

    // Makes the next timer id follow `id` (for tests of the id wrap).
    void setLastId(unsigned id);

    struct Impl;

private:
    TimerManager();
    Impl* impl;
};
