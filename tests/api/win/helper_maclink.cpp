// Drives one MAC-address link against the device simulator on loopback:
// connects, sends a byte pattern on an echo channel in many sends, checks
// that the same bytes come back, and closes with a flush.
//
//   helper_maclink PORT [device=MAC] [channel=C] [bytes=N] [connect=MS]
//                  [resend=MS] [wait=MS] [crash=1]
//
// Prints "up", then "echo ok N" and "closed '<reason>'"; or "down
// '<reason>'" when the link fails. Exit codes: 0 echoed and closed, 2 could
// not connect (or wrong arguments), 3 went down while echoing, 4 stalled, 5
// wrong bytes.
// With crash=1 the helper faults once the link is up, through the crash filter.
#include <winsock2.h>
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "api/connection/win/maclink.h"
#include "app/crash.h"
#include "core/fatal.h"
#include "tests/support/win/device_session.h"
#include "tests/support/win/pump.h"

namespace {

struct Observer {
    bool seen = false;
    unsigned state = 0;
    std::string reason;
    Reference<EventListener> listener = newMemberListener(this, &Observer::on);
    void on(IEvent* e)
    {
        LinkEvent* l = static_cast<LinkEvent*>(e);
        seen = true;
        state = l->getState();
        reason = l->getReason().c_str();
    }
};

struct Echo : IChannelListener {
    std::vector<unsigned char> got;
    void onData(unsigned channel, unsigned char const* data, unsigned length) override
    {
        got.insert(got.end(), data, data + length);
    }
};

constexpr unsigned kNotGiven = ~0u;

struct Options {
    std::string device = "02:00:00:00:00:01";
    unsigned channel = 3;
    unsigned total = 20000;
    unsigned wait = 0;
    unsigned connect = kNotGiven;
    unsigned resend = kNotGiven;
    bool crash = false;
};
Options options;

// The helper's own options.
bool takeOption(std::string const& key, char const* value)
{
    unsigned number = static_cast<unsigned>(strtoul(value, nullptr, 10));
    if (key == "device")
        options.device = value;
    else if (key == "channel")
        options.channel = number;
    else if (key == "bytes")
        options.total = number;
    else if (key == "wait")
        options.wait = number;
    else if (key == "connect")
        options.connect = number;
    else if (key == "resend")
        options.resend = number;
    else if (key == "crash")
        options.crash = number != 0;
    else
        return false;
    return true;
}

int runOn(unsigned port, string const&)
{
    if (port > 65535)
        return 2;
    char const* device = options.device.c_str();
    unsigned channel = options.channel;
    unsigned total = options.total;
    unsigned wait = options.wait;

    // Everything stays on loopback: the "broadcasts" go to the simulator.
    MacLinkSettings& s = macLinkSettings();
    s.port = port;
    if (options.connect != kNotGiven)
        s.connectInterval = options.connect;
    if (options.resend != kNotGiven)
        s.resendInterval = options.resend;
    s.limitedBroadcast = inet_addr("127.0.0.1");
    s.bindAddress = inet_addr("127.0.0.1");
    MacAddress local;
    local.parse("02:00:00:00:AA:01");
    s.interfaces.push_back(MacInterface {local, inet_addr("127.0.0.1")});

    Observer observer;
    Echo echo;
    Connection* link = createConnection(true);
    link->addObserver(observer.listener);
    link->addChannelListener(channel, &echo);
    link->connect(device, 0);
    pumpUntil([&] { return observer.seen; }, 30000);
    if (!observer.seen || observer.state != kLinkUp) {
        printf("down '%s'\n", observer.reason.c_str());
        fflush(stdout);
        return 2;
    }
    printf("up\n");
    fflush(stdout);
    if (options.crash) {
        installCrashFilter();
        fatalStop();
    }
    observer.seen = false;
    pumpFor(wait);

    // Sends of varied sizes, some back to back (one flush for several),
    // some a flush apart (a packet each, filling the window).
    std::vector<unsigned char> sent(total);
    for (unsigned i = 0; i < total; ++i)
        sent[i] = static_cast<unsigned char>((i * 7 + (i >> 9)) & 0xFF);
    unsigned pos = 0;
    for (unsigned k = 0; pos < total; ++k) {
        unsigned n = 1 + (k * 397) % 1200;
        if (n > total - pos)
            n = total - pos;
        link->send(channel, sent.data() + pos, n);
        pos += n;
        if (k % 3 == 0)
            pumpFor(3);
    }
    bool done = pumpUntil([&] { return echo.got.size() >= total || observer.seen; }, 30000);
    if (observer.seen) {
        printf("down '%s'\n", observer.reason.c_str());
        fflush(stdout);
        return 3;
    }
    if (!done) {
        printf("stalled at %u of %u\n", static_cast<unsigned>(echo.got.size()), total);
        fflush(stdout);
        return 4;
    }
    if (echo.got != sent) {
        unsigned at = 0;
        while (at < total && echo.got[at] == sent[at])
            ++at;
        printf("echo mismatch at %u\n", at);
        fflush(stdout);
        return 5;
    }
    printf("echo ok %u\n", total);
    fflush(stdout);

    link->send(channel, "bye", 3);
    link->close(true, "not this reason");
    pumpUntil([&] { return observer.seen; }, 10000);
    printf("closed '%s'\n", observer.seen ? observer.reason.c_str() : "(no event)");
    fflush(stdout);
    link->removeChannelListener(channel, &echo);
    link->removeObserver(observer.listener);
    releaseConnection();
    return observer.seen && observer.state == kLinkDown ? 0 : 6;
}

}  // namespace

int main(int argc, char** argv) { return runDeviceHelper(argc, argv, takeOption, runOn); }
