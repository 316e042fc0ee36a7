// Drag and drop of the device's files: the CF_HDROP block against the
// DROPFILES layout (and the system's own reader), the drop hooks of the file
// list and of the main window driven with our own data objects, the drag
// hooks with scripted jobs, one in-process drag through the OLE objects, and
// the main window's registration.
#include "app/devicetools/filedrop.h"

#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "api/connection/connection.h"
#include "api/connection/deviceservices.h"
#include "api/connection/looper.h"
#include "api/container/objectmap.h"
#include "api/object/error.h"
#include "api/window/tablewindow.h"
#include "app/main/win/seams.h"
#include "app/devicetools/filetransfer.h"
#include "app/devicetools/filetransferplan.h"
#include "core/msgnames.h"
#include "core/settingsfile.h"
#include "gen/reader.h"
#include "gen/service/service.h"
#include "gen/skin.h"
#include "gen/slots/text.h"
#include "gen/type/containers.h"
#include "qaw/ole/ole.h"
#include "qaw/panes/mdi.h"
#include "qaw/table/itable.h"
#include "qaw/winmgr/winmgr.h"
#include "qaw/widget/statusbar.h"
#include "tests/api/win/objwin_support.h"
#include "tests/app/win/scratch_folder.h"
#include "tests/qaw/widget_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/win/pump.h"
#include "tests/support/recording_proxy.h"

namespace {

constexpr uint32_t kRoot = 0xFFFFFFFF;
constexpr zq::string_id kNameField(1);
constexpr zq::u32_id kTypeField(2);
constexpr zq::u32_id kContainerField(3);
constexpr zq::u32_id kSizeField(4);
constexpr zq::string_id kBaseField(5);

char const kFileList[] = "{type:'map', title:'Files', name:'File', path:[72], c:["
                         "{type:'string', name:'File Name', title:'File Name', id:'s1'},"
                         "{type:'integer', name:'type', id:'u2'},"
                         "{type:'integer', name:'container', id:'u3'},"
                         "{type:'integer', name:'Size', id:'u4'},"
                         "{type:'string', name:'basename', id:'s5'},"
                         "{type:'file'}]}";

// What the jobs were asked to do (scripted, so the hooks are seen alone).
struct JobLog {
    std::vector<std::pair<std::vector<std::string>, std::string>> uploads;  // paths, device prefix
    int uploadsStarted = 0;
    bool uploadPlans = true;
    std::vector<std::pair<std::vector<unsigned>, std::string>> downloads;  // ids, folder
    vector<string> dragPaths;
    unsigned planned = 2, completed = 2;
    int runs = 0, deletions = 0;
    std::vector<std::string> deleted;  // the first drag path of each download deleted
    void (*duringRun)() = nullptr;
    std::string refusal;  // what each plan refuses
};
JobLog* jobs = nullptr;

std::vector<std::string> strings(vector<string> const& v)
{
    std::vector<std::string> out;
    for (string const& s : v)
        out.push_back(std::string(s.c_str(), s.size()));
    return out;
}

struct FakeUpload : FileUpload {
    bool plan(vector<string> const& paths, string const& prefix) override
    {
        jobs->uploads.push_back({strings(paths), prefix.c_str()});
        return jobs->uploadPlans;
    }
    void start() override { ++jobs->uploadsStarted; }
    void cancel() override {}
    bool finished() override { return true; }
};

struct FakeDownload : FileDownload {
    vector<string> paths;
    bool plan(vector<unsigned> const& ids, string const& folder) override
    {
        jobs->downloads.push_back({std::vector<unsigned>(ids.begin(), ids.end()), folder.c_str()});
        paths = jobs->dragPaths;
        return !paths.empty();
    }
    vector<string> const& dragPaths() override { return paths; }
    void start() override {}
    void runToEnd() override
    {
        ++jobs->runs;
        if (jobs->duringRun)
            jobs->duringRun();
    }
    void cancel() override {}
    bool finished() override { return true; }
    unsigned completed() override { return jobs->completed; }
    unsigned planned() override { return jobs->planned; }
    string refusal(char const* what) override
    {
        return jobs->refusal.empty() ? string() : string(what) + ": " + jobs->refusal.c_str();
    }
    string written(char const* what) override { return files::writtenNote(what, paths); }
    void reportTo(ITablePane*) override {}
    void deleteTemporaries() override
    {
        ++jobs->deletions;
        if (!paths.empty())
            jobs->deleted.push_back(paths[0].c_str());
    }
};

FileUpload* makeUpload() { return new FakeUpload; }
FileDownload* makeDownload(IGenericMap*) { return new FakeDownload; }

// The DROPFILES block as the platform's header lays it out.
std::string expectedBlock(std::vector<std::string> const& paths)
{
    DROPFILES header = {};
    header.pFiles = sizeof header;
    std::string block(reinterpret_cast<char const*>(&header), sizeof header);
    for (std::string const& p : paths)
        block.append(p.c_str(), p.size() + 1);
    return block + '\0';
}

std::string expectedWideBlock(std::vector<std::wstring> const& paths)
{
    DROPFILES header = {};
    header.pFiles = sizeof header;
    header.fWide = TRUE;
    std::string block(reinterpret_cast<char const*>(&header), sizeof header);
    for (std::wstring const& p : paths)
        block.append(reinterpret_cast<char const*>(p.c_str()), (p.size() + 1) * sizeof(wchar_t));
    return block + std::string(sizeof(wchar_t), '\0');
}

std::string bytes(string const& s) { return std::string(s.c_str(), s.size()); }

// A data object that carries a CF_HDROP block and, when given, the window
// it came from.
IDataObject* dropData(std::string const& block, IBase* source = nullptr)
{
    IDataObject* data = createDataObject(nullptr);
    if (!block.empty())
        setData(data, CF_HDROP, block.data(), unsigned(block.size()));
    else
        setData(data, CF_TEXT, "x", 2);
    if (source)
        addSource(data, source);
    return data;
}

struct FileDropTest : WidgetTest {
    ScopedServices services;
    Reference<RecordingProxy> proxy;
    Reference<MDIArea> area = createMDIArea();
    std::unique_ptr<JSNodeReader> reader;
    std::unique_ptr<CType> type;
    Reference<ITableWindow> window;
    IGenericMap* map = nullptr;
    ITable* table = nullptr;
    JobLog log;
    size_t seen = 0;

    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        WidgetTest::SetUp();
        releaseLooper();
        createConnection(false);
        proxy = new RecordingProxy;
        getLooper()->setProxy(proxy);
        jobs = &log;
        services->uploadMaker = makeUpload;
        services->downloadMaker = makeDownload;
        services->fileTransferInstaller = installFileDragDrop;
        services.apply();
        host(area, Rect(0, 0, 400, 300));

