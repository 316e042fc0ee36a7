#include "app/cache.h"

#include <windows.h>

#include <stdio.h>

#include <algorithm>

#include "app/win/datafolder.h"
#include "app/version.h"
#include "gen/service/descriptors.h"

namespace {

// The side files that date a folder: the current one, then those of older
// caches.
constexpr char const* kDatingFiles[] = {"dravens.jg.crc", "system.crc", "dravenos.crc", "dravens.crc"};

DWORD attributesOf(string const& path) { return GetFileAttributesW(widen(path).c_str()); }

// The folders this process holds: their marks stay open, without leave to
// delete them, until the process ends (the system closes the handles of a
// process that crashed as well).
vector<string>& heldFolders()
{
    static vector<string> folders;
    return folders;
}

bool heldHere(string const& folder)
{
    for (string const& held : heldFolders())
        if (held == folder)
            return true;
    return false;
}

void hold(string const& folder)
{
    if (heldHere(folder))
        return;
    HANDLE mark = CreateFileW(widen(folder + "\\" + kInUseMark).c_str(), GENERIC_READ | GENERIC_WRITE,
        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (mark != INVALID_HANDLE_VALUE)
        heldFolders().push_back(folder);
}

// Whether another running process holds the folder: its mark cannot be
// deleted while that process has it open. A mark nobody holds goes.
bool heldElsewhere(string const& folder)
{
    if (heldHere(folder))
        return false;
    string mark = folder + "\\" + kInUseMark;
    if (attributesOf(mark) == INVALID_FILE_ATTRIBUTES || DeleteFileW(widen(mark).c_str()))
        return false;
    DWORD error = GetLastError();
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED;
}

// A folder of one session's own files, named after its process.
bool isSessionFolder(string const& name) { return name.startsWith(kSessionFolderPrefix); }

bool isFolder(string const& path)
{
    DWORD attributes = attributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
        !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// The local date the file was last written, packed; 0 when it cannot be read.
uint16_t fileDate(string const& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(widen(path).c_str(), GetFileExInfoStandard, &data))
        return 0;
    FILETIME local;
    WORD date = 0, time = 0;
    if (!FileTimeToLocalFileTime(&data.ftLastWriteTime, &local) ||
        !FileTimeToDosDateTime(&local, &date, &time))
        return 0;
    return date;
}

uint16_t localDate()
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    return packDosDate(now.wYear, now.wMonth, now.wDay);
}

// Whether an entry of the user data folder is a description cache: what
// deviceCacheFolder makes ("<plain version>-<crc>", the version may hold "-"
// itself), or what older caches made (a name that reads as a version up to
// its first "-"). readable: the version reads as one.
bool isCacheName(string const& name, bool& readable)
{
    uint32_t dash = name.find('-');
    readable = parseProgramVersion(dash == string::npos ? name : name.substr(0, dash)) != 0;
    if (readable || dash == string::npos)
        return readable;
    // The crc is digits alone: it follows the last "-".
    dash = name.rfind('-');
    string crc = name.substr(dash + 1);
    if (crc.empty() || crc.size() > 10 || !isPlainVersion(name.substr(0, dash)))
        return false;
    uint64_t value = 0;
    for (uint32_t i = 0; i < crc.size(); ++i) {
        if (crc[i] < '0' || crc[i] > '9')
            return false;
        value = value * 10 + unsigned(crc[i] - '0');
    }
    return value <= 0xFFFFFFFFu;
}

// The cache folders of the user data folder.
vector<string> cacheFolders(string const& root, vector<bool>* readable = nullptr)
{
    vector<string> names, folders;
    if (root.empty() || !listDirectory(root, names))
        return folders;
    for (string const& name : names) {
        bool canRead = false;
        if (!isCacheName(name, canRead) || !isFolder(root + "\\" + name))
            continue;
        folders.push_back(root + "\\" + name);
        if (readable)
            readable->push_back(canRead);
    }
    return folders;
}

// Removes the folders below folder, and folder itself, that hold nothing;
// kept stays (a held folder holds its mark).
void removeEmptyFolders(string const& folder, string const& kept = string())
{
    if (folder == kept)
        return;
    vector<string> names;
    if (listDirectory(folder, names))
        for (string const& name : names)
            if (isFolder(folder + "\\" + name))
                removeEmptyFolders(folder + "\\" + name, kept);
    RemoveDirectoryW(widen(folder).c_str());
}

void removeCacheFolder(string const& folder)
{
    removeDirectoryTree(folder);
    removeEmptyFolders(folder);
}

// What one part of the cache holds: the files of a device's folder, or the
// loose files of a cache folder (older caches kept them there).
struct CachePart {
    string folder;
    bool looseFiles = false;  // only the files directly in folder
    uint64_t bytes = kCacheBlock;
    uint64_t written = 0;  // the newest last-write time in it
};

uint64_t fileTime(FILETIME t) { return uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime; }

void measure(CachePart& part, string const& folder, bool deep, unsigned depth)
{
    vector<string> names;
    if (!listDirectory(folder, names))
        return;
    for (string const& name : names) {
        string path = folder + "\\" + name;
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!GetFileAttributesExW(widen(path).c_str(), GetFileExInfoStandard, &data) ||
            (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // Nothing the program writes lies deeper than a few levels.
            if (deep && depth < 8) {
                part.bytes += kCacheBlock;
                measure(part, path, true, depth + 1);
            }
            continue;
        }
        part.written = std::max(part.written, fileTime(data.ftLastWriteTime));
        uint64_t size = uint64_t(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
        part.bytes += (size + kCacheBlock - 1) / kCacheBlock * kCacheBlock;
    }
}

void emptyPart(CachePart const& part)
{
    if (!part.looseFiles) {
        removeCacheFolder(part.folder);
        return;
    }
    vector<string> names;
    if (!listDirectory(part.folder, names))
        return;
    for (string const& name : names) {
        string path = part.folder + "\\" + name;
        DWORD attributes = attributesOf(path);
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
            DeleteFileW(widen(path).c_str());
    }
}

// Removes the oldest parts of the cache until it holds at most limit bytes;
// the folder kept (a device's folder about to be used) is never among them.
void boundCache(string const& root, uint64_t limit, string const& kept)
{
    vector<CachePart> parts;
    uint64_t total = 0;
    for (string const& cache : cacheFolders(root)) {
        CachePart loose;
        loose.folder = cache;
        loose.looseFiles = true;
        measure(loose, cache, false, 0);
        total += loose.bytes;
        // The folder itself goes once its devices' folders have gone.
        if (loose.bytes > kCacheBlock)
            parts.push_back(loose);
        vector<string> names;
        if (!listDirectory(cache, names))
            continue;
        for (string const& name : names) {
            string folder = cache + "\\" + name;
            if (!isFolder(folder))
                continue;
            CachePart device;
            device.folder = folder;
            device.looseFiles = false;
            measure(device, folder, true, 0);
            total += device.bytes;
            // What a running session uses stays; the others make the room.
            if (folder != kept && !heldHere(folder) && !heldElsewhere(folder))
                parts.push_back(device);
        }
    }
    std::stable_sort(parts.begin(), parts.end(),
        [](CachePart const& a, CachePart const& b) { return a.written < b.written; });
    for (CachePart const& part : parts) {
        if (total <= limit)
            break;
        emptyPart(part);
        total -= part.bytes;
    }
    // Folders left without a file go.
    for (string const& cache : cacheFolders(root))
        removeEmptyFolders(cache, kept);
}

}  // namespace

string deviceCacheFolder(string const& version, uint32_t crc, string const& device)
{
    if (!isPlainVersion(version) || (!device.empty() && !isSafeCacheName(device)))
        return string();
    string root = getUserDataFolder();
    if (root.empty())
        return string();
    char number[16];
    snprintf(number, sizeof number, "%u", crc);
    string release = root + "\\" + version + "-" + number;
    string name = device;
    if (name.empty()) {
        char process[16];
        snprintf(process, sizeof process, "%lu", static_cast<unsigned long>(GetCurrentProcessId()));
        name = string(kSessionFolderPrefix) + process;
    }
    string folder = release + "\\" + name;
    CreateDirectoryW(widen(release).c_str(), nullptr);
    CreateDirectoryW(widen(folder).c_str(), nullptr);
    if (!isFolder(folder))
        return string();
    hold(folder);
    // One release's files come to less than one download may fetch: a
    // folder holding more has gathered files its lists no longer name.
    CachePart own;
    own.folder = folder;
    own.looseFiles = false;
    measure(own, folder, true, 0);
    if (own.bytes > kMaxCacheBytes)
        removeDirectoryTree(folder);
    boundCache(root, kMaxCacheTotal - kMaxCacheBytes, folder);
    return folder;
}

void removeDirectoryTree(string const& folder)
{
    vector<string> names;
    // Another process's session reads its files for as long as it runs.
    if (heldElsewhere(folder) || !listDirectory(folder, names))
        return;
    // The listing holds no "." or "..": a name with a leading dot is one of
    // the cache's own files (its crc index, its loading mark).
    for (string const& name : names) {
        string path = folder + "\\" + name;
        DWORD attributes = attributesOf(path);
        if (attributes == INVALID_FILE_ATTRIBUTES)
            continue;
        // A link to elsewhere is not followed: only what lies below is ours.
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
            continue;
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            removeDirectoryTree(path);
        else
            DeleteFileW(widen(path).c_str());
    }
}

void cleanCache(bool all, uint16_t today)
{
    string root = getUserDataFolder();
    vector<bool> readable;
    vector<string> folders = cacheFolders(root, &readable);
    if (!today)
        today = localDate();
    auto old = [today](string const& folder) {
        for (char const* dating : kDatingFiles) {
            uint16_t written = fileDate(folder + "\\" + dating);
            if (written)
                return int(today) - int(written) >= 32;
        }
        return false;
    };
    for (size_t i = 0; i < folders.size(); ++i) {
        string const& folder = folders[i];
        // A version that cannot be read cannot be told old from new: a
        // device that names a new one at every login must not fill the disk.
        if (all || !readable[i]) {
            removeCacheFolder(folder);
            continue;
        }
        // Older caches kept the files in the folder itself.
        if (old(folder)) {
            removeDirectoryTree(folder);
            continue;
        }
        vector<string> names;
        if (!listDirectory(folder, names))
            continue;
        for (string const& name : names) {
            string device = folder + "\\" + name;
            if (!isFolder(device))
                continue;
            // A session's own files serve no later session.
            if (isSessionFolder(name))
                removeCacheFolder(device);
            else if (old(device))
                removeDirectoryTree(device);
        }
    }
    if (!all)
        boundCache(root, kMaxCacheTotal, string());
}
