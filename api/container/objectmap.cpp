// The object map: following a device table, loading it, and the ordered
// variant's order.
#include "api/connection/handler.h"
#include "api/container/objectmapimpl.h"
#include "api/login/login.h"
#include "api/object/registry.h"

#include "core/convert/filter.h"
#include "core/fatal.h"
#include "core/settingsfile.h"
#include "core/stream.h"
#include "core/timer.h"
#include "core/provider.h"

namespace {

// The field-match filter of setKey.
class FieldMatchFilter : public IRequestFilter {
public:
    FieldMatchFilter(unsigned field, unsigned value) : field(field), value(value) {}
    void decorate(message& msg) override { msg.set(zq::u32_id(field), value); }
    bool accept(message const& element) override { return element.get(zq::u32_id(field), kNoKey) == value; }

private:
    unsigned field;
    unsigned value;
};

}  // namespace

ObjectMapEvent::ObjectMapEvent(IGenericMap* map, unsigned kind, unsigned id, bool moreFollows)
    : map(map), kind(kind), id(id), moreFollows(moreFollows)
{
    if (map)
        map->addRef();
}

ObjectMapEvent::~ObjectMapEvent()
{
    if (map)
        map->release();
}

ObjectMap::ObjectMap(IObjectFactory* factory, unsigned const* path, bool editable, bool ordered, bool movable,
    unsigned writePolicy)
    : factory(factory),
      path(path),
      ordered(ordered),
      writePolicy(writePolicy),
      objects(ordered),
      // In the order of CommandIndex.
      commands({
          {zq::CMD_GETALL, true, false},
          {zq::CMD_GETOBJ, true, false},
          {zq::CMD_SETOBJ, true, false},
          {zq::CMD_ADDOBJ, editable, false},
          {zq::CMD_REMOVEOBJ, editable, false},
          {ordered ? zq::CMD_MOVEOBJ : kNoCommand, ordered && movable, false},
          {kCreditCommand, true, false},
      })
{
    handler = createHandler(nullptr, kAnyHandlerId);
    if (ordered && movable && (getLogin()->getPermissions() & writePolicy) == writePolicy)
        commands.setAllowed(kMove, true);
    ownPolicyListener = new Relay(this, &ObjectMap::onOwnPolicies);
    policyListeners.push_back(ownPolicyListener.get());
    registerAs(getTypeKey());
}

void ObjectMap::registerAs(string const& key)
{
    if (key == registeredKey)
        return;
    if (!registeredKey.empty())
        unregisterProvider(registeredKey, this);
    registeredKey = key;
    if (!key.empty())
        registerProvider(key, this);
    // The registry finds each child of a container map under its own key.
    objectMapRegistry().remove(static_cast<IObjectMap*>(this));
    if (!key.empty())
        objectMapRegistry().add(static_cast<IObjectMap*>(this), path, addressKey);
}

ObjectMap::~ObjectMap()
{
    teardown();
    clearJournal();
}

void ObjectMap::teardown()
{
    if (tornDown)
        return;
    tornDown = true;
    Reference<IBase> keep = keepAlive<IBase>(static_cast<IObjectMap*>(this));
    registerAs(string());
    if (periodic) {
        removeTimer(periodic, nullptr);
        periodic->map = nullptr;
    }
    if (objectRefresh) {
        removeTimer(objectRefresh, nullptr);
        objectRefresh->map = nullptr;
    }
    disable();
    if (subscription)
        subscription->map = nullptr;
    ownPolicyListener->map = nullptr;
    while (!inFlight.empty()) {
        Completion* c = *inFlight.begin();
        inFlight.erase(inFlight.begin());
        c->detach();
    }
    load = nullptr;
    policyRequest = nullptr;
    handler->close();
    for (ObjectIndex::Item e : objects)
        if (e.object->getOwner() == this)
            e.object->setID(kNoKey);
    objects.clear();
    clearLinks();
    ++dropCount;
    mutated();
    observers.clear();
    stateListeners.clear();
    policyListeners.clear();
    loadedListener = nullptr;
    pendingStores.clear();
    watched.clear();
    keptNext.clear();
}

void* ObjectMap::cast(unsigned id)
{
    switch (id) {
    case iid::ObjectMap:
        return static_cast<IObjectMap*>(this);
    case iid::TableData:
        return static_cast<ITableData*>(this);
    case iid::Enum:
        return static_cast<IEnum*>(this);
    case iid::ChangeSource:
        return static_cast<INotifier*>(this);
    default:
        return nullptr;
    }
}

string ObjectMap::getTypeKey()
{
    vector<unsigned> hops;
    for (unsigned i = 0; path && path[i] != kPathEnd; ++i)
        hops.push_back(path[i]);
    // Maps of one path told apart by their address key (one per parent
    // object) need keys of their own, or every look-up reaches the first.
    if (addressKey != kNoKey) {
        hops.push_back(addressKey & 0xFFFF);
        hops.push_back(addressKey >> 16);
    }
    return packArray16(hops);
}

// --- requests ---------------------------------------------------------------

ObjectMap::Completion* ObjectMap::send(Handler* via, unsigned command, unsigned const* to, message& msg,
    ReplyHandler replyHandler, IObject* object, EventListener* listener, unsigned argument, unsigned timeout)
{
    Reference<Completion> c = new Completion(this, via, replyHandler, object, listener, argument);
    inFlight.insert(c.get());
    via->requestCmd(command, to, msg, c, timeout);
    return c.get();
}

