#include "core/timer.h"

#include "core/fatal.h"
#include "core/stream.h"

namespace {

// Constant-initialised, so an installer running before main() finds it ready.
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
