// The connect window under Wine: a real window over the real address-list
// store, driven through its controls and buttons; the file dialogs answer
// from a script.
#include "app/connect/win/connectwindow.h"

#include <windows.h>
#include <wincrypt.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "api/connection/handler.h"
#include "api/container/objectmap.h"
#include "api/window/tablepane.h"
#include "app/connect/instances.h"
#include "app/connect/login.h"
#include "app/connect/loginseams.h"
#include "app/connect/win/protecteddata.h"
#include "app/local/addressstore.h"
#include "app/local/neighbourreply.h"
#include "app/local/win/updater.h"
#include "app/main/win/seams.h"
#include "app/sessionstart/params.h"
#include "app/win/datafolder.h"
#include "core/address.h"
#include "core/msgnames.h"
#include "core/settingsfile.h"
#include "qaw/gdi/dpi.h"
#include "qaw/persist/settings.h"
#include "qaw/persist/widetext.h"
#include "qaw/panes/panes.h"
#include "qaw/table/readout.h"
#include "qaw/widget/checkbox.h"
#include "qaw/widget/combobox.h"
#include "qaw/widget/label.h"
#include "qaw/widget/msgbox.h"
#include "qaw/widget/statusbar.h"
#include "qaw/widget/textedit.h"
#include "qaw/widget/toolbar.h"
#include "qaw/window/focus.h"
#include "qaw/window/loop.h"
#include "qaw/window/menu.h"
#include "tests/app/win/scratch_folder.h"
#include "tests/support/log_capture.h"
#include "tests/support/win/pump.h"
#include "tests/support/virtual_timers.h"
#include "tests/support/objmap_access.h"

namespace {

// A left click on a display row of a table, as the mouse sends it.
void clickRow(ITable* t, int row)
{
    Point p = tableRowPoint(t, row);
    t->sendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    t->sendMessage(WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
}

std::string s(string const& t) { return std::string(t.c_str(), t.size()); }

// Answers the file dialogs from a list of paths; an empty entry is a
// cancelled dialog.
class ScriptedShell : public ConnectShell {
public:
    bool chooseFile(IWindow*, ListDialog dialog, string const& initial, string& path) override
    {
        asked.push_back(dialog);
        initialNames.push_back(s(initial));
        if (paths.empty())
            return false;
        path = string(paths.front().c_str());
        paths.pop_front();
        return !path.empty();
    }
    bool chooseFolder(IWindow*, string const&, string const&, string& path) override
    {
        if (paths.empty())
            return false;
        path = string(paths.front().c_str());
        paths.pop_front();
        return true;
    }
    void ask(string const&, string const& text, EventListener* answer) override
    {
        questions.push_back(s(text));
        lastAnswer = answer;
    }
    void showText(string const&, string const&) override {}
    void broadcast(unsigned, WPARAM, LPARAM) override { ++broadcasts; }

    std::deque<std::string> paths;
    std::vector<ListDialog> asked;
    std::vector<std::string> initialNames;
    std::vector<std::string> questions;
    // Where the last question's answer goes.
    Reference<EventListener> lastAnswer;
    int broadcasts = 0;
};

std::vector<zq::message> handedOff;
bool recordHandOff(zq::message const& params)
{
    handedOff.push_back(params);
    return true;
}

zq::message record(
    char const* address, char const* user, char const* password, bool keep, char const* session = "")
{
    zq::message m;
    m.set(addr::Address, string(address));
    m.set(addr::User, string(user));
    m.set(addr::Password, string(password));
    m.set(addr::KeepPassword, keep);
    m.set(addr::SecureMode, true);
    m.set(addr::Session, string(session));
    return m;
}

bool within(IWindow* window, IWindow* ancestor)
{
    for (IWindow* w = window; w; w = w->getParent())
        if (w == ancestor)
            return true;
    return false;
}

// A key pressed in the window with Control held, through the program's own
// message-loop step (key filter, accelerators, dispatch).
void pressKey(HWND to, WPARAM key, bool control)
{
    BYTE keys[256];
    GetKeyboardState(keys);
    BYTE held = keys[VK_CONTROL];
    keys[VK_CONTROL] = control ? 0x80 : 0;
    SetKeyboardState(keys);
    MSG msg = {to, WM_KEYDOWN, key, 1, DWORD(GetMessageTime()), {0, 0}};
    processMessage(&msg);
    keys[VK_CONTROL] = held;
    SetKeyboardState(keys);
}

// A menu command, as the menu bar or an accelerator sends it.
void command(IWindow* window, unsigned id) { window->sendMessage(WM_COMMAND, id, 0); }

// Tools > Advanced Mode is checked.
bool advancedMode(ConnectWindow* window)
{
    return GetMenuState(window->parts().toolsMenu->getHandle(), connectmenu::kAdvancedMode, MF_BYCOMMAND) &
        MF_CHECKED;
}

// The user's choice in the next context menus: the first entry the owner
// added (the managed table's "Set Master Password").
int chooseFirstEntry(IMenu*, IWindow*, Point const&) { return int(tablePane::kMenuEntry); }

// The updater's place [0, 4]: records the commands it gets.
class FakeUpdater : public LocalService {
public:
    FakeUpdater() : LocalService(kUpdaterId) {}
    void handleOther(zq::message& reply, zq::message const& request, unsigned command) override
    {
        commands.push_back(command);
    }
    std::vector<unsigned> commands;
};

string dataRoot;
std::unique_ptr<ScopedServices> held;

// The user's data folder in a scratch folder and the shell's answers
// scripted, as each fixture starts; undone by leaveDataRoot.
void useDataRoot(string const& path, ScriptedShell& shell)
{
    releaseLooper();
    dataRoot = path;
    held = std::make_unique<ScopedServices>();
    (*held)->appDataLookup = [](string& folder) {
        folder = dataRoot;
        return true;
    };
    (*held)->connectShell = &shell;
    held->apply();
}

void leaveDataRoot()
{
    held.reset();
    releaseSettingsStore();
}

class ConnectWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        useDataRoot(root.path, shell);
        handedOff.clear();
        handOffBefore = setSessionHandOff(recordHandOff);
        createAddressStore();
        // The local services hold their fixed ids before the window's own
        // handler takes a free one.
        updater = new FakeUpdater;
        window = new ConnectWindow;
        window->create(nullptr);
        window->startLists();
        // The sessions folder as the user picks it.
        shell.paths.push_back(s(dir.path));
        command(connectmenu::kMoveSessions);
    }
    void TearDown() override
    {
        window->destroy();
        window = nullptr;
        pumpPending();
        releaseAddressStore();
        updater = nullptr;
        setSessionHandOff(handOffBefore);
        leaveDataRoot();
    }

    ConnectWindow::Parts const& p() { return window->parts(); }
    // The window as the login sequence and the settings store reach it.
    ILoginForm& form() { return *window.get(); }
    IPersistent& settings() { return *window.get(); }
    void command(unsigned id) { ::command(window, id); }

    // Writes a plain list file into the scratch folder.
    void writeList(char const* name, std::vector<zq::message> const& records)
    {
        vector<zq::message> list;
        for (zq::message const& m : records)
            list.push_back(m);
        ASSERT_TRUE(replaceFile(dir.file(name), encodeAddressList(list, string(), nullptr)));
    }
    // Opens a list file of the scratch folder and waits until the table
    // holds `rows` objects.
    void openList(char const* name, unsigned rows)
    {
        window->openAddressList(dir.file(name), string());
        EXPECT_TRUE(waitRows(rows));
    }
    bool waitRows(unsigned rows)
    {
        return pumpUntil([&] {
            vector<unsigned> ids;
            window->managedMap()->getIds(ids);
            return ids.size() == rows;
        });
    }
    std::vector<zq::message> rows()
    {
        std::vector<zq::message> out;
        IObjectMap* map = window->managedMap();
        vector<unsigned> ids;
        map->getIds(ids);
        for (unsigned id : ids) {
            zq::message m;
            map->packObject(m, map->findObject(id));
            out.push_back(m);
        }
        return out;
    }
    // The row index of the managed table's selected row, -1 for none.
    int selectedRow()
    {
        ITable* table = p().managed->getTable();
        vector<unsigned> keys;
        table->getSelectedKeysInOrder(keys);
        return keys.size() == 1 ? tableRowOfKey(table, keys[0]) : -1;
    }
    bool buttonShown(int id)
    {
        ToolbarButton* b = p().buttons->findButton(id);
        return b && b->isVisible();
    }
    // The managed rows the table shows.
    unsigned tableRows()
    {
        ITable* table = p().managed->getTable();
        vector<unsigned> ids;
        window->managedMap()->getIds(ids);
        unsigned shown = 0;
        for (unsigned id : ids)
            shown += tableRowOfKey(table, id) != -1;
        return shown;
    }
    int managedPage() { return static_cast<DeckPane*>(p().managedBody->getParent())->getCurrentPage(); }
    // The form's settings with a session name (in Advanced Mode, which
    // shows the Session row), as the start reads them.
    void loadSession(std::string const& session)
    {
        Reference<IMessage> saved = createMessage();
        saved->set("session", packData(string(session.c_str(), uint32_t(session.size()))));
        saved->set("adv", string("\1", 1));
        settings().load(saved);
    }
    // "Set Master Password" from the managed table's context menu, as a
    // right click opens it.
    void chooseSetMasterPassword()
    {
        ScopedServices user;
        user->menuChooser = chooseFirstEntry;
        user.apply();
        ITable* table = p().managed->getTable();
        Point at = tableRowPoint(table, 0);
        table->sendMessage(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(at.x, at.y));
        table->sendMessage(WM_RBUTTONUP, 0, MAKELPARAM(at.x, at.y));
    }
    bool menuEnabled(IMenu* menu, unsigned id)
    {
        return !(GetMenuState(menu->getHandle(), id, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED));
    }

    ScratchFolder root;
    ScratchFolder dir;
    ScriptedShell shell;
    Reference<FakeUpdater> updater;
    Reference<ConnectWindow> window;
    SessionHandOff handOffBefore = nullptr;
};

