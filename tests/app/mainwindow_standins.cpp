// Temporary: plain versions of the dashboard functions until the dashboard
// is merged.
#include "app/main/dashboard.h"
#include "core/message.h"
#include "qaw/panes/panes.h"

IWindow* createDashboard() { return createFlowPane(0, true, true); }
IDashboard* dashboardOf(IWindow*) { return nullptr; }
void startDeviceMonitors(IObject*, IObject*) {}
void stopDeviceMonitors() {}
bool onClockNotice(zq::message const&) { return false; }
