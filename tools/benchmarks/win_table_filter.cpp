// Cost of filtering a table of 100,000 rows, run as a Windows program (under
// Wine): the filter panel's "Filter" button with one text row, as the user
// applies it, up to the table holding its new rows (reload, row heights and
// the sort by name of the rows kept).
//
// 1. "Name contains 7" over names "port<number>": keeps about a third
//    (taking turns with "contains 8", which keeps as many).
// 2. "Name is port99999": keeps one row (taking turns with "port99998").
// 3. The same row emptied and applied again: every row back.
//
// Each beside a plain scan of the same names with the same test (letter case
// folded) and std::sort of the kept rows by the name column's keys (made
// beforehand), both in thread CPU time; the ratio is what the apply is
// judged by (goal: at most 2).
//
// Usage: bench_win_table_filter [runs=N] [rows=N]   (other key=value options are ignored)
// The figures go to standard error: standard output carries the log lines.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "api/connection/win/platform.h"
#include "core/convert/filter.h"
#include "core/convert/convertor.h"
#include "core/convert/text.h"
#include "core/enum.h"
#include "core/member.h"
#include "core/tabledata.h"
#include "qaw/table/column.h"
#include "qaw/table/filterpanel.h"
#include "qaw/table/itable.h"
#include "qaw/table/table.h"
#include "qaw/widget/toolbar.h"
#include "tests/support/program_start.h"
#include "tools/benchmarks/win_bench.h"

namespace {

using bench::BenchSource;
using bench::Host;
using bench::mean;
using bench::median;
using bench::now;
using bench::option;
using bench::threadCpu;

struct Record {
    unsigned key;
    string name;
};

// A plain source: records in key order.
class Source : public BenchSource {
public:
    explicit Source(unsigned n) : records(n)
    {
        char text[32];
        for (unsigned i = 0; i < n; ++i) {
            snprintf(text, sizeof text, "port%u", i);
            records[i].key = i;
            records[i].name = string(text);
        }
    }
    void* find(unsigned key) override { return key < records.size() ? &records[key] : nullptr; }
    unsigned keyOf(void* e) override { return static_cast<Record*>(e)->key; }
    unsigned nextKey(void* e) override
    {
        unsigned k = keyOf(e) + 1;
        return k < records.size() ? k : kNoKey;
    }
    unsigned getParentKey(void*) override { return kNoKey; }
    unsigned count() override { return unsigned(records.size()); }
    IElementIterator* createIterator() override { return new Iterator(this); }

    std::vector<Record> records;

private:
    class Iterator : public IElementIterator {
    public:
        explicit Iterator(Source* s) : source(s) {}
        void* next() override { return index < source->records.size() ? &source->records[index++] : nullptr; }
        void reset() override { index = 0; }

