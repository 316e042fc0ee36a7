// Iterators and enumerations over maps, the function-based object factory
// and the map factories.
#include "api/container/objectmap_private.h"

using namespace objmap;

// --- iteration and enumerations -------------------------------------------------

namespace {

// Walks a snapshot of ids and answers the objects that still exist.
class MapIterator : public IElementIterator {
public:
    MapIterator(IGenericMap* map, vector<unsigned>&& ids)
        : map(map), ids(static_cast<vector<unsigned>&&>(ids))
    {
    }
    void* next() override
    {
        // The position moves on before the object is tested, so an id that no longer names one is
        // skipped and not tried again.
        while (at < ids.size())
            if (IObject* object = map->getObject(ids[at++]))
                return object;
        return nullptr;
    }
    void reset() override { at = 0; }

private:
    Reference<IGenericMap> map;
    vector<unsigned> ids;
    size_t at = 0;
};

// Walks a snapshot of an object map's objects, in its order. While the map
// has taken none out, each is still there and the map's own; after that an
// object is answered only if its id still names it, as MapIterator does.
class ObjectMapIterator : public IElementIterator {
public:
    // Both pointers name the same map: kept holds the reference, while map gives access to
    // getDropCount(). The stamp is taken before the snapshot is filled.
    explicit ObjectMapIterator(ObjectMap* map)
        : map(map), kept(static_cast<IObjectMap*>(map)), stamp(map->getDropCount())
    {
    }
    vector<std::pair<unsigned, IObject*>>& entries() { return snapshot; }
    void* next() override
    {
        while (at < snapshot.size()) {
            std::pair<unsigned, IObject*> const& e = snapshot[at++];
            // The snapshot holds no references, so its pointers may be used only while nothing has
            // been dropped. Take entries 5, 7 and 9, with 7 dropped after 5 was answered: the
            // counts now differ, 7 is looked up and skipped, and 9 is answered through the map.
            // The stamp is not renewed, so later steps keep looking up by id.
            if (map->getDropCount() == stamp)
                return e.second;
            if (IObject* object = kept->getObject(e.first))
                return object;
        }
        return nullptr;
    }
    void reset() override { at = 0; }

private:
    ObjectMap* map;
    Reference<IObjectMap> kept;
    unsigned stamp;
    vector<std::pair<unsigned, IObject*>> snapshot;
    size_t at = 0;
};

// The objects of a map that pass a predicate; its notifier follows the map
// only while it has listeners of its own.
class PredicateEnum : public IEnum, public INotifier {
public:
    PredicateEnum(IObjectMap* map, Predicate* predicate) : map(map), predicate(predicate) {}
    ~PredicateEnum() override
    {
        // The relay calls a method of this enumeration, so it must leave the map's notifier before
        // the enumeration is gone.
        if (relay)
            map->getEnum()->getNotifier()->removeListener(relay);
    }
    void getValues(vector<unsigned>& out) override
    {
        // The ids go into a list of their own first, so that out receives just those that pass and
        // keeps what it already held.
        vector<unsigned> ids;
        map->getIds(ids);
        for (unsigned id : ids)
            if (passes(id))
                out.push_back(id);
    }
    bool lookup(unsigned id, string* name) override { return passes(id) && map->getEnum()->lookup(id, name); }
    string getSecondaryText(unsigned id) override
    {
        return passes(id) ? map->getEnum()->getSecondaryText(id) : string();
    }
    int getStyle(unsigned id) override { return passes(id) ? map->getEnum()->getStyle(id) : 0; }
    INotifier* getNotifier() override { return this; }
    void* cast(unsigned id) override
    {
        if (id == iid::ChangeSource)
            return static_cast<INotifier*>(this);
        return IEnum::cast(id);
    }
    void addListener(EventListener* listener) override
    {
        // Tested before the new listener is added: the first one connects the relay to the map,
        // later ones share it.
        if (listeners.empty()) {
            relay = newMemberListener(this, &PredicateEnum::onMapEvent);
            map->getEnum()->getNotifier()->addListener(relay);
        }
        listeners.addListener(listener);
    }
    void removeListener(EventListener* listener) override
    {
        listeners.removeListener(listener);
        // When the last listener goes the relay is taken off the map. The check on relay covers a
        // removal when nothing was ever connected.
        if (listeners.empty() && relay) {
            map->getEnum()->getNotifier()->removeListener(relay);
            relay = nullptr;
        }
    }

private:
    bool passes(unsigned id)
    {
        // The object is looked up and tested on each call, so the answer follows its present
        // state; an id the map doesn't hold fails.
        IObject* object = map->findObject(id);
        return object && predicate->test(object);
    }
    void onMapEvent(IEvent* event)
    {
        ObjectMapEvent* e = static_cast<ObjectMapEvent*>(event);
        unsigned kind = e->getKind();
        // These kinds are passed on only if the object meets the predicate now. Other kinds up to
        // kStateChanged go on untested, and those above it are dropped.
        if (kind == mapEvent::kAdded || kind == mapEvent::kChanged || kind == mapEvent::kMoved) {
            if (!passes(e->getId()))
                return;
        } else if (kind > mapEvent::kStateChanged) {
            return;
        }
        listeners.notify(event);
    }

