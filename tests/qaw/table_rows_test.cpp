// The table's row list against std::vector: long runs of random insertions,
// removals and element writes, across the change from one array to blocks
// and back, with every row and every element's index compared.
#include <gtest/gtest.h>

#include <vector>

#include "qaw/table/table.h"

namespace {

struct Ops {
    char const* name;
    unsigned startRows;
    unsigned steps;
    // Out of 16: insertions, removals, element writes; the rest joins the
    // rows (flat) or looks an element up.
    unsigned inserts;
    unsigned erases;
    unsigned writes;
};

class Model {
public:
    explicit Model(unsigned seed) : seed(seed) {}
    unsigned random()
    {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    }
    // A new element address: every one distinct.
    void* fresh() { return reinterpret_cast<void*>(uintptr_t(++made) * 8); }

    unsigned seed;
    unsigned made = 0;
};

void expectSame(RowList<Row>& rows, std::vector<Row> const& want)
{
    ASSERT_EQ(rows.size(), want.size());
    size_t i = 0;
    for (Row const& r : rows) {
        ASSERT_EQ(r.element, want[i].element) << i;
        ASSERT_EQ(r.slot, want[i].slot) << i;
        ++i;
    }
    // Backwards too: the block lookup must not lean on the last one found.
    for (size_t j = want.size(); j-- > 0;)
        ASSERT_EQ(rows[j].element, want[j].element) << j;
}

}  // namespace

TEST(RowListTest, AgreesWithAVectorUnderRandomOperations)
{
    Ops const cases[] = {
        {"small, stays one array", 10, 3000, 7, 6, 2},
        {"grows into blocks", 3000, 20000, 11, 3, 1},
        {"large, balanced", 9000, 20000, 6, 6, 2},
        {"shrinks back to one array", 6000, 12000, 2, 12, 1},
        {"full blocks split", 5000, 6000, 15, 0, 0},
    };
    for (Ops const& c : cases) {
        SCOPED_TRACE(c.name);
        Model m(c.startRows);
        RowList<Row> rows;
        std::vector<Row> want;
        for (unsigned i = 0; i < c.startRows; ++i) {
            Row r;
            r.element = m.fresh();
            r.slot = i;
            rows.push_back(r);
            want.push_back(r);
        }
        for (unsigned step = 0; step < c.steps; ++step) {
            unsigned pick = m.random() % 16;
            size_t n = want.size();
            if (pick < c.inserts) {
                Row r;
                r.element = m.fresh();
                r.slot = step;
                size_t at = m.random() % (n + 1);
                rows.insert(rows.begin() + at, r);
                want.insert(want.begin() + at, r);
            } else if (pick < c.inserts + c.erases) {
                if (n == 0)
                    continue;
                size_t at = m.random() % n;
                rows.erase(rows.begin() + at);
                want.erase(want.begin() + at);
            } else if (pick < c.inserts + c.erases + c.writes) {
                if (n == 0)
                    continue;
                size_t at = m.random() % n;
                void* e = m.fresh();
                rows.setElement(at, e);
                want[at].element = e;
            } else if (pick == 15 && step % 97 == 0) {
                rows.flat();
            } else if (n > 0) {
                // A present element, and one that has no row.
                size_t at = m.random() % n;
                ASSERT_EQ(rows.indexOf(want[at].element), at) << step;
                ASSERT_EQ(rows.indexOf(m.fresh()), RowList<Row>::npos) << step;
            }
            if (step % 1000 == 0)
                expectSame(rows, want);
            // Every row's own field, written through its reference.
            if (n > 0 && step % 5 == 0) {
                size_t at = m.random() % n;
                rows[at].slot = step + 1;
                want[at].slot = step + 1;
            }
        }
        expectSame(rows, want);
        for (size_t i = 0; i < want.size(); i += 37)
            ASSERT_EQ(rows.indexOf(want[i].element), i);
    }
}

// The sorts take the rows as one array and may put any element anywhere;
// the index of elements follows.
TEST(RowListTest, RowsMovedAsOneArrayAreFoundAgain)
{
    Model m(3);
    RowList<Row> rows;
    std::vector<Row> want;
    for (unsigned i = 0; i < 20000; ++i) {
        Row r;
        r.element = m.fresh();
        rows.insert(rows.begin() + m.random() % (rows.size() + 1), r);
    }
    ASSERT_EQ(rows.indexOf(rows[123].element), 123u);
    vector<Row>& flat = rows;
    for (size_t i = 0; i + 1 < flat.size(); i += 2) {
        Row t = flat[i];
        flat[i] = flat[i + 1];
        flat[i + 1] = t;
    }
    for (Row const& r : rows)
        want.push_back(r);
    Row r;
    r.element = m.fresh();
    rows.insert(rows.begin() + 7, r);
    want.insert(want.begin() + 7, r);
    expectSame(rows, want);
    for (size_t i = 0; i < want.size(); i += 11)
        ASSERT_EQ(rows.indexOf(want[i].element), i);
}
