#include "gen/slots/kinds.h"

Slot* makeWrapperKind(char const*, JSNode const*) { return nullptr; }
