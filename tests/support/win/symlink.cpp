/*
 * Makes and checks a symbolic link in one of two ways, chosen at each call by whether kernel32.dll
 * exports wine_get_unix_file_name. Where it does, paths become Unix names and a shell command
 * leaves its one-line answer in a file that is polled; elsewhere the Win32 calls do the work.
 */
#include "tests/support/win/symlink.h"

#include <windows.h>

#include <vector>

namespace {

typedef char*(__cdecl* UnixName)(wchar_t const*);

UnixName wineUnixName()
{
    return reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
}

// The path is taken as UTF-8. The name that comes back lies on the process heap and is the
// caller's to free, so it is copied and freed here.
std::string unixNameOf(UnixName unixName, std::string const& path)
{
    int n = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
    std::vector<wchar_t> wide(n > 0 ? n : 1);
    MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide.data(), int(wide.size()));
    char* name = unixName(wide.data());
    std::string out = name ? name : "";
    HeapFree(GetProcessHeap(), 0, name);
    return out;
}

std::string fileText(std::string const& path)
{
    std::string text;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return text;
    int c;
    while ((c = fgetc(f)) != EOF)
        text += char(c);
    fclose(f);
    return text;
}

// The line the shell command writes, or empty when none came in 10 s. The
// answer's file lies beside the link.
std::string askUnix(UnixName unixName, std::string const& beside, std::string const& command)
{
    std::string answer = beside + ".answer";
    // An answer left by an earlier command would be read as this one's.
    DeleteFileA(answer.c_str());
    std::string line = "/bin/sh -c \"(" + command + ") > '" + unixNameOf(unixName, answer) + "'\"";
    STARTUPINFOA start = {};
    start.cb = sizeof start;
    PROCESS_INFORMATION process;
    if (!CreateProcessA(
            "Z:\\bin\\sh", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &process))
        return "";
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    for (int i = 0; i < 1000; ++i) {
        std::string said = fileText(answer);
        // Until the newline is there the shell may still be writing, so a partial answer counts as
        // none.
        if (!said.empty() && said.back() == '\n') {
            DeleteFileA(answer.c_str());
            return said.substr(0, said.size() - 1);
        }
        Sleep(10);
    }
    return "";
}

}  // namespace

bool FileLink::onWine() { return wineUnixName() != nullptr; }

FileLink::FileLink(std::string const& link, std::string const& target) : link(link)
{
    if (UnixName unixName = wineUnixName()) {
        wasMade = askUnix(unixName, link,
                      "ln -s '" + target + "' '" + unixNameOf(unixName, link) + "' && echo made") == "made";
        return;
    }
    std::string folder = link.substr(0, link.find_last_of("\\/") + 1);
    std::string windowsTarget = folder + target;
    // Here the link gets a full path with backslashes: link C:\t\a and target b/c give C:\t\b\c.
    for (char& c : windowsTarget)
        c = c == '/' ? '\\' : c;
    wasMade = CreateSymbolicLinkA(
        link.c_str(), windowsTarget.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
}

bool FileLink::isLink() const
{
    // Both outcomes echo a word, so a plain no is answered at once instead of after the 10 s wait.
    if (UnixName unixName = wineUnixName())
        return askUnix(unixName, link,
                   "test -L '" + unixNameOf(unixName, link) + "' && echo link || echo no") == "link";
    DWORD attributes = GetFileAttributesA(link.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}
