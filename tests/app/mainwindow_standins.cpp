// Temporary: plain versions of the dashboard, Safe Mode and device-note
// functions until their implementations are merged.
#include "app/main/dashboard.h"
#include "app/main/devicenotes.h"
#include "app/main/safemode.h"
#include "core/message.h"
#include "qaw/panes/panes.h"

IWindow* createDashboard() { return createFlowPane(0, true, true); }
IDashboard* dashboardOf(IWindow*) { return nullptr; }
void startDeviceMonitors(IObject*, IObject*) {}
void stopDeviceMonitors() {}
bool onClockNotice(zq::message const&) { return false; }
void addSafeModeButtons(Toolbar*) {}
bool onSafeModeNotice(zq::message const&) { return false; }
bool confirmQuitInSafeMode() { return true; }
void resetSafeMode() {}
void showDeviceNotes() {}
void checkPasswordChange(zq::message const&) {}

#include "app/main/launcher.h"
#include "qaw/panes/panes.h"

namespace {
Reference<IWindow> standinLauncher;
// A launcher holds its producers, as the real one does.
vector<Reference<IWindowProducer>> held;
}  // namespace
IWindow* createLauncher()
{
    standinLauncher = createStackPane(0, Insets());
    return standinLauncher;
}
IWindow* getLauncher() { return standinLauncher; }
bool addToLauncher(IWindowProducer* producer, string const&, IIcon*, unsigned)
{
    held.push_back(producer);
    return true;
}
bool addToLauncher(EventListener*, string const&, IIcon*, unsigned) { return true; }
void addToLauncherGroup(IWindowProducer* producer, string const&, string const&, unsigned)
{
    held.push_back(producer);
}
void setLauncherGroupIcon(string const&, IIcon*) {}
