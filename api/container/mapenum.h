// The enumeration face of an object map: its objects as an enumeration's
// values, in the map's order, with their names and styles; the
// enumeration's listeners are the map's passive observers.
#pragma once

#include "api/container/objectmap.h"

class MapEnum : public IEnum, public INotifier {
public:
    void getValues(vector<unsigned>& out) override { enumOf()->getOrderedIds(out); }
    bool lookup(unsigned id, string* name) override { return enumOf()->lookupName(id, name); }
    string getSecondaryText(unsigned id) override { return enumOf()->getName(id); }
    int getStyle(unsigned id) override { return int(enumOf()->getAttrs(id)); }
    void addListener(EventListener* listener) override { enumOf()->addPassiveObserver(listener); }
    void removeListener(EventListener* listener) override { enumOf()->removePassiveObserver(listener); }

protected:
    virtual IObjectMap* enumOf() = 0;
};
