// Row order: sort chains, ties, sort codes, strict order, categories,
// hierarchical rows, secondary sources and the keyed sort.
#include <limits.h>
#include <stddef.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "core/convert/convertor.h"
#include "core/convert/device.h"
#include "core/convert/number.h"
#include "core/convert/text.h"
#include "core/member.h"
#include "qaw/table/geometry.h"
#include "tests/qaw/table_fixture.h"
#include "tests/support/virtual_timers.h"

namespace {

// A column that hides its byte keys, so the table falls back to less().
class KeylessColumn : public FakeColumn {
public:
    explicit KeylessColumn(ITableColumn* inner) : FakeColumn(Name), inner(inner) {}
    bool less(void* a, void* b) override { return inner->less(a, b); }
    string getText(void* row) override { return inner->getText(row); }

private:
    Reference<ITableColumn> inner;
};

// A column that counts the keys a sort asks it for.
class KeyCountingColumn : public FakeColumn {
public:
    explicit KeyCountingColumn(ITableColumn* inner) : FakeColumn(Name), inner(inner) {}
    bool less(void* a, void* b) override { return inner->less(a, b); }
    string getText(void* row) override { return inner->getText(row); }
    bool sortKey(void* row, string& key) override
    {
        ++keys;
        return inner->sortKey(row, key);
    }
    bool sortNumber(void* row, uint64_t& key) override
    {
        ++keys;
        return inner->sortNumber(row, key);
    }
    unsigned keys = 0;

private:
    Reference<ITableColumn> inner;
};

vector<unsigned> rowKeys(ITable* t)
{
    Table* impl = static_cast<Table*>(t);
    impl->sortIfNeeded();
    vector<unsigned> out;
    for (unsigned i = 0; i < impl->rowCount(); ++i)
        out.push_back(static_cast<FakeElement*>(impl->rowAt(int(i)).element)->key);
    return out;
}

}  // namespace

struct OrderTest : TableTest {
    void SetUp() override
    {
        TableTest::SetUp();
        addNameAndNumber();
    }
    vector<unsigned> codes()
    {
        vector<unsigned> c;
        table->getSortCodes(c);
        return c;
    }
};

TEST_F(OrderTest, RowsEqualInEverySortedColumnFollowTheirKeys)
{
    for (unsigned key : {9u, 3u, 5u, 1u})
        data->put(key, "same", 7);
    data->put(4, "other", 7);
    table->setTableData(data);
    for (vector<unsigned> const& c : {vector<unsigned> {0, 1}, vector<unsigned> {255, 254}}) {
        table->setSortCodes(c);
        table->reload();
        vector<unsigned> k = keys();
        k.erase(std::find(k.begin(), k.end(), 4u));
        EXPECT_EQ(k, (vector<unsigned> {1, 3, 5, 9}));
    }
}

TEST_F(OrderTest, HeaderClicksBuildTheChain)
{
    table->setTableData(data);
    show();
    EXPECT_EQ(codes(), (vector<unsigned> {0}));  // the first data column sorts by default
    clickHeaderOf(table, 1);                     // Number
    EXPECT_EQ(codes(), (vector<unsigned> {1, 0}));
    clickHeaderOf(table, 1);  // the primary column again: descending
    EXPECT_EQ(codes(), (vector<unsigned> {254, 0}));
    clickHeaderOf(table, 0);  // Name in front; its older node behind Number goes
    EXPECT_EQ(codes(), (vector<unsigned> {0, 254}));
    doubleClickHeaderOf(table, 0);
    EXPECT_EQ(codes(), (vector<unsigned> {255, 254}));
    doubleClickHeaderOf(table, 1);  // not the primary column: nothing
    EXPECT_EQ(codes(), (vector<unsigned> {255, 254}));
}

TEST_F(OrderTest, MultiLevelSortMatchesATupleOrder)
{
    // Names and numbers with many ties at each level.
    unsigned seed = 7;
    std::vector<std::tuple<std::string, int, unsigned>> expected;
    for (unsigned key = 1; key <= 300; ++key) {
        seed = seed * 1103515245u + 12345u;
        char name[2] = {char('a' + (seed >> 16) % 4), 0};
        int number = int((seed >> 8) % 5);
        data->put(key, name, number);
        expected.emplace_back(name, number, key);
    }
    table->setTableData(data);
    table->setSortCodes({0, 254});  // Name ascending, then Number descending
    table->reload();
    std::sort(expected.begin(), expected.end(), [](auto const& a, auto const& b) {
        if (std::get<0>(a) != std::get<0>(b))
            return std::get<0>(a) < std::get<0>(b);
        if (std::get<1>(a) != std::get<1>(b))
            return std::get<1>(a) > std::get<1>(b);
        return std::get<2>(a) < std::get<2>(b);
    });
    vector<unsigned> want;
    for (auto const& e : expected)
        want.push_back(std::get<2>(e));
    EXPECT_EQ(keys(), want);
}

