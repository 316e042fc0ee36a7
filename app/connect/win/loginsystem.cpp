// The login sequence's seams on Windows.
#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include <stdio.h>
#include <stdlib.h>

#include "api/connection/legacy.h"
#include "api/connection/session.h"
#include "api/object/error.h"
#include "app/connect/win/loginsystem.h"
#include "app/connect/securehosts.h"
#include "app/connect/win/protecteddata.h"
#include "app/win/datafolder.h"
#include "app/sessionstart/win/handoff.h"
#include "app/sessionstart/start.h"
#include "app/sessionstart/address.h"
#include "core/stream.h"
#include "core/timer.h"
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
// another process writes meanwhile is lost. The lock is only tried, never
// waited for on the GUI thread: a lock that no process can hold (a folder
// or a read-only file of that name) is no turn to wait for, and the file is
// written without it; the rename puts a whole file in place either way.
class RecordLock {
public:
    explicit RecordLock(string const& path) : name(widen(path)) { retry(); }
    ~RecordLock() { release(); }
    RecordLock(RecordLock const&) = delete;
    RecordLock& operator=(RecordLock const&) = delete;

    void retry()
    {
        release();
        handle =
            CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        busy = handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION;
    }
    bool held() const { return handle != INVALID_HANDLE_VALUE; }
    // Another process holds it: its turn, or a process that is stuck.
    bool heldElsewhere() const { return busy; }

private:
    void release()
    {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
        handle = INVALID_HANDLE_VALUE;
    }

    std::wstring name;
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool busy = false;
};

// A file is written anew beside its place, under a name of this process's
// own, and then put there: a process that stops half way leaves the old
// file whole.
bool replaceWhole(string const& path, string const& text)
{
    char unique[32];
    snprintf(unique, sizeof unique, ".%lu.new", GetCurrentProcessId());
    string temporary = path + unique;
    FILE* file = _wfopen(widen(temporary).c_str(), L"wb");
    if (!file)
        return false;
    bool written = fwrite(text.c_str(), 1, text.size(), file) == text.size();
    written = fclose(file) == 0 && written;
    if (written && MoveFileExW(widen(temporary).c_str(), widen(path).c_str(), MOVEFILE_REPLACE_EXISTING))
        return true;
    _wremove(widen(temporary).c_str());
    return false;
}

bool writeSecureHosts(string const& path, vector<SecureHost> const& hosts)
{
    string text;
    for (SecureHost const& h : hosts)
        text += secureHostLine(h) + "\r\n";
    return replaceWhole(path, text);
}

// While another process holds the lock, the proofs wait for it on a timer,
// not on the GUI thread: a turn takes milliseconds, so a lock held through
// every retry belongs to a process that is stuck, and the record is
// written without it.
constexpr unsigned kRecordRetryMs = 100;
constexpr unsigned kRecordRetries = 20;

struct WaitingProof {
    string peer;
    LoginProof proof;
};

// What this process proved: every proof, kept for as long as the process
// runs, so that it refuses a weaker login whatever became of the file; and
// the proofs that the file does not hold yet.
struct ProvenHere {
    vector<SecureHost> proven;
    vector<WaitingProof> waiting;
    unsigned retries = 0;
    bool told = false;
    Reference<EventListener> retry;
};

ProvenHere& provenHere()
{
    static ProvenHere* here = new ProvenHere;
    return *here;
}

enum class RecordWrite { written, lockHeldElsewhere, failed };

RecordWrite writeWaitingProofs(bool evenWithoutLock)
{
    ProvenHere& here = provenHere();
    string path = secureHostsFile();
    if (path.empty())
        return RecordWrite::failed;
    RecordLock lock(path + ".lock");
    if (lock.heldElsewhere() && !evenWithoutLock)
        return RecordWrite::lockHeldElsewhere;
    vector<SecureHost> hosts = readSecureHosts();
    bool changed = false;
    for (WaitingProof const& w : here.waiting)
        changed = noteProvenHost(hosts, w.peer, w.proof) || changed;
    if (changed && !writeSecureHosts(path, hosts))
        return RecordWrite::failed;
    here.waiting.clear();
    return RecordWrite::written;
}

