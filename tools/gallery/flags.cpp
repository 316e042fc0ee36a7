// The flag and wrapper kinds as the simulator's switch ports show them: the
// form of an editable port (check boxes, the negated and optional fields,
// the toggle's button on the toolbar), the read-only form of a dynamic one,
// and the ports as table rows with their status letters and colours.
#include <stdio.h>

#include "api/container/objectmap.h"
#include "api/form/objectpane.h"
#include "api/window/tablepane.h"
#include "core/message.h"
#include "gen/reader.h"
#include "gen/skin.h"
#include "gen/type/containers.h"
#include "gen/type/packer.h"
#include "gen/type/type.h"
#include "qaw/gdi/dpi.h"
#include "qaw/widget/toolbar.h"
#include "tools/gallery/gallery.h"
#include "tests/support/objmap_access.h"

namespace {

// The rows of the simulator's switch-port table.
zq::message port(char const* name, char const* bridge, unsigned role, bool disabled, bool dynamic,
    bool invalid, bool preset, bool running)
{
    zq::message m;
    m.set(zq::string_id(1), string(name));
    m.set(zq::string_id(2), string(bridge));
    m.set(zq::bool_id(0xFE000A), disabled);
    m.set(zq::bool_id(0xFE0007), dynamic);
    m.set(zq::bool_id(0xFE0008), invalid);
    m.set(zq::bool_id(0xFE000D), preset);
    m.set(zq::bool_id(3), running);
    m.set(zq::bool_id(4), true);
    m.set(zq::u32_id(5), role);
    // Both role == 1 fields are true for one sample only, ether1.
    m.set(zq::bool_id(6), role == 1);
    m.set(zq::u32_id(7), 1);
    m.set(zq::bool_id(9), role == 1);
    m.set(zq::u32_id(0xA), 10 * role);
    // From role 3 on the field is left out of the message, which is not the same as sending 0.
    // ether2 with role 2 carries 20 in both fields, while ether3 and ether4 have only the first.
    if (role < 3)
        m.set(zq::u32_id(0xB), 10 * role);
    m.set(zq::u32_id(0xC), role);
    return m;
}

// Loaded once by loadOnce and kept for the rest of the run; the form pages and the table page work
// on the same ports and objects.
JSNodeReader* reader;
CMap* ports;
vector<Reference<IObject>> rows;

void loadOnce()
{
    // Only a successful load sets ports, so after a failure the next page tries again.
    if (ports)
        return;
    string text = readDescription("switch.txt");
    reader = new JSNodeReader;
    reader->feed(text.c_str(), text.size());
    JSNode const* root = reader->finish();
    JSNode const* service = root ? root->firstChild() : nullptr;
    JSNode const* list = service ? service->member("c") : nullptr;
    // The path is the first service, its "c" list and the first container in that. A missing step
    // hands null on to createContainer, and the test below catches a null result.
    ports = static_cast<CMap*>(createContainer(list ? list->firstChild() : nullptr));
    if (!ports)
        return;
    ports->resolve();
    ports->setLabel(skinLookup("gallery-switch"));
    // formOf picks rows by position: index 0, ether1, is the editable form and index 1, the
    // dynamic ether2, the read-only one. Keep these two in place when adding rows.
    zq::message const all[] = {
        port("ether1", "bridge1", 1, false, false, false, false, true),
        port("ether2", "bridge1", 2, true, true, false, false, false),
        port("ether3", "", 3, true, false, true, false, false),
        port("ether4", "bridge2", 9, false, false, true, false, true),
        port("ether5", "bridge2", 2, false, false, false, true, true),
    };
    IObjectMap* map = ports->objectMap();
    unsigned id = 1;
    for (zq::message const& row : all) {
        IObject* object = ports->create();
        ports->packer->unpack(row, object);
        // The forms take their objects from this list, so they work even if there is no object
        // map.
        rows.push_back(object);
        if (map)
            ObjectMapTestAccess::insert(map, id++, object);
    }
}

Reference<IObjectPane> shownForm;

IWindow* formOf(unsigned row, bool readOnly)
{
    loadOnce();
    // Without the description or the row, the page is an empty column.
    if (!ports || row >= rows.size())
        return column();
    // Held at file level because loadForm needs it after this function has returned; building
    // another form replaces it.
    shownForm = createObjectPane(rows[row], kPlainLayout, false);
    Toolbar* toolbar = createToolbar(false);
    // The toolbar is set before buildForm, since the toggle puts its button there while the form
    // is built.
    shownForm->setToolbar(toolbar);
    Views views(unsigned(ports->slots.size()));
    ports->buildForm(shownForm, rows[row], readOnly, views);
    StackPane* page = column();
    page->add(toolbar);
    page->add(shownForm->getWindow());
    return page;
}

IWindow* editablePage() { return formOf(0, false); }
IWindow* readOnlyPage() { return formOf(1, true); }

void loadForm(IWindow*)
{
    // Null if no form could be built, and then there is nothing to load.
    if (shownForm)
        shownForm->load();
}

// Gives the table a fixed preferred size, scaled for the screen's DPI, and stretches its one child
// over the whole client area at each layout.
class PaneFrame : public Pane {
public:
    explicit PaneFrame(IWindow* child) { add(child); }
    Point computeSize(int, int) override { return Point(dpiScale(900), dpiScale(200)); }
    void layout() override
    {
        if (IWindow* child = getChild(nullptr))
            child->setBounds(nullptr, getClientAreaBounds(), 0);
    }
};

Reference<ITablePane> shownTable;

IWindow* tablePage()
{
    loadOnce();
    shownTable = createTablePane(false, true);
    if (ports) {
        // The columns come first, so they are in place when the map brings in its rows.
        ports->addColumns(shownTable);
        shownTable->setMap(ports->objectMap());
    }
    return new PaneFrame(queryInterface<IWindow>(shownTable, iid::Window));
}

}  // namespace

// Both form pages share loadForm, which loads the form built last, so each has to be loaded before
// the other is built.
GalleryPage flagsForm("flags-form", editablePage, loadForm);
GalleryPage flagsReadOnly("flags-form-readonly", readOnlyPage, loadForm);
GalleryPage flagsTable("flags-table", tablePage);
