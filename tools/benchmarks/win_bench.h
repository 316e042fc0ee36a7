// What the Windows timing programs share: the clock, the median of runs,
// key=value options and a visible popup to host the windows measured.
#pragma once

#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <algorithm>
#include <vector>

#include "qaw/window/window.h"

namespace bench {

inline double now()
{
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return double(c.QuadPart) / double(f.QuadPart);
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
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
