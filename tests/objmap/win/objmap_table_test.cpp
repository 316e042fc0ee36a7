// A table over an object map: what batches of notifications leave in its
// rows against the same elements notified one by one.
#include "core/convert/number.h"
#include "core/member.h"
#include "qaw/table/column.h"
#include "tests/objmap/objmap_support.h"
#include "tests/qaw/table_access.h"
#include "tests/qaw/window_fakes.h"
#include "tests/support/win/pump.h"

namespace objmaptest {
namespace {

// Row::value, its offset counted from the IObject part as the tables do.
member valueMember()
{
    static Row probe;
    char* at = reinterpret_cast<char*>(&probe.value);
    return member(uint32_t(at - reinterpret_cast<char*>(static_cast<IObject*>(&probe))), mbr_type_generic(4));
}

vector<unsigned> keysOf(Table* t)
{
    t->sortIfNeeded();
    vector<unsigned> out;
    for (unsigned i = 0; i < t->rowCount(); ++i)
        out.push_back(static_cast<IObject*>(t->rowAt(int(i)).element)->getID());
    return out;
}

// A device's batches of 50 to 80 elements (new objects, new values, dead
// ones and, ordered, new places) reach one map as they come, in bulk, and
// another one element per notification; the tables over them end with the
// same rows in the same order, selection included, the batched one having
// taken the map's changes at its paints.
TEST_F(MapTest, BatchesReachATableAsTheirElementsOneByOne)
{
    struct Case {
        char const* name;
        bool ordered;
        bool sorted;
    } const cases[] = {
        {"plain, sorted by value", false, true},
        {"plain, in id order", false, false},
        {"ordered, sorted by value", true, true},
        {"ordered, strict order", true, false},
    };
    Reference<TopWindow> top = new TopWindow;
    top->setBounds(nullptr, Rect(10, 10, 410, 610), 0);
    top->create(nullptr);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        proxy->sent.clear();
        auto make = [&] {
            return c.ordered ? createOrderedObjectMap(makeRow, kPath, false, true, 0x80)
                             : createObjectMap(makeRow, kPath, false, 0x80);
        };
        Reference<IObjectMap> single = make(), batched = make();
        Reference<Events> events = new Events;
        follow(single, events, true);
        message toSingle = subscription;
        follow(batched, events, true);
        message toBatched = subscription;
        Reference<Table> tables[2];
        ITable* faces[2];
        for (int i = 0; i < 2; ++i) {
            faces[i] = createTable(!c.sorted);
            tables[i] = static_cast<Table*>(faces[i]);
            faces[i]->addColumn(createColumn(valueMember(), unsignedConvertor(0, 0xFFFFFFFF), false), "Value",
                80, string(), true, nullptr, false);
            faces[i]->setTableData(i ? batched.get() : single.get());
            if (c.sorted)
                faces[i]->setSortCodes({0});
            top->add(tables[i]);
            tables[i]->setBounds(nullptr, Rect(0, 300 * i, 400, 300 * i + 290), 0);
        }
        pumpPending();

        unsigned seed = 11, nextId = 1;
        auto random = [&] {
            seed = seed * 1103515245u + 12345u;
            return seed >> 8;
        };
        std::vector<unsigned> live;
        for (unsigned batch = 0; batch < 12; ++batch) {
            std::vector<message> elements;
            unsigned size = batch == 0 ? 120 : 50 + random() % 31;
            for (unsigned i = 0; i < size; ++i) {
                unsigned pick = batch == 0 || live.empty() ? 0 : random() % 100;
                message e;
                if (pick < 40) {
                    e = element(nextId, random() % 40);
                    live.push_back(nextId++);
                } else if (pick < 75) {
                    e = element(live[random() % live.size()], random() % 40);
                } else if (pick < 90) {
                    unsigned at = random() % live.size();
                    e.set(zq::STD_ID, live[at]);
                    e.set(zq::STD_DEAD, 1u);
                    live.erase(live.begin() + at);
                } else {
                    e = element(live[random() % live.size()], random() % 40);
                }
                if (c.ordered && !e.has(zq::STD_DEAD) && !live.empty() && random() % 3)
                    e.set(zq::STD_NEXTID, live[random() % live.size()]);
                elements.push_back(e);
            }
            for (message const& e : elements)
                notify(toSingle, {e});
            notify(toBatched, elements);
            if (batch == 3)
                for (Table* t : {tables[0].get(), tables[1].get()}) {
                    TableTestAccess::selected(t).insert(live[2]);
                    TableTestAccess::selected(t).insert(live[5]);
                }
            // Most batches are taken in before the next comes (as a paint
            // does); some pile up.
            if (batch % 3 != 1)
                tables[1]->sortIfNeeded();
        }
        vector<unsigned> one = keysOf(tables[0]), many = keysOf(tables[1]);
        EXPECT_GT(many.size(), 150u);
        EXPECT_EQ(many, one);
        vector<unsigned> selectedOne, selectedMany;
        faces[0]->getSelectedKeys(selectedOne);
        faces[1]->getSelectedKeys(selectedMany);
        EXPECT_EQ(selectedMany, selectedOne);
        if (!c.sorted) {
            vector<unsigned> order;
            batched->getEnum()->getValues(order);
            EXPECT_EQ(many, order);
        }
        faces[1]->reload();
        EXPECT_EQ(keysOf(tables[1]), many);
        for (Table* t : {tables[0].get(), tables[1].get()})
            top->remove(t);
    }
    top->destroy();
}

}  // namespace
}  // namespace objmaptest
