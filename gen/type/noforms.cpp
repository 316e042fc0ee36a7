// Natively the types open no windows and make no forms, columns or icons:
// those are Windows code (gen/type/win).
#ifndef _WIN32

#include "gen/type/type.h"

IWindow* CType::openObjectWindow(IObject*, bool, bool) { return nullptr; }
void CType::buildForm(IObjectPane*, IObject*, bool, Views&) {}
void CType::addColumns(ITablePane*) {}
IIcon* CType::spriteIcon(uint32_t, Reference<IBase>&) { return nullptr; }

#endif