TEST_F(ConnectWindowTest, FormToParameters)
{
    struct Case {
        bool advanced;
        bool autosave;
        bool openInNewShown;
        bool openInNew;
        bool noSave;
        bool newWindow;
    } const cases[] = {
        // Autosave Session counts only while it is shown (advanced mode).
        {false, false, true, false, false, false},
        {true, false, true, false, true, false},
        {true, true, true, false, false, false},
        // Open In New Window counts only while shown.
        {false, true, true, true, false, true},
        {false, true, false, true, false, false},
    };
    for (Case const& c : cases) {
        if (advancedMode(window) != c.advanced)
            command(connectmenu::kAdvancedMode);
        p().address->setText("  10.0.0.1:8729 ");
        p().login->setText(" admin ");
        p().password->setText(" pw ");
        p().note->setText("rack 2");
        p().group->setText("core");
        p().keepPassword->setChecked(false);
        p().autoReconnect->setChecked(false);
        p().autosave->setChecked(c.autosave);
        form().showOpenInNewWindow(c.openInNewShown);
        p().openInNew->setChecked(c.openInNew);
        zq::message m;
        form().formToParameters(m);
        SCOPED_TRACE(c.advanced * 8 + c.autosave * 4 + c.openInNewShown * 2 + c.openInNew);
        EXPECT_EQ(s(m.get(sessionparam::kConnectTo)), "10.0.0.1:8729");
        EXPECT_EQ(s(m.get(sessionparam::kLogin)), "admin");
        EXPECT_EQ(s(m.get(sessionparam::kPassword)), " pw ");
        EXPECT_TRUE(m.get(sessionparam::kSecure));
        EXPECT_EQ(s(m.get(sessionparam::kSession)), "<own>");
        EXPECT_EQ(s(m.get(sessionparam::kSessionFile)), s(dir.path) + "\\10.0.0.1%8729.kvw");
        EXPECT_EQ(s(m.get(sessionparam::kNote)), "rack 2");
        EXPECT_EQ(s(m.get(sessionparam::kGroup)), "core");
        EXPECT_FALSE(m.get(sessionparam::kKeepPassword, true));
        EXPECT_FALSE(m.get(sessionparam::kAutoReconnect, true));
        EXPECT_EQ(m.get(sessionparam::kNoSave, !c.noSave), c.noSave);
        EXPECT_EQ(m.get(sessionparam::kNewWindow, !c.newWindow), c.newWindow);
        EXPECT_TRUE(m.has(sessionparam::kWindowX) && m.has(sessionparam::kWindowY));
    }
}

TEST_F(ConnectWindowTest, SessionNamesFromAListKeepLocalPathsAndNeverReachAnotherMachine)
{
    // A list names its rows' sessions: a local path (as lists of earlier
    // builds hold them) names the same file on every road the name takes (a
    // clicked row's form, Connect To All, and the form's session text, which
    // the command line and a handed-over session fill too); a share or a
    // device names none.
    struct Case {
        char const* session;
        char const* file;  // after the folder and "\"; absolute as it stands; "" none
    } const cases[] = {
        {"\\\\198.51.100.7\\share\\x", ""},
        {"//198.51.100.7/share/x", ""},
        {"\\\\?\\UNC\\198.51.100.7\\share\\x", ""},
        {"\\\\.\\nul", ""},
        {"C:\\x\\nul", ""},
        {"C:x", "C%x.kvw"},
        {"C:\\Windows\\x", "C:\\Windows\\x.kvw"},
        {"sub\\x", "sub\\x.kvw"},
        {"lab", "lab.kvw"},
    };
    unsigned const count = sizeof cases / sizeof *cases;
    std::vector<zq::message> list;
    for (unsigned i = 0; i < count; ++i)
        list.push_back(record(("10.0.0." + std::to_string(i)).c_str(), "ops", "pw", true, cases[i].session));
    writeList("handed.cdb", list);
    openList("handed.cdb", count);
    std::string folder = s(dir.path) + "\\";
    ITable* table = p().managed->getTable();
    std::vector<zq::message> shown = rows();
    vector<unsigned> ids;
    window->managedMap()->getIds(ids);
    for (size_t i = 0; i < ids.size(); ++i) {
        Case const& c = cases[std::stoi(s(shown[i].get(addr::Address)).substr(7))];
        SCOPED_TRACE(c.session);
        std::string file = !*c.file ? "" : c.file[1] == ':' && c.file[2] == '\\' ? c.file : folder + c.file;
        // The click selects the row alone and activates it.
        clickRow(table, tableRowOfKey(table, ids[i]));
        EXPECT_EQ(s(p().session->getText()), c.session);
        zq::message clicked, handed, typed;
        form().formToParameters(clicked);
        EXPECT_EQ(s(clicked.get(sessionparam::kSessionFile)), file);
        form().rowToParameters(0, handed);
        EXPECT_EQ(s(handed.get(sessionparam::kSessionFile)), file);
        p().session->setText(handed.get(sessionparam::kSession));
        form().formToParameters(typed);
        EXPECT_EQ(s(typed.get(sessionparam::kSessionFile)), file);
    }
}

TEST_F(ConnectWindowTest, ConnectToAllHandsEveryOtherRowToANewProcess)
{
    writeList("three.cdb",
        {record("127.0.0.1:1", "alice", "a-pw", true, "lab"), record("127.0.0.1:2", "bob", "b-pw", true),
            record("127.0.0.1:3", "carol", "c-pw", true)});
    openList("three.cdb", 3);
    p().managed->getTable()->selectAll();
    EXPECT_EQ(form().selectedRowCount(), 3u);
    EXPECT_TRUE(p().buttons->findButton(connectbutton::kConnectToAll)->isVisible());
    EXPECT_FALSE(p().buttons->findButton(connectbutton::kConnect)->isVisible());

    p().address->setText(" 127.0.0.1:2 ");
    p().login->setText("bob");
    p().buttons->clickButton(connectbutton::kConnectToAll);
    ASSERT_EQ(handedOff.size(), 2u);
    std::vector<std::string> users;
    for (zq::message const& m : handedOff) {
        users.push_back(s(m.get(sessionparam::kLogin)));
        EXPECT_NE(s(m.get(sessionparam::kConnectTo)), "127.0.0.1:2");
        EXPECT_TRUE(m.get(sessionparam::kSecure));
    }
    std::sort(users.begin(), users.end());
    EXPECT_EQ(users, (std::vector<std::string> {"alice", "carol"}));
    for (zq::message const& m : handedOff) {
        if (s(m.get(sessionparam::kLogin)) != "alice")
            continue;
        EXPECT_EQ(s(m.get(sessionparam::kPassword)), "a-pw");
        EXPECT_EQ(s(m.get(sessionparam::kSession)), "lab");
        EXPECT_EQ(s(m.get(sessionparam::kSessionFile)), s(dir.path) + "\\lab.kvw");
    }
}

TEST_F(ConnectWindowTest, ConnectRefusesASessionOnAnotherMachineOrADeviceAndSaysSo)
{
    writeList("three.cdb",
        {record("127.0.0.1:1", "alice", "a-pw", true, "\\\\198.51.100.7\\share\\x"),
            record("127.0.0.1:2", "bob", "b-pw", true, "C:\\sessions\\lab"),
            record("127.0.0.1:3", "carol", "c-pw", true)});
    openList("three.cdb", 3);
    p().managed->getTable()->selectAll();
    p().address->setText("127.0.0.1:3");
    p().login->setText("carol");
    p().session->setText("nul");
    p().buttons->clickButton(connectbutton::kConnectToAll);
    // Only bob's local path goes on; the share and the form's device stay.
    ASSERT_EQ(handedOff.size(), 1u);
    EXPECT_EQ(s(handedOff[0].get(sessionparam::kLogin)), "bob");
    EXPECT_EQ(s(handedOff[0].get(sessionparam::kSessionFile)), "C:\\sessions\\lab.kvw");
    EXPECT_EQ(s(p().status->getCellText(0)),
        "ERROR: a session file cannot be the device nul: nul; the session is <own> again");
    EXPECT_TRUE(p().buttons->findButton(connectbutton::kConnectToAll)->isVisible());
    // The refused name is not kept: the next Connect goes on with the own
    // session, and so would the next start with the form saved now.
    EXPECT_EQ(s(p().session->getText()), "<own>");
    Reference<IMessage> saved = createMessage();
    settings().save(saved, 0);
    string session;
    EXPECT_TRUE(unpackData(saved->get("session"), session));
    EXPECT_EQ(s(session), "<own>");
}

// Settings of an earlier build may hold a session name the form refuses:
// the form starts without it, and the status says why once.
TEST_F(ConnectWindowTest, ARefusedStoredSessionIsNotTakenBack)
{
    struct Case {
        char const* stored;
        char const* shown;
        char const* status;
    } const cases[] = {
        {"lab", "lab", ""},
        {"..\\lab", "<own>", "ERROR: a session name cannot hold \"..\": ..\\lab; the session is <own> again"},
        {"\\\\host\\share\\s", "<own>",
            "ERROR: a session file must be a local path, not \\\\host\\share\\s; the session is <own> again"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.stored);
        p().session->setText("<own>");
        Reference<IMessage> saved = createMessage();
        saved->set("session", packData(string(c.stored)));
        settings().load(saved);
        EXPECT_EQ(s(p().session->getText()), c.shown);
        EXPECT_EQ(s(p().status->getCellText(0)), c.status);
    }
}

