// A table window against a device (the simulator) over a logged-in TCP
// session, for test_tablewin_device.py. Usage:
//   helper_tablewin PORT password=TEXT scenario=NAME [key=value...]
//   show   one window over the interfaces [40, 1] with a row selector
//          (Enabled/Disabled) and a status field over the identity holder
//          [40, 4]: prints the rows for each selector value, then the map
//          selector over the ports [40, 9] per interface, in a second window
//   save   file=F iface=N: a tabbed window, tab 0 the interfaces with the
//          row selector at Disabled, tab 1 the ports with the map selector at
//          interface N, tab 1 selected; saves it into the settings file F
//   load   file=F: reads F, makes the same window fresh and loads it
// Lines: READY | ROWS <tag> <name>,<name>,... | STATUS <part> <text> |
//   ACTIVE <tab> | SAVED | END
#include <stdlib.h>
#include <string.h>

#include "api/container/containermap.h"
#include "api/container/objectmap.h"
#include "api/object/holder.h"
#include "api/window/tablewindow.h"
#include "core/enum.h"
#include "core/settingsfile.h"
#include "qaw/panes/mdi.h"
#include "qaw/persist/settings.h"
#include "qaw/table/readout.h"
#include "qaw/widget/combobox.h"
#include "qaw/widget/statusbar.h"
#include "qaw/widget/tabs.h"
#include "tests/api/win/devsim_rows.h"
#include "tests/qaw/window_fakes.h"
#include "tests/support/win/device_session.h"

namespace {

using namespace devsimRows;

unsigned const kInterfaces[] = {40, 1, 0xFFFFFFFF};
unsigned const kIdentity[] = {40, 4, 0xFFFFFFFF};
unsigned const kPorts[] = {40, 9, 0xFFFFFFFF};
MapEntry const kStates[] = {{0, "Enabled"}, {1, "Disabled"}, {0, nullptr}};
char const kWindowKey[] = "tablewin";

bool disabledMatches(void* element, IEnum*, unsigned const& value)
{
    return static_cast<DeviceRow*>(static_cast<IObject*>(element))->disabled == (value == 1);
}
void applyDisabled(IObject* object, IEnum*, unsigned const& value)
{
    static_cast<DeviceRow*>(object)->disabled = value == 1;
}

// Pumps until the table shows `count` rows (any when 0) or ms pass.
void settle(ITable* table, unsigned count, unsigned ms)
{
    DWORD end = GetTickCount() + ms;
    while ((int)(end - GetTickCount()) > 0) {
        pump(10);
        tableCatchUp(table);
        if (count ? tableRowCount(table) == count : tableRowCount(table) != 0)
            break;
    }
    // What arrives just after the rows (a reload, the status texts).
    for (int i = 0; i < 20; ++i)
        pump(5);
}

void printRows(char const* tag, ITable* table)
{
    tableCatchUp(table);
    string text = string("ROWS ") + tag + " ";
    for (unsigned i = 0; i < tableRowCount(table); ++i) {
        if (i)
            text += ",";
        text += static_cast<DeviceRow*>(static_cast<IObject*>(tableRowElement(table, int(i))))->toString();
    }
    line(text.c_str());
}

// The first combo box under root: a pane's selector.
ComboBox* boxIn(IWindow* root)
{
    for (IWindow* w = root->getChild(nullptr); w; w = root->getChild(w)) {
        if (ComboBox* c = static_cast<ComboBox*>(w->cast(iid::ComboBox)))
            return c;
        if (ComboBox* c = boxIn(w))
            return c;
    }
    return nullptr;
}

ITabbedPane* tabsIn(IWindow* root)
{
    for (IWindow* w = root->getChild(nullptr); w; w = root->getChild(w)) {
        if (ITabbedPane* t = static_cast<ITabbedPane*>(w->cast(iid::TabbedPane)))
            return t;
        if (ITabbedPane* t = tabsIn(w))
            return t;
    }
    return nullptr;
}

struct Shown {
    Reference<MDIArea> area;
    Reference<ITableWindow> window;
    MdiChildFrame* frame = nullptr;
    vector<Reference<ITablePane>> panes;

