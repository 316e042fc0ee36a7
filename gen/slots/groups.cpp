#include "gen/slots/kinds.h"

Slot* makeGroupKind(char const*, JSNode const*) { return nullptr; }