// The Session field holds the system's code page. A name given whole
// (stored settings, a row of the list, Browse) whose letters the code page
// lacks shows "?" for them, and is taken whole while the field shows it so:
// the session file, the settings and Add/Set's row have the whole name.
// Settings of older versions, in the code page, are read as before.
TEST_F(ConnectWindowTest, ASessionNameTheCodePageLacksIsKeptWhole)
{
    ASSERT_NE(GetACP(), 65001u) << "the cases need a one-byte code page";
    command(connectmenu::kAdvancedMode);
    std::string const moscow = "\xd0\x9c\xd0\xbe\xd1\x81\xd0\xba\xd0\xb2\xd0\xb0";
    std::string const cafe = "cafe\xcc\x81-nfd";
    std::string const tokyo = "\xe6\x9d\xb1\xe4\xba\xac\xc5\x81\xc3\xb3"
                              "d\xc5\xba";
    std::string const wien = "Wien-S\xc3\xbc"
                             "d";
    writeList("one.cdb", {record("10.0.0.1", "ops", "pw", true, tokyo.c_str())});
    openList("one.cdb", 1);
    enum Source { Settings, Row, Browse };
    struct Case {
        Source source;
        std::string given;  // stored, listed or chosen
        std::string whole;
    } const cases[] = {
        {Settings, moscow, moscow},
        // Older versions kept the form's text: "Wien-S\xfc" "d" in code page 1252.
        {Settings,
            "Wien-S\xfc"
            "d",
            wien},
        {Row, tokyo, tokyo},
        {Browse, s(dir.path) + "\\" + cafe + ".kvw", cafe},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.whole);
        form().showStatus(string());
        p().session->setText("<own>");
        if (c.source == Settings) {
            loadSession(c.given);
        } else if (c.source == Row) {
            clickRow(p().managed->getTable(), 0);
        } else {
            shell.paths.push_back(c.given);
            p().sessionBrowse->clickButton(1);
        }
        EXPECT_EQ(s(p().status->getCellText(0)), "");
        EXPECT_EQ(s(p().session->getText()), s(codePageText(string(c.whole.c_str()))));
        zq::message params;
        form().formToParameters(params);
        EXPECT_EQ(s(params.get(sessionparam::kSession)), c.whole);
        EXPECT_EQ(s(params.get(sessionparam::kSessionFile)), s(dir.path) + "\\" + c.whole + ".kvw");
        Reference<IMessage> saved = createMessage();
        settings().save(saved, 0);
        string stored;
        EXPECT_TRUE(unpackData(saved->get("session"), stored));
        EXPECT_EQ(s(stored), c.whole);
    }

    // Add/Set keeps the name whole in the row; one the code page holds in
    // the code page, as older versions read it.
    p().address->setText("10.0.0.2");
    p().buttons->clickButton(connectbutton::kAddSet);
    p().session->setText("<own>");
    loadSession("Wien-S\xfc"
                "d");
    p().address->setText("10.0.0.3");
    p().buttons->clickButton(connectbutton::kAddSet);
    ASSERT_TRUE(waitRows(3));
    std::map<std::string, std::string> kept;
    for (zq::message const& m : rows())
        kept[s(m.get(addr::Address))] = s(m.get(addr::Session));
    EXPECT_EQ(kept["10.0.0.2"], cafe);
    EXPECT_EQ(kept["10.0.0.3"],
        "Wien-S\xfc"
        "d");
}

// The Session list shows the names in the code page: one picked there is
// the session file of the folder that shows so, whole.
TEST_F(ConnectWindowTest, ASessionPickedFromTheListIsKeptWhole)
{
    ASSERT_NE(GetACP(), 65001u) << "the case needs a one-byte code page";
    std::string const tokyo = "\xe6\x9d\xb1\xe4\xba\xac\xc5\x81\xc3\xb3"
                              "d\xc5\xba";
    ASSERT_TRUE(
        replaceFile(string(s(dir.path).c_str()) + "\\" + string((tokyo + ".kvw").c_str()), zq::bytes()));
    // The folder chosen again lists its sessions again.
    shell.paths.push_back(s(dir.path));
    command(connectmenu::kMoveSessions);
    loadSession("<own>");
    window->setVisible(true);
    p().session->getEdit()->requestFocus();
    std::string const shown = s(codePageText(string(tokyo.c_str())));
    EXPECT_EQ(shown,
        "???\xf3"
        "d?");
    ASSERT_TRUE(pumpUntil([&] {
        if (s(p().session->getText()) != shown)
            window->sendMessage(WM_KEYDOWN, VK_DOWN, 1);
        return s(p().session->getText()) == shown;
    }));
    zq::message params;
    form().formToParameters(params);
    EXPECT_EQ(s(params.get(sessionparam::kSession)), tokyo);
    EXPECT_EQ(s(params.get(sessionparam::kSessionFile)), s(dir.path) + "\\" + tokyo + ".kvw");
}

// A letter the code page lacks, typed, reaches the field as "?": the name is
// refused, and the status says why the "?" is there and what takes the name.
TEST_F(ConnectWindowTest, ATypedLetterTheCodePageLacksIsRefusedForWhatItIs)
{
    ASSERT_NE(GetACP(), 65001u) << "the cases need a one-byte code page";
    command(connectmenu::kAdvancedMode);
    window->setVisible(true);
    p().address->setText("127.0.0.1:1");
    p().login->setText("admin");
    struct Case {
        char const* first;  // the field's text before: given whole, or typed over
        std::wstring typed;
        char const* shown;
    } const cases[] = {
        {"<own>", L"\x041c\x043e\x0441\x043a\x0432\x0430", "??????"},
        // A whole name edited is the field's own text again.
        {"\xd0\x9c\xd0\xbe\xd1\x81\xd0\xba\xd0\xb2\xd0\xb0", L"x", "??????x"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.shown);
        loadSession(c.first);
        p().session->getEdit()->requestFocus();
        if (*c.first == '<')
            p().session->setSelection(0, -1);
        else
            p().session->setSelection(100, 100);
        for (wchar_t ch : c.typed)
            SendMessageW(window->getHandle(), WM_CHAR, ch, 1);
        EXPECT_EQ(s(p().session->getText()), c.shown);
        p().buttons->clickButton(connectbutton::kConnect);
        EXPECT_EQ(s(p().status->getCellText(0)),
            "ERROR: a session name holds a character Windows refuses: " + std::string(c.shown) +
                "; the Session field writes \"?\" for a letter this system's code page cannot write: give "
                "such a name on the command line or with Session > Save As; the session is <own> again");
        EXPECT_EQ(s(p().session->getText()), "<own>");
        form().resetButtons();
    }
}

TEST_F(ConnectWindowTest, EnterInTheFormWithTwoRowsSelectedConnectsToAll)
{
    writeList(
        "two.cdb", {record("127.0.0.1:1", "alice", "a", true), record("127.0.0.1:2", "bob", "b", true)});
    openList("two.cdb", 2);
    window->setVisible(true);
    p().managed->getTable()->selectAll();
    p().address->setText("127.0.0.1:3");
    p().password->requestFocus();
    // Enter through the message loop's own key handling.
    MSG enter = {p().password->getHandle(), WM_KEYDOWN, VK_RETURN, 1, 0, {0, 0}};
    processMessage(&enter);
    EXPECT_EQ(handedOff.size(), 2u);
}

TEST_F(ConnectWindowTest, LoadedFormFillsOnlyEmptyAddressAndLogin)
{
    struct Case {
        char const* typedLogin;   // in the edit before loading
        char const* storedLogin;  // null: no "login" key
        char const* expectLogin;
    } const cases[] = {
        {"", nullptr, "admin"},
        {"", "ops", "ops"},
        {"given", "ops", "given"},
    };
    for (Case const& c : cases) {
        Reference<IMessage> saved = createMessage();
        if (c.storedLogin)
            saved->set("login", packData(string(c.storedLogin)));
        saved->set("addr", packData(string("10.0.0.5")));
        p().login->setText(c.typedLogin);
        p().address->setText("10.9.9.9");
        settings().load(saved);
        EXPECT_EQ(s(p().login->getText()), c.expectLogin);
        EXPECT_EQ(s(p().address->getText()), "10.9.9.9");
        EXPECT_TRUE(p().keepPassword->isChecked());
        EXPECT_TRUE(p().autosave->isChecked());
        EXPECT_TRUE(p().autoReconnect->isChecked());
        EXPECT_FALSE(p().openInNew->isChecked());
    }
}

TEST_F(ConnectWindowTest, AddSetKeepsThePasswordOnlyWithKeepPassword)
{
    // A list with one row: the open has surely happened once it shows.
    writeList("added.cdb", {record("10.1.1.9", "ops", "", false)});
    openList("added.cdb", 1);
    struct Case {
        char const* typed;
        char const* address;
        bool keep;
        char const* stored;
    } const cases[] = {
        {" 10.1.1.1 ", "10.1.1.1", true, "pw"},
        {"10.1.1.2", "10.1.1.2", false, ""},
    };
    unsigned added = 1;
    for (Case const& c : cases) {
        p().address->setText(c.typed);
        p().login->setText(" admin ");
        p().password->setText("pw");
        p().keepPassword->setChecked(c.keep);
        p().buttons->clickButton(connectbutton::kAddSet);
        ASSERT_TRUE(waitRows(++added));
    }
    for (zq::message const& m : rows()) {
        std::string address = s(m.get(addr::Address));
        for (Case const& c : cases) {
            if (address != c.address)
                continue;
            EXPECT_EQ(s(m.get(addr::User)), "admin");
            EXPECT_EQ(s(m.get(addr::Password)), c.stored) << address;
            EXPECT_EQ(m.get(addr::KeepPassword), c.keep);
        }
    }
}

// A login refused at one address (the salted login's refusal) stays in the
// status line while the form holds that address, Add/Set of it included;
// another address typed, added or taken from a row clears it, lest the
// refusal pass for that one's.
TEST_F(ConnectWindowTest, AStatusErrorGoesWhenTheAddressChanges)
{
    writeList("two.cdb", {record("10.0.0.1", "ops", "pw", true), record("10.0.0.2", "ops", "pw", true)});
    openList("two.cdb", 2);
    window->setVisible(true);
    std::string const refusal = "router used the salted login before, refusing to connect without it";
    auto refused = [&](char const* address) {
        p().address->setText(address);
        form().showStatusError(string(refusal.c_str()));
        EXPECT_EQ(s(p().status->getCellText(0)), "ERROR: " + refusal);
    };
    auto shown = [&] { return s(p().status->getCellText(0)); };
    auto type = [&](char const* text) {
        p().address->requestFocus();
        for (char const* c = text; *c; ++c)
            window->sendMessage(WM_CHAR, static_cast<unsigned char>(*c), 1);
    };

    refused("127.1:8291");
    p().buttons->clickButton(connectbutton::kAddSet);
    ASSERT_TRUE(waitRows(3));
    EXPECT_EQ(shown(), "ERROR: " + refusal) << "Add/Set of the refused address itself";

    refused("127.1:8291");
    type("0");
    EXPECT_EQ(shown(), "") << "another address typed";
    p().buttons->clickButton(connectbutton::kAddSet);
    ASSERT_TRUE(waitRows(4));
    EXPECT_EQ(shown(), "");

    refused("127.1:8291");
    p().address->setText("10.9.9.9");
    p().buttons->clickButton(connectbutton::kAddSet);
    ASSERT_TRUE(waitRows(5));
    EXPECT_EQ(shown(), "") << "Add/Set of another address";

    ITable* table = p().managed->getTable();
    vector<unsigned> ids;
    window->managedMap()->getIds(ids);
    refused("10.0.0.1");
    for (unsigned id : ids) {
        zq::message m;
        window->managedMap()->packObject(m, window->managedMap()->getObject(id));
        if (s(m.get(addr::Address)) == "10.0.0.1")
            clickRow(table, tableRowOfKey(table, id));
    }
    EXPECT_EQ(s(p().address->getText()), "10.0.0.1");
    EXPECT_EQ(shown(), "ERROR: " + refusal) << "the row of the refused address";
    for (unsigned id : ids) {
        zq::message m;
        window->managedMap()->packObject(m, window->managedMap()->getObject(id));
        if (s(m.get(addr::Address)) == "10.0.0.2")
            clickRow(table, tableRowOfKey(table, id));
    }
    EXPECT_EQ(s(p().address->getText()), "10.0.0.2");
    EXPECT_EQ(shown(), "") << "the row of another address";
}

