// The object map as its feed and its editor see it: the objects it makes,
// holds, places and takes out, and the observers it tells. The map keeps
// its state; the units change it only through these steps, which note each
// change in the map's journal.
#pragma once

#include "core/message.h"

class IObject;
class RecordView;

class MapHost {
public:
    // A new object (count 0) of the map's own, with that id, not yet in it;
    // null when the factory makes none.
    virtual IObject* createObject(zq::message const& element, unsigned id) = 0;
    virtual IObject* createObject(RecordView const& element, unsigned id) = 0;
    virtual IObject* findObject(unsigned id) = 0;
    // The map holds the object under its id.
    virtual bool holds(IObject* object) = 0;
    // The object is one of the map's own, in it or not.
    virtual bool owns(IObject* object) = 0;
    // The device's total when known, else the number held.
    virtual unsigned getObjectCount() = 0;

    // Enters the object under id (an object already there is replaced);
    // an ordered map links it before the successor kept at its making.
    virtual void addToMap(unsigned id, IObject* object) = 0;
    // Takes the entry of id out, if it holds that object (any, when null).
    virtual void removeFromMap(unsigned id, IObject* object) = 0;
    // removeFromMap, then (when told) the observers hear of it; the object
    // loses its id.
    virtual void takeOut(IObject* object, bool tell, bool moreFollows) = 0;
    // Ordered: moves the object before nextId (the end when absent) or
    // after previousId (the front when absent); true when it moved.
    virtual bool placeBefore(IObject* object, unsigned nextId) = 0;
    virtual bool placeAfter(IObject* object, unsigned previousId) = 0;

    virtual void dispatch(unsigned kind, IObject* object, unsigned id, bool moreFollows) = 0;
    // The state changed (code 0: no error): observers and state listeners
    // hear it, then the observers a reload.
    virtual void dispatchState(unsigned code) = 0;

protected:
    ~MapHost() = default;
};
