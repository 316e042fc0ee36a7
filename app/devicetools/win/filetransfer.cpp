// Upload and download jobs over the device's file service, the dialogs that
// start them and the table window's "Upload..." and "Download".
#include "app/devicetools/filetransfer.h"

#include <windows.h>

#include <commdlg.h>

#include "api/connection/deviceservices.h"
#include "api/connection/handler.h"
#include "api/container/objectmap.h"
#include "api/object/error.h"
#include "api/object/object.h"
#include "api/window/tablepane.h"
#include "app/win/datafolder.h"
#include "app/win/folderbrowser.h"
#include "app/devicetools/blockwriter.h"
#include "app/devicetools/filedrop.h"
#include "app/devicetools/filetransferplan.h"
#include "core/hook.h"
#include "core/member.h"
#include "core/stream.h"
#include "core/timer.h"
#include "core/tree.h"
#include "core/visibletext.h"
#include "gen/slots/text.h"
#include "gen/type/slot.h"
#include "gen/type/type.h"
#include "qaw/table/itable.h"
#include "qaw/widget/msgbox.h"
#include "qaw/widget/statusbar.h"
#include "qaw/widget/toolbar.h"
#include "qaw/window/loop.h"

using namespace files;

namespace {

constexpr zq::string_id kName(1);
constexpr zq::u32_id kLength(2);
constexpr zq::raw_id kData(3);
constexpr zq::bool_id kLast(4);
constexpr int64_t kNoHandle = -1;
constexpr char kUploadFailed[] = "Could not upload file";
constexpr char kDownloadFailed[] = "Could not download file";
// The open-file dialog's buffer: a folder and the names chosen in it.
constexpr unsigned kDialogChars = 4160;
// The progress text's least interval.
constexpr uint64_t kRefreshMs = 100;
// Empty chunks in a row, none of them the last, after which a download
// stops waiting for the rest.
constexpr unsigned kIdleReads = 64;
// The refusal's cell takes most of the line, beside the table's count
// (weight 10): a narrow File List shows the reason whole.
constexpr int kRefusalWeight = 60;
// The name a copy or download is written under shows after every one: it
// leaves the count a third of the line, room for "N items (N selected)".
constexpr int kWrittenWeight = 20;
Color const kRefusalColor(255, 0, 0);

Hook<UploadChooser> uploadChooser("upload chooser");
Hook<FolderChooser> folderChooser("folder chooser");
Hook<TransferLoopStep> loopStep("transfer loop step");

void logRefusals(Refusals const& refused, char const* what)
{
    for (string const& r : refused.kept) {
        logStream << "WARNING: " << what << " refused ";
        writeLogText(logStream, r);
        logStream << endl;
    }
    if (refused.count > refused.kept.size())
        logStream << "WARNING: " << what << " refused " << (refused.count - refused.kept.size()) << " more"
                  << endl;
}

string errorText(zq::message const& reply)
{
    unsigned number = 0;
    string text;
    isError(reply, &number, &text);
    return getErrorDescription(number, text);
}

// A line of the log that ends with the device's error text.
void logDeviceError(char const* what, zq::message const& reply)
{
    logStream << what;
    writeLogText(logStream, errorText(reply));
    logStream << endl;
}

void closeFile(HANDLE& file)
{
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    file = INVALID_HANDLE_VALUE;
}

// A local path as the file systems compare names: each letter as its
// capital, in every script.
string systemFold(string const& path)
{
    std::wstring wide = widen(path);
    int n = wide.empty()
        ? 0
        : LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, wide.c_str(), int(wide.size()), nullptr, 0);
    if (n <= 0)
        return asciiFold(path);
    std::wstring upper(size_t(n), L'\0');
    LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, wide.c_str(), int(wide.size()), upper.data(), n);
    return narrow(upper.c_str());
}

// A download's partial file, always made anew: a file of that name already
// there is not this download's to empty (a browser's "report.pdf.part", one
// left by a process that was ended), so the next of "<name>.1.part",
// "<name>.2.part"... is taken. partial names the file made, and nothing when
// none was; error says why none was (ERROR_FILE_EXISTS: every name taken).
HANDLE createPartial(string const& path, string& partial, DWORD& error)
{
    partial = string();
    error = ERROR_FILE_EXISTS;
    for (unsigned n = 0; n < kPartialTries; ++n) {
        string name = partialPath(path, n);
        HANDLE h = CreateFileW(widen(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            partial = name;
            return h;
        }
        error = GetLastError();
        if (error != ERROR_FILE_EXISTS)
            return h;
    }
    return INVALID_HANDLE_VALUE;
}

// Why a local file could not be opened, as the user can act on it.
string localFailure(DWORD error, bool upload)
{
    switch (error) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return "another program holds it open";
    case ERROR_ACCESS_DENIED:
        return upload ? "Windows denies reading it" : "Windows denies writing it there";
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return upload ? "it is no longer there" : "its folder is no longer there";
    case ERROR_FILENAME_EXCED_RANGE:
        return "its name is too long for the disk";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return "the disk is full";
    case ERROR_WRITE_PROTECT:
        return "the disk is write-protected";
    default:
        return "Windows error " + toDecimal(uint32_t(error));
    }
}