TEST_F(OrderTest, SortCodes)
{
    table->setTableData(data);
    struct {
        vector<unsigned> set;
        vector<unsigned> get;
    } cases[] = {
        {{254}, {254}}, {{1, 255}, {1, 255}}, {{}, {0}},  // no code: the first data column
        {{9, 1}, {1}},                                    // a column that does not exist is left out
        {{2}, {2}},                                       // the comment column has a column object
        {{3, 300, 250}, {}},                              // nothing usable: unsorted
    };
    for (auto const& c : cases) {
        table->setSortCodes(c.set);
        EXPECT_EQ(codes(), c.get);
    }

    // Fewer than six columns, or strict order: nothing changes.
    Reference<ITable> small = createTable(false);
    small->setSortCodes({0});
    vector<unsigned> none;
    small->getSortCodes(none);
    EXPECT_TRUE(none.empty());
    table->setSortCodes({1});
    table->setStrictOrder(true);
    table->setSortCodes({0});
    EXPECT_EQ(codes(), (vector<unsigned> {1}));
}

TEST_F(OrderTest, NewDataKeepsTheChainOnTheNewSource)
{
    // The old source is let go by the sort chain as well: nothing holds it.
    struct Tracked : FakeData {
        bool* gone = nullptr;
        ~Tracked() override { *gone = true; }
    };
    static bool gone;
    gone = false;
    Reference<Tracked> old = new Tracked;
    old->gone = &gone;
    old->put(1, "a", 1);
    table->setTableData(old);
    table->setSortCodes({254, 0});
    Reference<FakeData> other = new FakeData;
    other->put(1, "x", 1);
    other->put(2, "y", 2);
    table->setTableData(other);
    old = nullptr;
    EXPECT_TRUE(gone);
    EXPECT_EQ(codes(), (vector<unsigned> {254, 0}));
    EXPECT_EQ(keys(), (vector<unsigned> {2, 1}));
}

TEST_F(OrderTest, StrictOrderKeepsTheSourceOrder)
{
    data->put(1, "c");
    data->put(2, "a");
    data->put(3, "b");
    table->setTableData(data);
    show();
    EXPECT_EQ(keys(), (vector<unsigned> {2, 3, 1}));
    impl()->headerClicked(0);  // the position column toggles strict order
    EXPECT_TRUE(table->getStrictOrder());
    EXPECT_FALSE(impl()->columnEntry(0)->visible);
    EXPECT_EQ(keys(), (vector<unsigned> {1, 2, 3}));
    data->add(4, "0", 0, 2);  // placed by the source's order
    EXPECT_EQ(keys(), (vector<unsigned> {1, 4, 2, 3}));
    impl()->headerClicked(5);  // a data column turns sorting back on
    EXPECT_FALSE(table->getStrictOrder());
    EXPECT_EQ(keys(), (vector<unsigned> {4, 2, 3, 1}));
}

TEST_F(OrderTest, CategoryHeadersSitAtEveryChangeOfCategory)
{
    table->setTableData(data);
    for (auto const& [key, number] :
        std::vector<std::pair<unsigned, int>> {{1, 1}, {2, 12}, {3, 15}, {4, 31}})
        data->put(key, "n", number);
    table->setSortCodes({1});
    table->reload();
    int row = impl()->metrics().rowHeight;
    table->setShowCategories(true);
    vector<int> heights;
    for (Row const& r : rowsOf(impl()))
        heights.push_back(r.categoryHeight);
    // Categories 0, 1, 1, 3: the first row's header is 3 pixels lower.
    EXPECT_EQ(heights, (vector<int> {row + 2, row + 5, 0, row + 5}));
    int total = 0;
    for (Row const& r : rowsOf(impl()))
        total += r.height + r.categoryHeight;
    EXPECT_EQ(impl()->metrics().rowsHeight, total);

    table->setShowCategories(false);
    for (Row const& r : rowsOf(impl()))
        EXPECT_EQ(r.categoryHeight, 0);
}

