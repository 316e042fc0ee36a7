// The object map's edits: store, add, set, remove, move and re-read, and
// what their replies do to the table.
#include "api/container/objectmap_private.h"

// --- editing ----------------------------------------------------------------

namespace {

char const kObjectLimitText[] = "No more objects can be added";

}  // namespace

void ObjectMap::complete(EventListener* listener, IObject* object, bool failed)
{
    if (listener)
        deliverEvent(listener, newObjectEvent(object, failed));
}

void ObjectMap::changed(IObject* object)
{
    if (object)
        dispatch(mapEvent::kChanged, object, object->getID(), false);
}

void ObjectMap::store(IObject* object, EventListener* listener)
{
    // An object for which this flag is true is not sent, and its listener gets no event.
    if (packerBool(object, packerId::kDynamic, false))
        return;
    setObject(object, listener);
}

void ObjectMap::packObject(message& msg, IObject* object)
{
    if (IPacker* packer = object->getPacker())
        packer->pack(msg, object);
    // An object without an id is about to be added, so an ordered map also sends the id it should
    // stand before. With no kept neighbour the field carries kNoKey.
    if (ordered && !object->hasID()) {
        unsigned const* kept = order.keptNextOf(object);
        msg.set(zq::STD_NEXTID, kept ? *kept : kNoKey);
    }
}

void ObjectMap::setObject(IObject* object, EventListener* listener)
{
    // Holds the object for the whole call, since complete() can run a listener that lets go of it.
    Reference<IObject> held(object);
    message msg;
    commonFields(msg, 0);
    packObject(msg, object);
    // The id decides the command: without one the object is added, with one it is set.
    if (!object->hasID()) {
        if (!used(kAdd))
            return;
        // An object whose add is still unanswered passes this check even at the limit, because
        // storing it again queues a listener and adds no further object.
        if (objectLimit && getObjectCount() >= objectLimit && !pendingStores.get(object)) {
            showError(kErrorBoxTitle, objectLimitText.empty() ? string(kObjectLimitText) : objectLimitText);
            complete(listener, object, true);
            return;
        }
        // A second add would create the object twice. The listener waits here instead, and onAdd
        // sends a set for it once the id is known; the message packed above is dropped and that
        // set packs the object afresh.
        if (auto* queued = pendingStores.get(object)) {
            queued->push_back(listener);
            return;
        }
        // The queue starts empty because the first listener travels with the add request itself.
        pendingStores.insert(object, vector<Reference<EventListener>>());
        ++pendingAdds;
        send(handler, commands.command(kAdd), path, msg, &ObjectMap::onAdd, object, listener, 0, 0);
        return;
    }
    // Nothing is sent when the map has no use for kSet; the listener is told of success at once.
    if (!used(kSet)) {
        complete(listener, object, false);
        return;
    }
    msg.set(zq::STD_ID, object->getID());
    send(handler, commands.command(kSet), path, msg, &ObjectMap::onSet, object, listener, 0, 0);
}

void ObjectMap::onAdd(message const& reply, IObject* object, EventListener* listener, unsigned)
{
    // The queue is copied and its entry erased before any listener runs, so a store made from a
    // listener is not appended to a queue that has already been read.
    vector<Reference<EventListener>> queued;
    if (auto* q = pendingStores.get(object)) {
        queued = *q;
        pendingStores.erase(object);
    }
    if (!isError(reply, nullptr, nullptr)) {
        unsigned id = reply.get(zq::STD_ID, kNoKey);
        IObject* other = id == kNoKey ? nullptr : findObject(id);
        // Another object already stands under the new id, so it is taken out first and the id then
        // names the object stored here.
        if (other && other != object)
            takeOut(other, true, false);
        // Skipped when the object already has an id, so it is not counted or placed twice. A total
        // of kNoKey is no number and stays as it is.
        if (!object->hasID() && id != kNoKey) {
            if (totalCount != kNoKey)
                ++totalCount;
            object->setID(id);
            addToMap(id, object);
            if (ordered)
                placeBefore(object, kNoKey);
        }
        complete(listener, object, false);
        // The listener just called may have removed the object, so this is checked again before
        // observers hear of it.
        if (holds(object)) {
            dispatch(mapEvent::kAdded, object, id, false);
            if (rereadAfterWrite)
                refresh(object, 0);
            applyDeferred(id);
            // Each queued listener gets a set of its own: three stores before the reply make one
            // add, then two sets.
            for (auto& l : queued)
                setObject(object, l);
        }
    } else {
        reload(0);
        showError("Couldn't add " + object->getName(), reply);
        complete(listener, object, true);
    }
    // The deferred entries are dropped only when the last open add has been answered, as an
    // earlier reply may still leave another add that needs them. The test for zero keeps the
    // unsigned count from wrapping.
    if (pendingAdds > 0 && --pendingAdds == 0)
        deferred.clear();
}