// The blocks of a download, written to its local file whole.
struct LocalSink : files::BlockWriter::Sink {
    HANDLE file;
    explicit LocalSink(HANDLE file) : file(file) {}
    bool write(unsigned char const* data, size_t n) override
    {
        while (n) {
            DWORD written = 0;
            if (!WriteFile(file, data, DWORD(n), &written, nullptr) || !written)
                return false;
            data += written;
            n -= written;
        }
        return true;
    }
};

// The local disk for upload planning.
struct WinLocalFiles : ILocalFiles {
    bool inspect(string const& path, LocalInfo& info) override
    {
        std::wstring wide = widen(path);
        wchar_t full[MAX_PATH + 1];
        wchar_t* part = nullptr;
        DWORD n = GetFullPathNameW(wide.c_str(), MAX_PATH + 1, full, &part);
        if (!n || n > MAX_PATH || !part || !*part)
            return true;
        info.name = narrow(part);
        DWORD attributes = GetFileAttributesW(wide.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES)
            return true;
        info.exists = true;
        info.folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        info.redirect = info.folder && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        HANDLE h = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return true;
        BY_HANDLE_FILE_INFORMATION facts;
        if (GetFileInformationByHandle(h, &facts)) {
            info.size = uint64_t(facts.nFileSizeHigh) << 32 | facts.nFileSizeLow;
            // The index alone is unique per volume; the serial tells volumes apart.
            info.identity = (uint64_t(facts.nFileIndexHigh) << 32 | facts.nFileIndexLow) ^
                (uint64_t(facts.dwVolumeSerialNumber) << 48);
        }
        CloseHandle(h);
        if (info.folder)
            info.size = 0;
        return true;
    }
    bool list(string const& folder, vector<string>& names) override { return listDirectory(folder, names); }
};

// The slot of that name where it holds a value of that size (0: a string).
Slot* slotOf(IObject* object, char const* name, uint32_t size)
{
    CType* type = typeOf(object);
    Slot* slot = type ? type->slot(name) : nullptr;
    if (!slot || slot->offset < 0)
        return nullptr;
    member m = slot->getMbr();
    if (!m.type || (size ? m.type->size != size : m.type != mbr_type_string()))
        return nullptr;
    return slot;
}

}  // namespace

bool files::fileNumber(IObject* object, char const* name, uint64_t& value)
{
    char const* record = reinterpret_cast<char const*>(object);
    if (Slot* s = object ? slotOf(object, name, 4) : nullptr) {
        value = *reinterpret_cast<uint32_t const*>(record + s->offset);
        return true;
    }
    if (Slot* s = object ? slotOf(object, name, 8) : nullptr) {
        value = *reinterpret_cast<uint64_t const*>(record + s->offset);
        return true;
    }
    return false;
}

bool files::fileText(IObject* object, char const* name, string& value)
{
    Slot* s = object ? slotOf(object, name, 0) : nullptr;
    if (!s)
        return false;
    value = *reinterpret_cast<string const*>(reinterpret_cast<char const*>(object) + s->offset);
    return true;
}

namespace {

// The file list [72] for download planning; values are read only where the
// slot of that name holds the kind of value expected.
struct MapFiles : IDeviceFiles {
    IGenericMap* map;
    bool indexed = false;
    multimap<unsigned, unsigned> byContainer;

    explicit MapFiles(IGenericMap* map) : map(map) {}

    bool find(unsigned id, DeviceObject& o) override
    {
        IObject* object = map ? map->findObject(id) : nullptr;
        if (!object)
            return false;
        uint64_t type = 0;
        fileNumber(object, "type", type);
        o.folder = type == kFolderType;
        fileText(object, "File Name", o.fileName);
        fileText(object, "basename", o.basename);
        o.size = 0;
        o.sized = fileNumber(object, "Size", o.size);
        return true;
    }
    void children(unsigned folder, vector<unsigned>& ids) override
    {
        if (!indexed && map) {
            indexed = true;
            vector<unsigned> all;
            map->getIds(all);
            for (unsigned id : all) {
                uint64_t container = 0xFFFFFFFF;
                if (IObject* object = map->findObject(id);
                    object && fileNumber(object, "container", container))
                    byContainer.insert({unsigned(container), id});
            }
        }
        for (auto it = byContainer.lower_bound(folder); it != byContainer.end() && it->first == folder; ++it)
            ids.push_back(it->second);
    }
};

// What both jobs share: opening their entries one by one, the one request in
// flight, the progress box that opens after kProgressDelayMs, the rate, and
// ending.
class Job : public virtual IBase {
protected:
    Job(bool upload)
        : upload(upload),
          reply(newMemberListener(this, &Job::onReply)),
          fired(newMemberListener(this, &Job::onTimer)),
          cancelled(newMemberListener(this, &Job::onCancel))
    {
    }
    // Each job ends itself in its own destructor, while its parts still exist.
    ~Job() override {}