void ObjectMap::addressFields(message& msg) const
{
    if (addressKey != kNoKey)
        msg.set(zq::SYS_TO, vector<unsigned> {addressKey});
}

void ObjectMap::commonFields(message& msg, unsigned sel)
{
    addressFields(msg);
    if (requestFilter)
        requestFilter->decorate(msg);
    msg.set(kSelectorField, sel ? sel : selector);
}

void ObjectMap::putFilterRecords(message& msg) const
{
    if (filterRecords.empty())
        return;
    vector<zq::flat_message> records;
    for (message const& r : filterRecords)
        records.push_back(zq::flat_message(r));
    msg.set(kFilterRecordsField, records);
}

vector<unsigned> ObjectMap::keyedPath() const
{
    vector<unsigned> out;
    for (unsigned i = 0; path && path[i] != kPathEnd; ++i)
        out.push_back(path[i]);
    if (addressKey != kNoKey) {
        if (out.size() > kKeyedPathHops)
            out.resize(kKeyedPathHops);
        out.push_back(addressKey);
    }
    out.push_back(kPathEnd);
    return out;
}

// --- observers --------------------------------------------------------------

void ObjectMap::addObserverEntry(IObject* filter, EventListener* listener, bool counting)
{
    bool first = observers.empty();
    observers.push_back(Observer {listener, filter, false, counting});
    if (first)
        startFollowing();
    if (counting || refreshFlags == 0) {
        if (++countingObservers == 1)
            startPeriodic();
    }
    if (filter && reloadPeriod)
        watchObject(filter);
}

constexpr AssertPoint kObserverMissing {"api/container", 1358};

void ObjectMap::removeObserverEntry(IObject* filter, EventListener* listener, bool counting)
{
    if (filter && reloadPeriod)
        unwatchObject(filter);
    unsigned i = 0;
    for (; i < observers.size(); ++i)
        if (!observers[i].removed && observers[i].listener.get() == listener &&
            observers[i].filter.get() == filter)
            break;
    if (i == observers.size()) {
        // Removing an observer that was never added is the caller's fault.
        assertFailed(kObserverMissing);
    }
    if (dispatchDepth == 0)
        observers.erase(observers.begin() + i);
    else
        observers[i].removed = true;
    if ((counting || refreshFlags == 0) && countingObservers > 0) {
        if (--countingObservers == 0 && periodic)
            removeTimer(periodic, nullptr);
    }
    bool anyLeft = false;
    for (auto const& o : observers)
        anyLeft = anyLeft || !o.removed;
    if (!anyLeft)
        stopFollowing();
}

void ObjectMap::dispatch(unsigned kind, IObject* object, unsigned id, bool moreFollows)
{
    Reference<IBase> keep = keepAlive<IBase>(static_cast<IObjectMap*>(this));
    Reference<IObject> held(object);
    Reference<IEvent> event = new ObjectMapEvent(this, kind, id, moreFollows);
    // Removals and moves were noted where they were made.
    if (kind == mapEvent::kChanged)
        note(kind, id, object);
    ++dispatchDepth;
    size_t n = observers.size();
    for (size_t i = 0; i < n && i < observers.size(); ++i) {
        if (observers[i].removed)
            continue;
        IObject* f = observers[i].filter.get();
        if (f && (f != object || kind == mapEvent::kReloaded || kind == mapEvent::kStateChanged))
            continue;
        Reference<EventListener> l = observers[i].listener;
        l->invoke(event);
    }
    if (--dispatchDepth == 0) {
        for (size_t i = observers.size(); i-- > 0;)
            if (observers[i].removed)
                observers.erase(observers.begin() + i);
    }
}

void ObjectMap::dispatchState(unsigned code)
{
    dispatch(mapEvent::kStateChanged, nullptr, code, false);
    Reference<IEvent> event = new ObjectMapEvent(this, mapEvent::kStateChanged, code, false);
    vector<Reference<EventListener>> listeners = stateListeners;
    for (auto& l : listeners)
        l->invoke(event);
    dispatch(mapEvent::kReloaded, nullptr, kNoKey, false);
}

void ObjectMap::removePolicyListener(EventListener* listener)
{
    for (size_t i = policyListeners.size(); i-- > 0;)
        if (policyListeners[i].get() == listener)
            policyListeners.erase(policyListeners.begin() + i);
}

constexpr AssertPoint kStateListenerMissing {"api/container", 1372};

void ObjectMap::removeStateListener(EventListener* listener)
{
    for (size_t i = 0; i < stateListeners.size(); ++i)
        if (stateListeners[i].get() == listener) {
            stateListeners.erase(stateListeners.begin() + i);
            return;
        }
    assertFailed(kStateListenerMissing);
}

// --- policies and following -------------------------------------------------

void ObjectMap::applyPolicy()
{
    unsigned bits = getLogin()->getPermissions();
    if (bits & 0x40) {
        commands.setAllowed(kGetAll, true);
        commands.setAllowed(kGetObject, true);
    }
    if ((bits & writePolicy) == writePolicy) {
        commands.setAllowed(kSet, true);
        if (commands.entry(kAdd).supported)
            commands.setAllowed(kAdd, true);
        if (commands.entry(kRemove).supported)
            commands.setAllowed(kRemove, true);
    }
}

void ObjectMap::fetchPolicies()
{
    if (policyRequest)
        return;
    message msg;
    vector<unsigned> to = keyedPath();
    policyRequest = send(getGlobalHandler(), zq::CMD_GETPOLICIES, to.data(), msg, &ObjectMap::onPolicies,
        nullptr, nullptr, 0, 0);
}

