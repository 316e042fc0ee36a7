#include "core/timer.h"

#include <chrono>

#include "core/fatal.h"
#include "core/stream.h"

namespace {

ITimers* current = nullptr;

ITimers* timers()
{
    if (!current) {
        logStream << "ERROR: no timers installed" << endl;
        setFatalReason("no timers installed");
        fatalStop();
    }
    return current;
}

}  // namespace

uint64_t ITimers::now()
{
    auto since = std::chrono::steady_clock::now().time_since_epoch();
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

ITimers* installTimers(ITimers* timers)
{
    ITimers* previous = current;
    current = timers;
    return previous;
}

ITimers* installedTimers() { return current; }

unsigned addTimer(unsigned milliseconds, EventListener* listener, void* cookie, bool repeat)
{
    return timers()->addTimer(milliseconds, listener, cookie, repeat);
}

void removeTimer(EventListener* listener, void* cookie) { timers()->removeTimer(listener, cookie); }

void removeTimerByID(unsigned handle) { timers()->removeTimerByID(handle); }

bool hasTimer(EventListener* listener, void* cookie) { return timers()->hasTimer(listener, cookie); }

uint64_t timerNow() { return timers()->now(); }
