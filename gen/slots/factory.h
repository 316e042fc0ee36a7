// The factory of the slot kinds of descriptions (gen/type/slotkinds.h): the
// families' tables (gen/slots/kinds.h) merged into one.
#pragma once

#include <stddef.h>

// Registers the kinds with the types: every program that reads descriptions
// calls it from its start-up.
void installSlotKinds();

// The kind names, in byte order; null past the last.
char const* slotKindName(size_t index);
