#include "api/connection/win/crashlink.h"

#include <winsock2.h>
#include <windows.h>

#include <string.h>

#include "api/connection/connection.h"

namespace {

volatile uintptr_t crashSocket = uintptr_t(INVALID_SOCKET);

// Sends all of p on a socket that may be non-blocking; gives up after a
// bounded wait, since the process is about to end either way.
bool sendAll(SOCKET s, char const* p, int n)
{
    for (int tries = 0; n > 0 && tries < 200;) {
        int k = send(s, p, n, 0);
        if (k > 0) {
            p += k;
            n -= k;
            continue;
        }
        if (k == SOCKET_ERROR && WSAGetLastError() != WSAEWOULDBLOCK)
            return false;
        Sleep(10);
        ++tries;
    }
    return n == 0;
}

}  // namespace

void setCrashSocket(uintptr_t socket) { crashSocket = socket; }

bool hasCrashSocket() { return SOCKET(crashSocket) != INVALID_SOCKET; }

void writeCrashResync()
{
    SOCKET s = SOCKET(crashSocket);
    if (s == INVALID_SOCKET)
        return;
    // The link's window may be gone with the fault; its messages are of no use.
    WSAAsyncSelect(s, nullptr, 0, 0);
    char block[259] = {};
    block[256] = 1;
    sendAll(s, block, int(sizeof block));
}

void writeCrashEnd()
{
    SOCKET s = SOCKET(crashSocket);
    if (s == INVALID_SOCKET)
        return;
    char const end[3] = {1, char(kChannelContinuation), 0};
    sendAll(s, end, 3);
}

void writeCrashFrames(char const* p, size_t n)
{
    SOCKET s = SOCKET(crashSocket);
    if (s == INVALID_SOCKET)
        return;
    char frame[2 + kMaxFramePayload];
    bool firstFrame = true;
    while (n > 0) {
        size_t k = n < kMaxFramePayload ? n : kMaxFramePayload;
        frame[0] = char(k);
        frame[1] = char(firstFrame ? kChannelCrash : kChannelContinuation);
        memcpy(frame + 2, p, k);
        if (!sendAll(s, frame, int(2 + k)))
            return;
        firstFrame = false;
        p += k;
        n -= k;
    }
}