TEST_F(OrderTest, OneCategoryAloneShowsNoHeader)
{
    for (unsigned key = 1; key <= 4; ++key)
        data->put(key, "n", int(key));
    table->setTableData(data);
    table->setSortCodes({1});
    table->setShowCategories(true);
    for (Row const& r : rowsOf(impl()))
        EXPECT_EQ(r.categoryHeight, 0);
}

TEST_F(OrderTest, CategoriesInStrictOrderDoNotMoveRows)
{
    data->put(1, "n", 25);
    data->put(2, "n", 3);
    data->put(3, "n", 21);
    table->setTableData(data);
    table->setSortCodes({1});
    table->setStrictOrder(true);
    table->setShowCategories(true);
    EXPECT_EQ(keys(), (vector<unsigned> {1, 2, 3}));
    vector<int> heights;
    for (Row const& r : rowsOf(impl()))
        heights.push_back(r.categoryHeight ? 1 : 0);
    // Categories 2, 0, 2: the first row matches the last one.
    EXPECT_EQ(heights, (vector<int> {0, 1, 1}));
}

TEST_F(OrderTest, ChildrenFollowTheirParentsInChainOrder)
{
    // 1 "m" (top) with children 2 "z", 3 "a"; 4 "b" (top) with child 5 "c",
    // whose child is 6 "y".
    data->put(1, "m");
    data->put(2, "z")->parent = 1;
    data->put(3, "a")->parent = 1;
    data->put(4, "b");
    data->put(5, "c")->parent = 4;
    data->put(6, "y")->parent = 5;
    table->setTableData(data);
    table->setTreeRows(true);
    EXPECT_EQ(keys(), (vector<unsigned> {4, 5, 6, 1, 3, 2}));
    impl()->headerClicked(4);  // descending names
    EXPECT_EQ(keys(), (vector<unsigned> {1, 2, 3, 4, 5, 6}));
}

TEST_F(OrderTest, ParentChainInACircleMakesTheElementTopLevel)
{
    data->put(1, "b")->parent = 2;
    data->put(2, "a")->parent = 1;
    data->put(3, "c");
    table->setTableData(data);
    table->setTreeRows(true);
    EXPECT_EQ(keys(), (vector<unsigned> {2, 1, 3}));
    for (Row const& r : rowsOf(impl()))
        EXPECT_EQ(r.path->key, kTopLevel);
    EXPECT_EQ(rowsOf(impl())[0].path->refs, 3);
    // Paths die with their rows: the next source's rows count only themselves.
    table->setTableData(nullptr);
    Reference<FakeData> next = new FakeData;
    next->put(4, "d");
    next->put(5, "e");
    table->setTableData(next);
    ASSERT_EQ(keys(), (vector<unsigned> {4, 5}));
    EXPECT_EQ(rowsOf(impl())[0].path->refs, 2);
}

TEST_F(OrderTest, RowsWithoutCounterpartInTheColumnSourceComeFirst)
{
    for (unsigned key = 1; key <= 4; ++key)
        data->put(key, "n", 0);
    table->setTableData(data);
    Reference<FakeData> extra = new FakeData;
    extra->put(2, "b");
    extra->put(4, "a");
    table->addTableData(extra);
    table->addColumn(new FakeColumn(FakeColumn::Name), "Extra", 60, string(), true, nullptr, false);
    EXPECT_EQ(impl()->columnEntry(6)->source, 1u);
    table->setSortCodes({2});
    table->reload();
    EXPECT_EQ(keys(), (vector<unsigned> {1, 3, 4, 2}));
    table->setSortCodes({253});
    table->reload();
    EXPECT_EQ(keys(), (vector<unsigned> {1, 3, 2, 4}));
}

