// A device table at the far end of a fake session layer: the tests see every
// request a map sends, byte for byte, and answer it by hand.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "api/connection/connection.h"
#include "api/connection/looper.h"
#include "api/container/objectmap.h"
#include "api/packer/packer.h"
#include "core/msgnames.h"
#include "tests/support/fake_link.h"
#include "tests/support/virtual_timers.h"

namespace objmaptest {

using zq::message;

constexpr zq::u32_id kValueField(0x10);
constexpr zq::string_id kNameField(0x11);
constexpr zq::u32_id kSelector(0xFE000C);
constexpr zq::u32_id kCredit(0xFF0012);
constexpr zq::bool_id kStream(0xFF0017);
constexpr zq::u32_id kView(0xFE0018);
constexpr zq::u32_id kTotal(0xFE0019);
constexpr zq::message_array_id kFilterRecords(0xFE0016);
constexpr unsigned kCreditCommand = 0xFE0017;

// Packs value, name, the comment and the dynamic mark.
class RowPacker : public IPacker {
public:
    void addKey(IMemberPacker*, uint32_t) override {}
    void add(IMemberPacker*, uint32_t) override {}
    void unpack(message const& msg, void* record) override;
    void pack(message& msg, void const* record) override;
    bool setValue(uint32_t, void*, void const*) override { return false; }
    bool getValue(uint32_t id, void const* record, void* out) override;
    bool has(uint32_t id) override { return id == packerId::kDynamic || id == packerId::kComment; }
    bool isKey(uint32_t) override { return false; }
};

class Row : public IObject {
public:
    IPacker* getPacker() override;
    string toString() override { return name; }
    unsigned value = 0;
    string name;
    string comment;
    bool dynamic = false;
};

void* makeRow(message const&);

// Everything that leaves the process.
struct FakeProxy : IProxy {
    std::vector<message> sent;
    void send(message const& m) override { sent.push_back(m); }
    message saveParams() override { return message(); }
    void loadParams(message const&) override {}
    unsigned getTarget() override { return 0xFFFFFFFF; }
    void setTarget(unsigned) override {}
    void login(string const&, string const&, EventListener*) override {}
    void receive(unsigned, unsigned char const*, unsigned) override {}
};

// Records the observer events of a map.
struct Events : EventListener {
    struct Seen {
        unsigned kind;
        unsigned id;
        bool more;
        bool operator==(Seen const& o) const { return kind == o.kind && id == o.id && more == o.more; }
    };
    std::vector<Seen> seen;
    void invoke(IEvent* e) override
    {
        // Read as the table reads it: every map event is an IEnumEvent.
        IEnumEvent* m = static_cast<IEnumEvent*>(e);
        seen.push_back({unsigned(m->getType()), m->getIndex(), m->getFlag()});
    }
};

// Records completions of edits.
struct Completions : EventListener {
    std::vector<std::pair<IObject*, bool>> got;
    void invoke(IEvent* e) override
    {
        ObjectEvent* o = static_cast<ObjectEvent*>(e);
        got.push_back({o->getObject(), o->getFlag()});
    }
};

message element(unsigned id, unsigned value = 0);
// The element that tells the object of that id is gone.
message dead(unsigned id);
// A notice of at least this many elements is applied in bulk: the map's
// observers hear one reload for it.
constexpr unsigned kBulkBatch = 50;
// The elements, filled up to a bulk notice with elements that name no
// object (the map passes over them).
std::vector<message> bulkNotice(std::vector<message> elements);
// Field for field, every value and type equal; the dumps go to the log when not.
bool sameMessage(message const& a, message const& b);

class MapTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The request as it left: the fields the map wrote plus the route the
    // handler stamped.
    message const& last() const { return proxy->sent.back(); }
    size_t sentCount() const { return proxy->sent.size(); }
    // Sent messages from index `from` with this command.
    std::vector<message> sentWith(unsigned command, size_t from = 0) const;
    // The expected form of a request from handler `from` to the table path.
    message expected(unsigned command, message const& body, message const& sent, bool reply = true) const;
    // Answers request `req` with `body` (an error when code is not 0).
    void answer(message const& req, message body = message(), unsigned code = 0);
    // A notification from the device to the map's handler.
    void notify(message const& req, std::vector<message> const& elements);
    // Enables the map, adds `observer` and answers the template request and
    // the policy list (credit allowed or not); afterwards `sent` is empty.
    void follow(IObjectMap* map, EventListener* observer, bool streaming);

    VirtualTimers timers;
    FakeLinkPlatform platform;
    Reference<FakeProxy> proxy;
    message subscription;  // the last subscribe request
};

extern unsigned const kPath[];

}  // namespace objmaptest
