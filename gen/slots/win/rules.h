// What every kind's form field asks first: whether it shows at all, and
// whether it may be edited.
#pragma once

#include "gen/skin.h"
#include "gen/type/slot.h"

inline bool hiddenOrNonPublic(Slot const* slot, Skin const* entry)
{
    return slot->hasFlag(slotFlag::kNonPublic) || slot->isHiddenBy(entry);
}

// The form's read-only state, the slot's own or its label's.
inline bool viewReadOnly(Slot* slot, Skin const* entry, bool formReadOnly)
{
    return formReadOnly || slot->isReadOnly() || entry->ro;
}
