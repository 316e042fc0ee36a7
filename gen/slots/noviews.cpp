// Natively the slots make no views, panes or columns: those are Windows code
// (gen/slots/win).
#ifndef _WIN32

#include "gen/slots/number.h"
#include "gen/slots/text.h"

// Gives the slots' view functions bodies in builds where _WIN32 is not defined, so that the
// classes declaring them still link. The functions that would make a view or a column answer null
// and the two that add to a pane do nothing, so callers here must cope with getting none. A slot
// class that gains a view function of its own needs a body here too.
IView* Slot::createTrackedView(Skin*, void*, bool, Views*) { return nullptr; }
void Slot::addToPane(Skin*, IObjectPane*, void*, bool, Views*) {}
void Slot::addColumn(Skin*, ITablePane*) {}
IView* ATextSlot::createView(Skin*, void*, bool) { return nullptr; }
void ATextSlot::addToPane(Skin*, IObjectPane*, void*, bool, Views*) {}
ITableColumn* ATextSlot::makeColumn() { return nullptr; }
IView* SString::createView(Skin*, void*, bool) { return nullptr; }
IView* SSecret::createView(Skin*, void*, bool) { return nullptr; }
ITableColumn* SSecret::makeColumn() { return nullptr; }
IView* SPassword::createView(Skin*, void*, bool) { return nullptr; }
IView* SScript::createView(Skin*, void*, bool) { return nullptr; }
IView* SMultilineString::createView(Skin*, void*, bool) { return nullptr; }
IView* SPacket::createView(Skin*, void*, bool) { return nullptr; }
IView* SStringArray::createView(Skin*, void*, bool) { return nullptr; }
IView* SHyperlink::createView(Skin*, void*, bool) { return nullptr; }
IView* SNumber::createView(Skin*, void*, bool) { return nullptr; }

#endif
