// The device's file list as the "Files" service opens it, with file
// transfer's "Upload..." button, and the progress box of an upload.
#include "api/container/objectmap.h"
#include "api/packer/packer.h"
#include "api/window/tablewindow.h"
#include "app/devicetools/filetransfer.h"
#include "app/devicetools/filetransferplan.h"
#include "core/message.h"
#include "gen/service/service.h"
#include "gen/type/containers.h"
#include "gen/type/packer.h"
#include "gen/service/win/containerwindows.h"
#include "qaw/gdi/dpi.h"
#include "qaw/panes/mdi.h"
#include "qaw/widget/msgbox.h"
#include "tools/gallery/gallery.h"
#include "tests/support/objmap_access.h"

namespace {

// Folders first, then the files in them, as the simulator lists a store.
zq::message entry(char const* name, unsigned type, unsigned size, unsigned container, char const* base)
{
    zq::message m;
    m.set(zq::string_id(1), string(name));
    m.set(zq::u32_id(2), type);
    m.set(zq::u32_id(3), size);
    // The id of the row for the folder that holds this entry, or 0xFFFFFFFF for an entry at the
    // top.
    m.set(zq::u32_id(4), container);
    m.set(zq::string_id(5), string(base));
    return m;
}

Service* files()
{
    // Filled on the first call and kept, so later calls do not insert the rows a second time.
    static Service* service = nullptr;
    if (service)
        return service;
    service = describedService(nullptr, "Files");
    if (!service || service->types.empty())
        return nullptr;
    // The cast is unchecked: the first type of the "Files" description has to be a CMap.
    CMap* list = static_cast<CMap*>(service->types[0]);
    IObjectMap* map = list->objectMap();
    // Ids follow the order of the rows, and the container numbers below depend on it: "flash" gets
    // 1 and "logs" gets 2, so "flash/skins" names container 1 and both log files name 2. A row put
    // in front of these folders would move the files to the wrong parent.
    unsigned id = 1;
    unsigned const root = 0xFFFFFFFF;
    for (zq::message const& row : {entry("flash", 5, 0, root, "flash"), entry("logs", 5, 0, root, "logs"),
             entry("backup-2024-03-01.backup", 2, 1843200, root, "backup-2024-03-01.backup"),
             entry("flash/skins", 5, 0, 1, "skins"), entry("logs/log.0.txt", 2, 31744, 2, "log.0.txt"),
             entry("logs/log.1.txt", 2, 65536, 2, "log.1.txt")}) {
        IObject* object = list->create();
        // Unpacked first, so the map receives an object that already has its fields.
        list->packer->unpack(row, object);
        if (map)
            ObjectMapTestAccess::insert(map, id++, object);
    }
    return service;
}

// Shared by filesPage, which fills it, and place, which runs on it afterwards.
AreaPage list;

IWindow* filesPage()
{
    StackPane* page = column();
    // The total is the size that files() gives the same backup; 1286496 of 1843200 bytes is about
    // 70 percent.
    MessageBoxWindow* box = createProgressBox(
        "Uploading Files", files::progressText(true, "backup-2024-03-01.backup", 1286496, 1843200, 3276800));
    page->add(captioned("Progress", new TopSlot(box)));
    // Stays null when the service cannot be had; the page then still has its progress box.
    IWindow* shown = nullptr;
    if (Service* service = files()) {
        CMap* map = static_cast<CMap*>(service->types[0]);
        ITableWindow* window = createTableWindow(service->title, false);
        containerHost()->addListPane(window, map, map->createContainer(), false, false, true, true);
        shown = static_cast<IWindow*>(window->cast(iid::Window));
    }
    page->add(list.make(shown, 540, 276));
    return page;
}

void place(IWindow*) { list.place(); }

GalleryPage page("files", filesPage, place);

}  // namespace
