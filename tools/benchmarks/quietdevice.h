// What the benchmarks that drive the router put in place of the device side:
// a session layer that keeps only the last message sent, and timers that
// never fire (nothing in these runs waits for time).
#pragma once

#include "api/connection/looper.h"
#include "core/timer.h"

struct Proxy : IProxy {
    zq::message last;
    unsigned sent = 0;
    void send(zq::message const& m) override
    {
        last = m;
        ++sent;
    }
    zq::message saveParams() override { return zq::message(); }
    void loadParams(zq::message const&) override {}
    unsigned getTarget() override { return 0xFFFFFFFF; }
    void setTarget(unsigned) override {}
    void login(string const&, string const&, EventListener*) override {}
    void receive(unsigned, unsigned char const*, unsigned) override {}
};

struct StillTimers : ITimers {
    unsigned next = 0;
    unsigned addTimer(unsigned, EventListener*, void*, bool) override { return ++next; }
    void removeTimer(EventListener*, void*) override {}
    void removeTimerByID(unsigned) override {}
    bool hasTimer(EventListener*, void*) override { return false; }
};
