#include "app/devicetools/filedrop.h"

#include <windows.h>
#include <shlobj.h>

#include <string>

#include "api/container/objectmap.h"
#include "api/window/tablepane.h"
#include "app/win/datafolder.h"
#include "app/devicetools/filetransfer.h"
#include "core/hook.h"
#include "core/member.h"
#include "core/stream.h"
#include "gen/service/service.h"
#include "gen/type/slot.h"
#include "gen/type/type.h"
#include "qaw/ole/ole.h"
#include "qaw/table/itable.h"
#include "qaw/window/window.h"
#include "qaw/winmgr/winmgr.h"

using namespace filedrop;

namespace {

// "container" of an object in the root.
constexpr uint32_t kRootFolder = 0xFFFFFFFF;
char const kTypeSlot[] = "type";
char const kContainerSlot[] = "container";
char const kNameSlot[] = "File Name";

// Besides the effect, what the table marks under the pointer: the row itself
// (a folder takes the drop in) or the line between rows.
constexpr int kMarkRow = 0x40;
constexpr int kMarkGap = 0x80;

constexpr uint32_t kDropFilesHeader = 20;
static_assert(sizeof(DROPFILES) == kDropFilesHeader);

Hook<FileUploadMaker> uploadMaker("upload maker");
Hook<FileDownloadMaker> downloadMaker("download maker");

FileUpload* newUpload() { return uploadMaker()(); }
FileDownload* newDownload(IGenericMap* map) { return downloadMaker()(map); }

// --- the file objects' fields, by slot name --------------------------------

uint32_t numberOf(IObject* object, char const* name, uint32_t fallback)
{
    uint64_t value = 0;
    return files::fileNumber(object, name, value) ? uint32_t(value) : fallback;
}

// Writes a number where fileNumber would read one; false for a type without
// such a slot.
bool setNumber(IObject* object, char const* name, uint32_t value)
{
    CType* type = typeOf(object);
    Slot* slot = type ? type->slot(name) : nullptr;
    uint64_t old = 0;
    if (!slot || !files::fileNumber(object, name, old))
        return false;
    member m = slot->getMbr();
    // The root (-1) stays all ones in a wider field.
    uint64_t wide = value == kRootFolder ? ~uint64_t(0) : value;
    string bytes;
    for (uint32_t i = 0; i < m.type->size; ++i)
        bytes.push_back(char(wide >> (8 * i)));
    m.set(object, bytes);
    return true;
}

string textOf(IObject* object, char const* name)
{
    string text;
    files::fileText(object, name, text);
    return text;
}

bool isFolder(IObject* object) { return numberOf(object, kTypeSlot, 0) == files::kFolderType; }

uint32_t containerOf(IObject* object) { return numberOf(object, kContainerSlot, kRootFolder); }

// The nearest folder that holds the object (following "container"), or null
// for one in the root.
IObject* folderAbove(IGenericMap* map, IObject* object)
{
    uint32_t id = containerOf(object);
    for (unsigned depth = 0; depth < kMaxFolderDepth && id != kRootFolder; ++depth) {
        IObject* above = map->findObject(id);
        if (!above)
            return nullptr;
        if (isFolder(above))
            return above;
        id = containerOf(above);
    }
    return nullptr;
}

// True when the folder `id` lies in `ancestor` (or is it).
bool liesIn(IGenericMap* map, uint32_t id, uint32_t ancestor)
{
    for (unsigned depth = 0; depth <= kMaxFolderDepth && id != kRootFolder; ++depth) {
        if (id == ancestor)
            return true;
        IObject* object = map->findObject(id);
        if (!object)
            return false;
        id = containerOf(object);
    }
    return false;
}

// --- where a transfer came from and went to --------------------------------

HWND handleOf(IBase* object)
{
    IWindow* window = object ? static_cast<IWindow*>(object->cast(iid::Window)) : nullptr;
    return window && window->isRealized() ? window->getHandle() : nullptr;
}

// The window recorded under the format when it belongs to this process.
HWND windowHere(IDataObject* data, unsigned format)
{
    uint32_t value = 0;
    if (!getData(data, format, &value, sizeof value) || !value)
        return nullptr;
    HWND hwnd = reinterpret_cast<HWND>(uintptr_t(value));
    DWORD process = 0;
    if (!GetWindowThreadProcessId(hwnd, &process) || process != GetCurrentProcessId())
        return nullptr;
    return hwnd;
}

// --- the CF_HDROP block -----------------------------------------------------

bool plainAscii(vector<string> const& paths)
{
    for (string const& path : paths)
        for (char c : path)
            if (uint8_t(c) >= 0x80)
                return false;
    return true;
}

void putU32(string& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(char(value >> (8 * i)));
}

uint32_t getU32(uint8_t const* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

vector<string> readDropList(HGLOBAL global)
{
    vector<string> paths;
    if (!global)
        return paths;
    void* block = GlobalLock(global);
    if (block) {
        paths = droppedFiles(block, GlobalSize(global));
        GlobalUnlock(global);
    }
    return paths;
}

vector<string> droppedPaths(IDataObject* data)
{
    STGMEDIUM medium = {};
    if (!getData(data, CF_HDROP, &medium))
        return vector<string>();
    vector<string> paths;
    if (medium.tymed == TYMED_HGLOBAL)
        paths = readDropList(medium.hGlobal);
    ReleaseStgMedium(&medium);
    return paths;
}

// --- the hooks ----------------------------------------------------------------

// Rows of the file list dragged out or copied: planned into a temporary
// folder when the data object is filled (so the names exist), downloaded when
// it is dropped outside this process (a copy at once), and deleted when that
// data object goes. A copy lives on the clipboard until the clipboard
// changes, so each data object keeps its own download; only a drag not yet
// dropped, or one whose download runs, holds the next one back.
class FileDragHooks : public ICopyHooks {
public:
    explicit FileDragHooks(ITablePane* pane) : pane(pane) {}
    ~FileDragHooks() override
    {
        while (!transfers.empty())
            released(transfers.back().data);
    }

    bool fill(IBase*, IDataObject* data) override
    {
        if (underway) {
            logStream << "already in progress" << endl;
            return false;
        }
        IGenericMap* map = pane->currentMap();
        ITable* table = pane->getTable();
        vector<unsigned> ids;
        if (!map || !table || !table->getSelectedKeysInOrder(ids))
            return false;
        Reference<FileDownload> download = newDownload(map);
        download->plan(ids, string());
        vector<string> const& paths = download->dragPaths();
        // Dragged or copied alike, the rows go out as copies: under the
        // names the list shows, or refused with the reason.
        if (string refusal = download->refusal("Not copied"); !refusal.empty())
            showRefusal(pane, refusal);
        else
            showWritten(pane, download->written("Copied as"));
        string block = paths.empty() ? string() : dropFilesBlock(paths);
        if (block.empty() || !setData(data, CF_HDROP, block.c_str(), block.size())) {
            download->deleteTemporaries();
            return false;
        }
        transfers.push_back(Transfer {data, download});
        underway = data;
        return true;
    }

    bool complete(IDataObject* data) override
    {
        Reference<FileDownload> download = downloadOf(data);
        if (!download)
            return false;
        // Into this process the rows move or are refused; nothing to fetch.
        if (isLocalCopy(data) || windowHere(data, targetFormat())) {
            settled(data);
            return true;
        }
        auto self = keepAlive<ICopyHooks>(this);
        download->runToEnd();
        settled(data);
        // A drop with a missing or partial file would hand the target less
        // than the user dragged: only a whole download is a drop.
        return download->completed() == download->planned();
    }

    void released(IDataObject* data) override
    {
        settled(data);
        for (size_t i = 0; i < transfers.size(); ++i) {
            if (transfers[i].data != data)
                continue;
            Reference<FileDownload> download = transfers[i].download;
            transfers.erase(transfers.begin() + i);
            download->deleteTemporaries();
            return;
        }
    }

private:
    struct Transfer {
        IDataObject* data;  // a key only: the data object holds these hooks
        Reference<FileDownload> download;
    };

    FileDownload* downloadOf(IDataObject* data)
    {
        for (Transfer const& t : transfers)
            if (t.data == data)
                return t.download;
        return nullptr;
    }
    void settled(IDataObject* data)
    {
        if (underway == data)
            underway = nullptr;
    }

    ITablePane* pane;  // not counted: its table holds these hooks
    vector<Transfer> transfers;
    // Filled and neither dropped nor gone: the drag under way.
    IDataObject* underway = nullptr;
};

// Files dropped from outside go up to the device; rows of the list dropped
// on the list move into the folder under the pointer.
class FileDropHooks : public IPasteHooks {
public:
    explicit FileDropHooks(ITablePane* pane) : pane(pane) {}

    int canPaste(IBase* target, IDataObject* data, Point const& position) override
    {
        if (!hasData(data, CF_HDROP))
            return 0;
        int effect = DROPEFFECT_COPY;
        if (HWND source = windowHere(data, sourceFormat())) {
            if (!movesRows(source, target, position))
                return 0;
            effect = DROPEFFECT_MOVE;
        }
        if (IObject* row = rowAt(position))
            effect |= isFolder(row) ? kMarkRow : kMarkGap;
        return effect;
    }

    bool paste(IBase* target, IDataObject* data, Point const& position) override
    {
        if (!hasData(data, CF_HDROP))
            return false;
        if (HWND source = windowHere(data, sourceFormat())) {
            if (!movesRows(source, target, position))
                return false;
            moveSelected(position);
            return true;
        }
        vector<string> paths = droppedPaths(data);
        if (paths.empty())
            return false;
        string prefix = devicePrefix(rowAt(position));
        if (!pane)
            openFilesWindow();
        Reference<FileUpload> upload = newUpload();
        if (upload->plan(paths, prefix))
            upload->start();
        return true;
    }

    void dragLeft(IBase*, IDataObject*) override {}

private:
    // Only the list's own rows move, only within it (the move acts on its
    // selection), and only where the pointer says: a paste of copied rows
    // has no place to go.
    bool movesRows(HWND source, IBase* target, Point const& position)
    {
        return pane && source == handleOf(target) && position.x >= 0 && position.y >= 0;
    }

    IObject* rowAt(Point const& position)
    {
        IGenericMap* map = pane ? pane->currentMap() : nullptr;
        ITable* table = pane ? pane->getTable() : nullptr;
        if (!map || !table || position.x < 0 || position.y < 0)
            return nullptr;
        unsigned id = table->keyAt(position, false);
        return id == kNoKey ? nullptr : map->findObject(id);
    }

    string devicePrefix(IObject* row)
    {
        IObject* folder = !row || isFolder(row) ? row : folderAbove(pane->currentMap(), row);
        return folder ? textOf(folder, kNameSlot) + "/" : string();
    }

    void moveSelected(Point const& position)
    {
        IGenericMap* map = pane->currentMap();
        ITable* table = pane->getTable();
        if (!map || !table)
            return;
        IObject* row = rowAt(position);
        uint32_t folder = !row ? kRootFolder : isFolder(row) ? row->getID() : containerOf(row);
        vector<unsigned> ids;
        table->getSelectedKeys(ids);
        Reference<IGenericMap> hold(map);
        for (unsigned id : ids) {
            Reference<IObject> object = map->findObject(id);
            // A folder never goes into itself or a folder it holds: the
            // device would be left with a folder no path reaches.
            if (!object || liesIn(map, folder, id))
                continue;
            if (setNumber(object, kContainerSlot, folder))
                map->setObject(object, nullptr);
        }
    }

    void openFilesWindow()
    {
        if (Service* files = getService(nullptr, "Files"))
            openWindow(files, nullptr);
    }

    ITablePane* pane;  // not counted: its table holds these hooks; null on the main window
};

// The main window's registration, taken back when the window is destroyed
// (while its handle still exists) or at the end of the session.
class MainDropTarget : public EventListener {
public:
    void invoke(IEvent*) override { revoke(); }
    void revoke()
    {
        if (window && window->isRealized())
            unregisterDropTarget(window);
        window = nullptr;
        hooks = nullptr;
    }

    IWindow* window = nullptr;  // not counted: the registration holds it
    Reference<IPasteHooks> hooks;
};

MainDropTarget& mainDropTarget()
{
    static Reference<MainDropTarget> target = new MainDropTarget;
    return *target;
}

}  // namespace

string dropFilesBlock(vector<string> const& paths)
{
    bool wide = !plainAscii(paths);
    string block;
    putU32(block, kDropFilesHeader);  // pFiles
    putU32(block, 0);                 // pt
    putU32(block, 0);
    putU32(block, 0);  // fNC
    putU32(block, wide ? 1 : 0);
    for (string const& path : paths) {
        if (!wide) {
            block.append(path.c_str(), path.size() + 1);
            continue;
        }
        std::wstring text = widen(path);
        for (wchar_t c : text) {
            block.push_back(char(c & 0xFF));
            block.push_back(char(c >> 8));
        }
        block.append(2, '\0');
    }
    block.append(wide ? 2 : 1, '\0');
    return block;
}

vector<string> droppedFiles(void const* block, size_t size)
{
    vector<string> paths;
    uint8_t const* bytes = static_cast<uint8_t const*>(block);
    if (!bytes || size < kDropFilesHeader)
        return paths;
    uint32_t start = getU32(bytes);
    bool wide = getU32(bytes + 16) != 0;
    if (start < kDropFilesHeader || start > size)
        return paths;
    size_t step = wide ? 2 : 1;
    size_t at = start;
    std::wstring text;
    while (paths.size() < kMaxDroppedFiles) {
        text.clear();
        size_t end = at;
        bool ended = false;
        for (; end + step <= size; end += step) {
            wchar_t c = wide ? wchar_t(bytes[end] | bytes[end + 1] << 8) : wchar_t(bytes[end]);
            if (!c) {
                ended = true;
                break;
            }
            if (text.size() <= kMaxPathChars)
                text.push_back(c);
        }
        if (!ended || text.empty())
            break;
        at = end + step;
        if (text.size() > kMaxPathChars)
            continue;
        if (wide) {
            paths.push_back(narrow(text.c_str()));
            continue;
        }
        // ANSI names: through the code page to UTF-16, then to UTF-8.
        std::string ansi(text.begin(), text.end());
        int n = MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), int(ansi.size()), nullptr, 0);
        std::wstring converted(n > 0 ? size_t(n) : 0, L'\0');
        if (n > 0)
            MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), int(ansi.size()), converted.data(), n);
        paths.push_back(narrow(converted.c_str()));
    }
    return paths;
}

