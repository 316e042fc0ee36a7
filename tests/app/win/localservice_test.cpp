/*
 * Runs a small in-memory service behind the connection's looper and checks its paging, id
 * assignment, subscriptions, turn order and isolation from the device. The fixture gives each test
 * a fresh looper with a recording device proxy, one service and one client. Requests sent through
 * the client's handler wait in a queue and are answered while messages are pumped, so a test has
 * to pump before it looks at their replies. Direct calls such as addObject change the service's
 * objects at once.
 */
#include "app/local/localservice.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "api/connection/connection.h"
#include "tests/app/win/service_client.h"

namespace {

constexpr unsigned kServiceId = 9;
const zq::string_id kName(0xFE0010);

// Adds on CMD_ADDOBJ, removes on CMD_REMOVEOBJ, counts starts and stops.
class TestService : public LocalService {
public:
    // The id is a parameter so that one test can run a second service beside the fixture's own.
    explicit TestService(unsigned id = kServiceId) : LocalService(id) {}
    // The reply carries only the id that addObject assigned, which is what the tests read back
    // from STD_ID.
    void handleAddObject(zq::message const& request, zq::message& reply) override
    {
        reply.set(zq::STD_ID, addObject(request));
    }
    // A successful removal leaves the reply as it came; only an id that removeObject does not find
    // turns it into an error.
    void handleRemoveObject(zq::message const& request, zq::message& reply) override
    {
        if (!removeObject(request.get(zq::STD_ID)))
            makeErrorReply(reply, zq::ERROR_UNKNOWNID);
    }
    // The default of false keeps objects without this field visible, so only a test that sets it
    // hides anything.
    bool exclude(zq::message const& object) override { return object.get(zq::bool_id(7), false); }
    void start() override { ++starts; }
    void stop() override { ++stops; }
    int starts = 0, stops = 0;
};

class LocalServiceTest : public ::testing::Test {
protected:
    // The looper is released first so that nothing queued by an earlier test carries over. The
    // proxy is in place before the service and client exist, so the recorder sees whatever goes to
    // the device from then on.
    void SetUp() override
    {
        releaseLooper();
        createConnection(false);
        device = new DeviceSide;
        getLooper()->setProxy(device);
        service = new TestService;
        client = new ServiceClient;
    }
    // Client and service go before the looper and connection they were created on, the reverse of
    // SetUp.
    void TearDown() override
    {
        delete client;
        service = nullptr;
        releaseLooper();
        releaseConnection();
    }
    std::vector<unsigned> ids(std::vector<zq::message> const& objs)
    {
        std::vector<unsigned> out;
        for (auto const& o : objs)
            out.push_back(o.get(zq::STD_ID));
        return out;
    }
    // Sets no id, since the service assigns one when the object is added.
    zq::message named(char const* name)
    {
        zq::message m;
        m.set(kName, string(name));
        return m;
    }