// A proof the file cannot take stays with this process, and the user hears
// of it once: another process would not refuse what this one does.
void tellNotRecorded()
{
    ProvenHere& here = provenHere();
    here.waiting.clear();
    string path = secureHostsFile();
    logStream << "WARNING: could not record the login in "
              << (path.empty() ? string("the user data folder") : path)
              << "; this process keeps it until it ends" << endl;
    if (here.told)
        return;
    here.told = true;
    showError("Secure Login Not Recorded",
        "Korvel could not write its record of secure logins" + (path.empty() ? string() : " (" + path + ")") +
            ". This Korvel still refuses a weaker login to the device until it ends; other Korvel processes "
            "do not know of this login.");
}

void settleWaitingProofs(bool evenWithoutLock)
{
    ProvenHere& here = provenHere();
    RecordWrite result = writeWaitingProofs(evenWithoutLock);
    if (result == RecordWrite::lockHeldElsewhere) {
        if (!here.retries)
            logStream
                << "INF: another process holds the record of secure logins; the login is recorded when it "
                   "is free"
                << endl;
        ++here.retries;
        addTimer(kRecordRetryMs, here.retry.get(), nullptr, false);
        return;
    }
    here.retries = 0;
    if (result == RecordWrite::failed)
        tellNotRecorded();
}

void retryWaitingProofs(IEvent*) { settleWaitingProofs(provenHere().retries >= kRecordRetries); }

// A process that ends while its proofs still wait for the lock writes them
// without it: the write is whole by its rename, and a proof once made is
// never lost with the process.
void recordWaitingAtExit()
{
    if (!provenHere().waiting.empty() && writeWaitingProofs(true) != RecordWrite::written)
        logStream << "WARNING: could not record the login in " << secureHostsFile() << " before exiting"
                  << endl;
}

}  // namespace

LoginProof provenInRecord(string const& peer, string const& host, string& place)
{
    vector<SecureHost> hosts = readSecureHosts();
    SecureHost const* entry = provenBy(hosts, peer, host);
    SecureHost const* here = provenBy(provenHere().proven, peer, host);
    // What this process proved holds even when the file lost it; the file's
    // line, where there is one, is what the user can remove.
    if (here && (!entry || here->proof > entry->proof)) {
        place = string();
        return here->proof;
    }
    if (!entry)
        return LoginProof::none;
    place = secureHostPlace(*entry, secureHostsFile());
    return entry->proof;
}

void noteInRecord(string const& peer, LoginProof proof)
{
    ProvenHere& here = provenHere();
    if (proof == LoginProof::none)
        return;
    noteProvenHost(here.proven, peer, proof);
    WaitingProof waiting;
    waiting.peer = peer;
    waiting.proof = proof;
    here.waiting.push_back(waiting);
    if (!here.retry) {
        here.retry = new FunctionListener(retryWaitingProofs);
        atexit(recordWaitingAtExit);
    }
    // A retry that is armed takes this proof along.
    if (!here.retries)
        settleWaitingProofs(false);
}

bool secureHostsWaiting() { return !provenHere().waiting.empty(); }

namespace {

// The key of the description cache's names (credentialTag): random bytes
// kept in the user data folder's "cachekey", protected for the current user
// as a kept password is. The first process that needs it makes it under
// the lock; others that start at once take that one. They wait for it a
// few steps at most: a process that holds the lock longer is stuck, and
// this session keeps no files.
constexpr unsigned kCacheKeyTries = 10;
constexpr DWORD kCacheKeyStepMs = 10;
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
    if (!replaceWhole(path, stored))
        return false;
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
        string path = folder + kCacheKeyFile;
        // Once made, the key is read without the lock.
        have = !folder.empty() && readCacheKey(path, held.value);
        if (!folder.empty() && !have) {
            RecordLock lock(path + ".lock");
            for (unsigned tries = 1; lock.heldElsewhere() && tries < kCacheKeyTries; ++tries) {
                Sleep(kCacheKeyStepMs);
                if ((have = readCacheKey(path, held.value)))
                    break;
                lock.retry();
            }
            // A key this user cannot read (another user's, a damaged file) is
            // replaced: the folders named with it are out of reach either way.
            // Without a lock any process can hold, two processes may make one
            // each: the one whose file stays is read back, and a folder named
            // with the other is only a file fetched again.
            if (!have && !lock.heldElsewhere())
                have = readCacheKey(path, held.value) ||
                    (makeCacheKey(path, held.value) && (lock.held() || readCacheKey(path, held.value)));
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
