// Drag and drop of files against a device (the simulator): helper_filedrop
// PORT password=TEXT source=DIR drop=LOCALPATH onto=FOLDER drag=DEVICENAME
// logs in, opens the "Files" window from the simulator's description in DIR,
// drops LOCALPATH (a CF_HDROP data object of our own, as the shell would
// send) onto the row of the device folder FOLDER, waits for the file to be
// listed there, then drags the row DEVICENAME out as far as a drop outside
// the program: its download, and the temporary file going with the data
// object. Last it copies the row (the table's Ctrl+C), drags it again, and
// pastes the copy from the clipboard. It prints, one a line:
//   LISTED name | UPLOADED name size | DRAGGED size sha256 | DELETED |
//   DRAGGED AFTER COPY | PASTED size sha256 | PASTE DELETED | FAILED what | END
#include <windows.h>

#include <shlobj.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "api/container/objectmap.h"
#include "api/window/tablepane.h"
#include "app/win/datafolder.h"
#include "app/main/win/seams.h"
#include "app/devicetools/filedrop.h"
#include "core/settingsfile.h"
#include "core/stream.h"
#include "crypto/digest.h"
#include "gen/reader.h"
#include "gen/service/service.h"
#include "gen/skin.h"
#include "gen/slots/text.h"
#include "gen/slots/win/screen.h"
#include "gen/type/slot.h"
#include "gen/type/type.h"
#include "qaw/ole/ole.h"
#include "qaw/panes/mdi.h"
#include "qaw/table/itable.h"
#include "qaw/window/loop.h"
#include "qaw/winmgr/winmgr.h"
#include "tests/api/win/objwin_support.h"
#include "tests/qaw/window_fakes.h"
#include "tests/support/win/device_session.h"
#include "tests/support/win/pump.h"

namespace {

struct Options {
    unsigned port = 0;
    string password, source, drop, onto, drag;
} options;

DeviceSession* device = nullptr;

void line(string const& text) { replyLine(std::string(text.c_str(), text.size())); }

bool waitUntil(bool (*ready)()) { return device->pumpUntil(ready, 60000); }

std::vector<std::unique_ptr<JSNodeReader>> readers;

bool loadDescription(char const* name)
{
    std::ifstream in(
        std::string(options.source.c_str()) + "/tools/devsim/descriptions/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string t = text.str();
    if (t.empty())
        return false;
    if (std::string(name) == "labels.txt") {
        loadLabelTree(t.data(), uint32_t(t.size()));
        return true;
    }
    readers.emplace_back(new JSNodeReader);
    readers.back()->feed(t.data(), uint32_t(t.size()));
    return loadServices(readers.back()->finish()) > 0;
}

// The pane the "file" slot hands its installer: the file list's.
ITablePane* files = nullptr;

void install(ITablePane* pane)
{
    files = pane;
    installFileDragDrop(pane);
}

IGenericMap* fileMap() { return files ? files->currentMap() : nullptr; }

// The id of the listed object of that "File Name", or kNoKey.
unsigned idOf(string const& name)
{
    IGenericMap* map = fileMap();
    if (!map)
        return kNoKey;
    vector<unsigned> ids;
    map->getIds(ids);
    for (unsigned id : ids) {
        IObject* object = map->findObject(id);
        CType* type = typeOf(object);
        Slot* slot = type ? type->slot("File Name") : nullptr;
        if (slot && slot->valueText(object) == name)
            return id;
    }
    return kNoKey;
}

IWindow* tableWindow() { return static_cast<IWindow*>(files->getTable()->cast(iid::Window)); }

Point rowPoint(unsigned id)
{
    ITable* table = files->getTable();
    table->ensureVisible(id);
    pumpPending();
    Rect r = tableWindow()->getClientAreaBounds();
    for (int y = 0; y < r.height(); ++y)
        if (table->keyAt(Point(20, y), false) == id)
            return Point(20, y + 2);
    return Point(-1, -1);
}

void click(unsigned id)
{
    IWindow* native = tableWindow();
    while (native->isLightweight())
        native = native->getParent();
    Point at = native->fromScreen(tableWindow()->toScreen(rowPoint(id)));
    native->sendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    native->sendMessage(WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
}

// The CF_HDROP list as the shell would offer it: DROPFILES, wide names.
IDataObject* shellDrop(string const& path)
{
    wchar_t wide[MAX_PATH] = {};
    MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide, MAX_PATH - 1);
    size_t chars = wcslen(wide);
    std::string block(sizeof(DROPFILES), '\0');
    DROPFILES* header = reinterpret_cast<DROPFILES*>(block.data());
    header->pFiles = sizeof(DROPFILES);
    header->fWide = TRUE;
    block.append(reinterpret_cast<char const*>(wide), (chars + 1) * sizeof(wchar_t));
    block.append(sizeof(wchar_t), '\0');
    IDataObject* data = createDataObject(nullptr);
    setData(data, CF_HDROP, block.data(), unsigned(block.size()));
    return data;
}

string hex(unsigned char const* bytes, unsigned n)
{
    static char const digits[] = "0123456789abcdef";
    string out;
    for (unsigned i = 0; i < n; ++i) {
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 15]);
    }
    return out;
}