ICopyHooks* createFileDragHooks(ITablePane* pane) { return new FileDragHooks(pane); }

IPasteHooks* createFileDropHooks(ITablePane* pane) { return new FileDropHooks(pane); }

void installFileDragDrop(ITablePane* pane)
{
    if (!pane)
        return;
    pane->setCopyHooks(createFileDragHooks(pane));
    pane->setPasteHooks(createFileDropHooks(pane));
}

void createFilesDropTarget(IBase* mainWindow)
{
    MainDropTarget& target = mainDropTarget();
    target.revoke();
    IWindow* window = mainWindow ? static_cast<IWindow*>(mainWindow->cast(iid::Window)) : nullptr;
    if (!window)
        return;
    Reference<IPasteHooks> hooks = createFileDropHooks(nullptr);
    if (!registerDropTarget(window, hooks)) {
        logStream << "WARNING: no file drop on the main window" << endl;
        return;
    }
    target.window = window;
    target.hooks = hooks;
    window->addDestroyListener(&target);
}

void removeFilesDropTarget()
{
    MainDropTarget& target = mainDropTarget();
    if (target.window && !target.window->isDestroyed())
        target.window->removeDestroyListener(&target);
    target.revoke();
}

FileUploadMaker setUploadMaker(FileUploadMaker upload) { return uploadMaker.bind(upload); }
FileDownloadMaker setDownloadMaker(FileDownloadMaker download) { return downloadMaker.bind(download); }
