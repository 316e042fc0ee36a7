// Natively the structured kinds make no views, panes or columns.
#ifndef _WIN32

#include "gen/slots/structured.h"

IView* SUnion::createView(Skin*, void*, bool) { return nullptr; }
IView* SUnion::createTrackedView(Skin*, void*, bool, Views*) { return nullptr; }
void SUnion::addToPane(Skin*, IObjectPane*, void*, bool, Views*) {}
IView* STuple::createView(Skin*, void*, bool) { return nullptr; }
void STuple::addColumn(Skin*, ITablePane*) {}
IView* SEnum::createView(Skin*, void*, bool) { return nullptr; }
void SEnum::addToPane(Skin*, IObjectPane*, void*, bool, Views*) {}

#endif
