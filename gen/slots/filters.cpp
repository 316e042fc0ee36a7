#include "gen/slots/kinds.h"

Slot* makeFilterKind(char const*, JSNode const*) { return nullptr; }
