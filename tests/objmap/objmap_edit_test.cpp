// Editing through a map, the ordered map, the filtered and container maps
// and the simple table list.
#include "api/container/containermap.h"
#include "api/container/filteredmap.h"
#include "api/container/simplelist.h"
#include "api/object/error.h"
#include "core/enum.h"
#include "core/provider.h"
#include "tests/objmap/objmap_support.h"

namespace objmaptest {
namespace {

// The expected event lists below use this type, one entry per event in the order the map reports
// them, so comparing a whole list also proves that no further event came.
typedef Events::Seen Seen;

// The cast is unchecked: it is only valid for objects that really are Rows, as those made through
// the makeRow factory are expected to be.
Row* asRow(IObject* o) { return static_cast<Row*>(o); }

// Gives each test an editable map that already holds object 1 with value 10 and object 2 with
// value 20, brought in by a notification instead of a load. Tests therefore count from two held
// objects, and 9 is a free id.
class EditTest : public MapTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so the map lives entirely within
        // it.
        MapTest::SetUp();
        map = createObjectMap(makeRow, kPath, true, 0x80);
        events = new Events;
        done = new Completions;
        follow(map, events, true);
        notify(subscription, {element(1, 10), element(2, 20)});
        // The two additions made here are forgotten, so a test's expected list holds only what the
        // test itself causes.
        events->seen.clear();
    }
    void TearDown() override
    {
        // Drops the fixture's reference while the base fixture is still up; left to the member's
        // destructor, it would go only after MapTest::TearDown has run.
        map = nullptr;
        MapTest::TearDown();
    }
    Reference<IObjectMap> map;
    Reference<Events> events;
    Reference<Completions> done;
};

// The second store comes while the add is still unanswered. The object has no id yet, so the map
// can neither set it nor add it again; it keeps the store back and sends it as a set once the
// reply has named the id.
TEST_F(EditTest, TwoStoresOfANewObjectSendOneAddThenASet)
{
    Reference<IObject> row = map->createObject(message(), kNoKey);
    asRow(row)->value = 5;
    map->store(row, done);
    map->store(row, done);
    std::vector<message> adds = sentWith(zq::CMD_ADDOBJ);
    ASSERT_EQ(adds.size(), 1u);
    message body;
    body.set(kSelector, 5u);
    body.set(kValueField, 5u);
    EXPECT_PRED2(sameMessage, adds[0], expected(zq::CMD_ADDOBJ, body, adds[0]));
    // Nothing may be sent for the second store yet, because a set has to carry the id that only
    // the reply brings.
    EXPECT_TRUE(sentWith(zq::CMD_SETOBJ).empty());

    message reply;
    reply.set(zq::STD_ID, 9u);
    answer(adds[0], reply);
    EXPECT_EQ(row->getID(), 9u);
    EXPECT_EQ(map->findObject(9), row.get());
    std::vector<message> sets = sentWith(zq::CMD_SETOBJ);
    ASSERT_EQ(sets.size(), 1u);
    // The add's body is reused: the set carries the same selector and value, and differs only in
    // its command and in the id 9.
    body.set(zq::STD_ID, 9u);
    EXPECT_PRED2(sameMessage, sets[0], expected(zq::CMD_SETOBJ, body, sets[0]));
    EXPECT_EQ(events->seen, (std::vector<Seen> {{mapEvent::kAdded, 9, false}}));
    answer(sets[0]);
    // Each store gets its own completion, two in all for one add and one set. The flag is true on
    // failure, so false here means that both succeeded.
    EXPECT_EQ(done->got, (std::vector<std::pair<IObject*, bool>> {{row.get(), false}, {row.get(), false}}));
}

// Only the store whose request went out hears of the failure. The one waiting behind it is dropped
// without a completion, so a caller cannot count on one completion per store. The object stays
// without an id, and the map asks for the whole table again.
TEST_F(EditTest, AFailedAddDropsTheQueuedStoresAndReloads)
{
    Reference<IObject> row = map->createObject(message(), kNoKey);
    Reference<Completions> queued = new Completions;
    map->store(row, done);
    map->store(row, queued);
    answer(sentWith(zq::CMD_ADDOBJ)[0], message(), zq::ERROR_EXISTS);
    EXPECT_EQ(done->got, (std::vector<std::pair<IObject*, bool>> {{row.get(), true}}));
    EXPECT_TRUE(queued->got.empty());
    EXPECT_FALSE(row->hasID());
    EXPECT_EQ(sentWith(zq::CMD_GETALL).size(), 1u);
}

