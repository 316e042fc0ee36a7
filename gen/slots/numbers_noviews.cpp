// Natively the number kinds make no views and no columns of their own.
#ifndef _WIN32

#include "gen/slots/number.h"

ITableColumn* SFixedPoint::makeColumn() { return nullptr; }
IView* SSet::createTrackedView(Skin*, void*, bool, Views*) { return nullptr; }

#endif