        reader.reset(new JSNodeReader);
        reader->feed(kFileList, uint32_t(strlen(kFileList)));
        type.reset(createContainer(reader->finish()));
        ASSERT_NE(type, nullptr);
        type->resolve();
        type->setLabel(emptySkin());
        window = createTableWindow("Files", false);
        static_cast<CMap*>(type.get())->addToTableWindow(window);
        IWindow* frame = static_cast<IWindow*>(window->cast(iid::Window));
        area->add(frame);
        frame->setBounds(nullptr, Rect(0, 0, 380, 280), 0);
        frame->setVisible(true);
        frame->layout();
        map = window->currentMap();
        table = window->getTable();
        ASSERT_NE(map, nullptr);
        ASSERT_NE(table, nullptr);
        // logs/ (1) holds a.txt (2) and old/ (4), which holds b.txt (5);
        // top.txt (3) lies in the root; 6 and 7 are files that hold each
        // other, 8 and 9 folders that do.
        addFile(1, "logs", 5, kRoot);
        addFile(2, "logs/a.txt", 0, 1);
        addFile(3, "top.txt", 0, kRoot);
        addFile(4, "logs/old", 5, 1);
        addFile(5, "logs/old/b.txt", 0, 4);
        addFile(6, "loop1", 0, 7);
        addFile(7, "loop2", 0, 6);
        addFile(8, "ring1", 5, 9);
        addFile(9, "ring2", 5, 8);
        pumpPending();
        take();
    }
    void TearDown() override
    {
        window = nullptr;
        area->destroyChildren();
        pumpPending();
        jobs = nullptr;
        WidgetTest::TearDown();
        releaseLooper();
        releaseConnection();
        type.reset();
        OleUninitialize();
    }