void ObjectMap::onPolicies(message const& reply, IObject*, EventListener*, unsigned)
{
    policyRequest = nullptr;
    if (!isError(reply, nullptr, nullptr))
        commands.apply(reply);
    policiesReceived = true;
    Reference<IEvent> event = new ObjectMapEvent(this, mapEvent::kStateChanged, 0, false);
    vector<Reference<EventListener>> listeners = policyListeners;
    for (auto& l : listeners)
        l->invoke(event);
}

void ObjectMap::onOwnPolicies(IEvent*)
{
    if (isSubscribed() && reloadPeriod == 0 && !allowed(kCreditEntry))
        reload(0);
}

void ObjectMap::enable(bool start)
{
    applyPolicy();
    enabled = true;
    if (!observers.empty() || start)
        startFollowing();
}

void ObjectMap::disable()
{
    stopFollowing();
    enabled = false;
}

void ObjectMap::subscribeMessage(message& msg)
{
    putFilterRecords(msg);
    msg.set(kSelectorField, refreshFlags ? refreshFlags : selector);
    msg.set(kCreditField, kCredit);
    if (refreshFlags == 0)
        msg.set(kStreamField, true);
}

void ObjectMap::startFollowing()
{
    if (!enabled || tornDown || isSubscribed())
        return;
    if (!subscription)
        subscription = new Relay(this, &ObjectMap::onNotify);
    if (!policiesReceived) {
        if (!used(kAdd) || readOnly || templateAsked) {
            fetchPolicies();
        } else {
            templateAsked = true;
            message msg;
            addressFields(msg);
            msg.set(kSelectorField, kTemplateSelector);
            msg.set(kViewField, 0u);
            send(handler, commands.command(kGetAll), path, msg, &ObjectMap::onTemplate, nullptr, nullptr, 0,
                0);
        }
    }
    if (reloadPeriod == 0 || refreshFlags != 0) {
        message msg;
        subscribeMessage(msg);
        credit = kCredit;
        vector<unsigned> to = keyedPath();
        if (handler->subscribe(subscription, to.data(), msg) &&
            ((policiesReceived && !allowed(kCreditEntry)) || refreshFlags != 0))
            reload(0);
    }
}

void ObjectMap::stopFollowing()
{
    if (!isSubscribed() || (reloadPeriod != 0 && refreshFlags == 0))
        return;
    message msg;
    subscribeMessage(msg);
    msg.set(kStreamField, true);
    vector<unsigned> to = keyedPath();
    handler->unsubscribe(subscription, to.data(), msg);
}

void ObjectMap::onTemplate(message const& reply, IObject*, EventListener*, unsigned)
{
    if (!isError(reply, nullptr, nullptr) && reply.has(kTemplateField)) {
        templ = message(reply.getMessageRef(kTemplateField));
        templ.erase(zq::STD_INACTIVE);
        templ.erase(zq::STD_DYNAMIC);
        templ.erase(zq::STD_DISABLED);
    }
    fetchPolicies();
}

// --- loading ----------------------------------------------------------------

void ObjectMap::reload(unsigned sel)
{
    if (tornDown)
        return;
    if (sel == 0)
        sel = selector;
    if (++generation == 0) {
        objects.clearStamps();
        generation = 1;
    }
    if (load) {
        cancelLoad();
        sel |= loadSelector;
    }
    loadSelector = sel;
    loadContinued = false;
    previousId = kNoKey;
    message msg;
    if (viewValue)
        msg.set(kViewField, viewValue);
    putFilterRecords(msg);
    commonFields(msg, loadSelector);
    load = send(handler, commands.command(kGetAll), path, msg, &ObjectMap::onLoad, nullptr, nullptr, 0, 0);
}

void ObjectMap::cancelLoad()
{
    if (!load)
        return;
    inFlight.erase(load);
    load->detach();
    load = nullptr;
}

vector<IObject*> ObjectMap::unconfirmedObjects()
{
    vector<IObject*> out;
    for (ObjectIndex::Item e : objects)
        if (e.seen != generation)
            out.push_back(e.object);
    return out;
}

void ObjectMap::takeOut(IObject* object, bool tell, bool moreFollows)
{
    Reference<IObject> held(object);
    unsigned id = object->getID();
    removeFromMap(id, object);
    if (tell)
        dispatch(mapEvent::kRemoved, object, id, moreFollows);
    object->setID(kNoKey);
}