TEST_F(ConnectWindowTest, QuitFromAWindowOfAnotherProgramIsIgnored)
{
    HWND stranger =
        CreateWindowExA(0, "STATIC", "x", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(stranger);
    struct Case {
        LPARAM sender;
    } const cases[] = {{reinterpret_cast<LPARAM>(stranger)}, {0}, {reinterpret_cast<LPARAM>(HWND_BROADCAST)}};
    for (Case const& c : cases) {
        window->sendMessage(interInstanceMessage(), 2, c.sender);
        pumpPending();
        EXPECT_FALSE(window->isDestroyed());
    }
    DestroyWindow(stranger);
}

TEST_F(ConnectWindowTest, OpenedListsReachTheTableWhole)
{
    // Several pages of the store's replies, then a shorter list in its place.
    struct Case {
        char const* file;
        unsigned rows;
    } const cases[] = {{"long.cdb", 95}, {"short.cdb", 3}, {"empty.cdb", 0}};
    for (Case const& c : cases) {
        std::vector<zq::message> records;
        for (unsigned i = 0; i < c.rows; ++i)
            records.push_back(record(("10.1.0." + std::to_string(i)).c_str(), "admin", "", false));
        writeList(c.file, records);
    }
    for (Case const& c : cases) {
        SCOPED_TRACE(c.file);
        window->openAddressList(dir.file(c.file), string());
        ASSERT_TRUE(pumpUntil([&] {
            vector<unsigned> ids;
            window->managedMap()->getIds(ids);
            return ids.size() == c.rows && tableRows() == c.rows &&
                ObjectMapTestAccess::pendingRequests(window->managedMap()) == 0;
        })) << tableRows();
    }
    // Rows added afterwards show one by one as before.
    p().address->setText("10.9.9.9");
    p().login->setText("ops");
    p().buttons->clickButton(connectbutton::kAddSet);
    EXPECT_TRUE(pumpUntil([&] { return tableRows() == 1; }));
}

TEST_F(ConnectWindowTest, MasterPasswordPrompt)
{
    unsigned char nonce[kNonceSize] = {1, 2, 3};
    vector<zq::message> records;
    records.push_back(record("10.0.0.9", "admin", "pw", true));
    zq::bytes data = encodeAddressList(records, "right", nonce);
    ASSERT_TRUE(replaceFile(dir.file("locked.cdb"), data));

    // Started as "korvel ADDRESS LOGIN": the password is left to type.
    p().address->setText("10.0.0.9");
    p().login->setText("admin");
    window->setVisible(true);
    window->openAddressList(dir.file("locked.cdb"), string());
    ASSERT_TRUE(pumpUntil([&] { return managedPage() == 1; }));
    EXPECT_EQ(IWindow::getFocusWindow(), p().promptPassword);
    // Locked: nothing is "Encrypted" before the unlock.
    EXPECT_EQ(s(p().managedStatus->getCellText(1)), "");
    // The prompt takes the table's place only: the status bar that answers
    // it stays below it, on the screen.
    auto onScreen = [&](IWindow* w) {
        Rect inside = window->getClientAreaBounds();
        for (IWindow* at = w; at && at != window; at = at->getParent()) {
            Rect r = at->getBounds();
            if (!at->isVisible() || r.width() <= 0 || r.height() <= 0)
                return Rect();
        }
        Rect r = w->getBounds();
        Point corner = w->getParent()->toScreen(r.topLeft());
        Point origin = window->toScreen(Point(0, 0));
        r = Rect(corner.x - origin.x, corner.y - origin.y, corner.x - origin.x + r.width(),
            corner.y - origin.y + r.height());
        return r.top >= inside.top && r.bottom <= inside.bottom ? r : Rect();
    };
    window->relayout();
    pumpPending();
    Rect prompt = onScreen(p().masterPrompt);
    Rect bar = onScreen(p().managedStatus);
    EXPECT_GT(prompt.height(), 0);
    EXPECT_GT(bar.height(), 0);
    EXPECT_GE(bar.top, prompt.bottom);
    for (unsigned id :
        {connectmenu::kImportList, connectmenu::kExportList, connectmenu::kExportWithoutPasswords})
        EXPECT_FALSE(menuEnabled(p().toolsMenu, id));
    EXPECT_FALSE(menuEnabled(p().fileMenu, connectmenu::kSaveAs));

    p().promptPassword->setText("wrong");
    p().promptButtons->clickButton(0);
    ASSERT_TRUE(pumpUntil([&] { return s(p().managedStatus->getCellText(1)) == "Bad password"; }));
    EXPECT_GT(onScreen(p().managedStatus).height(), 0);
    EXPECT_EQ(p().promptLabel->getForeground(), Color(255, 0, 0));
    EXPECT_EQ(managedPage(), 1);
    EXPECT_FALSE(menuEnabled(p().toolsMenu, connectmenu::kImportList));
    // New and Open given up in their dialogs leave the list locked as it was.
    for (unsigned id : {connectmenu::kNewList, connectmenu::kOpenList}) {
        command(id);
        pumpPending();
        EXPECT_EQ(managedPage(), 1) << id;
        EXPECT_FALSE(menuEnabled(p().fileMenu, connectmenu::kSaveAs)) << id;
        EXPECT_FALSE(menuEnabled(p().toolsMenu, connectmenu::kExportList)) << id;
    }

    p().promptPassword->setText("right");
    p().promptButtons->clickButton(0);
    ASSERT_TRUE(pumpUntil([&] { return s(p().managedStatus->getCellText(1)) == "Encrypted"; }));
    EXPECT_EQ(managedPage(), 0);
    // What the user types next goes where the prompt took the focus from.
    EXPECT_EQ(IWindow::getFocusWindow(), p().password);
    EXPECT_TRUE(menuEnabled(p().toolsMenu, connectmenu::kImportList));
    EXPECT_TRUE(waitRows(1));
    EXPECT_TRUE(pumpUntil([&] { return tableRows() == 1; }));

    // Opened again without its password, the list is locked once more.
    window->openAddressList(dir.file("locked.cdb"), string());
    ASSERT_TRUE(pumpUntil([&] { return managedPage() == 1; }));
    EXPECT_EQ(s(p().managedStatus->getCellText(1)), "");
}

TEST_F(ConnectWindowTest, SetMasterPasswordEnciphersTheList)
{
    writeList("plain.cdb", {record("10.0.0.7", "admin", "pw", true)});
    openList("plain.cdb", 1);
    p().keepPassword->setChecked(false);
    window->setVisible(true);
    chooseSetMasterPassword();
    EXPECT_EQ(managedPage(), 2);
    // Typed into the edits: the label follows every keystroke.
    auto type = [&](ITextEdit* edit, char const* text) {
        edit->requestFocus();
        for (char const* c = text; *c; ++c)
            window->sendMessage(WM_CHAR, static_cast<unsigned char>(*c), 1);
    };
    type(p().newPassword, "one");
    type(p().confirmPassword, "on");
    EXPECT_EQ(p().confirmLabel->getForeground(), Color(255, 0, 0));
    p().setPasswordButtons->clickButton(0);
    EXPECT_EQ(managedPage(), 2);
    type(p().confirmPassword, "e");
    EXPECT_EQ(p().confirmLabel->getForeground(), Color(0, 0, 0));
    p().setPasswordButtons->clickButton(0);
    EXPECT_EQ(managedPage(), 0);
    EXPECT_TRUE(p().keepPassword->isChecked());
    EXPECT_EQ(s(p().managedStatus->getCellText(1)), "Encrypted");
    EXPECT_EQ(s(form().addressListPassword()), "one");
    // The store saves shortly after; the file then opens only with "one".
    ASSERT_TRUE(pumpUntil([&] {
        std::string bytes = dir.read("plain.cdb");
        auto const* b = reinterpret_cast<unsigned char const*>(bytes.data());
        return !bytes.empty() && !listOpensWith(b, bytes.size(), string()) &&
            listOpensWith(b, bytes.size(), "one");
    }));

    // Cancel leaves the password as it is.
    chooseSetMasterPassword();
    EXPECT_EQ(managedPage(), 2);
    p().setPasswordButtons->clickButton(1);
    EXPECT_EQ(managedPage(), 0);
    EXPECT_EQ(s(form().addressListPassword()), "one");
}

TEST_F(ConnectWindowTest, ExportAndImportRoundTrip)
{
    writeList("first.cdb", {record("10.0.0.1", "admin", "kept", true), record("10.0.0.2", "ops", "", false)});
    openList("first.cdb", 2);

    struct Case {
        bool withPasswords;
        char const* file;  // as typed: the extension is added
        char const* expectPassword;
        bool expectKeep;
    } const cases[] = {
        {true, "with", "kept", true},
        {false, "without", "", false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.file);
        shell.paths.push_back(s(dir.file(c.file)));
        command(c.withPasswords ? connectmenu::kExportList : connectmenu::kExportWithoutPasswords);
        std::string exported = std::string(c.file) + ".kvx";
        ASSERT_TRUE(pumpUntil([&] { return !dir.read(exported.c_str()).empty(); }));

        // A new, empty list, then the import into it.
        std::string list = std::string("list-") + c.file;
        shell.paths.push_back(s(dir.file(list.c_str())));
        command(connectmenu::kNewList);
        EXPECT_TRUE(waitRows(0));
        EXPECT_EQ(ScratchFolder::readAll(pathFile()), s(dir.path) + "\\" + list + ".cdb");
        shell.paths.push_back(s(dir.file(exported.c_str())));
        command(connectmenu::kImportList);
        ASSERT_TRUE(waitRows(2));
        for (zq::message const& m : rows()) {
            if (s(m.get(addr::Address)) != "10.0.0.1")
                continue;
            EXPECT_EQ(s(m.get(addr::Password)), c.expectPassword);
            EXPECT_EQ(m.get(addr::KeepPassword), c.expectKeep);
        }
    }
    EXPECT_EQ(s(p().status->getCellText(0)), "");
}

TEST_F(ConnectWindowTest, FailedExportAndImportAreShown)
{
    writeList("list.cdb", {record("10.0.0.1", "admin", "", false)});
    openList("list.cdb", 1);
    struct Case {
        bool import;
        char const* file;
        char const* text;
    } const cases[] = {
        {false, "no-such-folder\\out.kvx", "ERROR: could not export addresses to "},
        {true, "missing.kvx", "ERROR: could not import addresses from "},
        {true, "list.cdb-garbage", "ERROR: could not import addresses from "},
    };
    dir.write("list.cdb-garbage", "not a list at all");
    for (Case const& c : cases) {
        SCOPED_TRACE(c.file);
        form().showStatus(string());
        shell.paths.push_back(s(dir.file(c.file)));
        command(c.import ? connectmenu::kImportList : connectmenu::kExportList);
        std::string expected = c.text + s(dir.file(c.file));
        EXPECT_TRUE(pumpUntil([&] { return s(p().status->getCellText(0)) == expected; }))
            << s(p().status->getCellText(0));
        EXPECT_EQ(p().status->getCellColor(0), Color(255, 0, 0));
    }
    // A cancelled dialog does nothing.
    form().showStatus(string());
    command(connectmenu::kExportList);
    pumpFor(50);
    EXPECT_EQ(s(p().status->getCellText(0)), "");
}

// A list past the most a list holds, opened or imported, is not read: the
// status line says which file and why, in red, and the table stays as it
// was.
TEST_F(ConnectWindowTest, AListPastTheMostAddressesSaysWhyItIsNotRead)
{
    std::vector<zq::message> many;
    for (unsigned i = 0; i <= kMaxListAddresses; ++i) {
        char host[32];
        snprintf(host, sizeof host, "10.%u.%u.%u", i >> 16, (i >> 8) & 255, i & 255);
        many.push_back(record(host, "admin", "", false));
    }
    writeList("Many.cdb", many);
    window->setVisible(true);
    window->openAddressList(dir.file("Many.cdb"), string());
    std::string const notRead =
        "ERROR: Many.cdb holds more than 1048576 addresses: not read; open or make another list";
    EXPECT_TRUE(pumpUntil([&] { return s(p().status->getCellText(0)) == notRead; }))
        << s(p().status->getCellText(0));
    EXPECT_EQ(p().status->getCellColor(0), Color(255, 0, 0));
    EXPECT_TRUE(waitRows(0));
    EXPECT_FALSE(menuEnabled(p().fileMenu, connectmenu::kSaveAs));

    // The next list read takes Save As, Import and Export again.
    writeList("list.cdb", {record("10.0.0.1", "admin", "", false)});
    openList("list.cdb", 1);
    EXPECT_TRUE(menuEnabled(p().fileMenu, connectmenu::kSaveAs));
    for (unsigned id :
        {connectmenu::kImportList, connectmenu::kExportList, connectmenu::kExportWithoutPasswords})
        EXPECT_TRUE(menuEnabled(p().toolsMenu, id));
    vector<zq::message> records;
    for (zq::message const& m : many)
        records.push_back(m);
    // At the count, an exported list is past the most bytes: a list file.
    ASSERT_TRUE(replaceFile(dir.file("many.cdb"), encodeAddressList(records, string(), nullptr)));
    shell.paths.push_back(s(dir.file("many.cdb")));
    command(connectmenu::kImportList);
    std::string const notImported = "ERROR: many.cdb holds more than 1048576 addresses: not imported";
    EXPECT_TRUE(pumpUntil([&] { return s(p().status->getCellText(0)) == notImported; }))
        << s(p().status->getCellText(0));
    EXPECT_EQ(rows().size(), 1u);
}

TEST_F(ConnectWindowTest, PasswordSettingIsProtectedOnlyWithKeepPassword)
{
    p().password->setText("s3cret");
    p().keepPassword->setChecked(true);
    Reference<IMessage> m = createMessage();
    settings().save(m, 0);
    string stored;
    ASSERT_TRUE(unpackData(m->get("pwd"), stored));
    EXPECT_NE(s(stored), "s3cret");
    EXPECT_EQ(std::string(s(stored)).find("s3cret"), std::string::npos);
    // The platform's own unprotect reads it back.
    DATA_BLOB in = {DWORD(stored.size()), reinterpret_cast<BYTE*>(const_cast<char*>(stored.c_str()))};
    DATA_BLOB out = {};
    ASSERT_TRUE(CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, 0, &out));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out.pbData), out.cbData), "s3cret");
    LocalFree(out.pbData);

    p().keepPassword->setChecked(false);
    settings().save(m, 0);
    ASSERT_TRUE(unpackData(m->get("pwd"), stored));
    EXPECT_EQ(s(stored), "");

    struct Case {
        bool keep;
        std::string stored;
        char const* shown;
    } const cases[] = {
        {true, s(protectSetting("fresh")), "fresh"},
        // Older settings files hold the password in the clear.
        {true, "older", "older"},
        {false, s(protectSetting("fresh")), ""},
    };
    for (Case const& c : cases) {
        Reference<IMessage> saved = createMessage();
        saved->set("keeppwd", string(c.keep ? "\1" : "\0", 1));
        saved->set("pwd", packData(string(c.stored.c_str(), c.stored.size())));
        p().password->setText(string());
        settings().load(saved);
        EXPECT_EQ(s(p().password->getText()), c.shown);
        EXPECT_EQ(p().keepPassword->isChecked(), c.keep);
    }
}

