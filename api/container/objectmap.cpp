// The object map: its observers, objects and look-ups, and the wiring of
// its units.
#include "api/container/objectmap_private.h"
#include "api/object/registry.h"

#include "core/convert/filter.h"
#include "core/fatal.h"
#include "core/settingsfile.h"
#include "core/stream.h"
#include "core/timer.h"
#include "core/provider.h"

using namespace objmap;

namespace {

// The field-match filter of setKey.
class FieldMatchFilter : public IRequestFilter {
public:
    FieldMatchFilter(unsigned field, unsigned value) : field(field), value(value) {}
    void decorate(message& msg) override { msg.set(zq::u32_id(field), value); }
    // An element without the field reads as kNoKey and so fails the match, unless kNoKey itself is
    // the value asked for.
    bool accept(message const& element) override { return element.get(zq::u32_id(field), kNoKey) == value; }

private:
    unsigned field;
    unsigned value;
};

}  // namespace

ObjectMapEvent::ObjectMapEvent(IGenericMap* map, unsigned kind, unsigned id, bool moreFollows)
    : map(map), kind(kind), id(id), moreFollows(moreFollows)
{
    // The event counts its map, so a listener that keeps the event can still use getMap() after
    // other holders have let the map go.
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
      ordered(ordered),
      objects(ordered),
      policies(static_cast<IObjectMap*>(this), requests, editable, ordered, movable, writePolicy),
      requests(static_cast<IObjectMap*>(this), path, policies.getCommands()),
      feed(*this, objects, journal, order, requests, policies, editor, ordered),
      editor(*this, order, requests, policies, feed, ordered)
{
    // The relay is kept in a member because teardown() has to cut it.
    feedPolicies = requests.relay(&feed, &MapFeed::onPolicies);
    policies.addListener(feedPolicies);
    // The key is built from the path and address key that requests holds, so registration waits
    // until the units exist.
    registerAs(getTypeKey());
}

// Moves the map from its present key to the given one; an empty key only takes it out, which is
// how teardown() uses it. The same key again changes nothing.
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
        objectMapRegistry().add(static_cast<IObjectMap*>(this), requests.getPath(), requests.getAddressKey());
}

ObjectMap::~ObjectMap() { teardown(); }

// Runs once, on request or from the destructor. Work that could still reach the map is stopped
// first, then the objects and their order go, and the listeners last.
void ObjectMap::teardown()
{
    if (tornDown)
        return;
    // Set before anything else, so that a call coming back in from a step below returns at once.
    tornDown = true;
    Reference<IBase> keep = keepAlive<IBase>(static_cast<IObjectMap*>(this));
    registerAs(string());
    feed.teardown();
    feedPolicies->cut();
    requests.cancelAll();
    feed.forget();
    editor.forget();
    requests.close();
    // Others may hold these objects beyond the life of the map, so they lose their ids here, while
    // the index still counts them. An object that has since passed to another owner keeps its id.
    for (ObjectIndex::Item e : objects)
        if (e.object->getOwner() == this)
            e.object->setID(kNoKey);
    objects.clear();
    order.clear();
    ++dropCount;
    journal.mutated();
    observers.clear();
    stateListeners.clear();
    policies.forget();
    order.forgetAllNext();
}

// The result travels as a bare void pointer, so each case must convert to the exact interface
// asked for; the address of another base would be used as the wrong type.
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
    case iid::ObjectMapClass:
        return this;
    default:
        return nullptr;
    }
}

string ObjectMap::getTypeKey()
{
    vector<unsigned> hops;
    unsigned const* path = requests.getPath();
    for (unsigned i = 0; path && path[i] != kPathEnd; ++i)
        hops.push_back(path[i]);
    // Maps of one path told apart by their address key (one per parent
    // object) need keys of their own, or every look-up reaches the first.
    unsigned addressKey = requests.getAddressKey();
    if (addressKey != kNoKey) {
        // The address key goes in as two 16-bit halves, low half first: path 5, 7 with address key
        // 0x00020003 gives 5, 7, 3, 2.
        hops.push_back(addressKey & 0xFFFF);
        hops.push_back(addressKey >> 16);
    }
    return packArray16(hops);
}

