// The connect window with 5,000 managed addresses, run as a Windows
// program (under Wine): from the window's construction to the managed table
// holding every address and painted once, wall time per run (goal 500 ms).
// Each run makes a new window over the same address-list store and opens
// the list file again.
//
// Usage: bench_win_connect [runs=N] [rows=N]
// The figures go to standard error: standard output carries the log lines.
#include <stdio.h>
#include <windows.h>

#include <vector>

#include "api/connection/win/platform.h"
#include "api/container/objectmap.h"
#include "api/window/tablepane.h"
#include "app/connect/connectwindow.h"
#include "app/datafolder.h"
#include "app/local/addressstore.h"
#include "qaw/table/itable.h"
#include "qaw/table/table.h"
#include "tools/benchmarks/win_bench.h"

namespace {

using bench::median;
using bench::now;

string writeList(unsigned rows)
{
    string list = tempFileName();
    vector<zq::message> records;
    for (unsigned i = 0; i < rows; ++i) {
        char host[32];
        snprintf(host, sizeof host, "10.%u.%u.%u", i >> 16, (i >> 8) & 255, i & 255);
        zq::message m;
        m.set(addr::Address, string(host));
        m.set(addr::User, string("admin"));
        m.set(addr::Password, string("secret-password"));
        m.set(addr::KeepPassword, true);
        m.set(addr::Note, string("rack 4, row 2"));
        m.set(addr::Group, string(i % 7 ? "lab" : "core"));
        m.set(addr::SecureMode, true);
        records.push_back(m);
    }
    replaceFile(list, encodeAddressList(records, string(), nullptr));
    return list;
}

// Every address in the map and a row of the table.
bool listed(ConnectWindow* window, unsigned rows)
{
    IObjectMap* map = window->managedMap();
    vector<unsigned> ids;
    map->getIds(ids);
    if (ids.size() != rows || map->getPendingRequests() != 0)
        return false;
    Table* table = static_cast<Table*>(window->parts().managed->getTable());
    for (unsigned id : ids)
        if (table->rowOfKey(id) == kNoRow)
            return false;
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    installWindowsPlatform();
    unsigned runs = bench::option(argc, argv, "runs", 5);
    unsigned rows = bench::option(argc, argv, "rows", 5000);
    string list = writeList(rows);
    createAddressStore();
    std::vector<double> times;
    for (unsigned r = 0; r < runs; ++r) {
        Reference<bench::Host> host = new bench::Host;
        double t0 = now();
        ConnectWindow* window = new ConnectWindow;
        window->setEmbedded(true);
        window->buildLayout();
        host->add(window);
        host->create(nullptr);
        host->setBounds(nullptr, Rect(0, 0, 900, 700), 0);
        window->setBounds(nullptr, Rect(0, 0, 900, 700), 0);
        double built = now();
        window->openAddressList(list, string());
        MSG msg;
        double allRows = 0;
        while (!listed(window, rows) && GetMessageW(&msg, nullptr, 0, 0)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
            vector<unsigned> ids;
            window->managedMap()->getIds(ids);
            if (!allRows && ids.size() == rows)
                allRows = now();
        }
        fprintf(stderr, "  built %.1f ms, rows %.1f ms, settled %.1f ms\n", (built - t0) * 1000,
            (allRows - t0) * 1000, (now() - t0) * 1000);
        window->parts().managed->getTable()->update();
        host->update();
        times.push_back(now() - t0);
        host->destroy();
    }
    fprintf(stderr,
        "connect window with %u managed addresses fully listed and painted: median %.1f ms of %u runs (goal "
        "500)\n",
        rows, median(times) * 1000, runs);
    releaseAddressStore();
    DeleteFileW(widen(list).c_str());
    return 0;
}
