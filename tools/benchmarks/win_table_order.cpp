// Row order of the table view at 100,000 rows, run as a Windows program
// (under Wine):
//
// 1. Header clicks on four columns in turn, so that every timed sort starts
//    from rows in another column's order: a natural-order name ("ether12"
//    before "ether100"), a number, a text of random words and an address
//    (IPv4 texts in the address order). Timed twice: with the keys the
//    table keeps from earlier clicks, and with keys made afresh (a reload
//    before each click, not timed, drops them). Each is set beside
//    std::sort of the same keys in this process (the column's byte keys as
//    std::string, the numbers as uint32_t), both in thread CPU time; the
//    ratio is what the click is judged by (goal: at most 2).
// 2. Bulk load: 100,000 objects, made beforehand, arriving in batches of
//    1,000 into an open table sorted by name, each batch announced as one
//    reload event (as the object map does for batches of 50 or more).
//    Measured twice: with the table painting only once at the end, and with
//    a paint after every batch (the worst case, where nothing coalesces).
//    Options batch=N (1000) and names=random|ordered|empty (random): a
//    device streams its objects in key order in batches of thousands, and
//    often with the sort column in that order too or empty.
// 3. Insertion into a 50,000-row strict-order table: 1,000 elements added at
//    random places of the source's order, each announced as added.
//
// Usage: bench_win_table_order [runs=N] [rows=N] [part=sort|load|insert]
// [std=0] [columns=MASK] [batch=N] [names=random|ordered|empty] (for a profile of some clicks alone: std=0
// leaves the std::sort comparison out, columns=2 clicks only the second column, 5 the first and third; other
// key=value options are ignored). The figures go to standard error: standard output carries the log lines.
//
// Under valgrind --tool=callgrind --collect-atstart=no (tools/benchmarks/table_order_instructions.py)
// the sort section counts the instructions of each timed click and each std::sort alone, one
// callgrind dump a region ("kept <column>", "fresh <column>", "std <column>"): counts that a
// loaded machine does not move, where its seconds grow with the load.
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "api/connection/win/platform.h"
#include "core/convert/number.h"
#include "core/convert/text.h"
#include "core/enum.h"
#include "core/member.h"
#include "qaw/table/column.h"
#include "qaw/table/table.h"
#include "tests/support/program_start.h"
#include "tools/benchmarks/win_bench.h"

#ifdef KORVEL_CALLGRIND
#include <callgrind.h>
#endif

using bench::BenchSource;
using bench::Host;
using bench::mean;
using bench::median;
using bench::now;
using bench::option;
using bench::threadCpu;

namespace {

struct Rec {
    string name;
    uint32_t number;
    string word;
    string address;
    unsigned key;
};

unsigned seed = 12345;
unsigned nextRandom()
{
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
}

Rec* makeRec(unsigned key)
{
    Rec* r = new Rec;
    r->key = key;
    char text[64];
    int n = 4 + nextRandom() % 8;
    for (int i = 0; i < n; ++i)
        text[i] = char('a' + nextRandom() % 26);
    text[n] = 0;
    r->word = text;
    r->number = nextRandom() * 2654435761u;
    unsigned a = nextRandom();
    snprintf(text, sizeof text, "10.%u.%u.%u", a % 256, (a >> 8) % 256, (a >> 16) % 256);
    r->address = text;
    snprintf(text, sizeof text, "ether%u", nextRandom() % 200000);
    r->name = text;
    return r;
}

// Instructions of the code between countStart and countStop, one callgrind
// dump each when run under callgrind, whose label goes to standard error as
// "region <what> <column>" in the order of the dumps; nothing otherwise. The
// header's labelled dump passes its text through an unsigned long, which on
// 64-bit Windows cannot hold a pointer; the requests used here take none.
void countStart()
{
#ifdef KORVEL_CALLGRIND
    CALLGRIND_TOGGLE_COLLECT;
#endif
}

void countStop(char const* what, char const* column)
{
#ifdef KORVEL_CALLGRIND
    CALLGRIND_TOGGLE_COLLECT;
    if (RUNNING_ON_VALGRIND) {
        CALLGRIND_DUMP_STATS;
        fprintf(stderr, "region %s %s\n", what, column);
    }
#else
    (void)what;
    (void)column;
#endif
}

// A source over a vector in its own order, with a key index. Appends are its
// growth (getGrowthMark); an insertion moves later elements and ends it.
class BenchData : public BenchSource {
public:
    ~BenchData() override
    {
        for (Rec* r : order)
            delete r;
    }
    void append(Rec* r)
    {
        index[r->key] = order.size();
        order.push_back(r);
    }
    void insertAt(size_t at, Rec* r)
    {
        ++epoch;
        order.insert(order.begin() + at, r);
        for (size_t i = at; i < order.size(); ++i)
            index[order[i]->key] = i;
    }
    void* find(unsigned key) override
    {
        auto it = index.find(key);
        return it == index.end() ? nullptr : order[it->second];
    }
    unsigned keyOf(void* e) override { return static_cast<Rec*>(e)->key; }
    unsigned nextKey(void* e) override
    {
        auto it = index.find(static_cast<Rec*>(e)->key);
        if (it == index.end() || it->second + 1 >= order.size())
            return kNoKey;
        return order[it->second + 1]->key;
    }
    unsigned getParentKey(void*) override { return kTopLevel; }
    unsigned count() override { return unsigned(order.size()); }
    IElementIterator* createIterator() override { return new Iterator(this); }
    uint64_t getGrowthMark() override { return uint64_t(epoch) << 32 | order.size(); }
    bool addedSince(uint64_t mark, vector<void*>& added) override
    {
        size_t from = size_t(mark & 0xFFFFFFFFu);
        if (mark >> 32 != epoch || from > order.size())
            return false;
        for (size_t i = from; i < order.size(); ++i)
            added.push_back(order[i]);
        return true;
    }