void ObjectMap::onSet(message const& reply, IObject* object, EventListener* listener, unsigned)
{
    if (!isError(reply, nullptr, nullptr)) {
        complete(listener, object, false);
        // The object may have left the map meanwhile: telling the observers
        // it changed would bring a removed row back.
        if (holds(object)) {
            dispatch(mapEvent::kChanged, object, object->getID(), false);
            if (rereadAfterWrite)
                refresh(object, 0);
        }
    } else {
        reload(0);
        showError("Couldn't change " + object->getName(), reply);
        complete(listener, object, true);
    }
}

void ObjectMap::removeObject(IObject* object, EventListener* listener)
{
    if (!object->hasID() || !used(kRemove))
        return;
    message msg;
    commonFields(msg, 0);
    msg.set(zq::STD_ID, object->getID());
    send(handler, commands.command(kRemove), path, msg, &ObjectMap::onRemove, object, listener, 0, 0);
}

void ObjectMap::onRemove(message const& reply, IObject* object, EventListener* listener, unsigned)
{
    unsigned code = 0;
    if (isError(reply, &code, nullptr)) {
        if (code == zq::ERROR_UNKNOWNID)
            return;
        reload(0);
        showError("Couldn't remove " + object->getName(), reply);
        complete(listener, object, true);
        return;
    }
    // The object left the map while the request was under way. That counts as success, and the
    // total is not lowered a second time.
    if (!holds(object)) {
        complete(listener, object, false);
        return;
    }
    // Lowering 0 would wrap to the largest unsigned value, and kNoKey is not a count.
    if (totalCount != 0 && totalCount != kNoKey)
        --totalCount;
    unsigned id = object->getID();
    removeFromMap(id, object);
    complete(listener, object, false);
    dispatch(mapEvent::kRemoved, object, id, false);
    // Cleared last, so that the listener and the observers called above can still read the
    // object's id.
    object->setID(kNoKey);
}

void ObjectMap::moveObject(IObject* object, unsigned beforeId, EventListener* listener)
{
    if (!ordered || !used(kMove) || !object->hasID() || beforeId == object->getID())
        return;
    message msg;
    commonFields(msg, 0);
    msg.set(zq::STD_ID, object->getID());
    // The field is left out when there is no object to stand before.
    if (beforeId != kNoKey)
        msg.set(zq::STD_NEXTID, beforeId);
    // beforeId travels as the request's argument, so onMove can place the object without reading
    // it from the reply.
    send(handler, commands.command(kMove), path, msg, &ObjectMap::onMove, object, listener, beforeId, 0);
}

void ObjectMap::onMove(message const& reply, IObject* object, EventListener* listener, unsigned beforeId)
{
    if (!isError(reply, nullptr, nullptr)) {
        if (holds(object)) {
            // The local order changes only here, after the table has accepted the move.
            placeBefore(object, beforeId);
            complete(listener, object, false);
            dispatch(mapEvent::kMoved, object, object->getID(), false);
        }
        return;
    }
    reload(0);
    showError("Couldn't move " + object->getName(), reply);
    complete(listener, object, true);
}

void ObjectMap::refresh(IObject* object, unsigned bits)
{
    if (!object || object->getOwner() != this || !object->hasID())
        return;
    message msg;
    // The bits are added to the map's selector: bits 4 with selector 1 asks for 5, and bits 0 asks
    // for the selector alone.
    commonFields(msg, bits | selector);
    msg.set(zq::STD_ID, object->getID());
    send(handler, commands.command(kGetObject), path, msg, &ObjectMap::onGet, object, nullptr, 0, 0);
}

void ObjectMap::onGet(message const& reply, IObject* object, EventListener*, unsigned)
{
    // Cleared before the returns below, so a failed reply or an object that has left does not keep
    // its watch marked as in flight.
    if (Watch* w = watched.get(object))
        w->inFlight = false;
    unsigned code = 0;
    bool failed = isError(reply, &code, nullptr);
    // A reply for an object that has left the map meanwhile changes nothing.
    if (!holds(object))
        return;
    if (!failed) {
        if (IPacker* packer = object->getPacker())
            packer->unpack(reply, object);
        dispatch(mapEvent::kChanged, object, object->getID(), false);
    } else if (code == zq::ERROR_UNKNOWNID) {
        // The table no longer knows the id, so the object leaves the map too. Any other error
        // leaves it as it was.
        takeOut(object, true, false);
    }
}
