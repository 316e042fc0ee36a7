// The dashboard: a strip in the main window's top pane of small applets (a
// caption and a live value each) that the user picks, removes and drags into
// order; saved with the session. Also the two monitors that keep the device
// clock (core/convert/device.h) running between the device's updates.
// GUI thread only.
#pragma once

#include "core/base.h"
#include "core/geometry.h"
#include "core/string.h"

class IBase;
class ICopyHooks;
class IPasteHooks;
class IConvertor;
class IMessage;
class IObject;
class IWindow;
struct member;

namespace zq {
class message;
}

namespace iid {
constexpr unsigned Dashboard = 1040;  // IDashboard
}

class IDashboard;

class IApplet : public virtual IBase {
public:
    virtual IWindow* createWindow(IDashboard* dashboard) = 0;
};

class IDashboard : public virtual IBase {
public:
    virtual void showApplet(unsigned index) = 0;
    virtual void removeAll() = 0;
    // Adds "Add <name>" (or the bare name) with ids 10002 + index; answers
    // the number of registered applets. menu is a native HMENU.
    virtual unsigned fillMenu(void* menu, bool addPrefix) = 0;
    // menu: the popup to show, or null for the applet menu.
    virtual void showContextMenu(IWindow* appletWindow, void* menu) = 0;
    virtual void startDrag(IWindow* appletWindow, int x, int y) = 0;
    // Choices of the main window's Dashboard menu: id - 10002.
    virtual void command(unsigned id) = 0;
    // The saved form: "dboard" of the main settings message.
    virtual void load(IMessage* settings) = 0;
    virtual void save(IMessage* settings, int flags) = 0;
};

// The one dashboard (a child pane, not yet realized); its IDashboard through
// cast(iid::Dashboard) or dashboardOf.
IWindow* createDashboard();
IDashboard* dashboardOf(IWindow* window);
IDashboard* getDashboard();
void addToDashboard(IApplet* applet, string const& name);
// Shows the convertor's text of the member of the object, following changes.
IApplet* monitorApplet(string const& caption, IObject* object, member const& field, IConvertor* convertor);

// At login: the clock monitors over the resource object [24, 2] and the
// clock object [24, 0], the clock subscription, and the five monitors
// "Time", "Date", "CPU", "Memory", "Uptime" registered on the dashboard.
void startDeviceMonitors(IObject* resources, IObject* clock);
// A request that reached the global handler; true when it was the clock's
// notice ([24, 0], command 0x60001).
bool onClockNotice(IMessage* request);
// Drops the monitors; the clock readings go back to 0.
void stopDeviceMonitors();
// The same for the request as the global listener gets it.
bool onClockNotice(zq::message const& request);

// Menu ids of the dashboard's menus.
constexpr unsigned kDashboardAddMenu = 10000;
constexpr unsigned kDashboardRemove = 10001;
constexpr unsigned kDashboardFirstApplet = 10002;

// What tests and the gallery look at: the shown applet windows in display
// order (the first is rightmost), the drop marker (-1 none), an applet
// window's caption and value texts.
unsigned shownAppletCount(IDashboard* dashboard);
IWindow* shownApplet(IDashboard* dashboard, unsigned index);
int dashboardDropMarker(IDashboard* dashboard);
string appletCaption(IWindow* appletWindow);
string appletValue(IWindow* appletWindow);
IPasteHooks* dashboardPasteHooks(IDashboard* dashboard);
// Shows the drop marker at an insertion index as a drag would (the gallery).
void setDashboardDropMarker(IDashboard* dashboard, int index);
// Runs a drag of the dashboard's applets: a hook (core/hook.h) the program
// binds to the OLE drag loop; tests bind one that drives the drop target
// themselves. Answers the runner before.
typedef bool (*DashboardDragRunner)(IBase* source, ICopyHooks* hooks, Point const& position);
DashboardDragRunner setDashboardDragRunner(DashboardDragRunner runner);