// The device may announce the new object before it answers the add. The map then makes an object
// of its own for id 9, and the late reply must put the caller's object in its place, or the caller
// would go on holding one that the map doesn't know.
TEST_F(EditTest, AnAddOvertakenByItsNotificationKeepsTheAddedObject)
{
    Reference<IObject> row = map->createObject(message(), kNoKey);
    map->store(row, done);
    notify(subscription, {element(9, 1)});
    IObject* notified = map->findObject(9);
    ASSERT_NE(notified, nullptr);
    message reply;
    reply.set(zq::STD_ID, 9u);
    answer(sentWith(zq::CMD_ADDOBJ)[0], reply);
    EXPECT_EQ(map->findObject(9), row.get());
    // Objects 1, 2 and 9: the replacement under id 9 must not be counted a second time.
    EXPECT_EQ(map->getObjectCount(), 3u);
}

// Shared by the handler and the test, since a plain function has no other place to keep what it
// records; the test empties it before each case.
std::vector<std::string> boxes;
void recordBox(string const& title, string const& text)
{
    boxes.push_back(std::string(title.c_str()) + ": " + text.c_str());
}

// A limit refuses the object that would pass it, with the description's text
// (or a text of our own), and sends nothing; changes of held objects go on.
TEST_F(EditTest, AnObjectLimitRefusesTheAddThatWouldPassIt)
{
    // The map holds two objects throughout, as the add of the first case is never answered. Limit
    // 3 lets a third through (2 + 1 = 3), limit 2 refuses it, and limit 1 is already passed, which
    // must not disturb the objects held. The empty text of the last case brings up the default
    // wording.
    struct Case {
        unsigned limit;
        char const* text;
        bool sent;
        char const* box;
    } const cases[] = {
        {3, "Only three rules", true, nullptr},
        {2, "Only two rules", false, "Dravenos Korvel Error: Only two rules"},
        {1, "", false, "Dravenos Korvel Error: No more objects can be added"},
    };
    // The handler outlives the test, so the earlier one is put back at the end. The loop uses only
    // EXPECT, because a failing ASSERT would return before that.
    ErrorBoxFunction before = setErrorBox(recordBox);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.limit);
        boxes.clear();
        // Messages of earlier cases stay in the record, so each case counts only from here;
        // otherwise the add sent under limit 3 would be found again under limit 2.
        size_t from = sentCount();
        done->got.clear();
        map->setObjectLimit(c.limit, c.text);
        Reference<IObject> row = map->createObject(message(), kNoKey);
        map->store(row, done);
        EXPECT_EQ(sentWith(zq::CMD_ADDOBJ, from).size(), c.sent ? 1u : 0u);
        if (c.box) {
            EXPECT_EQ(boxes, std::vector<std::string> {c.box});
            // A refused store completes with failure at once, without a device reply.
            EXPECT_EQ(done->got, (std::vector<std::pair<IObject*, bool>> {{row.get(), true}}));
        }
        // Object 1 has an id, so storing it is a change and the limit does not apply. The sets of
        // earlier cases are still unanswered here, yet each store sends its own: only a pending
        // add holds stores back.
        map->store(map->findObject(1), done);
        EXPECT_EQ(sentWith(zq::CMD_SETOBJ, from).size(), 1u);
    }
    setErrorBox(before);
}

// Replies are matched to their own request, not to the order of sending.
TEST_F(EditTest, RepliesInAnyOrderCompleteTheirOwnRequests)
{
    IObject* one = map->findObject(1);
    IObject* two = map->findObject(2);
    Reference<Completions> first = new Completions, second = new Completions;
    map->setObject(one, first);
    map->setObject(two, second);
    std::vector<message> sets = sentWith(zq::CMD_SETOBJ);
    ASSERT_EQ(sets.size(), 2u);
    // The second request is answered first, and with an error. Matching by order of sending would
    // report that failure to the completion of object 1.
    answer(sets[1], message(), zq::ERROR_NOTALLOWED);
    answer(sets[0]);
    EXPECT_EQ(first->got, (std::vector<std::pair<IObject*, bool>> {{one, false}}));
    EXPECT_EQ(second->got, (std::vector<std::pair<IObject*, bool>> {{two, true}}));
}

// A dynamic object is skipped silently: no request goes out, and the completion is not called, not
// even with a failure.
TEST_F(EditTest, StoringADynamicObjectSendsNothing)
{
    asRow(map->findObject(1))->dynamic = true;
    map->store(map->findObject(1), done);
    EXPECT_TRUE(sentWith(zq::CMD_SETOBJ).empty());
    EXPECT_TRUE(done->got.empty());
}

// A set or get answered after the object left the map must not bring it back.
TEST_F(EditTest, LateSetAndGetRepliesForARemovedObjectChangeNothing)
{
    // The reference keeps the object alive after the map has let it go, since its value is read at
    // the end.
    Reference<IObject> one = map->findObject(1);
    map->setObject(one, done);
    // Both the set and the get are under way before the removal, so both replies come too late.
    map->refresh(one, 0);
    // An element that carries STD_DEAD takes the object with its id out of the map.
    message dead = element(1);
    dead.set(zq::STD_DEAD, 1u);
    notify(subscription, {dead});
    events->seen.clear();
    answer(sentWith(zq::CMD_SETOBJ)[0]);
    message got = element(1, 99);
    answer(sentWith(zq::CMD_GETOBJ)[0], got);
    EXPECT_TRUE(events->seen.empty());
    EXPECT_EQ(map->findObject(1), nullptr);
    // The late get brought the value 99, which must not reach the removed object either.
    EXPECT_NE(asRow(one)->value, 99u);
    // The set itself succeeded on the device, so its completion still reports success although the
    // object has left the map.
    EXPECT_EQ(done->got, (std::vector<std::pair<IObject*, bool>> {{one.get(), false}}));
}

