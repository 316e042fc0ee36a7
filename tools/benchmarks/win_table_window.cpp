// A table window over the simulator's benchmark table, run as a Windows
// program (under Wine) against a device on 127.0.0.1 (started by
// tools/benchmarks/table_window_device.py, which also sets the flood).
//
// 1. Open: from making the window and giving it the map to the first rows
//    painted, and to every row in the table.
// 2. Scroll steps (a wheel notch) and selection changes (the Down key), each
//    a real window message handled and painted, `steps` of each. Between two
//    steps the program handles what arrived meanwhile for 10 ms, as it would
//    while the user pauses; every message handled in those slices is timed
//    too: the longest is how long input can wait behind the notifications.
//
// Usage: bench_win_table_window port=N password=TEXT [rows=100000] [steps=300]
// Without port= (tools/bench-win, whose simulators have no such table) it
// only says so. The figures go to standard error as "key value" lines:
// open_first_ms, open_full_ms, scroll_ms, select_ms (medians),
// dispatch_p50_ms, dispatch_p99_ms, dispatch_max_ms, map_events_per_s (what
// the map told the table per second of steps).
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <vector>

#include "api/connection/win/platform.h"
#include "api/container/objectmap.h"
#include "api/window/tablewindow.h"
#include "qaw/panes/mdi.h"
#include "qaw/table/table.h"
#include "tests/api/devsim_rows.h"
#include "tools/benchmarks/win_bench.h"

namespace {

using bench::median;
using bench::now;
using bench::option;
using namespace devsimRows;

unsigned const kBigPath[] = {40, 3, 0xFFFFFFFF};

// The map's events: a batch of notified changes may come as one reload.
unsigned events = 0;
void countEvent(IEvent*) { ++events; }

// Handles messages for ms, timing each one; returns early, between two
// messages, once `done` says so (a busy device may never let the queue empty).
template <class Done> void pumpTimed(double ms, std::vector<double>& dispatch, Done done)
{
    double end = now() + ms / 1e3;
    while (now() < end && !done()) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
        MSG msg;
        while (!done() && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            double t = now();
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
            dispatch.push_back((now() - t) * 1e3);
        }
    }
}

void pumpTimed(double ms, std::vector<double>& dispatch)
{
    pumpTimed(ms, dispatch, [] { return false; });
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

void print(char const* key, double value) { fprintf(stderr, "%s %.3f\n", key, value); }

}  // namespace

int main(int argc, char** argv)
{
    installWindowsPlatform();
    unsigned port = option(argc, argv, "port", 0);
    if (!port) {
        fprintf(stderr, "needs a simulator with the big table: tools/benchmarks/table_window_device.py\n");
        return 0;
    }
    unsigned rows = option(argc, argv, "rows", 100000);
    unsigned steps = option(argc, argv, "steps", 300);
    Session session;
    if (!session.open(port, textOption(argc, argv, "password"), 30000)) {
        line("LOGIN failed");
        return 1;
    }

    Reference<bench::Host> host(new bench::Host);
    host->setBounds(nullptr, Rect(0, 0, 1000, 700), 0);
    host->create(nullptr);
    Reference<MDIArea> area(createMDIArea());
    host->add(area);
    area->setBounds(nullptr, Rect(0, 0, 1000, 700), 0);

    double t0 = now();
    Reference<ITableWindow> window(createTableWindow(string("Big"), false));
    addRowColumns([&](ITableColumn* c, char const* name) {
        window->addColumn(c, string(name), 120, string(), true, nullptr, false);
    });
    Reference<IObjectMap> map(createObjectMap(makeRow, kBigPath, false, 0));
    map->enable(false);
    Reference<EventListener> counter = new FunctionListener(countEvent);
    map->addObserver(counter);
    window->setMap(map);
    MdiChildFrame* frame = static_cast<MdiChildFrame*>(window->cast(iid::MdiPane));
    area->add(frame);
    frame->setBounds(nullptr, Rect(0, 0, 980, 680), 0);
    frame->setVisible(true);
    Table* table = static_cast<Table*>(window->getTable());

    double first = 0, full = 0;
    std::vector<double> ignored;
    while (now() - t0 < 600) {
        pumpTimed(1, ignored, [&] { return (!first && !table->rows.empty()) || table->rows.size() >= rows; });
        if (!first && !table->rows.empty()) {
            UpdateWindow(table->getHandle());
            first = now() - t0;
        }
        if (table->rows.size() >= rows) {
            UpdateWindow(table->getHandle());
            full = now() - t0;
            break;
        }
    }
    print("open_first_ms", first * 1e3);
    print("open_full_ms", full * 1e3);
    if (!full) {
        line("LOAD incomplete");
        return 1;
    }

    std::vector<double> scroll, select, dispatch;
    events = 0;
    double s0 = now();
    for (unsigned i = 0; i < steps; ++i) {
        pumpTimed(10, dispatch);
        double t = now();
        table->sendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), MAKELPARAM(400, 300));
        UpdateWindow(table->getHandle());
        scroll.push_back((now() - t) * 1e3);
        pumpTimed(10, dispatch);
        t = now();
        table->sendMessage(WM_KEYDOWN, VK_DOWN, 0);
        UpdateWindow(table->getHandle());
        select.push_back((now() - t) * 1e3);
    }
    double seconds = now() - s0;
    print("scroll_ms", median(scroll));
    print("select_ms", median(select));
    print("dispatch_p50_ms", percentile(dispatch, 0.5));
    print("dispatch_p99_ms", percentile(dispatch, 0.99));
    print("dispatch_max_ms", dispatch.empty() ? 0 : *std::max_element(dispatch.begin(), dispatch.end()));
    print("map_events_per_s", events / seconds);
    fflush(stderr);

    map->removeObserver(counter);
    window->setMap(nullptr);
    frame->destroy();
    window = nullptr;
    map = nullptr;
    host->destroy();
    session.close();
    line("END");
    return 0;
}
