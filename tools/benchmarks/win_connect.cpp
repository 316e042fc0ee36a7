// The connect window with 5,000 managed addresses, run as a Windows
// program (under Wine): from the window's construction to the managed table
// holding every address and painted once, wall time and the GUI thread's CPU
// per run. The fill, from opening the list to every row painted, is judged:
// its median as a ratio of the goal (200 ms); the window's construction
// before it is shown apart. Each run makes a new window over the same
// address-list store and opens the list file again.
//
// Usage: bench_win_connect [runs=N] [rows=N]
// The figures go to standard error: standard output carries the log lines.
#include <stdio.h>
#include <windows.h>

#include <algorithm>
#include <vector>

#include "api/connection/win/platform.h"
#include "api/container/objectmap.h"
#include "api/window/tablepane.h"
#include "app/connect/win/connectwindow.h"
#include "app/win/datafolder.h"
#include "app/local/addressstore.h"
#include "gen/slots/factory.h"
#include "qaw/platform/sockets.h"
#include "qaw/table/itable.h"
#include "qaw/table/readout.h"
#include "tests/support/objmap_access.h"
#include "tests/support/program_start.h"
#include "tools/benchmarks/win_addresses.h"
#include "tools/benchmarks/win_bench.h"

namespace {

using bench::median;
using bench::now;
using bench::threadCpu;

constexpr double kGoalMs = 200;

string writeList(unsigned rows)
{
    string list = tempFileName();
    bench::writeAddressList(list, rows);
    return list;
}

// Every address in the map and a row of the table.
bool listed(ConnectWindow* window, unsigned rows)
{
    IObjectMap* map = window->managedMap();
    vector<unsigned> ids;
    map->getIds(ids);
    if (ids.size() != rows || ObjectMapTestAccess::pendingRequests(map) != 0)
        return false;
    // Row by row through the keys: a lookup per id would walk the rows each.
    ITable* table = window->parts().managed->getTable();
    vector<unsigned> shown;
    for (unsigned key; (key = tableKeyOfRow(table, int(shown.size()))) != kNoKey;)
        shown.push_back(key);
    std::sort(shown.begin(), shown.end());
    std::sort(ids.begin(), ids.end());
    return shown.size() == ids.size() && std::equal(ids.begin(), ids.end(), shown.begin());
}

}  // namespace

int main(int argc, char** argv)
{
    startTestProgram();
    unsigned runs = bench::option(argc, argv, "runs", 5);
    unsigned rows = bench::option(argc, argv, "rows", 5000);
    string list = writeList(rows);
    createAddressStore();
    std::vector<double> times, cpu, fills, fillCpu;
    for (unsigned r = 0; r < runs; ++r) {
        Reference<bench::Host> host = new bench::Host;
        double t0 = now();
        double cpu0 = threadCpu();
        ConnectWindow* window = new ConnectWindow(true);
        window->startLists();
        host->add(window);
        host->create(nullptr);
        host->setBounds(nullptr, Rect(0, 0, 900, 700), 0);
        window->setBounds(nullptr, Rect(0, 0, 900, 700), 0);
        double built = now();
        double builtCpu = threadCpu();
        window->openAddressList(list, string());
        MSG msg;
        double allRows = 0;
        for (;;) {
            if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                // The full check walks every row: only while the queue is
                // idle, or it would cost more than the window it times.
                if (listed(window, rows))
                    break;
                WaitMessage();
                continue;
            }
            if (msg.message == WM_QUIT)
                break;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
            if (!allRows && window->managedMap()->getObjectCount() == rows)
                allRows = now();
        }
        fprintf(stderr, "  built %.1f ms, rows %.1f ms, settled %.1f ms\n", (built - t0) * 1000,
            (allRows - t0) * 1000, (now() - t0) * 1000);
        window->parts().managed->getTable()->update();
        host->update();
        times.push_back(now() - t0);
        cpu.push_back(threadCpu() - cpu0);
        fills.push_back(now() - built);
        fillCpu.push_back(threadCpu() - builtCpu);
        host->destroy();
    }
    // Thread times move in scheduler ticks: their mean says more than a median.
    fprintf(stderr,
        "connect window with %u managed addresses: construction and fill median %.1f ms, GUI thread CPU %.1f "
        "ms a run\n",
        rows, median(times) * 1000, bench::mean(cpu) * 1000);
    fprintf(stderr,
        "fill (list opened to every row painted): median %.1f ms of %u runs, GUI thread CPU %.1f ms a run: "
        "ratio %.2f of the goal (%.0f ms)\n",
        median(fills) * 1000, runs, bench::mean(fillCpu) * 1000, median(fills) * 1000 / kGoalMs, kGoalMs);
    releaseAddressStore();
    DeleteFileW(widen(list).c_str());
    return 0;
}