    Reference<DeviceSide> device;
    Reference<TestService> service;
    // A plain pointer, unlike the references above, so TearDown has to delete it.
    ServiceClient* client = nullptr;
};

TEST_F(LocalServiceTest, GetAllPagesByNineteenAndResumesAtTheNamedId)
{
    for (int i = 0; i < 45; ++i)
        service->addObject(named("x"));
    std::vector<unsigned> pages;
    std::vector<zq::message> all = client->getAll(kServiceId, &pages);
    // A page holds at most 19 objects: 45 = 19 + 19 + 7.
    EXPECT_EQ(pages, (std::vector<unsigned> {19, 19, 7}));
    ASSERT_EQ(all.size(), 45u);
    for (unsigned i = 0; i < 45; ++i)
        EXPECT_EQ(all[i].get(zq::STD_ID), i + 1);

    // The first page ends at id 19 and names 20 as the place to continue. That id is inclusive:
    // asking from 20 yields 20 to 38, and the reply names 39.
    zq::message first = client->request(kServiceId, zq::CMD_GETALL);
    EXPECT_EQ(first.get(zq::STD_GETALLID, 0), 20u);
    zq::message req;
    req.set(zq::STD_GETALLID, 20u);
    EXPECT_EQ(client->request(kServiceId, zq::CMD_GETALL, req).get(zq::STD_GETALLID, 0), 39u);
}

TEST_F(LocalServiceTest, ExcludedObjectsAreSkippedAndNotCounted)
{
    for (int i = 0; i < 30; ++i) {
        zq::message m = named("x");
        m.set(zq::bool_id(7), i % 2 == 0);  // ids 1, 3, 5, ... hidden
        service->addObject(m);
    }
    std::vector<unsigned> pages;
    std::vector<zq::message> all = client->getAll(kServiceId, &pages);
    // The 15 visible objects fit into one page. If hidden ones used up places, the page would end
    // after id 19 and a second would follow.
    EXPECT_EQ(pages, (std::vector<unsigned> {15}));
    EXPECT_EQ(ids(all).front(), 2u);
    EXPECT_EQ(ids(all).back(), 30u);
}

TEST_F(LocalServiceTest, ContinuationAtAnUnknownIdIsAnError)
{
    for (int i = 0; i < 25; ++i)
        service->addObject(named("x"));
    // Objects 21 to 25 are still there, but the service does not move on to the next one when the
    // named id is gone.
    service->removeObject(20);
    zq::message req;
    req.set(zq::STD_GETALLID, 20u);
    EXPECT_EQ(errorOf(client->request(kServiceId, zq::CMD_GETALL, req)), zq::ERROR_UNKNOWNID);
}

TEST_F(LocalServiceTest, IdsContinueFromTheLastGivenOne)
{
    // The next id is one above the last object still held. Without 3 or 1 the last is 5, so 6
    // follows; without 5 the last is 4, so 5 is given out again.
    struct Case {
        unsigned removed;
        unsigned next;
    } const cases[] = {{3, 6}, {5, 5}, {1, 6}};
    for (Case const& c : cases) {
        service = new TestService;
        for (int i = 0; i < 5; ++i)
            service->addObject(named("x"));
        service->removeObject(c.removed);
        EXPECT_EQ(service->addObject(named("y")), c.next) << "removed " << c.removed;
    }
}

TEST_F(LocalServiceTest, CommandsThroughTheRouter)
{
    zq::message reply = client->request(kServiceId, zq::CMD_ADDOBJ, named("a"));
    EXPECT_FALSE(isError(reply, nullptr, nullptr));
    EXPECT_EQ(reply.get(zq::STD_ID), 1u);
    client->request(kServiceId, zq::CMD_ADDOBJ, named("b"));

    // With no id in the request the first object comes back, although "b" is held too.
    zq::message got = client->request(kServiceId, zq::CMD_GET);
    EXPECT_EQ(got.get(kName), string("a"));

    zq::message policies = client->request(kServiceId, zq::CMD_GETPOLICIES);
    std::vector<unsigned> commands;
    for (zq::flat_message const& f : policies.get(zq::STD_OBJS)) {
        zq::message p(f);
        commands.push_back(p.get(zq::STD_ID));
        // The fallbacks 9 and true-or-false default are chosen to fail the checks, so a policy
        // that lacks either field is noticed.
        EXPECT_EQ(p.get(zq::u32_id(1), 9), 0u);
        EXPECT_TRUE(p.get(zq::bool_id(2), false));
    }
    EXPECT_EQ(commands,
        (std::vector<unsigned> {zq::CMD_GETALL, zq::CMD_ADDOBJ, zq::CMD_SETOBJ, zq::CMD_REMOVEOBJ,
            zq::CMD_MOVEOBJ, zq::CMD_GETOBJ}));

    // The first three are listed in the policies yet have no handler in TestService, and 77 is not
    // listed at all; each gets the same error code, without a text.
    for (unsigned cmd : {zq::CMD_SETOBJ, zq::CMD_MOVEOBJ, zq::CMD_GETOBJ, 77u}) {
        zq::message r = client->request(kServiceId, cmd);
        EXPECT_EQ(errorOf(r), zq::ERROR_NOTIMP) << std::hex << cmd;
        EXPECT_FALSE(r.has(zq::SYS_ERRSTR));
    }
    zq::message rm;
    rm.set(zq::STD_ID, 44u);
    EXPECT_EQ(errorOf(client->request(kServiceId, zq::CMD_REMOVEOBJ, rm)), zq::ERROR_UNKNOWNID);
}

TEST_F(LocalServiceTest, SubscriptionsCountAndCarryNotifications)
{
    client->subscribe(kServiceId);
    client->subscribe(kServiceId);
    EXPECT_EQ(service->starts, 1);
    EXPECT_EQ(service->getSubscriberCount(), 2u);

    unsigned id = service->addObject(named("a"));
    service->removeObject(id);
    service->notifySubscribers();
    std::vector<zq::message> seen = client->notifiedObjects();
    // They come in pairs: 0 and 1 for the addition, 2 and 3 for the removal with its id and
    // STD_DEAD, 4 and 5 for the bare notification, whose object is empty.
    ASSERT_EQ(seen.size(), 6u);  // each of three announcements to both subscriptions
    EXPECT_EQ(seen[0].get(kName), string("a"));
    EXPECT_EQ(seen[2].get(zq::STD_ID), id);
    EXPECT_EQ(seen[2].get(zq::STD_DEAD), 1u);
    EXPECT_TRUE(seen[4] == zq::message());
    for (zq::message const& n : client->notifications)
        EXPECT_EQ(n.get(zq::SYS_CMD), zq::CMD_NOTIFY);

    // One of two subscriptions remains after this, so the service keeps running; stop comes with
    // the last one.
    client->unsubscribe(kServiceId);
    EXPECT_EQ(service->stops, 0);
    client->unsubscribe(kServiceId);
    EXPECT_EQ(service->stops, 1);
    client->unsubscribe(kServiceId);  // not subscribed: nothing changes
    EXPECT_EQ(service->stops, 1);
}

TEST_F(LocalServiceTest, RequestsAreAnsweredOnALaterLoopTurnInOrder)
{
    Reference<MessageRecorder> r = new MessageRecorder;
    unsigned const path[] = {kLocalHop, kServiceId, kPathEnd};
    for (char const* name : {"a", "b", "c"}) {
        zq::message m = named(name);
        client->handler->requestCmd(zq::CMD_ADDOBJ, path, m, r, 0);
    }
    // Sending only queues: before the loop turns there is no reply and the service has not added
    // anything either.
    EXPECT_TRUE(r->got.empty());
    EXPECT_TRUE(service->getObjects().empty());
    ASSERT_TRUE(pumpUntil([&] { return r->got.size() == 3; }));
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_EQ(r->got[i].get(zq::STD_ID), i + 1);
}

// The services take their turns through one hidden window: a service that
// goes with requests still queued leaves the others' turns as they were,
// and one made after every other has gone is answered all the same.
TEST_F(LocalServiceTest, AServiceGoneWithQueuedRequestsLeavesTheOthersTurns)
{
    constexpr unsigned kOtherId = kServiceId + 1;
    Reference<TestService> other = new TestService(kOtherId);
    Reference<MessageRecorder> mine = new MessageRecorder, theirs = new MessageRecorder;
    unsigned const path[] = {kLocalHop, kServiceId, kPathEnd};
    unsigned const otherPath[] = {kLocalHop, kOtherId, kPathEnd};
    // Alternating the two services puts the turns of the one that goes away between those of the
    // one that stays.
    for (char const* name : {"a", "b"}) {
        zq::message m = named(name), n = named(name);
        client->handler->requestCmd(zq::CMD_ADDOBJ, path, m, mine, 0);
        client->handler->requestCmd(zq::CMD_ADDOBJ, otherPath, n, theirs, 0);
    }
    other = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return mine->got.size() == 2; }));
    // Pumping on after both replies have arrived would reveal a request answered twice.
    pumpFor(50);
    EXPECT_EQ(mine->got.size(), 2u);
    EXPECT_EQ(mine->got[0].get(zq::STD_ID), 1u);
    EXPECT_EQ(mine->got[1].get(zq::STD_ID), 2u);
    // The departed service's requests may go unanswered or fail; the loop accepts both and rejects
    // only a success.
    for (zq::message const& reply : theirs->got)
        EXPECT_EQ(reply.get(zq::SYS_STATUS, 0u), zq::STATUS_ERROR);

    service = nullptr;
    Reference<TestService> later = new TestService;
    Reference<MessageRecorder> r = new MessageRecorder;
    zq::message c = named("c");
    client->handler->requestCmd(zq::CMD_ADDOBJ, path, c, r, 0);
    ASSERT_TRUE(pumpUntil([&] { return r->got.size() == 1; }));
    // The new service starts counting at 1. The released one had already given out 1 and 2, so an
    // answer from it would not carry this id.
    EXPECT_EQ(r->got[0].get(zq::STD_ID), 1u);
}

