// Natively the list kinds make no editors.
#ifndef _WIN32

#include "gen/slots/multi.h"

IView* SMulti::createView(Skin*, void*, bool) { return nullptr; }
IView* SMultiTuple::createView(Skin*, void*, bool) { return nullptr; }

#endif
