// A fresh process: its first timers get handles 0 and 1; removing handle 0
// leaves only the second one to fire.
#include <stdio.h>

#include "qaw/startup/toolkit.h"
#include "qaw/window/timer.h"
#include "tests/support/win/pump.h"

namespace {
int fired = 0;
void first(IEvent*) { fired |= 1; }
void second(IEvent*) { fired |= 2; }
}  // namespace

int main()
{
    installToolkit();
    Reference<EventListener> a = new FunctionListener(first);
    Reference<EventListener> b = new FunctionListener(second);
    unsigned ha = addTimer(10, a, nullptr, false);
    unsigned hb = addTimer(30, b, nullptr, false);
    printf("handles %u %u\n", ha, hb);
    removeTimerByID(0);
    pumpUntil([] { return (fired & 2) != 0; }, 3000);
    printf("fired %d\n", fired);
    fflush(stdout);
    return fired == 2 ? 0 : 1;
}
