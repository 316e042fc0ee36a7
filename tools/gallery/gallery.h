// The gallery's pages: each family of widgets registers one page from its
// own file (a static GalleryPage), so adding a family touches no shared list.
#pragma once

#include "core/string.h"
#include "core/vector.h"
#include "qaw/gdi/dpi.h"
#include "qaw/panes/panes.h"
#include "qaw/window/window.h"
#include "qaw/winmgr/winmgr.h"

// One page: made fresh for each DPI; `after` runs once its windows exist
// (focus, a press, a selection). `menu`, when given, then opens a popup menu
// as the user would (a right click): the picture is taken while the menu's
// own loop runs, and the menu is then closed.
struct GalleryPage {
    GalleryPage(char const* name, IWindow* (*make)(), void (*after)(IWindow*) = nullptr,
        void (*menu)(IWindow*) = nullptr);
    char const* name;
    IWindow* (*make)();
    void (*after)(IWindow*);
    void (*menu)(IWindow*);
};

// A left click on a shown table's display row, as the mouse sends it; keys
// adds MK_CONTROL or MK_SHIFT.
class ITable;
void clickTableRow(ITable* table, int row, unsigned keys);
// Typed into an edit key by key, as the user types: its text is replaced
// and its change listeners hear each key.
void typeInto(IWindow* edit, char const* text);

// Holds one child at a fixed width: shows what a widget does with too little room.
class FixedWidth : public Pane {
public:
    FixedWidth(IWindow* child, int width) : width(width) { add(child); }
    Point computeSize(int, int) override
    {
        IWindow* child = getChild(nullptr);
        return Point(dpiScale(width), child ? child->computeSize(dpiScale(width), 0).y : 0);
    }
    int getBaseline(int h) override
    {
        IWindow* child = getChild(nullptr);
        return child ? child->getBaseline(h) : h;
    }
    void layout() override
    {
        if (IWindow* child = getChild(nullptr))
            child->setBounds(nullptr, getClientAreaBounds(), 0);
    }

private:
    int width;
};

// A page of one MDI window in an MDI area of its own. The window gets at
// least width x height (96-DPI pixels), more when it asks more: a table
// window's frame grows to the least size its table asks (every column) on
// its first layout, which would run past a smaller area.
struct AreaPage {
    // The page (a column holding the area); the area holds the window.
    IWindow* make(IWindow* window, int width, int height);
    // Shows the window at its place, once the page's windows exist.
    void place();

    IWindow* shown = nullptr;
    Rect bounds;  // in the area, 96-DPI pixels
};

// The window manager's host for pages whose windows open through it (a
// comment editor, the column chooser): they open in the page's MDI area.
class MDIArea;
class AreaHost : public IWindowHost {
public:
    explicit AreaHost(MDIArea* area) : area(area) {}
    void getWindowArea(Rect& out) override;
    IWindow* getWindowContainer() override;
    void activateWindow(IWindow* window) override;
    void onLookupsDone() override {}
    void onWindowsRestored() override {}

private:
    MDIArea* area;
};

// Holds a native window (an MDI area) at a fixed size in 96-DPI pixels.
class AreaHolder : public Pane {
public:
    AreaHolder(IWindow* area, int width, int height) : width(width), height(height) { add(area); }
    Point computeSize(int, int) override { return Point(dpiScale(width), dpiScale(height)); }
    void layout() override
    {
        if (IWindow* child = getChild(nullptr))
            child->setBounds(nullptr, getClientAreaBounds(), 0);
    }

private:
    int width;
    int height;
};

// Keeps room on the page for a top-level window (a message box, the main
// window): the window stands over the slot, with its own frame, when the
// page is captured, and goes with the page.
class TopSlot : public IWindow {
public:
    // At the window's preferred size, or at `size` (96-DPI pixels) when given
    // and not below the window's least size.
    explicit TopSlot(IWindow* window, Point size = Point());
    ~TopSlot() override;
    void realize(IWindow* parent) override;
    Point computeSize(int width, int height) override;
    // A caption beside the slot stands level with the window's title.
    int getBaseline(int height) override;
    // Moves the window onto the slot and shows it.
    void place();

private:
    Reference<IWindow> window;
    Point size;
};

// A row that starts with a caption.
FlowPane* row(char const* caption);
// A caption and one window beside it.
IWindow* captioned(char const* caption, IWindow* w);
// A page's column of rows.
StackPane* column();

// The text of a file of the simulator's description set (empty when unread).
string readDescription(char const* name);

class CMap;
class CType;
class IObject;
namespace zq {
class message;
}
class Service;
// The services of the simulator's description set, or one of them (null when
// missing). The whole set is read and set up once for the gallery: each page
// finds the same service, and a launcher filled from every service lists
// each once.
vector<Service*> const& describedServices();
Service* describedService(char const* group, char const* name);

// A type read from one description element, resolved; it and its reader
// live as long as the gallery.
CType* describedType(char const* text);
// A list read from one description element, resolved, with no label; null
// when the element is no list.
CMap* describedList(char const* text);

// What the simulator answers when its identity [24, 1] and its resources
// [24, 2] are read (its default device, an hour after boot).
zq::message simulatorIdentity();
zq::message simulatorResources();
// The object takes the device's answer as its owner takes a reply: unpacked
// through its packer, its observers told. No session runs in the gallery.
void answer(IObject* object, zq::message const& reply);
