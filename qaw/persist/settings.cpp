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

bool writeSettings(string const& fileName, HWND owner)
{
    SettingsStore* s = store();
    if (!fileName.empty())
        s->fileName = fileName;
    if (s->fileName.empty())
        return false;
    string target = s->fileName;

    std::wstring wideTarget = widen(target);
    wchar_t full[MAX_PATH];
    DWORD n = wideTarget.empty() ? 0 : GetFullPathNameW(wideTarget.c_str(), MAX_PATH, full, nullptr);
    if (n == 0 || n >= MAX_PATH) {
        logStream << "ERROR: bad settings file name " << target << endl;
        return false;
    }
    // A folder left where the file belongs would make the replace fail.
    RemoveDirectoryW(wideTarget.c_str());
    std::wstring folder = folderOf(full);
    SHCreateDirectoryExW(owner, folder.c_str(), nullptr);

    // The new file goes beside the old one, so the replace below is a rename
    // on one volume and the old file stays whole until the new one is.
    wchar_t temporary[MAX_PATH];
    if (!GetTempFileNameW(folder.c_str(), L"kvw", 0, temporary)) {
        logStream << "ERROR: could not create a temporary file for " << target
                  << " error=" << (unsigned)GetLastError() << endl;
        return false;
    }
    string shownTemporary = narrow(temporary);
    logStream << "saving settings to " << shownTemporary << "... for " << target << endl;

    FILE* file = _wfopen(temporary, L"wb");
    bool ok = file != nullptr;
    if (ok) {
        ok = writeAll(file, s);
        ok = fflush(file) == 0 && ok;
        ok = fclose(file) == 0 && ok;
    }
    if (!ok) {
        DeleteFileW(temporary);
        logStream << "ERROR: could not write settings to " << shownTemporary << ", " << target << " kept"
                  << endl;
        return false;
    }
    if (!MoveFileExW(temporary, wideTarget.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        logStream << "MoveFileEx failed error=" << (unsigned)GetLastError() << endl;
        DeleteFileW(temporary);
        logStream << "ERROR: settings not saved, " << target << " kept" << endl;
        return false;
    }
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