TEST_F(ConnectWindowTest, NeighbourAddressText)
{
    struct Case {
        char const* address;  // IPv6 text, or an IPv4 one (mapped)
        unsigned scope;
        bool qlos;
        bool firstColumn;
        char const* text;
    } const cases[] = {
        {"192.168.88.1", 0, false, false, "192.168.88.1"},
        {"192.168.88.1", 0, false, true, "02:4B:56:01:02:03"},
        {"2001:db8::1", 0, false, false, "2001:db8::1"},
        {"fe80::20c:42ff:fe01:203", 7, false, false, "[fe80::20c:42ff:fe01:203%7]"},
        {"::", 0, false, false, "02:4B:56:01:02:03"},
        {"192.168.88.1", 0, true, false, "http://192.168.88.1/"},
    };
    for (Case const& c : cases) {
        zq::message m;
        m.set(nbr::Mac, zq::bytes {0x02, 0x4B, 0x56, 0x01, 0x02, 0x03});
        IPv6Address a;
        uint32_t v4 = 0;
        if (parseIPv4(string(c.address), v4))
            a = IPv6Address::fromIPv4(v4);
        else
            ASSERT_TRUE(a.parse(string(c.address)));
        zq::addr6 raw;
        memcpy(raw.bytes, a.bytes, 16);
        m.set(nbr::Address, raw);
        m.set(nbr::ScopeId, c.scope);
        m.set(nbr::Qlos, c.qlos);
        EXPECT_EQ(s(neighbourAddressText(m, c.firstColumn)), c.text) << c.address;
    }
}

TEST_F(ConnectWindowTest, MoveSessionsFolderMovesOnlySessionFiles)
{
    ScratchFolder to;
    dir.write("a.kvw", "new a");
    dir.write("B.KVW", "b");
    dir.write("settings.cfg.kvw", "settings");
    dir.write("notes.txt", "n");
    to.write("a.kvw", "old a");
    shell.paths.push_back(s(to.path));
    command(connectmenu::kMoveSessions);
    EXPECT_EQ(s(p().status->getCellText(0)), "");
    EXPECT_EQ(to.read("a.kvw"), "new a");
    EXPECT_EQ(to.read("B.KVW"), "b");
    EXPECT_EQ(dir.read("settings.cfg.kvw"), "settings");
    EXPECT_EQ(dir.read("notes.txt"), "n");
    EXPECT_EQ(dir.read("a.kvw"), "");
    EXPECT_EQ(to.read("settings.cfg.kvw"), "");
    EXPECT_EQ(s(form().sessionsFolder()), s(to.path));
    EXPECT_EQ(ScratchFolder::readAll(sessionPathFile()), s(to.path));
}

TEST_F(ConnectWindowTest, ZoomKeysStepThroughTheDpiScale)
{
    setMainWindow(window);
    int const start = getDpi();
    ASSERT_EQ(start, 96);
    struct Step {
        WPARAM key;
        int dpi;
        bool inEnabled;
        bool outEnabled;
        unsigned zoomSetting;
    } const steps[] = {
        {VK_OEM_PLUS, 120, true, true, 1},
        {VK_ADD, 144, true, true, 2},
        {VK_OEM_PLUS, 192, false, true, 3},
        // Nothing is larger than the largest step.
        {VK_ADD, 192, false, true, 3},
        {VK_OEM_MINUS, 144, true, true, 2},
        {VK_SUBTRACT, 120, true, true, 1},
        {VK_OEM_MINUS, 96, true, true, 0},
        {VK_OEM_MINUS, 72, true, false, 0xFFFFFFFF},
        {VK_SUBTRACT, 72, true, false, 0xFFFFFFFF},
        {VK_OEM_PLUS, 96, true, true, 0},
    };
    std::map<int, int> heights;
    for (Step const& step : steps) {
        SCOPED_TRACE(step.dpi);
        pressKey(p().address->getHandle(), step.key, true);
        EXPECT_EQ(getDpi(), step.dpi);
        EXPECT_EQ(menuEnabled(p().toolsMenu, connectmenu::kZoomIn), step.inEnabled);
        EXPECT_EQ(menuEnabled(p().toolsMenu, connectmenu::kZoomOut), step.outEnabled);
        Reference<IMessage> saved = createMessage();
        settings().save(saved, 0);
        unsigned zoom = 0;
        ASSERT_TRUE(unpackData(saved->get("zoom"), zoom));
        EXPECT_EQ(zoom, step.zoomSetting);
        Rect bounds = window->getBounds();
        heights[step.dpi] = bounds.bottom - bounds.top;
    }
    // The window is sized to its contents at each step.
    EXPECT_LT(heights[72], heights[96]);
    EXPECT_LT(heights[96], heights[120]);
    // Without Control the keys are typed, not zoom.
    pressKey(p().address->getHandle(), VK_OEM_PLUS, false);
    EXPECT_EQ(getDpi(), 96);

    // A stored zoom is applied when the form loads.
    Reference<IMessage> saved = createMessage();
    saved->set("zoom", packData(unsigned(-1)));
    settings().load(saved);
    EXPECT_EQ(getDpi(), 72);
    saved->set("zoom", packData(0u));
    settings().load(saved);
    EXPECT_EQ(getDpi(), start);
    setMainWindow(nullptr);
}