    // The basename is the name's last part unless given.
    void addFile(
        unsigned id, char const* name, unsigned kind, unsigned container, char const* basename = nullptr)
    {
        zq::message element;
        element.set(zq::STD_ID, id);
        element.set(kNameField, string(name));
        element.set(kTypeField, kind);
        element.set(kContainerField, container);
        element.set(kSizeField, 10u);
        std::string base(name);
        element.set(kBaseField, string(basename ? basename : base.substr(base.rfind('/') + 1).c_str()));
        // The device's notification, from the table the map subscribed to.
        zq::message notice;
        for (zq::message const& m : proxy->sent)
            if (m.get(zq::SYS_CMD) == CMD_SUBSCRIBE) {
                notice.set(zq::SYS_TO, m.get(zq::SYS_FROM));
                notice.set(zq::SYS_FROM, m.get(zq::SYS_TO));
            }
        ASSERT_TRUE(notice.has(zq::SYS_TO)) << "the file list follows its table";
        notice.set(zq::SYS_CMD, zq::CMD_NOTIFY);
        notice.set(zq::STD_OBJS, vector<zq::flat_message> {zq::flat_message(element)});
        getLooper()->receive(notice);
    }
    std::vector<zq::message> take()
    {
        std::vector<zq::message> out(proxy->sent.begin() + long(seen), proxy->sent.end());
        seen = proxy->sent.size();
        return out;
    }
    IWindow* tableWindow() { return static_cast<IWindow*>(table->cast(iid::Window)); }
    // A point on the row of that object, in the table's client coordinates.
    Point rowPoint(unsigned id)
    {
        Rect r = tableWindow()->getClientAreaBounds();
        for (int y = 0; y < r.height(); ++y)
            if (table->keyAt(Point(20, y), false) == id)
                return Point(20, y + 2);
        ADD_FAILURE() << "no row for " << id;
        return Point(-1, -1);
    }
    Point belowRows()
    {
        Rect r = tableWindow()->getClientAreaBounds();
        Point p(20, r.height() - 3);
        EXPECT_EQ(table->keyAt(p, false), kNoKey);
        return p;
    }
    // The user clicks the rows (Ctrl for the second and later).
    void select(std::vector<unsigned> const& ids)
    {
        IWindow* native = tableWindow();
        while (native->isLightweight())
            native = native->getParent();
        for (size_t i = 0; i < ids.size(); ++i) {
            Point at = native->fromScreen(tableWindow()->toScreen(rowPoint(ids[i])));
            WPARAM keys = MK_LBUTTON | (i ? MK_CONTROL : 0);
            if (i)
                keyDown(VK_CONTROL);
            native->sendMessage(WM_LBUTTONDOWN, keys, MAKELPARAM(at.x, at.y));
            native->sendMessage(WM_LBUTTONUP, keys & ~WPARAM(MK_LBUTTON), MAKELPARAM(at.x, at.y));
            if (i)
                keyUp(VK_CONTROL);
        }
        vector<unsigned> got;
        table->getSelectedKeys(got);
        std::vector<unsigned> want(ids);
        std::sort(want.begin(), want.end());
        ASSERT_EQ(std::vector<unsigned>(got.begin(), got.end()), want);
    }
    static void keyDown(BYTE key)
    {
        BYTE state[256];
        GetKeyboardState(state);
        state[key] |= 0x80;
        SetKeyboardState(state);
    }
    static void keyUp(BYTE key)
    {
        BYTE state[256];
        GetKeyboardState(state);
        state[key] &= 0x7F;
        SetKeyboardState(state);
    }
    // The container each object change sent since the last look gave, by id.
    std::vector<std::pair<unsigned, unsigned>> moves()
    {
        std::vector<std::pair<unsigned, unsigned>> out;
        for (zq::message const& m : take())
            if (m.get(zq::SYS_CMD, 0u) == zq::CMD_SETOBJ)
                out.push_back({m.get(zq::STD_ID, kNoKey), m.get(kContainerField, 0u)});
        return out;
    }
    // Hooks of the kinds the "file" slot gave the pane, made over the same
    // pane, so the test can call them.
    IPasteHooks* dropHooks()
    {
        if (!drop)
            drop = createFileDropHooks(window->getPane());
        return drop;
    }
    ICopyHooks* dragHooks()
    {
        if (!drag)
            drag = createFileDragHooks(window->getPane());
        return drag;
    }
    Reference<ICopyHooks> drag;
    Reference<IPasteHooks> drop;
};

TEST(FileDropBlock, FollowsTheDropFilesLayoutAndTheSystemReadsItBack)
{
    struct Case {
        std::vector<std::string> paths;
        std::vector<std::wstring> wide;  // set: the block is UTF-16
    } const cases[] = {
        {{"C:\\temp\\vk1.tmp\\a.txt"}, {}},
        {{"C:\\t\\a.txt", "C:\\t\\logs", "D:\\x"}, {}},
        {{"C:\\t\\caf\xc3\xa9.txt", "C:\\t\\b"}, {L"C:\\t\\caf\u00e9.txt", L"C:\\t\\b"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.paths[0]);
        vector<string> paths;
        for (std::string const& p : c.paths)
            paths.push_back(string(p.c_str()));
        string block = dropFilesBlock(paths);
        std::string want = c.wide.empty() ? expectedBlock(c.paths) : expectedWideBlock(c.wide);
        EXPECT_EQ(bytes(block), want);

        // The shell's reader finds the same names in it.
        HGLOBAL global = GlobalAlloc(GMEM_MOVEABLE, block.size());
        memcpy(GlobalLock(global), block.c_str(), block.size());
        GlobalUnlock(global);
        HDROP drop = static_cast<HDROP>(global);
        ASSERT_EQ(DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0), c.paths.size());
        for (UINT i = 0; i < c.paths.size(); ++i) {
            wchar_t name[MAX_PATH] = {};
            DragQueryFileW(drop, i, name, MAX_PATH);
            char utf8[MAX_PATH * 3] = {};
            WideCharToMultiByte(CP_UTF8, 0, name, -1, utf8, sizeof utf8, nullptr, nullptr);
            EXPECT_EQ(std::string(utf8), c.paths[i]);
        }
        GlobalFree(global);
        EXPECT_EQ(strings(droppedFiles(block.c_str(), block.size())), c.paths);
    }
}

