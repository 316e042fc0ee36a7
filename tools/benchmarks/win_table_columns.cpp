// Cost of ordering 100,000 rows through table columns, run as a Windows
// program (under Wine): std::sort with the column's `less`, against building
// one sort key per row (`sortKey`) and sorting the keys as bytes. Columns:
// a plain text column over interface-like names (natural order), an
// address-ordered text column over IPv4/IPv6 texts, a percent column and a
// flagged text column (the gated kinds).
//
// Usage: bench_win_table_columns [runs=N] [rows=N]   (other key=value options are ignored)
// The figures go to standard error.
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <algorithm>
#include <vector>

#include "api/connection/win/platform.h"
#include "core/convert/convertor.h"
#include "core/convert/numtext.h"
#include "core/convert/text.h"
#include "core/member.h"
#include "qaw/table/column.h"
#include "tests/support/program_start.h"
#include "tools/benchmarks/win_bench.h"

namespace {

using bench::median;
using bench::now;
using bench::option;

struct Row {
    string name;
    string address;
    int32_t load;
    uint8_t state;
};

// Milliseconds of the median run of sorting `rows` by `column` with less.
double byLess(ITableColumn* column, std::vector<Row*> const& rows, unsigned runs)
{
    std::vector<double> times;
    for (unsigned r = 0; r < runs; ++r) {
        std::vector<Row*> order = rows;
        double t = now();
        std::stable_sort(order.begin(), order.end(), [&](Row* a, Row* b) { return column->less(a, b); });
        times.push_back((now() - t) * 1000);
    }
    return median(times);
}

// The same with one key per row, keys built inside the measured time.
double byKeys(ITableColumn* column, std::vector<Row*> const& rows, unsigned runs)
{
    std::vector<double> times;
    for (unsigned r = 0; r < runs; ++r) {
        double t = now();
        std::vector<std::pair<string, Row*>> keyed(rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            keyed[i].second = rows[i];
            if (!column->sortKey(rows[i], keyed[i].first))
                return -1;
        }
        std::stable_sort(keyed.begin(), keyed.end(),
            [](auto const& a, auto const& b) { return sortKeyLess(a.first, b.first); });
        times.push_back((now() - t) * 1000);
    }
    return median(times);
}

}  // namespace

int main(int argc, char** argv)
{
    startTestProgram();
    unsigned runs = option(argc, argv, "runs", 5);
    unsigned count = option(argc, argv, "rows", 100000);

    std::vector<Row> storage(count);
    std::vector<Row*> rows;
    unsigned seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    char buffer[64];
    for (unsigned i = 0; i < count; ++i) {
        Row& r = storage[i];
        static char const* const stems[] = {"ether", "vlan", "bridge", "wlan", "sfp-sfpplus"};
        snprintf(buffer, sizeof buffer, "%s%u", stems[next() % 5], next() % 5000);
        r.name = buffer;
        if (next() % 4)
            snprintf(buffer, sizeof buffer, "10.%u.%u.%u", next() % 256, next() % 256, next() % 256);
        else
            snprintf(buffer, sizeof buffer, "2001:db8:%x::%x", next() % 65536, next() % 65536);
        r.address = buffer;
        r.load = int32_t(next() % 2000) - 200;
        r.state = uint8_t(next() % 3);
        rows.push_back(&r);
    }

    member name(offsetof(Row, name), mbr_type_string());
    member address(offsetof(Row, address), mbr_type_string());
    member load(offsetof(Row, load), mbr_type_generic(4));
    member state(offsetof(Row, state), mbr_type_generic(1));
    Reference<ITableColumn> columns[] = {
        createColumn(name, textConvertor(0, UINT32_MAX, false), false),
        createColumn(address, sortedTextConvertor(), false),
        createPercentColumn(load, 1, 0, 1000),
        createFlaggedColumn(state, createColumn(name, textConvertor(0, UINT32_MAX, false), false)),
    };
    char const* const names[] = {"natural-order name", "address-ordered text", "percent", "flagged name"};

    fprintf(stderr, "ordering %u rows, median of %u runs (ms):\n", count, runs);
    fprintf(stderr, "%-22s %10s %10s\n", "column", "less", "keys");
    for (size_t i = 0; i < sizeof columns / sizeof columns[0]; ++i)
        fprintf(stderr, "%-22s %10.1f %10.1f\n", names[i], byLess(columns[i], rows, runs),
            byKeys(columns[i], rows, runs));
    return 0;
}