TEST_F(ConnectWindowTest, PageKeysInTheFormMoveTheTable)
{
    std::vector<zq::message> records;
    for (unsigned i = 0; i < 60; ++i)
        records.push_back(record(("10.2.0." + std::to_string(100 + i)).c_str(), "admin", "", false));
    writeList("keys.cdb", records);
    window->setBounds(nullptr, Rect(0, 0, 700, 500), 0);
    window->setVisible(true);
    openList("keys.cdb", 60);
    ASSERT_TRUE(pumpUntil([&] { return tableRows() == 60; }));

    // A row reached from the form is put into the form, as a click puts it.
    auto shownRow = [&] {
        int row = selectedRow();
        ITable* table = p().managed->getTable();
        zq::message m;
        if (row >= 0)
            window->managedMap()->packObject(m, window->managedMap()->findObject(tableKeyOfRow(table, row)));
        return s(m.get(addr::Address));
    };
    HWND address = p().address->getHandle();
    pressKey(address, VK_DOWN, false);
    int first = selectedRow();
    EXPECT_GE(first, 0);
    EXPECT_EQ(s(p().address->getText()), shownRow());
    pressKey(address, VK_NEXT, false);
    int paged = selectedRow();
    EXPECT_GT(paged, first + 1);
    EXPECT_EQ(s(p().address->getText()), shownRow());
    pressKey(address, VK_UP, false);
    EXPECT_EQ(selectedRow(), paged - 1);
    pressKey(address, VK_PRIOR, false);
    EXPECT_LT(selectedRow(), paged - 1);
    EXPECT_EQ(s(p().address->getText()), shownRow());
    // The keys went to the table, not to the form's edits.
    EXPECT_FALSE(within(IWindow::getFocusWindow(), p().managed->getTable()));

    struct Case {
        char const* name;
        ITextEdit* edit;
        bool moves;
    } const cases[] = {
        {"login", p().login, true},
        {"password", p().password, true},
        // Other controls keep their keys.
        {"note", p().note, false},
    };
    command(connectmenu::kAdvancedMode);
    pumpFor(20);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        c.edit->requestFocus();
        HWND to = c.edit->getHandle();
        int before = selectedRow();
        pressKey(to, VK_DOWN, false);
        EXPECT_EQ(selectedRow() != before, c.moves);
    }
}

TEST_F(ConnectWindowTest, EachModeKeepsItsOwnTableView)
{
    writeList("view.cdb", {record("10.0.0.2", "b", "", false), record("10.0.0.1", "a", "", false)});
    openList("view.cdb", 2);
    ITable* table = p().managed->getTable();
    auto codes = [&] {
        vector<unsigned> out;
        table->getSortCodes(out);
        return std::vector<unsigned>(out.begin(), out.end());
    };
    vector<unsigned> byUser;
    byUser.push_back(1);
    vector<unsigned> byAddressDown;
    byAddressDown.push_back(255);
    table->setSortCodes(byUser);
    command(connectmenu::kAdvancedMode);
    table->setSortCodes(byAddressDown);
    command(connectmenu::kAdvancedMode);
    EXPECT_EQ(codes(), std::vector<unsigned> {1});
    command(connectmenu::kAdvancedMode);
    EXPECT_EQ(codes(), std::vector<unsigned> {255});

    // Stored with the form: a window made later loads the stored mode's
    // view and keeps the other one for the next switch.
    Reference<IMessage> saved = createMessage();
    settings().save(saved, 0);
    Reference<ConnectWindow> later = new ConnectWindow;
    later->create(nullptr);
    later->startLists();
    ITable* laterTable = later->parts().managed->getTable();
    auto laterCodes = [&] {
        vector<unsigned> out;
        laterTable->getSortCodes(out);
        return std::vector<unsigned>(out.begin(), out.end());
    };
    static_cast<IPersistent*>(later.get())->load(saved);
    EXPECT_TRUE(advancedMode(later));
    EXPECT_EQ(laterCodes(), std::vector<unsigned> {255});
    ::command(later, connectmenu::kAdvancedMode);
    EXPECT_EQ(laterCodes(), std::vector<unsigned> {1});
    later->destroy();
    pumpPending();
}

TEST_F(ConnectWindowTest, SessionBrowseNamesTheChosenFile)
{
    command(connectmenu::kAdvancedMode);
    p().address->setText("10.0.0.5");
    std::string folder = s(dir.path);
    struct Case {
        char const* session;  // the combo's text before
        std::string chosen;   // "" for a cancelled dialog
        char const* initial;  // the dialog's starting file, in the sessions folder
        char const* after;
        char const* error = "";
    } const cases[] = {
        {"<own>", folder + "\\office.kvw", "\\10.0.0.5.kvw", "office"},
        {"<none>", folder + "\\Lab.KVW", "\\10.0.0.5.kvw", "Lab"},
        // A file of a subfolder is named from the sessions folder, one
        // elsewhere by its path.
        {"rack", folder + "\\sub\\deep.kvw", "\\rack.kvw", "sub\\deep"},
        {"rack", "Z:\\elsewhere\\far.kvw", "\\rack.kvw", "Z:\\elsewhere\\far"},
        // A share or a device is refused and says so: the text stays as it was.
        {"far", "\\\\198.51.100.7\\share\\x.kvw", "\\far.kvw", "far",
            "ERROR: a session file must be a local path, not \\\\198.51.100.7\\share\\x"},
        {"far", "C:\\x\\com1.kvw", "\\far.kvw", "far",
            "ERROR: a session file cannot be the device com1: C:\\x\\com1"},
        {"kept", "", "\\kept.kvw", "kept"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.chosen);
        form().showStatus(string());
        p().session->setText(c.session);
        shell.paths.push_back(c.chosen);
        shell.initialNames.clear();
        p().sessionBrowse->clickButton(1);
        ASSERT_EQ(shell.initialNames.size(), 1u);
        EXPECT_EQ(shell.initialNames[0], folder + c.initial);
        EXPECT_EQ(shell.asked.back(), ListDialog::SessionBrowse);
        EXPECT_EQ(s(p().session->getText()), c.after);
        EXPECT_EQ(s(p().status->getCellText(0)), c.error);
    }
}

TEST_F(ConnectWindowTest, UpdateCheckShowsWhatTheUpdaterSays)
{
    window->sendMessage(WM_COMMAND, connectmenu::kCheckUpdates, 0);
    EXPECT_EQ(p().deck->getCurrentPage(), 1);
    EXPECT_TRUE(buttonShown(connectbutton::kCancel));
    EXPECT_FALSE(buttonShown(connectbutton::kConnect));
    EXPECT_FALSE(menuEnabled(p().toolsMenu, connectmenu::kCheckUpdates));
    ASSERT_TRUE(pumpUntil([&] { return updater->getSubscriberCount() == 1; }));

    struct Case {
        char const* changelog;  // null: not sent
        char const* status;
        bool newer;
        char const* shownLog;
        char const* shownStatus;
        bool upgrade;
    } const cases[] = {
        {nullptr, "Checking for updates...", false, "", "Checking for updates...", false},
        {"v3.35\r\n- faster lists", "New version 3.35 available", true, "v3.35\r\n- faster lists",
            "New version 3.35 available", true},
        // A later status leaves the log page as it was.
        {nullptr, "Downloading...", false, "v3.35\r\n- faster lists", "Downloading...", true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.shownStatus);
        zq::message o;
        if (c.changelog)
            o.set(upd::Changelog, string(c.changelog));
        o.set(upd::Status, string(c.status));
        if (c.newer)
            o.set(upd::Newer, true);
        updater->notifyObject(o);
        ASSERT_TRUE(pumpUntil([&] { return s(p().status->getCellText(0)) == c.shownStatus; }))
            << s(p().status->getCellText(0));
        EXPECT_EQ(s(p().log->getText()), c.shownLog);
        EXPECT_EQ(buttonShown(connectbutton::kUpgrade), c.upgrade);
        EXPECT_EQ(p().status->getCellColor(0), Color(0, 0, 0));
    }

    // Cancel ends the check: the subscription goes and the tables return.
    p().buttons->clickButton(connectbutton::kCancel);
    EXPECT_EQ(p().deck->getCurrentPage(), 0);
    EXPECT_TRUE(buttonShown(connectbutton::kConnect));
    EXPECT_FALSE(buttonShown(connectbutton::kUpgrade));
    EXPECT_TRUE(pumpUntil([&] { return updater->getSubscriberCount() == 0; }));
    zq::message late;
    late.set(upd::Status, string("late"));
    updater->notifyObject(late);
    pumpFor(50);
    EXPECT_NE(s(p().status->getCellText(0)), "late");
}