// The device can forge SYS_FROM, so nothing it sends may reach a local
// service, and the service must never answer or notify towards it.
TEST_F(LocalServiceTest, TheDeviceCannotReachALocalService)
{
    service->addObject(named("secret"));
    for (unsigned cmd : {zq::CMD_GETALL, CMD_SUBSCRIBE, zq::CMD_ADDOBJ, zq::CMD_REMOVEOBJ}) {
        zq::message m;
        m.set(zq::SYS_TO, vector<unsigned> {kLocalHop, kServiceId});
        m.set(zq::SYS_FROM, vector<unsigned> {kLocalHop, 30});
        m.set(zq::SYS_CMD, cmd);
        // Names the one object held, so a removal that got through would change the count checked
        // below.
        m.set(zq::STD_ID, 1u);
        getLooper()->receive(m);
        // The second round uses a device return route and asks for a reply, so an answer would
        // show up in the recorder.
        m.set(zq::SYS_FROM, vector<unsigned> {kDeviceHop, 30});
        m.set(zq::SYS_REPLYEXP, true);
        m.set(zq::SYS_REQID, 5u);
        getLooper()->receive(m);
    }
    // Local services answer on a later loop turn, so the checks that nothing happened mean
    // something only after pumping.
    pumpFor(50);
    EXPECT_TRUE(device->sent.empty());
    EXPECT_EQ(service->getObjects().size(), 1u);
    EXPECT_EQ(service->getSubscriberCount(), 0u);

    // Even a request handed to it directly with a device return route is
    // neither answered nor subscribed.
    zq::message sub;
    sub.set(zq::SYS_FROM, vector<unsigned> {kDeviceHop, 30});
    sub.set(zq::SYS_CMD, CMD_SUBSCRIBE);
    sub.set(zq::SYS_REPLYEXP, true);
    // Calls the service directly, bypassing the looper, so its own check of the return route is
    // what counts here.
    service->handleRequest(sub);
    pumpFor(50);
    // An addition is announced to subscribers, so this gives a wrongly accepted subscription
    // something to send.
    service->addObject(named("b"));
    EXPECT_TRUE(device->sent.empty());
    EXPECT_FALSE(service->getHandler()->isDeviceReachable());
}

}  // namespace
