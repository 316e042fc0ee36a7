// Natively the embedded-object and table kinds make no views or panes.
#ifndef _WIN32

#include "gen/slots/grids.h"
#include "gen/slots/structured.h"

void SObject::addToPane(Skin*, IObjectPane*, void*, bool, Views*) {}
void STable::addToPane(Skin*, IObjectPane*, void*, bool, Views*) {}
IView* SNumberTable::createView(Skin*, void*, bool) { return nullptr; }

#endif
