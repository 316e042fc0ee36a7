// Context menus and menu bars: native menus in a small counted object. Items
// are only ever appended.
#pragma once

#include <windows.h>

#include "core/base.h"
#include "core/geometry.h"
#include "core/string.h"

class IWindow;

class IMenu : public virtual IBase {
public:
    virtual HMENU getHandle() = 0;
    virtual void addItem(unsigned id, string const& text, bool checked) = 0;
    // The menu keeps a reference to the submenu.
    virtual void addSubmenu(unsigned id, string const& text, IMenu* submenu) = 0;
    virtual void addSeparator(unsigned id) = 0;
    // By command id; an id no item has changes nothing.
    virtual void enable(unsigned id, bool enabled) = 0;
    virtual void setChecked(unsigned id, bool checked) = 0;
    // Shows the menu as a popup at the screen point; answers the chosen
    // command id, 0 when the menu was dismissed.
    virtual int track(IWindow* owner, int x, int y) = 0;
    virtual int track(IWindow* owner, Point const& position) = 0;
};

IMenu* createPopupMenu();
// A menu bar; give it to a window with SetMenu(window handle, getHandle()).
IMenu* createMenu();