    private:
        Reference<Source> source;
        size_t index = 0;
    };
};

// An apply's time: wall median and thread CPU mean, in milliseconds.
struct Cost {
    double wall = 0;
    double cpu = 0;
};

// The panel's row applied with value and twin in turn, so that every run
// filters afresh; twin keeps about as many rows at the same cost. Thread
// times move in 10 ms steps under Wine, too coarse for an apply of a
// millisecond or two: the CPU mean is taken over one window around all the
// timed applies rather than summed from a window each. The wall median is
// per apply.
Cost perApply(Table* table, char const* value, char const* twin, unsigned runs, size_t* kept)
{
    FilterPanel* panel = table->getFilterPanel();
    std::vector<double> wall;
    // One untimed pair first, for the tests and buffers of later applies.
    for (int warm = 0; warm < 2; ++warm) {
        panel->getRow(0)->typeValue(string(warm ? twin : value));
        static_cast<ITable*>(table)->applyPendingFilters();
        table->sortIfNeeded();
    }
    double c0 = threadCpu();
    for (unsigned r = 0; r < 2 * runs; ++r) {
        panel->getRow(0)->typeValue(string(r % 2 ? twin : value));
        double t0 = now();
        static_cast<ITable*>(table)->applyPendingFilters();
        table->sortIfNeeded();
        wall.push_back((now() - t0) * 1e3);
        if (r == 0)
            *kept = table->rowCount();
    }
    double cpu = (threadCpu() - c0) * 1e3 / (2 * runs);
    return {median(wall), cpu};
}

// The letter-case-blind test of the filter, written out plainly: value is
// lower case.
bool plainContains(std::string const& text, std::string const& value)
{
    for (size_t at = 0; at + value.size() <= text.size(); ++at) {
        size_t i = 0;
        while (i < value.size() && char(tolower((unsigned char)text[at + i])) == value[i])
            ++i;
        if (i == value.size())
            return true;
    }
    return false;
}

bool plainIs(std::string const& text, std::string const& value)
{
    if (text.size() != value.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (char(tolower((unsigned char)text[i])) != value[i])
            return false;
    return true;
}

// Thread CPU milliseconds of the plain way, mean over runs in one window:
// scan the names with the test, then std::sort the kept rows by their keys.
template <class Test>
double plainCpu(std::vector<std::string> const& names, std::vector<std::string> const& keys,
    std::string const& value, Test test, unsigned runs)
{
    size_t kept = 0;
    double c0 = threadCpu();
    for (unsigned r = 0; r < runs; ++r) {
        std::vector<unsigned> rows;
        for (unsigned i = 0; i < names.size(); ++i)
            if (value.empty() || test(names[i], value))
                rows.push_back(i);
        std::sort(rows.begin(), rows.end(), [&](unsigned a, unsigned b) { return keys[a] < keys[b]; });
        kept += rows.size();
    }
    return (threadCpu() - c0) * 1e3 / runs;
}

void report(char const* what, unsigned n, size_t kept, Cost const& cost, double plain)
{
    fprintf(stderr,
        "%u rows, %-26s %6u kept: %6.1f ms (wall %6.1f ms), plain scan and sort %5.1f ms, %5.2fx\n", n, what,
        unsigned(kept), cost.cpu, cost.wall, plain, plain > 0 ? cost.cpu / plain : 0.0);
}

}  // namespace

int main(int argc, char** argv)
{
    startTestProgram();
    // Thread times advance in 10 ms steps under Wine: an apply of a few
    // milliseconds needs many runs for its mean.
    unsigned runs = option(argc, argv, "runs", 40);
    unsigned n = option(argc, argv, "rows", 100000);

    Reference<Host> host = Host::open(800, 600);

    Reference<Source> source(new Source(n));
    Reference<ITable> table(createTable(false));
    Table* impl = static_cast<Table*>(table.get());
    Record probe;
    member name(
        uint32_t(reinterpret_cast<char*>(&probe.name) - reinterpret_cast<char*>(&probe)), mbr_type_string());
    Reference<IConvertor> text(textConvertor(0, 0xFFFFFFFF, false));
    Reference<IFilter> filter(textFilter(name, nullptr));
    table->addColumn(createColumn(name, text, true), "Name", 120, string(), true, filter, false);
    table->setTableData(source);
    host->add(table);
    table->setBounds(nullptr, Rect(0, 0, 800, 600), 0);
    impl->sortIfNeeded();
    table->showFilter(true);
    FilterRow* row = impl->getFilterPanel()->getRow(0);
    row->chooseColumn(int(SYS_COLUMNS_CNT));
    row->chooseOperator(filterOp::kContains);

    // The plain way's input: the names and the name column's keys.
    std::vector<std::string> names, keys;
    string key;
    for (Record& r : source->records) {
        names.emplace_back(r.name.c_str(), r.name.size());
        impl->columnEntry(SYS_COLUMNS_CNT)->column->sortKey(&r, key);
        keys.emplace_back(key.c_str(), key.size());
    }
    unsigned plainRuns = 3 * runs;
    fprintf(stderr, "thread CPU means; goal: ratio <= 2\n");

    size_t kept = 0;
    // "8" keeps as many names as "7".
    Cost contains = perApply(impl, "7", "8", runs, &kept);
    report("\"Name contains 7\"", n, kept, contains, plainCpu(names, keys, "7", plainContains, plainRuns));
    row->chooseOperator(filterOp::kIs);
    char last[32], twin[32];
    snprintf(last, sizeof last, "port%u", n - 1);
    snprintf(twin, sizeof twin, "port%u", n - 2);
    Cost is = perApply(impl, last, twin, runs, &kept);
    std::string what = std::string("\"Name is ") + last + "\"";
    report(what.c_str(), n, kept, is, plainCpu(names, keys, last, plainIs, plainRuns));

    // Back to every row: the cost of dropping a filter.
    std::vector<double> wall, cpu;
    for (unsigned r = 0; r < runs; ++r) {
        row->typeValue(string("7"));
        table->applyPendingFilters();
        row->typeValue(string());
        double c0 = threadCpu();
        double t0 = now();
        table->applyPendingFilters();
        impl->sortIfNeeded();
        double t1 = now();
        cpu.push_back((threadCpu() - c0) * 1e3);
        wall.push_back((t1 - t0) * 1e3);
    }
    report("filter emptied", n, impl->rowCount(), {median(wall), mean(cpu)},
        plainCpu(names, keys, "", plainIs, plainRuns));
    table->destroy();
    host->destroy();
    return 0;
}