TEST_F(EditTest, RemoveCountsDownAndUnknownIdIsSilent)
{
    Reference<IObject> one = map->findObject(1);
    Reference<IObject> two = map->findObject(2);
    map->reload(0);
    message page;
    // The page claims 40 objects in total but brings only two. The count follows the device's
    // total, not the number of objects held, and an answered removal takes one from it: 40 becomes
    // 39.
    page.set(kTotal, 40u);
    page.set(
        zq::STD_OBJS, vector<zq::flat_message> {zq::flat_message(element(1)), zq::flat_message(element(2))});
    answer(sentWith(zq::CMD_GETALL).back(), page);
    EXPECT_EQ(map->getObjectCount(), 40u);
    events->seen.clear();
    map->removeObject(one, done);
    std::vector<message> removes = sentWith(zq::CMD_REMOVEOBJ);
    ASSERT_EQ(removes.size(), 1u);
    message body;
    body.set(kSelector, 5u);
    body.set(zq::STD_ID, 1u);
    EXPECT_PRED2(sameMessage, removes[0], expected(zq::CMD_REMOVEOBJ, body, removes[0]));
    answer(removes[0]);
    EXPECT_EQ(map->getObjectCount(), 39u);
    // The removed object loses its id, while the event still names the id it had.
    EXPECT_FALSE(one->hasID());
    EXPECT_EQ(events->seen, (std::vector<Seen> {{mapEvent::kRemoved, 1, false}}));

    map->removeObject(two, done);
    answer(sentWith(zq::CMD_REMOVEOBJ).back(), message(), zq::ERROR_UNKNOWNID);
    // One completion for two answered removals: when the device says that it doesn't know the id,
    // the caller is told nothing.
    EXPECT_EQ(done->got.size(), 1u);

    Reference<IObject> never = map->createObject(message(), kNoKey);
    map->removeObject(never, done);
    // An object that was never added has no id to remove, so the number of requests stays at the
    // two sent above.
    EXPECT_EQ(sentWith(zq::CMD_REMOVEOBJ).size(), 2u);
}

TEST_F(EditTest, MakeNameTakesTheFirstFreeNumber)
{
    struct Case {
        std::vector<char const*> names;
        char const* prefix;
        char const* result;
    };
    // Numbers are tried from 1 upwards. With P1 and P3 taken the result is P2. In the third case
    // P0 plays no part, P1 is taken, and P2x counts as 2 despite its tail, which leaves P3. A
    // number too large to hold blocks nothing, so the last case gives P1.
    Case const cases[] = {
        {{"P1", "P3", "other"}, "P", "P2"},
        {{"x", "y"}, "P", "P1"},
        {{"P0", "P1", "P2x"}, "P", "P3"},
        {{"P99999999999999999999"}, "P", "P1"},
    };
    for (Case const& c : cases) {
        // Each case has a map of its own, so that names from an earlier case cannot take up
        // numbers.
        Reference<IObjectMap> m = createObjectMap(makeRow, kPath, true, 0x80);
        Reference<Events> seen = new Events;
        proxy->sent.clear();
        follow(m, seen, true);
        std::vector<message> named;
        unsigned id = 1;
        for (char const* n : c.names) {
            named.push_back(element(id++));
            named.back().set(kNameField, string(n));
        }
        notify(subscription, named);
        EXPECT_EQ(m->makeName(c.prefix), c.result);
    }
}

// --- ordered map ----------------------------------------------------------------

class OrderedTest : public MapTest {
protected:
    // Loads the objects as 9, 5, 7, 1, which is neither ascending nor descending by id, so a map
    // that sorted by id would fail. The events and requests of this load are then cleared, and
    // tests start from that order.
    void SetUp() override
    {
        MapTest::SetUp();
        map = createOrderedObjectMap(makeRow, kPath, true, true, 0x80);
        events = new Events;
        follow(map, events, false);
        message page;
        std::vector<unsigned> order {9, 5, 7, 1};
        vector<zq::flat_message> flat;
        for (unsigned id : order)
            flat.push_back(zq::flat_message(element(id)));
        page.set(zq::STD_OBJS, flat);
        answer(sentWith(zq::CMD_GETALL)[0], page);
        events->seen.clear();
        proxy->sent.clear();
    }
    void TearDown() override
    {
        map = nullptr;
        MapTest::TearDown();
    }
    // Reads the order through the map's enumeration, as a user of the map would, and copies it
    // into a standard vector for comparison with the expected lists.
    std::vector<unsigned> order()
    {
        vector<unsigned> ids;
        map->getEnum()->getValues(ids);
        return std::vector<unsigned>(ids.begin(), ids.end());
    }
    // A load of the table that brings these objects, in this order.
    void load(std::vector<unsigned> const& ids)
    {
        // The reload sends a fresh request for the table, and the newest one is answered below, so
        // a test can load several times.
        map->reload(0);
        message page;
        vector<zq::flat_message> flat;
        for (unsigned id : ids)
            flat.push_back(zq::flat_message(element(id)));
        page.set(zq::STD_OBJS, flat);
        answer(sentWith(zq::CMD_GETALL).back(), page);
    }
    Reference<IObjectMap> map;
    Reference<Events> events;
};

