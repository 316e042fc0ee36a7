// The object map's road to its device table (MapRequests): the map's
// handler, its path with the address key, the request filter and the
// selector every request carries, and the requests in flight. A reply, a
// notification or a timer reaches the unit of the map that asked for it:
// each request has a completion record of its own and each subscription or
// timer a relay, both cut when the map goes, so that nothing late touches
// it; the map is held for the length of each call.
#pragma once

#include "api/connection/handler.h"
#include "api/container/mappolicies.h"
#include "api/container/objectmap.h"
#include "core/listener.h"
#include "core/message.h"
#include "core/tree.h"
#include "core/vector.h"

class MapRequests;

// What a reply brings back to the request's sender.
struct MapReply {
    zq::message const& msg;
    IObject* object;
    EventListener* listener;
    unsigned argument;
};

// One request's completion. The map cancels every record it still holds
// when it goes, so a late reply finds no map and is dropped.
class MapRequest : public EventListener {
public:
    void invoke(IEvent* event) override;
    void detach()
    {
        requests = nullptr;
        via->cancel(this);
    }

protected:
    MapRequest(
        MapRequests* requests, Handler* via, IObject* object, EventListener* listener, unsigned argument)
        : requests(requests), via(via), object(object), listener(listener), argument(argument)
    {
    }
    virtual void complete(MapReply const& reply) = 0;

private:
    MapRequests* requests;
    Handler* via;
    Reference<IObject> object;
    Reference<EventListener> listener;
    unsigned argument;
};

template <class Unit> class UnitRequest : public MapRequest {
public:
    typedef void (Unit::*Method)(MapReply const& reply);
    UnitRequest(MapRequests* requests, Handler* via, Unit* unit, Method method, IObject* object,
        EventListener* listener, unsigned argument)
        : MapRequest(requests, via, object, listener, argument), unit(unit), method(method)
    {
    }

protected:
    void complete(MapReply const& reply) override { (unit->*method)(reply); }

private:
    Unit* const unit;
    Method const method;
};

// Notifications and timers reach a unit of the map through a relay that the
// unit cuts when the map goes.
class MapRelay : public EventListener {
public:
    void invoke(IEvent* event) override;
    void cut() { map = nullptr; }

protected:
    explicit MapRelay(IBase* map) : map(map) {}
    virtual void relay(IEvent* event) = 0;

private:
    IBase* map;
};

template <class Unit> class UnitRelay : public MapRelay {
public:
    typedef void (Unit::*Method)(IEvent* event);
    UnitRelay(IBase* map, Unit* unit, Method method) : MapRelay(map), unit(unit), method(method) {}

protected:
    void relay(IEvent* event) override { (unit->*method)(event); }

private:
    Unit* const unit;
    Method const method;
};

class MapRequests {
public:
    // `map` is held while a reply or a relay runs; `commands` names the
    // command of each entry; the path is the caller's, not copied.
    MapRequests(IBase* map, unsigned const* path, CommandTable const& commands);
    MapRequests(MapRequests const&) = delete;
    MapRequests& operator=(MapRequests const&) = delete;

    // One of the map's commands on its path, through its handler; the reply
    // goes to unit->method.
    template <class Unit>
    MapRequest* request(objmap::CommandIndex e, zq::message& msg, Unit* unit,
        typename UnitRequest<Unit>::Method method, IObject* object = nullptr,
        EventListener* listener = nullptr, unsigned argument = 0, unsigned timeout = 0)
    {
        return send(handler, commands.command(e), path, msg,
            new UnitRequest<Unit>(this, handler, unit, method, object, listener, argument), timeout);
    }
    // A command of the global handler on the keyed path (the policy list).
    template <class Unit>
    MapRequest* requestGlobal(
        unsigned command, zq::message& msg, Unit* unit, typename UnitRequest<Unit>::Method method)
    {
        Handler* global = getGlobalHandler();
        vector<unsigned> to = keyedPath();
        return send(global, command, to.data(), msg,
            new UnitRequest<Unit>(this, global, unit, method, nullptr, nullptr, 0), 0);
    }
    // A relay to unit->method for a subscription or a timer.
    template <class Unit> MapRelay* relay(Unit* unit, typename UnitRelay<Unit>::Method method)
    {
        return new UnitRelay<Unit>(map, unit, method);
    }
    // Drops a request in flight: its reply changes nothing.
    void cancel(MapRequest* request);
    // The map goes: every request in flight is dropped.
    void cancelAll();
    // Then the handler leaves the router.
    void close() { handler->close(); }
    // How many requests are in flight (loads, edits, look-ups).
    unsigned pending() const { return inFlight.size(); }

    // The subscription to the table's keyed path, and commands sent to it
    // without a reply.
    bool isSubscribed() const { return handler->isSubscribed(); }
    bool subscribe(EventListener* listener, zq::message& msg);
    void unsubscribe(EventListener* listener, zq::message& msg);
    void sendCommand(unsigned command, zq::message& msg);

    // The address key, when set, as the request's own SYS_TO: the handler
    // puts the path's hops in front of it.
    void addressFields(zq::message& msg) const;
    // The address, the request filter's fields and the selector (sel 0:
    // the map's).
    void commonFields(zq::message& msg, unsigned sel) const;
    // The path with the address key as its last hop.
    vector<unsigned> keyedPath() const;

    unsigned const* getPath() const { return path; }
    unsigned getAddressKey() const { return addressKey; }
    void setAddressKey(unsigned key) { addressKey = key; }
    IRequestFilter* getFilter() const { return filter.get(); }
    void setFilter(IRequestFilter* f);
    unsigned getSelector() const { return selector; }
    void setSelector(unsigned value) { selector = value; }

private:
    friend class MapRequest;

    MapRequest* send(Handler* via, unsigned command, unsigned const* to, zq::message& msg, MapRequest* record,
        unsigned timeout);

    IBase* map;
    unsigned const* path;
    CommandTable const& commands;
    Reference<Handler> handler;
    set<MapRequest*> inFlight;
    unsigned addressKey = kNoKey;
    Reference<IRequestFilter> filter;
    unsigned selector;
};
