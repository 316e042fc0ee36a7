// Loading and following a device table: the requests on the wire, the
// observer events, the credit and the failure paths.
#include <functional>

#include "api/connection/handler.h"
#include "tests/objmap/objmap_support.h"

#include "core/convert/filter.h"

namespace objmaptest {
namespace {

typedef Events::Seen Seen;

// The result carries no STD_GETALLID, so as a reply to a load it is the last page; a test that
// wants a further page sets one on it.
message withObjects(std::vector<message> const& elements)
{
    message m;
    vector<zq::flat_message> flat;
    for (message const& e : elements)
        flat.push_back(zq::flat_message(e));
    m.set(zq::STD_OBJS, flat);
    return m;
}

// Ids run on from `from` while values count up from 0: range(100, 3) gives ids 100, 101 and 102
// with values 0, 1 and 2.
std::vector<message> range(unsigned from, unsigned count)
{
    std::vector<message> out;
    for (unsigned i = 0; i < count; ++i)
        out.push_back(element(from + i, i));
    return out;
}

TEST_F(MapTest, FirstObserverSendsTemplateRequestAndSubscribesWithCredit)
{
    Reference<IObjectMap> map = createObjectMap(makeRow, kPath, true, 0x80);
    Reference<Events> events = new Events;
    map->enable(false);
    EXPECT_EQ(sentCount(), 0u);  // nothing before the first observer
    map->addObserver(events);
    ASSERT_EQ(sentCount(), 2u);

    message templ;
    templ.set(kSelector, 0x20000000u);
    templ.set(kView, 0u);
    // expected() copies the request id and the sender from the sent message, so those two are not
    // checked here; every other field and the total size must match.
    EXPECT_PRED2(sameMessage, proxy->sent[0], expected(zq::CMD_GETALL, templ, proxy->sent[0]));

    message sub;
    sub.set(kSelector, 5u);
    sub.set(kCredit, 1000u);
    sub.set(kStream, true);
    EXPECT_PRED2(sameMessage, proxy->sent[1], expected(CMD_SUBSCRIBE, sub, proxy->sent[1]));

    // The template's flags are not copied into new objects.
    message reply;
    message t;
    t.set(kValueField, 77u);
    t.set(zq::STD_DYNAMIC, true);
    reply.set(zq::message_id(0xFE001D), t);
    answer(proxy->sent[0], reply);
    // Only two messages were out before the answer, so it is the template's reply that sets off
    // the policy request. follow() relies on this order.
    ASSERT_EQ(sentWith(zq::CMD_GETPOLICIES).size(), 1u);
    Reference<IObject> fresh = map->createObject(message(), kNoKey);
    EXPECT_EQ(static_cast<Row*>(fresh.get())->value, 77u);
    EXPECT_FALSE(static_cast<Row*>(fresh.get())->dynamic);
}

TEST_F(MapTest, StreamingDeviceIsToppedUpFromTheTrueRemainder)
{
    // `batches` holds the sizes of successive notices, `topUps` the credit each top-up must give
    // back. The grant is 1000 and is refilled to 1000 once fewer than 500 remain: 200 + 200 + 100
    // leaves exactly 500 and sends nothing, while 200 + 200 + 101 leaves 499 and sends 501.
    struct Case {
        std::vector<unsigned> batches;
        std::vector<unsigned> topUps;
    };
    Case const cases[] = {
        {{200, 200, 100}, {}},
        {{200, 200, 101}, {501}},
        // A device that overruns its credit is charged in full: the credit
        // saturates at 0 and is given back whole, never wraps.
        {{1500}, {1000}},
        {{499, 1, 1}, {501}},
    };
    for (Case const& c : cases) {
        proxy->sent.clear();
        Reference<IObjectMap> map = createObjectMap(makeRow, kPath, false, 0x80);
        Reference<Events> events = new Events;
        follow(map, events, true);
        EXPECT_TRUE(sentWith(zq::CMD_GETALL).empty());  // the table streams
        // Ids run on across the batches so that each element is a new row; after the last batch id
        // - 1 is the total that the object count must reach.
        unsigned id = 1;
        for (unsigned n : c.batches) {
            notify(subscription, range(id, n));
            id += n;
        }
        std::vector<message> tops = sentWith(kCreditCommand);
        ASSERT_EQ(tops.size(), c.topUps.size());
        for (size_t i = 0; i < tops.size(); ++i) {
            message top;
            top.set(kCredit, c.topUps[i]);
            // The top-up expects no answer, hence the false: expected() then adds neither the
            // reply flag nor a request id, and a top-up that carried them would not match.
            EXPECT_PRED2(sameMessage, tops[i], expected(kCreditCommand, top, tops[i], false));
        }
        EXPECT_EQ(map->getObjectCount(), id - 1);
    }
}

// The top-up leaves before the batch is applied: the device sends on while
// the observers take the batch in.
TEST_F(MapTest, CreditIsToppedUpBeforeTheBatchIsTakenIn)
{
    Reference<IObjectMap> map = createObjectMap(makeRow, kPath, false, 0x80);
    // Counts the top-ups already sent at the moment each event arrives. A notice of 600 leaves 400
    // of the 1000 credit, which calls for one top-up, so the first event must already see 1; it
    // would see 0 if the rows were applied first.
    struct Watcher : EventListener {
        std::function<size_t()> sent;
        std::vector<size_t> topUps;  // top-ups sent when each event came
        void invoke(IEvent*) override { topUps.push_back(sent()); }
    };
    Reference<Watcher> watcher = new Watcher;
    watcher->sent = [this] { return sentWith(kCreditCommand).size(); };
    follow(map, watcher, true);
    notify(subscription, range(1, 600));
    ASSERT_FALSE(watcher->topUps.empty());
    EXPECT_EQ(watcher->topUps.front(), 1u);
}

TEST_F(MapTest, NotificationsDuringAnErrorStillUseCredit)
{
    Reference<IObjectMap> map = createObjectMap(makeRow, kPath, false, 0x80);
    Reference<Events> events = new Events;
    follow(map, events, false);
    std::vector<message> loads = sentWith(zq::CMD_GETALL);
    ASSERT_EQ(loads.size(), 1u);
    answer(loads[0], message(), zq::ERROR_FAILED);
    // Starts as the opposite of the expected answer, so the check below also proves that
    // getErrorText() writes the flag.
    bool unavailable = true;
    EXPECT_EQ(map->getErrorText(&unavailable), "ERROR: action failed");
    EXPECT_FALSE(unavailable);
    // The 600 elements are dropped, yet they leave only 400 of the credit. If dropped elements
    // were not charged, the map would send no top-up and the device could run out of credit while
    // the table is in error.
    notify(subscription, range(1, 600));
    EXPECT_EQ(map->getObjectCount(), 0u);  // ignored while in error
    EXPECT_EQ(sentWith(kCreditCommand).size(), 1u);
}

TEST_F(MapTest, LoadReportsSmallBatchesOneByOneAndLargeOnesAsOneReload)
{
    // The switch from single events to one reload event lies at 50 elements: 49 rows give 49
    // events, 50 rows give 1.
    struct Case {
        unsigned n;
        size_t events;
    };
    for (Case c : {Case {49, 49}, Case {50, 1}}) {
        // The proxy is shared by both cases, and follow() answers the first CMD_GETALL it finds as
        // a template request; the load left by the previous case would be taken for one.
        proxy->sent.clear();
        Reference<IObjectMap> map = createObjectMap(makeRow, kPath, false, 0x80);
        Reference<Events> events = new Events;
        follow(map, events, false);
        std::vector<message> loads = sentWith(zq::CMD_GETALL);
        ASSERT_EQ(loads.size(), 1u);
        message load;
        load.set(kSelector, 5u);
        EXPECT_PRED2(sameMessage, loads[0], expected(zq::CMD_GETALL, load, loads[0]));
        events->seen.clear();
        answer(loads[0], withObjects(range(100, c.n)));
        ASSERT_EQ(events->seen.size(), c.events);
        if (c.n < 50) {
            // The last field is true while more events of the same batch are to come: with 49 rows
            // it is true for indexes 0 to 47 and false for 48.
            for (unsigned i = 0; i < c.n; ++i)
                EXPECT_EQ(events->seen[i], (Seen {mapEvent::kAdded, 100 + i, i + 1 < c.n}));
        } else {
            EXPECT_EQ(events->seen[0], (Seen {mapEvent::kReloaded, kNoKey, false}));
        }
        EXPECT_EQ(map->getObjectCount(), c.n);
    }
}

TEST_F(MapTest, PagedLoadCarriesTheContinuationAndRemovesWhatWasNotSeenAgain)
{
    Reference<IObjectMap> map = createObjectMap(makeRow, kPath, false, 0x80);
    Reference<Events> events = new Events;
    follow(map, events, false);
    answer(sentWith(zq::CMD_GETALL)[0], withObjects(range(1, 4)));
    map->reload(0);
    std::vector<message> loads = sentWith(zq::CMD_GETALL);
    // The table holds 1 to 4. This page confirms 1 and 2 and, through STD_GETALLID and the record,
    // asks for another request that hands both values back unchanged. The final page names only 3,
    // so 4 was not seen in the whole reload and is removed.
    message page = withObjects({element(1), element(2)});
    page.set(zq::STD_GETALLID, 7u);
    message record;
    record.set(zq::u32_id(9), 3u);
    page.set(zq::message_id(0xFE0015), record);
    answer(loads.back(), page);
    // sentWith() returns copies, so the list has to be fetched again to include the request that
    // the page has just set off.
    loads = sentWith(zq::CMD_GETALL);
    message next;
    next.set(kSelector, 5u);
    next.set(zq::STD_GETALLID, 7u);
    next.set(zq::message_id(0xFE0015), record);
    EXPECT_PRED2(sameMessage, loads.back(), expected(zq::CMD_GETALL, next, loads.back()));
    // Drops the events of the first page; only those of the final page, the change of 3 and then
    // the removal of 4, are compared.
    events->seen.clear();
    answer(loads.back(), withObjects({element(3)}));
    EXPECT_EQ(
        events->seen, (std::vector<Seen> {{mapEvent::kChanged, 3, false}, {mapEvent::kRemoved, 4, false}}));
    EXPECT_EQ(map->findObject(4), nullptr);
}

// A reload that fails part-way removes what it had not confirmed again, and
// keeps what a notification added while it ran; damaged records in a page
// are skipped without losing their neighbours.
TEST_F(MapTest, AFailedReloadDropsOnlyWhatItHadNotConfirmed)
{
    Reference<IObjectMap> map = createObjectMap(makeRow, kPath, false, 0x80);
    Reference<Events> events = new Events;
    follow(map, events, true);
    notify(subscription, range(1, 4));
    map->reload(0);
    message page;
    unsigned char const damaged[] = {0x4D, 0x32, 0xFF};
    vector<zq::flat_message> records;
    records.push_back(zq::flat_message(element(1)));
    // The damaged record stands between two good ones, so losing either neighbour would show in
    // the list of ids at the end.
    records.push_back(zq::flat_message(damaged, sizeof damaged));
    records.push_back(zq::flat_message(element(2)));
    page.set(zq::STD_OBJS, records);
    page.set(zq::STD_GETALLID, 7u);
    answer(sentWith(zq::CMD_GETALL).back(), page);
    notify(subscription, {element(9)});
    events->seen.clear();
    answer(sentWith(zq::CMD_GETALL).back(), message(), zq::ERROR_FAILED);
    // Rows 1 and 2 were confirmed by the page, and 9 came by notification while the reload ran.
    // Rows 3 and 4 were still unconfirmed when the second page failed, so they go.
    vector<unsigned> left;
    map->getIds(left);
    EXPECT_EQ(std::vector<unsigned>(left.begin(), left.end()), (std::vector<unsigned> {1, 2, 9}));
    EXPECT_EQ(map->findObject(3), nullptr);
}

TEST_F(MapTest, UnknownIdRestartsOnlyALoadThatCarriedAContinuation)
{
    Reference<IObjectMap> map = createObjectMap(makeRow, kPath, false, 0x80);
    Reference<Events> events = new Events;
    follow(map, events, false);
    // A first page refused: an error, not a restart (no endless reload).
    answer(sentWith(zq::CMD_GETALL)[0], message(), zq::ERROR_UNKNOWNID);
    EXPECT_EQ(sentWith(zq::CMD_GETALL).size(), 1u);
    EXPECT_EQ(map->getErrorText(nullptr), "ERROR: object doesn't exist");

    // A continuation that vanished: the load starts again from the top.
    map->reload(0);
    message page = withObjects({element(1)});
    page.set(zq::STD_GETALLID, 7u);
    answer(sentWith(zq::CMD_GETALL).back(), page);
    answer(sentWith(zq::CMD_GETALL).back(), message(), zq::ERROR_UNKNOWNID);
    std::vector<message> loads = sentWith(zq::CMD_GETALL);
    // The four are the refused first load, the first page of the reload, its continuation, and the
    // restart. The restart must not carry the old STD_GETALLID, or it would ask for the same
    // vanished continuation again.
    ASSERT_EQ(loads.size(), 4u);
    EXPECT_FALSE(loads.back().has(zq::STD_GETALLID));
    answer(loads.back(), withObjects({element(1)}));
    EXPECT_EQ(map->getErrorText(nullptr), "");
}

TEST_F(MapTest, UnavailableTableShowsTheMapsOwnText)
{
    Reference<IObjectMap> map = createObjectMap(makeRow, kPath, false, 0x80);
    Reference<Events> events = new Events;
    map->setView(3, "not on this board");
    follow(map, events, false);
    message load = sentWith(zq::CMD_GETALL)[0];
    EXPECT_EQ(load.get(kView), 3u);
    events->seen.clear();
    answer(load, message(), 0xFE000E);
    bool unavailable = false;
    EXPECT_EQ(map->getErrorText(&unavailable), "not on this board");
    EXPECT_TRUE(unavailable);
    // The state change comes first and carries the error code in the place of the key; the reload
    // that follows concerns the whole table and so has kNoKey.
    EXPECT_EQ(events->seen,
        (std::vector<Seen> {
            {mapEvent::kStateChanged, 0xFE000E, false}, {mapEvent::kReloaded, kNoKey, false}}));
}

TEST_F(MapTest, ElementsWithoutUsableIdsAndDeadUnknownIdsChangeNothing)
{
    Reference<IObjectMap> map = createObjectMap(makeRow, kPath, false, 0x80);
    Reference<Events> events = new Events;
    follow(map, events, true);
    message noId;
    noId.set(kValueField, 1u);
    message dead = element(42);
    dead.set(zq::STD_DEAD, 1u);
    // One element has no id, one has the reserved kNoKey, and one reports the end of object 42,
    // which the map never held. None may create a row or raise an event.
    notify(subscription, {noId, element(kNoKey), dead});
    EXPECT_EQ(map->getObjectCount(), 0u);
    EXPECT_TRUE(events->seen.empty());
}

TEST_F(MapTest, RemovingTheLastObserverUnsubscribesAndANewOneSubscribesAgain)
{
    Reference<IObjectMap> map = createObjectMap(makeRow, kPath, false, 0x80);
    Reference<Events> events = new Events;
    follow(map, events, true);
    map->removeObserver(events.get());
    std::vector<message> unsub = sentWith(CMD_UNSUBSCRIBE);
    ASSERT_EQ(unsub.size(), 1u);
    message body;
    body.set(kSelector, 5u);
    body.set(kCredit, 1000u);
    body.set(kStream, true);
    EXPECT_PRED2(sameMessage, unsub[0], expected(CMD_UNSUBSCRIBE, body, unsub[0], false));
    EXPECT_FALSE(map->isSubscribed());
    map->addObserver(events);
    // follow() cleared the sent list after the first subscribe request, so the single one found
    // here is the new one.
    EXPECT_EQ(sentWith(CMD_SUBSCRIBE).size(), 1u);
}

// A periodic table whose load fails keeps polling, and the device's recovery
// ends the error state.
TEST_F(MapTest, PeriodicReloadIsArmedAgainAfterAnError)
{
    Reference<IObjectMap> map = createObjectMap(makeRow, kPath, false, 0x80);
    map->setRefresh(2000, 0);
    Reference<Events> events = new Events;
    // follow() cannot be used for a polling map: it insists on exactly one subscribe request, and
    // this map sends none.
    map->enable(false);
    map->addObserver(events);
    EXPECT_TRUE(sentWith(CMD_SUBSCRIBE).empty());  // polls instead
    std::vector<message> loads = sentWith(zq::CMD_GETALL);
    ASSERT_FALSE(loads.empty());
    answer(loads.back(), message(), zq::ERROR_BUSY);
    EXPECT_EQ(map->getErrorText(nullptr), "ERROR: busy");
    size_t before = sentWith(zq::CMD_GETALL).size();
    timers.advance(2000);
    loads = sentWith(zq::CMD_GETALL);
    ASSERT_EQ(loads.size(), before + 1);
    answer(loads.back(), withObjects({element(1)}));
    EXPECT_EQ(map->getErrorText(nullptr), "");
    // A second period without any other trigger shows that the timer is armed again after a
    // successful load as well as after a failed one.
    timers.advance(2000);
    EXPECT_EQ(sentWith(zq::CMD_GETALL).size(), before + 2);
}

TEST_F(MapTest, ChangingTheFiltersResubscribesAndReloadsToDropStaleRows)
{
    struct DeviceTest : IHardFilterTest {
        bool matches(void const* record) override
        {
            // The record arrives as a void pointer made from an IObject pointer, as in makeRow(),
            // so it must go back through IObject before it becomes a Row.
            return static_cast<Row const*>(static_cast<IObject const*>(record))->value == 1;
        }
        message getFilterMessage() override
        {
            message m;
            m.set(zq::u32_id(1), 1u);
            return m;
        }
        // The void pointer holds the address of the IHardFilterTest part, and the caller must cast
        // it back to exactly that type. Any other id gets null.
        void* cast(unsigned id) override
        {
            return id == iid::HardFilterTest ? static_cast<IHardFilterTest*>(this) : nullptr;
        }
    };
    Reference<IObjectMap> map = createObjectMap(makeRow, kPath, false, 0x80);
    Reference<Events> events = new Events;
    follow(map, events, true);
    notify(subscription, {element(1, 0), element(2, 1), element(3, 1)});
    ASSERT_EQ(map->getObjectCount(), 3u);

    Reference<DeviceTest> test = new DeviceTest;
    // A streaming map is followed without a full load, but a filter change needs one: the filtered
    // device names only matching rows, so a complete answer is what shows that row 1, with value
    // 0, no longer belongs.
    map->setFilters(vector<IFilterTest*> {test.get()});
    ASSERT_EQ(sentWith(CMD_UNSUBSCRIBE).size(), 1u);
    std::vector<message> subs = sentWith(CMD_SUBSCRIBE);
    ASSERT_EQ(subs.size(), 1u);
    EXPECT_EQ(subs[0].countMessageArray(kFilterRecords.key()), 1u);
    std::vector<message> loads = sentWith(zq::CMD_GETALL);
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].countMessageArray(kFilterRecords.key()), 1u);
    // The device answers with what matches; object 1 must go.
    answer(loads[0], withObjects({element(2, 1), element(3, 1)}));
    vector<unsigned> ids;
    map->getIds(ids);
    EXPECT_EQ(std::vector<unsigned>(ids.begin(), ids.end()), (std::vector<unsigned> {2, 3}));
    // Later notifications are tested here as well.
    notify(subs[0], {element(4, 0), element(5, 1)});
    // Row 4 has value 0 and is refused by matches(), row 5 has value 1 and gets in. The device
    // here sent both, so the map does not rely on the device's filtering alone.
    EXPECT_EQ(map->findObject(4), nullptr);
    EXPECT_NE(map->findObject(5), nullptr);
}