    void run()
    {
        if (started)
            return;
        self = this;
        started = true;
        meter.reset(timerNow(), 0);
        timer = int64_t(addTimer(kProgressDelayMs, fired, nullptr, false));
        index = 0;
        openEntry();
    }
    // Opens the local file of the entry at index and asks the device for its
    // own; entries whose local file will not open are passed over, each
    // named with why when the job ends. With none left the job ends.
    void openEntry()
    {
        for (; index < entryCount(); ++index) {
            if (isFolder(index))
                continue;
            string const& path = localPath(index);
            std::wstring wide = widen(path);
            // A folder where the file would go: it could never take its name.
            DWORD there = upload ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(wide.c_str());
            if (there != INVALID_FILE_ATTRIBUTES && (there & FILE_ATTRIBUTE_DIRECTORY)) {
                passOver("a folder of that name is in the way");
                continue;
            }
            DWORD error = ERROR_SUCCESS;
            if (upload) {
                local = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                    FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
                error = GetLastError();
            } else {
                local = createPartial(path, partial, error);
            }
            if (local == INVALID_HANDLE_VALUE) {
                if (!upload && error == ERROR_FILE_EXISTS)
                    passOver(quotedName(lastPart(partialPath(path))) + " to " +
                        quotedName(lastPart(partialPath(path, kPartialTries - 1))) + " are all taken");
                else
                    passOver(localFailure(error, upload));
                continue;
            }
            sent = 0;
            opened = false;
            zq::message m;
            m.set(kName, deviceName(index));
            request(upload ? device::file::kOpenWrite : device::file::kOpenRead, m);
            return;
        }
        end();
    }
    // The current entry is left without its file: the log and, when the
    // job ends, the user learn why.
    void passOver(string const& why)
    {
        // Local paths are made of plain names (core/filename.h).
        logStream << "could not open local file <" << localPath(index) << ">: ";
        writeLogText(logStream, why);
        logStream << endl;
        passedOver.add(quotedName(lastPart(localPath(index))) + ": " + why);
    }
    void next()
    {
        closeLocal();
        handle = kNoHandle;
        ++index;
        openEntry();
    }
    void request(unsigned command, zq::message& m)
    {
        getGlobalHandler()->requestCmd(command, device::kFilePath, m, reply, 0);
    }
    void send(unsigned command, zq::message& m)
    {
        getGlobalHandler()->sendCmd(command, device::kFilePath, m);
    }
    // Tells the device to drop the open transfer.
    void abandon()
    {
        if (handle == kNoHandle)
            return;
        zq::message m;
        m.set(zq::STD_ID, unsigned(handle));
        handle = kNoHandle;
        send(device::file::kAbandon, m);
    }
    void progress(string const& name)
    {
        if (!box)
            return;
        // A chunk's answer can come every few milliseconds; the box is laid
        // out anew for each text, so it gets one only as often as a reader
        // could follow.
        uint64_t now = timerNow();
        if (shownAt && now - shownAt < kRefreshMs)
            return;
        shownAt = now;
        box->setMessage(progressText(upload, name, done, total, meter.sample(now, done)));
    }
    void end()
    {
        if (ended)
            return;
        ended = true;
        if (timer >= 0)
            removeTimerByID(unsigned(timer));
        timer = -1;
        if (box) {
            Reference<MessageBoxWindow> closing = box;
            box = nullptr;
            closing->setListener(nullptr);
            closing->close();
        }
        if (Handler* h = getGlobalHandler(); h && started)
            h->cancel(reply);
        closeLocal();
        onEnded();
        // Last: may destroy this job.
        Reference<IBase> last = self;
        self = nullptr;
    }

    void closeLocal() { closeFile(local); }
    string currentName() { return index < entryCount() ? deviceName(index) : string(); }

    // The planned entries.
    virtual size_t entryCount() = 0;
    virtual string const& deviceName(size_t i) = 0;
    virtual string const& localPath(size_t i) = 0;
    // A folder is made when it is planned; it moves no bytes.
    virtual bool isFolder(size_t) { return false; }
    virtual void onReplyMessage(zq::message const& reply) = 0;
    virtual void onCancelled() = 0;
    virtual void onEnded() {}
    // The user closed the progress box.
    virtual void onUserCancel() { onCancelled(); }