// Positions count from 0, so object 7 stands at 2. The next id is that of the following object,
// and the last object has kNoKey.
TEST_F(OrderedTest, LoadKeepsTheDeviceOrderAndPositions)
{
    EXPECT_EQ(order(), (std::vector<unsigned> {9, 5, 7, 1}));
    EXPECT_EQ(map->position(map->findObject(7)), 2u);
    EXPECT_EQ(map->nextId(map->findObject(7)), 1u);
    EXPECT_EQ(map->nextId(map->findObject(1)), kNoKey);
}

// STD_NEXTID names the object to stand in front of, so 1 before 5 turns 9, 5, 7, 1 into 9, 1, 5,
// 7. Sending the same element again finds it in place and reports a change but no move. An object
// named as its own successor stays where it is.
TEST_F(OrderedTest, NextIdMovesAnObjectOnceAndSelfReferenceIsIgnored)
{
    message e = element(1);
    e.set(zq::STD_NEXTID, 5u);
    notify(subscription, {e});
    EXPECT_EQ(order(), (std::vector<unsigned> {9, 1, 5, 7}));
    EXPECT_EQ(
        events->seen, (std::vector<Seen> {{mapEvent::kChanged, 1, false}, {mapEvent::kMoved, 1, false}}));
    // Object 7 was not moved itself, but 1 now stands ahead of it, so its position goes from 2 to
    // 3.
    EXPECT_EQ(map->position(map->findObject(7)), 3u);
    events->seen.clear();
    notify(subscription, {e});
    EXPECT_EQ(events->seen, (std::vector<Seen> {{mapEvent::kChanged, 1, false}}));

    message self = element(7);
    self.set(zq::STD_NEXTID, 7u);
    notify(subscription, {self});
    EXPECT_EQ(order(), (std::vector<unsigned> {9, 1, 5, 7}));
}

// Objects that leave give their places in the order to the next ones that
// come: the newcomers land where the device says and every neighbour,
// position and next id stays right.
TEST_F(OrderedTest, NewObjectsTakeTheOrderOfThoseThatLeft)
{
    auto before = [&](unsigned id, unsigned next) {
        message e = element(id);
        e.set(zq::STD_NEXTID, next);
        return e;
    };
    // The order runs as follows: 7, 1 are left; 3 goes before 7, 4 to the end and 8 before 1,
    // giving 3, 7, 8, 1, 4; 7 leaves; 6 goes before 3, giving 6, 3, 8, 1, 4.
    notify(subscription, {dead(5), dead(9)});
    EXPECT_EQ(order(), (std::vector<unsigned> {7, 1}));
    notify(subscription, {before(3, 7), element(4), before(8, 1)});
    notify(subscription, {dead(7)});
    notify(subscription, {before(6, 3)});
    std::vector<unsigned> const want {6, 3, 8, 1, 4};
    EXPECT_EQ(order(), want);
    for (unsigned i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i]);
        IObject* object = map->findObject(want[i]);
        ASSERT_TRUE(object);
        EXPECT_EQ(map->position(object), i);
        EXPECT_EQ(map->nextId(object), i + 1 < want.size() ? want[i + 1] : kNoKey);
    }
}

