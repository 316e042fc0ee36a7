#include "qaw/persist/settings.h"

#include <windows.h>
#include <errno.h>
#include <io.h>
#include <shlobj.h>
#include <stdio.h>

#include <string>

#include "core/fatal.h"
#include "core/stream.h"
#include "core/tree.h"
#include "qaw/persist/widetext.h"

namespace {

struct SettingsEntry {
    unsigned tag;
    Reference<IMessage> message;
};

}  // namespace

class SettingsStore : public virtual IBase {
public:
    SettingsStore() { addBase(); }

    void addBase() { entries.insert(0u, SettingsEntry {0, createMessage()}); }

    map<unsigned, SettingsEntry> entries;
    unsigned nextId = 1;
    string fileName;
};

namespace {

Reference<SettingsStore>& storeReference()
{
    static Reference<SettingsStore>* store = new Reference<SettingsStore>;
    return *store;
}

SettingsStore* store()
{
    Reference<SettingsStore>& s = storeReference();
    if (!s)
        s = new SettingsStore;
    return s;
}

class PersistentRegistry : public virtual IBase {
public:
    map<IWindow*, IPersistent*> entries;
};

PersistentRegistry* registry()
{
    static Reference<PersistentRegistry> registry = new PersistentRegistry;
    return registry;
}

// The folder part of a full path, without its trailing separator.
std::wstring folderOf(std::wstring const& fullPath)
{
    size_t cut = fullPath.size();
    while (cut > 0 && fullPath[cut - 1] != L'\\' && fullPath[cut - 1] != L'/')
        --cut;
    if (cut > 1)
        --cut;
    return fullPath.substr(0, cut);
}

bool contains(vector<unsigned> const& ids, unsigned id)
{
    for (unsigned i : ids)
        if (i == id)
            return true;
    return false;
}

bool writeAll(FILE* file, SettingsStore* s)
{
    for (auto it = s->entries.begin(); it != s->entries.end(); ++it) {
        IMessage* message = it->second.message;
        message->set("id", packData(it->first));
        if (message->write(file) == 0)
            return false;
    }
    return true;
}

}  // namespace

unsigned registerSettings(IMessage* message, unsigned tag)
{
    SettingsStore* s = store();
    unsigned id = s->nextId;
    while (s->entries.contains(id))
        id = id == 0xFFFFFFFEu ? 1 : id + 1;
    s->nextId = id == 0xFFFFFFFEu ? 1 : id + 1;
    s->entries.insert(id, SettingsEntry {tag, message});
    return id;
}

IMessage* getSettings(unsigned id, unsigned* newId, unsigned tag)
{
    SettingsEntry* entry = store()->entries.get(id);
    if (entry) {
        entry->tag = tag;
        return entry->message;
    }
    if (!newId)
        return nullptr;
    IMessage* message = createMessage();
    *newId = registerSettings(message, tag);
    return message;
}

void removeSettings(unsigned id) { store()->entries.erase(id); }

char const kPanesKey[] = "panes";
char const kFilterRowsKey[] = "filters";

void removeOwnedSettings(IMessage* owner, vector<unsigned> const& keep)
{
    SettingsStore* s = store();
    // Each entry leaves the store as it is found, so a file whose lists
    // point in circles, or at one entry many times, ends all the same.
    vector<Reference<IMessage>> work;
    work.push_back(owner);
    while (!work.empty()) {
        Reference<IMessage> message = work.back();
        work.pop_back();
        for (char const* key : {kPanesKey, kFilterRowsKey}) {
            vector<unsigned> ids;
            unpackArray32(message->get(key), ids);
            for (unsigned id : ids) {
                SettingsEntry* entry = id == 0 ? nullptr : s->entries.get(id);
                if (!entry || contains(keep, id))
                    continue;
                work.push_back(entry->message);
                s->entries.erase(id);
            }
        }
    }
}

namespace {

// The system's text for an error, for a sentence: "Access denied (error 5)".
string systemErrorText(DWORD error)
{
    wchar_t text[256] = {};
    DWORD n = FormatMessageW(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text, 256, nullptr);
    while (
        n > 0 && (text[n - 1] == L'\r' || text[n - 1] == L'\n' || text[n - 1] == L' ' || text[n - 1] == L'.'))
        --n;
    text[n < 256 ? n : 255] = 0;
    ostringstream out;
    if (n)
        out << narrow(text) << " ";
    out << "(error " << (unsigned)error << ")";
    return out.str();
}

// What the save gives as its reason, and says in the log.
bool notSaved(string const& target, string const& reason, string* why)
{
    logStream << "ERROR: settings not saved, " << target << " kept: " << reason << endl;
    if (why)
        *why = reason;
    return false;
}

// The file system refuses a replace for as long as another program holds
// the file without sharing its deletion, and for a moment while another
// process replaces the same file.
bool isPassing(DWORD error)
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_ACCESS_DENIED;
}