// --- observers --------------------------------------------------------------

void ObjectMap::addObserverEntry(IObject* filter, EventListener* listener, bool counting)
{
    // Read before the new entry goes in, since the feed is told whether this observer found the
    // list empty.
    bool first = observers.empty();
    observers.push_back(Observer {listener, filter, false, counting});
    feed.observerAdded(filter, counting, first);
}

constexpr AssertPoint kObserverMissing {"api/container", 1358};

// An entry is known by its listener and filter together, so one listener can watch several objects
// and give them up one at a time. Entries already marked removed are passed over.
void ObjectMap::removeObserverEntry(IObject* filter, EventListener* listener, bool counting)
{
    unsigned i = 0;
    for (; i < observers.size(); ++i)
        if (!observers[i].removed && observers[i].listener.get() == listener &&
            observers[i].filter.get() == filter)
            break;
    if (i == observers.size()) {
        // Removing an observer that was never added is the caller's fault.
        assertFailed(kObserverMissing);
    }
    // A running dispatch walks this list by index, so erasing now would shift entries under it.
    // The entry is only marked, and the outermost dispatch() erases it when it ends.
    if (dispatchDepth == 0)
        observers.erase(observers.begin() + i);
    else
        observers[i].removed = true;
    bool anyLeft = false;
    for (auto const& o : observers)
        anyLeft = anyLeft || !o.removed;
    feed.observerRemoved(filter, counting, !anyLeft);
}

// Tells the observers of one event. Listeners may add or remove observers, start another dispatch
// or drop the object, so the map and the object are held and the list keeps its positions until
// the outermost call is done.
void ObjectMap::dispatch(unsigned kind, IObject* object, unsigned id, bool moreFollows)
{
    Reference<IBase> keep = keepAlive<IBase>(static_cast<IObjectMap*>(this));
    Reference<IObject> held(object);
    Reference<IEvent> event = new ObjectMapEvent(this, kind, id, moreFollows);
    // Removals and moves were noted where they were made.
    if (kind == mapEvent::kChanged)
        journal.note(kind, id, object);
    ++dispatchDepth;
    // The length is fixed beforehand: an observer added by a listener lands at the end and first
    // hears the next event.
    size_t n = observers.size();
    for (size_t i = 0; i < n && i < observers.size(); ++i) {
        if (observers[i].removed)
            continue;
        IObject* f = observers[i].filter.get();
        // An observer with a filter hears about its own object alone, and not about reloads or
        // state changes, which concern the whole map.
        if (f && (f != object || kind == mapEvent::kReloaded || kind == mapEvent::kStateChanged))
            continue;
        // A counted copy, because the listener may add observers and so move the list's storage
        // while it is still running.
        Reference<EventListener> l = observers[i].listener;
        l->invoke(event);
    }
    // Nested dispatches leave the marks alone, as an outer loop still relies on its indices. Going
    // backwards, an erasure shifts only entries already looked at.
    if (--dispatchDepth == 0) {
        for (size_t i = observers.size(); i-- > 0;)
            if (observers[i].removed)
                observers.erase(observers.begin() + i);
    }
}

// Observers get the state event first, then the state listeners, and last a reload event makes
// unfiltered observers read the rows afresh under the new state.
void ObjectMap::dispatchState(unsigned code)
{
    dispatch(mapEvent::kStateChanged, nullptr, code, false);
    Reference<IEvent> event = new ObjectMapEvent(this, mapEvent::kStateChanged, code, false);
    // The loop runs over a copy, so a listener can remove itself through removeStateListener()
    // without disturbing it.
    vector<Reference<EventListener>> listeners = stateListeners;
    for (auto& l : listeners)
        l->invoke(event);
    dispatch(mapEvent::kReloaded, nullptr, kNoKey, false);
}

constexpr AssertPoint kStateListenerMissing {"api/container", 1372};

