// The simulator's own services as the windows they open: the interface list
// (a table window with a tab per list) and the IP routes with their settings
// button, filled with the rows the simulator serves; the ping action, the
// traffic query and the password change as their services open them; the
// quick set wizard on its first step, the router's name typed; the overview
// selector on its first page and on the page the user picks, filled with
// what the simulator answers.
#include <stdio.h>

#include "api/container/objectmap.h"
#include "api/packer/packer.h"
#include "api/window/win/tablewindow.h"
#include "core/message.h"
#include "gen/reader.h"
#include "gen/service.h"
#include "gen/skin.h"
#include "gen/type/containers.h"
#include "gen/type/packer.h"
#include "gen/type/win/containerwindows.h"
#include "qaw/gdi/dpi.h"
#include "qaw/panes/mdi.h"
#include "qaw/widget/combobox.h"
#include "tools/gallery/gallery.h"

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
        map->insertObject(id++, object);
    }
}

zq::message record(char const* s1, char const* s2, char const* s3, unsigned mtu = 0)
{
    zq::message m;
    m.set(zq::string_id(1), string(s1));
    if (s2)
        m.set(zq::string_id(2), string(s2));
    if (s3)
        m.set(zq::string_id(3), string(s3));
    if (mtu)
        m.set(zq::u32_id(3), mtu);
    m.set(zq::raw_id(4), zq::bytes {2, 0, 0, 0, 0, 1});
    return m;
}

// The readers keep the description trees for as long as the gallery runs.
vector<JSNodeReader*> readers;

void loadOnce()
{
    if (!readers.empty())
        return;
    installContainerWindows();
    string labels = readDescription("labels.txt");
    loadLabelTree(labels.c_str(), labels.size());
    for (char const* name : {"system.txt", "interfaces.txt", "ip.txt", "tools.txt", "switch.txt",
             "numbers.txt", "times.txt", "addresses.txt", "structured.txt", "groups.txt", "setup.txt"}) {
        string text = readDescription(name);
        JSNodeReader* reader = new JSNodeReader;
        reader->feed(text.c_str(), text.size());
        loadServices(reader->finish());
        readers.push_back(reader);
    }
    setupServices();
    Service* interfaces = getService(nullptr, "Interfaces");
    Service* routes = getService("IP", "Routes");
    // Without the description set (a build moved away from its sources) the
    // pages show empty areas.
    if (!interfaces || interfaces->types.size() < 2 || !routes || routes->types.empty())
        return;
    fill(static_cast<CMap*>(interfaces->types[1]),
        {record("rule 1", nullptr, nullptr), record("rule 2", nullptr, nullptr)});
    fill(static_cast<CMap*>(interfaces->types[0]),
        {record("ether1", nullptr, nullptr, 1500), record("ether2", nullptr, nullptr, 1500),
            record("ether3", nullptr, nullptr, 9000), record("wlan1", nullptr, nullptr, 1500)});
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

IWindow* pageOf(char const* group, char const* name)
{
    loadOnce();
    Service* service = getService(group, name);
    StackPane* page = column();
    MDIArea* area = createMDIArea();
    shown = service ? tableWindowOf(service) : nullptr;
    if (shown)
        area->add(shown);
    page->add(new AreaHolder(area, 560, 300));
    return page;
}

// A window the service opens by itself (action, query, doit).
IWindow* openedPage(char const* group, char const* name)
{
    loadOnce();
    Service* service = getService(group, name);
    StackPane* page = column();
    MDIArea* area = createMDIArea();
    shown = service ? service->createWindow() : nullptr;
    if (shown)
        area->add(shown);
    page->add(new AreaHolder(area, 560, 300));
    return page;
}

IWindow* interfacesPage() { return pageOf(nullptr, "Interfaces"); }
IWindow* pingPage() { return openedPage("Tools", "Ping"); }
IWindow* trafficPage() { return openedPage("Tools", "Traffic"); }
IWindow* passwordPage() { return openedPage("System", "Password"); }
IWindow* routesPage() { return pageOf("IP", "Routes"); }
IWindow* setupPage() { return openedPage(nullptr, "Quick Set"); }
IWindow* overviewPage() { return openedPage(nullptr, "Overview"); }

void place(IWindow*)
{
    if (!shown)
        return;
    shown->setBounds(nullptr, dpiScale(Rect(8, 8, 548, 284)), 0);
    shown->setVisible(true);
}

GalleryPage interfaces("services-interfaces", interfacesPage, place);
GalleryPage routes("services-routes", routesPage, place);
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
