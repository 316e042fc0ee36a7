#include "gen/slots/kinds.h"

Slot* makeFlagKind(char const*, JSNode const*) { return nullptr; }
