// Natively the filter and the doit add nothing to panes and tables.
#ifndef _WIN32

#include "gen/slots/filters.h"

void SFilter::addColumn(Skin*, ITablePane*) {}
void SDoit::addToPane(Skin*, IObjectPane*, void*, bool, Views*) {}
void SDoit::addColumn(Skin*, ITablePane*) {}

#endif
