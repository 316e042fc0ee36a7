#include "gen/slots/kinds.h"

Slot* makeNumberKind(char const*, JSNode const*) { return nullptr; }
