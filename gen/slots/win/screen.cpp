// The Windows program's screen of described objects: the slots' own view
// code, run for their view kind, and the windows, icons and flags.
#include "gen/slots/win/screen.h"

#include "api/object/error.h"
#include "core/fatal.h"
#include "gen/slots/activation.h"
#include "gen/slots/addresses.h"
#include "gen/slots/filters.h"
#include "gen/slots/flags.h"
#include "gen/slots/graphs.h"
#include "gen/slots/grids.h"
#include "gen/slots/groups.h"
#include "gen/slots/layout.h"
#include "gen/slots/multi.h"
#include "gen/slots/numbers.h"
#include "gen/slots/status.h"
#include "gen/slots/structured.h"
#include "gen/slots/win/kindviews.h"
#include "gen/slots/text.h"
#include "gen/slots/times.h"
#include "gen/slots/wrappers.h"
#include "gen/type/kindlist.h"
#include "gen/type/slot.h"
#include "gen/type/type.h"
#include "qaw/gdi/icon.h"
#include "qaw/view/view.h"
#include "qaw/window/flags.h"

namespace {

// One row per view kind: the code each of Slot's view calls runs for it.
struct KindViews {
    IView* (*view)(Slot* slot, Skin* label, void* record, bool readOnly);
    IView* (*trackedView)(Slot* slot, Skin* label, void* record, bool readOnly, Views* views);
    void (*addToPane)(Slot* slot, Skin* label, IObjectPane* pane, void* record, bool readOnly, Views* views);
    ITableColumn* (*makeColumn)(Slot* slot);
    void (*addColumn)(Slot* slot, Skin* label, ITablePane* pane);
    IView* (*addToToolbar)(Slot* slot, IWindow* toolbar, int index, Skin* label, void* record);
};

// Kind's row: overload resolution picks, for each call, the code of Kind's
// own class or of the nearest class it derives from that has some.
template <class Kind> constexpr KindViews rowOf()
{
    return {
        [](Slot* slot, Skin* label, void* record, bool readOnly) {
            return kindview::view(static_cast<Kind&>(*slot), label, record, readOnly);
        },
        [](Slot* slot, Skin* label, void* record, bool readOnly, Views* views) {
            return kindview::trackedView(static_cast<Kind&>(*slot), label, record, readOnly, views);
        },
        [](Slot* slot, Skin* label, IObjectPane* pane, void* record, bool readOnly, Views* views) {
            kindview::addToPane(static_cast<Kind&>(*slot), label, pane, record, readOnly, views);
        },
        [](Slot* slot) { return kindview::makeColumn(static_cast<Kind&>(*slot)); },
        [](Slot* slot, Skin* label, ITablePane* pane) {
            kindview::addColumn(static_cast<Kind&>(*slot), label, pane);
        },
        [](Slot* slot, IWindow* toolbar, int index, Skin* label, void* record) {
            return kindview::addToToolbar(static_cast<Kind&>(*slot), toolbar, index, label, record);
        },
    };
}

// Whether Kind has view code of its own for one of the calls at least, not
// only the code of a class it derives from.
template <class Kind> constexpr bool hasOwnViews = requires
{
    static_cast<IView* (*)(Kind&, Skin*, void*, bool)>(&kindview::view);
}
|| requires { static_cast<IView* (*)(Kind&, Skin*, void*, bool, Views*)>(&kindview::trackedView); }
|| requires { static_cast<void (*)(Kind&, Skin*, IObjectPane*, void*, bool, Views*)>(&kindview::addToPane); }
|| requires { static_cast<ITableColumn* (*)(Kind&)>(&kindview::makeColumn); }
|| requires { static_cast<void (*)(Kind&, Skin*, ITablePane*)>(&kindview::addColumn); }
|| requires { static_cast<IView* (*)(Kind&, IWindow*, int, Skin*, void*)>(&kindview::addToToolbar); };

#define KORVEL_KIND_CHECK(kind)                                                                              \
    static_assert(kind::kViewKind == SlotView::kind, #kind " is a view kind: it derives through WithViews"); \
    static_assert(hasOwnViews<kind>, #kind " is a view kind without view code of its own");
KORVEL_SLOT_VIEW_KINDS(KORVEL_KIND_CHECK)
#undef KORVEL_KIND_CHECK

// In the order of SlotView.
constexpr KindViews kKindViews[] = {
#define KORVEL_KIND_ROW(kind) rowOf<kind>(),
    KORVEL_SLOT_VIEW_KINDS(KORVEL_KIND_ROW)
#undef KORVEL_KIND_ROW
};

KindViews const& viewsOf(Slot* slot)
{
    size_t kind = size_t(slot->viewKind());
    ASSERT(kind < sizeof(kKindViews) / sizeof(kKindViews[0]));
    return kKindViews[kind];
}

// A context menu's presaved source without a form view (gen/slots' check).
constexpr AssertPoint kMenuPresaveViewMissing {"gen/slots", 11236};

class WindowsScreen : public IDescribedScreen {
public:
    IView* createView(Slot* slot, Skin* label, void* record, bool readOnly) override
    {
        return viewsOf(slot).view(slot, label, record, readOnly);
    }
    IView* createTrackedView(Slot* slot, Skin* label, void* record, bool readOnly, Views* views) override
    {
        return viewsOf(slot).trackedView(slot, label, record, readOnly, views);
    }
    void addToPane(
        Slot* slot, Skin* label, IObjectPane* pane, void* record, bool readOnly, Views* views) override
    {
        viewsOf(slot).addToPane(slot, label, pane, record, readOnly, views);
    }
    ITableColumn* makeColumn(Slot* slot) override { return viewsOf(slot).makeColumn(slot); }
    void addColumn(Slot* slot, Skin* label, ITablePane* pane) override
    {
        viewsOf(slot).addColumn(slot, label, pane);
    }
    IView* addToToolbar(Slot* slot, IWindow* toolbar, int index, Skin* label, void* record) override
    {
        return viewsOf(slot).addToToolbar(slot, toolbar, index, label, record);
    }
    bool storeField(Views* views, CType* type, char const* name) override
    {
        IView* view = views->find(type, name);
        if (!view)
            assertFailed(kMenuPresaveViewMissing);
        if (!view->isEnabled())
            return true;
        if (!view->isValid()) {
            string title, text;
            view->getError(title, text);
            if (!text.empty())
                showError(title, text);
            return false;
        }
        view->store();
        return true;
    }
    IWindow* openObjectWindow(CType* type, IObject* object, bool readOnly, bool embedded) override
    {
        return type->openFormWindow(object, readOnly, embedded);
    }
    IIcon* spriteIcon(uint32_t number, Reference<IBase>& keep) override
    {
        IIcon* icon = getSpriteIcon(int(number));
        keep = icon;
        return icon;
    }
    IFlag* rowFlag(char letter, char const* name, Color color, int band) override
    {
        return createFlag(letter, string(name ? name : ""), color, band);
    }
};

}  // namespace

IDescribedScreen* desktopDescribedScreen()
{
    static WindowsScreen views;
    return &views;
}
