// A device at the end of the router for the object model's tests: every
// message the program sends is kept as it would go on the wire, and the test
// answers any of them as the device would.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/connection/looper.h"
#include "api/object/error.h"
#include "api/object/object.h"
#include "api/packer/packer.h"
#include "core/msgnames.h"
#include "core/provider.h"
#include "tests/support/fake_link.h"
#include "tests/support/login_rights.h"
#include "tests/support/recording_proxy.h"
#include "tests/support/virtual_timers.h"

namespace objtest {

zq::flat_message flat(zq::message const& m);

// What a request of the program must look like: the command and body given,
// stamped as the router stamps a request from handler `from` to path. Compare
// with ==: every field, type and value, whatever order the fields travel in
// (the message's tables are hashed with a random key).
zq::message expectedRequest(unsigned cmd, std::vector<unsigned> const& path, unsigned from,
    unsigned requestId, zq::message body = zq::message());

// A record of u32 fields: field 1 carries `value` out (arguments, forms),
// field 2 brings `result` in (results, held objects).
class Record : public IObject {
public:
    Record();
    IPacker* getPacker() override { return packer; }
    string toString() override { return name; }

    unsigned value = 0;
    unsigned result = 0;
    unsigned unpacked = 0;  // times a message was unpacked into it
    string name = "record";

private:
    Reference<IPacker> packer;
};

class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Messages sent since the last call.
    std::vector<zq::message> take();
    // The only message sent since the last call; fails otherwise.
    zq::message takeOne();
    // Answers request as the device: body plus the reply's routing.
    void answer(zq::message const& request, zq::message body = zq::message());
    void answerError(zq::message const& request, unsigned code, string const& text = string());

    VirtualTimers timers;
    FakeLinkPlatform platform;
    Reference<RecordingProxy> proxy;
    std::vector<std::pair<std::string, std::string>> boxes;  // error boxes shown
    ErrorBoxFunction boxBefore = nullptr;
    size_t seen = 0;
};

// A listener that keeps every event it gets.
struct Events : EventListener {
    std::vector<Reference<IEvent>> got;
    void invoke(IEvent* e) override { got.push_back(e); }
};

// Keeps what an object provider hands out.
struct Consumer : IObjectConsumer {
    IBase* got = nullptr;
    bool consume(IBase* object) override
    {
        got = object;
        return true;
    }
};

// u32 array field values as a std::vector.
std::vector<unsigned> u32s(zq::message const& m, zq::u32_array_id id);

}  // namespace objtest
