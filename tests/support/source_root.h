// The source tree's root for programs that read files of it (descriptions,
// fixtures, the icon). It is not compiled in: an absolute path in a compile
// definition would make every object of a clone in another folder miss the
// compiler cache. ctest, tools/screens and tools/bench pass KORVEL_SOURCE_DIR;
// without it the file korvel-source-dir that the build writes beside the
// programs (their working folder under ctest) names the root.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

inline std::string sourceRoot()
{
    if (char const* dir = getenv("KORVEL_SOURCE_DIR"); dir && *dir)
        return dir;
    std::string root;
    if (FILE* f = fopen("korvel-source-dir", "rb")) {
        char buffer[4096];
        size_t n = fread(buffer, 1, sizeof buffer, f);
        fclose(f);
        root.assign(buffer, n);
        while (!root.empty() && (root.back() == '\n' || root.back() == '\r'))
            root.pop_back();
    }
    if (root.empty())
        fprintf(stderr, "no source root: set KORVEL_SOURCE_DIR or run from the build's bin folder\n");
    return root;
}
