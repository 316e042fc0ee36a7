// A table window over the simulator's benchmark table, run as a Windows
// program (under Wine) against a device on 127.0.0.1 (started by
// tools/benchmarks/table_window_device.py, which also sets the flood).
//
// 1. Open: from making the window and giving it the map to the first rows
//    painted, and to the last change the user sees: every row in the table
//    and the status line's final count ("100000 items"), painted; the GUI
//    thread's CPU time over the same span. "OPEN" and "OPENED" on standard
//    output mark its ends, so that the driver can read the device's CPU time
//    and this process's threads' over the same span (ack=1: each mark waits
//    for the driver's line on standard input, sent once it has read them). The
//    main window is up and painted before, as the program's is long before
//    a table opens: its first paint and the window system's work of showing
//    it are not the table's.
// 2. Input: `steps` wheel notches and as many Down keys, 10 to 30 ms apart,
//    posted by a thread of their own whatever the program is doing and timed
//    from the post until the table has handled the message and painted: how
//    long the user waits. Every message handled meanwhile is timed too.
// 3. Catch-up: "STEPS" on standard output; once the driver has stopped the
//    device's changes and sent their last notification, it writes "QUIET" to
//    standard input. From then on the program runs until the table has taken
//    in everything the map was told; then the rows are compared with what a
//    whole reload gives.
//
// Usage: bench_win_table_window port=N password=TEXT [rows=100000] [steps=300]
//        [quiet=1: wait for the catch-up signal on standard input] [ack=1]
// Without port= (tools/bench-win, whose simulators have no such table) it
// only says so. The figures go to standard error as "key value" lines:
// open_first_ms, open_full_ms, open_cpu_ms, scroll_ms, select_ms (medians of
// the posted inputs), input_p99_ms, input_max_ms, dispatch_p99_ms,
// dispatch_max_ms, map_events_per_s (what the map told the table per second
// of steps), catch_up_ms and consistent (1 when the rows are those of a whole reload).
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <vector>

#include "api/connection/win/platform.h"
#include "qaw/platform/sockets.h"
#include "api/container/objectmap.h"
#include "api/window/tablewindow.h"
#include "qaw/panes/mdi.h"
#include "qaw/table/table.h"
#include "qaw/widget/statusbar.h"
#include "tests/api/win/devsim_rows.h"
#include "tests/support/program_start.h"
#include "tools/benchmarks/win_bench.h"

namespace {

using bench::median;
using bench::now;
using bench::option;
using bench::threadCpu;
using namespace devsimRows;

unsigned const kBigPath[] = {40, 3, 0xFFFFFFFF};

// The map's events: a batch of notified changes may come as one reload.
unsigned events = 0;
void countEvent(IEvent*) { ++events; }

void dispatchTimed(MSG& msg, std::vector<double>& dispatch)
{
    double t = now();
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    dispatch.push_back((now() - t) * 1e3);
}

// Handles messages for ms, timing each one; returns early, between two
// messages, once `done` says so (a busy device may never let the queue
// empty). It waits for messages as the program's own loop does, without
// waking up meanwhile.
template <class Done> void pumpTimed(double ms, std::vector<double>& dispatch, Done done)
{
    double end = now() + ms / 1e3;
    while (!done()) {
        double left = (end - now()) * 1e3;
        if (left <= 0)
            return;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, DWORD(left) + 1, QS_ALLINPUT);
        MSG msg;
        while (!done() && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            dispatchTimed(msg, dispatch);
    }
}

// Input as the user gives it: a thread of its own posts each message at a
// moment of its choosing, whatever the program is doing then; the GUI thread
// times it from the post until the table has handled it and painted: how
// long the user waits, a long handler that was running included.
struct Poster {
    HWND table = nullptr;
    unsigned steps = 0;
    HANDLE handled = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    UINT message = 0;  // the one on its way, 0 when none
    double postedAt = 0;
    bool finished = false;

    static DWORD WINAPI run(void* self)
    {
        Poster* p = static_cast<Poster*>(self);
        unsigned seed = 12345;
        for (unsigned i = 0; i < 2 * p->steps; ++i) {
            // A pause of 10 to 30 ms, as between a user's key presses.
            seed = seed * 1103515245u + 12345u;
            Sleep(10 + (seed >> 16) % 21);
            bool wheel = i % 2 == 0;
            p->message = wheel ? WM_MOUSEWHEEL : WM_KEYDOWN;
            p->postedAt = now();
            if (wheel)
                PostMessageA(p->table, WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), MAKELPARAM(400, 300));
            else
                PostMessageA(p->table, WM_KEYDOWN, VK_DOWN, 0);
            WaitForSingleObject(p->handled, INFINITE);
        }
        p->finished = true;
        return 0;
    }
};

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

void print(char const* key, double value) { fprintf(stderr, "%s %.3f\n", key, value); }

// Set once a line has come on standard input (a pipe from the driver); a
// thread of its own waits for it, as Wine's pipes cannot be peeked at.
LONG volatile inputLine = 0;
DWORD guiThread = 0;

DWORD WINAPI waitForInputLine(void*)
{
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    char c;
    DWORD got = 0;
    while (ReadFile(in, &c, 1, &got, nullptr) && got == 1)
        if (c == '\n')
            break;
    InterlockedExchange(&inputLine, 1);
    // Wakes the GUI thread's wait for messages.
    PostThreadMessageA(guiThread, WM_NULL, 0, 0);
    return 0;
}

bool inputLineCame() { return InterlockedCompareExchange(&inputLine, 0, 0) != 0; }

}  // namespace

