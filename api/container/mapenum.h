// The enumeration face of an object map: its objects as an enumeration's
// values, in the map's order, with their names and styles; the
// enumeration's listeners are the map's passive observers.
#pragma once

#include "core/enum.h"
#include "core/listener.h"
#include "core/string.h"
#include "core/vector.h"

class MapEnum : public IEnum, public INotifier {
public:
    void getValues(vector<unsigned>& out) override { getOrderedIds(out); }
    bool lookup(unsigned id, string* name) override { return lookupName(id, name); }
    string getSecondaryText(unsigned id) override { return getName(id); }
    int getStyle(unsigned id) override { return int(getAttrs(id)); }
    void addListener(EventListener* listener) override { addPassiveObserver(listener); }
    void removeListener(EventListener* listener) override { removePassiveObserver(listener); }

protected:
    // The map's operations these read.
    virtual void getOrderedIds(vector<unsigned>& out) = 0;
    // The object's toString(); false when the map holds no such object.
    virtual bool lookupName(unsigned id, string* name) = 0;
    // The object's alias; empty when absent.
    virtual string getName(unsigned id) = 0;
    // The object's attributes; 0 when absent.
    virtual unsigned getAttrs(unsigned id) = 0;
    // Observers that do not keep the map following.
    virtual void addPassiveObserver(EventListener* listener) = 0;
    virtual void removePassiveObserver(EventListener* listener) = 0;
};