std::wstring fullPathOf(std::wstring const& path)
{
    wchar_t full[MAX_PATH];
    DWORD n = path.empty() ? 0 : GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
    return n == 0 || n >= MAX_PATH ? std::wstring() : std::wstring(full, n);
}

}  // namespace

string linkedFile(string const& path)
{
    // No access asked and every sharing allowed: a file another program
    // holds still answers. Opening follows every link on the way.
    HANDLE h = CreateFileW(widen(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return path;
    wchar_t final[1024];
    DWORD n = GetFinalPathNameByHandleW(h, final, 1024, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    CloseHandle(h);
    if (n == 0 || n >= 1024)
        return path;
    std::wstring found(final, n);
    if (found.compare(0, 8, L"\\\\?\\UNC\\") == 0)
        found = L"\\" + found.substr(7);
    else if (found.compare(0, 4, L"\\\\?\\") == 0)
        found = found.substr(4);
    // The same path in another spelling stays as it was given.
    std::wstring given = fullPathOf(widen(path));
    if (CompareStringOrdinal(given.c_str(), int(given.size()), found.c_str(), int(found.size()), TRUE) ==
        CSTR_EQUAL)
        return path;
    return narrow(found.c_str());
}

bool writeSettings(string const& fileName, HWND owner, string* why)
{
    SettingsStore* s = store();
    if (why)
        *why = string();
    string target = fileName.empty() ? s->fileName : fileName;
    if (target.empty())
        return false;

    // A link to the file stays a link: what it leads to is replaced.
    string written = linkedFile(target);
    std::wstring wideTarget = widen(written);
    std::wstring full = fullPathOf(wideTarget);
    if (full.empty()) {
        ostringstream reason;
        reason << "its path is longer than the " << kMaxPathUnits << " characters Windows takes";
        return notSaved(target, reason.str(), why);
    }
    std::wstring folder = folderOf(full);
    if (folder.size() > kMaxWrittenFolderUnits) {
        ostringstream reason;
        reason << "its folder's path is longer than the " << kMaxWrittenFolderUnits
               << " characters Windows makes a file in";
        return notSaved(target, reason.str(), why);
    }
    // A folder left where the file belongs would make the replace fail.
    RemoveDirectoryW(wideTarget.c_str());
    int made = SHCreateDirectoryExW(owner, folder.c_str(), nullptr);
    DWORD folderAttributes = GetFileAttributesW(folder.c_str());
    if (made != ERROR_SUCCESS &&
        (folderAttributes == INVALID_FILE_ATTRIBUTES || !(folderAttributes & FILE_ATTRIBUTE_DIRECTORY)))
        return notSaved(target, "its folder could not be made: " + systemErrorText(DWORD(made)), why);

    // The new file goes beside the old one, so the replace below is a rename
    // on one volume and the old file stays whole until the new one is.
    wchar_t temporary[MAX_PATH];
    if (!GetTempFileNameW(folder.c_str(), L"kvw", 0, temporary))
        return notSaved(
            target, "no new file could be made in its folder: " + systemErrorText(GetLastError()), why);
    string shownTemporary = narrow(temporary);
    logStream << "saving settings to " << shownTemporary << "... for " << target << endl;

    // The first failure's errno says why (a full disk: ENOSPC).
    errno = 0;
    FILE* file = _wfopen(temporary, L"wb");
    bool ok = file != nullptr;
    int error = errno;
    if (ok) {
        ok = writeAll(file, s);
        error = errno;
        ok = fflush(file) == 0 && ok;
        error = error ? error : errno;
        ok = fclose(file) == 0 && ok;
        error = error ? error : errno;
    }
    if (!ok) {
        DeleteFileW(temporary);
        logStream << "ERROR: could not write settings to " << shownTemporary << endl;
        string reason = "the new file could not be written";
        if (error)
            reason += string(": ") + strerror(error);
        return notSaved(target, reason, why);
    }
    DWORD replaceError = 0;
    for (unsigned tries = 0; tries < kReplaceTries; ++tries) {
        if (tries)
            Sleep(kReplacePauseMs);
        if (MoveFileExW(temporary, wideTarget.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            replaceError = 0;
            break;
        }
        replaceError = GetLastError();
        logStream << "MoveFileEx failed error=" << (unsigned)replaceError << endl;
        if (!isPassing(replaceError))
            break;
    }
    if (replaceError) {
        DeleteFileW(temporary);
        return notSaved(target, "it could not be replaced: " + systemErrorText(replaceError), why);
    }
    s->fileName = target;
    logStream << "settings saved" << endl;
    return true;
}

namespace {

// The file's messages into the store; why it was not read, or an empty text
// (a missing file is read as empty).
string readSettingsFile(SettingsStore* s, string const& fileName)
{
    FILE* file = _wfopen(widen(fileName).c_str(), L"rb");
    if (!file) {
        if (errno == ENOENT)
            return string();
        ostringstream why;
        why << fileName << " could not be opened (error " << errno << ")";
        return why.str();
    }
    long long size = _filelengthi64(_fileno(file));
    if (size > kMaxSettingsFileBytes) {
        fclose(file);
        ostringstream why;
        why << fileName << " is " << size << " bytes, more than the " << kMaxSettingsFileBytes
            << " a settings file holds";
        return why.str();
    }
    // A session file may come from elsewhere: what it holds of no use is
    // counted, and told in a line or two once it has been read.
    uint64_t badRecords = 0, withoutId = 0;
    string problem;
    for (;;) {
        Reference<IMessage> message = createMessage();
        int used = message->read(file);
        badRecords += message->skippedRecords();
        if (used == 0)
            break;
        string* idValue = message->get("id");
        if (!idValue) {
            ++withoutId;
            continue;
        }
        unsigned id = 0;
        if (idValue->size() == 4) {
            unsigned char const* p = (unsigned char const*)idValue->c_str();
            id = p[0] | p[1] << 8 | p[2] << 16 | (unsigned)p[3] << 24;
        }
        if (s->entries.contains(id))
            continue;
        if (s->entries.size() == kMaxSettingsEntries) {
            ostringstream why;
            why << fileName << " holds more than the " << kMaxSettingsEntries << " settings a session keeps";
            problem = why.str();
            break;
        }
        s->entries.insert(id, SettingsEntry {0, message});
    }
    fclose(file);
    if (!problem.empty())
        return problem;
    logSkippedRecords(badRecords);
    if (withoutId)
        logStream << "WARNING: bad message id, " << withoutId << " dropped" << endl;
    return string();
}

}  // namespace

SettingsRead::SettingsRead() {}

SettingsRead::~SettingsRead() {}

string readSettings(string const& fileName, SettingsRead& read)
{
    Reference<SettingsStore> s = new SettingsStore;
    s->entries.clear();
    string problem = readSettingsFile(s, fileName);
    if (problem.empty()) {
        s->fileName = fileName;
    } else {
        logStream << "ERROR: " << problem << ": not read" << endl;
        s->entries.clear();
    }
    if (!s->entries.contains(0))
        s->addBase();
    read.content = s;
    return problem;
}

void useSettings(SettingsRead& read)
{
    Reference<SettingsStore> s = read.content;
    read.content = nullptr;
    if (!s)
        s = new SettingsStore;
    // Ids go on from where the store in use was, as they did before a load.
    s->nextId = store()->nextId;
    storeReference() = s;
}

string loadSettings(string const& fileName)
{
    SettingsRead read;
    string problem = readSettings(fileName, read);
    useSettings(read);
    return problem;
}

void forgetSettingsFile() { store()->fileName = string(); }

string settingsFileName() { return store()->fileName; }

void clearSettings()
{
    SettingsStore* s = store();
    s->entries.clear();
    s->fileName = string();
    s->addBase();
}

void releaseSettingsStore() { storeReference() = nullptr; }

constexpr AssertPoint kRegisterNotAWindow {"qaw/persist", 226};
constexpr AssertPoint kRegisteredTwice {"qaw/persist", 200};

void registerPersistent(IBase* object, IPersistent* persistent)
{
    IWindow* window = queryInterface<IWindow>(object, iid::Window);
    if (!window)
        assertFailed(kRegisterNotAWindow);
    if (registry()->entries.contains(window))
        assertFailed(kRegisteredTwice);
    registry()->entries.insert(window, persistent);
}

constexpr AssertPoint kUnregisterNotAWindow {"qaw/persist", 232};

void unregisterPersistent(IBase* object, IPersistent* persistent)
{
    IWindow* window = queryInterface<IWindow>(object, iid::Window);
    if (!window)
        assertFailed(kUnregisterNotAWindow);
    IPersistent** found = registry()->entries.get(window);
    if (found && *found == persistent) {
        registry()->entries.erase(window);
    } else {
        logStream << "WARNING unregistering unregisterded persitent" << endl;
    }
}

IPersistent* getPersistent(IWindow* window)
{
    IPersistent** found = registry()->entries.get(window);
    return found ? *found : nullptr;
}