// Takes out one entry per call, the first that matches, so a listener added twice has to be
// removed twice.
void ObjectMap::removeStateListener(EventListener* listener)
{
    for (size_t i = 0; i < stateListeners.size(); ++i)
        if (stateListeners[i].get() == listener) {
            stateListeners.erase(stateListeners.begin() + i);
            return;
        }
    assertFailed(kStateListenerMissing);
}

// --- look-up ----------------------------------------------------------------

namespace {

// The consumer of a look-up waits in a listener of its own until the reply.
class ConsumerListener : public EventListener {
public:
    // The consumer is kept as a plain pointer, uncounted, so it must live until the reply comes.
    explicit ConsumerListener(IObjectConsumer* consumer) : consumer(consumer) {}
    void invoke(IEvent* event) override
    {
        IObjectConsumer* c = consumer;
        // Cleared before the call, so the consumer is answered at most once even if the listener
        // is invoked again.
        consumer = nullptr;
        if (c)
            c->consume(event ? static_cast<ObjectEvent*>(event)->getObject() : nullptr);
    }
    IObjectConsumer* consumer;
};

}  // namespace

// An object already held is handed over before this returns; otherwise the device is asked and
// onLookup() answers later. The result is true either way, so it does not tell whether the object
// exists.
bool ObjectMap::lookup(string const&, unsigned id, IObjectConsumer* consumer)
{
    policies.applyLogin();
    if (IObject* object = findObject(id)) {
        consumer->consume(object);
        return true;
    }
    message msg;
    requests.commonFields(msg, 0);
    msg.set(zq::STD_ID, id);
    Reference<EventListener> waiting = new ConsumerListener(consumer);
    requests.request(kGetObject, msg, this, &ObjectMap::onLookup, nullptr, waiting, id, kLookupTimeoutMs);
    return true;
}

void ObjectMap::onLookup(MapReply const& r)
{
    message const& reply = r.msg;
    EventListener* waiting = r.listener;
    unsigned id = r.argument;
    // A failed look-up still answers the consumer, with a null object, so it is not left waiting.
    if (isError(reply, nullptr, nullptr) || id == kNoKey) {
        waiting->invoke(nullptr);
        return;
    }
    // Looked for again, because the object may have entered the map by another way while the
    // request was under way.
    Reference<IObject> object = findObject(id);
    if (!object) {
        object = createObject(reply, id);
        if (!object) {
            waiting->invoke(nullptr);
            return;
        }
        addToMap(id, object);
    } else {
        // Noted by hand, since this path does not go through dispatch(), which otherwise notes
        // changes. The map's observers get no event from here either.
        journal.note(mapEvent::kChanged, id, object);
    }
    if (IPacker* packer = object->getPacker())
        packer->unpack(reply, object.get());
    deliverEvent(waiting, newObjectEvent(object, false));
    // Starts the feed even without observers, so that the object just fetched is followed from now
    // on.
    enable(true);
}

void ObjectMap::enable(bool start)
{
    policies.applyLogin();
    feed.enable(start || !observers.empty());
}

// --- objects and order -------------------------------------------------------

IObject* ObjectMap::createObject(message const& msg, unsigned id)
{
    IObject* object = factory->create(msg);
    if (!object)
        return nullptr;
    object->setOwner(this);
    object->setID(id);
    // No id means an object that the device does not know yet; it starts from the template's
    // values instead of blank ones.
    if (id == kNoKey) {
        if (IPacker* packer = object->getPacker())
            packer->unpack(policies.newObjectTemplate(), object);
    }
    // A notified object is linked where the device says, not at the end and
    // then moved (as in the record's form below).
    if (ordered && msg.has(zq::STD_NEXTID))
        order.keepNext(object, msg.get(zq::STD_NEXTID));
    return object;
}

IObject* ObjectMap::createObject(RecordView const& record, unsigned id)
{
    // An object without an id needs the template values, which the message form fills in.
    if (id == kNoKey)
        return createObject(record.toMessage(), id);
    IObject* object = factory->createFromRecord(record);
    if (!object)
        return nullptr;
    object->setOwner(this);
    object->setID(id);
    // The kept id is used up by addToMap(), which takes it to find the object's place in the
    // order.
    if (ordered && record.hasU32(zq::STD_NEXTID.key()))
        order.keepNext(object, record.getU32(zq::STD_NEXTID.key()));
    return object;
}

