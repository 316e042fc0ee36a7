// Timing helpers of the Windows benchmark programs (run under Wine).
#pragma once

#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <algorithm>
#include <vector>

// Seconds of the performance counter.
inline double now()
{
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return double(c.QuadPart) / double(f.QuadPart);
}

// The middle value of an odd count, the upper middle of an even one.
inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The value of a "key=N" argument, or def.
inline unsigned option(int argc, char** argv, char const* key, unsigned def)
{
    size_t n = strlen(key);
    for (int i = 1; i < argc; ++i)
        if (!strncmp(argv[i], key, n) && argv[i][n] == '=')
            return unsigned(atoi(argv[i] + n + 1));
    return def;
}
