// The object map's edits: store, add, set, remove and move, and what their
// replies do to the map.
#include "api/container/mapeditor.h"

#include "api/container/mapfeed.h"
#include "api/container/maphost.h"
#include "api/container/maporder.h"
#include "api/container/maprequests.h"
#include "api/container/objectmap_private.h"

using namespace objmap;

namespace {

// Sends each edit to the device and alters the map's contents only when the reply arrives; a
// refused add, change or move makes the feed load the table again. An object without an id is new,
// and the add's reply gives it one. While an add is in flight, further stores of that object wait
// in pendingStores and notified elements that could not be applied wait in deferred. The add's
// reply then releases both for its object.
char const kObjectLimitText[] = "No more objects can be added";

}  // namespace

MapEditor::~MapEditor() = default;

void MapEditor::complete(EventListener* listener, IObject* object, bool failed)
{
    if (listener)
        deliverEvent(listener, newObjectEvent(object, failed));
}

void MapEditor::packObject(message& msg, IObject* object)
{
    if (IPacker* packer = object->getPacker())
        packer->pack(msg, object);
    // A new object's place is given by the id it goes before; when the order kept none, kNoKey is
    // sent.
    if (ordered && !object->hasID()) {
        unsigned const* kept = order.keptNextOf(object);
        msg.set(zq::STD_NEXTID, kept ? *kept : kNoKey);
    }
}

void MapEditor::setObject(IObject* object, EventListener* listener)
{
    Reference<IObject> held(object);
    message msg;
    requests.commonFields(msg, 0);
    packObject(msg, object);
    if (!object->hasID()) {
        if (!policies.used(kAdd))
            return;
        // A limit of 0 means none. With a limit of 3 and 3 objects in the map, a new object is
        // refused before anything is sent, but one whose add is in flight passes on to be queued.
        if (objectLimit && host.getObjectCount() >= objectLimit && !pendingStores.get(object)) {
            showError(kErrorBoxTitle, objectLimitText.empty() ? string(kObjectLimitText) : objectLimitText);
            complete(listener, object, true);
            return;
        }
        if (auto* queued = pendingStores.get(object)) {
            queued->push_back(listener);
            return;
        }
        // The entry marks the object as in flight even while it is empty: a second store finds it
        // above and queues instead of adding the object twice.
        pendingStores.insert(object, vector<Reference<EventListener>>());
        ++pendingAdds;
        requests.request(kAdd, msg, this, &MapEditor::onAdd, object, listener);
        return;
    }
    if (!policies.used(kSet)) {
        complete(listener, object, false);
        return;
    }
    msg.set(zq::STD_ID, object->getID());
    requests.request(kSet, msg, this, &MapEditor::onSet, object, listener);
}

void MapEditor::onAdd(MapReply const& r)
{
    message const& reply = r.msg;
    IObject* object = r.object;
    EventListener* listener = r.listener;
    vector<Reference<EventListener>> queued;
    // Copied and erased before any listener runs, so that a listener storing the object again
    // after a failure starts a new add instead of joining the old queue.
    if (auto* q = pendingStores.get(object)) {
        queued = *q;
        pendingStores.erase(object);
    }
    if (!isError(reply, nullptr, nullptr)) {
        unsigned id = reply.get(zq::STD_ID, kNoKey);
        // A notification may have put another object under this id before the reply came; it gives
        // way to the one being stored.
        IObject* other = id == kNoKey ? nullptr : host.findObject(id);
        if (other && other != object)
            host.takeOut(other, true, false);
        if (!object->hasID() && id != kNoKey) {
            feed.added();
            object->setID(id);
            host.addToMap(id, object);
            if (ordered)
                host.placeBefore(object, kNoKey);
        }
        complete(listener, object, false);
        // The listener may have taken the object out. Kept elements follow kAdded, so observers
        // hear of the object before its changes; queued stores now find an id and go out as sets.
        if (host.holds(object)) {
            host.dispatch(mapEvent::kAdded, object, id, false);
            if (rereadAfterWrite)
                feed.refresh(object, 0);
            applyDeferred(id);
            for (auto& l : queued)
                setObject(object, l);
        }
    } else {
        feed.reload(0);
        showError("Couldn't add " + object->getName(), reply);
        complete(listener, object, true);
    }
    // With two adds in flight the first reply leaves 1 and the kept elements stay; the second
    // reaches 0 and drops what no add claimed.
    if (pendingAdds > 0 && --pendingAdds == 0)
        deferred.clear();
}