void ObjectMap::onLoad(message const& reply, IObject*, EventListener*, unsigned)
{
    load = nullptr;
    Reference<EventListener> loaded = loadedListener;
    unsigned code = 0;
    string text;
    if (isError(reply, &code, &text)) {
        // Only a continuation can vanish; a first page refused this way is
        // an error like any other, or the map would ask again for ever.
        if (code == zq::ERROR_UNKNOWNID && loadContinued) {
            reload(loadSelector);
        } else {
            vector<IObject*> stale = unconfirmedObjects();
            for (IObject* object : stale) {
                Reference<IObject> held(object);
                removeFromMap(object->getID(), object);
                object->setID(kNoKey);
            }
            previousId = kNoKey;
            errorIsUnavailable = code == kUnavailableError;
            errorText = errorIsUnavailable ? unavailableText : "ERROR: " + getErrorDescription(code, text);
            dispatchState(code);
            // A periodic table keeps polling: the next good load ends the
            // error state.
            if (periodic && countingObservers > 0)
                armReloadTimer();
        }
        if (loaded)
            deliverEvent(loaded, createMessageEvent(reply));
        return;
    }
    errorText = string();
    errorIsUnavailable = false;
    totalCount = reply.get(kTotalCountField, kNoKey);
    statusText = reply.get(kStatusField);
    if (!statusText.empty())
        dispatchState(0);
    if (reply.has(zq::STD_OBJS)) {
        // Records are read where they lie, a new object's too: its factory
        // makes it from the record (through a message only if it must).
        RecordWalker walker(reply, zq::STD_OBJS.key());
        size_t n = walker.count();
        bool individual = n < kBulkBatch;
        bool lastGaveObject = true;
        auto apply = [&](auto const& element, size_t i) {
            unsigned id;
            if (!elementId(element, &id))
                return false;
            ObjectIndex::Place at = objects.find(id);
            bool isNew = at == objects.none();
            Reference<IObject> object = isNew ? nullptr : objects.object(at);
            // An object the load brings again may come with new values.
            if (!isNew) {
                objects.setSeen(at, generation);
                note(mapEvent::kChanged, id, object);
            }
            if (isNew) {
                object = createObject(element, id);
                if (!object)
                    return false;
                addToMap(id, object);
            }
            if (IPacker* packer = object->getPacker()) {
                if constexpr (std::is_same_v<std::decay_t<decltype(element)>, RecordView>)
                    packer->unpackView(element, object.get());
                else
                    packer->unpack(element, object.get());
            }
            placeAfter(object, previousId);
            previousId = id;
            if (individual)
                dispatch(isNew ? mapEvent::kAdded : mapEvent::kChanged, object, id, i + 1 < n);
            return true;
        };
        RecordView view;
        for (size_t i = 0; walker.next(view); ++i)
            // A record in an older flat form is well-formed but not read in
            // place: it goes through a message, as a damaged one does.
            lastGaveObject = view.isOpen() ? apply(view, i) : apply(view.toMessage(), i);
        if (!individual || (n > 0 && !lastGaveObject))
            dispatch(mapEvent::kReloaded, nullptr, kNoKey, false);
    }
    unsigned next = reply.get(zq::STD_GETALLID, kNoKey);
    bool more = reply.has(zq::STD_GETALLID) && next != kNoKey;
    if (more || reply.has(kContinuationField)) {
        message msg;
        putFilterRecords(msg);
        commonFields(msg, loadSelector);
        if (more)
            msg.set(zq::STD_GETALLID, next);
        if (reply.has(kContinuationField))
            msg.set(kContinuationField, reply.getMessageRef(kContinuationField));
        loadContinued = true;
        load =
            send(handler, commands.command(kGetAll), path, msg, &ObjectMap::onLoad, nullptr, nullptr, 0, 0);
    } else {
        vector<IObject*> gone = unconfirmedObjects();
        previousId = kNoKey;
        for (size_t i = 0; i < gone.size(); ++i)
            if (holds(gone[i]))
                takeOut(gone[i], true, i + 1 < gone.size());
        if (periodic && (loadSelector & refreshFlags) == refreshFlags && countingObservers > 0)
            armReloadTimer();
    }
    if (loaded)
        deliverEvent(loaded, createMessageEvent(reply));
}

// --- notifications ----------------------------------------------------------

void ObjectMap::onNotify(IEvent* event)
{
    // Held: applying may run observers that reach the event's message.
    message const msg = static_cast<MessageEvent*>(event)->getMessageRef();
    totalCount = msg.get(kTotalCountField, kNoKey);
    // Elements are read where they lie, without a message each; counting
    // them through the message would take the packed array apart.
    RecordWalker walker(msg, zq::STD_OBJS.key());
    size_t n = msg.has(zq::STD_OBJS) ? walker.count() : 0;
    // Every element the device sent used credit, whether or not it is
    // applied; the top-up gives back exactly what was used, so the device's
    // count and ours never drift apart and the stream never stalls. It goes
    // before the elements are applied: the device sends on while this
    // process takes them in.
    if (n && !tornDown && isSubscribed()) {
        credit = n >= credit ? 0 : credit - unsigned(n);
        if (credit < kCreditLow) {
            message top;
            top.set(kCreditField, kCredit - credit);
            credit = kCredit;
            vector<unsigned> to = keyedPath();
            handler->sendCmd(kCreditCommand, to.data(), top);
        }
    }
    if (errorText.empty()) {
        if (!msg.has(zq::STD_OBJS)) {
            reload(0);
        } else {
            bool bulk = pendingAdds == 0 && n >= kBulkBatch;
            RecordView view;
            while (walker.next(view)) {
                // An element in an older flat form goes through a message.
                if (view.isOpen())
                    applyNotified(view, bulk);
                else
                    applyNotified(view.toMessage(), bulk);
            }
            if (bulk)
                dispatch(mapEvent::kReloaded, nullptr, kNoKey, false);
        }
    }
}

namespace {

inline zq::message const& asMessage(zq::message const& element) { return element; }
inline zq::message asMessage(RecordView const& element) { return element.toMessage(); }

inline unsigned u32Of(zq::message const& element, zq::u32_id id, unsigned def)
{
    return element.get(id, def);
}
inline unsigned u32Of(RecordView const& element, zq::u32_id id, unsigned def)
{
    return element.getU32(id.key(), def);
}
inline bool hasU32(zq::message const& element, zq::u32_id id) { return element.has(id); }
inline bool hasU32(RecordView const& element, zq::u32_id id) { return element.hasU32(id.key()); }

inline void unpackInto(IPacker* packer, zq::message const& element, IObject* object)
{
    packer->unpack(element, object);
}
inline void unpackInto(IPacker* packer, RecordView const& element, IObject* object)
{
    packer->unpackView(element, object);
}

}  // namespace