    void open(IWindow* host, bool tabbed, int y)
    {
        window = createTableWindow(string("Table"), tabbed);
        frame = static_cast<MdiChildFrame*>(window->cast(iid::MdiPane));
        area = createMDIArea();
        host->add(area);
        area->setBounds(nullptr, Rect(0, y, 800, y + 300), 0);
        area->add(frame);
        frame->setBounds(nullptr, Rect(0, 0, 780, 280), 0);
        frame->setVisible(true);
        if (!tabbed)
            panes.push_back(window->getPane());
    }
    void addPane(char const* title)
    {
        window->addPane(string(title));
        panes.push_back(window->getPane());
    }
    void columns()
    {
        addRowColumns([&](ITableColumn* c, char const* name) {
            window->addColumn(c, string(name), 120, string(), true, nullptr, false);
        });
    }
    ITable* table(unsigned i) { return panes[i]->getTable(); }
    ComboBox* selector(unsigned i) { return boxIn(static_cast<IWindow*>(panes[i]->cast(iid::Window))); }
    void close()
    {
        for (auto& p : panes)
            p->setMap(nullptr);
        panes.clear();
        frame->destroy();
        window = nullptr;
    }
};

Reference<IObjectMap> interfaces;
Reference<IContainerMap> ports;
Reference<IEnum> states;

void statusLines(ITablePane* pane)
{
    IStatusBar* bar = static_cast<IStatusBar*>(pane->cast(iid::StatusBar));
    for (unsigned i = 0; bar && i < bar->getCellCount(); ++i) {
        string text = "STATUS " + toDecimal(int32_t(i)) + " " + bar->getCellText(i);
        line(text.c_str());
    }
}

// Tab 0: interfaces by state; tab 1: ports per interface.
void fillTabbed(Shown& s)
{
    s.addPane("Interfaces");
    s.columns();
    s.window->setMap(interfaces);
    s.window->setRowSelectorFunctions(disabledMatches, applyDisabled, states);
    s.addPane("Ports");
    s.columns();
    s.window->setMapSelector(ports, interfaces->getEnum());
}

// The helper's own options.
struct Options {
    string scenario;
    string file;
    unsigned iface = 0;
};
Options options;

bool takeOption(std::string const& key, char const* value)
{
    if (key == "scenario")
        options.scenario = value;
    else if (key == "file")
        options.file = value;
    else if (key == "iface")
        options.iface = unsigned(atoi(value));
    else
        return false;
    return true;
}

int run(IWindow* host)
{
    string const& scenario = options.scenario;
    interfaces = createObjectMap(makeRow, kInterfaces, true, 0);
    interfaces->enable(false);
    ports = createContainerMap(makeRow, kPorts, true);
    ports->enableAll();
    states = createEnum(kStates);

    if (scenario == "show") {
        Shown s;
        s.open(host, false, 0);
        s.columns();
        s.window->setMap(interfaces);
        Reference<IObjectHolder> identity = createObjectHolder(new DeviceRow, kIdentity, true);
        identity->start();
        s.window->addStatusField(
            identity->getObject(), nameMember(), textConvertor(0, 0xFFFFFFFF, false), false, 8);
        settle(s.table(0), 0, 20000);
        printRows("all", s.table(0));
        s.window->setRowSelectorFunctions(disabledMatches, applyDisabled, states);
        settle(s.table(0), 0, 2000);
        printRows("enabled", s.table(0));
        s.selector(0)->select(1);
        settle(s.table(0), 0, 2000);
        printRows("disabled", s.table(0));
        statusLines(s.panes[0]);
        identity->stop();

        Shown p;
        p.open(host, false, 300);
        p.columns();
        p.window->setMapSelector(ports, interfaces->getEnum());
        vector<unsigned> ids;
        interfaces->getIds(ids);
        for (unsigned id : ids) {
            p.selector(0)->select(id);
            settle(p.table(0), 0, 3000);
            string tag = "iface" + toDecimal(int32_t(id));
            printRows(tag.c_str(), p.table(0));
        }
        p.close();
        s.close();
        identity->teardown();
        return 0;
    }

    string const& file = options.file;
    if (scenario == "save") {
        Shown s;
        s.open(host, true, 0);
        fillTabbed(s);
        settle(s.table(0), 0, 20000);
        s.selector(0)->select(1);
        s.selector(1)->select(options.iface);
        tabsIn(s.frame)->selectTab(1);
        settle(s.table(1), 2, 5000);
        printRows("disabled", s.table(0));
        printRows("ports", s.table(1));
        unsigned id = 0;
        IMessage* settings = getSettings(0xFFFFFFFF, &id, 1);
        getPersistent(s.frame)->save(settings, 1);
        getSettings(0, nullptr, 0)->set(kWindowKey, packData(id));
        bool written = writeSettings(file, nullptr);
        s.close();
        if (!written)
            return 1;
        line("SAVED");
        return 0;
    }
    if (scenario == "load") {
        loadSettings(file);
        unsigned id = 0;
        if (!unpackData(getSettings(0, nullptr, 0)->get(kWindowKey), id))
            return 1;
        Shown s;
        s.open(host, true, 0);
        fillTabbed(s);
        getPersistent(s.frame)->load(getSettings(id, nullptr, 0x4000));
        ITabbedPane* tabs = tabsIn(s.frame);
        line(("ACTIVE " + toDecimal(int32_t(tabs->getSelectedTab()))).c_str());
        settle(s.table(1), 2, 20000);
        printRows("ports", s.table(1));
        // A tab's table follows its map once it is shown.
        tabs->selectTab(0);
        settle(s.table(0), 1, 20000);
        printRows("disabled", s.table(0));
        s.close();
        return 0;
    }
    return 2;
}

int runOn(unsigned port, string const& password)
{
    Session session;
    if (!session.open(port, password, 30000)) {
        line("LOGIN failed");
        return 1;
    }
    line("READY");
    int status = 0;
    {
        Reference<IWindow> top(new TopWindow);
        top->setBounds(nullptr, Rect(0, 0, 800, 600), 0);
        top->create(nullptr);
        status = run(top);
        top->destroy();
    }
    interfaces = nullptr;
    ports = nullptr;
    states = nullptr;
    session.close();
    line("END");
    return status;
}

}  // namespace

int main(int argc, char** argv) { return runDeviceHelper(argc, argv, takeOption, runOn); }
