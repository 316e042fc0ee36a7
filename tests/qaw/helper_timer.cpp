// A fresh process: its first timers get handles 0 and 1; removing handle 0
// leaves only the second one to fire.
//   helper_timer destroyed: the timers' hidden window, the only one of the
//   process, is destroyed under a repeating timer; removing another needs
//   no window, and the next timer armed brings the repeating one back
//   ("ticks again").
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "qaw/startup/toolkit.h"
#include "qaw/window/timer.h"
#include "tests/support/win/hidden_windows.h"
#include "tests/support/win/pump.h"

namespace {
int fired = 0;
void first(IEvent*) { fired |= 1; }
void second(IEvent*) { fired |= 2; }

int ticks = 0;
void tick(IEvent*) { ++ticks; }

int destroyedUnderTheTimers()
{
    Reference<EventListener> ticking = new FunctionListener(tick);
    Reference<EventListener> other = new FunctionListener(first);
    addTimer(10, ticking, nullptr, true);
    addTimer(60000, other, nullptr, false);
    pumpUntil([] { return ticks > 0; }, 3000);
    std::vector<HWND> hidden = hiddenWindowsOfThisProcess();
    if (hidden.size() != 1 || !DestroyWindow(hidden[0])) {
        printf("no hidden window to destroy\n");
        return 1;
    }
    removeTimer(other, nullptr);
    int before = ticks;
    pumpFor(100);
    printf("ticks while gone %d\n", ticks - before);
    addTimer(60000, other, nullptr, false);
    before = ticks;
    pumpUntil([&] { return ticks >= before + 2; }, 3000);
    if (ticks >= before + 2)
        printf("ticks again\n");
    fflush(stdout);
    return ticks >= before + 2 && hasTimer(other, nullptr) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    installToolkit();
    if (argc > 1 && strcmp(argv[1], "destroyed") == 0)
        return destroyedUnderTheTimers();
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
