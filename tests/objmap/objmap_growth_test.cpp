// The map's marks: what a table may keep of its rows after a bulk arrival,
// and the changes it takes in since.
#include "tests/objmap/objmap_support.h"

namespace objmaptest {
namespace {

// Growth holds only while objects are only added; the changes since a mark
// name every change in the order made, a removed or replaced object by the
// object that went.
TEST_F(MapTest, MarksTellGrowthAndEveryChangeSince)
{
    using Kind = IEnumEvent::EventType;
    constexpr Kind kA = IEnumEvent::Added, kC = IEnumEvent::Changed, kR = IEnumEvent::Removed,
                   kM = IEnumEvent::Moved;
    struct Told {
        Kind kind;
        unsigned key;
    };
    enum Change {
        kNone,
        kInsert,
        kBulkNew,
        kBulkExisting,
        kBulkDead,
        kTakeOut,
        kReplace,
        kClear,
        kChanged,
        kMoveBefore,
        kAddBefore
    };
    struct Case {
        char const* name;
        bool ordered;
        Change change;
        bool holds;
        std::vector<unsigned> added;
        bool told;  // changesSince answers
        std::vector<Told> changes;
    } const cases[] = {
        {"nothing", false, kNone, true, {}, true, {}},
        {"inserted", false, kInsert, true, {9, 7}, true, {{kA, 9}, {kA, 7}}},
        {"inserted, ordered", true, kInsert, true, {9, 7}, true, {{kA, 9}, {kA, 7}}},
        {"new in a bulk notice", false, kBulkNew, true, {8}, true, {{kA, 8}}},
        // Unpacked in place and announced only by the batch's reload event.
        {"known in a bulk notice", false, kBulkExisting, false, {}, true, {{kC, 3}}},
        {"dead in a bulk notice", false, kBulkDead, false, {}, true, {{kR, 2}}},
        {"taken out", false, kTakeOut, false, {}, true, {{kR, 3}}},
        {"replaced", false, kReplace, false, {}, true, {{kR, 2}, {kA, 2}}},
        {"cleared", false, kClear, false, {}, false, {}},
        {"changed", false, kChanged, false, {}, true, {{kC, 1}}},
        {"moved, ordered", true, kMoveBefore, false, {}, true, {{kM, 2}}},
        // Every object after it moves down one place.
        {"added in the middle, ordered", true, kAddBefore, false, {}, true, {{kA, 5}, {kM, 5}}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Reference<IObjectMap> map = c.ordered ? createOrderedObjectMap(makeRow, kPath, true, true, 0x80)
                                              : createObjectMap(makeRow, kPath, true, 0x80);
        Reference<Events> events = new Events;
        proxy->sent.clear();
        follow(map, events, true);
        ITableData* rows = static_cast<ITableData*>(map->cast(iid::TableData));
        ASSERT_TRUE(rows);
        auto insert = [&](std::vector<unsigned> const& ids) {
            std::vector<message> elements;
            for (unsigned id : ids)
                elements.push_back(element(id));
            notify(subscription, elements);
        };
        auto inBulk = [&](message const& e) { notify(subscription, bulkNotice({e})); };
        insert({1, 3, 2});
        uint64_t mark = rows->getGrowthMark();
        vector<void*> added;
        ASSERT_TRUE(rows->addedSince(mark, added));
        EXPECT_TRUE(added.empty());
        // What was there, by key, before the change.
        std::vector<void*> before(4);
        for (unsigned key = 1; key <= 3; ++key)
            before[key] = rows->find(key);
        switch (c.change) {
        case kNone:
            break;
        case kInsert:
            insert({9, 7});
            break;
        case kBulkNew:
            inBulk(element(8, 1));
            break;
        case kBulkExisting:
            inBulk(element(3, 42));
            EXPECT_EQ(static_cast<Row*>(map->findObject(3))->value, 42u);
            break;
        case kBulkDead:
            inBulk(dead(2));
            break;
        case kTakeOut:
            notify(subscription, {dead(3)});
            break;
        case kReplace: {
            // The device's answer to an add names an id the map holds.
            Reference<IObject> added = map->createObject(message(), kNoKey);
            map->store(added, nullptr);
            message reply;
            reply.set(zq::STD_ID, 2u);
            answer(sentWith(zq::CMD_ADDOBJ).back(), reply);
            break;
        }
        case kClear:
            map->clear();
            break;
        case kChanged:
            map->changed(map->findObject(1));
            break;
        case kMoveBefore:
            map->moveObject(map->findObject(2), 1, nullptr);
            answer(sentWith(zq::CMD_MOVEOBJ).back());
            break;
        case kAddBefore: {
            message m = element(5);
            m.set(zq::STD_NEXTID, 3u);
            inBulk(m);
            ASSERT_TRUE(map->findObject(5));
            break;
        }
        }
        vector<ElementChange> changes;
        EXPECT_EQ(rows->changesSince(mark, changes), c.told);
        ASSERT_EQ(changes.size(), c.changes.size());
        for (size_t i = 0; i < changes.size(); ++i) {
            EXPECT_EQ(changes[i].kind, unsigned(c.changes[i].kind));
            EXPECT_EQ(changes[i].key, c.changes[i].key);
            // A removed object is named by the one that went, any other by
            // the one the map holds now.
            void* want = c.changes[i].kind == kR ? before[changes[i].key] : rows->find(changes[i].key);
            EXPECT_EQ(changes[i].element, want);
        }
        added.clear();
        EXPECT_EQ(rows->addedSince(mark, added), c.holds);
        if (c.holds) {
            std::vector<unsigned> ids;
            for (void* e : added)
                ids.push_back(static_cast<IObject*>(e)->getID());
            EXPECT_EQ(ids, c.added);
        }
        // A new mark holds again, whatever happened before it.
        mark = rows->getGrowthMark();
        insert({20});
        added.clear();
        ASSERT_TRUE(rows->addedSince(mark, added));
        ASSERT_EQ(added.size(), 1u);
        EXPECT_EQ(added[0], static_cast<void*>(map->findObject(20)));
    }
}

// The map keeps at least 4096 changes (up to its size for a reader that
// said where it reads from): a reader that takes them often never loses its
// mark; one that fell further behind must reload.
TEST_F(MapTest, ChangesOfAFloodHoldForARecentMarkOnly)
{
    Reference<IObjectMap> map = createObjectMap(makeRow, kPath, true, 0x80);
    Reference<Events> events = new Events;
    follow(map, events, true);
    ITableData* rows = static_cast<ITableData*>(map->cast(iid::TableData));
    std::vector<message> first;
    for (unsigned id = 1; id <= 100; ++id)
        first.push_back(element(id, id));
    notify(subscription, first);
    uint64_t old = rows->getGrowthMark();
    uint64_t recent = old;
    vector<ElementChange> changes;
    // Notices of 500 changes each, applied in bulk.
    for (unsigned round = 500; round <= 20000; round += 500) {
        std::vector<message> notice;
        for (unsigned r = round - 499; r <= round; ++r)
            notice.push_back(element(1 + r % 100, r));
        notify(subscription, notice);
        changes.clear();
        ASSERT_TRUE(rows->changesSince(recent, changes));
        ASSERT_EQ(changes.size(), 500u);
        // Each change tells its own object, across the journal's blocks.
        for (unsigned i = 0; i < 500; ++i) {
            unsigned id = 1 + (round - 499 + i) % 100;
            ElementChange const& c = changes[i];
            ASSERT_TRUE(c.kind == mapEvent::kChanged && c.key == id && c.element == map->findObject(id))
                << "round " << round << " change " << i;
        }
        recent = rows->getGrowthMark();
    }
    changes.clear();
    EXPECT_FALSE(rows->changesSince(old, changes));
    EXPECT_TRUE(changes.empty());
}

// A reader that says where it reads from keeps the changes since then,
// beyond the 4096 kept for anyone; once it has read them (or forgets
// itself), the map lets them go, whatever its size.
TEST_F(MapTest, ChangesAreKeptForWhatReadersStillNeed)
{
    Reference<IObjectMap> map = createObjectMap(makeRow, kPath, true, 0x80);
    Reference<Events> events = new Events;
    follow(map, events, true);
    ITableData* rows = static_cast<ITableData*>(map->cast(iid::TableData));
    unsigned const n = 20000;
    std::vector<message> first;
    for (unsigned id = 1; id <= n; ++id)
        first.push_back(element(id, id));
    notify(subscription, first);
    int reader = 0;
    uint64_t mark = rows->getGrowthMark();
    rows->readFrom(&reader, mark);
    // One notice of `count` changes, applied in bulk.
    auto change = [&](unsigned count) {
        std::vector<message> notice;
        for (unsigned round = 1; round <= count; ++round)
            notice.push_back(element(1 + round % n, round + 7));
        notify(subscription, notice);
    };
    change(10000);
    vector<ElementChange> changes;
    ASSERT_TRUE(rows->changesSince(mark, changes));
    EXPECT_EQ(changes.size(), 10000u);
    // Read: the reader goes on from the newest mark.
    rows->readFrom(&reader, rows->getGrowthMark());
    change(5000);
    changes.clear();
    EXPECT_FALSE(rows->changesSince(mark, changes));
    // A reader that forgets itself holds nothing back either.
    uint64_t second = rows->getGrowthMark();
    rows->readFrom(&reader, second);
    change(6000);
    changes.clear();
    ASSERT_TRUE(rows->changesSince(second, changes));
    rows->forgetReader(&reader);
    change(5000);
    changes.clear();
    EXPECT_FALSE(rows->changesSince(second, changes));
}

}  // namespace
}  // namespace objmaptest