// The one path the data object's CF_HDROP names, or "".
string droppedPath(IDataObject* data)
{
    STGMEDIUM medium = {};
    if (!getData(data, CF_HDROP, &medium))
        return string();
    void* block = GlobalLock(medium.hGlobal);
    vector<string> paths = droppedFiles(block, GlobalSize(medium.hGlobal));
    GlobalUnlock(medium.hGlobal);
    ReleaseStgMedium(&medium);
    return paths.size() == 1 ? paths[0] : string();
}

// "<size> <sha256>" of the file.
string sizeAndDigest(string const& path)
{
    std::ifstream in(std::wstring(widen(path)).c_str(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Sha256 sha;
    sha.update(bytes.data(), unsigned(bytes.size()));
    unsigned char digest[32];
    sha.final(digest);
    return toDecimal(uint32_t(bytes.size())) + " " + hex(digest, 32);
}

bool exists(string const& path) { return GetFileAttributesW(widen(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

int main(int argc, char** argv)
{
    installProgramSeams();
    if (argc < 2)
        return 2;
    options.port = decimal(argv[1]);
    bool known = readKeyValues(argc, argv, 2, [](std::string const& key, char const* value) {
        if (key == "password")
            options.password = value;
        else if (key == "source")
            options.source = value;
        else if (key == "drop")
            options.drop = value;
        else if (key == "onto")
            options.onto = value;
        else if (key == "drag")
            options.drag = value;
        else
            return false;
        return true;
    });
    if (!known || FAILED(OleInitialize(nullptr)))
        return 2;

    DeviceSession session(options.port, options.password);
    device = &session;
    Reference<TopWindow> top = new TopWindow(WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN);
    top->setBounds(nullptr, Rect(0, 0, 800, 600), 0);
    top->create(nullptr);
    setMainWindow(top);
    ShowWindow(top->getHandle(), SW_SHOWNOACTIVATE);
    Reference<MDIArea> area = createMDIArea();
    top->add(area);
    area->setBounds(nullptr, Rect(0, 0, 800, 600), 0);
    Reference<AreaHost> host = new AreaHost(area);
    Reference<IMessage> saved = createMessage();
    initWindowManager(host, saved);
    if (!session.waitLoggedIn()) {
        line("FAILED login");
        return 1;
    }

    FileTransferInstaller installerBefore = setFileTransferInstaller(install);
    if (!loadDescription("labels.txt") || !loadDescription("files.txt")) {
        line("FAILED descriptions");
        return 1;
    }
    setupServices();
    activateServices();
    Service* service = getService(nullptr, "Files");
    if (service)
        openWindow(service, nullptr);
    if (!files || !fileMap()) {
        line("FAILED open");
        return 1;
    }
    vector<IWindow*> panes = area->getPanes();
    if (!panes.empty()) {
        panes[0]->setBounds(nullptr, Rect(0, 0, 780, 580), 0);
        panes[0]->layout();
    }

    if (!waitUntil([] { return idOf(options.onto) != kNoKey && idOf(options.drag) != kNoKey; })) {
        line("FAILED listing");
        return 1;
    }
    line("LISTED " + options.onto);

    // The drop of a file from outside onto the folder's row.
    string base = options.drop.substr(options.drop.rfind('\\') + 1);
    static string uploaded;
    uploaded = options.onto + "/" + base;
    {
        Reference<IPasteHooks> hooks = createFileDropHooks(files);
        IDataObject* data = shellDrop(options.drop);
        Point at = rowPoint(idOf(options.onto));
        if (!hooks->canPaste(tableWindow(), data, at) || !hooks->paste(tableWindow(), data, at))
            line("FAILED drop");
        data->Release();
    }
    if (waitUntil([] { return idOf(uploaded) != kNoKey; }))
        line("UPLOADED " + uploaded);
    else
        line("FAILED upload");

    // The row dragged out and dropped outside the program.
    click(idOf(options.drag));
    {
        Reference<ICopyHooks> hooks = createFileDragHooks(files);
        IDataObject* data = createDataObject(hooks);
        string path = hooks->fill(tableWindow(), data) ? droppedPath(data) : string();
        if (path.empty() || !hooks->complete(data))
            line("FAILED drag");
        else
            line("DRAGGED " + sizeAndDigest(path));
        data->Release();
        if (!path.empty() && !exists(path))
            line("DELETED");
    }

    // The row copied as Ctrl+C copies it, then dragged through the same
    // hooks; the copy's file stays for the clipboard's paste until the
    // clipboard changes.
    {
        Reference<ICopyHooks> hooks = createFileDragHooks(files);
        files->setCopyHooks(hooks);
        click(idOf(options.drag));
        files->getTable()->copy();
        IDataObject* data = createDataObject(hooks);
        if (hooks->fill(tableWindow(), data))
            line("DRAGGED AFTER COPY");
        else
            line("FAILED drag after copy");
        data->Release();
        IDataObject* clipboard = nullptr;
        string path;
        if (SUCCEEDED(OleGetClipboard(&clipboard)) && clipboard) {
            path = droppedPath(clipboard);
            clipboard->Release();
        }
        if (path.empty() || !exists(path))
            line("FAILED paste");
        else
            line("PASTED " + sizeAndDigest(path));
        OleSetClipboard(nullptr);
        if (!path.empty() && !exists(path))
            line("PASTE DELETED");
    }

    closeManagedWindows();
    releaseWindowManager();
    setFileTransferInstaller(installerBefore);
    releaseServices();
    setMainWindow(nullptr);
    top->destroy();
    line("END");
    return 0;
}
