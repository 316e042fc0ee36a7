#include "tests/support/process.h"

#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#include <climits>
#endif

std::string executableFolder() {
#ifdef _WIN32
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s(path, n);
    return s.substr(0, s.find_last_of("\\/") + 1);
#else
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    std::string s(path, n > 0 ? size_t(n) : 0);
    return s.substr(0, s.find_last_of('/') + 1);
#endif
}

HelperRun runHelper(const std::string& name, const std::string& args) {
    HelperRun run;
#ifdef _WIN32
    std::string cmd = "\"\"" + executableFolder() + "helper_" + name + ".exe\" " + args + " 2>&1\"";
    FILE* p = _popen(cmd.c_str(), "rb");
#else
    std::string cmd = "'" + executableFolder() + "helper_" + name + "' " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
#endif
    if (!p) return run;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) run.output.append(buf, n);
#ifdef _WIN32
    run.exitCode = _pclose(p);
#else
    int st = pclose(p);
    run.exitCode = WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? 128 + WTERMSIG(st) : -1;
#endif
    return run;
}