// A block from outside is read within its size whatever it claims.
TEST(FileDropBlock, AMalformedBlockGivesOnlyTheWholeNamesInIt)
{
    std::string good = expectedBlock({"C:\\a", "C:\\b"});
    std::string farStart = good;
    farStart[0] = char(200);
    std::string lowStart = good;
    lowStart[0] = 4;
    std::string overlong = expectedBlock({std::string(filedrop::kMaxPathChars + 1, 'x'), "C:\\c"});
    std::string many = expectedBlock(std::vector<std::string>(filedrop::kMaxDroppedFiles + 5, "C:\\m"));
    struct Case {
        char const* name;
        std::string block;
        size_t size;
        std::vector<std::string> want;
    } const cases[] = {
        {"whole", good, good.size(), {"C:\\a", "C:\\b"}},
        {"header cut", good, 19, {}},
        {"list starts past the end", farStart, farStart.size(), {}},
        {"list starts inside the header", lowStart, lowStart.size(), {}},
        {"second name cut", good, good.size() - 3, {"C:\\a"}},
        {"no final zero", good, good.size() - 1, {"C:\\a", "C:\\b"}},
        {"a name too long is left out", overlong, overlong.size(), {"C:\\c"}},
        {"odd size of a wide list", expectedWideBlock({L"C:\\w"}), 20 + 11, {"C:\\w"}},
    };
    for (Case const& c : cases)
        EXPECT_EQ(strings(droppedFiles(c.block.data(), c.size)), c.want) << c.name;
    EXPECT_EQ(droppedFiles(many.data(), many.size()).size(), filedrop::kMaxDroppedFiles);
}