// The byte-key sort and the columns' own order give the same rows.
TEST_F(OrderTest, KeyedSortAgreesWithTheColumnsOrder)
{
    struct Rec {
        string text;
        unsigned key;
    };
    static char const* texts[] = {"10.0.0.9", "10.0.0.10", "eth2", "eth10", "eth2", "", "10.0.0.10", "Ether",
        "::1", "10.1.0.0", "a10b2", "a10b10", "z", "192.168.1.1"};
    std::vector<Rec> recs;
    for (unsigned i = 0; i < 200; ++i)
        recs.push_back({texts[(i * 7) % 14], i + 1});
    for (IConvertor* convertor :
        {textConvertor(0, UINT32_MAX, false), sortedTextConvertor(), nocaseTextConvertor()}) {
        Reference<IConvertor> hold(convertor);
        for (bool descending : {false, true}) {
            vector<vector<unsigned>> orders;
            for (bool keyed : {true, false}) {
                Reference<FakeData> d = new FakeData;
                for (Rec const& r : recs)
                    d->put(r.key, r.text, int(r.key % 3));
                Reference<ITable> t = createTable(false);
                ITableColumn* c =
                    createColumn(member(offsetof(FakeElement, name), mbr_type_string()), convertor, true);
                t->addColumn(keyed ? c : new KeylessColumn(c), "Text", 100, string(), true, nullptr, false);
                t->addColumn(
                    new FakeColumn(FakeColumn::Number), "Number", 60, string(), true, nullptr, false);
                t->setTableData(d);
                t->setSortCodes({descending ? 255u : 0u, 1u});
                t->reload();
                vector<unsigned> order;
                for (unsigned i = 0; i < static_cast<Table*>(t.get())->rowCount(); ++i)
                    order.push_back(
                        static_cast<FakeElement*>(static_cast<Table*>(t.get())->rowAt(int(i)).element)->key);
                orders.push_back(order);
            }
            EXPECT_EQ(orders[0], orders[1]);
        }
    }
}

bool positiveNumber(void* row) { return static_cast<FakeElement*>(row)->number > 0; }

// Chains of keyed columns over rows with many ties: long runs that the keyed
// sort orders by the next level's keys, short ones that it leaves to the
// comparison, rows without a counterpart, hidden cells, descending levels.
// The columns' own comparison must give the same rows.
TEST_F(OrderTest, KeyedChainSortAgreesWithTheComparator)
{
    static char const* const names[] = {"", "10.0.0.9", "10.0.0.10", "::1", "::ffff:10.0.0.9", "2001:db8::1",
        "eth2", "eth10", "Ether",
        "a\x80"
        "b",
        "a\x01", "eth2 "};
    static int const numbers[] = {0, 0, -5, 7, INT_MIN, 1000, INT_MAX, 3};
    Reference<FakeData> d = new FakeData;
    Reference<FakeData> extra = new FakeData;
    unsigned seed = 11;
    for (unsigned key = 1; key <= 600; ++key) {
        seed = seed * 1103515245u + 12345u;
        d->put(key, names[(seed >> 8) % 12], numbers[(seed >> 16) % 8]);
        // A counterpart for two rows in three, with few distinct names.
        if (key % 3)
            extra->put(key, names[(seed >> 20) % 3]);
    }
    Reference<IConvertor> address = sortedTextConvertor();
    Reference<IConvertor> natural = textConvertor(0, UINT32_MAX, false);
    Reference<IConvertor> integer = integerConvertor(INT_MIN, INT_MAX, 0, INT_MAX);
    member name(offsetof(FakeElement, name), mbr_type_string());
    member number(offsetof(FakeElement, number), mbr_type_generic(4));
    // Data columns 0 to 4; the last one reads the second source.
    auto columns = [&](ITable* t, bool keyed) {
        ITableColumn* made[] = {createColumn(name, address, true), createColumn(name, natural, true),
            createColumn(number, integer, false),
            createPredicateColumn(positiveNumber, createColumn(number, integer, false)),
            createColumn(name, natural, true)};
        for (unsigned i = 0; i < 5; ++i) {
            if (i == 4)
                t->addTableData(extra);
            ITableColumn* c = keyed ? made[i] : new KeylessColumn(made[i]);
            t->addColumn(c, string(1, char('a' + i)), 60, string(), true, nullptr, false);
        }
    };
    vector<unsigned> const chains[] = {
        {0, 1, 2},
        {255, 2, 1},
        {1, 0, 2, 3},
        {3, 0},
        {252, 1, 253},
        {4, 2, 0},
        {251, 3, 1},
        {253, 250},
        {2},
        {254},
    };
    for (vector<unsigned> const& chain : chains) {
        vector<vector<unsigned>> orders;
        for (bool keyed : {true, false}) {
            Reference<ITable> t = createTable(false);
            t->setTableData(d);
            columns(t, keyed);
            t->setSortCodes(chain);
            t->reload();
            vector<unsigned> order;
            for (unsigned i = 0; i < static_cast<Table*>(t.get())->rowCount(); ++i)
                order.push_back(
                    static_cast<FakeElement*>(static_cast<Table*>(t.get())->rowAt(int(i)).element)->key);
            orders.push_back(order);
        }
        std::string codes;
        for (unsigned c : chain)
            codes += std::to_string(c) + " ";
        EXPECT_EQ(orders[0].size(), 600u);
        EXPECT_EQ(orders[0], orders[1]) << "sort codes " << codes;
    }
}

