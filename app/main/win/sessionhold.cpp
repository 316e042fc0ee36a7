#include "app/main/win/sessionhold.h"

#include <windows.h>

#include "app/win/datafolder.h"
#include "core/hex.h"
#include "core/stream.h"
#include "crypto/digest.h"
#include "qaw/persist/settings.h"

namespace {

struct Hold {
    vector<HANDLE> handles;
    vector<string> names;
};

Hold& held()
{
    static Hold hold;
    return hold;
}

std::wstring fullPath(std::wstring const& given)
{
    DWORD n = GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
    if (n == 0)
        return given;
    std::wstring full(n, L'\0');
    n = GetFullPathNameW(given.c_str(), n, full.data(), nullptr);
    full.resize(n < full.size() ? n : 0);
    return full;
}

// What the file system knows the file or folder at path by, whatever path
// led there: its volume and its index on it; empty when nothing is there.
std::wstring identityOf(std::wstring const& path)
{
    // Backup semantics opens a folder too; no access asked, so a file open
    // elsewhere without sharing still answers.
    HANDLE h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return std::wstring();
    BY_HANDLE_FILE_INFORMATION info;
    bool ok = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    if (!ok)
        return std::wstring();
    wchar_t text[40];
    swprintf(
        text, 40, L"%08lx:%08lx%08lx", info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow);
    return text;
}

// The name the folder lists the file under: its long name when it exists
// (the given one may be its short name), else the name given.
std::wstring longLeaf(std::wstring const& full, std::wstring const& leaf)
{
    // A wildcard would find some other file; no file holds one anyway.
    if (leaf.find_first_of(L"*?") != std::wstring::npos)
        return leaf;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(full.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return leaf;
    FindClose(search);
    return found.cFileName;
}

std::wstring upper(std::wstring text)
{
    if (!text.empty())
        CharUpperBuffW(text.data(), DWORD(text.size()));
    return text;
}

string holdName(std::wstring const& key)
{
    Sha256 sha;
    sha.update(key.data(), unsigned(key.size() * sizeof(wchar_t)));
    unsigned char digest[32];
    sha.final(digest);
    // Names of the logon session: another user's program is no other
    // process of this one.
    string name = "Local\\Korvel session ";
    appendHex(name, digest, sizeof digest);
    return name;
}

// The file's place: its folder's identity and its long name there, in the
// letter case the file system ignores. A folder that cannot be opened is
// named by its long path instead.
std::wstring placeKey(std::wstring const& full)
{
    size_t cut = full.find_last_of(L"\\/");
    std::wstring folder = cut == std::wstring::npos ? std::wstring() : full.substr(0, cut);
    std::wstring leaf = cut == std::wstring::npos ? full : full.substr(cut + 1);
    // A drive's root keeps its separator: "C:" alone is a current folder.
    std::wstring opened = folder.size() == 2 && folder[1] == L':' ? folder + L"\\" : folder;
    std::wstring where = folder.empty() ? std::wstring() : identityOf(opened);
    if (where.empty()) {
        where = L"path ";
        DWORD m = folder.empty() ? 0 : GetLongPathNameW(folder.c_str(), nullptr, 0);
        std::wstring longFolder(m, L'\0');
        m = m ? GetLongPathNameW(folder.c_str(), longFolder.data(), m) : 0;
        where += m != 0 && m < longFolder.size() ? longFolder.substr(0, m) : folder;
    }
    return L"place " + upper(where) + L"\\" + upper(longLeaf(full, leaf));
}

void closeAll(vector<HANDLE> const& handles)
{
    for (HANDLE h : handles)
        CloseHandle(h);
}

// Makes the named object; null when it could not be made or was made
// already (by another process, or by this one under another file).
HANDLE makeHold(string const& name)
{
    SetLastError(0);
    HANDLE handle = CreateMutexW(nullptr, FALSE, widen(name).c_str());
    if (handle && GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(handle);
        return nullptr;
    }
    return handle;
}

// The handle of the hold's object of that name, null when it has none.
HANDLE handleOf(Hold const& hold, string const& name)
{
    for (uint32_t i = 0; i < hold.names.size(); ++i)
        if (hold.names[i] == name)
            return hold.handles[i];
    return nullptr;
}

}  // namespace

string sessionHoldName(string const& file) { return holdName(placeKey(fullPath(widen(file)))); }

vector<string> sessionHoldNames(string const& file)
{
    std::wstring full = fullPath(widen(file));
    vector<string> names;
    names.push_back(holdName(placeKey(full)));
    // Through a link, the place of the file it leads to as well: each save
    // replaces that file, and with it the identity, but not its place.
    string linked = holdName(placeKey(fullPath(widen(linkedFile(file)))));
    if (linked != names[0])
        names.push_back(linked);
    std::wstring identity = identityOf(full);
    if (!identity.empty())
        names.push_back(holdName(L"file " + identity));
    return names;
}

bool holdSessionFile(string const& file)
{
    vector<string> names = sessionHoldNames(file);
    Hold& hold = held();
    // Held by its place already: the file may exist only since (the first
    // save), so its identity is held from now on too, and no link to it is
    // taken by another process. Another file: the process that makes every
    // object holds it; one that finds any made already lets go of those it
    // made. What this process holds it keeps (the same file by a new name).
    bool same = handleOf(hold, names[0]) != nullptr;
    Hold next;
    bool ok = true;
    for (string const& name : names) {
        HANDLE h = handleOf(hold, name);
        h = h ? h : makeHold(name);
        if (h) {
            next.handles.push_back(h);
            next.names.push_back(name);
        } else if (!same) {
            ok = false;
            break;
        }
    }
    if (!ok) {
        for (uint32_t i = 0; i < next.names.size(); ++i)
            if (!handleOf(hold, next.names[i]))
                CloseHandle(next.handles[i]);
        logStream << "INF: session file ";
        writeLogText(logStream, file);
        logStream << " is held by another process" << endl;
        return false;
    }
    for (uint32_t i = 0; i < hold.names.size(); ++i)
        if (!handleOf(next, hold.names[i]))
            CloseHandle(hold.handles[i]);
    hold = next;
    return true;
}

void releaseSessionFile()
{
    Hold& hold = held();
    closeAll(hold.handles);
    hold.handles.clear();
    hold.names.clear();
}