template <class Element> void ObjectMap::applyNotified(Element const& element, bool bulk)
{
    if (u32Of(element, zq::STD_DEAD, 0) == 0 && requestFilter && !requestFilter->accept(asMessage(element)))
        return;
    unsigned id;
    // Kept for an add in flight, within bounds: a device that keeps sending
    // what cannot be applied must not grow this.
    if (!applyElement(element, bulk) && pendingAdds > 0 && elementId(element, &id) &&
        deferred.size() < kMaxDeferred)
        deferred.push_back(Deferred {id, asMessage(element)});
}

bool ObjectMap::applyNotifiedObject(message const& element, bool bulk) { return applyElement(element, bulk); }

template <class Element> bool ObjectMap::applyElement(Element const& element, bool bulk)
{
    unsigned id;
    bool hasId = elementId(element, &id);
    if (u32Of(element, zq::STD_DEAD, 0) != 0) {
        if (hasId)
            if (IObject* object = findObject(id))
                takeOut(object, !bulk, false);
        return true;
    }
    if (!hasId)
        return true;
    Reference<IObject> object = findObject(id);
    bool isNew = !object;
    if (isNew) {
        object = createObject(element, id);
        if (!object)
            return false;
    } else {
        note(mapEvent::kChanged, id, object);
    }
    if (IPacker* packer = object->getPacker())
        unpackInto(packer, element, object.get());
    bool passes = true;
    for (auto& f : localFilters)
        passes = passes && f->matches(object.get());
    if (isNew) {
        if (!passes) {
            keptNext.erase(object.get());
            return !ordered;
        }
        addToMap(id, object);
        if (!bulk)
            dispatch(mapEvent::kAdded, object, id, false);
    } else if (!passes) {
        takeOut(object, !bulk, false);
        return !ordered;
    } else if (!bulk) {
        dispatch(mapEvent::kChanged, object, id, false);
    }
    // An element without STD_NEXTID only changes the object: it stays put.
    if (ordered && holds(object) && hasU32(element, zq::STD_NEXTID)) {
        unsigned next = u32Of(element, zq::STD_NEXTID, kNoKey);
        if (placeBefore(object, next) && !bulk)
            dispatch(mapEvent::kMoved, object, id, false);
    }
    return true;
}

void ObjectMap::applyDeferred(unsigned id)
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
        applyNotifiedObject(d.element, false);
}

// --- periodic reload and watched objects -------------------------------------

void ObjectMap::startPeriodic()
{
    if (reloadPeriod == 0)
        return;
    if (!periodic)
        periodic = new Relay(this, &ObjectMap::onReloadTimer);
    if (!load)
        reload(selector | refreshFlags);
    else
        armReloadTimer();
}

void ObjectMap::armReloadTimer()
{
    removeTimer(periodic, nullptr);
    addTimer(reloadPeriod, periodic, nullptr, false);
}

void ObjectMap::onReloadTimer(IEvent*)
{
    if (load)
        armReloadTimer();
    else
        reload(selector | refreshFlags);
}

void ObjectMap::setRefresh(unsigned period, unsigned flags)
{
    if (periodic)
        removeTimer(periodic, nullptr);
    selector |= flags;
    reloadPeriod = period;
    refreshFlags = flags;
    if (countingObservers > 0)
        startPeriodic();
}

void ObjectMap::watchObject(IObject* object)
{
    if (Watch* w = watched.get(object)) {
        ++w->count;
        return;
    }
    object->addRef();  // held while watched
    watched.insert(object, Watch {1, false});
    if (watched.size() == 1) {
        objectRefresh = new Relay(this, &ObjectMap::onObjectRefreshTimer);
        onObjectRefreshTimer(nullptr);
    }
}

void ObjectMap::unwatchObject(IObject* object)
{
    Watch* w = watched.get(object);
    if (!w)
        return;
    if (--w->count > 0)
        return;
    watched.erase(object);
    object->release();
    if (watched.empty() && objectRefresh) {
        removeTimer(objectRefresh, nullptr);
        objectRefresh->map = nullptr;
        objectRefresh = nullptr;
    }
}

void ObjectMap::onObjectRefreshTimer(IEvent*)
{
    vector<IObject*> due;
    for (auto& w : watched)
        if (!w.second.inFlight)
            due.push_back(w.first);
    for (IObject* object : due) {
        watched.get(object)->inFlight = true;
        refresh(object, refreshFlags);
    }
    if (objectRefresh)
        addTimer(kObjectRefreshMs, objectRefresh, nullptr, false);
}

// --- look-up ----------------------------------------------------------------

namespace {

// The consumer of a look-up waits in a listener of its own until the reply.
class ConsumerListener : public EventListener {
public:
    explicit ConsumerListener(IObjectConsumer* consumer) : consumer(consumer) {}
    void invoke(IEvent* event) override
    {
        IObjectConsumer* c = consumer;
        consumer = nullptr;
        if (c)
            c->consume(event ? static_cast<ObjectEvent*>(event)->getObject() : nullptr);
    }
    IObjectConsumer* consumer;
};

}  // namespace

void ObjectMap::lookupObject(string const&, unsigned id, IObjectConsumer* consumer)
{
    applyPolicy();
    if (IObject* object = findObject(id)) {
        consumer->consume(object);
        return;
    }
    message msg;
    commonFields(msg, 0);
    msg.set(zq::STD_ID, id);
    Reference<EventListener> waiting = new ConsumerListener(consumer);
    send(handler, commands.command(kGetObject), path, msg, &ObjectMap::onLookup, nullptr, waiting, id,
        kLookupTimeoutMs);
}

