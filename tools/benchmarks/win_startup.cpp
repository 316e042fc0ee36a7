// Start-up to the connect window, run as a Windows program (under Wine):
// korvel.exe and the bare one-window program win_bare.exe (both beside this
// one) are started in turn, and each run is timed from CreateProcess to the
// program's first top-level window being visible with nothing of it left to
// paint (no update region in the window or any window inside it), settled:
// the time of the paint after which it stayed so for 0.1 s. The
// process is then ended and the next one started. Prints the median of each
// and the program's cost beyond the bare one and their ratio, then each pair
// (the program's start and the bare one's after it) with its difference: the
// goal is at most 0.3 s in every pair.
//
// Usage: bench_win_startup [runs=N] [limit=MS] [program=NAME.exe] [addresses=N]
//        (other key=value options are ignored)
// The program runs with the user data folder of the prefix it runs in, as a
// user's would; with addresses=N the address list it opens first holds N
// addresses for the length of the run (the list there before is put back).
// The figures go to standard error.
#include <stdio.h>
#include <windows.h>

#include <string>
#include <vector>

#include "app/win/datafolder.h"
#include "tools/benchmarks/win_addresses.h"
#include "tools/benchmarks/win_bench.h"

namespace {

using bench::median;
using bench::now;

struct Search {
    DWORD process;
    HWND found;
};

BOOL CALLBACK findShown(HWND window, LPARAM param)
{
    Search* s = reinterpret_cast<Search*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != s->process || !IsWindowVisible(window) || GetWindow(window, GW_OWNER))
        return TRUE;
    s->found = window;
    return FALSE;
}

BOOL CALLBACK findUnpainted(HWND window, LPARAM param)
{
    if (IsWindowVisible(window) && GetUpdateRect(window, nullptr, FALSE)) {
        *reinterpret_cast<bool*>(param) = true;
        return FALSE;
    }
    return TRUE;
}

bool painted(HWND top)
{
    if (GetUpdateRect(top, nullptr, FALSE))
        return false;
    bool unpainted = false;
    EnumChildWindows(top, findUnpainted, reinterpret_cast<LPARAM>(&unpainted));
    return !unpainted;
}

// A window is settled once it has stayed painted this long: a program that
// paints its window and then fills it (the connect window starts its lists
// after its first paint) is timed to its last paint, not to whichever of
// its paints a poll happened to see.
constexpr double kSettled = 0.1;

// Seconds from CreateProcess to the window shown and painted for the last
// time before it stayed so for kSettled; negative when the program did not
// get there within limit seconds.
double startOnce(std::wstring const& program, double limit)
{
    std::wstring line = L"\"" + program + L"\"";
    // The program's log lines go nowhere: a pipe nobody reads could stall it.
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
        &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = startup.hStdOutput = startup.hStdError = nul;
    PROCESS_INFORMATION process = {};
    double begin = now();
    BOOL started = CreateProcessW(
        program.c_str(), &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    CloseHandle(nul);
    if (!started)
        return -1;
    double took = -1;
    double paintedAt = -1;
    while (now() - begin < limit) {
        Search s = {process.dwProcessId, nullptr};
        EnumWindows(findShown, reinterpret_cast<LPARAM>(&s));
        double t = now();
        if (!s.found || !painted(s.found)) {
            paintedAt = -1;
        } else if (paintedAt < 0) {
            paintedAt = t;
        } else if (t - paintedAt >= kSettled) {
            took = paintedAt - begin;
            break;
        }
        if (WaitForSingleObject(process.hProcess, 1) == WAIT_OBJECT_0)
            break;
    }
    TerminateProcess(process.hProcess, 0);
    WaitForSingleObject(process.hProcess, 10000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return took;
}

// The list a started program opens first, written with `rows` addresses
// until the object goes; what was there before comes back then.
class ListForTheRun {
public:
    explicit ListForTheRun(unsigned rows)
    {
        if (!rows)
            return;
        path = readFirstLine(pathFile());
        if (path.empty())
            path = getUserDataFolder() + "\\Addresses.cdb";
        existed = readWholeFile(path, before, size_t(1) << 30);
        written = bench::writeAddressList(path, rows);
    }
    ~ListForTheRun()
    {
        if (existed)
            replaceFile(path, before);
        else if (!path.empty())
            DeleteFileW(widen(path).c_str());
    }
    bool ok() const { return path.empty() || written; }

private:
    string path;
    zq::bytes before;
    bool existed = false;
    bool written = false;
};

std::wstring besideMe(wchar_t const* name)
{
    wchar_t self[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self, n < MAX_PATH ? n : 0);
    size_t slash = path.find_last_of(L"\\/");
    return (slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1)) + name;
}

}  // namespace

int main(int argc, char** argv)
{
    unsigned runs = bench::option(argc, argv, "runs", 15);
    double limit = bench::option(argc, argv, "limit", 30000) / 1000.0;
    std::wstring name = L"korvel.exe";
    for (int i = 1; i < argc; ++i)
        if (!strncmp(argv[i], "program=", 8))
            name = std::wstring(argv[i] + 8, argv[i] + strlen(argv[i]));
    std::wstring const programs[] = {besideMe(name.c_str()), besideMe(L"win_bare.exe")};
    ListForTheRun list(bench::option(argc, argv, "addresses", 0));
    if (!list.ok()) {
        fprintf(stderr, "startup: could not write the address list\n");
        return 1;
    }
    std::vector<double> times[2];
    // One start of each first: the first start after a build pays for
    // reading the executables into the file cache.
    for (std::wstring const& p : programs)
        startOnce(p, limit);
    for (unsigned run = 0; run < runs; ++run) {
        for (unsigned i = 0; i < 2; ++i) {
            double t = startOnce(programs[i], limit);
            if (t < 0) {
                fprintf(stderr, "startup: %ls showed no painted window\n", programs[i].c_str());
                return 1;
            }
            times[i].push_back(t);
        }
    }
    double program = median(times[0]), bare = median(times[1]);
    fprintf(stderr,
        "startup: to the connect window %.3f s, bare one-window program %.3f s: "
        "+%.3f s (goal <= +0.300 s), x%.2f  (medians of %u runs each)\n",
        program, bare, program - bare, bare > 0 ? program / bare : 0.0, runs);
    // Each pair started one after the other: a start that is slow only now
    // and then shows here, where the medians hide it.
    std::vector<double> over;
    double worst = 0;
    for (unsigned run = 0; run < runs; ++run) {
        over.push_back(times[0][run] - times[1][run]);
        worst = run && worst > over.back() ? worst : over.back();
        fprintf(stderr, "startup: pair %u: %.3f s against %.3f s: %+.3f s\n", run + 1, times[0][run],
            times[1][run], over.back());
    }
    // A line of tools/bench-device's summary.
    std::sort(over.begin(), over.end());
    std::string each;
    for (double d : over) {
        char text[16];
        snprintf(text, sizeof text, "%s%+.3f", each.empty() ? "" : " ", d);
        each += text;
    }
    fprintf(stderr,
        "FIGURE start-up to a settled connect window over a bare window, worst pair (s) | median %+.3f | "
        "runs %s | goal <= +0.3 | load -\n",
        worst, each.c_str());
    return 0;
}
