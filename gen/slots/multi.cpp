#include "gen/slots/kinds.h"

Slot* makeMultiKind(char const*, JSNode const*) { return nullptr; }
