// How a reply, a notification or a timer reaches the part of an object map
// that asked for it: each request has a completion record of its own and
// each subscription or timer a relay, both cut when the map goes, so that
// nothing late touches it.
#pragma once

#include "api/connection/handler.h"
#include "api/object/object.h"
#include "core/listener.h"
#include "core/message.h"

class ObjectMap;

// What a reply brings back to the request's sender.
struct MapReply {
    zq::message const& msg;
    IObject* object;
    EventListener* listener;
    unsigned argument;
};
typedef void (*MapReplyHandler)(ObjectMap& map, MapReply const& reply);

// One request's completion. The map cancels every record it still holds
// when it goes, so a late reply finds no map and is dropped.
class MapRequest : public EventListener {
public:
    MapRequest(ObjectMap* map, Handler* via, MapReplyHandler handler, IObject* object,
        EventListener* listener, unsigned argument)
        : map(map), via(via), handler(handler), object(object), listener(listener), argument(argument)
    {
    }
    void invoke(IEvent* event) override;
    void detach()
    {
        map = nullptr;
        via->cancel(this);
    }

private:
    ObjectMap* map;
    Handler* via;
    MapReplyHandler handler;
    Reference<IObject> object;
    Reference<EventListener> listener;
    unsigned argument;
};

// Notifications and timers reach the map through a relay it cuts at
// teardown.
class MapRelay : public EventListener {
public:
    typedef void (*Method)(ObjectMap& map, IEvent* event);
    MapRelay(ObjectMap* map, Method method) : map(map), method(method) {}
    void invoke(IEvent* event) override;
    void cut() { map = nullptr; }

private:
    ObjectMap* map;
    Method method;
};
