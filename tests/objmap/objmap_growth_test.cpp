// The map's growth marks: what a table may keep of its rows after a bulk
// arrival.
#include "tests/objmap/objmap_support.h"

namespace objmaptest {
namespace {

TEST_F(MapTest, GrowthSinceAMarkHoldsOnlyWhileObjectsAreOnlyAdded)
{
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
    } const cases[] = {
        {"nothing", false, kNone, true, {}},
        {"inserted", false, kInsert, true, {9, 7}},
        {"inserted, ordered", true, kInsert, true, {9, 7}},
        {"new in a bulk notice", false, kBulkNew, true, {8}},
        // Unpacked in place and announced only by the batch's reload event.
        {"known in a bulk notice", false, kBulkExisting, false, {}},
        {"dead in a bulk notice", false, kBulkDead, false, {}},
        {"taken out", false, kTakeOut, false, {}},
        {"replaced", false, kReplace, false, {}},
        {"cleared", false, kClear, false, {}},
        {"changed", false, kChanged, false, {}},
        {"moved, ordered", true, kMoveBefore, false, {}},
        // Every object after it moves down one place.
        {"added in the middle, ordered", true, kAddBefore, false, {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Reference<IObjectMap> map = c.ordered ? createOrderedObjectMap(makeRow, kPath, true, true, 0x80)
                                              : createObjectMap(makeRow, kPath, true, 0x80);
        ITableData* rows = static_cast<ITableData*>(map->cast(iid::TableData));
        ASSERT_TRUE(rows);
        std::vector<Reference<IObject>> held;
        auto insert = [&](std::vector<unsigned> const& ids) {
            vector<std::pair<unsigned, IObject*>> batch;
            for (unsigned id : ids) {
                held.push_back(map->createObject(message(), kNoKey));
                batch.push_back(std::pair<unsigned, IObject*>(id, held.back().get()));
            }
            map->insertObjects(batch);
        };
        insert({1, 3, 2});
        uint64_t mark = rows->getGrowthMark();
        vector<void*> added;
        ASSERT_TRUE(rows->addedSince(mark, added));
        EXPECT_TRUE(added.empty());
        switch (c.change) {
        case kNone:
            break;
        case kInsert:
            insert({9, 7});
            break;
        case kBulkNew:
            EXPECT_TRUE(map->applyNotifiedObject(element(8, 1), true));
            break;
        case kBulkExisting:
            EXPECT_TRUE(map->applyNotifiedObject(element(3, 42), true));
            EXPECT_EQ(static_cast<Row*>(map->findObject(3))->value, 42u);
            break;
        case kBulkDead: {
            message dead = element(2);
            dead.set(zq::STD_DEAD, 1u);
            EXPECT_TRUE(map->applyNotifiedObject(dead, true));
            break;
        }
        case kTakeOut:
            map->removeFromMap(3, nullptr);
            break;
        case kReplace:
            held.push_back(map->createObject(message(), 2));
            map->addToMap(2, held.back());
            break;
        case kClear:
            map->clear();
            break;
        case kChanged:
            map->changed(map->findObject(1));
            break;
        case kMoveBefore:
            EXPECT_TRUE(map->placeBefore(map->findObject(2), 1));
            break;
        case kAddBefore: {
            message m = element(5);
            m.set(zq::STD_NEXTID, 3u);
            EXPECT_TRUE(map->applyNotifiedObject(m, true));
            ASSERT_TRUE(map->findObject(5));
            break;
        }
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

}  // namespace
}  // namespace objmaptest
