/*
 * A wait asks the condition, sleeps for a bounded slice and dispatches what came; the fixed-length
 * wait is the same loop with a condition that never holds.
 */
#include "tests/support/win/pump.h"

#include <windows.h>

void pumpPending()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

bool pumpUntil(std::function<bool()> const& done, unsigned milliseconds, unsigned slice)
{
    DWORD end = GetTickCount() + milliseconds;
    while (!done()) {
        // Signed difference: GetTickCount wraps after 49 days.
        int left = (int)(end - GetTickCount());
        // The condition has just been asked, so one that already holds succeeds even with 0
        // milliseconds.
        if (left <= 0)
            return false;
        MsgWaitForMultipleObjects(
            0, nullptr, FALSE, DWORD(left < int(slice) ? left : int(slice)), QS_ALLINPUT);
        pumpPending();
    }
    return true;
}

void pumpFor(unsigned milliseconds)
{
    pumpUntil([] { return false; }, milliseconds);
}