    bool upload;
    bool started = false;
    bool ended = false;
    size_t index = 0;
    // The open request of the current entry has been answered.
    bool opened = false;
    HANDLE local = INVALID_HANDLE_VALUE;
    // The current download's partial file.
    string partial;
    // Entries passed over, each with why.
    Refusals passedOver;
    // Bytes of the current entry sent or received.
    uint64_t sent = 0;
    int64_t handle = kNoHandle;
    uint64_t done = 0;
    uint64_t total = 0;
    RateMeter meter;
    uint64_t shownAt = 0;

private:
    void onReply(IEvent* event)
    {
        auto hold = keepAlive<IBase>(this);
        if (!ended && event)
            onReplyMessage(static_cast<MessageEvent*>(event)->getMessageRef());
    }
    void onTimer(IEvent*)
    {
        timer = -1;
        if (ended)
            return;
        box = showProgressBox(upload ? "Uploading Files" : "Downloading Files",
            progressText(upload, currentName(), done, total, meter.rate()), cancelled);
    }
    void onCancel(IEvent*)
    {
        auto hold = keepAlive<IBase>(this);
        box = nullptr;  // closed by its button
        if (!ended)
            onUserCancel();
    }

    Reference<EventListener> reply;
    Reference<EventListener> fired;
    Reference<EventListener> cancelled;
    Reference<MessageBoxWindow> box;
    Reference<IBase> self;  // a running job keeps itself
    int64_t timer = -1;
};

class Upload : public Job, public FileUpload {
public:
    Upload() : Job(true) {}
    ~Upload() override { end(); }

    bool plan(vector<string> const& localPaths, string const& devicePrefix) override
    {
        WinLocalFiles local;
        UploadPlan more;
        planUpload(local, localPaths, devicePrefix, more);
        logRefusals(more.refused, "upload");
        if (more.refused.count)
            showError(kUploadFailed,
                "Not uploaded: " + more.refused.kept[0] +
                    (more.refused.count > 1 ? " and " + toDecimal(more.refused.count - 1) + " more"
                                            : string()));
        // Folders are made at once; the device needs no answer for them.
        for (string const& folder : more.folders) {
            zq::message m;
            m.set(kName, folder);
            send(device::file::kMakeFolder, m);
        }
        for (UploadItem const& f : more.files)
            items.push_back(f);
        total = addSizes(total, more.total);
        return !more.files.empty();
    }
    void start() override { run(); }
    void cancel() override { onCancelled(); }
    bool finished() override { return ended; }

private:
    size_t entryCount() override { return items.size(); }
    string const& deviceName(size_t i) override { return items[i].deviceName; }
    string const& localPath(size_t i) override { return items[i].localPath; }
    // Reads the chunk after those read so far straight into the next write
    // request. A short read is kept until that request would go.
    void readAhead()
    {
        uint64_t left = items[index].size - readBytes;
        DWORD want = DWORD(left < kChunkBytes ? left : kChunkBytes);
        ahead = zq::message();
        zq::bytes& data = ahead.editRaw(kData.key());
        DWORD got = 0;
        if (want && !ReadFile(local, data.grow(want), want, &got, nullptr))
            got = 0;
        // A short read leaves no byte in the request that the file did not give.
        data.resize(got);
        aheadShort = got < want;
        readBytes += got;
        aheadBytes = got;
    }
    // Sends the chunk read ahead, then reads the next while the device
    // stores this one: one request in flight, the disk off its path.
    void sendChunk()
    {
        UploadItem const& item = items[index];
        if (aheadShort) {
            // The file shrank since it was planned: the device must not keep
            // a file cut short, and waiting for the rest would never end.
            logStream << "ERROR: " << item.localPath << " is shorter than planned" << endl;
            abandon();
            showError(kUploadFailed, item.deviceName + ": the local file is shorter than planned");
            next();
            return;
        }
        zq::message m(std::move(ahead));
        m.set(zq::STD_ID, unsigned(handle));
        sent += aheadBytes;
        done += aheadBytes;
        m.set(kLast, sent == item.size);
        request(device::file::kWrite, m);
        if (sent < item.size)
            readAhead();
    }
    void onReplyMessage(zq::message const& reply) override
    {
        if (!opened) {
            opened = true;
            if (isError(reply, nullptr, nullptr)) {
                logDeviceError("open error: ", reply);
                passedOver.add(quotedName(lastPart(items[index].localPath)) +
                    ": the device refused it: " + errorText(reply));
                next();
                return;
            }
            handle = reply.has(zq::STD_ID) ? int64_t(reply.get(zq::STD_ID)) : kNoHandle;
            readBytes = 0;
            readAhead();
            sendChunk();
            return;
        }
        if (isError(reply, nullptr, nullptr)) {
            showError(string(kUploadFailed), reply);
            next();
            return;
        }
        progress(items[index].deviceName);
        if (sent < items[index].size) {
            sendChunk();
            return;
        }
        next();
    }
    void onCancelled() override
    {
        abandon();
        end();
    }
    void onEnded() override
    {
        if (started && passedOver.count)
            showError(kUploadFailed, passedOver.lines("Not uploaded"));
    }