TEST_F(MapTest, DestroyedMapDropsLateRepliesAndNotifications)
{
    Reference<Completions> done = new Completions;
    Reference<Events> events = new Events;
    // Copies of the requests outlive the map, so that they can be answered after the inner scope
    // has dropped it.
    message policies, set, sub;
    {
        Reference<IObjectMap> map = createObjectMap(makeRow, kPath, true, 0x80);
        map->enable(false);
        map->addObserver(events);
        // The policy request goes out only after the template is answered; without this line the
        // next one would index an empty list.
        answer(sentWith(zq::CMD_GETALL)[0]);
        policies = sentWith(zq::CMD_GETPOLICIES)[0];  // on the global handler
        sub = sentWith(CMD_SUBSCRIBE)[0];
        Reference<IObject> row = map->getOrCreate(5);
        map->setObject(row, done);
        set = sentWith(zq::CMD_SETOBJ)[0];
        map->removeObserver(events.get());
    }
    events->seen.clear();
    answer(policies);
    answer(set);
    notify(sub, {element(1)});
    EXPECT_TRUE(done->got.empty());
    EXPECT_TRUE(events->seen.empty());
    // The global handler outlives the map, so a policy request still registered there after the
    // late reply would be counted here.
    EXPECT_EQ(getGlobalHandler()->getPendingCount(), 0u);
}

}  // namespace
}  // namespace objmaptest

