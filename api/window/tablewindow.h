// The table window: the program's top-level list window, an MDI pane that
// holds one table pane or, tabbed, one table pane per tab. The description
// model fills it through the table pane operations, which it passes to its
// pane (in tabbed mode the pane added last). It saves and restores its panes
// through the IPersistent it registers for its MDI pane: a tabbed window keeps
// each pane's state in a settings message of its own and stores their ids
// ("panes") and the selected tab ("active").
#pragma once

#include "api/window/tablepane.h"

class ITabbedPane;

// iid::TableWindow. cast(iid::Toolbar) gives the pane's toolbar; other ids go
// to the MDI pane (iid::Window gives it). Of the pane's operations,
// setMargins sets the MDI pane's insets, and load and save keep the window's
// own state (see above), not only the pane's.
class ITableWindow : public ITablePaneOperations {
public:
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

// The window's settings keys besides kPanesKey (qaw/persist/settings.h).
extern char const kActiveKey[];
