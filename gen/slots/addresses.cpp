#include "gen/slots/kinds.h"

Slot* makeAddressKind(char const*, JSNode const*) { return nullptr; }
