#include "qaw/window/menu.h"

#include "core/vector.h"
#include "qaw/window/window.h"

namespace {

class Menu : public IMenu {
public:
    explicit Menu(HMENU handle) : handle(handle) {}
    // Destroying the handle also destroys the attached submenus' handles;
    // the submenu objects then only release their references.
    ~Menu() override
    {
        if (handle)
            DestroyMenu(handle);
        for (unsigned i = 0; i < submenus.size(); ++i)
            static_cast<Menu*>(submenus[i].get())->handle = nullptr;
    }

    HMENU getHandle() override { return handle; }

    void addItem(unsigned id, string const& text, bool checked) override
    {
        insert(id, text, checked, nullptr);
    }

    void addSubmenu(unsigned id, string const& text, IMenu* submenu) override
    {
        submenus.push_back(submenu);
        insert(id, text, false, submenu->getHandle());
    }

    void addSeparator(unsigned id) override
    {
        MENUITEMINFOA item = {};
        item.cbSize = sizeof item;
        item.fMask = MIIM_TYPE | MIIM_ID;
        item.fType = MFT_SEPARATOR;
        item.wID = id;
        InsertMenuItemA(handle, GetMenuItemCount(handle), TRUE, &item);
    }

    void enable(unsigned id, bool enabled) override
    {
        EnableMenuItem(handle, id, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
    }

    void setChecked(unsigned id, bool checked) override
    {
        MENUITEMINFOA item = {};
        item.cbSize = sizeof item;
        item.fMask = MIIM_STATE;
        item.fState = checked ? MFS_CHECKED : 0;
        SetMenuItemInfoA(handle, id, FALSE, &item);
    }

    int track(IWindow* owner, int x, int y) override
    {
        return (int)TrackPopupMenuEx(handle, TPM_RETURNCMD | TPM_VERTICAL, x, y, owner->getHandle(), nullptr);
    }

    int track(IWindow* owner, Point const& position) override { return track(owner, position.x, position.y); }

private:
    void insert(unsigned id, string const& text, bool checked, HMENU submenu)
    {
        MENUITEMINFOA item = {};
        item.cbSize = sizeof item;
        item.fMask = MIIM_TYPE | MIIM_ID | MIIM_STATE | (submenu ? MIIM_SUBMENU : 0);
        item.fType = MFT_STRING;
        item.dwTypeData = const_cast<char*>(text.c_str());
        item.cch = text.size();
        item.wID = id;
        item.fState = checked && !submenu ? MFS_CHECKED : 0;
        item.hSubMenu = submenu;
        InsertMenuItemA(handle, GetMenuItemCount(handle), TRUE, &item);
    }

    HMENU handle;
    vector<Reference<IMenu>> submenus;
};

}  // namespace

IMenu* createPopupMenu() { return new Menu(CreatePopupMenu()); }

IMenu* createMenu() { return new Menu(CreateMenu()); }
