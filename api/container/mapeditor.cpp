// The object map's edits: store, add, set, remove and move, and what their
// replies do to the map.
#include "api/container/mapeditor.h"

#include "api/container/objectmap_private.h"

namespace {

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
    if (owner.ordered && !object->hasID()) {
        unsigned const* kept = owner.order.keptNextOf(object);
        msg.set(zq::STD_NEXTID, kept ? *kept : kNoKey);
    }
}

void MapEditor::setObject(IObject* object, EventListener* listener)
{
    Reference<IObject> held(object);
    message msg;
    owner.commonFields(msg, 0);
    packObject(msg, object);
    if (!object->hasID()) {
        if (!owner.used(kAdd))
            return;
        if (objectLimit && owner.getObjectCount() >= objectLimit && !pendingStores.get(object)) {
            showError(kErrorBoxTitle, objectLimitText.empty() ? string(kObjectLimitText) : objectLimitText);
            complete(listener, object, true);
            return;
        }
        if (auto* queued = pendingStores.get(object)) {
            queued->push_back(listener);
            return;
        }
        pendingStores.insert(object, vector<Reference<EventListener>>());
        ++pendingAdds;
        owner.request(
            kAdd, msg, [](ObjectMap& m, MapReply const& r) { m.editor.onAdd(r.msg, r.object, r.listener); },
            object, listener);
        return;
    }
    if (!owner.used(kSet)) {
        complete(listener, object, false);
        return;
    }
    msg.set(zq::STD_ID, object->getID());
    owner.request(
        kSet, msg, [](ObjectMap& m, MapReply const& r) { m.editor.onSet(r.msg, r.object, r.listener); },
        object, listener);
}

void MapEditor::onAdd(message const& reply, IObject* object, EventListener* listener)
{
    vector<Reference<EventListener>> queued;
    if (auto* q = pendingStores.get(object)) {
        queued = *q;
        pendingStores.erase(object);
    }
    if (!isError(reply, nullptr, nullptr)) {
        unsigned id = reply.get(zq::STD_ID, kNoKey);
        IObject* other = id == kNoKey ? nullptr : owner.findObject(id);
        if (other && other != object)
            owner.takeOut(other, true, false);
        if (!object->hasID() && id != kNoKey) {
            owner.feed.added();
            object->setID(id);
            owner.addToMap(id, object);
            if (owner.ordered)
                owner.placeBefore(object, kNoKey);
        }
        complete(listener, object, false);
        if (owner.holds(object)) {
            owner.dispatch(mapEvent::kAdded, object, id, false);
            if (rereadAfterWrite)
                owner.feed.refresh(object, 0);
            applyDeferred(id);
            for (auto& l : queued)
                setObject(object, l);
        }
    } else {
        owner.feed.reload(0);
        showError("Couldn't add " + object->getName(), reply);
        complete(listener, object, true);
    }
    if (pendingAdds > 0 && --pendingAdds == 0)
        deferred.clear();
}

void MapEditor::onSet(message const& reply, IObject* object, EventListener* listener)
{
    if (!isError(reply, nullptr, nullptr)) {
        complete(listener, object, false);
        // The object may have left the map meanwhile: telling the observers
        // it changed would bring a removed row back.
        if (owner.holds(object)) {
            owner.dispatch(mapEvent::kChanged, object, object->getID(), false);
            if (rereadAfterWrite)
                owner.feed.refresh(object, 0);
        }
    } else {
        owner.feed.reload(0);
        showError("Couldn't change " + object->getName(), reply);
        complete(listener, object, true);
    }
}

void MapEditor::removeObject(IObject* object, EventListener* listener)
{
    if (!object->hasID() || !owner.used(kRemove))
        return;
    message msg;
    owner.commonFields(msg, 0);
    msg.set(zq::STD_ID, object->getID());
    owner.request(
        kRemove, msg, [](ObjectMap& m, MapReply const& r) { m.editor.onRemove(r.msg, r.object, r.listener); },
        object, listener);
}

void MapEditor::onRemove(message const& reply, IObject* object, EventListener* listener)
{
    unsigned code = 0;
    if (isError(reply, &code, nullptr)) {
        if (code == zq::ERROR_UNKNOWNID)
            return;
        owner.feed.reload(0);
        showError("Couldn't remove " + object->getName(), reply);
        complete(listener, object, true);
        return;
    }
    if (!owner.holds(object)) {
        complete(listener, object, false);
        return;
    }
    owner.feed.removed();
    unsigned id = object->getID();
    owner.removeFromMap(id, object);
    complete(listener, object, false);
    owner.dispatch(mapEvent::kRemoved, object, id, false);
    object->setID(kNoKey);
}

void MapEditor::moveObject(IObject* object, unsigned beforeId, EventListener* listener)
{
    if (!owner.ordered || !owner.used(kMove) || !object->hasID() || beforeId == object->getID())
        return;
    message msg;
    owner.commonFields(msg, 0);
    msg.set(zq::STD_ID, object->getID());
    if (beforeId != kNoKey)
        msg.set(zq::STD_NEXTID, beforeId);
    owner.request(
        kMove, msg,
        [](ObjectMap& m, MapReply const& r) { m.editor.onMove(r.msg, r.object, r.listener, r.argument); },
        object, listener, beforeId);
}

void MapEditor::onMove(message const& reply, IObject* object, EventListener* listener, unsigned beforeId)
{
    if (!isError(reply, nullptr, nullptr)) {
        if (owner.holds(object)) {
            owner.placeBefore(object, beforeId);
            complete(listener, object, false);
            owner.dispatch(mapEvent::kMoved, object, object->getID(), false);
        }
        return;
    }
    owner.feed.reload(0);
    showError("Couldn't move " + object->getName(), reply);
    complete(listener, object, true);
}

bool MapEditor::mayDefer() const { return pendingAdds > 0 && deferred.size() < kMaxDeferred; }

void MapEditor::defer(unsigned id, message const& element) { deferred.push_back(Deferred {id, element}); }

void MapEditor::applyDeferred(unsigned id)
{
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
        owner.feed.applyElement(d.element, false);
}
