// Natively the address kinds make no views and add no table filters.
#ifndef _WIN32

#include "gen/slots/addresses.h"

IView* SIpAddress::createView(Skin*, void*, bool) { return nullptr; }
IView* SNetwork::createView(Skin*, void*, bool) { return nullptr; }
IView* SAddress::createView(Skin*, void*, bool) { return nullptr; }
void SIpAddrAndPort::addColumn(Skin*, ITablePane*) {}

#endif
