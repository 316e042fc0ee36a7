// Reading one described list by another of its fields: the program's own
// code (not a description) looks up, say, an interface's link number by its
// name in the device's interface list.
#pragma once

#include "core/string.h"

class IObjectMap;

// The text the slot `valueSlot` shows for the first object of the map whose
// slot `keySlot` shows `key`. False when there is no map, no such object, or
// its type lacks either slot (never a stop: the slots are the program's
// guess, not the description's).
bool findSlotText(
    IObjectMap* map, char const* keySlot, string const& key, char const* valueSlot, string* value);