bool oddNumber(void* row) { return static_cast<FakeElement*>(row)->number % 2 != 0; }

// Header clicks keep each column's keys while the source vouches that
// nothing changed (its growth mark), across clicks on other columns, both
// directions and ties at every level, and take fresh ones once it changed:
// after every click the rows must be those of the columns' own comparison.
TEST_F(OrderTest, HeaderClicksOverKeptKeysAgreeWithTheComparator)
{
    Reference<GrowingData> d = new GrowingData;
    static char const* const names[] = {"eth2", "eth10", "10.0.0.9", "10.0.0.10", "", "Ether", "eth2 ", "b"};
    unsigned seed = 5;
    auto random = [&] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    for (unsigned key = 1; key <= 700; ++key)
        d->append(key, names[random() % 8], int(random() % 9) - 4);
    Reference<IConvertor> natural = textConvertor(0, UINT32_MAX, false);
    Reference<IConvertor> address = sortedTextConvertor();
    Reference<IConvertor> integer = integerConvertor(INT_MIN, INT_MAX, 0, INT_MAX);
    member name(offsetof(FakeElement, name), mbr_type_string());
    member number(offsetof(FakeElement, number), mbr_type_generic(4));
    // Data columns 0 to 3: byte keys, byte keys, numbers, gated numbers.
    vector<KeyCountingColumn*> counted;
    Reference<ITable> keyed = createTable(false);
    Reference<ITable> plain = createTable(false);
    for (ITable* t : {keyed.get(), plain.get()}) {
        ITableColumn* made[] = {createColumn(name, natural, true), createColumn(name, address, true),
            createColumn(number, integer, false),
            createPredicateColumn(oddNumber, createColumn(number, integer, false))};
        for (unsigned i = 0; i < 4; ++i) {
            ITableColumn* c = made[i];
            if (t == keyed.get())
                counted.push_back(new KeyCountingColumn(c));
            t->addColumn(t == keyed.get() ? static_cast<ITableColumn*>(counted.back()) : new KeylessColumn(c),
                string(1, char('a' + i)), 60, string(), true, nullptr, false);
        }
        t->setTableData(d);
    }
    // Both shown side by side, wide enough for every header.
    host(keyed, Rect(0, 0, 400, 140));
    host(plain, Rect(0, 140, 400, 280));
    pumpPending();
    auto click = [&](unsigned column, bool twice) {
        for (ITable* t : {keyed.get(), plain.get()}) {
            clickHeaderOf(t, column);
            if (twice)
                doubleClickHeaderOf(t, column);
        }
        EXPECT_EQ(rowKeys(keyed), rowKeys(plain)) << "column " << column;
    };
    for (unsigned column : {1u, 2u, 3u, 0u})
        click(column, false);
    // Every column has been sorted by: more clicks ask none for keys.
    unsigned asked = 0;
    for (KeyCountingColumn* c : counted)
        asked += c->keys;
    // A column clicked again turns round, numbers included.
    for (unsigned column : {2u, 2u, 0u, 3u, 3u, 1u, 2u, 0u, 1u, 3u})
        click(column, column == 0);
    unsigned after = 0;
    for (KeyCountingColumn* c : counted)
        after += c->keys;
    EXPECT_EQ(after, asked);

    // Values change without an event (the tables are not shown): the source
    // says so through its mark, and the next click reads them afresh.
    for (unsigned key = 1; key <= 700; key += 3) {
        d->at(key)->name = names[random() % 8];
        d->at(key)->number = int(random() % 9) - 4;
    }
    d->mutate();
    unsigned before = counted[2]->keys;
    click(2, false);
    EXPECT_GE(counted[2]->keys, before + 700);
    for (unsigned column : {1u, 0u, 3u, 0u})
        click(column, false);

    // Growth alone: the new rows come in and get keys too.
    for (unsigned key = 701; key <= 760; ++key)
        d->append(key, names[random() % 8], int(random() % 9) - 4);
    for (unsigned column : {3u, 2u, 1u, 0u})
        click(column, false);
    EXPECT_EQ(rowKeys(keyed).size(), 760u);
}

