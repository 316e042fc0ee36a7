// The object map's index of objects by id, set against std::map, and the
// blocks that loads in id order fill.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "api/container/objectindex.h"
#include "api/object/object.h"

namespace {

// Counts the objects alive, so that every one the index let go is gone.
class Counted : public IObject {
public:
    explicit Counted(unsigned id)
    {
        setID(id);
        ++alive;
    }
    ~Counted() override { --alive; }
    IPacker* getPacker() override { return nullptr; }
    static int alive;
};
int Counted::alive = 0;

struct Want {
    IObject* object;
    uint8_t seen;
    unsigned slot;
};

void expectSame(ObjectIndex const& index, std::map<unsigned, Want> const& want, bool slots)
{
    ASSERT_EQ(index.size(), want.size());
    auto w = want.begin();
    for (ObjectIndex::Item item : index) {
        ASSERT_NE(w, want.end());
        EXPECT_EQ(item.id, w->first);
        EXPECT_EQ(item.object, w->second.object);
        EXPECT_EQ(item.seen, w->second.seen);
        ++w;
    }
    EXPECT_EQ(w, want.end());
    for (auto const& [id, e] : want) {
        ObjectIndex::Place p = index.find(id);
        ASSERT_NE(p, index.none()) << id;
        EXPECT_EQ(index.object(p), e.object);
        if (slots)
            EXPECT_EQ(index.slot(p), e.slot);
        // The next id above: the map's upper bound.
        auto up = want.upper_bound(id);
        ObjectIndex::Place q = index.upperBound(id);
        if (up == want.end())
            EXPECT_EQ(q, index.none());
        else
            EXPECT_EQ(index.id(q), up->first);
    }
}

// Insertions and erasures in every order a device gives them (ascending,
// descending, random, erasing runs that empty and merge blocks), with
// stamps and slots, against std::map; every erased object is released.
TEST(ObjectIndex, KeepsIdsInOrderAsAMapDoes)
{
    struct Case {
        char const* name;
        bool slots;
        int order;  // 0 ascending, 1 descending, 2 random
    } const cases[] = {
        {"ascending", false, 0}, {"descending", true, 1}, {"random", false, 2}, {"random, slots", true, 2}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        {
            ObjectIndex index(c.slots);
            std::map<unsigned, Want> want;
            std::mt19937 random(7);
            std::vector<unsigned> ids;
            for (unsigned i = 0; i < 3000; ++i)
                ids.push_back(c.order == 2 ? random() % 20000 : c.order == 0 ? 10 + 3 * i : 90000 - 3 * i);
            for (unsigned id : ids) {
                bool inserted = false;
                Reference<IObject> o = new Counted(id);
                uint8_t seen = uint8_t(id % 7);
                ObjectIndex::Place p = index.insert(id, o, seen, &inserted);
                EXPECT_EQ(inserted, !want.count(id));
                if (!inserted)
                    continue;
                if (c.slots)
                    index.setSlot(p, id * 2);
                want[id] = Want {o, seen, id * 2};
            }
            expectSame(index, want, c.slots);
            // Half of them out, in runs: blocks empty and merge.
            unsigned k = 0;
            for (auto it = want.begin(); it != want.end();) {
                if (k++ % 100 < 50) {
                    index.erase(index.find(it->first));
                    it = want.erase(it);
                } else {
                    ++it;
                }
            }
            expectSame(index, want, c.slots);
            EXPECT_EQ(Counted::alive, int(want.size()));
            // A replaced object: the new one counted, the old one gone.
            Reference<IObject> fresh = new Counted(1);
            unsigned id = want.begin()->first;
            index.setObject(index.find(id), fresh);
            want[id].object = fresh;
            fresh = nullptr;
            index.clearStamps();
            for (auto& e : want)
                e.second.seen = 0;
            expectSame(index, want, c.slots);
            EXPECT_EQ(Counted::alive, int(want.size()));
        }
        EXPECT_EQ(Counted::alive, 0);
    }
}

// A table loaded in id order, either way, leaves its blocks full.
TEST(ObjectIndex, LoadsInOrderFillTheirBlocks)
{
    for (bool ascending : {true, false}) {
        ObjectIndex index(false);
        unsigned const n = 100 * ObjectIndex::kBlockIds;
        for (unsigned i = 0; i < n; ++i) {
            bool inserted = false;
            index.insert(ascending ? i : n - i, nullptr, 0, &inserted);
        }
        EXPECT_EQ(index.blockCount(), 100u) << (ascending ? "ascending" : "descending");
    }
}

}  // namespace