    unsigned epoch = 1;
    std::vector<Rec*> order;
    std::unordered_map<unsigned, size_t> index;

private:
    class Iterator : public IElementIterator {
    public:
        explicit Iterator(BenchData* d) : d(d) {}
        void* next() override { return i < d->order.size() ? d->order[i++] : nullptr; }
        void reset() override { i = 0; }

    private:
        BenchData* d;
        size_t i = 0;
    };
};

// The columns of the sort section, in the order they are clicked.
struct SortedColumn {
    char const* name;
    ITableColumn* column;
};

std::vector<SortedColumn> makeColumns()
{
    return {
        {"natural-order name",
            createColumn(
                member(offsetof(Rec, name), mbr_type_string()), textConvertor(0, UINT32_MAX, false), true)},
        {"number",
            createColumn(
                member(offsetof(Rec, number), mbr_type_generic(4)), unsignedConvertor(0, UINT32_MAX), false)},
        {"text (random words)",
            createColumn(
                member(offsetof(Rec, word), mbr_type_string()), textConvertor(0, UINT32_MAX, false), true)},
        {"address",
            createColumn(member(offsetof(Rec, address), mbr_type_string()), sortedTextConvertor(), true)},
    };
}

void addColumns(ITable* table)
{
    for (SortedColumn const& c : makeColumns())
        table->addColumn(c.column, c.name, 100, string(), true, nullptr, false);
}

// A table shown in the host, over the data.
Table* openTable(Host* host, BenchData* data, bool strict)
{
    Table* table = static_cast<Table*>(createTable(strict));
    addColumns(table);
    static_cast<ITable*>(table)->setTableData(data);
    host->add(table);
    table->setBounds(nullptr, Rect(0, 0, 600, 400), 0);
    return table;
}

void pump()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// Milliseconds of std::sort over the same keys as a column's: the column's
// byte keys as std::string, or for the number column the numbers
// themselves. Over `runs` sorts of a fresh copy: the mean thread CPU and the
// median wall time.
struct Spent {
    double cpu;
    double wall;
};
Spent stdSortTime(
    std::vector<Rec*> const& recs, ITableColumn* column, char const* name, bool numbers, unsigned runs)
{
    std::vector<uint32_t> values;
    std::vector<std::string> keys;
    string key;
    for (Rec* r : recs) {
        if (numbers) {
            values.push_back(r->number);
        } else {
            column->sortKey(r, key);
            keys.emplace_back(key.c_str(), key.size());
        }
    }
    double spent = 0;
    std::vector<double> walls;
    for (unsigned r = 0; r < runs; ++r) {
        std::vector<uint32_t> v = values;
        std::vector<std::string> k = keys;
        double c0 = threadCpu();
        double t0 = now();
        countStart();
        if (numbers)
            std::sort(v.begin(), v.end());
        else
            std::sort(k.begin(), k.end());
        countStop("std", name);
        walls.push_back((now() - t0) * 1e3);
        spent += threadCpu() - c0;
    }
    return {spent * 1e3 / runs, median(walls)};
}

void sortSection(Host* host, unsigned n, unsigned runs, bool withStd, unsigned clicked)
{
    Reference<BenchData> data(new BenchData);
    for (unsigned i = 0; i < n; ++i)
        data->append(makeRec(i + 1));
    Reference<Table> table(openTable(host, data, false));
    pump();
    std::vector<SortedColumn> columns = makeColumns();
    size_t count = columns.size();
    // Thread CPU and wall time of each column's clicks: [0] with the keys
    // the table keeps from earlier clicks, [1] with keys made afresh (a
    // reload, not timed, before each click drops the kept ones).
    std::vector<std::vector<double>> wall[2], cpu[2];
    for (int fresh = 0; fresh < 2; ++fresh) {
        wall[fresh].resize(count);
        cpu[fresh].resize(count);
        // Run 0 warms up. Each click makes its column the primary one: the
        // rows come sorted by the column clicked before.
        for (unsigned r = 0; r <= runs; ++r)
            for (size_t col = 0; col < count; ++col) {
                if (!(clicked >> col & 1))
                    continue;
                if (fresh)
                    static_cast<ITable*>(table.get())->reload();
                double c0 = threadCpu();
                double t0 = now();
                countStart();
                table->headerClicked(int(SYS_COLUMNS_CNT + col));
                countStop(!r ? "warm-up" : fresh ? "fresh" : "kept", columns[col].name);
                double t1 = now();
                double c1 = threadCpu();
                if (r) {
                    wall[fresh][col].push_back((t1 - t0) * 1e3);
                    cpu[fresh][col].push_back((c1 - c0) * 1e3);
                }
                if (table->rowCount() != n)
                    fprintf(stderr, "sort: %u rows for %u objects\n", unsigned(table->rowCount()), n);
            }
    }
    fprintf(stderr,
        "header click sorting %u rows by another column, thread CPU mean (wall median) against std::sort of "
        "the same keys, the same; goal: ratio <= 2\n"
        "  %-22s %20s %20s %20s %27s\n",
        n, "column", "keys kept", "keys made afresh", "std::sort", "ratio CPU (wall) kept, fresh");
    for (size_t col = 0; col < count; ++col) {
        if (!(clicked >> col & 1))
            continue;
        Spent base = withStd
            ? stdSortTime(data->order, columns[col].column, columns[col].name, col == 1, 3 * runs)
            : Spent {0, 0};
        double kept = mean(cpu[0][col]), fresh = mean(cpu[1][col]);
        double keptWall = median(wall[0][col]), freshWall = median(wall[1][col]);
        auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
        fprintf(stderr,
            "  %-22s %7.1f (%6.1f) ms %7.1f (%6.1f) ms %7.1f (%6.1f) ms %5.2fx (%5.2fx) %5.2fx (%5.2fx)\n",
            columns[col].name, kept, keptWall, fresh, freshWall, base.cpu, base.wall, ratio(kept, base.cpu),
            ratio(keptWall, base.wall), ratio(fresh, base.cpu), ratio(freshWall, base.wall));
        if (withStd) {
            // Lines for tools/bench-device's summary.
            fprintf(stderr,
                "FIGURE sort afresh, %s / std::sort, wall | median %.3g | runs %u | goal <= 2 | load -\n",
                columns[col].name, ratio(freshWall, base.wall), runs);
            fprintf(stderr,
                "FIGURE sort afresh, %s / std::sort, thread CPU mean | median %.3g | runs %u | goal <= 2 | "
                "load -\n",
                columns[col].name, ratio(fresh, base.cpu), runs);
        }
    }
    {
        // The reload without a sort: what a click pays first once the
        // source has changed.
        std::vector<double> times;
        table->changeStrictOrder(true);
        for (unsigned r = 0; r <= runs; ++r) {
            double t0 = now();
            static_cast<ITable*>(table.get())->reload();
            if (r)
                times.push_back((now() - t0) * 1e3);
        }
        table->changeStrictOrder(false);
        fprintf(stderr, "reload of %u rows without sorting: %.1f ms\n", n, median(times));
    }
    host->remove(table);
}

// Bulk load into an open table sorted by name; the objects are made before
// the clock starts.
void loadSection(Host* host, unsigned n, unsigned runs, unsigned batchSize, char const* names)
{
    if (batchSize == 0 || batchSize > n)
        batchSize = n;
    for (int paintEach = 0; paintEach < 2; ++paintEach) {
        std::vector<double> times;
        bool complete = true;
        for (unsigned r = 0; r <= (runs < 3 ? runs : 3); ++r) {
            Reference<BenchData> bulk(new BenchData);
            Reference<Table> t(openTable(host, bulk, false));
            t->headerClicked(int(SYS_COLUMNS_CNT));
            pump();
            std::vector<Rec*> made;
            for (unsigned i = 0; i < n; ++i) {
                made.push_back(makeRec(i + 1));
                if (!strcmp(names, "ordered")) {
                    char text[32];
                    snprintf(text, sizeof text, "ether%07u", i);
                    made.back()->name = text;
                } else if (!strcmp(names, "empty")) {
                    made.back()->name = string();
                }
            }
            size_t next = 0;
            double t0 = now();
            for (unsigned batch = 0; batch < n / batchSize; ++batch) {
                for (unsigned i = 0; i < batchSize; ++i)
                    bulk->append(made[next++]);
                bulk->fire(IEnumEvent::Reloaded, kNoKey);
                if (paintEach)
                    t->sortIfNeeded();
            }
            t->sortIfNeeded();
            // A table that is still filling may leave the last rows to its
            // catch-up timer and the paint it asks for: the load ends when
            // they are in.
            double limit = now() + 10;
            while (t->rowCount() != n && now() < limit) {
                MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
                pump();
                UpdateWindow(t->getHandle());
            }
            double t1 = now();
            // Records that missed the load stay owned here.
            for (size_t i = next; i < made.size(); ++i)
                delete made[i];
            if (t->rowCount() != n) {
                fprintf(stderr, "bulk load: %u rows for %u objects\n", unsigned(t->rowCount()), n);
                complete = false;
            }
            if (r)
                times.push_back((t1 - t0) * 1e3);
            host->remove(t);
        }
        char const* how = paintEach ? "a paint after every batch" : "one paint at the end";
        if (complete)
            fprintf(stderr, "bulk load of %u objects in batches of %u, sorted by name (%s), %s: %.0f ms\n", n,
                batchSize, names, how, median(times));
        else
            fprintf(stderr, "bulk load of %u objects, %s: incomplete, no time\n", n, how);
    }
}

void insertSection(Host* host, unsigned n, unsigned runs)
{
    unsigned m = n / 2;
    std::vector<double> times;
    for (unsigned r = 0; r <= runs; ++r) {
        Reference<BenchData> strict(new BenchData);
        for (unsigned i = 0; i < m; ++i)
            strict->append(makeRec(i + 1));
        Reference<Table> t(openTable(host, strict, true));
        pump();
        unsigned key = m + 1;
        double spent = 0;
        for (unsigned i = 0; i < 1000; ++i) {
            size_t at = nextRandom() % (strict->order.size() + 1);
            if (at == strict->order.size())
                strict->append(makeRec(key));
            else
                strict->insertAt(at, makeRec(key));
            // Only the table's work counts, not the source's re-indexing.
            double t0 = now();
            strict->fire(IEnumEvent::Added, key++);
            spent += now() - t0;
        }
        if (t->rowCount() != strict->order.size())
            fprintf(stderr, "strict insertion: %u rows for %u objects\n", unsigned(t->rowCount()),
                unsigned(strict->order.size()));
        if (r)
            times.push_back(spent * 1e6 / 1000);
        host->remove(t);
    }
    fprintf(stderr, "insertion into a %u-row strict-order table: %.0f us per element\n", m, median(times));
}

// part=NAME runs one section; without it, all.
bool wanted(int argc, char** argv, char const* part)
{
    for (int i = 1; i < argc; ++i)
        if (!strncmp(argv[i], "part=", 5))
            return !strcmp(argv[i] + 5, part);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    startTestProgram();
    // Thread times move in 10 ms steps under Wine: a click of a few
    // milliseconds needs many runs for its mean.
    unsigned runs = option(argc, argv, "runs", 40);
    unsigned n = option(argc, argv, "rows", 100000);

    Reference<Host> host = Host::open(604, 404);
    if (wanted(argc, argv, "sort"))
        sortSection(host, n, runs, option(argc, argv, "std", 1) != 0, option(argc, argv, "columns", 15));
    if (wanted(argc, argv, "load"))
        loadSection(host, n, runs, option(argc, argv, "batch", 1000),
            bench::textOption(argc, argv, "names", "random"));
    if (wanted(argc, argv, "insert"))
        insertSection(host, n, runs);
    host->destroy();
    return 0;
}