    Reference<IObjectMap> map;
    // A bare pointer with no reference, so the predicate must outlive this enumeration.
    Predicate* predicate;
    Notifier listeners;
    Reference<EventListener> relay;
};

// Makes objects with a creator function, or per value of a type field.
class FunctionFactory : public IObjectFactory {
public:
    FunctionFactory(Creator creator, unsigned typeField) : creator(creator), typeField(typeField) {}
    void setCreator(Creator c) override { creator = c; }
    IPacker* getPacker() override
    {
        // The packer comes from a sample object made from an empty message, and is then kept. If
        // the creator returns nothing or the sample has no packer, the next call tries again.
        if (!packer) {
            Reference<IObject> sample = create(message());
            if (sample)
                packer = sample->getPacker();
        }
        return packer;
    }
    IObject* create(message const& msg) override
    {
        // The general creator stands in when there is no type field or its value matches no type.
        // If a value was added twice, the first entry wins.
        Creator use = creator;
        if (typeField != kNoKey) {
            unsigned value = msg.get(zq::u32_id(typeField), kNoKey);
            for (Type const& t : types)
                if (t.value == value) {
                    use = t.creator;
                    break;
                }
        }
        if (!use)
            return nullptr;
        IObject* object = static_cast<IObject*>(use(msg));
        // Whatever id the creator gave is cleared, so the object leaves the factory without one
        // and a map's setObject treats it as new.
        if (object)
            object->setID(kNoKey);
        return object;
    }
    IObject* createOfType(unsigned type) override
    {
        // The type is passed through a message, so the creator is chosen by the same search as for
        // a received one. Without a type field the type has no effect.
        message msg;
        if (typeField != kNoKey)
            msg.set(zq::u32_id(typeField), type);
        return create(msg);
    }
    void getTypes(vector<std::pair<string, unsigned>>& out) override
    {
        // A type that is not listed can still be created; it is just not offered here.
        for (Type const& t : types)
            if (t.listed)
                out.push_back({t.name, t.value});
    }
    void addType(unsigned value, string const& name, Creator c, bool listed) override
    {
        types.push_back(Type {value, name, c, listed});
    }

private:
    struct Type {
        unsigned value;
        string name;
        Creator creator;
        bool listed;
    };
    Creator creator;
    unsigned typeField;
    vector<Type> types;
    Reference<IPacker> packer;
};

}  // namespace

// By default a record is turned into a message, so a factory that only implements create() can
// serve both.
IObject* IObjectFactory::createFromRecord(RecordView const& record) { return create(record.toMessage()); }

IElementIterator* ObjectMap::createIterator()
{
    ObjectMapIterator* it = new ObjectMapIterator(this);
    vector<std::pair<unsigned, IObject*>>& out = it->entries();
    out.reserve(objects.size());
    if (ordered) {
        // Every id in the order must also be in the index, since the place found is used without a
        // check. order.nextAt takes that place directly, which saves a second look-up for the next
        // id.
        for (unsigned id = order.first(); id != kNoKey;) {
            ObjectIndex::Place at = objects.find(id);
            out.push_back(std::pair<unsigned, IObject*>(id, objects.object(at)));
            id = order.nextAt(at);
        }
    } else {
        // Without an order of its own the map is walked as the index stores it, by id.
        for (ObjectIndex::Item e : objects)
            out.push_back(std::pair<unsigned, IObject*>(e.id, e.object));
    }
    return it;
}

IEnum* ObjectMap::createEnum(Predicate* predicate) { return new PredicateEnum(this, predicate); }

IElementIterator* createIdIterator(IGenericMap* map, vector<unsigned>&& ids)
{
    // The casts turn ids into an rvalue, so the list is moved into the iterator and the caller's
    // vector should not be relied on afterwards.
    return new MapIterator(map, static_cast<vector<unsigned>&&>(ids));
}

IObjectFactory* createObjectFactory(IObjectFactory::Creator creator, unsigned typeField)
{
    return new FunctionFactory(creator, typeField);
}

IObjectMap* createObjectMap(
    IObjectFactory::Creator creator, unsigned const* path, bool editable, unsigned writePolicy)
{
    // The two false arguments are ordered and movable, in that place; the ordered variants below
    // pass true and the caller's movable.
    return new ObjectMap(createObjectFactory(creator), path, editable, false, false, writePolicy);
}

IObjectMap* createObjectMap(IObjectFactory::Creator creator, zq::u32_id typeField, unsigned const* path,
    bool editable, unsigned writePolicy)
{
    // The typed field is reduced to its number here, and FunctionFactory turns it back into a
    // u32_id when it reads or writes the message.
    return new ObjectMap(
        createObjectFactory(creator, typeField.key()), path, editable, false, false, writePolicy);
}

IObjectMap* createObjectMap(
    IObjectFactory* factory, unsigned const* path, bool editable, unsigned writePolicy)
{
    return new ObjectMap(factory, path, editable, false, false, writePolicy);
}

IObjectMap* createOrderedObjectMap(
    IObjectFactory::Creator creator, unsigned const* path, bool editable, bool movable, unsigned writePolicy)
{
    return new ObjectMap(createObjectFactory(creator), path, editable, true, movable, writePolicy);
}

IObjectMap* createOrderedObjectMap(IObjectFactory::Creator creator, zq::u32_id typeField,
    unsigned const* path, bool editable, bool movable, unsigned writePolicy)
{
    return new ObjectMap(
        createObjectFactory(creator, typeField.key()), path, editable, true, movable, writePolicy);
}

IObjectMap* createOrderedObjectMap(
    IObjectFactory* factory, unsigned const* path, bool editable, bool movable, unsigned writePolicy)
{
    return new ObjectMap(factory, path, editable, true, movable, writePolicy);
}
