// What the Windows benchmark programs share: the clock, the median of runs,
// key=value options and a shown popup that hosts the windows measured.
#pragma once

#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <algorithm>
#include <vector>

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
};

}  // namespace bench
