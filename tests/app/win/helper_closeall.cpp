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
//
//   helper_closeall IMAGE end-session
//
// ends the Windows session for the program as a logoff does: asks each of
// those windows WM_QUERYENDSESSION, and when every one agrees, sends each
// WM_ENDSESSION (TRUE) and then ends the processes, as the system does
// once they have returned from it. Prints "ended N processes after N
// windows" (exit 0), or "REFUSED" when a window said no (WM_ENDSESSION
// FALSE follows; exit 3).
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

// The system's own wait for a window before it counts the program hung.
constexpr UINT kAnswerMs = 5000;

int endSession(Search const& search)
{
    bool agreed = true;
    for (HWND window : search.windows) {
        DWORD_PTR answer = 0;
        if (SendMessageTimeoutA(
                window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, kAnswerMs, &answer) &&
            !answer)
            agreed = false;
    }
    for (HWND window : search.windows) {
        DWORD_PTR ignored = 0;
        SendMessageTimeoutA(
            window, WM_ENDSESSION, agreed, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, kAnswerMs, &ignored);
    }
    if (!agreed) {
        printf("REFUSED\n");
        return 3;
    }
    unsigned ended = 0;
    for (DWORD id : search.processes) {
        HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, id);
        if (process && TerminateProcess(process, 0))
            ++ended;
        if (process)
            CloseHandle(process);
    }
    printf("ended %u processes after %u windows\n", ended, unsigned(search.windows.size()));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: helper_closeall IMAGE [reverse|hidden-first|end-session]\n");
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
    if (strcmp(order, "end-session") == 0)
        return endSession(search);
    if (strcmp(order, "reverse") == 0)
        std::reverse(windows.begin(), windows.end());
    else if (strcmp(order, "hidden-first") == 0)
        std::stable_partition(windows.begin(), windows.end(), [](HWND w) { return !IsWindowVisible(w); });
    for (HWND window : windows)
        PostMessageA(window, WM_CLOSE, 0, 0);
    printf("closed %u windows\n", unsigned(windows.size()));
    return 0;
}
