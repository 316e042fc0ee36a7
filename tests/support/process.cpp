// The helper processes natively (the Windows ones are in
// tests/support/win/process.cpp).
#include "tests/support/process.h"

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>

std::string executableFolder()
{
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    std::string s(path, n > 0 ? size_t(n) : 0);
    return s.substr(0, s.find_last_of('/') + 1);
}

HelperRun runHelper(const std::string& name, const std::string& args)
{
    HelperRun run;
    std::string cmd = "'" + executableFolder() + "helper_" + name + "' " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return run;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        run.output.append(buf, n);
    int st = pclose(p);
    run.exitCode = WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? 128 + WTERMSIG(st) : -1;
    return run;
}
#endif
