// Cost of painting and searching a 100,000-row table, run as a Windows
// program (under Wine).
//
// 1. First paint: a new table gets its data (reload) and paints once through
//    WM_PAINT; both steps are timed apart and together.
// 2. A repaint of the same table scrolled to the middle.
// 3. Find: a text that only the last row shows, searched from the first row
//    (the whole table is visited), and a text no row shows (the worst case:
//    every cell of every row is read).
//
// Usage: bench_win_table_paint [runs=N] [rows=N]
// The figures go to standard error.
#include <stdio.h>
#include <windows.h>

#include <vector>

#include "api/connection/win/platform.h"
#include "qaw/table/geometry.h"
#include "qaw/table/table.h"
#include "tests/support/program_start.h"
#include "tools/benchmarks/win_bench.h"
#include "tools/gallery/tablerows.h"

namespace {

using bench::Host;
using bench::mean;
using bench::median;
using bench::now;
using bench::option;
using bench::threadCpu;

void paintNow(IWindow* w)
{
    w->invalidate(false);
    UpdateWindow(w->getHandle());
}

}  // namespace

int main(int argc, char** argv)
{
    startTestProgram();
    unsigned runs = option(argc, argv, "runs", 7);
    unsigned count = option(argc, argv, "rows", 100000);

    Reference<Host> host = Host::open(1000, 700);
    Reference<DemoRows> rows(new DemoRows(count));

    std::vector<double> load, first, both, repaint, findLast, findNone, cpuLast, cpuNone;
    // Run 0 warms up (fonts, the off-screen bitmap) and is not counted.
    for (unsigned r = 0; r <= runs; ++r) {
        Reference<Table> table(static_cast<Table*>(createTable(false)));
        addDemoColumns(table);
        host->add(table);
        table->setBounds(nullptr, Rect(0, 0, 1000, 700), 0);
        static_cast<ITable*>(table.get())->layout();
        double t0 = now();
        static_cast<ITable*>(table.get())->setTableData(rows);
        double t1 = now();
        paintNow(table);
        double t2 = now();
        tableGeometry(table).scrollTo(table->metrics().rowsHeight / 2);
        double t3 = now();
        paintNow(table);
        double t4 = now();
        // Home in the table: the search starts at the first row (the focus row).
        table->requestFocus();
        table->sendMessage(WM_KEYDOWN, VK_HOME, 1);
        double t4f = now();
        char last[32];
        snprintf(last, sizeof last, "ether%u", count);  // only the last row when count % 4 == 0
        double c4 = threadCpu();
        table->findText(string(last), false);
        double t5 = now();
        double c5 = threadCpu();
        table->clearFind();
        table->sendMessage(WM_KEYDOWN, VK_HOME, 1);
        double t6 = now();
        double c6 = threadCpu();
        table->findText(string("no such text"), false);
        double t7 = now();
        double c7 = threadCpu();
        if (r) {
            load.push_back((t1 - t0) * 1e3);
            first.push_back((t2 - t1) * 1e3);
            both.push_back((t2 - t0) * 1e3);
            repaint.push_back((t4 - t3) * 1e3);
            findLast.push_back((t5 - t4f) * 1e3);
            findNone.push_back((t7 - t6) * 1e3);
            cpuLast.push_back((c5 - c4) * 1e3);
            cpuNone.push_back((c7 - c6) * 1e3);
        }
        host->remove(table);
        table->destroy();
    }
    fprintf(stderr, "%u rows, 7 data columns, 1000 x 700 px; median of %u runs\n", count, runs);
    fprintf(stderr, "setTableData (reload):              %8.2f ms\n", median(load));
    fprintf(stderr, "first paint after it:               %8.2f ms\n", median(first));
    fprintf(stderr, "  together:                         %8.2f ms\n", median(both));
    fprintf(stderr, "repaint scrolled to the middle:     %8.2f ms\n", median(repaint));
    fprintf(stderr, "find, match in the last row:        %8.2f ms (thread CPU, mean %.2f ms)\n",
        median(findLast), mean(cpuLast));
    fprintf(stderr, "find, no match (every cell read):   %8.2f ms (thread CPU, mean %.2f ms)\n",
        median(findNone), mean(cpuNone));
    host->destroy();
    return 0;
}