// A notified object lands where its STD_NEXTID says in one step; an element
// without STD_NEXTID changes an object without moving it.
TEST_F(OrderedTest, NotifiedObjectsArePlacedOnceAndPlainChangesStayPut)
{
    auto placed = [](unsigned id, unsigned next) {
        message e = element(id);
        e.set(zq::STD_NEXTID, next);
        return e;
    };
    // The cases share one map, so each starts from the order the previous one left, and they
    // cannot be reordered or removed singly. A new object gives one added event and no move,
    // wherever it lands; with no next id, or one the map doesn't hold, it goes to the end.
    struct {
        char const* name;
        message element;
        std::vector<unsigned> order;
        std::vector<Seen> seen;
    } const cases[] = {
        {"known, moved", placed(5, 9), {5, 9, 7, 1},
            {{mapEvent::kChanged, 5, false}, {mapEvent::kMoved, 5, false}}},
        {"known, no next", element(5, 3), {5, 9, 7, 1}, {{mapEvent::kChanged, 5, false}}},
        {"known last, no next", element(1, 3), {5, 9, 7, 1}, {{mapEvent::kChanged, 1, false}}},
        {"new, in the middle", placed(11, 7), {5, 9, 11, 7, 1}, {{mapEvent::kAdded, 11, false}}},
        {"new, at the end", placed(12, kNoKey), {5, 9, 11, 7, 1, 12}, {{mapEvent::kAdded, 12, false}}},
        {"new, no next", element(13), {5, 9, 11, 7, 1, 12, 13}, {{mapEvent::kAdded, 13, false}}},
        {"new, unknown next", placed(14, 4242), {5, 9, 11, 7, 1, 12, 13, 14},
            {{mapEvent::kAdded, 14, false}}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        events->seen.clear();
        notify(subscription, {c.element});
        EXPECT_EQ(order(), c.order);
        EXPECT_EQ(events->seen, c.seen);
    }
}

// A move before itself is dropped without a request. A real one sends the id and the next id, and
// once it is answered the map makes the move itself: the reply carries no position, so 1 before 9
// must come from the request.
TEST_F(OrderedTest, MoveRequestAndReply)
{
    Reference<Completions> done = new Completions;
    IObject* one = map->findObject(1);
    map->moveObject(one, 1, done);  // before itself
    EXPECT_TRUE(sentWith(zq::CMD_MOVEOBJ).empty());
    map->moveObject(one, 9, done);
    std::vector<message> moves = sentWith(zq::CMD_MOVEOBJ);
    ASSERT_EQ(moves.size(), 1u);
    message body;
    body.set(kSelector, 5u);
    body.set(zq::STD_ID, 1u);
    body.set(zq::STD_NEXTID, 9u);
    EXPECT_PRED2(sameMessage, moves[0], expected(zq::CMD_MOVEOBJ, body, moves[0]));
    answer(moves[0]);
    EXPECT_EQ(order(), (std::vector<unsigned> {1, 9, 5, 7}));
    EXPECT_EQ(events->seen, (std::vector<Seen> {{mapEvent::kMoved, 1, false}}));
}

// A load puts its first object at the front, wherever it stood, and each
// next one behind the one before it; an object already in its place does
// not move again.
TEST_F(OrderedTest, ALoadPutsItsObjectsInItsOrder)
{
    ITableData* rows = queryInterface<ITableData>(map, iid::TableData);
    ASSERT_TRUE(rows);
    // Collects the ids of the objects moved since a mark, in the order they were moved, and passes
    // over other kinds of change.
    auto moved = [&](uint64_t since) {
        vector<ElementChange> changes;
        EXPECT_TRUE(rows->changesSince(since, changes));
        std::vector<unsigned> ids;
        for (ElementChange const& c : changes)
            if (c.kind == mapEvent::kMoved)
                ids.push_back(c.key);
        return ids;
    };
    uint64_t mark = rows->getGrowthMark();
    load({7, 1, 9, 5});
    EXPECT_EQ(order(), (std::vector<unsigned> {7, 1, 9, 5}));
    // From 9, 5, 7, 1 the load first brings 7 to the front (7, 9, 5, 1), then 1 behind it (7, 1,
    // 9, 5). By then 9 and 5 already follow as they should, so only two moves are recorded.
    EXPECT_EQ(moved(mark), (std::vector<unsigned> {7, 1}));
    mark = rows->getGrowthMark();
    load({7, 1, 9, 5});
    EXPECT_EQ(order(), (std::vector<unsigned> {7, 1, 9, 5}));
    EXPECT_TRUE(moved(mark).empty());
}

// The next id given at creation is kept and sent with the add. The reply names only the new id, so
// the object goes to the end, not before 5 as was asked.
TEST_F(OrderedTest, AddCarriesTheKeptNextIdAndLandsAtTheEnd)
{
    message made;
    made.set(zq::STD_NEXTID, 5u);
    Reference<IObject> row = map->createObject(made, kNoKey);
    map->store(row, nullptr);
    std::vector<message> adds = sentWith(zq::CMD_ADDOBJ);
    ASSERT_EQ(adds.size(), 1u);
    EXPECT_EQ(adds[0].get(zq::STD_NEXTID), 5u);
    message reply;
    reply.set(zq::STD_ID, 11u);
    answer(adds[0], reply);
    EXPECT_EQ(order(), (std::vector<unsigned> {9, 5, 7, 1, 11}));
}

// --- filtered map -------------------------------------------------------------

struct ValueAtLeast : Predicate {
    unsigned floor;
    explicit ValueAtLeast(unsigned floor) : floor(floor) {}
    bool test(void const* subject) override
    {
        // The pointer arrives as void, so it must first go back to IObject, the type it was passed
        // as, and only then down to Row; going straight to Row would be wrong if the two addresses
        // differ.
        return static_cast<Row const*>(static_cast<IObject const*>(subject))->value >= floor;
    }
};

TEST_F(EditTest, FilteredMapTurnsFailingChangesIntoRemovals)
{
    // The view gets a plain pointer to this local. It is declared before the view, so it is
    // destroyed after it.
    ValueAtLeast predicate(15);
    Reference<IGenericMap> view = createFilteredMap(map, &predicate, map->getFactory(), false);
    Reference<Events> seen = new Events;
    view->addObserver(seen);
    vector<unsigned> ids;
    view->getIds(ids);
    EXPECT_EQ(std::vector<unsigned>(ids.begin(), ids.end()), (std::vector<unsigned> {2}));
    EXPECT_EQ(view->findObject(1), nullptr);
    // Value 3 falls below 15, so the view reports a removal although the source still holds the
    // object. Value 30 passes again, and the view then reports a change, not an addition, so an
    // observer must be ready for a change to an object it saw removed.
    notify(subscription, {element(2, 3)});
    notify(subscription, {element(2, 30)});
    EXPECT_EQ(
        seen->seen, (std::vector<Seen> {{mapEvent::kRemoved, 2, false}, {mapEvent::kChanged, 2, false}}));
    EXPECT_FALSE(view->canAdd());
    EXPECT_TRUE(map->canAdd());
    ITableData* rows = queryInterface<ITableData>(view, iid::TableData);
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->find(2), map->findObject(2));

    // Objects made through the view are stored in the source.
    Reference<IObject> fresh = view->createObject(message(), kNoKey);
    EXPECT_EQ(fresh->getOwner(), static_cast<IObjectOwner*>(map.get()));
    fresh->getOwner()->store(fresh, nullptr);
    EXPECT_EQ(sentWith(zq::CMD_ADDOBJ).size(), 1u);
    view->removeObserver(seen.get());
}

