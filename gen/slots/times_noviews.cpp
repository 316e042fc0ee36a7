// Natively the time kinds make no views (gen/slots/win/times.cpp).
#ifndef _WIN32

#include "gen/slots/times.h"

IView* SBigNumber::createView(Skin*, void*, bool) { return nullptr; }
IView* SAge::createView(Skin*, void*, bool) { return nullptr; }

#endif
