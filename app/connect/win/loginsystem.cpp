// The login sequence's seams on Windows.
#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include <stdio.h>

#include "api/connection/legacy.h"
#include "api/connection/session.h"
#include "app/connect/win/loginsystem.h"
#include "app/connect/securehosts.h"
#include "app/connect/win/protecteddata.h"
#include "app/win/datafolder.h"
#include "app/sessionstart/win/handoff.h"
#include "app/sessionstart/start.h"
#include "app/sessionstart/address.h"
#include "core/stream.h"
#include "crypto/secret.h"
#include "gen/skin.h"

namespace {

// The record of what devices proved in their secure logins (securehosts.h),
// so that a later process refuses a weaker login too.
string secureHostsFile()
{
    string folder = getUserDataFolder();
    return folder.empty() ? string() : folder + "\\securehosts";
}

vector<SecureHost> readSecureHosts()
{
    vector<SecureHost> hosts;
    string path = secureHostsFile();
    if (path.empty())
        return hosts;
    FILE* file = _wfopen(widen(path).c_str(), L"rb");
    if (!file)
        return hosts;
    char line[kMaxSecureHostLength + 16];
    SecureHost entry;
    uint32_t number = 1;
    bool tail = false;  // within a line too long to be a record
    while (hosts.size() < kMaxSecureHosts && fgets(line, sizeof line, file)) {
        size_t n = strlen(line);
        bool ended = n && line[n - 1] == '\n';
        bool skip = tail || (!ended && !feof(file));
        tail = !ended;
        while (n && (line[n - 1] == '\n' || line[n - 1] == '\r'))
            line[--n] = 0;
        if (!skip && parseSecureHostLine(string(line), entry)) {
            entry.line = number;
            hosts.push_back(entry);
        }
        number += ended;
    }
    fclose(file);
    return hosts;
}

// Processes that write one of the user's files at once (Connect To All, a
// hand-off) take turns: each holds "<file>.lock" open for itself alone
// while it reads the file and puts the new one in place, so that nothing
// another process writes meanwhile is lost.
constexpr DWORD kRecordLockWait = 5000;

class RecordLock {
public:
    explicit RecordLock(string const& path)
    {
        std::wstring name = widen(path);
        for (DWORD waited = 0;; waited += 10) {
            handle = CreateFileW(
                name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            DWORD error = GetLastError();
            if (handle != INVALID_HANDLE_VALUE || waited >= kRecordLockWait ||
                (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED))
                return;
            Sleep(10);
        }
    }
    ~RecordLock()
    {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
    RecordLock(RecordLock const&) = delete;
    RecordLock& operator=(RecordLock const&) = delete;
    bool held() const { return handle != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle;
};

}  // namespace

LoginProof provenInRecord(string const& peer, string const& host, string& place)
{
    vector<SecureHost> hosts = readSecureHosts();
    SecureHost const* entry = provenBy(hosts, peer, host);
    if (!entry)
        return LoginProof::none;
    place = secureHostPlace(*entry, secureHostsFile());
    return entry->proof;
}

// The whole record is written anew beside the file and then put in its place:
// a process that stops half way leaves the old record whole.
void noteInRecord(string const& peer, LoginProof proof)
{
    string path = secureHostsFile();
    if (path.empty())
        return;
    RecordLock lock(path + ".lock");
    if (!lock.held()) {
        logStream << "WARNING: could not record the login in " << path << ": another process holds it"
                  << endl;
        return;
    }
    vector<SecureHost> hosts = readSecureHosts();
    if (!noteProvenHost(hosts, peer, proof))
        return;
    string temporary = path + ".new";
    FILE* file = _wfopen(widen(temporary).c_str(), L"wb");
    if (!file)
        return;
    bool written = true;
    for (SecureHost const& h : hosts)
        written = written && fprintf(file, "%s\r\n", secureHostLine(h).c_str()) > 0;
    written = fclose(file) == 0 && written;
    if (!written || !MoveFileExW(widen(temporary).c_str(), widen(path).c_str(), MOVEFILE_REPLACE_EXISTING)) {
        logStream << "WARNING: could not record the login in " << path << endl;
        _wremove(widen(temporary).c_str());
    }
}

namespace {

// The key of the description cache's names (credentialTag): random bytes
// kept in the user data folder's "cachekey", protected for the current user
// as a kept password is. The first process that needs it makes it under
// the lock; others that start at once wait their turn and take that one.
constexpr char kCacheKeyFile[] = "\\cachekey";
constexpr long kMaxCacheKeyFile = 4096;

string readSmallFile(string const& path)
{
    string bytes;
    FILE* file = _wfopen(widen(path).c_str(), L"rb");
    if (!file)
        return bytes;
    char block[kMaxCacheKeyFile];
    size_t got = fread(block, 1, sizeof block, file);
    if (got < sizeof block)
        bytes = string(block, uint32_t(got));
    fclose(file);
    return bytes;
}

bool readCacheKey(string const& path, unsigned char* key)
{
    Secret<string> plain;
    if (!unprotectData(readSmallFile(path), plain.value) || plain.value.size() != kCacheKeyLength)
        return false;
    memcpy(key, plain.value.c_str(), kCacheKeyLength);
    return true;
}

bool makeCacheKey(string const& path, unsigned char* key)
{
    Secret<string> plain(kCacheKeyLength, '\0');
    if (!systemRandom(reinterpret_cast<unsigned char*>(plain.value.data()), kCacheKeyLength))
        return false;
    string stored = protectSetting(plain.value);
    if (stored.empty())
        return false;
    char unique[32];
    snprintf(unique, sizeof unique, ".%lu.new", GetCurrentProcessId());
    string temporary = path + unique;
    FILE* file = _wfopen(widen(temporary).c_str(), L"wb");
    if (!file)
        return false;
    bool written = fwrite(stored.c_str(), 1, stored.size(), file) == stored.size();
    written = fclose(file) == 0 && written;
    if (!written || !MoveFileExW(widen(temporary).c_str(), widen(path).c_str(), MOVEFILE_REPLACE_EXISTING)) {
        _wremove(widen(temporary).c_str());
        return false;
    }
    memcpy(key, plain.value.c_str(), kCacheKeyLength);
    return true;
}

}  // namespace

bool readUserCacheKey(unsigned char* key)
{
    static Secret<unsigned char[kCacheKeyLength]> held;
    static bool have = false;
    if (!have) {
        string folder = getUserDataFolder();
        if (!folder.empty()) {
            string path = folder + kCacheKeyFile;
            RecordLock lock(path + ".lock");
            // A key this user cannot read (another user's, a damaged file) is
            // replaced: the folders named with it are out of reach either way.
            have = readCacheKey(path, held.value) || (lock.held() && makeCacheKey(path, held.value));
        }
        if (!have)
            logStream << "WARNING: no key for the description cache: no device's files are kept" << endl;
    }
    if (have)
        memcpy(key, held.value, kCacheKeyLength);
    return have;
}

void openInShell(string const& url)
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ShellExecuteW(nullptr, L"open", widen(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    logStream << "opened " << url << endl;
    ExitProcess(0);
}

void loadSkinLabels(char const* text, unsigned length) { loadLabelTree(text, length); }