void ObjectMap::onLookup(message const& reply, IObject*, EventListener* waiting, unsigned id)
{
    if (isError(reply, nullptr, nullptr) || id == kNoKey) {
        waiting->invoke(nullptr);
        return;
    }
    Reference<IObject> object = findObject(id);
    if (!object) {
        object = createObject(reply, id);
        if (!object) {
            waiting->invoke(nullptr);
            return;
        }
        addToMap(id, object);
    } else {
        note(mapEvent::kChanged, id, object);
    }
    if (IPacker* packer = object->getPacker())
        packer->unpack(reply, object.get());
    deliverEvent(waiting, newObjectEvent(object, false));
    enable(true);
}

// --- filters ----------------------------------------------------------------

void ObjectMap::setFilters(vector<IFilterTest*> const& tests)
{
    vector<Reference<IFilterTest>> locals;
    vector<message> records;
    for (IFilterTest* t : tests) {
        IHardFilterTest* hard = queryInterface<IHardFilterTest>(t, iid::HardFilterTest);
        if (!hard)
            continue;
        locals.push_back(t);
        records.push_back(hard->getFilterMessage());
    }
    bool recordsChanged = !filterRecords.empty() || !records.empty();
    localFilters = locals;
    mutated();
    if (!recordsChanged)
        return;
    bool wasSubscribed = isSubscribed();
    stopFollowing();
    filterRecords = records;
    startFollowing();
    // A device that streams its table sends only what matches now: objects
    // that matched before would stay. A fresh load confirms exactly the
    // matching ones and removes the rest.
    if (wasSubscribed && isSubscribed() && !load)
        reload(0);
}

// --- objects and order -------------------------------------------------------

IObject* ObjectMap::createObject(message const& msg, unsigned id)
{
    IObject* object = factory->create(msg);
    if (!object)
        return nullptr;
    object->setOwner(this);
    object->setID(id);
    if (id == kNoKey) {
        if (IPacker* packer = object->getPacker())
            packer->unpack(templ, object);
    }
    // A notified object is linked where the device says, not at the end and
    // then moved (as in the record's form below).
    if (ordered && msg.has(zq::STD_NEXTID))
        keptNext[object] = msg.get(zq::STD_NEXTID);
    return object;
}

void ObjectMap::trimJournal()
{
    // Readers take the changes at their next paint; one that falls further
    // behind than the map has objects would do better to reload whole.
    uint64_t latest = uint64_t(journalStart) + journalCount;
    uint64_t keepFrom = latest > kJournalMin ? latest - kJournalMin : 0;
    for (auto const& r : readers) {
        uint64_t at = r.second & 0xFFFFFFFFu;
        if (r.second >> 32 == journalEpoch && at >= journalStart && at < keepFrom)
            keepFrom = at;
    }
    uint64_t most = objects.size() < kJournalMin ? kJournalMin : objects.size();
    if (latest - keepFrom > most)
        keepFrom = latest - most;
    // Whole blocks only: a block's changes go together.
    if (keepFrom <= journalStart || journalSkip + (keepFrom - journalStart) < kJournalBlock)
        return;
    unsigned drop = unsigned(keepFrom - journalStart);
    journalSkip += drop;
    journalCount -= drop;
    journalStart += drop;
    unsigned blocks = journalSkip / kJournalBlock;
    for (unsigned i = 0; i < blocks; ++i)
        delete[] journal[i];
    journal.erase(journal.begin(), journal.begin() + blocks);
    journalSkip -= blocks * kJournalBlock;
}

void ObjectMap::readFrom(void const* reader, uint64_t mark)
{
    for (auto& r : readers)
        if (r.first == reader) {
            r.second = mark;
            trimJournal();
            return;
        }
    readers.push_back(std::pair<void const*, uint64_t>(reader, mark));
}

void ObjectMap::forgetReader(void const* reader)
{
    for (size_t i = 0; i < readers.size(); ++i)
        if (readers[i].first == reader) {
            readers.erase(readers.begin() + i);
            trimJournal();
            return;
        }
}

void ObjectMap::note(unsigned kind, unsigned id, IObject* object)
{
    if (journalStart + journalCount >= 0xFFFFFFFFu)
        mutated();
    size_t at = journalSkip + journalCount;
    if (at / kJournalBlock == journal.size()) {
        // A new block only for changes that readers still need.
        trimJournal();
        at = journalSkip + journalCount;
    }
    if (at / kJournalBlock == journal.size())
        journal.push_back(new Noted[kJournalBlock]);
    ASSERT(kind < 8 && (uintptr_t(object) & 7) == 0);
    uintptr_t word = uintptr_t(object) | kind;
    journal[at / kJournalBlock][at % kJournalBlock] =
        Noted {id, {unsigned(word), unsigned(uint64_t(word) >> 32)}};
    ++journalCount;
}

void ObjectMap::clearJournal()
{
    for (Noted* block : journal)
        delete[] block;
    journal.clear();
    journalSkip = journalCount = 0;
}

bool ObjectMap::journalFrom(uint64_t mark, size_t* first) const
{
    uint64_t at = mark & 0xFFFFFFFFu;
    if (mark >> 32 != journalEpoch || at < journalStart || at > journalStart + journalCount)
        return false;
    *first = size_t(at - journalStart);
    return true;
}