TEST_F(FileDropTest, WhatADropWouldDoDependsOnItsOriginAndTheRowUnderThePointer)
{
    Reference<TopWindow> other = new TopWindow;
    other->create(nullptr);
    Reference<IPasteHooks> mainHooks = createFileDropHooks(nullptr);
    IWindow* list = tableWindow();
    // A refused drop moves nothing, though rows are selected.
    select({3});
    std::string files = expectedBlock({"C:\\in\\new.txt"});
    struct Case {
        char const* name;
        bool onList;
        std::string block;
        IBase* source;
        int row;  // object id under the pointer, 0: below the rows, -1: a paste
        int effect;
    } const cases[] = {
        {"no file list", true, "", nullptr, 1, 0},
        {"files over a folder row", true, files, nullptr, 1, DROPEFFECT_COPY | 0x40},
        {"files over a file row", true, files, nullptr, 2, DROPEFFECT_COPY | 0x80},
        {"files below the rows", true, files, nullptr, 0, DROPEFFECT_COPY},
        {"own rows over a folder row", true, files, list, 4, DROPEFFECT_MOVE | 0x40},
        {"own rows over a file row", true, files, list, 3, DROPEFFECT_MOVE | 0x80},
        {"rows of another window here", true, files, other.get(), 1, 0},
        {"own rows pasted from the clipboard", true, files, list, -1, 0},
        {"files on the main window", false, files, nullptr, 0, DROPEFFECT_COPY},
        {"rows on the main window", false, files, list, 0, 0},
        {"no file list on the main window", false, "", nullptr, 0, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        IDataObject* data = dropData(c.block, c.source);
        Point at = !c.onList ? Point(5, 5)
            : c.row < 0      ? Point(-1, -1)
            : c.row          ? rowPoint(unsigned(c.row))
                             : belowRows();
        IBase* target = c.onList ? static_cast<IBase*>(list) : static_cast<IBase*>(top.get());
        IPasteHooks* hooks = c.onList ? dropHooks() : mainHooks.get();
        EXPECT_EQ(hooks->canPaste(target, data, at), c.effect);
        if (!c.effect) {
            EXPECT_FALSE(hooks->paste(target, data, at));
            EXPECT_TRUE(log.uploads.empty());
            EXPECT_TRUE(moves().empty());
        }
        data->Release();
    }
    other->destroy();
}

TEST_F(FileDropTest, RowsDroppedOnTheListMoveIntoTheFolderUnderThePointer)
{
    struct Case {
        char const* name;
        std::vector<unsigned> selected;
        int row;  // 0: below the rows
        std::vector<std::pair<unsigned, unsigned>> moved;
    } const cases[] = {
        {"onto a folder row", {3, 2}, 4, {{2, 4}, {3, 4}}},
        {"onto a file row: its folder", {3}, 5, {{3, 4}}},
        {"below the rows: the root", {5}, 0, {{5, kRoot}}},
        {"a folder never into itself or what it holds", {1, 3}, 4, {{3, 4}}},
        {"a folder onto itself", {4}, 4, {}},
        {"folders that hold each other", {8, 3}, 9, {{3, 9}}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        select(c.selected);
        IDataObject* data = dropData(expectedBlock({"C:\\temp\\x"}), tableWindow());
        Point at = c.row ? rowPoint(unsigned(c.row)) : belowRows();
        EXPECT_TRUE(dropHooks()->paste(tableWindow(), data, at));
        EXPECT_EQ(moves(), c.moved);
        EXPECT_TRUE(log.uploads.empty());
        data->Release();
    }
}

TEST_F(FileDropTest, FilesFromOutsideGoUpUnderTheFolderOfTheRow)
{
    std::vector<std::string> paths = {"C:\\in\\a.txt", "C:\\in\\sub"};
    struct Case {
        char const* name;
        int row;
        char const* prefix;
    } const cases[] = {
        {"a folder row", 4, "logs/old/"},
        {"a file in a folder", 2, "logs/"},
        {"a file two folders down", 5, "logs/old/"},
        {"a file in the root", 3, ""},
        {"below the rows", 0, ""},
        {"files that hold each other", 6, ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        log.uploads.clear();
        IDataObject* data = dropData(expectedBlock(paths));
        EXPECT_TRUE(dropHooks()->paste(tableWindow(), data, c.row ? rowPoint(unsigned(c.row)) : belowRows()));
        ASSERT_EQ(log.uploads.size(), 1u);
        EXPECT_EQ(log.uploads[0].first, paths);
        EXPECT_EQ(log.uploads[0].second, c.prefix);
        data->Release();
    }
    EXPECT_EQ(log.uploadsStarted, int(std::size(cases)));
    // Nothing planned, nothing started.
    log.uploadPlans = false;
    IDataObject* data = dropData(expectedBlock(paths));
    EXPECT_TRUE(dropHooks()->paste(tableWindow(), data, belowRows()));
    EXPECT_EQ(log.uploadsStarted, int(std::size(cases)));
    data->Release();
    EXPECT_TRUE(moves().empty());
}

TEST_F(FileDropTest, DraggingOutPlansTheSelectionAndDownloadsOnlyForADropOutside)
{
    select({3, 1});
    log.dragPaths = {string("C:\\tmp\\vk1\\top.txt"), string("C:\\tmp\\vk1\\logs")};
    IDataObject* data = createDataObject(dragHooks());
    ASSERT_TRUE(dragHooks()->fill(tableWindow(), data));
    ASSERT_EQ(log.downloads.size(), 1u);
    std::vector<unsigned> planned = log.downloads[0].first;
    std::sort(planned.begin(), planned.end());
    EXPECT_EQ(planned, (std::vector<unsigned> {1, 3}));
    EXPECT_EQ(log.downloads[0].second, "");
    STGMEDIUM medium = {};
    ASSERT_TRUE(getData(data, CF_HDROP, &medium));
    std::string stored(static_cast<char const*>(GlobalLock(medium.hGlobal)), GlobalSize(medium.hGlobal));
    GlobalUnlock(medium.hGlobal);
    ReleaseStgMedium(&medium);
    std::string want = expectedBlock({"C:\\tmp\\vk1\\top.txt", "C:\\tmp\\vk1\\logs"});
    EXPECT_EQ(stored.substr(0, want.size()), want);

    // One drag download at a time.
    {
        LogCapture lines;
        IDataObject* second = createDataObject(dragHooks());
        EXPECT_FALSE(dragHooks()->fill(tableWindow(), second));
        EXPECT_TRUE(lines.contains("already in progress"));
        second->Release();
        EXPECT_EQ(log.downloads.size(), 1u);
    }

    struct Case {
        char const* name;
        IBase* target;
        unsigned completed;
        bool drops;
        int runs;
    } const cases[] = {
        {"back onto the list", tableWindow(), 0, true, 0},
        {"onto the main window", top.get(), 0, true, 0},
        {"outside, every file arrived", nullptr, 2, true, 1},
        {"outside, one file missing", nullptr, 1, false, 1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        log.runs = 0;
        log.completed = c.completed;
        addTarget(data, c.target);
        EXPECT_EQ(dragHooks()->complete(data), c.drops);
        EXPECT_EQ(log.runs, c.runs);
    }
    // The data object's end deletes the temporary files; a new drag may begin.
    EXPECT_EQ(log.deletions, 0);
    data->Release();
    EXPECT_EQ(log.deletions, 1);
    IDataObject* again = createDataObject(dragHooks());
    EXPECT_TRUE(dragHooks()->fill(tableWindow(), again));
    again->Release();
    EXPECT_EQ(log.deletions, 2);

    // Nothing to name: no data, and the temporaries go at once.
    log.dragPaths.clear();
    IDataObject* empty = createDataObject(dragHooks());
    EXPECT_FALSE(dragHooks()->fill(tableWindow(), empty));
    EXPECT_EQ(log.deletions, 3);
    empty->Release();
}

// Ctrl+C puts the rows on the clipboard as a download of their own, fetched
// at once so that a paste finds the files whole. It must not hold back a
// drag, and each download's files must last as long as its own data object.
TEST_F(FileDropTest, ACopyOnTheClipboardLeavesDraggingFreeAndKeepsItsFiles)
{
    char const copied[] = "C:\\tmp\\vk1\\top.txt";
    char const dragged[] = "C:\\tmp\\vk2\\logs";
    select({3});
    log.dragPaths = {string(copied)};
    ASSERT_TRUE(copyToClipboard(tableWindow(), dragHooks()));
    EXPECT_EQ(log.runs, 1);

    select({1});
    log.dragPaths = {string(dragged)};
    IDataObject* data = createDataObject(dragHooks());
    {
        LogCapture lines;
        EXPECT_TRUE(dragHooks()->fill(tableWindow(), data));
        EXPECT_FALSE(lines.contains("already in progress"));
    }
    // While the drop's download steps the message loop, no drag starts.
    static bool nestedFilled = true;
    static ICopyHooks* hooks = nullptr;
    static IBase* source = nullptr;
    hooks = dragHooks();
    source = tableWindow();
    log.duringRun = [] {
        IDataObject* nested = createDataObject(hooks);
        nestedFilled = hooks->fill(source, nested);
        nested->Release();
    };
    addTarget(data, nullptr);
    EXPECT_TRUE(dragHooks()->complete(data));
    log.duringRun = nullptr;
    EXPECT_EQ(log.runs, 2);
    EXPECT_FALSE(nestedFilled);
    EXPECT_EQ(log.downloads.size(), 2u);

    // The clipboard still offers the copied file, which still exists.
    EXPECT_EQ(log.deleted, std::vector<std::string> {});
    IDataObject* clip = nullptr;
    ASSERT_EQ(OleGetClipboard(&clip), S_OK);
    STGMEDIUM medium = {};
    ASSERT_TRUE(getData(clip, CF_HDROP, &medium));
    std::vector<std::string> offered =
        strings(droppedFiles(GlobalLock(medium.hGlobal), GlobalSize(medium.hGlobal)));
    GlobalUnlock(medium.hGlobal);
    ReleaseStgMedium(&medium);
    clip->Release();
    EXPECT_EQ(offered, std::vector<std::string> {copied});

    // The drag's end takes its own files only; a change of the clipboard
    // takes the copy's.
    data->Release();
    EXPECT_EQ(log.deleted, std::vector<std::string> {dragged});
    ASSERT_EQ(OleSetClipboard(nullptr), S_OK);
    EXPECT_EQ(log.deleted, (std::vector<std::string> {dragged, copied}));
}

// A row whose name holds a character that reorders the text (a file that
// shows as "invoiceexe.pdf" but is "invoice<RLO>fdp.exe") is not copied, nor
// downloaded: the list's status line says why, in red, until an action
// refuses nothing.
TEST_F(FileDropTest, ARefusedNameIsSaidInTheStatusLine)
{
    services->downloadMaker = createFileDownload;
    ScratchFolder scratch;
    static std::string folder;
    folder = bytes(scratch.path);
    services->folderChooser = [](string& chosen) {
        chosen = string(folder.c_str());
        return true;
    };
    services.apply();
    addFile(10,
        "invoice\xe2\x80\xae"
        "fdp.exe",
        0, kRoot);
    addFile(11, "a.txt", 0, kRoot);
    void* found = window->getPane()->cast(iid::StatusBar);
    ASSERT_TRUE(found);
    IStatusBar* bar = static_cast<IStatusBar*>(static_cast<IWindow*>(found));
    std::string const why = "\"invoice\xe2\x80\xae"
                            "fdp.exe\" reorders its text";
    auto refusal = [&] { return bytes(bar->getCellText(files::kRefusalCell)); };

    select({10});
    {
        LogCapture lines;
        EXPECT_FALSE(copyToClipboard(tableWindow(), dragHooks()));
        EXPECT_TRUE(lines.contains("refused \"invoice\\u202efdp.exe\""));
    }
    EXPECT_EQ(refusal(), "Not copied: " + why);
    EXPECT_GT(bar->getCellBounds(files::kRefusalCell).width(), bar->getCellBounds(0).width());

    downloadSelected(window->getPane());
    EXPECT_EQ(refusal(), "Not downloaded: " + why);
    EXPECT_TRUE(take().empty());  // nothing asked of the device

    // A copy that refuses nothing (scripted: a real one would download at
    // once) puts the name it writes in place of the reason.
    services->downloadMaker = makeDownload;
    services.apply();
    select({11});
    log.dragPaths = {string("C:\\tmp\\vk3\\a.txt")};
    EXPECT_TRUE(copyToClipboard(tableWindow(), dragHooks()));
    EXPECT_EQ(refusal(), "Copied as \"a.txt\"");
    ASSERT_EQ(OleSetClipboard(nullptr), S_OK);
}

std::vector<std::string>* boxes = nullptr;
void recordBox(string const&, string const& text) { boxes->push_back(text.c_str()); }

// A download passes over a file whose local file it cannot make (a folder
// of its name in the way, every partial name taken): once the job ends, the
// status line says in red how many files arrived and which did not and why,
// in place of the names it was writing; the files in the way stay as they
// were. With the list's window gone by then, a box says it.
TEST_F(FileDropTest, AFileTheDownloadPassesOverIsNamedWhenItEnds)
{
    ScratchFolder scratch;
    static std::string folder;
    folder = bytes(scratch.path);
    std::vector<std::string> shown;
    boxes = &shown;
    services->errorBox = recordBox;
    services->folderChooser = [](string& chosen) {
        chosen = string(folder.c_str());
        return true;
    };
    services.apply();
    addFile(30, "blocked.txt", 0, kRoot);
    addFile(31, "fine.txt", 0, kRoot);
    addFile(32, "taken.txt", 0, kRoot);
    ASSERT_TRUE(CreateDirectoryW(widen(scratch.file("blocked.txt")).c_str(), nullptr));
    for (unsigned n = 0; n < files::kPartialTries; ++n)
        scratch.write(files::partialPath("taken.txt", n).c_str(), "another program's");
    void* found = window->getPane()->cast(iid::StatusBar);
    ASSERT_TRUE(found);
    IStatusBar* bar = static_cast<IStatusBar*>(static_cast<IWindow*>(found));
    auto status = [&] { return bytes(bar->getCellText(files::kRefusalCell)); };
    // The device's side: the file opened and sent whole in one chunk. The
    // list's own messages (its subscription) pass by.
    auto request = [&](unsigned command) {
        zq::message found;
        for (zq::message const& m : take())
            if (m.get(zq::SYS_CMD, 0u) == command) {
                EXPECT_FALSE(found.has(zq::SYS_CMD)) << "one request in flight";
                found = m;
            }
        EXPECT_TRUE(found.has(zq::SYS_CMD)) << command;
        return found;
    };
    auto answer = [&](zq::message const& asked, zq::message body) {
        body.set(zq::SYS_TO, asked.get(zq::SYS_FROM));
        body.set(zq::SYS_FROM, asked.get(zq::SYS_TO));
        body.set(zq::SYS_TYPE, zq::TYPE_REPLY);
        body.set(zq::SYS_REQID, asked.get(zq::SYS_REQID));
        getLooper()->receive(body);
    };
    auto serveOne = [&](char const* name) {
        zq::message asked = request(device::file::kOpenRead);
        EXPECT_EQ(bytes(asked.get(kNameField)), name);
        zq::message opened;
        opened.set(zq::STD_ID, 5u);
        answer(asked, opened);
        zq::message chunk;
        chunk.set(zq::raw_id(3), zq::bytes(10, 'f'));
        chunk.set(zq::bool_id(4), true);
        answer(request(device::file::kRead), chunk);
    };

    select({30, 31, 32});
    downloadSelected(window->getPane());
    EXPECT_EQ(status(), "Downloading as \"blocked.txt\" (and 2 more)");
    EXPECT_NE(bar->getCellColor(files::kRefusalCell), Color(255, 0, 0));
    // Only the file that can be written is asked of the device.
    serveOne("fine.txt");
    for (zq::message const& m : take())
        EXPECT_NE(m.get(zq::SYS_CMD, 0u), device::file::kOpenRead) << "a file passed over was asked for";
    EXPECT_EQ(status(),
        "1 of 3 files arrived. Not downloaded: \"blocked.txt\": a folder of that name is in the way (and 1 "
        "more)");
    EXPECT_EQ(bar->getCellColor(files::kRefusalCell), Color(255, 0, 0));
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(scratch.read("fine.txt"), std::string(10, 'f'));
    EXPECT_NE(GetFileAttributesW(widen(scratch.file("blocked.txt")).c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
    for (unsigned n = 0; n < files::kPartialTries; ++n)
        EXPECT_EQ(scratch.read(files::partialPath("taken.txt", n).c_str()), "another program's") << n;

    // A download that passes over nothing names what it wrote, not in red.
    select({31});
    downloadSelected(window->getPane());
    serveOne("fine.txt");
    EXPECT_EQ(status(), "1 of 1 file arrived as \"fine.txt\"");
    EXPECT_NE(bar->getCellColor(files::kRefusalCell), Color(255, 0, 0));

    // The list closed while the job runs: a box names what was passed over.
    select({31, 32});
    downloadSelected(window->getPane());
    static_cast<IWindow*>(window->cast(iid::Window))->destroy();
    pumpPending();
    serveOne("fine.txt");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(
        shown[0], "Not downloaded:\n\"taken.txt\": \"taken.txt.part\" to \"taken.txt.9.part\" are all taken");
    boxes = nullptr;
}

// A copy writes the name the list shows: a device whose basename names
// another file ("aaa-report.pdf.exe" behind "aaa-report.pdf") is refused
// with the reason and nothing of it is written (a copy refusing nothing
// names what it writes: ARefusedNameIsSaidInTheStatusLine).
TEST_F(FileDropTest, ACopyIsWrittenUnderTheNameTheListShows)
{
    services->downloadMaker = createFileDownload;
    services.apply();
    addFile(20, "aaa-report.pdf", 0, kRoot, "aaa-report.pdf.exe");
    void* found = window->getPane()->cast(iid::StatusBar);
    ASSERT_TRUE(found);
    IStatusBar* bar = static_cast<IStatusBar*>(static_cast<IWindow*>(found));
    auto status = [&] { return bytes(bar->getCellText(files::kRefusalCell)); };

    select({20});
    EXPECT_FALSE(copyToClipboard(tableWindow(), dragHooks()));
    EXPECT_EQ(status(), "Not copied: \"aaa-report.pdf\" would be saved as \"aaa-report.pdf.exe\"");
    EXPECT_TRUE(take().empty());  // nothing asked of the device
}

// The rows go from the list's drag source to its drop target as OLE carries
// them: the drop moves them, and nothing is downloaded.
TEST_F(FileDropTest, AnInProcessDragMovesTheRowsWithoutDownloading)
{
    select({3});
    log.dragPaths = {string("C:\\tmp\\vk2\\top.txt")};
    IWindow* list = tableWindow();
    IDataObject* data = createDataObject(dragHooks());
    ASSERT_TRUE(dragHooks()->fill(list, data));
    addSource(data, list);
    IDropSource* source = createDropSource(dragHooks(), data);
    IDropTarget* target = createDropTarget(list, dropHooks());
    Point folder = list->toScreen(rowPoint(1));
    POINTL at = {folder.x, folder.y};
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    ASSERT_EQ(target->DragEnter(data, MK_LBUTTON, at, &effect), S_OK);
    EXPECT_EQ(effect, DWORD(DROPEFFECT_MOVE));
    EXPECT_EQ(target->DragOver(MK_LBUTTON, at, &effect), S_OK);
    EXPECT_EQ(source->GiveFeedback(effect), DRAGDROP_S_USEDEFAULTCURSORS);
    EXPECT_EQ(source->QueryContinueDrag(FALSE, 0), DRAGDROP_S_DROP);
    EXPECT_EQ(target->Drop(data, 0, at, &effect), S_OK);
    EXPECT_EQ(moves(), (std::vector<std::pair<unsigned, unsigned>> {{3, 1}}));
    EXPECT_EQ(log.runs, 0);

    // The same rows over the main window: refused.
    Reference<IPasteHooks> mainHooks = createFileDropHooks(nullptr);
    IDropTarget* mainTarget = createDropTarget(top, mainHooks);
    Point inMain = top->toScreen(Point(5, 5));
    POINTL there = {inMain.x, inMain.y};
    effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    EXPECT_EQ(mainTarget->DragEnter(data, MK_LBUTTON, there, &effect), S_OK);
    EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE));
    mainTarget->DragLeave();
    mainTarget->Release();
    target->Release();
    source->Release();
    data->Release();
    EXPECT_EQ(log.deletions, 1);
}

TEST_F(FileDropTest, TheMainWindowTakesFilesUntilItGoes)
{
    static int gone = 0;
    struct Main : TopWindow {
        ~Main() override { ++gone; }
    };
    Reference<TopWindow> main = new Main;
    main->create(nullptr);
    HWND hwnd = main->getHandle();
    createFilesDropTarget(main);
    IDropTarget* probe = createDropTarget(main, dropHooks());
    EXPECT_EQ(RegisterDragDrop(hwnd, probe), DRAGDROP_E_ALREADYREGISTERED);
    probe->Release();
    removeFilesDropTarget();
    EXPECT_EQ(RevokeDragDrop(hwnd), DRAGDROP_E_NOTREGISTERED);

    // Destroyed first: the registration goes with it, and so does its hold
    // on the window.
    createFilesDropTarget(main);
    main->destroy();
    pumpPending();
    removeFilesDropTarget();
    EXPECT_EQ(gone, 0);
    main = nullptr;
    EXPECT_EQ(gone, 1);

    // Files dropped on the main window go up to the root, and the file list
    // opens to show them.
    std::string service = std::string("[{name:'Files', title:'File List', c:[") + kFileList + "]}]";
    JSNodeReader description;
    description.feed(service.data(), uint32_t(service.size()));
    ASSERT_EQ(loadServices(description.finish()), 1u);
    setupServices();
    Service* files = getService(nullptr, "Files");
    ASSERT_NE(files, nullptr);
    Reference<MDIArea> desk = createMDIArea();
    host(desk, Rect(0, 0, 300, 200));
    Reference<AreaHost> manager = new AreaHost(desk);
    Reference<IMessage> session = createMessage();
    initWindowManager(manager, session);
    Reference<IPasteHooks> hooks = createFileDropHooks(nullptr);
    IDataObject* data = dropData(expectedBlock({"C:\\in\\x.bin"}));
    EXPECT_FALSE(openedWindow(files, nullptr));
    EXPECT_TRUE(hooks->paste(top, data, Point(3, 3)));
    EXPECT_TRUE(openedWindow(files, nullptr));
    ASSERT_EQ(log.uploads.size(), 1u);
    EXPECT_EQ(log.uploads[0].first, std::vector<std::string> {"C:\\in\\x.bin"});
    EXPECT_EQ(log.uploads[0].second, "");
    EXPECT_EQ(log.uploadsStarted, 1);
    data->Release();
    closeManagedWindows();
    releaseWindowManager();
    releaseServices();
}

}  // namespace
