// Drives a TCP device link against a peer given on the command line:
//   helper_link PORT echo   sends 600 bytes on channel 2 and checks the echo
//   helper_link PORT crash  brings the link up, then faults; the crash report
//                           goes to the device on channel 4
#include <winsock2.h>
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "api/connection/connection.h"
#include "app/crash.h"
#include "core/fatal.h"
#include "tests/support/win/device_session.h"
#include "tests/support/win/pump.h"

namespace {

struct Observer : EventListener {
    // Stays -1 until the first link event, so runOn can tell "nothing heard yet" from a reported
    // state.
    int state = -1;
    void invoke(IEvent* e) override { state = int(static_cast<LinkEvent*>(e)->getState()); }
};

struct Collector : IChannelListener {
    unsigned char bytes[2048];
    unsigned length = 0;
    unsigned frames = 0;
    void onData(unsigned, unsigned char const* data, unsigned n) override
    {
        ++frames;
        // A frame that would overflow the buffer is dropped whole, yet still counted in frames:
        // with 2000 bytes held, a 100-byte frame leaves length at 2000.
        if (length + n <= sizeof bytes) {
            memcpy(bytes + length, data, n);
            length += n;
        }
    }
};

// "echo" or "crash".
std::string mode;

bool takeMode(std::string const& key, char const* value)
{
    // Accepts a single argument with an empty key; a named option or a second mode is refused.
    if (!key.empty() || !mode.empty())
        return false;
    mode = value;
    return true;
}

int runOn(unsigned port, string const&)
{
    SetUnhandledExceptionFilter(reinterpret_cast<LPTOP_LEVEL_EXCEPTION_FILTER>(&crashFilter));
    Connection* link = createConnection(false);
    Reference<Observer> observer = new Observer;
    link->addObserver(observer);
    Collector files;
    link->addChannelListener(kChannelFiles, &files);
    link->connect("127.0.0.1", port);
    // The wait ends on whatever state comes first, so the second test is needed to tell a link
    // that came up from one that failed.
    if (!pumpUntil([&] { return observer->state >= 0; }, 10000) || observer->state != int(kLinkUp)) {
        printf("no link\n");
        return 3;
    }
    printf("up\n");
    // Flushed now because the fault below would lose buffered output.
    fflush(stdout);
    if (mode == "crash") {
        setFatalReason("link test crash");
        fatalStop();
    }
    unsigned char data[600];
    // The pattern wraps at 256 (index 37 gives 259, stored as 3) and repeats only every 256 bytes,
    // so shifted data shows up in the comparison.
    for (unsigned i = 0; i < sizeof data; ++i)
        data[i] = static_cast<unsigned char>(i * 7);
    link->send(kChannelFiles, data, sizeof data);
    if (!pumpUntil([&] { return files.length >= sizeof data; }, 10000)) {
        printf("no echo (%u bytes)\n", files.length);
        return 4;
    }
    // Surplus bytes also end the wait, so the length must match exactly.
    bool same = files.length == sizeof data && !memcmp(files.bytes, data, sizeof data);
    printf("echo %s %u frames\n", same ? "equal" : "different", files.frames);
    link->close(true, string());
    releaseConnection();
    return same ? 0 : 5;
}

}  // namespace

int main(int argc, char** argv) { return runDeviceHelper(argc, argv, takeMode, runOn); }
