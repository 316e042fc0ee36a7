// IValue: a value that others may read and follow.
#pragma once

#include "core/base.h"

class EventListener;

// The value lives with its owner; getValue points at it (null when there is
// none) and listeners hear of each change.
class IValue : public virtual IBase {
public:
    virtual void* getValue() { return nullptr; }
    virtual void addListener(EventListener*) {}
    virtual void removeListener(EventListener*) {}
};