// The keys a series of header clicks keeps are given back once the table
// is left alone: the next click reads its column again.
TEST_F(OrderTest, KeptKeysGoWhenTheTableIsLeftAlone)
{
    VirtualTimers clock;
    Reference<GrowingData> d = new GrowingData;
    for (unsigned key = 1; key <= 300; ++key)
        d->append(key, key % 2 ? "odd" : "even", int(key * 7919 % 301));
    Reference<IConvertor> integer = integerConvertor(INT_MIN, INT_MAX, 0, INT_MAX);
    Reference<IConvertor> natural = textConvertor(0, UINT32_MAX, false);
    KeyCountingColumn* number = new KeyCountingColumn(
        createColumn(member(offsetof(FakeElement, number), mbr_type_generic(4)), integer, false));
    KeyCountingColumn* name = new KeyCountingColumn(
        createColumn(member(offsetof(FakeElement, name), mbr_type_string()), natural, true));
    Reference<ITable> t = createTable(false);
    t->addColumn(number, string("n"), 60, string(), true, nullptr, false);
    t->addColumn(name, string("s"), 60, string(), true, nullptr, false);
    t->setTableData(d);
    Table* table = static_cast<Table*>(t.get());
    table->headerClicked(int(SYS_COLUMNS_CNT + 1));
    table->headerClicked(int(SYS_COLUMNS_CNT));
    unsigned asked = number->keys + name->keys;
    // Clicks in a row take the kept keys.
    for (unsigned i = 0; i < 3; ++i) {
        clock.advance(kSortKeepMs / 2);
        table->headerClicked(int(SYS_COLUMNS_CNT + 1));
        table->headerClicked(int(SYS_COLUMNS_CNT));
    }
    EXPECT_EQ(number->keys + name->keys, asked);
    clock.advance(kSortKeepMs);
    unsigned before = name->keys;
    table->headerClicked(int(SYS_COLUMNS_CNT + 1));
    EXPECT_GE(name->keys, before + 300);
}

// A shown table follows a changed element at once, and a later click on a
// column sorted before orders it by its new value, not by the kept key.
TEST_F(OrderTest, AChangedElementIsSortedByItsNewValue)
{
    Reference<GrowingData> d = new GrowingData;
    for (unsigned key = 1; key <= 40; ++key)
        d->append(key, "eth" + toDecimal(int32_t(key)), int(key));
    Reference<IConvertor> natural = textConvertor(0, UINT32_MAX, false);
    Reference<IConvertor> integer = integerConvertor(INT_MIN, INT_MAX, 0, INT_MAX);
    table = createTable(false);
    table->addColumn(createColumn(member(offsetof(FakeElement, name), mbr_type_string()), natural, true),
        "Name", 100, string(), true, nullptr, false);
    table->addColumn(createColumn(member(offsetof(FakeElement, number), mbr_type_generic(4)), integer, false),
        "Number", 60, string(), true, nullptr, false);
    table->setTableData(d);
    show();
    impl()->headerClicked(int(SYS_COLUMNS_CNT));      // Name: eth1, eth2, ... eth40
    impl()->headerClicked(int(SYS_COLUMNS_CNT) + 1);  // Number
    d->at(7)->name = "eth99";
    d->at(7)->number = 0;
    d->mutate();
    d->fire(IEnumEvent::Changed, 7);
    EXPECT_EQ(keys().front(), 7u);  // number 0 comes first
    impl()->headerClicked(int(SYS_COLUMNS_CNT));
    vector<unsigned> k = keys();
    EXPECT_EQ(k.back(), 7u);  // eth99 after eth40
    EXPECT_EQ(k.front(), 1u);
}

