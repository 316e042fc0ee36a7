// The dashboard's device monitors over a logged-in session:
// helper_dashboard PORT password=... desc=FILE
// logs in to 127.0.0.1:PORT, starts the holders of the description's clock
// [24, 0] and resources [24, 2], starts the device monitors on a dashboard
// showing all five applets, and once both objects are read prints
// "VALUE caption value" per applet, "BOOT n" (the boot time) and READY.
// Log lines go to standard error (the test reads both). Then one request a
// line on standard input:
//   notice   runs until the clock's notice arrived and the clock was read
//            again; prints NOTICED and BOOT n
//   reread   asks the clock again and runs until it is read; prints BOOT n
//   quit     ends (END)
#include <winsock2.h>
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "api/connection/connection.h"
#include "api/connection/handler.h"
#include "api/connection/session.h"
#include "api/object/holder.h"
#include "app/main/dashboard.h"
#include "app/main/win/seams.h"
#include "core/convert/device.h"
#include "core/stream.h"
#include "gen/reader.h"
#include "gen/skin.h"
#include "gen/type/containers.h"
#include "tests/qaw/window_fakes.h"
#include "tests/support/win/device_helper.h"
#include "tests/support/win/device_session.h"

namespace {

struct Options {
    unsigned port = 0;
    string password;
    std::string description;
};
Options options;

void line(std::string const& text) { replyLine(text); }

// The "item" of the description whose path is [24, second].
CItem* findItem(JSNode const* root, unsigned second)
{
    for (JSNode const* service = root ? root->firstChild() : nullptr; service; service = service->next) {
        JSNode const* list = service->member("c");
        for (JSNode const* e = list ? list->firstChild() : nullptr; e; e = e->next) {
            JSNode const* path = e->member("path");
            JSNode const* a = path ? path->firstChild() : nullptr;
            JSNode const* b = a ? a->next : nullptr;
            if (!b || a->intValue(0) != 24 || b->intValue(0xFFFFFFFF) != second)
                continue;
            CType* type = createContainer(e);
            if (!type)
                return nullptr;
            type->resolve();
            type->setLabel(emptySkin());
            return static_cast<CItem*>(type);
        }
    }
    return nullptr;
}

uint32_t numberOf(IObject* object, char const* slot)
{
    CType* type = object->getCType();
    uint32_t const* value = type ? CType::numberIn(object, type->slot(slot)) : nullptr;
    return value ? *value : 0;
}

void printValues(IDashboard* dashboard)
{
    for (unsigned i = 0; i < shownAppletCount(dashboard); ++i) {
        IWindow* applet = shownApplet(dashboard, i);
        line("VALUE " + std::string(appletCaption(applet).c_str()) + " " + appletValue(applet).c_str());
    }
}

unsigned notices = 0;
void onGlobal(IEvent* e)
{
    if (onClockNotice(static_cast<MessageEvent*>(e)->getMessageRef()))
        ++notices;
}

uint32_t clockSeconds() { return getClockDate() + getClockTime(); }

void printBoot() { line("BOOT " + std::to_string((unsigned long long)updateBootTime())); }

}  // namespace

int main(int argc, char** argv)
{
    installProgramSeams();
    bool known = readArguments(
        argc, argv, options.port, options.password, [](std::string const& key, char const* value) {
            if (key == "desc")
                options.description = value;
            else
                return false;
            return true;
        });
    if (!known)
        return 2;
    logStream.rdbuf(errorStream.rdbuf());
    DescriptionFile description(options.description);
    CItem* clockItem = findItem(description.root, 0);
    CItem* resourceItem = findItem(description.root, 2);
    if (!clockItem || !resourceItem) {
        line("NO ITEMS");
        return 3;
    }

    DeviceSession session(options.port, options.password);

    Reference<EventListener> global = new FunctionListener(onGlobal);
    bool ready = session.waitLoggedIn();
    Reference<IWindow> top;
    Reference<IWindow> dashWindow;
    IDashboard* dashboard = nullptr;
    IObject* clock = nullptr;
    IObject* resources = nullptr;
    if (ready) {
        getLooper()->addGlobalListener(global);
        clock = clockItem->getObject();
        resources = resourceItem->getObject();
        top = new TopWindow;
        top->create(nullptr);
        SetWindowPos(top->getHandle(), nullptr, 0, 0, 700, 40, SWP_NOZORDER | SWP_NOACTIVATE);
        dashWindow = createDashboard();
        dashWindow->create(top);
        dashWindow->setBounds(nullptr, Rect(0, 0, 690, 30), 0);
        dashboard = dashboardOf(dashWindow);
        startDeviceMonitors(resources, clock);
        for (unsigned i = 0; i < 5; ++i)
            dashboard->showApplet(i);
        ready = session.pumpUntil(
            [&] { return numberOf(clock, "Date") != 0 && numberOf(resources, "Uptime") != 0; }, 20000);
    }
    if (ready) {
        printValues(dashboard);
        printBoot();
        line("READY");
        std::string request;
        while (readRequest(request)) {
            if (request == "notice") {
                // The device's clock jumped: its notice, then its new time.
                unsigned want = notices + 1;
                uint32_t before = clockSeconds();
                bool ok = session.pumpUntil([&] { return notices >= want; }, 20000);
                ok = ok &&
                    session.pumpUntil(
                        [&] {
                            uint32_t now = clockSeconds();
                            return (now > before ? now - before : before - now) > 60;
                        },
                        20000);
                line(ok ? "NOTICED" : "TIMEOUT");
                printValues(dashboard);
                printBoot();
            } else if (request == "reread") {
                // The answer comes back over loopback well within the wait.
                clock->getOwner()->refresh(clock, 0);
                DWORD end = GetTickCount() + 1500;
                session.pumpUntil([&] { return int(end - GetTickCount()) <= 0; }, 5000);
                line("REREAD");
                printBoot();
            } else {
                break;
            }
        }
    } else {
        line("NOT READY");
    }
    stopDeviceMonitors();
    if (dashWindow)
        dashWindow->destroy();
    if (top)
        top->destroy();
    getLooper()->removeGlobalListener(global);
    line("END");
    return 0;
}
