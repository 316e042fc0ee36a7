// A slot that hears the cells of its table activated: a hidden member of a
// type, no value, no column, no field. Each table the screen makes of the
// type gets a hook (gen/slots/win/activation.cpp) that hands its
// activations to activated(); a slot that goes before its tables tells
// their hooks to forget it.
#pragma once

#include "core/listener.h"
#include "core/vector.h"
#include "gen/type/slot.h"

class IObject;

// The screen's hook on one table.
class IActivationHook : public EventListener {
public:
    // The slot is going: activations go nowhere from now on.
    virtual void forget() = 0;
};

class AActivationSlot : public WithViews<AActivationSlot, Slot> {
public:
    ~AActivationSlot() override
    {
        for (Reference<IActivationHook>& hook : hooks)
            hook->forget();
    }

    // A cell of row activated: column counts from the first data column, -1
    // for an activation outside the columns (Enter). row is null for none.
    virtual void activated(IObject* row, int column) = 0;

    vector<Reference<IActivationHook>> hooks;
};