bool ObjectMap::changesSince(uint64_t mark, vector<ElementChange>& changes)
{
    size_t first = 0;
    if (!journalFrom(mark, &first))
        return false;
    // Filled by index: push_back would ask the heap for the block's size
    // at every change.
    size_t had = changes.size();
    changes.resize(had + (journalCount - first));
    ElementChange* out = changes.data() + had;
    for (size_t i = first; i < journalCount; ++i) {
        Noted const& n = journalAt(i);
        *out++ = ElementChange {n.kind(), n.id, n.object()};
    }
    return true;
}

bool ObjectMap::countChangesSince(uint64_t mark, ChangeCount& count)
{
    size_t first = 0;
    if (!journalFrom(mark, &first))
        return false;
    count = ChangeCount();
    count.changes = journalCount - first;
    for (size_t i = first; i < journalCount; ++i) {
        unsigned kind = journalAt(i).kind();
        count.added += kind == mapEvent::kAdded;
        count.removed += kind == mapEvent::kRemoved;
    }
    return true;
}

IObject* ObjectMap::createObject(RecordView const& record, unsigned id)
{
    if (id == kNoKey)
        return createObject(record.toMessage(), id);
    IObject* object = factory->createFromRecord(record);
    if (!object)
        return nullptr;
    object->setOwner(this);
    object->setID(id);
    if (ordered && record.hasU32(zq::STD_NEXTID.key()))
        keptNext[object] = record.getU32(zq::STD_NEXTID.key());
    return object;
}

bool ObjectMap::addedSince(uint64_t mark, vector<void*>& added)
{
    vector<ElementChange> changes;
    if (!changesSince(mark, changes))
        return false;
    for (ElementChange const& c : changes) {
        if (c.kind != mapEvent::kAdded || static_cast<void*>(findObject(c.key)) != c.element)
            return false;
        added.push_back(c.element);
    }
    return true;
}

void ObjectMap::getIds(vector<unsigned>& out)
{
    for (ObjectIndex::Item e : objects)
        out.push_back(e.id);
}

IObject* ObjectMap::findObject(unsigned id)
{
    ObjectIndex::Place at = objects.find(id);
    return at == objects.none() ? nullptr : objects.object(at);
}

bool ObjectMap::holds(IObject* object) const
{
    if (!object || !object->hasID())
        return false;
    return const_cast<ObjectMap*>(this)->findObject(object->getID()) == object;
}

IObject* ObjectMap::getOrCreate(unsigned id)
{
    if (IObject* object = findObject(id))
        return object;
    if (id == kNoKey)
        return nullptr;
    Reference<IObject> object = createObject(message(), id);
    if (!object)
        return nullptr;
    addToMap(id, object);
    dispatch(mapEvent::kAdded, object, id, false);
    return object;
}

void ObjectMap::addToMap(unsigned id, IObject* object)
{
    bool inserted = false;
    ObjectIndex::Place at = objects.insert(id, object, generation, &inserted);
    if (!inserted) {
        IObject* old = objects.object(at);
        if (old != object) {
            ++dropCount;
            note(mapEvent::kRemoved, id, old);
            note(mapEvent::kAdded, id, object);
        }
        objects.setObject(at, object);
        return;
    }
    note(mapEvent::kAdded, id, object);
    if (ordered) {
        objects.setSlot(at, takeLinks());
        unsigned before = kNoKey;
        if (unsigned* kept = keptNext.get(object)) {
            before = *kept;
            keptNext.erase(object);
        }
        before = before != id && objects.contains(before) ? before : kNoKey;
        link(id, before);
        // Every object from there on moves down one place.
        if (before != kNoKey)
            note(mapEvent::kMoved, id, object);
    }
}

void ObjectMap::removeFromMap(unsigned id, IObject* object)
{
    ObjectIndex::Place at = objects.find(id);
    if (at == objects.none() || (object && objects.object(at) != object))
        return;
    note(mapEvent::kRemoved, id, objects.object(at));
    if (ordered) {
        unlink(id);
        giveLinks(objects.slot(at));
    }
    objects.erase(at);
    ++dropCount;
}

unsigned ObjectMap::takeLinks()
{
    if (freeLinks == kNoKey) {
        links.push_back(Links());
        return unsigned(links.size() - 1);
    }
    unsigned slot = freeLinks;
    freeLinks = links[slot].next;
    links[slot] = Links();
    return slot;
}

void ObjectMap::giveLinks(unsigned slot)
{
    links[slot].next = freeLinks;
    freeLinks = slot;
}

void ObjectMap::clearLinks()
{
    links.clear();
    freeLinks = kNoKey;
    head = tail = kNoKey;
}

void ObjectMap::link(unsigned id, unsigned beforeId)
{
    Links* e = &linksOf(id);
    ObjectIndex::Place before = beforeId == kNoKey ? objects.none() : objects.find(beforeId);
    Links* b = before != objects.none() ? &linksAt(before) : nullptr;
    if (!b) {
        e->prev = tail;
        e->next = kNoKey;
        if (tail != kNoKey)
            linksOf(tail).next = id;
        else
            head = id;
        tail = id;
    } else {
        e->next = beforeId;
        e->prev = b->prev;
        if (b->prev != kNoKey)
            linksOf(b->prev).next = id;
        else
            head = id;
        b->prev = id;
    }
    orderChanged();
}

void ObjectMap::unlink(unsigned id)
{
    Links* e = &linksOf(id);
    if (e->prev != kNoKey)
        linksOf(e->prev).next = e->next;
    else
        head = e->next;
    if (e->next != kNoKey)
        linksOf(e->next).prev = e->prev;
    else
        tail = e->prev;
    e->prev = e->next = kNoKey;
    orderChanged();
}

