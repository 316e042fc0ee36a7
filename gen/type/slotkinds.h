// The slot kinds, as the types see them: what turns a description element
// into a field, and the one container a kind makes ("alias", a context menu
// entry standing alone). The kinds stand above the types (gen/slots) and fill
// this at start-up (installSlotKinds of gen/slots/factory.h); a description
// read before that stops the program rather than read as types without fields.
#pragma once

class CType;
class Slot;
class SlotCondition;
struct JSNode;

struct SlotKinds {
    // createSlotFromNode of gen/type/slot.h.
    Slot* (*createSlot)(JSNode const* node, SlotCondition** condition);
    // The "alias" container of an element (createContainer).
    CType* (*createAlias)(JSNode const* node);
};

// The installed kinds; stops the program when none are.
SlotKinds const& slotKinds();
void setSlotKinds(SlotKinds const* kinds);