    vector<UploadItem> items;
    // The next write request, its bytes read; bytes of the file read so far.
    zq::message ahead;
    DWORD aheadBytes = 0;
    bool aheadShort = false;
    uint64_t readBytes = 0;
};

// A file held open without sharing in a temporary folder while this process
// uses the folder: no other process can delete it then, and the system
// closes it when this process ends, however it ends.
class TemporaryHold {
public:
    ~TemporaryHold() { release(); }
    void hold(string const& folder)
    {
        release();
        path = widen(folder + "\\" + kTemporaryHoldFile);
        file =
            CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
    }
    void release()
    {
        if (file == INVALID_HANDLE_VALUE)
            return;
        closeFile(file);
        DeleteFileW(path.c_str());
    }

private:
    std::wstring path;
    HANDLE file = INVALID_HANDLE_VALUE;
};

// Empties and removes a folder this program made, down to depth folders; a
// link to elsewhere is removed itself, never followed.
void removeTree(std::wstring const& folder, unsigned depth)
{
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..")
                continue;
            std::wstring path = folder + L"\\" + name;
            bool isFolder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            bool redirect = (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
            if (!isFolder)
                DeleteFileW(path.c_str());
            else if (redirect || !depth)
                RemoveDirectoryW(path.c_str());
            else
                removeTree(path, depth - 1);
        } while (FindNextFileW(find, &entry));
        FindClose(find);
    }
    RemoveDirectoryW(folder.c_str());
}

class Download;
// The downloads under way, for cutDownloads.
vector<Download*>& runningDownloads()
{
    static vector<Download*> running;
    return running;
}

class Download : public Job, public FileDownload {
public:
    // Over the map's objects, or a list the caller keeps alive.
    Download(IGenericMap* map, IDeviceFiles* list)
        : Job(false), holdMap(map), mapFiles(map), list(list ? list : &mapFiles)
    {
    }
    ~Download() override
    {
        end();
        deleteTemporaries();
    }

