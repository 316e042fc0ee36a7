// The table window: the program's top-level list window, an MDI pane that
// holds one table pane or, tabbed, one table pane per tab. The description
// model fills it through the table pane operations, which it passes to its
// pane (in tabbed mode the pane added last). It saves and restores its panes
// through the IPersistent it registers for its MDI pane: a tabbed window keeps
// each pane's state in a settings message of its own and stores their ids
// ("panes") and the selected tab ("active").
#pragma once

#include "api/window/win/tablepane.h"

class ITabbedPane;

// iid::TableWindow. cast(iid::Toolbar) gives the pane's toolbar; other ids go
// to the MDI pane (iid::Window gives it).
class ITableWindow : public virtual IBase {
public:
    // The pane's operations, up to setPermissions.
    virtual void addColumn(ITableColumn* column, string const& name, int width, string const& title,
        bool visible, IFilter* filter, bool trailing) = 0;
    virtual void addFilterColumn(string const& name, IFilter* filter) = 0;
    virtual void setColumnVisible(unsigned index, bool visible) = 0;
    virtual void setColumnVisibleByName(string const& name, bool visible) = 0;
    virtual void setRowSelector(ISelectorTest* test, IEnum* enumeration) = 0;
    virtual void setRowSelectorFunctions(
        SelectorMatchFunction matches, SelectorApplyFunction apply, IEnum* enumeration) = 0;
    virtual void addToolWindow(IWindow* window) = 0;
    // The MDI pane's insets.
    virtual void setMargins(Insets const& insets) = 0;
    virtual void setMap(IGenericMap* map) = 0;
    virtual void addTableData(IBase* data) = 0;
    virtual void setMapSelector(IContainerMap* container, IEnum* enumeration) = 0;
    virtual void addSelectorMap(IContainerMap* container) = 0;
    virtual IGenericMap* currentMap() = 0;
    virtual ITable* getTable() = 0;
    virtual void setTreeRows(bool on) = 0;
    virtual void addFreezeButton() = 0;
    virtual void setToolbar(IWindow* toolbar) = 0;
    virtual void addMenuEntry(string const& text, EventListener* listener, bool needsObject) = 0;
    virtual void addStatusField(
        IObject* object, member const& m, IConvertor* convertor, bool optional, int width) = 0;
    virtual void setCopyHooks(ICopyHooks* hooks) = 0;
    virtual void setPasteHooks(IPasteHooks* hooks) = 0;
    // The window's own state (see above), not only the pane's.
    virtual void load(IMessage* message) = 0;
    virtual void save(IMessage* message, unsigned tag) = 0;
    virtual void setPermissions(bool editAllowed, bool removeAllowed) = 0;

    // Tabbed windows: a new editable pane in a new tab; it becomes the pane
    // that the operations above reach.
    virtual void addPane(string const& title) = 0;
    // A tab of any content; a window that is not tabbed stops the process.
    virtual void addTab(string const& title, IBase* content) = 0;
    // The pane the operations reach; null in a tabbed window without panes.
    virtual ITablePane* getPane() = 0;
};

// A new window (count 0); it keeps itself alive until its MDI pane is
// destroyed.
ITableWindow* createTableWindow(string const& title, bool tabbed);

// The window's settings keys.
extern char const kPanesKey[];
extern char const kActiveKey[];