// Succeeds only if each change since mark is an addition and its object still stands under that
// id; a caller can then append rows instead of reading all of them again. On false, added may
// already hold some elements and must be ignored.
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

// Having an id is not enough: the object may belong to another map, or another object may have
// taken its id here. The pointer found under the id must be the same one.
bool ObjectMap::holds(IObject* object)
{
    return object && object->hasID() && findObject(object->getID()) == object;
}

IObject* ObjectMap::getOrCreate(unsigned id)
{
    if (IObject* object = findObject(id))
        return object;
    if (id == kNoKey)
        return nullptr;
    // Made from an empty message, so it carries nothing from the device but its id. The reference
    // keeps the new object, whose count starts at 0, alive until the map counts it.
    Reference<IObject> object = createObject(message(), id);
    if (!object)
        return nullptr;
    addToMap(id, object);
    dispatch(mapEvent::kAdded, object, id, false);
    return object;
}

// Puts the object under id, or in place of the one already there, which leaves the order as it
// was. It only notes this in the journal; telling the observers is up to the caller.
void ObjectMap::addToMap(unsigned id, IObject* object)
{
    bool inserted = false;
    ObjectIndex::Place at = objects.insert(id, object, feed.generation(), &inserted);
    if (!inserted) {
        IObject* old = objects.object(at);
        // A replacement is noted as a removal and an addition, before setObject() releases the old
        // object. Putting the same object in again leaves no note.
        if (old != object) {
            ++dropCount;
            journal.note(mapEvent::kRemoved, id, old);
            journal.note(mapEvent::kAdded, id, object);
        }
        objects.setObject(at, object);
        return;
    }
    journal.note(mapEvent::kAdded, id, object);
    if (ordered) {
        unsigned before = order.takeNext(object);
        // A next id that is the object itself or is not held cannot serve as a neighbour, so the
        // object goes to the end. With 4 and 9 held, object 7 with next 9 goes in before 9; with
        // next 12 it goes last.
        before = before != id && objects.contains(before) ? before : kNoKey;
        order.enter(at, id, before);
        // Every object from there on moves down one place.
        if (before != kNoKey)
            journal.note(mapEvent::kMoved, id, object);
    }
}

void ObjectMap::removeFromMap(unsigned id, IObject* object)
{
    ObjectIndex::Place at = objects.find(id);
    // With an object given, the id is freed only if that very object holds it, so a replaced
    // object cannot take out its successor. Null takes out whichever is there.
    if (at == objects.none() || (object && objects.object(at) != object))
        return;
    // The note and the unlinking come before the erasure, which releases the object and makes the
    // place invalid.
    journal.note(mapEvent::kRemoved, id, objects.object(at));
    if (ordered)
        order.leave(at, id);
    objects.erase(at);
    ++dropCount;
}

void ObjectMap::takeOut(IObject* object, bool tell, bool moreFollows)
{
    Reference<IObject> held(object);
    unsigned id = object->getID();
    removeFromMap(id, object);
    if (tell)
        dispatch(mapEvent::kRemoved, object, id, moreFollows);
    // Cleared only after the dispatch, so observers can still read the id from the object although
    // the map no longer finds it.
    object->setID(kNoKey);
}

bool ObjectMap::placeBefore(IObject* object, unsigned next)
{
    if (!ordered || !holds(object))
        return false;
    return moveBefore(object->getID(), objects.contains(next) ? next : kNoKey);
}

// Moves the object in front of whatever follows previous: in the order 3, 8, 5, placing 5 after 3
// means moving it before 8. A previous that is not held sends it to the front.
bool ObjectMap::placeAfter(IObject* object, unsigned previous)
{
    if (!ordered || !holds(object) || previous == object->getID())
        return false;
    ObjectIndex::Place p = objects.find(previous);
    return moveBefore(object->getID(), p != objects.none() ? order.nextAt(p) : order.first());
}

