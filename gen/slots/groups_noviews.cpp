// Natively the group, status and graph kinds make no views, panes or
// columns: those are Windows code (gen/slots/win/groups.cpp).
#ifndef _WIN32

#include "gen/slots/graphs.h"
#include "gen/slots/groups.h"
#include "gen/slots/status.h"

// Empty bodies that let these classes link where no Windows views exist. Panes and columns are
// left untouched, and the makers of views and columns return null, which callers must accept.
// storeField returns true, the answer for a field that is in order, because false would mean an
// error was shown.
void SGroup::addToPane(Skin*, IObjectPane*, void*, bool, Views*) {}
void SGroup::addColumn(Skin*, ITablePane*) {}
void SContextMenu::addToPane(Skin*, IObjectPane*, void*, bool, Views*) {}
void SContextMenu::addColumn(Skin*, ITablePane*) {}
IView* SContextMenu::addToToolbar(IWindow*, int, Skin*, void*) { return nullptr; }
bool SContextMenu::storeField(Views*, char const*) { return true; }
void SStatus::addToPane(Skin*, IObjectPane*, void*, bool, Views*) {}
void SStatus::addColumn(Skin*, ITablePane*) {}
void SStatusBar::addToPane(Skin*, IObjectPane*, void*, bool, Views*) {}
void SStatusBar::addColumn(Skin*, ITablePane*) {}
IView* SGraph::createView(Skin*, void*, bool) { return nullptr; }
ITableColumn* SGraph::makeColumn() { return nullptr; }
IView* SGraphBox::createTrackedView(Skin*, void*, bool, Views*) { return nullptr; }

#endif