// --- container map ------------------------------------------------------------

TEST_F(MapTest, ContainerChildrenAreAddressedAndKeyedByTheirOwnKey)
{
    Reference<IContainerMap> container = createContainerMap(makeRow, kPath, false);
    IObjectMap* seven = container->getMap(7);
    // The child is made once for each key; asking again gives the same map.
    EXPECT_EQ(container->getMap(7), seven);
    IObjectMap* eight = container->getMap(8);
    EXPECT_NE(seven->getTypeKey(), eight->getTypeKey());
    // Enabling starts every child, each on its own key.
    container->enableAll();
    std::vector<message> subs = sentWith(CMD_SUBSCRIBE);
    ASSERT_EQ(subs.size(), 2u);
    for (unsigned i = 0; i < 2; ++i) {
        // The address ends in the child's own key, 7 for the first and 8 for the second, so this
        // also expects the children to start in ascending key order.
        vector<unsigned> to = subs[i].get(zq::SYS_TO);
        EXPECT_EQ(
            std::vector<unsigned>(to.begin(), to.end()), (std::vector<unsigned> {kDeviceHop, 24, 3, 7 + i}));
    }
    // A child made after enableAll is started at once, at the default selector.
    container->setSelector(0);
    container->getMap(9);
    subs = sentWith(CMD_SUBSCRIBE);
    ASSERT_EQ(subs.size(), 3u);
    EXPECT_EQ(subs.back().get(kSelector), 5u);
    container->disableAll();
    // The child made late is stopped along with the first two.
    EXPECT_EQ(sentWith(CMD_UNSUBSCRIBE).size(), 3u);
}

// Only a child that can add asks for the template, and it asks on its own
// key; the others go straight to the policy list.
TEST_F(MapTest, ContainerChildrenAskForATemplateOnlyWhenTheyCanAdd)
{
    for (bool editable : {false, true}) {
        SCOPED_TRACE(editable ? "editable" : "not editable");
        proxy->sent.clear();
        Reference<IContainerMap> container = createContainerMap(makeRow, kPath, editable);
        IObjectMap* seven = container->getMap(7);
        EXPECT_EQ(seven->canAdd(), editable);
        container->enableAll();
        std::vector<message> templ = sentWith(zq::CMD_GETALL);
        std::vector<message> policies = sentWith(zq::CMD_GETPOLICIES);
        if (!editable) {
            EXPECT_TRUE(templ.empty());
            EXPECT_EQ(policies.size(), 1u);
            // Stops the child before the container goes and the next round begins.
            container->disableAll();
            continue;
        }
        ASSERT_EQ(templ.size(), 1u);
        // The policy list waits for the template's answer; even an empty answer lets it go on.
        EXPECT_TRUE(policies.empty());
        EXPECT_EQ(templ[0].get(kSelector), 0x20000000u);
        vector<unsigned> to = templ[0].get(zq::SYS_TO);
        EXPECT_EQ(
            std::vector<unsigned>(to.begin(), to.end()), (std::vector<unsigned> {kDeviceHop, 24, 3, 7}));
        answer(templ[0]);
        EXPECT_EQ(sentWith(zq::CMD_GETPOLICIES).size(), 1u);
        container->disableAll();
    }
}

