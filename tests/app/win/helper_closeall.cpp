// Asks every top-level window of a program to close, as a shutdown that
// closes applications does (taskkill without /f, the Restart Manager), but
// in an order of the caller's choosing:
//
//   helper_closeall IMAGE [reverse|hidden-first]
//
// posts WM_CLOSE to each top-level window, shown or hidden, of every process
// whose executable is IMAGE (letter case ignored): in the order EnumWindows
// gives them, in the reverse of it, or the hidden ones first. Prints
// "closed N windows" (exit 0), or "NONE" when the program has no window
// (exit 1).
#include <windows.h>

#include <tlhelp32.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <vector>

namespace {

std::vector<DWORD> processesOf(char const* image)
{
    std::vector<DWORD> found;
    wchar_t name[MAX_PATH] = L"";
    if (!MultiByteToWideChar(CP_UTF8, 0, image, -1, name, MAX_PATH))
        return found;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return found;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        if (_wcsicmp(entry.szExeFile, name) == 0)
            found.push_back(entry.th32ProcessID);
    CloseHandle(snapshot);
    return found;
}

struct Search {
    std::vector<DWORD> processes;
    std::vector<HWND> windows;
};

BOOL CALLBACK collect(HWND window, LPARAM data)
{
    Search* search = reinterpret_cast<Search*>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (std::find(search->processes.begin(), search->processes.end(), process) != search->processes.end())
        search->windows.push_back(window);
    return TRUE;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: helper_closeall IMAGE [reverse|hidden-first]\n");
        return 2;
    }
    Search search;
    search.processes = processesOf(argv[1]);
    EnumWindows(collect, reinterpret_cast<LPARAM>(&search));
    std::vector<HWND>& windows = search.windows;
    if (windows.empty()) {
        printf("NONE\n");
        return 1;
    }
    char const* order = argc > 2 ? argv[2] : "";
    if (strcmp(order, "reverse") == 0)
        std::reverse(windows.begin(), windows.end());
    else if (strcmp(order, "hidden-first") == 0)
        std::stable_partition(windows.begin(), windows.end(), [](HWND w) { return !IsWindowVisible(w); });
    for (HWND window : windows)
        PostMessageA(window, WM_CLOSE, 0, 0);
    printf("closed %u windows\n", unsigned(windows.size()));
    return 0;
}
