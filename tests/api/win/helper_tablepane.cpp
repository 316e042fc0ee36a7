// A table pane over a device table, driven by real window messages:
// helper_tablepane PORT password=... [path=a,b] STEP...
// logs in, shows the ordered table at path (the simulator's rules) in an
// editable table pane and runs the steps one after the other, each once the
// previous one has settled (no request in flight, nothing heard for a
// while). Steps:
//   wait:N        until the map holds N objects
//   select:i,j    click display rows i, j (Ctrl on all but the first)
//   click:ID      click toolbar button ID
//   key:VK        press a key on the table (ckey:VK with Ctrl)
//   drag:F:T      drag the selection from display row F to the gap above row T
//   perm:E:R      setPermissions(E, R)
//   states        print STATES add remove enable disable comment copy, each
//                 button's enabled state (0/1)
//   rows          print ROWS name|name|... in display order
//   comment:TEXT  type TEXT into the open comment editor and press its OK
//   pause         print PAUSE and wait for a line on stdin
// Also printed: READY, OPEN <name> (a window asked for; a new object is
// then stored as its window's OK would), EDITOR <title> (a comment editor
// was found), ERROR <title>|<text> (the error box), END.
#include <winsock2.h>
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "api/connection/connection.h"
#include "api/connection/handler.h"
#include "api/connection/session.h"
#include "api/container/objectmap.h"
#include "api/object/error.h"
#include "api/packer/packer.h"
#include "api/window/objectwindow.h"
#include "api/window/tablepane.h"
#include "core/msgnames.h"
#include "core/settingsfile.h"
#include "core/stream.h"
#include "qaw/panes/mdi.h"
#include "qaw/table/column.h"
#include "qaw/table/readout.h"
#include "qaw/widget/toolbar.h"
#include "qaw/winmgr/winmgr.h"
#include "tests/api/win/pane_support.h"
#include "tests/support/win/device_helper.h"
#include "tests/support/win/device_session.h"
#include "tests/support/objmap_access.h"