// Keys kept while passwords were shown must not order them once they are
// hidden: a later click on the password header leaves the rows in key
// order, whether the column's values tell of the switch or not.
TEST_F(OrderTest, HiddenPasswordsAreNotSortedByKeysKeptWhileShown)
{
    struct Case {
        char const* name;
        IConvertor* (*make)();
    } const cases[] = {
        {"secret text", [] { return secretTextConvertor(0, UINT32_MAX); }},
        {"plain text", [] { return textConvertor(0, UINT32_MAX, false); }},
    };
    static char const* const passwords[] = {"zeta", "alpha", "mike", "bravo", "yankee", "charlie"};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        setHidePasswords(false);
        Reference<GrowingData> d = new GrowingData;
        for (unsigned key = 1; key <= 6; ++key)
            d->append(key, passwords[key - 1], 0);
        Reference<IConvertor> text = c.make();
        table = createTable(false);
        table->addColumn(createSecretColumn(member(offsetof(FakeElement, name), mbr_type_string()), text),
            "Password", 100, string(), true, nullptr, false);
        table->addColumn(createColumn(member(offsetof(FakeElement, number), mbr_type_generic(4)),
                             integerConvertor(INT_MIN, INT_MAX, 0, INT_MAX), false),
            "Number", 60, string(), true, nullptr, false);
        table->setTableData(d);
        show();
        // Clicks on the headers, as the user makes them.
        auto click = [&](unsigned column) {
            Point p(tableGeometry(impl()).columnLeft(SYS_COLUMNS_CNT + column) + 10,
                tableGeometry(impl()).contentArea().top + 3);
            table->sendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
            table->sendMessage(WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
            pumpPending();
        };
        // The first column starts sorted: the click turns it round.
        click(0);
        EXPECT_EQ(keys(), (vector<unsigned> {1, 5, 3, 6, 4, 2}));
        click(1);
        setHidePasswords(true);
        pumpPending();
        click(0);
        EXPECT_EQ(keys(), (vector<unsigned> {1, 2, 3, 4, 5, 6}));
        setHidePasswords(false);
        table = nullptr;
    }
}

namespace {

// A number column over 64-bit values by element key, with byte keys in the
// same order (the value's 8 bytes, most significant first). A row named
// "text" has no number, as a text cell in a number column: the column's
// rows are then ordered by their byte keys.
class WideNumberColumn : public FakeColumn {
public:
    explicit WideNumberColumn(std::vector<uint64_t> const& values) : FakeColumn(Number), values(values) {}
    bool less(void* a, void* b) override { return valueOf(a) < valueOf(b); }
    bool sortNumber(void* row, uint64_t& key) override
    {
        if (static_cast<FakeElement*>(row)->name == "text")
            return false;
        key = valueOf(row);
        return true;
    }
    bool sortKey(void* row, string& key) override
    {
        uint64_t v = valueOf(row);
        char bytes[8];
        for (unsigned i = 0; i < 8; ++i)
            bytes[i] = char(v >> (56 - 8 * i));
        key.assign(bytes, 8);
        return true;
    }

private:
    uint64_t valueOf(void* row) { return values[static_cast<FakeElement*>(row)->key]; }
    std::vector<uint64_t> const& values;
};

}  // namespace

