// The dashboard: the five device monitors over the simulator's own clock and
// resource descriptions (system.txt), a drag's drop marker between two
// applets, and a strip too narrow for all five.
#include <string.h>

#include "app/main/dashboard.h"
#include "gen/deviceclock.h"
#include "gen/reader.h"
#include "gen/skin.h"
#include "gen/type/containers.h"
#include "gen/type/slot.h"
#include "qaw/gdi/dpi.h"
#include "tools/gallery/gallery.h"

namespace {

// The item of system.txt at [24, second], read once and kept.
CType* systemItem(unsigned second)
{
    static JSNodeReader reader;
    static JSNode const* root = nullptr;
    if (!root) {
        static string text = readDescription("system.txt");
        reader.feed(text.c_str(), text.size());
        root = reader.finish();
    }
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
            return type;
        }
    }
    return nullptr;
}

void put(IObject* object, char const* slot, uint32_t value)
{
    CType* type = object->getCType();
    if (Slot* s = type ? type->slot(slot) : nullptr)
        memcpy(reinterpret_cast<char*>(object) + s->offset, &value, sizeof value);
}

// One strip of the five monitors of a device at Feb/29/2024 13:05:00, up
// 2d 07:33:20, 7% busy with 200 MiB free.
IWindow* strip(int width, int marker)
{
    static CType* clockType = systemItem(0);
    static CType* resourceType = systemItem(2);
    IWindow* dash = createDashboard();
    if (!clockType || !resourceType)
        return dash;
    IDashboard* d = dashboardOf(dash);
    Reference<IObject> clock = clockType->createObject();
    Reference<IObject> resources = resourceType->createObject();
    put(clock, "Date", 1709164800);
    put(clock, "Time", 47100);
    put(resources, "Uptime", 200000);
    put(resources, "CPU Load", 7);
    put(resources, "Free Memory", 200 * 1024 * 1024);
    setDeviceClock({200000, 1709164800, 47100, 3600});
    startDeviceMonitors(resources, clock);
    stopDeviceMonitors();
    setDeviceClock({200000, 1709164800, 47100, 3600});
    for (unsigned i = 0; i < 5; ++i)
        d->showApplet(4 - i);
    if (marker >= 0)
        setDashboardDropMarker(d, marker);
    return new AreaHolder(dash, width, 24);
}

IWindow* dashboardPage()
{
    StackPane* page = column();
    page->add(captioned("Five monitors", strip(560, -1)));
    page->add(captioned("Dragging: marker", strip(560, 2)));
    page->add(captioned("Narrow", strip(240, -1)));
    return page;
}

}  // namespace

GalleryPage dashboardGallery("dashboard", dashboardPage);