namespace objmaptest {
namespace {

// A watched object is re-read every second, never twice at once.
TEST_F(MapTest, WatchedObjectsAreRefreshedOneRequestAtATime)
{
    Reference<IObjectMap> map = createObjectMap(makeRow, kPath, false, 0x80);
    map->setRefresh(5000, 0x10);
    Reference<IObject> row = map->getOrCreate(4);
    Reference<Events> events = new Events;
    map->addObserver(row, events);
    std::vector<message> gets = sentWith(zq::CMD_GETOBJ);
    ASSERT_EQ(gets.size(), 1u);
    // 0x15 is the 5 used as selector in the map's other requests combined with the 0x10 passed to
    // setRefresh().
    EXPECT_EQ(gets[0].get(kSelector), 0x15u);
    EXPECT_EQ(gets[0].get(zq::STD_ID), 4u);
    timers.advance(1000);
    EXPECT_EQ(sentWith(zq::CMD_GETOBJ).size(), 1u);  // still in flight
    answer(gets[0], element(4, 8));
    EXPECT_EQ(static_cast<Row*>(row.get())->value, 8u);
    timers.advance(1000);
    EXPECT_EQ(sentWith(zq::CMD_GETOBJ).size(), 2u);
    map->removeObserver(row, events);
    timers.advance(5000);
    EXPECT_EQ(sentWith(zq::CMD_GETOBJ).size(), 2u);
}

// A map torn down while an object is still watched lets the object go.
TEST_F(MapTest, TeardownReleasesTheObjectsItWatches)
{
    Reference<IObjectMap> map = createObjectMap(makeRow, kPath, false, 0x80);
    map->setRefresh(5000, 0x10);
    Reference<IObject> row = map->getOrCreate(4);
    Reference<Events> events = new Events;
    map->addObserver(row, events);
    // The observer is still registered at this point. A reference the map kept, for its table or
    // for the watch, would leave the count above 1.
    map->teardown();
    // Only this test holds it now.
    EXPECT_EQ(row->getCount(), 1);
}

}  // namespace
}  // namespace objmaptest