// While an update check runs the form is off; a click on the session's
// "Browse..." must open no dialog either. The click is a real one, at the
// button's place in its native window.
TEST_F(ConnectWindowTest, BrowseTakesNoClickWhileAnAttemptRuns)
{
    command(connectmenu::kAdvancedMode);
    window->relayout();
    pumpPending();
    IWindow* button = p().sessionBrowse->findButton(1);
    ASSERT_TRUE(button);
    auto click = [&] {
        IWindow* native = button;
        while (native->isLightweight())
            native = native->getParent();
        // A lightweight button's bounds are in its native window's client area.
        Rect r = button->getBounds();
        Point at =
            native->fromScreen(button->toScreen(Point((r.left + r.right) / 2, (r.top + r.bottom) / 2)));
        native->sendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
        native->sendMessage(WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
        pumpPending();
    };
    window->sendMessage(WM_COMMAND, connectmenu::kCheckUpdates, 0);
    ASSERT_TRUE(buttonShown(connectbutton::kCancel));
    click();
    EXPECT_TRUE(shell.asked.empty());

    // Idle again, the same click opens the dialog (cancelled here).
    p().buttons->clickButton(connectbutton::kCancel);
    click();
    ASSERT_EQ(shell.asked.size(), 1u);
    EXPECT_EQ(shell.asked[0], ListDialog::SessionBrowse);
}

TEST_F(ConnectWindowTest, UpgradeAsksOnlyWhenOtherInstancesAnswer)
{
    VirtualTimers clock;
    LogCapture log;
    // The update check finds a newer version: Upgrade shows, and the user
    // clicks it.
    command(connectmenu::kCheckUpdates);
    ASSERT_TRUE(pumpUntil([&] { return updater->getSubscriberCount() == 1; }));
    auto upgrade = [&] {
        zq::message newer;
        newer.set(upd::Status, string("New version 3.35 available"));
        newer.set(upd::Newer, true);
        updater->notifyObject(newer);
        ASSERT_TRUE(pumpUntil([&] { return buttonShown(connectbutton::kUpgrade); }));
        p().buttons->clickButton(connectbutton::kUpgrade);
        EXPECT_FALSE(buttonShown(connectbutton::kUpgrade));
    };
    upgrade();
    EXPECT_EQ(shell.broadcasts, 1);
    clock.advance(999);
    pumpFor(20);
    EXPECT_TRUE(updater->commands.empty());
    clock.advance(1);
    ASSERT_TRUE(pumpUntil([&] { return updater->commands.size() == 1; }));
    EXPECT_EQ(updater->commands[0], 1u);
    EXPECT_TRUE(log.contains("active windows=0"));
    EXPECT_TRUE(shell.questions.empty());

    // Another instance answers: the question comes, and nothing starts.
    upgrade();
    window->sendMessage(interInstanceMessage(), 1, 0);
    clock.advance(1000);
    pumpFor(20);
    EXPECT_TRUE(log.contains("active windows=1"));
    ASSERT_EQ(shell.questions.size(), 1u);
    EXPECT_EQ(shell.questions[0], "To upgrade Korvel, all Korvel instances needs to be closed. Proceed?");
    EXPECT_EQ(updater->commands.size(), 1u);
}

// The window as the program opens it (openConnectWindow): it owns the
// local services, and the lists wait for its first paint.
class ProgramConnectWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        useDataRoot(root.path, shell);
        ASSERT_TRUE(openConnectWindow(zq::message()));
        window = getMainWindow();
        ASSERT_TRUE(isConnectWindow());
    }
    void TearDown() override
    {
        if (IWindow* w = getMainWindow())
            w->destroy();
        setMainWindow(nullptr);
        window = nullptr;
        pumpPending();
        releaseAddressStore();
        releaseConnectServices();
        leaveDataRoot();
    }

    unsigned storeSubscribers() { return getAddressStore() ? getAddressStore()->getSubscriberCount() : 0; }
    // The main window is of the connect window's class: p() may treat it as one.
    bool isConnectWindow()
    {
        char name[32] = {};
        return window && GetClassNameA(window->getHandle(), name, sizeof name) &&
            !strcmp(name, kConnectClass);
    }
    ConnectWindow::Parts const& p() { return static_cast<ConnectWindow*>(window.get())->parts(); }
    // The window closed, its form saved, and the program started again with
    // params on its command line.
    void restart(zq::message const& params)
    {
        window->destroy();
        setMainWindow(nullptr);
        window = nullptr;
        pumpPending();
        ASSERT_TRUE(openConnectWindow(params));
        window = getMainWindow();
        ASSERT_TRUE(isConnectWindow());
    }

    ScratchFolder root;
    ScriptedShell shell;
    Reference<IWindow> window;
};

// Started with an address and a login (as "korvel ADDRESS LOGIN"), the
// password is what the user has left to type: the window opens on the first
// field still empty.
TEST_F(ProgramConnectWindow, ShownTheFocusWaitsInTheFirstEmptyFieldOfTheLogin)
{
    struct Case {
        char const* address;
        char const* login;
        int focused;  // 0 address, 1 login, 2 password
    } const cases[] = {{"", "", 0}, {"10.0.0.1", "", 1}, {"10.0.0.1", "admin", 2}, {"", "admin", 0}};
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.address) + "/" + c.login);
        // Shown with the form filled.
        window->setVisible(false);
        p().address->setText(c.address);
        p().login->setText(c.login);
        window->setVisible(true);
        ITextEdit* fields[] = {p().address, p().login, p().password};
        EXPECT_EQ(IWindow::getFocusWindow(), fields[c.focused]);
        // As at start-up: shown with its placement first (the form of the
        // last run empty), then filled from the command line.
        p().address->setText("");
        p().login->setText("");
        zq::message params;
        if (*c.address)
            params.set(sessionparam::kConnectTo, string(c.address));
        if (*c.login)
            params.set(sessionparam::kLogin, string(c.login));
        restart(params);
        ITextEdit* started[] = {p().address, p().login, p().password};
        EXPECT_EQ(IWindow::getFocusWindow(), started[c.focused]);
    }
}

// The last run kept a password; the next start's command line names a
// device. The kept password is for the saved address and login only.
TEST_F(ProgramConnectWindow, AKeptPasswordIsOfferedOnlyForItsOwnDevice)
{
    struct Case {
        char const* address;   // null: none given
        char const* login;     // null: none given
        char const* password;  // null: none given
        char const* shown;
    } const cases[] = {
        {nullptr, nullptr, nullptr, "kept"},
        {"10.0.0.5", "ops", nullptr, "kept"},
        {"10.0.0.5", nullptr, nullptr, "kept"},
        {"127.0.0.1:40001", "ops", nullptr, ""},
        {"127.0.0.1:40001", nullptr, nullptr, ""},
        {"10.0.0.5", "admin", nullptr, ""},
        {"127.0.0.1:40001", "ops", "given", "given"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.address ? c.address : "-") + "/" + (c.login ? c.login : "-"));
        p().address->setText("10.0.0.5");
        p().login->setText("ops");
        p().password->setText("kept");
        p().keepPassword->setChecked(true);
        zq::message params;
        params.set(sessionparam::kNoAutoConnect, true);
        if (c.address)
            params.set(sessionparam::kConnectTo, string(c.address));
        if (c.login)
            params.set(sessionparam::kLogin, string(c.login));
        if (c.password)
            params.set(sessionparam::kPassword, string(c.password));
        restart(params);
        EXPECT_EQ(s(p().password->getText()), c.shown);
        EXPECT_TRUE(p().keepPassword->isChecked());
    }
}

BOOL CALLBACK findUnpainted(HWND child, LPARAM found)
{
    if (IsWindowVisible(child) && GetUpdateRect(child, nullptr, FALSE))
        *reinterpret_cast<bool*>(found) = true;
    return TRUE;
}

bool painted(HWND top)
{
    bool unpainted = !IsWindowVisible(top) || GetUpdateRect(top, nullptr, FALSE);
    EnumChildWindows(top, findUnpainted, reinterpret_cast<LPARAM>(&unpainted));
    return !unpainted;
}

// The error boxes shown, as (title, text).
std::vector<std::pair<std::string, std::string>> boxesShown;
void recordBox(string const& title, string const& text)
{
    boxesShown.push_back({title.c_str(), text.c_str()});
}

// A list not read takes nothing and gives no copy: Add/Set answers with a
// box that says which file and why; Save As, Import and Export are dimmed
// and, chosen all the same, say so in the status line; the table stays
// empty, Save As onto the list itself leaves it byte for byte and no
// export is written.
TEST_F(ConnectWindowTest, AListNotReadTakesNoAddressesAndSaysWhy)
{
    (*held)->errorBox = recordBox;
    held->apply();
    boxesShown.clear();
    vector<zq::message> one;
    one.push_back(record("10.0.0.1", "admin", "", false));
    zq::bytes list = encodeAddressList(one, string(), nullptr);
    list.resize(kMaxListFileBytes + 4);
    ASSERT_TRUE(replaceFile(dir.file("Big.cdb"), list));
    std::string const big(list.begin(), list.end());
    window->setVisible(true);
    window->openAddressList(dir.file("Big.cdb"), string());
    ASSERT_TRUE(pumpUntil([&] { return getAddressStore()->isRefused(); }));
    std::string const why = "Big.cdb is 67108868 bytes, more than 67108864: not read, so it takes no changes";
    ASSERT_TRUE(pumpUntil([&] { return !menuEnabled(p().fileMenu, connectmenu::kSaveAs); }));
    // A connect attempt's end gives back the menus it took, not these.
    form().setBusy(true);
    form().setBusy(false);
    EXPECT_TRUE(menuEnabled(p().fileMenu, connectmenu::kOpenList));
    EXPECT_FALSE(menuEnabled(p().fileMenu, connectmenu::kSaveAs));
    for (unsigned id :
        {connectmenu::kImportList, connectmenu::kExportList, connectmenu::kExportWithoutPasswords})
        EXPECT_FALSE(menuEnabled(p().toolsMenu, id));

    p().address->setText("10.9.9.9");
    p().login->setText("ops");
    p().password->setText("kept");
    p().keepPassword->setChecked(true);
    p().buttons->clickButton(connectbutton::kAddSet);
    ASSERT_TRUE(pumpUntil([&] { return !boxesShown.empty(); }));
    EXPECT_EQ(boxesShown[0].second, "Couldn't add New Managed - " + why + " (6)");
    pumpPending();
    EXPECT_EQ(tableRows(), 0u);
    EXPECT_TRUE(rows().empty());

    ASSERT_TRUE(replaceFile(dir.file("in.kvx"), encodeExportedList(vector<zq::message>(one), false)));
    shell.paths.push_back(s(dir.file("in.kvx")));
    command(connectmenu::kImportList);
    std::string const notImported = "ERROR: in.kvx not imported: " + why;
    EXPECT_TRUE(pumpUntil([&] { return s(p().status->getCellText(0)) == notImported; }))
        << s(p().status->getCellText(0));
    EXPECT_EQ(tableRows(), 0u);

    struct Case {
        unsigned command;
        char const* file;
        char const* notDone;
    } const copies[] = {
        {connectmenu::kSaveAs, "Big.cdb", " not saved: "},
        {connectmenu::kExportList, "out.kvx", " not exported: "},
    };
    for (Case const& c : copies) {
        SCOPED_TRACE(c.file);
        shell.paths.push_back(s(dir.file(c.file)));
        command(c.command);
        std::string const shown = "ERROR: " + std::string(c.file) + c.notDone + why;
        EXPECT_TRUE(pumpUntil([&] { return s(p().status->getCellText(0)) == shown; }))
            << s(p().status->getCellText(0));
        EXPECT_TRUE(ScratchFolder::readAll(dir.file("Big.cdb")) == big);
    }
    EXPECT_TRUE(dir.read("out.kvx").empty());
    EXPECT_EQ(tableRows(), 0u);

    window->destroy();
    pumpPending();
    releaseAddressStore();
    EXPECT_TRUE(ScratchFolder::readAll(dir.file("Big.cdb")) == big);
    EXPECT_EQ(boxesShown.size(), 1u);
}

