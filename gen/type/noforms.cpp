// Natively the types open no windows and show no icons: those are Windows
// code (gen/type/win). Forms and columns are only ever asked for there.
#ifndef _WIN32

#include "gen/type/type.h"

IWindow* CType::openObjectWindow(IObject*, bool, bool) { return nullptr; }
IIcon* CType::spriteIcon(uint32_t, Reference<IBase>&) { return nullptr; }

#endif