// A map without an add or remove command sends neither, whatever number its
// entry still names.
TEST_F(MapTest, AMapThatCannotAddOrRemoveSendsNeither)
{
    Reference<IObjectMap> map = createObjectMap(makeRow, kPath, false, 0x80);
    Reference<Events> events = new Events;
    follow(map, events, true);
    notify(subscription, {element(1, 10)});
    Reference<Completions> done = new Completions;
    // Creating an object still works on such a map. Storing or removing one does nothing, and the
    // completion is not called for either.
    Reference<IObject> fresh = map->createObject(message(), kNoKey);
    map->store(fresh, done);
    map->removeObject(map->findObject(1), done);
    EXPECT_TRUE(sentWith(zq::CMD_ADDOBJ).empty());
    EXPECT_TRUE(sentWith(zq::CMD_REMOVEOBJ).empty());
    EXPECT_TRUE(done->got.empty());
    map->removeObserver(events.get());
}

// --- simple list ----------------------------------------------------------------

TEST(SimpleList, KeysArePositionsAndDeviceIdsStay)
{
    // The list keys its rows by position from 0 and leaves their own ids alone: rows with ids 100
    // to 102 get the keys 0 to 2. After a clear the keys start again, so the row that had key 2
    // comes back with key 0.
    Reference<ISimpleList> list = createTableData();
    EXPECT_EQ(list->count(), 0u);
    EXPECT_EQ(list->find(0), nullptr);
    Reference<IElementIterator> empty = list->createIterator();
    EXPECT_EQ(empty->next(), nullptr);

    Reference<Events> events = new Events;
    list->addObserver(events);
    std::vector<Reference<IObject>> rows;
    for (unsigned i = 0; i < 3; ++i) {
        rows.push_back(new Row);
        rows.back()->setID(100 + i);  // a device object
        list->add(rows.back());
    }
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_EQ(list->keyOf(rows[i]), i);
        EXPECT_EQ(rows[i]->getID(), 100 + i);
    }
    EXPECT_EQ(list->nextKey(rows[1]), 2u);
    EXPECT_EQ(list->nextKey(rows[2]), kNoKey);
    EXPECT_EQ(list->find(3), nullptr);
    Reference<IElementIterator> it = list->createIterator();
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_EQ(it->next(), rows[i].get());
    EXPECT_EQ(it->next(), nullptr);
    list->clear();
    EXPECT_EQ(list->count(), 0u);
    list->add(rows[2]);
    EXPECT_EQ(list->keyOf(rows[2]), 0u);
    EXPECT_EQ(events->seen.back(), (Seen {mapEvent::kAdded, 0, false}));
    // Entries 0 to 2 are the three additions, and entry 3 is the clear, reported as one reload
    // without a key instead of three removals.
    EXPECT_EQ(events->seen[3], (Seen {mapEvent::kReloaded, kNoKey, false}));
    EXPECT_EQ(list->cast(iid::TableData), static_cast<ITableData*>(list.get()));
    EXPECT_EQ(list->cast(iid::ObjectMap), nullptr);
}

}  // namespace
}  // namespace objmaptest