void MapEditor::onSet(MapReply const& r)
{
    message const& reply = r.msg;
    IObject* object = r.object;
    EventListener* listener = r.listener;
    if (!isError(reply, nullptr, nullptr)) {
        complete(listener, object, false);
        // The object may have left the map meanwhile: telling the observers
        // it changed would bring a removed row back.
        if (host.holds(object)) {
            host.dispatch(mapEvent::kChanged, object, object->getID(), false);
            if (rereadAfterWrite)
                feed.refresh(object, 0);
        }
    } else {
        // The object already carries the refused values, so the table is loaded again to bring
        // back the device's.
        feed.reload(0);
        showError("Couldn't change " + object->getName(), reply);
        complete(listener, object, true);
    }
}

void MapEditor::removeObject(IObject* object, EventListener* listener)
{
    if (!object->hasID() || !policies.used(kRemove))
        return;
    message msg;
    requests.commonFields(msg, 0);
    msg.set(zq::STD_ID, object->getID());
    requests.request(kRemove, msg, this, &MapEditor::onRemove, object, listener);
}

void MapEditor::onRemove(MapReply const& r)
{
    message const& reply = r.msg;
    IObject* object = r.object;
    EventListener* listener = r.listener;
    unsigned code = 0;
    if (isError(reply, &code, nullptr)) {
        if (code == zq::ERROR_UNKNOWNID)
            return;
        feed.reload(0);
        showError("Couldn't remove " + object->getName(), reply);
        complete(listener, object, true);
        return;
    }
    if (!host.holds(object)) {
        complete(listener, object, false);
        return;
    }
    feed.removed();
    unsigned id = object->getID();
    host.removeFromMap(id, object);
    complete(listener, object, false);
    host.dispatch(mapEvent::kRemoved, object, id, false);
    // Cleared only after the observers have been told; a later store of the object then adds it
    // anew.
    object->setID(kNoKey);
}

void MapEditor::moveObject(IObject* object, unsigned beforeId, EventListener* listener)
{
    if (!ordered || !policies.used(kMove) || !object->hasID() || beforeId == object->getID())
        return;
    message msg;
    requests.commonFields(msg, 0);
    msg.set(zq::STD_ID, object->getID());
    if (beforeId != kNoKey)
        msg.set(zq::STD_NEXTID, beforeId);
    // beforeId travels with the request, because onMove places the object only once the device has
    // agreed.
    requests.request(kMove, msg, this, &MapEditor::onMove, object, listener, beforeId);
}

void MapEditor::onMove(MapReply const& r)
{
    IObject* object = r.object;
    EventListener* listener = r.listener;
    if (!isError(r.msg, nullptr, nullptr)) {
        if (host.holds(object)) {
            host.placeBefore(object, r.argument);
            complete(listener, object, false);
            host.dispatch(mapEvent::kMoved, object, object->getID(), false);
        }
        return;
    }
    feed.reload(0);
    showError("Couldn't move " + object->getName(), r.msg);
    complete(listener, object, true);
}

bool MapEditor::mayDefer() const { return pendingAdds > 0 && deferred.size() < kMaxDeferred; }

void MapEditor::defer(unsigned id, message const& element) { deferred.push_back(Deferred {id, element}); }

void MapEditor::applyDeferred(unsigned id)
{
    // Matches are collected before the first is applied, because applying runs observers whose
    // edits may change deferred. For id 7 in 7, 9, 7 both 7s are applied in order of arrival and 9
    // stays.
    vector<Deferred> mine;
    for (size_t i = 0; i < deferred.size();) {
        if (deferred[i].id == id) {
            mine.push_back(deferred[i]);
            deferred.erase(deferred.begin() + i);
        } else {
            ++i;
        }
    }
    for (Deferred const& d : mine)
        feed.applyElement(d.element, false);
}
