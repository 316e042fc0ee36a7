// The loop step ends the process on WM_QUIT, after the messages posted
// before it, with the quit code as exit status.
#include <stdio.h>

#include "qaw/startup/toolkit.h"
#include "qaw/window/loop.h"

namespace {
struct Announce : IMessageHook {
    bool filterMessage(MSG* msg) override
    {
        if (msg->message == WM_APP + 3) {
            printf("posted message\n");
            fflush(stdout);
            return true;
        }
        return false;
    }
} announce;
}  // namespace

int main()
{
    installToolkit();
    MSG peek;
    PeekMessageA(&peek, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue
    setMessageHook(&announce);
    PostThreadMessageA(GetCurrentThreadId(), WM_APP + 3, 0, 0);
    PostQuitMessage(23);
    // A thread timer keeps a broken loop from waiting for ever.
    SetTimer(nullptr, 0, 200, nullptr);
    for (int i = 0; i < 4; ++i)
        pumpMessage();
    printf("still running\n");
    fflush(stdout);
    return 0;
}