int main(int argc, char** argv)
{
    startTestProgram();
    unsigned port = option(argc, argv, "port", 0);
    if (!port) {
        fprintf(stderr, "needs a simulator with the big table: tools/benchmarks/table_window_device.py\n");
        return 0;
    }
    unsigned rows = option(argc, argv, "rows", 100000);
    unsigned steps = option(argc, argv, "steps", 300);
    bool quiet = option(argc, argv, "quiet", 0) != 0;
    bool ack = option(argc, argv, "ack", 0) != 0;
    Session session;
    if (!session.open(port, textOption(argc, argv, "password"), 30000)) {
        line("LOGIN failed");
        return 1;
    }

    Reference<bench::Host> host = bench::Host::open(1000, 700);
    Reference<MDIArea> area(createMDIArea());
    host->add(area);
    area->setBounds(nullptr, Rect(0, 0, 1000, 700), 0);
    UpdateWindow(host->getHandle());
    std::vector<double> settling;
    pumpTimed(200, settling, [] { return false; });

    mark("OPEN", ack);
    double t0 = now();
    double c0 = threadCpu();
    Reference<ITableWindow> window(createTableWindow(string("Big"), false));
    addRowColumns([&](ITableColumn* c, char const* name) {
        window->addColumn(c, string(name), 120, string(), true, nullptr, false);
    });
    Reference<IObjectMap> map(createObjectMap(rowFactory(), kBigPath, false, 0));
    map->enable(false);
    Reference<EventListener> counter = new FunctionListener(countEvent);
    map->addObserver(counter);
    window->setMap(map);
    MdiChildFrame* frame = static_cast<MdiChildFrame*>(window->cast(iid::MdiPane));
    area->add(frame);
    frame->setBounds(nullptr, Rect(0, 0, 980, 680), 0);
    frame->setVisible(true);
    Table* table = static_cast<Table*>(window->getTable());
    IStatusBar* bar = static_cast<IStatusBar*>(window->cast(iid::StatusBar));
    string whole = Table::formatStatusText(rows, rows, 0);
    // The last change the user sees: every row, and the count under them.
    auto complete = [&] { return table->rowCount() >= rows && (!bar || bar->getCellText(0) == whole); };

    double first = 0, full = 0;
    std::vector<double> ignored;
    while (now() - t0 < 600) {
        pumpTimed(100, ignored, [&] { return (!first && table->rowCount() != 0) || complete(); });
        if (!first && table->rowCount() != 0) {
            UpdateWindow(table->getHandle());
            first = now() - t0;
        }
        if (complete()) {
            RedrawWindow(frame->getHandle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
            full = now() - t0;
            break;
        }
    }
    double openCpu = threadCpu() - c0;
    mark("OPENED", ack);
    print("open_first_ms", first * 1e3);
    print("open_full_ms", full * 1e3);
    print("open_cpu_ms", openCpu * 1e3);
    if (!full) {
        line("LOAD incomplete");
        return 1;
    }

    std::vector<double> scroll, select, dispatch;
    events = 0;
    double s0 = now();
    Poster poster;
    poster.table = table->getHandle();
    poster.steps = steps;
    HANDLE thread = CreateThread(nullptr, 0, Poster::run, &poster, 0, nullptr);
    while (!poster.finished) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            UINT input = poster.message;
            bool awaited = input && msg.hwnd == poster.table && msg.message == input;
            dispatchTimed(msg, dispatch);
            if (awaited) {
                UpdateWindow(poster.table);
                (input == WM_MOUSEWHEEL ? scroll : select).push_back((now() - poster.postedAt) * 1e3);
                poster.message = 0;
                SetEvent(poster.handled);
            }
        }
    }
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    double seconds = now() - s0;
    std::vector<double> inputs = scroll;
    inputs.insert(inputs.end(), select.begin(), select.end());
    print("scroll_ms", median(scroll));
    print("select_ms", median(select));
    print("input_p99_ms", percentile(inputs, 0.99));
    print("input_max_ms", inputs.empty() ? 0 : *std::max_element(inputs.begin(), inputs.end()));
    print("dispatch_p50_ms", percentile(dispatch, 0.5));
    print("dispatch_p99_ms", percentile(dispatch, 0.99));
    print("dispatch_max_ms", dispatch.empty() ? 0 : *std::max_element(dispatch.begin(), dispatch.end()));
    print("map_events_per_s", events / seconds);
    fflush(stderr);

    if (quiet) {
        guiThread = GetCurrentThreadId();
        CloseHandle(CreateThread(nullptr, 0, waitForInputLine, nullptr, 0, nullptr));
        line("STEPS");
        std::vector<double> more;
        pumpTimed(600000, more, [] { return inputLineCame(); });
        // The device has sent its last change: the table has caught up once
        // its due refresh has run and nothing new comes.
        double q0 = now();
        while (now() - q0 < 60 && table->reloadDue())
            pumpTimed(100, more, [&] { return !table->reloadDue(); });
        print("catch_up_ms", (now() - q0) * 1e3);
        std::vector<void*> shown;
        for (unsigned i = 0; i < table->rowCount(); ++i)
            shown.push_back(table->rowAt(int(i)).element);
        static_cast<ITable*>(table)->reload();
        bool same = shown.size() == table->rowCount();
        for (size_t i = 0; same && i < shown.size(); ++i)
            same = shown[i] == table->rowAt(i).element;
        print("consistent", same ? 1 : 0);
        fflush(stderr);
    }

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
