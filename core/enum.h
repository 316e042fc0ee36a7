// Enumerations: sets of numeric value ids with names, and the events that
// report their changes.
#pragma once

#include "core/listener.h"
#include "core/string.h"
#include "core/vector.h"

// Answered for iid::Enum.
class IEnum : public virtual IBase {
public:
    // Appends the value ids in the enumeration's own order.
    virtual void getValues(vector<unsigned>& out) = 0;
    // Whether the id is known; its name goes to `name` when that is not null.
    virtual bool lookup(unsigned id, string* name) = 0;
    virtual string getSecondaryText(unsigned id) = 0;
    // Font style of the value: 0 normal, 1 bold, 2 italic.
    virtual int getStyle(unsigned id) = 0;
    // Null when the enumeration never changes.
    virtual INotifier* getNotifier() = 0;
    void* cast(unsigned id) override;
};

struct MapEntry {
    unsigned id;
    char const* name;
};

// Over a null-terminated array of names (not copied): the id of a name is its
// position; empty names are known but not listed.
IEnum* createEnum(char const** names);
// Over {id, name} entries ended by a null name (not copied).
IEnum* createEnum(MapEntry const* entries);

class IEnumEvent : public IEvent {
public:
    enum EventType { Added = 0, Changed = 1, Removed = 2, Moved = 3, Reloaded = 4, StateChanged = 5 };
    virtual EventType getType() = 0;
    virtual unsigned getIndex() = 0;
    virtual bool getFlag() = 0;
};

// A change report; everything changed is (Reloaded, 0xFFFFFFFF, false).
IEnumEvent* createEnumEvent(IEnumEvent::EventType type, unsigned index, bool flag);