// The red line of a list not read stays while the list is not read: an
// address typed, a refused Add/Set and its box, the end of an attempt. It
// goes once another list is read.
TEST_F(ConnectWindowTest, AListNotReadStaysSaidWhileItIsNotRead)
{
    (*held)->errorBox = recordBox;
    held->apply();
    boxesShown.clear();
    vector<zq::message> one;
    one.push_back(record("10.0.0.1", "admin", "", false));
    zq::bytes list = encodeAddressList(one, string(), nullptr);
    list.resize(kMaxListFileBytes + 4);
    ASSERT_TRUE(replaceFile(dir.file("Big.cdb"), list));
    window->setVisible(true);
    window->openAddressList(dir.file("Big.cdb"), string());
    std::string const notRead =
        "ERROR: Big.cdb is 67108868 bytes, more than 67108864: not read; open or make another list";
    auto shown = [&] { return s(p().status->getCellText(0)); };
    ASSERT_TRUE(pumpUntil([&] { return shown() == notRead; })) << shown();

    p().address->requestFocus();
    for (char c : std::string("10.9.9.9"))
        window->sendMessage(WM_CHAR, static_cast<unsigned char>(c), 1);
    EXPECT_EQ(shown(), notRead) << "an address typed";
    p().buttons->clickButton(connectbutton::kAddSet);
    ASSERT_TRUE(pumpUntil([&] { return !boxesShown.empty(); }));
    pumpPending();
    EXPECT_EQ(shown(), notRead) << "the refused Add/Set's box dismissed";
    EXPECT_EQ(p().status->getCellColor(0), Color(255, 0, 0));
    form().setBusy(true);
    form().showStatus("Connecting...");
    form().showStatus(string());
    form().resetButtons();
    EXPECT_EQ(shown(), notRead) << "an attempt ended";
    EXPECT_EQ(p().status->getCellColor(0), Color(255, 0, 0));

    writeList("list.cdb", {record("10.0.0.1", "admin", "", false)});
    openList("list.cdb", 1);
    EXPECT_TRUE(pumpUntil([&] { return shown().empty(); })) << shown();
    form().resetButtons();
    EXPECT_EQ(shown(), "");
    EXPECT_EQ(p().status->getCellColor(0), Color(0, 0, 0));
}

// A settings file beyond what one holds is not read, and the window's
// close does not write over it; a box says why.
TEST(ProgramConnectWindowSettings, ARefusedSettingsFileIsLeftAsItIs)
{
    ScopedServices services;
    services->errorBox = recordBox;
    services.apply();
    boxesShown.clear();
    ScratchFolder root;
    ScriptedShell shell;
    useDataRoot(root.path, shell);
    string file = getUserDataFolder() + "\\settings.cfg.kvw";
    std::string big(size_t(kMaxSettingsFileBytes) + 1, '\0');
    {
        HANDLE h = CreateFileW(widen(file).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD done = 0;
        WriteFile(h, big.data(), DWORD(big.size()), &done, nullptr);
        CloseHandle(h);
    }
    ASSERT_TRUE(openConnectWindow(zq::message()));
    ASSERT_EQ(boxesShown.size(), 1u);
    EXPECT_EQ(boxesShown[0].first, "Settings File");
    EXPECT_EQ(boxesShown[0].second.find((file + " is 4194305 bytes").c_str()), 0u);
    if (IWindow* w = getMainWindow())
        w->destroy();
    setMainWindow(nullptr);
    pumpPending();
    releaseAddressStore();
    releaseConnectServices();
    EXPECT_TRUE(ScratchFolder::readAll(file) == big);
    leaveDataRoot();
}

TEST_F(ProgramConnectWindow, TheListsStartOnceTheWindowIsPainted)
{
    EXPECT_EQ(storeSubscribers(), 0u);
    // One message at a time, until the store has its first subscriber.
    bool paintedFirst = false;
    DWORD end = GetTickCount() + 5000;
    while (storeSubscribers() == 0 && GetTickCount() < end) {
        paintedFirst = paintedFirst || painted(window->getHandle());
        MSG msg;
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            processMessage(&msg);
        else
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    ASSERT_GT(storeSubscribers(), 0u);
    EXPECT_TRUE(paintedFirst);
}

// A started session destroys the window and lets the main window go
// (startSession): the form is saved, and the window goes with its local
// services.
TEST_F(ProgramConnectWindow, DestroyedForASessionTheFormIsSavedAndTheWindowGoes)
{
    ASSERT_TRUE(pumpUntil([&] { return storeSubscribers() > 0; }));
    p().address->setText("10.9.8.7");
    IWindow* raw = window.get();
    window = nullptr;
    raw->destroy();
    setMainWindow(nullptr);
    pumpFor(100);
    EXPECT_EQ(getAddressStore(), nullptr);

    loadSettings(getUserDataFolder() + "\\settings.cfg.kvw");
    IMessage* base = getSettings(0, nullptr, 0);
    ASSERT_TRUE(base);
    string address;
    EXPECT_TRUE(unpackData(base->get("addr"), address));
    EXPECT_EQ(s(address), "10.9.8.7");
}

// A logoff or shutdown. Asked whether the session may end, the connect
// window says yes at once; told that it does not end after all, it stays;
// told that it ends, it saves its form and ends the program as Exit does.
TEST_F(ProgramConnectWindow, TheEndOfTheWindowsSessionSavesTheFormAndEnds)
{
    ASSERT_TRUE(pumpUntil([&] { return storeSubscribers() > 0; }));
    p().address->setText("10.9.8.6");
    string file = getUserDataFolder() + "\\settings.cfg.kvw";
    HWND handle = window->getHandle();
    EXPECT_EQ(SendMessageW(handle, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
    SendMessageW(handle, WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF);
    EXPECT_FALSE(window->isDestroyed());
    MSG quit;
    EXPECT_FALSE(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));

    SendMessageW(handle, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    EXPECT_TRUE(window->isDestroyed());
    EXPECT_TRUE(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    window = nullptr;
    setMainWindow(nullptr);
    pumpFor(100);
    loadSettings(file);
    IMessage* base = getSettings(0, nullptr, 0);
    ASSERT_TRUE(base);
    string address;
    EXPECT_TRUE(unpackData(base->get("addr"), address));
    EXPECT_EQ(s(address), "10.9.8.6");
}

// The settings file held open by another program, its deletion not shared:
// the save cannot replace it.
struct HeldFile {
    // The file holds what; the program holds it so.
    HeldFile(string const& path, std::string const& what)
    {
        HANDLE h = CreateFileW(widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD done = 0;
        WriteFile(h, what.data(), DWORD(what.size()), &done, nullptr);
        CloseHandle(h);
        handle = CreateFileW(
            widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    }
    ~HeldFile() { CloseHandle(handle); }
    HANDLE handle;
};

// A save of the settings that fails at Exit is told in a question that
// names the file and why: No keeps the window, Yes ends the program, and the
// file keeps what it held. The end of the Windows session asks nothing.
TEST_F(ProgramConnectWindow, AFailedSaveAtExitIsToldAndTheFileKept)
{
    ASSERT_TRUE(pumpUntil([&] { return storeSubscribers() > 0; }));
    string file = getUserDataFolder() + "\\settings.cfg.kvw";
    HeldFile held(file, "old");
    ASSERT_NE(held.handle, INVALID_HANDLE_VALUE);
    command(window, connectmenu::kExitProgram);
    ASSERT_EQ(shell.questions.size(), 1u);
    EXPECT_EQ(
        shell.questions[0].find("The settings were not saved in " + s(file) + ": it could not be replaced: "),
        0u)
        << shell.questions[0];
    EXPECT_NE(shell.questions[0].find("Close all the same?"), std::string::npos);
    ASSERT_TRUE(shell.lastAnswer);
    AnswerEvent no(0), yes(1);
    shell.lastAnswer->invoke(&no);
    EXPECT_FALSE(window->isDestroyed());
    MSG quit;
    EXPECT_FALSE(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    shell.lastAnswer->invoke(&yes);
    EXPECT_TRUE(window->isDestroyed());
    EXPECT_TRUE(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(shell.questions.size(), 1u);
    EXPECT_EQ(ScratchFolder::readAll(file), "old");
    window = nullptr;
    setMainWindow(nullptr);
}

TEST_F(ProgramConnectWindow, AFailedSaveAtTheEndOfTheWindowsSessionAsksNothing)
{
    ASSERT_TRUE(pumpUntil([&] { return storeSubscribers() > 0; }));
    string file = getUserDataFolder() + "\\settings.cfg.kvw";
    HeldFile held(file, "old");
    LogCapture log;
    SendMessageW(window->getHandle(), WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    EXPECT_TRUE(window->isDestroyed());
    MSG quit;
    EXPECT_TRUE(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_TRUE(shell.questions.empty());
    EXPECT_TRUE(log.contains("ERROR: settings not saved, "));
    EXPECT_EQ(ScratchFolder::readAll(file), "old");
    window = nullptr;
    setMainWindow(nullptr);
}

}  // namespace