namespace {

constexpr zq::string_id kName(1);
constexpr zq::u32_id kAction(2);

void line(string const& text) { replyLine(std::string(text.c_str(), text.size())); }

class Rule : public IObject {
public:
    IPacker* getPacker() override;
    string toString() override { return name; }
    IWindow* createWindow() override;
    string name;
    unsigned action = 0;
    bool disabled = false;
    bool dynamic = false;
    string comment;
};

// The rule's fields, and the fixed ids the pane reads: enabled is the
// device's STD_DISABLED inverted.
class RulePacker : public IPacker {
public:
    void addKey(IMemberPacker*, uint32_t) override {}
    void add(IMemberPacker*, uint32_t) override {}
    void unpack(zq::message const& msg, void* record) override
    {
        Rule* r = static_cast<Rule*>(static_cast<IObject*>(record));
        r->name = msg.get(kName, r->name);
        r->action = msg.get(kAction, r->action);
        r->disabled = msg.get(zq::STD_DISABLED, false);
        r->dynamic = msg.get(zq::STD_DYNAMIC, false);
        r->comment = msg.get(zq::STD_DESCR, string());
    }
    void pack(zq::message& msg, void const* record) override
    {
        Rule const* r = static_cast<Rule const*>(static_cast<IObject const*>(record));
        msg.set(kName, r->name);
        msg.set(kAction, r->action);
        msg.set(zq::STD_DISABLED, r->disabled);
        if (!r->comment.empty())
            msg.set(zq::STD_DESCR, r->comment);
    }
    bool setValue(uint32_t id, void* record, void const* value) override
    {
        Rule* r = static_cast<Rule*>(static_cast<IObject*>(record));
        if (id == packerId::kEnabled)
            r->disabled = !*static_cast<bool const*>(value);
        else if (id == packerId::kComment)
            r->comment = *static_cast<string const*>(value);
        else
            return false;
        return true;
    }
    bool getValue(uint32_t id, void const* record, void* out) override
    {
        Rule const* r = static_cast<Rule const*>(static_cast<IObject const*>(record));
        if (id == packerId::kEnabled)
            *static_cast<bool*>(out) = !r->disabled;
        else if (id == packerId::kDynamic)
            *static_cast<bool*>(out) = r->dynamic;
        else if (id == packerId::kComment)
            *static_cast<string*>(out) = r->comment;
        else
            return false;
        return true;
    }
    bool has(uint32_t id) override
    {
        return id == packerId::kEnabled || id == packerId::kDynamic || id == packerId::kComment;
    }
    bool isKey(uint32_t) override { return false; }
};

Reference<IPacker> rulePacker;
IPacker* Rule::getPacker() { return rulePacker; }
void* makeRule(zq::message const&) { return static_cast<IObject*>(new Rule); }

// The object window's OK for a new object: name it and store it.
IWindow* Rule::createWindow()
{
    line("OPEN " + (hasID() ? name : string("new")));
    if (!hasID() && getOwner()) {
        name = "added";
        getOwner()->store(this, nullptr);
    }
    return nullptr;
}

void printError(string const& title, string const& text) { line("ERROR " + title + "|" + text); }

unsigned number(char const* text) { return (unsigned)strtoul(text, nullptr, 10); }

struct Options {
    unsigned path[8] = {40, 8, kPathEnd};
    vector<string> steps;
};
Options options;

Reference<IObjectMap> rules;
Reference<ITablePane> pane;
Reference<FillingTopWindow> top;
Reference<Desk> desk;
bool linkLost = false;
DWORD lastEvent = 0;

ITable* table() { return pane->getTable(); }
Toolbar* bar() { return queryInterface<Toolbar>(pane, iid::Toolbar); }

void pump(DWORD ms)
{
    MsgWaitForMultipleObjects(0, nullptr, FALSE, ms, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// Until nothing is in flight and nothing has been heard for 400 ms.
void settle()
{
    DWORD start = GetTickCount();
    while (!linkLost && (int)(GetTickCount() - start) < 20000) {
        pump(10);
        if (ObjectMapTestAccess::pendingRequests(rules) == 0 && (int)(GetTickCount() - lastEvent) > 400 &&
            (int)(GetTickCount() - start) > 100)
            return;
    }
}

void runStep(string const& step)
{
    char const* s = step.c_str();
    char const* arg = strchr(s, ':');
    arg = arg ? arg + 1 : "";
    if (step.find("wait:") == 0) {
        unsigned want = number(arg);
        DWORD start = GetTickCount();
        while (!linkLost && rules->getObjectCount() < want && (int)(GetTickCount() - start) < 20000)
            pump(10);
    } else if (step.find("select:") == 0) {
        std::vector<int> rows;
        for (char const* p = arg; *p;) {
            rows.push_back(int(strtol(p, const_cast<char**>(&p), 10)));
            if (*p == ',')
                ++p;
        }
        selectTableRows(table(), rows);
    } else if (step.find("click:") == 0) {
        clickToolbarButton(bar(), int(number(arg)));
    } else if (step.find("key:") == 0 || step.find("ckey:") == 0) {
        pressTableKey(table(), int(number(arg)), s[0] == 'c');
    } else if (step.find("drag:") == 0) {
        char* rest = nullptr;
        int from = int(strtol(arg, &rest, 10));
        dragTableRows(table(), from, int(strtol(rest + 1, nullptr, 10)));
    } else if (step.find("perm:") == 0) {
        pane->setPermissions(arg[0] == '1', arg[2] == '1');
    } else if (step == "states") {
        string text = "STATES";
        for (int id : {tablePane::kAdd, tablePane::kRemove, tablePane::kEnable, tablePane::kDisable,
                 tablePane::kComment, tablePane::kCopy}) {
            ToolbarButton* b = bar()->findButton(id);
            text += b && b->isEnabled() ? " 1" : " 0";
        }
        line(text);
    } else if (step == "rows") {
        ITable* t = table();
        tableCatchUp(t);
        string text = "ROWS ";
        for (unsigned i = 0; i < tableRowCount(t); ++i)
            text += (i ? "|" : "") + static_cast<IObject*>(tableRowElement(t, int(i)))->toString();
        line(text);
    } else if (step.find("comment:") == 0) {
        for (IWindow* editor : desk->area->getPanes()) {
            if (editor->getText().find("Comment for ") != 0)
                continue;
            line("EDITOR " + editor->getText());
            if (IWindow* edit = findChildWith(editor, iid::TextEdit)) {
                edit->sendMessage(EM_SETSEL, 0, -1);
                edit->sendMessage(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(arg));
            }
            clickToolbarButton(static_cast<Toolbar*>(findChildWith(editor, iid::Toolbar)), 0);
            break;
        }
    } else if (step == "pause") {
        line("PAUSE");
        char buffer[16];
        if (!fgets(buffer, sizeof buffer, stdin))
            linkLost = true;
    } else {
        line("BAD STEP " + step);
    }
    settle();
}

void onMapEvent(IEvent*) { lastEvent = GetTickCount(); }

// The helper's own options: the path, and the steps in order.
bool takeOption(std::string const& key, char const* value)
{
    if (key.empty())
        options.steps.push_back(string(value));
    else if (key == "path")
        readPath(value, options.path);
    else
        return false;
    return true;
}

int runOn(unsigned port, string const& password)
{
    rulePacker = new RulePacker;
    setErrorBox(printError);
    desk = new Desk(Rect(520, 0, 920, 300));
    Reference<IMessage> session = createMessage();
    initWindowManager(desk, session);
    DeviceSession device(port, password, [] { linkLost = true; });

    DWORD end = GetTickCount() + 30000;
    while (!linkLost && !device.loggedIn() && (int)(end - GetTickCount()) > 0)
        pump(10);
    Reference<EventListener> observer = new FunctionListener(onMapEvent);
    if (device.loggedIn()) {
        rules = createOrderedObjectMap(makeRule, options.path, true, true, 0x80);
        rules->enable(false);
        rules->addObserver(observer);
        top = new FillingTopWindow(WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN);
        top->setBounds(nullptr, Rect(0, 0, 500, 400), 0);
        top->create(nullptr);
        pane = createTablePane(true, false);
        pane->addColumn(new ObjectNameColumn, "Name", 200, string(), true, nullptr, false);
        IWindow* window = queryInterface<IWindow>(pane, iid::Window);
        top->add(window);
        top->layout();
        pane->setMap(rules);
        settle();
        SetActiveWindow(top->getHandle());
        pane->getTable()->requestFocus();
        line("READY");
        for (string const& step : options.steps) {
            if (linkLost)
                break;
            runStep(step);
        }
        top->destroy();
        pane = nullptr;
        rules->removeObserver(observer.get());
        rules = nullptr;
    }
    line("END");
    releaseCommentManager();
    closeManagedWindows();
    stopWindowManager();
    releaseWindowManager();
    desk = nullptr;
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return runDeviceHelper(argc, argv, takeOption, runOn); }