    bool plan(vector<unsigned> const& ids, string const& folder) override
    {
        string into = folder;
        if (into.empty()) {
            if (temporaryFolder.empty() && !makeTemporaryFolder())
                return false;
            into = temporaryFolder;
        }
        size_t first = planned_.items.size();
        planDownload(*list, ids, into, planned_, systemFold);
        logRefusals(planned_.refused, "download");
        refused = planned_.refused;
        planned_.refused = Refusals();
        for (size_t i = first; i < planned_.items.size(); ++i) {
            DownloadItem const& item = planned_.items[i];
            std::wstring path = widen(item.localPath);
            if (item.folder) {
                CreateDirectoryW(path.c_str(), nullptr);
            } else if (folder.empty()) {
                // The drag names these files before they arrive.
                HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
                closeFile(h);
            }
        }
        total = planned_.total;
        return planned_.items.size() > first;
    }
    vector<string> const& dragPaths() override
    {
        static vector<string> const none;
        return temporaryFolder.empty() ? none : planned_.selected;
    }
    void start() override
    {
        if (!started)
            runningDownloads().push_back(this);
        run();
    }
    void runToEnd() override
    {
        auto hold = keepAlive<IBase>(this);
        start();
        while (!ended)
            loopStep()();
    }
    void cancel() override { onUserCancel(); }
    void onUserCancel() override
    {
        string name = unfinished();
        cancelled = true;
        onCancelled();
        if (!name.empty())
            showError(kErrorBoxTitle, "Download cancelled: " + name + " did not finish");
    }
    // Ends the job at once and says nothing: the process ends (cutDownloads).
    void cutShort()
    {
        quiet = true;
        onCancelled();
    }
    bool finished() override { return ended; }
    unsigned completed() override { return completedFiles; }
    unsigned planned() override { return planned_.files; }
    string refusal(char const* what) override { return refused.text(what); }
    string written(char const* what) override { return writtenNote(what, planned_.selected); }
    void reportTo(ITablePane* pane) override { reportPane = pane; }
    void deleteTemporaries() override
    {
        if (temporaryFolder.empty())
            return;
        closeLocal();
        for (size_t i = planned_.items.size(); i-- > 0;) {
            std::wstring path = widen(planned_.items[i].localPath);
            if (planned_.items[i].folder) {
                RemoveDirectoryW(path.c_str());
                continue;
            }
            DeleteFileW(path.c_str());
            DeleteFileW(widen(partialPath(planned_.items[i].localPath)).c_str());
        }
        if (!partial.empty())
            DeleteFileW(widen(partial).c_str());
        temporaryHold.release();
        RemoveDirectoryW(widen(temporaryFolder).c_str());
        temporaryFolder = string();
    }

private:
    bool makeTemporaryFolder()
    {
        wchar_t base[MAX_PATH + 1];
        wchar_t name[MAX_PATH + 1];
        DWORD n = GetTempPathW(MAX_PATH + 1, base);
        if (!n || n > MAX_PATH || !GetTempFileNameW(base, widen(kTempPrefix).c_str(), 0, name))
            return false;
        DeleteFileW(name);
        if (!CreateDirectoryW(name, nullptr))
            return false;
        temporaryFolder = narrow(name);
        temporaryHold.hold(temporaryFolder);
        return true;
    }
    size_t entryCount() override { return planned_.items.size(); }
    string const& deviceName(size_t i) override { return planned_.items[i].deviceName; }
    string const& localPath(size_t i) override { return planned_.items[i].localPath; }
    bool isFolder(size_t i) override { return planned_.items[i].folder; }
    void read()
    {
        zq::message m;
        m.set(zq::STD_ID, unsigned(handle));
        m.set(kLength, kChunkBytes);
        request(device::file::kRead, m);
    }
    // Ends the current file without it: the device drops the transfer, the
    // part written here is deleted, the user told why.
    void fail(string const& why)
    {
        abandon();
        discardLocal();
        failed.add(quotedName(lastPart(planned_.items[index].localPath)) + ": " + why);
        showError(kErrorBoxTitle,
            string(kDownloadFailed) + " " + visibleText(planned_.items[index].deviceName) + ": " + why);
        next();
    }
    void onReplyMessage(zq::message const& reply) override
    {
        DownloadItem const& item = planned_.items[index];
        if (!opened) {
            opened = true;
            if (isError(reply, nullptr, nullptr)) {
                discardLocal();
                failed.add(quotedName(lastPart(item.localPath)) + ": " + errorText(reply));
                showError(string(kDownloadFailed), reply);
                next();
                return;
            }
            handle = reply.has(zq::STD_ID) ? int64_t(reply.get(zq::STD_ID)) : kNoHandle;
            limitToDisk(item);
            idleReads = 0;
            writer.clear();
            read();
            return;
        }
        if (!writeFailure.empty()) {
            // The answer to the read that was out when the disk failed: the
            // device still holds the file only if it said more would come.
            string why = writeFailure;
            writeFailure = string();
            if (isError(reply, nullptr, nullptr) || reply.get(kLast))
                handle = kNoHandle;
            fail(why);
            return;
        }
        if (isError(reply, nullptr, nullptr)) {
            logDeviceError("write error: ", reply);
            handle = kNoHandle;
            fail(errorText(reply));
            return;
        }
        zq::bytes const& data = reply.getRawRef(kData.key());
        bool last = reply.get(kLast);
        if (data.size() > kChunkBytes) {
            fail("the device sent more than was asked");
            return;
        }
        // A file the device writes to while it is read (a log) comes whole,
        // to the chunk the device calls last; one that goes on past any
        // sensible size, or past the room on the disk, is not kept as a part
        // that looks whole.
        if (data.size() > limit - sent) {
            if (last)
                handle = kNoHandle;
            fail(limitedByDisk ? "the disk has room for only " + toDecimal(limit) + " bytes of it"
                               : "it grew past " + toDecimal(limit) +
                        " bytes while it was read (listed: " + toDecimal(item.size) + " bytes)");
            return;
        }
        if (!last && data.empty() && ++idleReads > kIdleReads) {
            fail("the device sends nothing more but never says the file ended");
            return;
        }
        if (!data.empty())
            idleReads = 0;
        // The next chunk is asked for before this one goes to disk: the
        // device reads while this process writes.
        if (!last)
            read();
        LocalSink sink(local);
        size_t take = data.size();
        if (!writer.add(sink, data.data(), take) || (last && !writer.flush(sink))) {
            logStream << "WriteFile failed" << endl;
            // With a read out, moving on now would put a second request in
            // flight: the failure waits for its answer.
            if (last)
                fail("could not write " + item.localPath);
            else
                writeFailure = "could not write " + item.localPath;
            return;
        }
        sent += take;
        done += take;
        if (done > total)
            total = done;
        progress(item.deviceName);
        if (last) {
            handle = kNoHandle;
            closeLocal();
            // Whole: only now does it take its name.
            if (!MoveFileExW(
                    widen(partial).c_str(), widen(item.localPath).c_str(), MOVEFILE_REPLACE_EXISTING)) {
                logStream << "could not rename <" << partial << ">" << endl;
                fail("could not name it " + item.localPath);
                return;
            }
            partial = string();
            ++completedFiles;
            next();
        }
    }
    // The entry's limit, lowered to the room left on the local disk.
    void limitToDisk(DownloadItem const& item)
    {
        limit = item.limit;
        limitedByDisk = false;
        uint32_t slash = item.localPath.rfind('\\');
        ULARGE_INTEGER room;
        if (slash != string::npos &&
            GetDiskFreeSpaceExW(
                widen(item.localPath.substr(0, slash + 1)).c_str(), &room, nullptr, nullptr) &&
            room.QuadPart < limit) {
            limit = room.QuadPart;
            limitedByDisk = true;
        }
    }
    // Gives up the current file: only its partial file was written.
    void discardLocal()
    {
        writer.clear();
        closeLocal();
        if (!partial.empty())
            DeleteFileW(widen(partial).c_str());
    }
    void onCancelled() override
    {
        abandon();
        if (started && !ended)
            discardLocal();
        index = planned_.items.size();
        end();
    }
    void onEnded() override
    {
        leaveRunning();
        if (started && !quiet)
            report();
    }
    // What happened, once the job has ended: the File List's status line
    // says how many files arrived and, in red, what did not and why; with
    // no list to say it in, a box names the files passed over (those that
    // failed on the way had a box of their own).
    void report()
    {
        DownloadOutcome outcome;
        outcome.arrived = completedFiles;
        outcome.planned = planned_.files;
        outcome.cancelled = cancelled;
        outcome.missed = refused;
        outcome.missed.take(passedOver);
        outcome.missed.take(failed);
        outcome.selected = planned_.selected;
        Reference<ITablePane> pane = reportPane;
        reportPane = nullptr;
        void* bar = pane ? pane->cast(iid::StatusBar) : nullptr;
        if (bar && static_cast<IWindow*>(bar)->isRealized()) {
            string text;
            if (outcomeText(outcome, text))
                showRefusal(pane, text);
            else
                showWritten(pane, text);
            return;
        }
        if (passedOver.count)
            showError(kDownloadFailed, passedOver.lines("Not downloaded"));
    }
    void leaveRunning()
    {
        vector<Download*>& running = runningDownloads();
        for (size_t i = 0; i < running.size(); ++i)
            if (running[i] == this) {
                running.erase(running.begin() + i);
                return;
            }
    }

public:
    // The file being fetched, as a message names it; empty when none is.
    string unfinished()
    {
        if (!started || ended || index >= planned_.items.size())
            return string();
        // Made of the chosen folder and plain names (core/filename.h).
        return planned_.items[index].localPath;
    }

private:
    Reference<IBase> holdMap;
    MapFiles mapFiles;
    IDeviceFiles* list;
    DownloadPlan planned_;
    // What the last plan refused.
    Refusals refused;
    // Files that failed while they were fetched (each said in a box then).
    Refusals failed;
    // The user closed the progress box.
    bool cancelled = false;
    // The job ends without a word: the process ends (cutDownloads).
    bool quiet = false;
    // Told what happened when the job ends; held until then.
    Reference<ITablePane> reportPane;
    string temporaryFolder;
    // Tells a later process that the folder is in use (sweepTemporaryFolders).
    TemporaryHold temporaryHold;
    unsigned completedFiles = 0;
    // A local write that failed while the next read was out.
    string writeFailure;
    // The current file's most bytes, and whether the disk set them.
    uint64_t limit = 0;
    bool limitedByDisk = false;
    // Empty chunks in a row that were not the last.
    unsigned idleReads = 0;
    // The current file's bytes not yet written: all of it is once the
    // device's last chunk is in.
    files::BlockWriter writer;
};

}  // namespace

