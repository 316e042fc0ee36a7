// The session layer's stand-in for tests of the router's users: keeps every
// message that leaves towards the device.
#pragma once

#include <vector>

#include "api/connection/looper.h"

struct RecordingProxy : IProxy {
    std::vector<zq::message> sent;
    void send(zq::message const& m) override { sent.push_back(m); }
    zq::message saveParams() override { return zq::message(); }
    void loadParams(zq::message const&) override {}
    unsigned getTarget() override { return 0xFFFFFFFF; }
    void setTarget(unsigned) override {}
    void login(string const&, string const&, EventListener*) override {}
    void receive(unsigned, unsigned char const*, unsigned) override {}
};