namespace objmaptest {
namespace {

// Records each answer, null included. It holds plain pointers without a reference, so the objects
// must be kept alive by the map or the test.
struct Consumer : IObjectConsumer {
    std::vector<IBase*> got;
    bool consume(IBase* object) override
    {
        got.push_back(object);
        return true;
    }
};

TEST_F(MapTest, LookUpAnswersHeldObjectsAtOnceAndAsksTheDeviceForOthers)
{
    Reference<IObjectMap> map = createObjectMap(makeRow, kPath, false, 0x80);
    // Makes object 3 in the map without the device, so the first lookup can be answered before
    // lookupObject returns.
    Reference<IObject> held = map->getOrCreate(3);
    Consumer consumer;
    lookupObject(map->getTypeKey(), string(), 3, &consumer);
    ASSERT_EQ(consumer.got.size(), 1u);
    EXPECT_EQ(consumer.got[0], static_cast<IBase*>(held.get()));

    lookupObject(map->getTypeKey(), string(), 8, &consumer);
    std::vector<message> gets = sentWith(zq::CMD_GETOBJ);
    ASSERT_EQ(gets.size(), 1u);
    message body;
    body.set(kSelector, 5u);
    body.set(zq::STD_ID, 8u);
    EXPECT_PRED2(sameMessage, gets[0], expected(zq::CMD_GETOBJ, body, gets[0]));
    answer(gets[0], element(8, 4));
    ASSERT_EQ(consumer.got.size(), 2u);
    // The object fetched for the lookup is also put into the map, and the consumer gets that same
    // object.
    EXPECT_EQ(consumer.got[1], static_cast<IBase*>(map->findObject(8)));
    EXPECT_EQ(asRow(map->findObject(8))->value, 4u);

    // No answer within five seconds: the consumer hears null, once.
    lookupObject(map->getTypeKey(), string(), 9, &consumer);
    timers.advance(5000);
    ASSERT_EQ(consumer.got.size(), 3u);
    EXPECT_EQ(consumer.got[2], nullptr);
    // A lookup that runs out of time must not leave an empty object behind in the map.
    EXPECT_EQ(map->findObject(9), nullptr);
}

struct Odd : Predicate {
    bool test(void const* subject) override { return static_cast<IObject const*>(subject)->getID() % 2 == 1; }
};

TEST_F(EditTest, PredicateEnumListsAndForwardsOnlyPassingObjects)
{
    Odd odd;
    Reference<IEnum> odds = map->createEnum(&odd);
    vector<unsigned> ids;
    odds->getValues(ids);
    EXPECT_EQ(std::vector<unsigned>(ids.begin(), ids.end()), (std::vector<unsigned> {1}));
    Reference<Events> seen = new Events;
    odds->getNotifier()->addListener(seen);
    // One notification carries both elements, but the listener hears only of 3: the change of 2
    // fails the predicate and is left out of the forwarding too.
    notify(subscription, {element(2, 1), element(3, 1)});
    EXPECT_EQ(seen->seen, (std::vector<Seen> {{mapEvent::kAdded, 3, false}}));
    odds->getNotifier()->removeListener(seen);
    EXPECT_EQ(map->cast(iid::Enum), static_cast<IEnum*>(map->getEnum()));
    EXPECT_NE(map->cast(iid::TableData), nullptr);
    // An interface that the map doesn't offer gives null.
    EXPECT_EQ(map->cast(iid::Object), nullptr);
}

}  // namespace
}  // namespace objmaptest

namespace objmaptest {
namespace {

// A walk over a map's rows answers the objects held when it began, in the
// map's order; one taken out meanwhile is skipped, one put in place of
// another under its id is answered instead, and one added later is not.
TEST_F(MapTest, IteratorFollowsTakenOutAndReplacedObjects)
{
    enum Change { kNone, kTakeOut, kReplace, kAdd, kClear };
    struct Case {
        char const* name;
        bool ordered;
        Change change;
        std::vector<unsigned> ids;  // of the objects answered after the first
    } const cases[] = {
        {"plain, unchanged", false, kNone, {2, 3, 4}},
        {"ordered, unchanged", true, kNone, {3, 2, 4}},
        {"plain, 3 taken out", false, kTakeOut, {2, 4}},
        {"ordered, 3 taken out", true, kTakeOut, {2, 4}},
        {"plain, 4 replaced", false, kReplace, {2, 3, 4}},
        {"ordered, 4 replaced", true, kReplace, {3, 2, 4}},
        {"plain, 5 added", false, kAdd, {2, 3, 4}},
        {"plain, cleared", false, kClear, {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Reference<IObjectMap> map = c.ordered ? createOrderedObjectMap(makeRow, kPath, true, true, 0x80)
                                              : createObjectMap(makeRow, kPath, true, 0x80);
        Reference<Events> events = new Events;
        proxy->sent.clear();
        follow(map, events, true);
        // The ids come out of order on purpose: the ordered map keeps 1, 3, 2, 4, while the plain
        // one walks them by id as 1, 2, 3, 4.
        notify(subscription, {element(1), element(3), element(2), element(4)});
        Reference<IElementIterator> it = map->createIterator();
        ASSERT_TRUE(it);
        // The first step is taken before the change, so the change meets a walk already under way.
        // In the ordered map the object taken out is the very next one due.
        EXPECT_EQ(it->next(), map->findObject(1));
        Reference<IObject> replacement;
        switch (c.change) {
        case kNone:
            break;
        case kTakeOut:
            notify(subscription, {dead(3)});
            break;
        case kReplace: {
            // The device's answer to an add names an id the map holds.
            replacement = map->createObject(message(), kNoKey);
            map->store(replacement, nullptr);
            message reply;
            reply.set(zq::STD_ID, 4u);
            answer(sentWith(zq::CMD_ADDOBJ).back(), reply);
            break;
        }
        case kAdd:
            notify(subscription, {element(5)});
            break;
        case kClear:
            map->clear();
            break;
        }
        std::vector<unsigned> ids;
        while (void* element = it->next()) {
            IObject* object = static_cast<IObject*>(element);
            // The ids alone can't tell a replacement from the object it replaced. This check does,
            // as the walk must answer whatever the map holds under that id now.
            EXPECT_EQ(object, map->findObject(object->getID()));
            ids.push_back(object->getID());
        }
        EXPECT_EQ(ids, c.ids);
        if (c.change == kReplace)
            EXPECT_EQ(map->findObject(4), replacement.get());
    }
}

}  // namespace
}  // namespace objmaptest
