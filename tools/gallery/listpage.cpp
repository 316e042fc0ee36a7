#include "tools/gallery/listpage.h"

#include "api/container/objectmap.h"
#include "api/window/tablewindow.h"
#include "gen/type/containers.h"
#include "qaw/gdi/dpi.h"
#include "qaw/panes/mdi.h"
#include "tools/gallery/gallery.h"

IWindow* ListTablePage::make(CMap* list, string const& title, vector<IObject*> const& rows, int w, int h)
{
    width = w;
    height = h;
    StackPane* page = column();
    MDIArea* area = createMDIArea();
    shown = nullptr;
    if (list) {
        IGenericMap* container = list->createContainer();
        if (IObjectMap* map = list->objectMap()) {
            map->clear();
            unsigned id = 1;
            for (IObject* o : rows)
                map->insertObject(id++, o);
        }
        ITableWindow* window = createTableWindow(title, false);
        containerHost()->addListPane(window, list, container, false, false, false, false);
        shown = static_cast<IWindow*>(window->cast(iid::Window));
    }
    if (shown)
        area->add(shown);
    page->add(new AreaHolder(area, width, height));
    return page;
}

void ListTablePage::place()
{
    if (!shown)
        return;
    shown->setBounds(nullptr, dpiScale(Rect(8, 8, width - 12, height - 10)), 0);
    shown->setVisible(true);
}
