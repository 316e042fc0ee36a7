// The object map's edits: store, add, set, remove and move, the limit on
// its objects, and what their replies do to the map. Adds in flight hold
// back the notified elements that cannot be applied yet (the device may
// tell of an object before the add's reply names its id). ObjectMap's
// editing operations forward here; the editor keeps its own state and
// changes the map's objects through the steps of its `host`.
#pragma once

#include "core/listener.h"
#include "core/message.h"
#include "core/string.h"
#include "core/tree.h"
#include "core/vector.h"

class IObject;
class MapFeed;
class MapHost;
class MapOrder;
class MapPolicies;
class MapRequests;
struct MapReply;

class MapEditor {
public:
    // The owner wires the parts of the map the editor works with; `ordered`:
    // the map keeps the device's order.
    MapEditor(MapHost& host, MapOrder& order, MapRequests& requests, MapPolicies& policies, MapFeed& feed,
        bool ordered)
        : host(host), order(order), requests(requests), policies(policies), feed(feed), ordered(ordered)
    {
    }
    ~MapEditor();
    MapEditor(MapEditor const&) = delete;
    MapEditor& operator=(MapEditor const&) = delete;

    // Adds an object without an id, sets one with an id.
    void setObject(IObject* object, EventListener* listener);
    void removeObject(IObject* object, EventListener* listener);
    // beforeId kNoKey: to the end.
    void moveObject(IObject* object, unsigned beforeId, EventListener* listener);
    void packObject(zq::message& msg, IObject* object);
    void setRereadAfterWrite(bool on) { rereadAfterWrite = on; }
    void setObjectLimit(unsigned limit, string const& text)
    {
        objectLimit = limit;
        objectLimitText = text;
    }

    // A notified element that could not be applied may be kept for an add
    // in flight: within bounds, as a device that keeps sending what cannot
    // be applied must not grow them.
    bool addsInFlight() const { return pendingAdds > 0; }
    bool mayDefer() const;
    void defer(unsigned id, zq::message const& element);

    // The map goes: no stores wait any longer.
    void forget() { pendingStores.clear(); }

private:
    struct Deferred {
        unsigned id;
        zq::message element;
    };

    void onAdd(MapReply const& reply);
    void onSet(MapReply const& reply);
    void onRemove(MapReply const& reply);
    // The reply's argument: the id the object goes before.
    void onMove(MapReply const& reply);
    void complete(EventListener* listener, IObject* object, bool failed);
    // Applies the elements kept back for the new object.
    void applyDeferred(unsigned id);

    MapHost& host;
    MapOrder& order;
    MapRequests& requests;
    MapPolicies& policies;
    MapFeed& feed;
    bool const ordered;

    bool rereadAfterWrite = false;
    unsigned objectLimit = 0;
    string objectLimitText;
    unsigned pendingAdds = 0;
    vector<Deferred> deferred;
    // Objects being added, with the stores asked of them meanwhile: they go
    // to the device once the add's reply gives the object its id.
    map<IObject*, vector<Reference<EventListener>>> pendingStores;
};
