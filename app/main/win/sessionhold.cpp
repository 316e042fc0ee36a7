#include "app/main/win/sessionhold.h"

#include <windows.h>

#include "app/win/datafolder.h"
#include "core/hex.h"
#include "core/stream.h"
#include "crypto/digest.h"

namespace {

struct Hold {
    HANDLE handle = nullptr;
    string name;
};

Hold& held()
{
    static Hold hold;
    return hold;
}

// The path as the file system finds it: full, short names made long (only
// what exists can be, so the folder when the file is not there yet), and
// upper case, as the file system compares names.
std::wstring normalisedPath(string const& file)
{
    std::wstring given = widen(file);
    DWORD n = GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
    if (n == 0)
        return given;
    std::wstring full(n, L'\0');
    n = GetFullPathNameW(given.c_str(), n, full.data(), nullptr);
    full.resize(n < full.size() ? n : 0);
    size_t cut = full.find_last_of(L"\\/");
    std::wstring folder = cut == std::wstring::npos ? std::wstring() : full.substr(0, cut);
    DWORD m = folder.empty() ? 0 : GetLongPathNameW(folder.c_str(), nullptr, 0);
    if (m != 0) {
        std::wstring longFolder(m, L'\0');
        m = GetLongPathNameW(folder.c_str(), longFolder.data(), m);
        if (m != 0 && m < longFolder.size()) {
            longFolder.resize(m);
            full = longFolder + full.substr(cut);
        }
    }
    if (!full.empty())
        CharUpperBuffW(full.data(), DWORD(full.size()));
    return full;
}

}  // namespace

string sessionHoldName(string const& file)
{
    std::wstring path = normalisedPath(file);
    Sha256 sha;
    sha.update(path.data(), unsigned(path.size() * sizeof(wchar_t)));
    unsigned char digest[32];
    sha.final(digest);
    // Names of the logon session: another user's program is no other
    // process of this one.
    string name = "Local\\Korvel session ";
    appendHex(name, digest, sizeof digest);
    return name;
}

bool holdSessionFile(string const& file)
{
    string name = sessionHoldName(file);
    Hold& hold = held();
    if (hold.handle && hold.name == name)
        return true;
    // The process that makes the object holds the file; one that finds it
    // made already lets its own handle go at once.
    SetLastError(0);
    HANDLE handle = CreateMutexW(nullptr, FALSE, widen(name).c_str());
    DWORD error = GetLastError();
    if (!handle || error == ERROR_ALREADY_EXISTS) {
        if (handle)
            CloseHandle(handle);
        logStream << "INF: session file ";
        writeLogText(logStream, file);
        logStream << (handle ? " is held by another process" : " could not be held") << endl;
        return false;
    }
    releaseSessionFile();
    hold.handle = handle;
    hold.name = name;
    return true;
}

void releaseSessionFile()
{
    Hold& hold = held();
    if (hold.handle)
        CloseHandle(hold.handle);
    hold.handle = nullptr;
    hold.name = string();
}