string files::cutDownloads()
{
    vector<string> names;
    // Each cancel takes its job off the list.
    while (!runningDownloads().empty()) {
        Download* job = runningDownloads().back();
        auto hold = keepAlive<IBase>(job);
        if (string name = job->unfinished(); !name.empty())
            names.push_back(name);
        job->cutShort();
    }
    string text;
    for (string const& name : names) {
        logStream << "download cut short: " << name << endl;
        text += (text.empty() ? "" : ", ") + name;
    }
    return text;
}

void files::sweepTemporaryFolders()
{
    wchar_t base[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, base);
    if (!n || n > MAX_PATH)
        return;
    std::wstring folder(base);
    if (!folder.empty() && folder.back() != L'\\')
        folder += L'\\';
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((folder + widen(kTempPrefix) + L"*.tmp").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return;
    vector<std::wstring> leftovers;
    do {
        bool isFolder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        bool redirect = (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        if (!isFolder || redirect)
            continue;
        std::wstring path = folder + entry.cFileName;
        // Only a folder that carries this program's hold is ours; while a
        // live process holds it, the hold will not go.
        if (DeleteFileW((path + L"\\" + widen(kTemporaryHoldFile)).c_str()))
            leftovers.push_back(path);
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    for (std::wstring const& path : leftovers) {
        logStream << "removed the leftover temporary folder ";
        writeLogText(logStream, narrow(path.c_str()));
        logStream << endl;
        removeTree(path, kMaxDepth + 1);
    }
}

bool commonUploadDialog(vector<string>& paths)
{
    static wchar_t file[kDialogChars];
    file[0] = 0;
    OPENFILENAMEW d;
    IWindow* main = getMainWindow();
    prepareFileDialog(d, file, kDialogChars, main ? main->getHandle() : nullptr, L"Upload File", nullptr,
        nullptr,
        OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY);
    if (!runFileDialog(d, false))
        return false;
    // One path, or a folder followed by names, each ended by a zero.
    string first = narrow(file);
    wchar_t const* name = file + wcslen(file) + 1;
    if (!*name) {
        paths.push_back(first);
        return true;
    }
    for (; *name; name += wcslen(name) + 1)
        paths.push_back(first + "\\" + narrow(name));
    return true;
}

bool commonFolderChooser(string& folder)
{
    IWindow* main = getMainWindow();
    return browseForFolder(main ? main->getHandle() : nullptr, "Select Download Folder:", string(), folder);
}

namespace {

// "Upload..." and "Download" of one table; the pane holds them.
struct TableActions : EventListener {
    ITablePane* pane;
    bool download;
    TableActions(ITablePane* pane, bool download) : pane(pane), download(download) {}
    void invoke(IEvent*) override
    {
        if (download)
            downloadSelected(pane);
        else
            uploadChosen();
    }
};

}  // namespace

FileUpload* createFileUpload() { return new Upload; }

FileDownload* createFileDownload(IGenericMap* map) { return new Download(map, nullptr); }

FileDownload* createFileDownload(IDeviceFiles* list) { return new Download(nullptr, list); }

void uploadChosen()
{
    vector<string> paths;
    if (!uploadChooser()(paths)) {
        logStream << "GetOpenFileName failed" << endl;
        return;
    }
    Reference<FileUpload> job(createFileUpload());
    if (job->plan(paths, string()))
        job->start();
}

void downloadSelected(ITablePane* pane)
{
    ITable* table = pane ? pane->getTable() : nullptr;
    if (!table)
        return;
    vector<unsigned> ids;
    table->getSelectedKeysInOrder(ids);
    string folder;
    if (ids.empty() || !folderChooser()(folder))
        return;
    Reference<FileDownload> job(createFileDownload(pane->currentMap()));
    bool planned = job->plan(ids, folder);
    if (string refusal = job->refusal("Not downloaded"); !refusal.empty())
        showRefusal(pane, refusal);
    else
        showWritten(pane, job->written("Downloading as"));
    if (planned) {
        job->reportTo(pane);
        job->start();
    }
}

namespace {

IStatusBar* statusBarOf(ITablePane* pane)
{
    void* bar = pane ? pane->cast(iid::StatusBar) : nullptr;
    return bar ? static_cast<IStatusBar*>(static_cast<IWindow*>(bar)) : nullptr;
}

void showNote(ITablePane* pane, string const& text, bool refusal)
{
    IStatusBar* bar = statusBarOf(pane);
    if (!bar)
        return;
    bar->removeCell(kRefusalCell);
    if (!text.empty()) {
        bar->addCell(kRefusalCell);
        bar->setCellWeight(kRefusalCell, refusal ? kRefusalWeight : kWrittenWeight);
        if (refusal)
            bar->setCellColor(kRefusalCell, kRefusalColor);
        bar->setCellText(kRefusalCell, text);
    }
    // The cells share the bar anew; its size stays.
    bar->layout();
    bar->invalidate(true);
}

}  // namespace

void showRefusal(ITablePane* pane, string const& text) { showNote(pane, text, true); }

void showWritten(ITablePane* pane, string const& text) { showNote(pane, text, false); }

void installFileTransfer(ITablePane* pane)
{
    if (!pane)
        return;
    if (Toolbar* toolbar = static_cast<Toolbar*>(pane->cast(iid::Toolbar))) {
        toolbar->addGap(kUploadSeparatorId);
        toolbar->addTextButton(kUploadButtonId, "Upload...", new TableActions(pane, false));
    }
    pane->addMenuEntry("Download", new TableActions(pane, true), true);
    // The names are shown as the files a download writes, and so are
    // those a refusal names.
    if (ITable* table = pane->getTable())
        table->setUtf8Text(true);
    if (IStatusBar* bar = statusBarOf(pane))
        bar->setUtf8Text(true);
    installFileDragDrop(pane);
}

UploadChooser setUploadChooser(UploadChooser upload) { return uploadChooser.bind(upload); }
FolderChooser setFolderChooser(FolderChooser folder) { return folderChooser.bind(folder); }
TransferLoopStep setTransferLoopStep(TransferLoopStep step) { return loopStep.bind(step); }
