// Natively the structured, layout and grid kinds make no views, panes or columns.
#ifndef _WIN32

#include "gen/slots/grids.h"
#include "gen/slots/layout.h"
#include "gen/slots/structured.h"

// Stands in for the view hooks of these slot kinds wherever _WIN32 is not defined. The hooks that
// return a view give null, so a caller here must expect no view object to place or release. The
// hooks that add to a pane, a table or a Views list leave it exactly as it was. None of the bodies
// reads its arguments or keeps state, so the order and number of calls make no difference.
IView* SUnion::createView(Skin*, void*, bool) { return nullptr; }
IView* SUnion::createTrackedView(Skin*, void*, bool, Views*) { return nullptr; }
void SUnion::addToPane(Skin*, IObjectPane*, void*, bool, Views*) {}
IView* STuple::createView(Skin*, void*, bool) { return nullptr; }
void STuple::addColumn(Skin*, ITablePane*) {}
IView* SEnum::createView(Skin*, void*, bool) { return nullptr; }
void SEnum::addToPane(Skin*, IObjectPane*, void*, bool, Views*) {}
IView* SSeparator::createView(Skin*, void*, bool) { return nullptr; }
void SButtonSep::addToPane(Skin*, IObjectPane*, void*, bool, Views*) {}
IView* SLabel::createView(Skin*, void*, bool) { return nullptr; }
void STab::addToPane(Skin*, IObjectPane*, void*, bool, Views*) {}
void SAbout::addToPane(Skin*, IObjectPane*, void*, bool, Views*) {}
void SDeck::addToPane(Skin*, IObjectPane*, void*, bool, Views*) {}
void SDeck::addColumn(Skin*, ITablePane*) {}
IView* SToolbar::createTrackedView(Skin*, void*, bool, Views*) { return nullptr; }
void SToolbar::addToPane(Skin*, IObjectPane*, void*, bool, Views*) {}
void SGrid::addToPane(Skin*, IObjectPane*, void*, bool, Views*) {}
void SGrid::addColumn(Skin*, ITablePane*) {}
void SGridCell::addToPane(Skin*, IObjectPane*, void*, bool, Views*) {}
IView* SNumBar::createView(Skin*, void*, bool) { return nullptr; }

#endif