// Number columns against std::stable_sort: values whose varying bytes sit
// anywhere in the 64 bits (all of them, only the high ones, a single byte),
// many ties and none, runs too short for the radix sort, long enough for
// its bytes and for its wider digits,
// both directions, a text cell among the numbers, and a column on a second
// source that some rows have no counterpart in (those rows first either
// way). Ties go to the second level (the name), then the element key. Sorted
// on reload and by header clicks over kept keys.
TEST_F(OrderTest, NumberColumnsAgreeWithAStableSort)
{
    uint64_t state = 0x9E3779B97F4A7C15u;
    auto random = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    struct Values {
        char const* name;
        uint64_t (*make)(uint64_t r);
    } const distributions[] = {
        {"64-bit", [](uint64_t r) { return r; }},
        {"32-bit", [](uint64_t r) { return r >> 32; }},
        {"high bytes only", [](uint64_t r) { return r & 0xFFFF000000000000u; }},
        {"byte 0 differs", [](uint64_t r) { return 0x0123456789ABCD00u | (r % 7); }},
        {"byte 3 differs", [](uint64_t r) { return 0x0123456700ABCDEFu ^ ((r % 5) << 24); }},
        {"byte 4 differs", [](uint64_t r) { return 0x01234567F9ABCDEFu ^ ((r % 256) << 32); }},
        {"byte 7 differs", [](uint64_t r) { return 0x0023456789ABCDEFu | ((r % 3) << 56); }},
        {"few 64-bit values", [](uint64_t r) { return 0xD1B54A32D192ED03u * (r % 5 + 1); }},
        {"signed around zero", [](uint64_t r) { return 0x80000000u + (r % 300) - 150; }},
        {"extremes",
            [](uint64_t r) {
                return r % 4 == 0 ? 0 : r % 4 == 1 ? UINT64_MAX : r % 4 == 2 ? 1 : UINT64_MAX - 1;
            }},
        {"all equal", [](uint64_t) { return uint64_t(42); }},
    };
    enum Variant { Plain, TextCell, SecondSource };
    for (Values const& values : distributions)
        for (unsigned n : {100u, 3000u, 5000u})
            for (Variant variant : {Plain, TextCell, SecondSource}) {
                SCOPED_TRACE(std::string(values.name) + ", " + std::to_string(n) + " rows, variant " +
                    std::to_string(int(variant)));
                std::vector<uint64_t> value(n + 1);
                Reference<GrowingData> d = new GrowingData;
                Reference<FakeData> extra = new FakeData;
                std::vector<FakeElement*> elements;
                // Appended directly: put() looks for a place among all
                // elements each time.
                auto append = [](FakeData* to, unsigned key, char const* name) {
                    FakeElement* e = new FakeElement;
                    e->key = key;
                    e->name = name;
                    to->order.push_back(e);
                    to->byKey[key] = e;
                    return e;
                };
                // The source's order is not the keys'.
                for (unsigned i = 0; i < n; ++i) {
                    unsigned key = (i * 7919u) % n + 1;
                    value[key] = values.make(random());
                    bool text = variant == TextCell && i == n / 2;
                    elements.push_back(append(d, key, text ? "text" : random() % 2 ? "m" : "n"));
                    d->grown.push_back(elements.back());
                    if (variant == SecondSource && key % 3)
                        append(extra, key, "");
                }
                Table* t = static_cast<Table*>(createTable(false));
                Reference<ITable> hold(t);
                static_cast<ITable*>(t)->addColumn(
                    new FakeColumn(FakeColumn::Name), "Name", 60, string(), true, nullptr, false);
                static_cast<ITable*>(t)->setTableData(d);
                if (variant == SecondSource)
                    static_cast<ITable*>(t)->addTableData(extra);
                static_cast<ITable*>(t)->addColumn(
                    new WideNumberColumn(value), "Wide", 60, string(), true, nullptr, false);
                auto expected = [&](bool ascending) {
                    auto present = [&](FakeElement* e) { return variant != SecondSource || e->key % 3; };
                    std::vector<FakeElement*> sorted = elements;
                    std::stable_sort(sorted.begin(), sorted.end(),
                        [](FakeElement* a, FakeElement* b) { return a->key < b->key; });
                    std::stable_sort(sorted.begin(), sorted.end(), [&](FakeElement* a, FakeElement* b) {
                        return compareBytes(
                                   a->name.c_str(), a->name.size(), b->name.c_str(), b->name.size()) < 0;
                    });
                    std::stable_sort(sorted.begin(), sorted.end(), [&](FakeElement* a, FakeElement* b) {
                        if (present(a) != present(b))
                            return !present(a);
                        if (!present(a))
                            return false;
                        return ascending ? value[a->key] < value[b->key] : value[b->key] < value[a->key];
                    });
                    vector<unsigned> keys;
                    for (FakeElement* e : sorted)
                        keys.push_back(e->key);
                    return keys;
                };
                for (bool ascending : {true, false}) {
                    static_cast<ITable*>(t)->setSortCodes({ascending ? 1u : 254u, 0u});
                    static_cast<ITable*>(t)->reload();
                    EXPECT_EQ(rowKeys(t), expected(ascending)) << (ascending ? "ascending" : "descending");
                }
                // Clicks: the name, then the numbers (ascending), then the
                // numbers again (descending), over the keys kept.
                t->headerClicked(int(SYS_COLUMNS_CNT));
                t->headerClicked(int(SYS_COLUMNS_CNT) + 1);
                EXPECT_EQ(rowKeys(t), expected(true)) << "clicked";
                t->headerClicked(int(SYS_COLUMNS_CNT) + 1);
                EXPECT_EQ(rowKeys(t), expected(false)) << "clicked twice";
            }
}
