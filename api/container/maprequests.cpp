// The object map's requests, its subscription and the records and relays
// that bring their answers back.
#include "api/container/maprequests.h"

#include "api/container/objectmap_private.h"

using namespace objmap;

void MapRequest::invoke(IEvent* event)
{
    // Null once the request was answered or detached, so a late event ends here.
    MapRequests* owner = requests;
    if (!owner)
        return;
    // Cleared before the unit's method runs, so a second event for this record does nothing.
    requests = nullptr;
    Reference<MapRequest> self = keepAlive(this);
    // The set holds bare pointers. Taking this one out first means pending() no longer counts the
    // request while complete() runs.
    owner->inFlight.erase(this);
    Reference<IBase> keep = keepAlive(owner->map);
    complete(MapReply {static_cast<MessageEvent*>(event)->getMessageRef(), object, listener, argument});
}

void MapRelay::invoke(IEvent* event)
{
    if (map) {
        Reference<IBase> keep = keepAlive(map);
        relay(event);
    }
}

MapRequests::MapRequests(IBase* map, unsigned const* path, CommandTable const& commands)
    : map(map), path(path), commands(commands), selector(kDefaultSelector)
{
    handler = createHandler(nullptr, kAnyHandlerId);
}

MapRequest* MapRequests::send(
    Handler* via, unsigned command, unsigned const* to, message& msg, MapRequest* record, unsigned timeout)
{
    Reference<MapRequest> c = record;
    // Entered before the command goes out, so that even an answer arriving inside requestCmd finds
    // the record in the set.
    inFlight.insert(c.get());
    via->requestCmd(command, to, msg, c, timeout);
    return c.get();
}

void MapRequests::cancel(MapRequest* request)
{
    inFlight.erase(request);
    request->detach();
}

void MapRequests::cancelAll()
{
    // Starts from begin() each round and erases before detach(), so no iterator is held while the
    // handler is called.
    while (!inFlight.empty()) {
        MapRequest* c = *inFlight.begin();
        inFlight.erase(inFlight.begin());
        c->detach();
    }
}

bool MapRequests::subscribe(EventListener* listener, message& msg)
{
    vector<unsigned> to = keyedPath();
    return handler->subscribe(listener, to.data(), msg);
}

void MapRequests::unsubscribe(EventListener* listener, message& msg)
{
    vector<unsigned> to = keyedPath();
    handler->unsubscribe(listener, to.data(), msg);
}

void MapRequests::sendCommand(unsigned command, message& msg)
{
    vector<unsigned> to = keyedPath();
    handler->sendCmd(command, to.data(), msg);
}

void MapRequests::addressFields(message& msg) const
{
    if (addressKey != kNoKey)
        msg.set(zq::SYS_TO, vector<unsigned> {addressKey});
}

void MapRequests::commonFields(message& msg, unsigned sel) const
{
    addressFields(msg);
    if (filter)
        filter->decorate(msg);
    // Set after the filter has decorated the message; a non-zero sel replaces the map's selector
    // rather than adding to it.
    msg.set(kSelectorField, sel ? sel : selector);
}

vector<unsigned> MapRequests::keyedPath() const
{
    vector<unsigned> out;
    // A null path gives no hops.
    for (unsigned i = 0; path && path[i] != kPathEnd; ++i)
        out.push_back(path[i]);
    if (addressKey != kNoKey) {
        // A longer path is cut so that the key directly follows the first kKeyedPathHops hops; a
        // shorter one keeps all of its own.
        if (out.size() > kKeyedPathHops)
            out.resize(kKeyedPathHops);
        out.push_back(addressKey);
    }
    // The loop stops before copying the end mark, so it is added again here.
    out.push_back(kPathEnd);
    return out;
}

void MapRequests::setFilter(IRequestFilter* f) { filter = f; }
