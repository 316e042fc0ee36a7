#include "gen/slots/kinds.h"

Slot* makeStructuredKind(char const*, JSNode const*) { return nullptr; }
