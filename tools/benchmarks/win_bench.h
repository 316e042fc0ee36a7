// What the Windows benchmark programs share: the clock, the median of runs,
// key=value options and a shown popup that hosts the windows measured.
#pragma once

#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <algorithm>
#include <vector>

#include "core/enum.h"
#include "core/tabledata.h"
#include "qaw/window/window.h"

namespace bench {

// Seconds, from the performance counter.
inline double now()
{
    static double const frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return double(f.QuadPart);
    }();
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return double(c.QuadPart) / frequency;
}

// Seconds of processor time (user and kernel) the calling thread has used:
// on a loaded machine it moves less than the wall clock, which also counts
// the time the thread waited for a processor.
inline double threadCpu()
{
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user))
        return 0;
    auto seconds = [](FILETIME const& t) {
        return double(uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime) * 1e-7;
    };
    return seconds(kernel) + seconds(user);
}

// 0 for no runs. Thread times advance in scheduler ticks (10 ms under
// Wine), so a mean over the runs says more of them than a median.
inline double mean(std::vector<double> const& v)
{
    double sum = 0;
    for (double x : v)
        sum += x;
    return v.empty() ? 0 : sum / double(v.size());
}

// 0 for no runs; the mean of the middle two for an even count.
inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The value of key=N among the arguments, else def.
inline unsigned option(int argc, char** argv, char const* key, unsigned def)
{
    size_t n = strlen(key);
    for (int i = 1; i < argc; ++i)
        if (!strncmp(argv[i], key, n) && argv[i][n] == '=')
            return unsigned(atoi(argv[i] + n + 1));
    return def;
}

// The text of key=TEXT among the arguments, else def.
inline char const* textOption(int argc, char** argv, char const* key, char const* def)
{
    size_t n = strlen(key);
    for (int i = 1; i < argc; ++i)
        if (!strncmp(argv[i], key, n) && argv[i][n] == '=')
            return argv[i] + n + 1;
    return def;
}

// A table source of the benchmarks' own: plain rows with no style, comment
// or status, observers told by fire(). A source adds its elements and order.
class BenchSource : public ITableData {
public:
    void* cast(unsigned id) override
    {
        return id == iid::TableData ? static_cast<ITableData*>(this) : nullptr;
    }
    int getPosition(void*) override { return -1; }
    string getStatusText() override { return string(); }
    void showAll() override {}
    void getRowStyle(void*, RowStyle&) override {}
    string getComment(void*) override { return string(); }
    void getExtraLines(void*, vector<string>&) override {}
    void addObserver(EventListener* l) override { observers.addListener(l); }
    void removeObserver(EventListener* l) override { observers.removeListener(l); }
    void setFilters(vector<IFilterTest*> const&) override {}
    void fire(IEnumEvent::EventType type, unsigned key)
    {
        observers.notify(createEnumEvent(type, key, false));
    }

    Notifier observers;
};

class Host : public IWindow {
public:
    void realize(IWindow* parent) override
    {
        static bool registered = false;
        if (!registered) {
            registered = true;
            createWindowClass(
                "korvel_bench_host", 0, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1), nullptr, 0, 0);
        }
        createWindow(parent, "korvel_bench_host", WS_POPUP | WS_CLIPCHILDREN | WS_VISIBLE, 0, nullptr);
    }
    bool isTopWindow() override { return true; }

    // A shown host of that size at the screen's corner.
    static Reference<Host> open(int width, int height)
    {
        Reference<Host> host(new Host);
        host->setBounds(nullptr, Rect(0, 0, width, height), 0);
        host->create(nullptr);
        return host;
    }
};

}  // namespace bench
