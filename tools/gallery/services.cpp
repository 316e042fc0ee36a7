// The simulator's own services as the windows they open: the interface list
// (a table window with a tab per list) and the IP routes with their settings
// button, filled with the rows the simulator serves, and a route's object
// window; the ping action after its run, the traffic query after its polls
// and the password change as the user typed it; the quick set wizard on its
// first step, the router's name typed; the overview selector on its first
// page and on the page the user picks, filled with what the simulator
// answers.
#include <stdio.h>

#include "api/container/objectmap.h"
#include "api/object/action.h"
#include "api/container/query.h"
#include "api/packer/packer.h"
#include "api/window/tablewindow.h"
#include "core/message.h"
#include "gen/service/service.h"
#include "gen/skin.h"
#include "gen/type/containers.h"
#include "gen/type/packer.h"
#include "gen/service/win/containerwindows.h"
#include "qaw/gdi/dpi.h"
#include "qaw/panes/mdi.h"
#include "qaw/widget/combobox.h"
#include "qaw/widget/textedit.h"
#include "tools/gallery/gallery.h"
#include "tests/support/objmap_access.h"

namespace {

// Rows as the simulator has them, unpacked through the list's own packer.
void fill(CMap* list, vector<zq::message> const& rows)
{
    IObjectMap* map = list->objectMap();
    if (!map)
        return;
    unsigned id = 1;
    for (zq::message const& row : rows) {
        IObject* object = list->create();
        list->packer->unpack(row, object);
        ObjectMapTestAccess::insert(map, id++, object);
    }
}

// port: the last byte of the MAC address, as the simulator numbers its ports.
zq::message record(char const* s1, char const* s2, char const* s3, unsigned mtu = 0, uint8_t port = 1)
{
    zq::message m;
    m.set(zq::string_id(1), string(s1));
    if (s2)
        m.set(zq::string_id(2), string(s2));
    if (s3)
        m.set(zq::string_id(3), string(s3));
    if (mtu)
        m.set(zq::u32_id(3), mtu);
    m.set(zq::raw_id(4), zq::bytes {2, 0, 0, 0, 0, port});
    return m;
}

// The rows and answers the services' windows show, given once.
void loadOnce()
{
    static bool filled = false;
    if (filled)
        return;
    filled = true;
    Service* interfaces = describedService(nullptr, "Interfaces");
    Service* routes = describedService("IP", "Routes");
    // Without the description set (a build moved away from its sources) the
    // pages show empty areas.
    if (!interfaces || interfaces->types.size() < 2 || !routes || routes->types.empty())
        return;
    fill(static_cast<CMap*>(interfaces->types[1]),
        {record("rule 1", nullptr, nullptr), record("rule 2", nullptr, nullptr)});
    fill(static_cast<CMap*>(interfaces->types[0]),
        {record("ether1", nullptr, nullptr, 1500, 1), record("ether2", nullptr, nullptr, 1500, 2),
            record("ether3", nullptr, nullptr, 9000, 3), record("wlan1", nullptr, nullptr, 1500, 4)});
    if (Service* overview = getService(nullptr, "Overview")) {
        zq::message const replies[] = {simulatorIdentity(), simulatorResources()};
        for (size_t i = 0; i < overview->types.size() && i < 2; ++i)
            answer(overview->types[i]->getObject(), replies[i]);
    }
    if (Service* setup = getService(nullptr, "Quick Set")) {
        zq::message typed;
        typed.set(zq::string_id(1), string("office-gw"));
        if (!setup->types.empty())
            answer(setup->types[0]->getObject(), typed);
    }
    fill(static_cast<CMap*>(routes->types[0]),
        {record("0.0.0.0/0", "10.0.0.254", "ether1"), record("10.0.0.0/8", "10.0.0.1", "ether1"),
            record("192.168.88.0/24", "", "ether2")});
}

// The table window a service of lists opens, without subscribing: the rows
// come from here, not from a device.
IWindow* tableWindowOf(Service* service)
{
    unsigned listed = 0;
    for (CType* t : service->types)
        if (t->isListed())
            ++listed;
    ITableWindow* window = nullptr;
    for (CType* t : service->types) {
        Skin* label = service->label->child(t->title);
        if (!window)
            window = createTableWindow(label->titleOr(service->title), listed > 1);
        if (!t->isListed()) {
            containerHost()->addTableButton(window, t);
            continue;
        }
        CMap* list = static_cast<CMap*>(t);
        if (listed > 1)
            window->addPane(label->nameOr(t->title));
        containerHost()->addListPane(window, list, list->createContainer(), false, false, true, true);
    }
    return window ? static_cast<IWindow*>(window->cast(iid::Window)) : nullptr;
}

IWindow* shown;

// Room for the tallest of the windows at its least size (the traffic
// query's table and form): a window given less grows past the area.
constexpr int kAreaWidth = 600;
constexpr int kAreaHeight = 440;

IWindow* pageOf(char const* group, char const* name)
{
    loadOnce();
    Service* service = getService(group, name);
    StackPane* page = column();
    MDIArea* area = createMDIArea();
    shown = service ? tableWindowOf(service) : nullptr;
    if (shown)
        area->add(shown);
    page->add(new AreaHolder(area, kAreaWidth, kAreaHeight));
    return page;
}

// A window the service opens by itself (action, query, doit): before, what
// its first type's object holds when the window opens; after, with the
// window open, what the user typed and the device answered.
IWindow* openedPage(
    char const* group, char const* name, void (*before)(CType*) = nullptr, void (*after)(CType*) = nullptr)
{
    loadOnce();
    Service* service = getService(group, name);
    CType* first = service && !service->types.empty() ? service->types[0] : nullptr;
    if (before && first)
        before(first);
    StackPane* page = column();
    MDIArea* area = createMDIArea();
    shown = service ? service->createWindow() : nullptr;
    if (shown) {
        area->add(shown);
        if (after && first)
            after(first);
    }
    page->add(new AreaHolder(area, kAreaWidth, kAreaHeight));
    return page;
}

// What the user typed into the window's edits, in their order (null: an
// edit left as it is).
void typeInto(IWindow* w, vector<char const*> const& texts, unsigned& next)
{
    if (next < texts.size() && w->cast(iid::TextEdit)) {
        if (char const* text = texts[next])
            w->setText(string(text));
        ++next;
    }
    for (IWindow* c = w->getChild(nullptr); c; c = w->getChild(c))
        typeInto(c, texts, next);
}

void typeInto(vector<char const*> const& texts)
{
    unsigned next = 0;
    if (shown)
        typeInto(shown, texts, next);
}

// The address the user pinged last time.
void pingArguments(CType* type)
{
    zq::message arguments;
    arguments.set(zq::string_id(5), string("10.0.0.254"));
    arguments.set(zq::u32_id(1), 4u);
    answer(type->getObject(), arguments);
}

// The simulator's action has run the four polls the count asks for.
void pingRun(CType* type)
{
    IObjectAction* live = static_cast<CAction*>(type)->action();
    if (!live)
        return;
    zq::message results;
    results.set(zq::u32_id(1), 4u);
    results.set(zq::u32_id(2), 4u);
    results.set(zq::string_id(3), string("step 4 of 4"));
    answer(live->getResults(), results);
}

// The simulator's query after its polls: rows "reply 1" on, the status
// taking the last row of the poll.
void trafficRun(CType* type)
{
    CQuery* query = static_cast<CQuery*>(type);
    IObjectQuery* live = query->getObjectQuery();
    IObjectMap* map = live ? live->getResultMap() : nullptr;
    if (!map)
        return;
    zq::message arguments;
    arguments.set(zq::string_id(5), string("ether1"));
    answer(live->getArguments(), arguments);
    zq::message row;
    for (unsigned n = 1; n <= 6; ++n) {
        row.set(zq::u32_id(1), n);
        char text[16];
        snprintf(text, sizeof text, "reply %u", n);
        row.set(zq::string_id(2), string(text));
        IObject* object = query->replyList.create();
        query->replyList.packer->unpack(row, object);
        ObjectMapTestAccess::insert(map, n, object);
    }
    answer(live->getStatus(), row);
}

// Typed by the user; the fields show their masks.
void passwordTyped(CType*) { typeInto({"old-secret", "new-secret", "new-secret"}); }

// The object window of a row of the routes, as a double click opens it.
IWindow* routePage()
{
    loadOnce();
    Service* routes = getService("IP", "Routes");
    CMap* list = routes && !routes->types.empty() ? static_cast<CMap*>(routes->types[0]) : nullptr;
    IObjectMap* map = list ? list->objectMap() : nullptr;
    IObject* row = map ? map->findObject(2) : nullptr;
    StackPane* page = column();
    MDIArea* area = createMDIArea();
    shown = row ? row->createWindow() : nullptr;
    if (shown)
        area->add(shown);
    page->add(new AreaHolder(area, kAreaWidth, kAreaHeight));
    return page;
}

IWindow* interfacesPage() { return pageOf(nullptr, "Interfaces"); }
IWindow* pingPage() { return openedPage("Tools", "Ping", pingArguments, pingRun); }
IWindow* trafficPage() { return openedPage("Tools", "Traffic", nullptr, trafficRun); }
IWindow* passwordPage() { return openedPage("System", "Password", nullptr, passwordTyped); }
IWindow* routesPage() { return pageOf("IP", "Routes"); }
IWindow* setupPage() { return openedPage(nullptr, "Quick Set"); }
IWindow* overviewPage() { return openedPage(nullptr, "Overview"); }

void place(IWindow*)
{
    if (!shown)
        return;
    shown->setBounds(nullptr, dpiScale(Rect(8, 8, kAreaWidth - 8, kAreaHeight - 8)), 0);
    shown->setVisible(true);
}

GalleryPage interfaces("services-interfaces", interfacesPage, place);
GalleryPage routes("services-routes", routesPage, place);
GalleryPage route("services-route", routePage, place);
GalleryPage ping("services-ping", pingPage, place);
GalleryPage traffic("services-traffic", trafficPage, place);
GalleryPage password("services-password", passwordPage, place);
// The user picks the read-only page in the selector's box.
void pickResources(IWindow* page)
{
    place(page);
    for (IWindow* c = shown ? shown->getChild(nullptr) : nullptr; c; c = shown->getChild(c))
        if (ComboBox* box = static_cast<ComboBox*>(c->cast(iid::ComboBox)))
            box->selectValue(1);
}

GalleryPage setup("services-setup", setupPage, place);
GalleryPage overview("services-overview", overviewPage, place);
GalleryPage overviewResources("services-overview-resources", overviewPage, pickResources);

}  // namespace