bool ObjectMap::placeBefore(IObject* object, unsigned next)
{
    if (!ordered || !holds(object))
        return false;
    return moveBefore(object->getID(), objects.contains(next) ? next : kNoKey);
}

bool ObjectMap::placeAfter(IObject* object, unsigned previous)
{
    if (!ordered || !holds(object) || previous == object->getID())
        return false;
    ObjectIndex::Place p = objects.find(previous);
    return moveBefore(object->getID(), p != objects.none() ? linksAt(p).next : head);
}

bool ObjectMap::moveBefore(unsigned id, unsigned next)
{
    // An object named as its own successor is a device fault: it stays put.
    ObjectIndex::Place at = objects.find(id);
    if (next == id || linksAt(at).next == next)
        return false;
    note(mapEvent::kMoved, id, objects.object(at));
    unlink(id);
    link(id, next);
    return true;
}

unsigned ObjectMap::nextId(IObject* object)
{
    if (!holds(object))
        return kNoKey;
    if (ordered)
        return linksOf(object->getID()).next;
    ObjectIndex::Place at = objects.upperBound(object->getID());
    return at == objects.none() ? kNoKey : objects.id(at);
}

unsigned ObjectMap::position(IObject* object)
{
    if (!ordered || !holds(object))
        return kNoKey;
    if (!indexesValid) {
        unsigned index = 0;
        for (unsigned id = head; id != kNoKey;) {
            Links& e = linksOf(id);
            e.index = index++;
            id = e.next;
        }
        indexesValid = true;
    }
    return linksOf(object->getID()).index;
}

void ObjectMap::getOrderedIds(vector<unsigned>& out)
{
    if (!ordered) {
        getIds(out);
        return;
    }
    for (unsigned id = head; id != kNoKey; id = linksOf(id).next)
        out.push_back(id);
}

void ObjectMap::insertObject(unsigned id, IObject* object)
{
    Reference<IObject> held(object);
    if (!object->hasID()) {
        object->setID(id);
        addToMap(id, object);
    }
    dispatch(mapEvent::kAdded, object, object->getID(), false);
}

void ObjectMap::insertObjects(vector<std::pair<unsigned, IObject*>>& list)
{
    for (auto& p : list)
        if (!p.second->hasID()) {
            p.second->setID(p.first);
            addToMap(p.first, p.second);
        }
    dispatch(mapEvent::kReloaded, nullptr, kNoKey, false);
}

void ObjectMap::clear()
{
    vector<Reference<IObject>> gone;
    for (ObjectIndex::Item e : objects)
        gone.push_back(e.object);
    objects.clear();
    clearLinks();
    ++dropCount;
    mutated();
    orderChanged();
    for (auto& o : gone)
        o->setID(kNoKey);
    dispatch(mapEvent::kReloaded, nullptr, kNoKey, false);
}

string ObjectMap::makeName(string const& prefix)
{
    set<unsigned> taken;
    for (ObjectIndex::Item e : objects) {
        string name = e.object->toString();
        if (name.size() >= prefix.size() && string(name, 0, prefix.size()) == prefix) {
            char const* rest = name.c_str() + prefix.size();
            unsigned value = 0;
            // atoi's reading, bounded: digits only, saturating.
            while (*rest >= '0' && *rest <= '9' && value < 100000000)
                value = value * 10 + unsigned(*rest++ - '0');
            if (value)
                taken.insert(value);
        }
    }
    unsigned n = 1;
    while (taken.contains(n))
        ++n;
    char buffer[16];
    unsigned len = 0;
    char digits[16];
    for (unsigned v = n; v; v /= 10)
        digits[len++] = char('0' + v % 10);
    for (unsigned i = 0; i < len; ++i)
        buffer[i] = digits[len - 1 - i];
    return prefix + string(buffer, len);
}

bool ObjectMap::lookupName(unsigned id, string* name)
{
    IObject* object = findObject(id);
    if (!object)
        return false;
    if (name)
        *name = object->toString();
    return true;
}

string ObjectMap::getName(unsigned id)
{
    IObject* object = findObject(id);
    return object ? object->getAlias() : string();
}

unsigned ObjectMap::getAttrs(unsigned id)
{
    IObject* object = findObject(id);
    return object ? object->getAttrs() : 0;
}

string ObjectMap::getErrorText(bool* isUnavailableText)
{
    if (isUnavailableText)
        *isUnavailableText = errorIsUnavailable;
    return errorText;
}

void ObjectMap::clearView()
{
    viewValue = 0;
    unavailableText = string();
    reload(0);
}

void ObjectMap::setKey(unsigned field, unsigned value)
{
    keyValue = value;
    if (field == kNoKey) {
        addressKey = value;
        registerAs(getTypeKey());
    } else
        requestFilter = new FieldMatchFilter(field, value);
}

void ObjectMap::getRowStyle(IObject* object, RowStyle& style)
{
    object->getFlags(style.flags);
    style.icon = object->getIcon();
    style.color = object->getColor();
    style.enabled = packerBool(object, packerId::kEnabled, true);
}

string ObjectMap::getComment(IObject* object)
{
    string comment;
    packerValue(object, packerId::kComment, &comment);
    return comment;
}

void ObjectMap::getExtraLines(IObject* object, vector<string>& out)
{
    vector<string> lines;
    if (!packerValue(object, packerId::kExtraLines, &lines))
        return;
    for (string const& line : lines)
        if (!line.empty())
            out.push_back(line);
}

// --- editing ----------------------------------------------------------------
