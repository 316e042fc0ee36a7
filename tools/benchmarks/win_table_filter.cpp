// Cost of filtering a table of 100,000 rows, run as a Windows program (under
// Wine): the filter panel's "Filter" button with one text row, as the user
// applies it, up to the table holding its new rows (reload, row heights and
// the sort by name of the rows kept).
//
// 1. "Name contains 7" over names "port<number>": keeps about a third.
// 2. "Name is port99999": keeps one row.
// 3. The same row emptied and applied again: every row back.
//
// Usage: bench_win_table_filter [runs=N] [rows=N]   (other key=value options are ignored)
// The figures go to standard error: standard output carries the log lines.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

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
#include "tools/benchmarks/win_bench.h"

namespace {

using bench::Host;
using bench::median;
using bench::now;
using bench::option;

struct Record {
    unsigned key;
    string name;
};

// A plain source: records in key order.
class Source : public ITableData {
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
    void* cast(unsigned id) override
    {
        return id == iid::TableData ? static_cast<ITableData*>(this) : nullptr;
    }
    void* find(unsigned key) override { return key < records.size() ? &records[key] : nullptr; }
    unsigned keyOf(void* e) override { return static_cast<Record*>(e)->key; }
    unsigned nextKey(void* e) override
    {
        unsigned k = keyOf(e) + 1;
        return k < records.size() ? k : kNoKey;
    }
    unsigned getParentKey(void*) override { return kNoKey; }
    int getPosition(void*) override { return -1; }
    unsigned count() override { return unsigned(records.size()); }
    IElementIterator* createIterator() override { return new Iterator(this); }
    string getStatusText() override { return string(); }
    void showAll() override {}
    void getRowStyle(void*, RowStyle&) override {}
    string getComment(void*) override { return string(); }
    void getExtraLines(void*, vector<string>&) override {}
    void addObserver(EventListener* l) override { observers.addListener(l); }
    void removeObserver(EventListener* l) override { observers.removeListener(l); }
    void setFilters(vector<IFilterTest*> const&) override {}

    std::vector<Record> records;
    Notifier observers;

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

// Milliseconds per apply of the panel's row: median over runs.
double perApply(Table* table, char const* value, unsigned runs, size_t* kept)
{
    FilterPanel* panel = table->getFilterPanel();
    std::vector<double> times;
    for (unsigned r = 0; r <= runs; ++r) {
        // Alternate with an empty value so that every run filters afresh.
        panel->getRow(0)->typeValue(string(r % 2 ? value : ""));
        if (r % 2 == 0) {
            table->applyPendingFilters();
            continue;
        }
        double t0 = now();
        table->applyPendingFilters();
        table->sortIfNeeded();
        times.push_back((now() - t0) * 1e3);
    }
    *kept = table->rows.size();
    return median(times);
}

}  // namespace

int main(int argc, char** argv)
{
    installWindowsPlatform();
    unsigned runs = option(argc, argv, "runs", 7);
    unsigned n = option(argc, argv, "rows", 100000);

    Reference<Host> host(new Host);
    host->setBounds(nullptr, Rect(0, 0, 800, 600), 0);
    host->create(nullptr);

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

    size_t kept = 0;
    double contains = perApply(impl, "7", runs, &kept);
    fprintf(
        stderr, "%u rows, \"Name contains 7\" (%u kept): %.1f ms per apply\n", n, unsigned(kept), contains);
    row->chooseOperator(filterOp::kIs);
    char last[32];
    snprintf(last, sizeof last, "port%u", n - 1);
    double is = perApply(impl, last, runs, &kept);
    fprintf(stderr, "%u rows, \"Name is %s\" (%u kept): %.1f ms per apply\n", n, last, unsigned(kept), is);

    // Back to every row: the cost of dropping a filter.
    std::vector<double> times;
    for (unsigned r = 0; r < runs; ++r) {
        row->typeValue(string("7"));
        table->applyPendingFilters();
        row->typeValue(string());
        double t0 = now();
        table->applyPendingFilters();
        impl->sortIfNeeded();
        times.push_back((now() - t0) * 1e3);
    }
    fprintf(stderr, "%u rows, filter emptied (%u kept): %.1f ms per apply\n", n, unsigned(impl->rows.size()),
        median(times));
    table->destroy();
    host->destroy();
    return 0;
}