// The id must be in the map, as its place is used unchecked. Nothing is noted when the order
// reports no move, and observers are not told from here.
bool ObjectMap::moveBefore(unsigned id, unsigned next)
{
    ObjectIndex::Place at = objects.find(id);
    if (!order.moveBefore(at, id, next))
        return false;
    journal.note(mapEvent::kMoved, id, objects.object(at));
    return true;
}

unsigned ObjectMap::nextId(IObject* object)
{
    if (!holds(object))
        return kNoKey;
    if (ordered)
        return order.next(object->getID());
    ObjectIndex::Place at = objects.upperBound(object->getID());
    return at == objects.none() ? kNoKey : objects.id(at);
}

unsigned ObjectMap::position(IObject* object)
{
    if (!ordered || !holds(object))
        return kNoKey;
    return order.position(object->getID());
}

void ObjectMap::getOrderedIds(vector<unsigned>& out)
{
    if (!ordered) {
        getIds(out);
        return;
    }
    order.appendIds(out);
}

void ObjectMap::insertObject(unsigned id, IObject* object)
{
    Reference<IObject> held(object);
    // An object that already has an id is taken as being in place and is only announced, under its
    // own id and not the one passed in.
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
    // One reload event stands for the whole list, so observers are not called once per object.
    dispatch(mapEvent::kReloaded, nullptr, kNoKey, false);
}

// Drops objects from the front of the order, or those with the lowest ids in an unordered map.
// With 130 objects and a limit of 100, the first 30 go. Nothing is announced if the map is within
// the limit.
void ObjectMap::keepLast(unsigned limit)
{
    vector<unsigned> ids;
    getOrderedIds(ids);
    if (ids.size() <= limit)
        return;
    unsigned excess = static_cast<unsigned>(ids.size()) - limit;
    for (unsigned i = 0; i < excess; ++i) {
        // The reference carries the object past removeFromMap(), which may release the last other
        // count, to the setID() below.
        Reference<IObject> object = findObject(ids[i]);
        if (!object)
            continue;
        removeFromMap(ids[i], object);
        object->setID(kNoKey);
    }
    dispatch(mapEvent::kReloaded, nullptr, kNoKey, false);
}

void ObjectMap::clear()
{
    // Holds the objects while the index lets go of them, so that their ids can be reset once the
    // map is empty.
    vector<Reference<IObject>> gone;
    for (ObjectIndex::Item e : objects)
        gone.push_back(e.object);
    objects.clear();
    order.clear();
    ++dropCount;
    journal.mutated();
    for (auto& o : gone)
        o->setID(kNoKey);
    dispatch(mapEvent::kReloaded, nullptr, kNoKey, false);
}

string ObjectMap::makeName(string const& prefix)
{
    set<unsigned> taken;
    for (ObjectIndex::Item e : objects) {
        string name = e.object->toString();
        // With prefix "Host", the names Host1, Host02 and Host4x take 1, 2 and 4, so the result is
        // Host3. A bare "Host" reads as 0 and takes no number.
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
    // Sixteen characters are enough, as a 32-bit number has at most ten digits. They come out
    // lowest first and are turned round below.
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
    // A null name is allowed, for callers that only ask whether the id is held.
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

void ObjectMap::setKey(unsigned field, unsigned value)
{
    keyValue = value;
    // The address key is part of the registration key, so the map must be registered anew or
    // look-ups would still reach it under the old one. A field filter is not part of that key.
    if (field == kNoKey) {
        requests.setAddressKey(value);
        registerAs(getTypeKey());
    } else
        requests.setFilter(new FieldMatchFilter(field, value));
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
    // Empty lines are dropped, so the caller gets no blank rows.
    for (string const& line : lines)
        if (!line.empty())
            out.push_back(line);
}

void ObjectMap::store(IObject* object, EventListener* listener)
{
    // Dynamic objects are not sent to the device, and the listener is not called for them.
    if (packerBool(object, packerId::kDynamic, false))
        return;
    editor.setObject(object, listener);
}

// For an object altered in place: dispatch() both notes the change and tells the observers.
void ObjectMap::changed(IObject* object)
{
    if (object)
        dispatch(mapEvent::kChanged, object, object->getID(), false);
}
