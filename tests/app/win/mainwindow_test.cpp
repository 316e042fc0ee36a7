// The main window under Wine, driven by real window messages: its menus and
// accelerators, settings, closing, the inter-instance message and the
// session files through the scripted file dialog.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>

#include "api/login/login.h"
#include "app/main/launcher.h"
#include "core/launcher.h"
#include "app/main/win/launcherwindow.h"
#include "app/main/win/mainwindow.h"
#include "app/main/win/seams.h"
#include "app/main/win/sessionhold.h"
#include "app/sessionstart/params.h"
#include "qaw/gdi/dpi.h"
#include "qaw/persist/settings.h"
#include "qaw/table/itable.h"
#include "qaw/panes/mdi.h"
#include "qaw/window/loop.h"
#include "qaw/window/menu.h"
#include "qaw/window/placement.h"
#include "core/convert/device.h"
#include "api/connection/connection.h"
#include "tests/api/win/window_fixture.h"
#include "tests/app/win/scratch_folder.h"
#include "tests/qaw/window_fakes.h"
#include "tests/support/log_capture.h"
#include "tests/support/process.h"
#include "tests/support/win/symlink.h"
#include "tests/support/win/pump.h"

using namespace mainwindow;

namespace {

constexpr zq::u32_id kPermissions(11);

// The scripted file dialog: what it was asked, and what it answers.
struct DialogScript {
    int calls = 0;
    bool save = false;
    string initialName;
    string initialFolder;
    string answer;  // empty: cancelled
};
DialogScript script;

bool scriptedDialog(HWND, bool save, string const& name, string const& folder, string& chosen)
{
    ++script.calls;
    script.save = save;
    script.initialName = name;
    script.initialFolder = folder;
    chosen = script.answer;
    return !script.answer.empty();
}

struct ItemState {
    bool exists;
    bool checked;
    bool enabled;
};

ItemState itemState(IMenu* menu, unsigned id)
{
    UINT state = GetMenuState(menu->getHandle(), id, MF_BYCOMMAND);
    if (state == UINT(-1))
        return {false, false, false};
    return {true, (state & MF_CHECKED) != 0, (state & (MF_GRAYED | MF_DISABLED)) == 0};
}

bool fileExists(string const& path)
{
    return GetFileAttributesW(widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The error boxes shown, as (title, text).
std::vector<std::pair<std::string, std::string>> errorBoxes;
void recordBox(string const& title, string const& text)
{
    errorBoxes.push_back({title.c_str(), text.c_str()});
}

class MainWindowTest : public ::testing::Test {
protected:
    ScopedServices services;
    void SetUp() override
    {
        script = DialogScript();
        services->sessionFileDialog = scriptedDialog;
        services.apply();
        setDpi(96, 96);
    }
    void TearDown() override
    {
        if (window && !window->isDestroyed())
            window->destroy();
        window = nullptr;
        pumpPending();
        MSG quit;
        while (PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {}
        releaseWindowManager();
        releaseSettingsStore();
        setDpi(96, 96);
        setKeys(false, false);
    }

    // A main window for a session of user "admin" whose login reply gave
    // these permission bits.
    MainWindow* make(unsigned permissions = kShowPasswordsPermission, string const& session = string(),
        bool noSave = false)
    {
        zq::message params;
        params.set(sessionparam::kLogin, string("admin"));
        params.set(sessionparam::kConnectTo, string("127.0.0.1"));
        params.set(kPermissions, permissions);
        if (!session.empty())
            params.set(sessionparam::kSessionFile, session);
        params.set(sessionparam::kNoSave, noSave);
        getLogin()->setCredentials("admin", "", params);
        window = new MainWindow(params);
        return window.get();
    }
    void command(unsigned id) { window->sendMessage(WM_COMMAND, id, 0); }
    // A session of that file logs in, its error boxes recorded.
    void logInRecordingBoxes(string const& file)
    {
        errorBoxes.clear();
        services->errorBox = recordBox;
        services.apply();
        make(kShowPasswordsPermission, file);
        window->onLoginResult(true);
        pumpPending();
    }

    Reference<MainWindow> window;
};

TEST_F(MainWindowTest, MenusCarryTheirItemsInOrder)
{
    make();
    struct Row {
        IMenu* (MainWindow::*menu)();
        vector<unsigned> ids;
        vector<char const*> texts;
    } rows[] = {
        {&MainWindow::getSessionMenu, {113, 100, 101, 102, 103, 104, 114, 115, 110, 112, 111},
            {"New", "Open...", "Save", "Save As...", "", "Autosave on Close", "", "Close All Windows", "",
                "Disconnect", "Exit"}},
        {&MainWindow::getSettingsMenu, {105, 106, 107, 108, 109},
            {"Inline Comments", "Hide Passwords", "", "Zoom In\tCtrl+=", "Zoom Out\tCtrl+-"}},
    };
    for (Row const& row : rows) {
        HMENU h = (window->*row.menu)()->getHandle();
        ASSERT_EQ(GetMenuItemCount(h), int(row.ids.size()));
        for (unsigned i = 0; i < row.ids.size(); ++i) {
            char text[64] = {};
            MENUITEMINFOA item = {};
            item.cbSize = sizeof item;
            item.fMask = MIIM_ID | MIIM_STRING | MIIM_FTYPE;
            item.dwTypeData = text;
            item.cch = sizeof text - 1;
            ASSERT_TRUE(GetMenuItemInfoA(h, i, TRUE, &item));
            EXPECT_EQ(item.wID, row.ids[i]) << i;
            EXPECT_STREQ(text, row.texts[i]) << i;
            EXPECT_EQ((item.fType & MFT_SEPARATOR) != 0, *row.texts[i] == 0) << i;
        }
    }
    HMENU bar = GetMenu(window->getHandle());
    ASSERT_EQ(bar, window->getMenuBar()->getHandle());
    char first[32] = {}, second[32] = {};
    GetMenuStringA(bar, 0, first, sizeof first, MF_BYPOSITION);
    GetMenuStringA(bar, 1, second, sizeof second, MF_BYPOSITION);
    EXPECT_STREQ(first, "Session");
    EXPECT_STREQ(second, "Settings");
    EXPECT_EQ(window->getText(), string("admin@127.0.0.1 - Korvel"));
    EXPECT_EQ(getMainWindow(), static_cast<IWindow*>(window.get()));
    // Not shown until the login placed it.
    EXPECT_FALSE(IsWindowVisible(window->getHandle()));
}

TEST_F(MainWindowTest, CommandsToggleTheSettingsTheyName)
{
    make(kShowPasswordsPermission, "C:\\sessions\\router");
    struct Row {
        unsigned id;
        IMenu* (MainWindow::*menu)();
        bool (*state)();
    } rows[] = {
        {kInlineComments, &MainWindow::getSettingsMenu, [] { return ::getInlineComments(); }},
        {kHidePasswords, &MainWindow::getSettingsMenu, [] { return ::getHidePasswords(); }},
        {kAutosave, &MainWindow::getSessionMenu, [] { return theMainWindow()->isAutosaveOn(); }},
    };
    for (Row const& row : rows) {
        IMenu* menu = (window->*row.menu)();
        bool before = row.state();
        EXPECT_EQ(itemState(menu, row.id).checked, before) << row.id;
        command(row.id);
        EXPECT_EQ(row.state(), !before) << row.id;
        EXPECT_EQ(itemState(menu, row.id).checked, !before) << row.id;
        // Beyond the command range: not handled.
        window->sendMessage(WM_COMMAND, 0x20000 + row.id, 0);
        EXPECT_EQ(row.state(), !before) << row.id;
        command(row.id);
        EXPECT_EQ(row.state(), before) << row.id;
    }
}

TEST_F(MainWindowTest, AcceleratorsZoomInAndOut)
{
    make();
    struct Row {
        WPARAM key;
        int dpiAfter;
    } rows[] = {{VK_OEM_PLUS, 120}, {VK_ADD, 144}, {VK_OEM_MINUS, 120}, {VK_SUBTRACT, 96}};
    setKeys(false, true);
    for (Row const& row : rows) {
        MSG msg = {window->getHandle(), WM_KEYDOWN, row.key, 1, 0, {0, 0}};
        EXPECT_TRUE(window->translateAccelerator(&msg)) << row.key;
        pumpPending();
        EXPECT_EQ(getDpi(), row.dpiAfter) << row.key;
    }
    setKeys(false, false);
    MSG plain = {window->getHandle(), WM_KEYDOWN, VK_ADD, 1, 0, {0, 0}};
    EXPECT_FALSE(window->translateAccelerator(&plain));
}

TEST_F(MainWindowTest, ZoomStopsAtTheEndsOfTheScale)
{
    make();
    struct Row {
        int start;
        unsigned id;
        int after;
        bool inEnabled;
        bool outEnabled;
    } rows[] = {
        {192, kZoomIn, 192, false, true},
        {72, kZoomOut, 72, true, false},
        {120, kZoomIn, 144, true, true},
    };
    for (Row const& row : rows) {
        window->setZoom(row.start);
        command(row.id);
        EXPECT_EQ(getDpi(), row.after) << row.start;
        EXPECT_EQ(itemState(window->getSettingsMenu(), kZoomIn).enabled, row.inEnabled) << row.start;
        EXPECT_EQ(itemState(window->getSettingsMenu(), kZoomOut).enabled, row.outEnabled) << row.start;
    }
}

TEST_F(MainWindowTest, HidePasswordsFollowsThePermission)
{
    struct Row {
        unsigned permissions;
        bool hiddenAfterLoad;
        bool hiddenAfterCommand;
    } rows[] = {{0, true, true}, {kShowPasswordsPermission, false, true}};
    for (Row const& row : rows) {
        make(row.permissions);
        EXPECT_TRUE(::getHidePasswords());
        Reference<IMessage> stored = createMessage();
        stored->set("hpwd", string(1, '\0'));
        window->load(stored);
        EXPECT_EQ(::getHidePasswords(), row.hiddenAfterLoad) << row.permissions;
        if (!row.hiddenAfterLoad)
            command(kHidePasswords);  // back on
        command(kHidePasswords);
        command(kHidePasswords);
        EXPECT_EQ(::getHidePasswords(), row.hiddenAfterCommand) << row.permissions;
        window->destroy();
        releaseWindowManager();
    }
}

TEST_F(MainWindowTest, LoginWithoutThePermissionDisablesHidePasswords)
{
    ScratchFolder folder;
    make(0);
    LogCapture log;
    window->onLoginResult(true);
    EXPECT_TRUE(::getHidePasswords());
    EXPECT_FALSE(itemState(window->getSettingsMenu(), kHidePasswords).enabled);
    EXPECT_EQ(window->getLoginState(), kLoggedIn);
    string text = log.text();
    size_t loading = text.find("loading all settings");
    size_t start = text.find("startServices\n");
    size_t done = text.find("startServices done");
    ASSERT_NE(loading, string::npos);
    ASSERT_NE(start, string::npos);
    ASSERT_NE(done, string::npos);
    EXPECT_LT(loading, start);
    EXPECT_LT(start, done);
    EXPECT_TRUE(IsWindowVisible(window->getHandle()));
}

// The shown boxes with that title.
vector<MessageBoxWindow*> boxesTitled(char const* title)
{
    vector<MessageBoxWindow*> found;
    for (MessageBoxWindow* box : shownBoxes())
        if (box->getText() == string(title))
            found.push_back(box);
    return found;
}

TEST_F(MainWindowTest, AFailedLoginShowsOneBox)
{
    make();
    window->onLoginResult(false);
    window->onLoginResult(false);
    EXPECT_EQ(window->getLoginState(), kHandled);
    vector<MessageBoxWindow*> boxes = boxesTitled("Dravenos Korvel Error");
    ASSERT_EQ(boxes.size(), 1u);
    // Closing the box ends the main window (and so the process).
    boxes[0]->getToolbar()->clickButton(IMessageBox::kOk);
    pumpPending();
    EXPECT_TRUE(window->isDestroyed());
}

TEST_F(MainWindowTest, ALinkThatNeverCameUpIsShownOnce)
{
    make();
    window->onLinkStateChanged(2);  // connecting
    window->onLinkStateChanged(kLinkDown);
    vector<MessageBoxWindow*> boxes = boxesTitled("Could not connect");
    ASSERT_EQ(boxes.size(), 1u);
    boxes[0]->getToolbar()->clickButton(IMessageBox::kOk);
    pumpPending();
    EXPECT_TRUE(window->isDestroyed());
}

TEST_F(MainWindowTest, ShrinkingMovesPlainLauncherItemsIntoMore)
{
    make();
    Reference<EventListener> nothing = new FunctionListener([](IEvent*) {});
    for (char const* text : {"Alpha", "Beta", "Gamma", "Delta", "Epsilon", "Zeta", "Eta", "Theta", "Iota",
             "Kappa", "Lambda", "Mu"})
        ASSERT_TRUE(launcher()->addToLauncher(nothing, text, 0, 500));
    addLauncherGroupEntry(createLauncherEntry("Routes", nullptr, nothing), "IP", 100);
    Launcher* launcher = static_cast<Launcher*>(window->getLauncherWindow());
    IMenuEntry* root = launcher->getRoot();
    auto shown = [&] {
        vector<string> texts;
        string text;
        for (unsigned i = 0; i < root->count(); ++i)
            if (root->isShown(i)) {
                root->itemAt(i)->getText(text);
                texts.push_back(text);
            }
        return texts;
    };
    launcher->computeSize(0, 0);
    int row = launcher->rowRect(0).height();
    vector<size_t> counts;
    // Rows of room: all 13 fit; then fewer, never below the window's least height.
    for (int rows : {16, 11, 9}) {
        Rect frame = window->getBounds();
        Rect client = window->getClientAreaBounds();
        int top = window->getLauncherWindow()->getBounds().top;
        int extra = frame.height() - client.height();
        window->setBounds(nullptr, Rect(0, 0, 600, top + extra + rows * row), 0);
        window->layout();
        launcher->layout();
        vector<string> texts = shown();
        counts.push_back(texts.size());
        // The group stays; "More" shows once something went into it.
        EXPECT_EQ(texts.front(), string("IP")) << rows;
        bool more = std::find(texts.begin(), texts.end(), string("More")) != texts.end();
        EXPECT_EQ(more, rows < 13) << rows;
    }
    EXPECT_GT(counts[0], counts[1]);
    EXPECT_GT(counts[1], counts[2]);
}

TEST(SessionTitle, FormsOfTheTitle)
{
    string longText(300, 'x');
    struct Row {
        TitleParts parts;
        char const* expected;
    } rows[] = {
        {{"admin", "10.0.0.1", "Gate", "3.34", "", "", "", ""}, "admin@10.0.0.1 (Gate) - Korvel v3.34"},
        {{"admin", "10.0.0.1", "Gate", "3.34", "", "DV200", "", "arm"},
            "admin@10.0.0.1 (Gate) - Korvel v3.34 on DV200 (arm)"},
        {{"admin", "10.0.0.1", "Gate", "3.34", "", "DV200", "DBX-1 board", "arm"},
            "admin@10.0.0.1 (Gate) - Korvel v3.34 on DV200+DBX-1 board (arm)"},
        {{"admin", "10.0.0.1", "Gate", "3.34", "192.168.1.9", "", "", ""},
            "admin@10.0.0.1 (Gate) via 192.168.1.9 - Korvel v3.34"},
        {{"admin", "10.0.0.1", "Gate", "3.34", "", "", "", "x86"},
            "admin@10.0.0.1 (Gate) - Korvel v3.34 (x86)"},
    };
    for (Row const& row : rows)
        EXPECT_EQ(sessionTitle(row.parts), string(row.expected));
    // A device's long texts are cut, and so is the whole title.
    TitleParts hostile {"admin", "10.0.0.1", longText, longText, "", longText, longText, longText};
    string title = sessionTitle(hostile);
    EXPECT_LE(title.size(), kTitleLimit);
    EXPECT_EQ(title.find(string(kTitleTextLimit + 1, 'x')), string::npos);
    EXPECT_EQ(title.substr(0, 16 + kTitleTextLimit), "admin@10.0.0.1 (" + string(kTitleTextLimit, 'x'));
}

TEST_F(MainWindowTest, ASecondCloseDoesNothing)
{
    ScratchFolder folder;
    string file = folder.file("s.kvw");
    make();
    loadSettings(file);  // the current file of the store, not yet on disk
    window->sendMessage(WM_CLOSE, 0, 0);
    EXPECT_EQ(window->getLoginState(), kClosing);
    EXPECT_TRUE(fileExists(file));
    DeleteFileW(widen(file).c_str());
    window->sendMessage(WM_CLOSE, 0, 0);
    window->onCommand(kExit);
    pumpPending();
    EXPECT_FALSE(fileExists(file));
    EXPECT_EQ(window->getLoginState(), kClosing);
}

// Records the inter-instance answers it gets.
class Sender : public TopWindow {
public:
    bool onMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        if (msg == instanceMessage())
            answers.push_back(unsigned(wParam));
        return TopWindow::onMsg(msg, wParam, lParam, result);
    }
    vector<unsigned> answers;
};

TEST_F(MainWindowTest, InterInstanceMessage)
{
    make();
    Reference<Sender> other = new Sender;
    other->create(nullptr);
    LPARAM from = reinterpret_cast<LPARAM>(other->getHandle());
    EXPECT_EQ(window->sendMessage(instanceMessage(), 0, from), 0);
    pumpPending();
    ASSERT_EQ(other->answers.size(), 1u);
    EXPECT_EQ(other->answers[0], 1u);
    // A quit from a window that is not one of ours is ignored.
    window->sendMessage(instanceMessage(), 2, from);
    window->sendMessage(instanceMessage(), 2, 0);
    pumpPending();
    EXPECT_EQ(window->getLoginState(), kLoggingIn);
    // From a main window of this very program it closes.
    window->sendMessage(instanceMessage(), 2, reinterpret_cast<LPARAM>(window->getHandle()));
    pumpPending();
    EXPECT_EQ(window->getLoginState(), kClosing);
    other->destroy();
}

TEST(SessionNames, ParameterAndDisplayForms)
{
    struct Row {
        char const* given;
        char const* name;
        char const* shown;
    } rows[] = {
        {"C:\\Users\\a\\sessions\\router%8291.kvw", "C:\\Users\\a\\sessions\\router%8291", "router:8291"},
        {"router.KVW", "router", "router"},
        {".kvw", ".kvw", ".kvw"},
        {"a.kvwx", "a.kvwx", "a.kvwx"},
        {"x/y\\fe80%%1", "x/y\\fe80%%1", "fe80::1"},
        {"", "", ""},
    };
    for (Row const& row : rows) {
        EXPECT_EQ(sessionNameOf(row.given), string(row.name)) << row.given;
        EXPECT_EQ(sessionDisplayName(sessionNameOf(row.given)), string(row.shown)) << row.given;
    }
    EXPECT_EQ(sessionDialogFolder("C:\\s\\router", "D:\\u"), string("C:\\s"));
    EXPECT_EQ(sessionDialogFolder("router", "D:\\u"), string("D:\\u\\sessions"));
}

TEST_F(MainWindowTest, SessionBoxAndAutosaveItem)
{
    struct Row {
        char const* session;
        bool noSave;
        char const* shown;
        bool enabled;
        bool checked;
    } rows[] = {
        {"", false, "", false, false},
        {"C:\\s\\router%8291.kvw", false, "router:8291", true, true},
        {"C:\\s\\router%8291.kvw", true, "router:8291", true, false},
    };
    for (Row const& row : rows) {
        make(kShowPasswordsPermission, row.session, row.noSave);
        EXPECT_EQ(window->getSessionBoxText(), string(row.shown)) << row.session;
        ItemState item = itemState(window->getSessionMenu(), kAutosave);
        EXPECT_EQ(item.enabled, row.enabled) << row.session;
        EXPECT_EQ(item.checked, row.checked) << row.session;
        window->destroy();
    }
}

TEST_F(MainWindowTest, SaveWithoutANameAsksSaveAs)
{
    ScratchFolder folder;
    make();
    command(kSave);
    EXPECT_EQ(script.calls, 1);
    EXPECT_TRUE(script.save);
    EXPECT_EQ(script.initialName, string(".kvw"));
    // Cancelled: logged, nothing changes.
    LogCapture log;
    script.answer = folder.file("lab%8291.kvw");
    command(kSave);
    EXPECT_EQ(script.calls, 2);
    EXPECT_TRUE(fileExists(script.answer));
    EXPECT_EQ(window->getSessionBoxText(), string("lab:8291"));
    EXPECT_TRUE(itemState(window->getSessionMenu(), kAutosave).enabled);
    // With a name Save writes without asking.
    DeleteFileW(widen(script.answer).c_str());
    command(kSave);
    EXPECT_EQ(script.calls, 2);
    EXPECT_TRUE(fileExists(script.answer));
    script.answer = string();
    command(kSaveAs);
    EXPECT_EQ(script.initialName, folder.file("lab%8291.kvw"));
    EXPECT_EQ(script.initialFolder, folder.path);
    EXPECT_TRUE(log.contains("GetSaveFileName failed"));
}

// Session > Save As a name past ASCII writes the file of that name, the
// only one in the folder, and the session box shows the name as typed (in
// the code page the box takes), not its UTF-8 bytes read one by one.
TEST_F(MainWindowTest, SaveAsANameBeyondAsciiKeepsItWhole)
{
    struct Name {
        char const* utf8;
        wchar_t const* wide;
    } const names[] = {
        {"Z\xc3\xbcrich", L"Z\u00fcrich"},
        {"\xe6\x9d\xb1\xe4\xba\xac", L"\u6771\u4eac"},
    };
    for (Name const& name : names) {
        SCOPED_TRACE(name.utf8);
        ScratchFolder folder;
        make();
        script.answer = folder.path + "\\" + name.utf8 + ".kvw";
        command(kSaveAs);
        std::vector<std::wstring> files;
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((widen(folder.path) + L"\\*").c_str(), &found);
        ASSERT_NE(search, INVALID_HANDLE_VALUE);
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                files.push_back(found.cFileName);
        } while (FindNextFileW(search, &found));
        FindClose(search);
        EXPECT_EQ(files, std::vector<std::wstring>({std::wstring(name.wide) + L".kvw"}));
        // What the box shows, read back from the code page it takes.
        BOOL lost = FALSE;
        char ansi[64] = {};
        WideCharToMultiByte(CP_ACP, 0, name.wide, -1, ansi, sizeof ansi, nullptr, &lost);
        std::string box = window->getSessionBoxText().c_str();
        wchar_t shown[64] = {};
        MultiByteToWideChar(CP_ACP, 0, box.c_str(), -1, shown, 64);
        if (!lost)
            EXPECT_EQ(std::wstring(shown), std::wstring(name.wide));
        window->destroy();
        releaseSessionFile();
    }
}

TEST_F(MainWindowTest, NewThenExitWritesNothing)
{
    ScratchFolder folder;
    string file = folder.file("router.kvw");
    make(kShowPasswordsPermission, file);
    loadSettings(file);
    command(kNew);
    EXPECT_EQ(window->getSessionName(), string());
    EXPECT_EQ(window->getSessionBoxText(), string());
    EXPECT_FALSE(itemState(window->getSessionMenu(), kAutosave).enabled);
    command(kExit);
    pumpPending();
    EXPECT_EQ(window->getLoginState(), kClosing);
    EXPECT_FALSE(fileExists(file));
}

// Every spelling of one file names one hold; other files other holds.
TEST(SessionHold, OneNameForEverySpellingOfAFile)
{
    ScratchFolder folder;
    string file = folder.file("router%8291.kvw");
    string name = sessionHoldName(file);
    for (string const& same : {folder.file("ROUTER%8291.KVW"), folder.file(".\\router%8291.kvw"),
             folder.file("x\\..\\router%8291.kvw"), folder.path + "/router%8291.kvw"})
        EXPECT_EQ(sessionHoldName(same), name) << same.c_str();
    for (string const& other : {folder.file("router%8292.kvw"), folder.file("router%8291.kvw.kvw")})
        EXPECT_NE(sessionHoldName(other), name) << other.c_str();
}

// What another process of the program does to hold a file: it makes the
// hold's objects and keeps them.
struct OtherProcessHold {
    explicit OtherProcessHold(string const& file)
    {
        for (string const& name : sessionHoldNames(file))
            handles.push_back(CreateMutexW(nullptr, FALSE, widen(name).c_str()));
    }
    ~OtherProcessHold() { release(); }
    void release()
    {
        for (HANDLE h : handles)
            if (h)
                CloseHandle(h);
        handles.clear();
    }
    std::vector<HANDLE> handles;
};

// The file's path with its folder reached through another drive letter:
// Wine's Z: (the Unix root), or on Windows a substituted drive.
struct OtherDrive {
    explicit OtherDrive(string const& folder)
    {
        typedef char*(__cdecl * UnixName)(wchar_t const*);
        auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
        if (unixName) {
            char* name = unixName(widen(folder).c_str());
            if (name) {
                path = "Z:" + string(name);
                for (char& c : path)
                    c = c == '/' ? '\\' : c;
                HeapFree(GetProcessHeap(), 0, name);
            }
        } else if (DefineDosDeviceW(0, L"Q:", widen(folder).c_str())) {
            substituted = true;
            path = "Q:";
        }
    }
    ~OtherDrive()
    {
        if (substituted)
            DefineDosDeviceW(DDD_REMOVE_DEFINITION, L"Q:", nullptr);
    }
    string path;
    bool substituted = false;
};

std::string shortPath(string const& file)
{
    wchar_t buffer[MAX_PATH];
    DWORD n = GetShortPathNameW(widen(file).c_str(), buffer, MAX_PATH);
    return n && n < MAX_PATH ? narrow(buffer).c_str() : std::string();
}

// A file is held under every spelling that reaches it: its 8.3 short name,
// its folder through another drive letter, a hard link; before it exists,
// by the name it will have in that folder. The hold of any spelling,
// whichever process makes it first, refuses every other.
TEST(SessionHold, EverySpellingOfAFileIsOneHold)
{
    ScratchFolder folder;
    OtherDrive drive(folder.path);
    ASSERT_FALSE(drive.path.empty());
    string missing = folder.file("hostile-session-long.kvw");
    EXPECT_EQ(sessionHoldName(drive.path + "\\HOSTILE-session-long.kvw"), sessionHoldName(missing));

    folder.write("hostile-session-long.kvw", "x");
    string file = folder.file("hostile-session-long.kvw");
    std::string shortName = shortPath(file);
    ASSERT_FALSE(shortName.empty());
    ASSERT_EQ(shortName.find("hostile-session-long"), std::string::npos) << shortName;
    std::vector<std::string> spellings = {shortName, (drive.path + "\\hostile-session-long.kvw").c_str()};
    string link = folder.file("linked.kvw");
    if (CreateHardLinkW(widen(link).c_str(), widen(file).c_str(), nullptr))
        spellings.push_back(link.c_str());
    for (std::string const& spelling : spellings) {
        SCOPED_TRACE(spelling);
        string other = spelling.c_str();
        {
            OtherProcessHold held(other);
            EXPECT_FALSE(holdSessionFile(file));
        }
        {
            OtherProcessHold held(file);
            EXPECT_FALSE(holdSessionFile(other));
        }
        EXPECT_TRUE(holdSessionFile(other));
        EXPECT_TRUE(holdSessionFile(file));
        releaseSessionFile();
    }
    // Another file of the folder is another hold.
    OtherProcessHold held(file);
    EXPECT_TRUE(holdSessionFile(folder.file("hostile-session-short.kvw")));
    releaseSessionFile();
}

// A session file that another process holds is read, so its windows and
// settings come back, but this session keeps no file: a box says so, Save
// asks for another name, Save As refuses that file while it is held, and
// the close writes nothing.
TEST_F(MainWindowTest, ASessionHeldByAnotherProcessIsReadButNeverWritten)
{
    ScratchFolder folder;
    string file = folder.file("shared.kvw");
    {
        clearSettings();
        getSettings(0, nullptr, 0)->set("inlc", string(1, '\1'));
        ASSERT_TRUE(writeSettings(file, nullptr));
        releaseSettingsStore();
    }
    std::string saved = ScratchFolder::readAll(file);
    OtherProcessHold other(folder.file("SHARED.kvw"));
    logInRecordingBoxes(file);
    EXPECT_TRUE(::getInlineComments());
    EXPECT_EQ(window->getSessionName(), string());
    EXPECT_FALSE(itemState(window->getSessionMenu(), kAutosave).enabled);
    ASSERT_EQ(errorBoxes.size(), 1u);
    EXPECT_EQ(errorBoxes[0].first, "Session File");
    EXPECT_EQ(errorBoxes[0].second.find("The session shared is open in another Korvel."), 0u);

    command(kSave);
    EXPECT_EQ(script.calls, 1);
    EXPECT_TRUE(script.save);
    script.answer = file;
    command(kSaveAs);
    ASSERT_EQ(errorBoxes.size(), 2u);
    EXPECT_NE(errorBoxes[1].second.find("It was not saved here"), std::string::npos);
    EXPECT_EQ(window->getSessionName(), string());
    EXPECT_EQ(ScratchFolder::readAll(file), saved);

    command(kExit);
    pumpPending();
    EXPECT_EQ(window->getLoginState(), kClosing);
    EXPECT_EQ(ScratchFolder::readAll(file), saved);

    // Once the other lets go, the file is this session's to save.
    other.release();
    command(kSaveAs);
    EXPECT_EQ(window->getSessionName(), folder.file("shared"));
    EXPECT_NE(ScratchFolder::readAll(file), saved);
}

// The quit questions asked, as (title, text), and the answer they get.
std::vector<std::pair<std::string, std::string>> quitQuestions;
bool quitAnswer = false;
bool scriptedQuitQuestion(string const& title, string const& text)
{
    quitQuestions.push_back({title.c_str(), text.c_str()});
    return quitAnswer;
}

// Whether some process holds an object of that name (this one, here).
bool holdMade(string const& name)
{
    HANDLE h = OpenMutexW(SYNCHRONIZE, FALSE, widen(name).c_str());
    if (h)
        CloseHandle(h);
    return h != nullptr;
}

// A save that fails says so in a box that names the file and why, at Save,
// Save As and Exit with Autosave on Close alike, and the file keeps what it
// held. Save As that fails leaves the session on its own file, held. At
// Exit the question lets the user stay and save elsewhere; the end of the
// Windows session asks nothing and ends.
TEST_F(MainWindowTest, AFailedSaveSaysSoAndKeepsTheFile)
{
    ScratchFolder folder;
    string file = folder.file("lab.kvw");
    {
        clearSettings();
        getSettings(0, nullptr, 0)->set("inlc", string(1, '\1'));
        ASSERT_TRUE(writeSettings(file, nullptr));
        releaseSettingsStore();
    }
    std::string saved = ScratchFolder::readAll(file);
    folder.write("blocker", "x");
    quitQuestions.clear();
    services->quitQuestion = scriptedQuitQuestion;
    logInRecordingBoxes(file);
    ASSERT_EQ(errorBoxes.size(), 0u);
    ASSERT_EQ(window->getSessionName(), folder.file("lab"));
    // Another program holds the file open, its deletion not shared.
    HANDLE held =
        CreateFileW(widen(file).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    std::string notReplaced =
        "The session was not saved in " + std::string(file.c_str()) + ": it could not be replaced: ";

    command(kSave);
    ASSERT_EQ(errorBoxes.size(), 1u);
    EXPECT_EQ(errorBoxes[0].first, "Session File");
    EXPECT_EQ(errorBoxes[0].second.find(notReplaced), 0u) << errorBoxes[0].second;
    EXPECT_NE(errorBoxes[0].second.find("The file stays as it was."), std::string::npos);
    EXPECT_EQ(ScratchFolder::readAll(file), saved);

    string elsewhere = folder.file("blocker") + "\\other.kvw";
    script.answer = elsewhere;
    command(kSaveAs);
    ASSERT_EQ(errorBoxes.size(), 2u);
    EXPECT_EQ(errorBoxes[1].second.find("The session was not saved in " + std::string(elsewhere.c_str()) +
                  ": its folder could not be made: "),
        0u)
        << errorBoxes[1].second;
    EXPECT_EQ(window->getSessionName(), folder.file("lab"));
    EXPECT_EQ(window->getSessionBoxText(), string("lab"));
    EXPECT_EQ(settingsFileName(), file);
    EXPECT_TRUE(holdMade(sessionHoldName(file)));
    EXPECT_FALSE(holdMade(sessionHoldName(elsewhere)));

    // Exit: No stays, Yes closes; neither writes the file.
    for (bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        quitAnswer = yes;
        command(kExit);
        pumpPending();
        ASSERT_EQ(quitQuestions.size(), yes ? 2u : 1u);
        EXPECT_EQ(quitQuestions.back().first, "Session File");
        EXPECT_EQ(quitQuestions.back().second.find(notReplaced), 0u) << quitQuestions.back().second;
        EXPECT_NE(quitQuestions.back().second.find("Close all the same?"), std::string::npos);
        EXPECT_EQ(window->getLoginState(), yes ? kClosing : kLoggedIn);
        EXPECT_FALSE(window->isDestroyed());
        EXPECT_EQ(ScratchFolder::readAll(file), saved);
    }
    EXPECT_EQ(errorBoxes.size(), 2u);
    CloseHandle(held);
}

TEST_F(MainWindowTest, AFailedSaveAtTheEndOfTheWindowsSessionAsksNothing)
{
    ScratchFolder folder;
    string file = folder.file("ending.kvw");
    folder.write("ending.kvw", "old");
    quitQuestions.clear();
    services->quitQuestion = scriptedQuitQuestion;
    logInRecordingBoxes(file);
    HANDLE held =
        CreateFileW(widen(file).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    LogCapture log;
    SendMessageW(window->getHandle(), WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    CloseHandle(held);
    EXPECT_EQ(window->getLoginState(), kClosing);
    EXPECT_TRUE(quitQuestions.empty());
    EXPECT_TRUE(errorBoxes.empty());
    EXPECT_TRUE(
        log.contains(("ERROR: settings not saved, " + file + " kept: it could not be replaced").c_str()));
    EXPECT_EQ(ScratchFolder::readAll(file), "old");
}

// A session file reached through a symbolic link is held where the link
// leads as well: once a save has replaced that file (a new file, a new
// identity), another process that opens it by its own path finds it held.
TEST(SessionHold, AFileReachedThroughALinkStaysHeldWhereItLeads)
{
    ScratchFolder folder;
    CreateDirectoryW(widen(folder.file("real")).c_str(), nullptr);
    folder.write("real\\target.kvw", "old");
    string link = folder.file("link.kvw"), target = folder.file("real\\target.kvw");
    FileLink made(link.c_str(), "real/target.kvw");
    ASSERT_TRUE(made.made() || !FileLink::onWine());
    if (!made.made())
        GTEST_SKIP() << "no symbolic link for this user";
    ASSERT_TRUE(holdSessionFile(link));
    folder.write("real\\new.tmp", "new");
    ASSERT_TRUE(MoveFileExW(
        widen(folder.file("real\\new.tmp")).c_str(), widen(target).c_str(), MOVEFILE_REPLACE_EXISTING));
    ASSERT_TRUE(made.isLink());
    bool held = false;
    for (string const& name : sessionHoldNames(target))
        held = held || holdMade(name);
    EXPECT_TRUE(held);
    releaseSessionFile();
    DeleteFileW(widen(link).c_str());
}

// A session file beyond what a settings file holds is not read and never
// written over: not at Exit, not by Save; the box tells why.
TEST_F(MainWindowTest, ARefusedSessionFileIsLeftAsItIs)
{
    ScratchFolder folder;
    string file = folder.file("big.kvw");
    std::string big(size_t(kMaxSettingsFileBytes) + 1, '\0');
    folder.write("big.kvw", big);
    logInRecordingBoxes(file);
    EXPECT_EQ(window->getSessionName(), string());
    ASSERT_EQ(errorBoxes.size(), 1u);
    EXPECT_EQ(errorBoxes[0].first, "Session File");
    EXPECT_EQ(errorBoxes[0].second.find((file + " is 4194305 bytes").c_str()), 0u);
    command(kSave);
    command(kExit);
    pumpPending();
    EXPECT_EQ(window->getLoginState(), kClosing);
    EXPECT_TRUE(ScratchFolder::readAll(file) == big);
}

// A managed window of the test's own.
class Managed : public TopWindow {
public:
    Managed() : TopWindow(WS_CHILD) {}
};

TEST_F(MainWindowTest, OpenClosesTheWindowsThenLoadsTheFile)
{
    ScratchFolder folder;
    string file = folder.file("saved.kvw");
    {
        clearSettings();
        IMessage* zero = getSettings(0, nullptr, 0);
        zero->set("inlc", string(1, '\1'));
        zero->set("hpwd", string(1, '\0'));
        ASSERT_TRUE(writeSettings(file, nullptr));
        releaseSettingsStore();
    }
    make();
    Reference<IMessage> empty = createMessage();
    window->load(empty);
    Reference<Managed> open = new Managed;
    openWindow(static_cast<IWindow*>(open.get()), "test");
    ASSERT_FALSE(open->isDestroyed());
    script.answer = string();
    command(kOpen);
    EXPECT_FALSE(open->isDestroyed());  // cancelled: nothing closes
    EXPECT_EQ(script.save, false);
    script.answer = file;
    command(kOpen);
    EXPECT_TRUE(open->isDestroyed());
    EXPECT_EQ(window->getSessionName(), folder.file("saved"));
    EXPECT_EQ(window->getSessionBoxText(), string("saved"));
    EXPECT_TRUE(::getInlineComments());
    EXPECT_FALSE(::getHidePasswords());
}

// Session > Open of a file that is refused (beyond what a settings file
// holds, or open in another process) is told in a box (a name past ASCII in
// the code page the box takes) and changes nothing:
// the windows stay open, the session keeps its name, its settings and its
// file, which Save and Exit still write; the refused file is left as it is.
TEST_F(MainWindowTest, ARefusedOpenLeavesTheSessionAsItWas)
{
    ScratchFolder folder;
    string current = folder.file("current.kvw");
    string big = folder.file("big.kvw");
    folder.write("big.kvw", std::string(size_t(kMaxSettingsFileBytes) + 1, '\0'));
    string shared = folder.file("shared.kvw");
    // "Zurich" with u umlaut, which the code page holds.
    char zurich[16] = {};
    ASSERT_GT(WideCharToMultiByte(CP_ACP, 0, L"Z\u00fcrich", -1, zurich, sizeof zurich, nullptr, nullptr), 0);
    string bigBeyondAscii = folder.file("big Z\xc3\xbcrich.kvw");
    folder.write("big Z\xc3\xbcrich.kvw", std::string(size_t(kMaxSettingsFileBytes) + 1, '\0'));
    string sharedBeyondAscii = folder.file("Z\xc3\xbcrich.kvw");
    for (string const& file : {shared, sharedBeyondAscii}) {
        clearSettings();
        getSettings(0, nullptr, 0)->set("inlc", string(1, '\0'));
        ASSERT_TRUE(writeSettings(file, nullptr));
        releaseSettingsStore();
    }
    OtherProcessHold other(shared);
    OtherProcessHold otherBeyondAscii(sharedBeyondAscii);
    struct Case {
        string file;
        std::string told;
    } const cases[] = {
        {big, (big + " is 4194305 bytes").c_str()},
        {shared, "The session shared is open in another Korvel. It was not opened here."},
        {bigBeyondAscii, std::string(folder.path.c_str()) + "\\big " + zurich + ".kvw is 4194305 bytes"},
        {sharedBeyondAscii,
            "The session " + std::string(zurich) + " is open in another Korvel. It was not opened here."},
    };
    logInRecordingBoxes(current);
    command(kInlineComments);
    ASSERT_TRUE(::getInlineComments());
    for (Case const& c : cases) {
        SCOPED_TRACE(c.file.c_str());
        std::string before = ScratchFolder::readAll(c.file);
        Reference<Managed> open = new Managed;
        openWindow(static_cast<IWindow*>(open.get()), "test");
        errorBoxes.clear();
        script.answer = c.file;
        command(kOpen);
        EXPECT_FALSE(open->isDestroyed());
        ASSERT_EQ(errorBoxes.size(), 1u);
        EXPECT_EQ(errorBoxes[0].first, "Session File");
        EXPECT_EQ(errorBoxes[0].second.find(c.told), 0u) << errorBoxes[0].second;
        EXPECT_NE(errorBoxes[0].second.find("stay as they were"), std::string::npos);
        EXPECT_EQ(window->getSessionName(), folder.file("current"));
        EXPECT_EQ(window->getSessionBoxText(), string("current"));
        EXPECT_TRUE(::getInlineComments());
        EXPECT_TRUE(itemState(window->getSessionMenu(), kAutosave).checked);
        EXPECT_TRUE(ScratchFolder::readAll(c.file) == before);
        DeleteFileW(widen(current).c_str());
        command(kSave);
        EXPECT_TRUE(fileExists(current));
        open->destroy();
    }
    DeleteFileW(widen(current).c_str());
    command(kExit);
    pumpPending();
    ASSERT_TRUE(fileExists(current));
    clearSettings();
    loadSettings(current);
    string* inlc = getSettings(0, nullptr, 0)->get("inlc");
    ASSERT_TRUE(inlc);
    EXPECT_EQ(*inlc, string(1, '\1'));
}

// A logoff or shutdown. Asked whether the session may end, the main window
// says yes at once and saves nothing; told that it does not end after all,
// it goes on; told that it ends, it saves the session as Exit does, once:
// an Exit or a second end after it writes nothing more. With Autosave on
// Close off it writes nothing at all.
TEST_F(MainWindowTest, TheEndOfTheWindowsSessionSavesAsExitDoes)
{
    ScratchFolder folder;
    for (bool autosave : {true, false}) {
        SCOPED_TRACE(autosave);
        string file = folder.file(autosave ? "ending.kvw" : "kept.kvw");
        make(kShowPasswordsPermission, file, !autosave);
        window->onLoginResult(true);
        pumpPending();
        command(kInlineComments);
        HWND handle = window->getHandle();
        EXPECT_EQ(SendMessageW(handle, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
        SendMessageW(handle, WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF);
        EXPECT_FALSE(fileExists(file));
        EXPECT_EQ(window->getLoginState(), kLoggedIn);

        SendMessageW(handle, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
        EXPECT_EQ(window->getLoginState(), kClosing);
        ASSERT_EQ(fileExists(file), autosave);
        if (autosave) {
            clearSettings();
            loadSettings(file);
            string* inlc = getSettings(0, nullptr, 0)->get("inlc");
            ASSERT_TRUE(inlc);
            EXPECT_EQ(*inlc, string(1, '\1'));
            DeleteFileW(widen(file).c_str());
        }
        SendMessageW(handle, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
        command(kExit);
        pumpPending();
        EXPECT_FALSE(fileExists(file));
        window->destroy();
        pumpPending();
        MSG quit;
        while (PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {}
        releaseWindowManager();
        releaseSettingsStore();
    }
}

Rect workAreaOf(IWindow* window)
{
    MONITORINFO info;
    info.cbSize = sizeof info;
    GetMonitorInfoA(MonitorFromWindow(window->getHandle(), MONITOR_DEFAULTTOPRIMARY), &info);
    return Rect(info.rcWork.left, info.rcWork.top, info.rcWork.right, info.rcWork.bottom);
}

Rect normalRectOf(IWindow* window)
{
    WINDOWPLACEMENT wp = {};
    window->getWindowPlacement(&wp);
    RECT const& r = wp.rcNormalPosition;
    return Rect(r.left, r.top, r.right, r.bottom);
}

// The placement the user gave the main window (its rectangle, maximized or
// not) stays through Close All Windows and the zoom steps; a session saved
// maximized (and zoomed) opens maximized with the same normal rectangle; and
// a first start opens at a share of the monitor, not at its content's size.
TEST_F(MainWindowTest, PlacementIsKeptThroughCloseAllZoomAndReopen)
{
    ScratchFolder folder;
    string file = folder.file("placed.kvw");
    make(kShowPasswordsPermission, file);
    window->onLoginResult(true);
    pumpPending();
    Rect work = workAreaOf(window);
    Rect first = window->getBounds();
    EXPECT_EQ(first.width(), work.width() * 3 / 4);
    EXPECT_EQ(first.height(), work.height() * 3 / 4);
    EXPECT_GT(first.width(), window->computeSize(0, 0).x);

    Rect normal(work.left + 40, work.top + 30, work.left + 840, work.top + 630);
    window->setBounds(nullptr, normal, 0);
    for (bool maximized : {false, true}) {
        if (maximized) {
            ShowWindow(window->getHandle(), SW_MAXIMIZE);
            pumpPending();
            ASSERT_TRUE(IsZoomed(window->getHandle()));
        }
        Rect placed = window->getBounds();
        for (unsigned id : {kCloseAll, kZoomIn, kZoomIn, kZoomOut, kZoomOut, kZoomIn}) {
            if (id == kCloseAll) {
                Reference<Managed> open = new Managed;
                openWindow(static_cast<IWindow*>(open.get()), "test");
                pumpPending();
            }
            command(id);
            pumpPending();
            EXPECT_EQ(window->getBounds(), placed) << maximized << " " << id;
            EXPECT_EQ(IsZoomed(window->getHandle()) != 0, maximized) << id;
            EXPECT_EQ(normalRectOf(window), normal) << maximized << " " << id;
        }
    }
    Rect maximizedRect = window->getBounds();
    int zoomed = getDpi();
    ASSERT_NE(zoomed, 96);
    command(kSave);
    ASSERT_TRUE(fileExists(file));

    window->destroy();
    pumpPending();
    MSG quit;
    while (PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {}
    releaseWindowManager();
    releaseSettingsStore();
    setDpi(96, 96);
    make(kShowPasswordsPermission, file);
    window->onLoginResult(true);
    pumpPending();
    EXPECT_EQ(getDpi(), zoomed);
    EXPECT_TRUE(IsZoomed(window->getHandle()));
    EXPECT_EQ(window->getBounds(), maximizedRect);
    EXPECT_EQ(normalRectOf(window), normal);
}

// The first size is a share of the monitor in logical units: on a screen of
// more DPI the window holds as much as on one of 96, up to the whole area.
TEST_F(MainWindowTest, FirstSizeGrowsWithTheDpi)
{
    for (int dpi : {120, 144}) {
        setDpi(dpi, dpi);
        make();
        window->onLoginResult(true);
        pumpPending();
        Rect work = workAreaOf(window);
        Rect first = window->getBounds();
        int w = work.width() * 3 / 4 * dpi / 96, h = work.height() * 3 / 4 * dpi / 96;
        EXPECT_EQ(first.width(), w < work.width() ? w : work.width()) << dpi;
        EXPECT_EQ(first.height(), h < work.height() ? h : work.height()) << dpi;
        window->destroy();
        pumpPending();
    }
}

// Another process's main window, shown by helper_otherwindow while this
// lives: a window of the main window's class that is not this process's.
struct OtherMainWindow {
    OtherMainWindow(Rect const& r, bool maximized)
    {
        std::string cmd = "\"" + executableFolder() + "helper_otherwindow.exe\" " + std::to_string(r.left) +
            " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " + std::to_string(r.bottom) +
            (maximized ? " maximized" : "");
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        if (!CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &process))
            return;
        pumpUntil(
            [&] {
                HWND found = FindWindowA(kClassName, "Other Korvel");
                if (found && IsWindowVisible(found) && IsZoomed(found) == (maximized ? TRUE : FALSE))
                    window = found;
                return window != nullptr;
            },
            20000, 50);
    }
    ~OtherMainWindow()
    {
        if (window)
            PostMessageA(window, WM_CLOSE, 0, 0);
        if (process.hProcess) {
            WaitForSingleObject(process.hProcess, 10000);
            CloseHandle(process.hProcess);
            CloseHandle(process.hThread);
        }
    }
    PROCESS_INFORMATION process = {};
    HWND window = nullptr;
};

Rect primaryWorkArea()
{
    RECT r;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &r, 0);
    return Rect(r.left, r.top, r.right, r.bottom);
}

// A point of the window's caption left of its buttons: what a hand clicks
// to bring it to the front, seen only when no other window covers it.
POINT captionPoint(HWND window)
{
    TITLEBARINFO bar = {};
    bar.cbSize = sizeof bar;
    GetTitleBarInfo(window, &bar);
    RECT const& r = bar.rcTitleBar;
    return POINT {r.left + (r.right - r.left) / 4, (r.top + r.bottom) / 2};
}

// A second process's main window where another process's fills the work
// area (at 144 DPI the first size is the whole area), shown normal or
// maximized: it opens moved on and smaller, inside the area, so that both
// captions show, the other's above its own.
TEST_F(MainWindowTest, OpensBesideAnotherProcessWindowThatFillsTheWorkArea)
{
    Rect work = primaryWorkArea();
    struct Case {
        char const* what;
        Rect other;
        bool maximized;
    } const cases[] = {
        {"normal, filling the area", work, false},
        {"maximized", Rect(work.left + 100, work.top + 80, work.left + 600, work.top + 480), true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        OtherMainWindow other(c.other, c.maximized);
        ASSERT_TRUE(other.window);
        setDpi(144, 144);
        make();
        window->onLoginResult(true);
        pumpPending();
        HWND self = window->getHandle();
        ASSERT_TRUE(IsWindowVisible(self));
        EXPECT_FALSE(IsZoomed(self));
        Rect placed = window->getBounds();
        Rect theirs;
        {
            RECT r;
            GetWindowRect(other.window, &r);
            theirs = Rect(r.left, r.top, r.right, r.bottom);
        }
        EXPECT_GT(placed.top, theirs.top > work.top ? theirs.top : work.top);
        EXPECT_GE(placed.left, work.left);
        EXPECT_LE(placed.right, work.right);
        EXPECT_LE(placed.bottom, work.bottom);
        Point least = window->computeSize(0, 0);
        EXPECT_GE(placed.width(), least.x);
        EXPECT_GE(placed.height(), least.y);
        EXPECT_EQ(GetAncestor(WindowFromPoint(captionPoint(other.window)), GA_ROOT), other.window);
        EXPECT_EQ(GetAncestor(WindowFromPoint(captionPoint(self)), GA_ROOT), self);
        window->destroy();
        pumpPending();
        MSG quit;
        while (PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {}
        releaseWindowManager();
        releaseSettingsStore();
    }
}

// A session saved maximized opens in its normal place where another
// process's main window is maximized. Its file then keeps "maximized" and
// the normal place it had, unless the user maximizes the window himself
// (and restores it): then it keeps what he left.
TEST_F(MainWindowTest, ASessionOpenedNormalBesideAMaximizedOneStaysMaximizedInItsFile)
{
    ScratchFolder folder;
    Rect work = primaryWorkArea();
    OtherMainWindow other(Rect(work.left + 100, work.top + 80, work.left + 600, work.top + 480), true);
    ASSERT_TRUE(other.window);
    RECT const normal = {work.left + 60, work.top + 50, work.left + 760, work.top + 550};
    for (bool userMaximizes : {false, true}) {
        SCOPED_TRACE(userMaximizes);
        string file = folder.file(userMaximizes ? "restored.kvw" : "kept.kvw");
        {
            WINDOWPLACEMENT wp = {};
            wp.length = sizeof wp;
            wp.showCmd = SW_SHOWMAXIMIZED;
            wp.ptMinPosition = wp.ptMaxPosition = POINT {-1, -1};
            wp.rcNormalPosition = normal;
            clearSettings();
            getSettings(0, nullptr, 0)->set("winsize", string(reinterpret_cast<char const*>(&wp), sizeof wp));
            ASSERT_TRUE(writeSettings(file, nullptr));
            releaseSettingsStore();
        }
        make(kShowPasswordsPermission, file);
        window->onLoginResult(true);
        pumpPending();
        HWND self = window->getHandle();
        ASSERT_TRUE(IsWindowVisible(self));
        EXPECT_FALSE(IsZoomed(self));
        if (userMaximizes) {
            ShowWindow(self, SW_MAXIMIZE);
            pumpPending();
            ASSERT_TRUE(IsZoomed(self));
            ShowWindow(self, SW_RESTORE);
            pumpPending();
        }
        command(kSave);
        window->destroy();
        pumpPending();
        MSG quit;
        while (PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {}
        releaseWindowManager();
        releaseSettingsStore();

        clearSettings();
        loadSettings(file);
        string* value = getSettings(0, nullptr, 0)->get("winsize");
        ASSERT_TRUE(value && value->size() == sizeof(WINDOWPLACEMENT));
        WINDOWPLACEMENT saved;
        memcpy(&saved, value->c_str(), sizeof saved);
        EXPECT_EQ(saved.showCmd, userMaximizes ? UINT(SW_SHOWNORMAL) : UINT(SW_SHOWMAXIMIZED));
        if (!userMaximizes) {
            EXPECT_EQ(saved.rcNormalPosition.left, normal.left);
            EXPECT_EQ(saved.rcNormalPosition.top, normal.top);
            EXPECT_EQ(saved.rcNormalPosition.right, normal.right);
            EXPECT_EQ(saved.rcNormalPosition.bottom, normal.bottom);
        }
        releaseSettingsStore();
    }
}

}  // namespace
