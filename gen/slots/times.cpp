#include "gen/slots/kinds.h"

Slot* makeTimeKind(char const*, JSNode const*) { return nullptr; }
