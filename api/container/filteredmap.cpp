// The filtered map: nearly everything passes through to the source.
#include "api/container/filteredmap.h"

#include "api/container/maprows.h"

namespace {

// A view of the source that hides objects failing the predicate. Look-ups, id lists and map-wide
// events are filtered here; writes, loading and state questions go straight to the source. No
// filtered list is stored: the predicate is asked anew each time, so a changed answer shows at the
// next look-up.
class FilteredMap : public IGenericMap, public MapRows {
public:
    FilteredMap(IGenericMap* source, Predicate* predicate, IObjectFactory* factory, bool editable)
        : source(source), predicate(predicate), factory(factory), editable(editable)
    {
    }
    // The source may still hold a listener that points at this object when observers never signed
    // off, so it has to be taken back before the members go.
    ~FilteredMap() override
    {
        if (sourceListener)
            source->removeObserver(sourceListener);
    }

    // An observer of one object is registered with the source directly, so its events do not pass
    // through onSourceEvent and are not filtered. A null object means the whole map.
    void addObserver(IObject* object, EventListener* listener) override
    {
        if (object)
            source->addObserver(object, listener);
        else
            addObserver(listener);
    }
    void removeObserver(IObject* object, EventListener* listener) override
    {
        if (object)
            source->removeObserver(object, listener);
        else
            removeObserver(listener);
    }
    void store(IObject* object, EventListener* listener) override { source->store(object, listener); }
    void refresh(IObject* object, unsigned bits) override { source->refresh(object, bits); }
    bool isReady() override { return source->isReady(); }
    bool canStore() override { return source->canStore(); }
    string getTypeKey() override { return source->getTypeKey(); }
    void changed(IObject* object) override { source->changed(object); }

    bool canGetAll() override { return source->canGetAll(); }
    bool canGetObject() override { return source->canGetObject(); }
    bool canSet() override { return source->canSet(); }
    // Adding and removing need both this view's permission and the source's.
    bool canAdd() override { return editable && source->canAdd(); }
    bool canRemove() override { return editable && source->canRemove(); }
    bool canMove() override { return source->canMove(); }
    bool mayAdd() override { return source->mayAdd(); }
    bool mayRemove() override { return source->mayRemove(); }
    bool mayGetAll() override { return source->mayGetAll(); }
    bool mayMove() override { return source->mayMove(); }
    unsigned getKeyValue() override { return source->getKeyValue(); }
    bool isReadOnly() override { return source->isReadOnly(); }
    bool isOrdered() override { return source->isOrdered(); }
    IObjectFactory* getFactory() override { return factory; }
    IPacker* getPacker() override { return factory->getPacker(); }
    // The object is built by this view's factory but owned by the source, the map that stores and
    // refreshes it. A null from the factory is handed back as it is.
    IObject* createObject(zq::message const& msg, unsigned id) override
    {
        IObject* object = factory->create(msg);
        if (object) {
            object->setOwner(source);
            object->setID(id);
        }
        return object;
    }
    // Keeps the source's order and appends to out without clearing it. Source ids 3, 5 and 8, with
    // 5 failing the predicate, add 3 and 8. An id whose object the source does not find is left
    // out too.
    void getIds(vector<unsigned>& out) override
    {
        vector<unsigned> ids;
        source->getIds(ids);
        for (unsigned id : ids)
            if (passes(source->findObject(id)))
                out.push_back(id);
    }
    // Null means either that the source has no such object or that the predicate hides it; callers
    // cannot tell which.
    IObject* findObject(unsigned id) override
    {
        IObject* object = source->findObject(id);
        return passes(object) ? object : nullptr;
    }
    // The source has already done its part before the predicate is asked, so a null here does not
    // mean that nothing happened there.
    IObject* getOrCreate(unsigned id) override
    {
        IObject* object = source->getOrCreate(id);
        return passes(object) ? object : nullptr;
    }
    // This call, reload and cancelLoad act on the source itself, so other users of the same source
    // are affected as well.
    void clearView() override { source->clearView(); }
    void reload(unsigned selector) override { source->reload(selector); }
    void cancelLoad() override { source->cancelLoad(); }
    void watchObject(IObject* object) override { source->watchObject(object); }
    void unwatchObject(IObject* object) override { source->unwatchObject(object); }
    void setObject(IObject* object, EventListener* listener) override { source->setObject(object, listener); }
    void removeObject(IObject* object, EventListener* listener) override
    {
        source->removeObject(object, listener);
    }
    void moveObject(IObject* object, unsigned beforeId, EventListener* listener) override
    {
        source->moveObject(object, beforeId, listener);
    }
    void addPolicyListener(EventListener* listener) override { source->addPolicyListener(listener); }
    void removePolicyListener(EventListener* listener) override { source->removePolicyListener(listener); }
    void addStateListener(EventListener* listener) override { source->addStateListener(listener); }
    void removeStateListener(EventListener* listener) override { source->removeStateListener(listener); }

    // Table data must come from this object, or callers would get the source's unfiltered rows.
    // Any other interface is answered by the source, past the filter.
    void* cast(unsigned id) override
    {
        if (id == iid::TableData)
            return static_cast<ITableData*>(this);
        return source->cast(id);
    }

    IObject* getObject(unsigned id) override { return findObject(id); }
    unsigned getId(IObject* object) override { return source->getId(object); }
    unsigned nextId(IObject* object) override { return source->nextId(object); }
    unsigned parentId(IObject* object) override { return source->parentId(object); }
    unsigned position(IObject* object) override { return source->position(object); }
    unsigned getObjectCount() override { return source->getObjectCount(); }
    string getErrorText(bool* isUnavailableText) override { return source->getErrorText(isUnavailableText); }
    string getStatusText() override { return source->getStatusText(); }
    // The ids are gathered once, here, and moved into the iterator, so objects that start to pass
    // later are not in its list.
    IElementIterator* createIterator() override
    {
        vector<unsigned> ids;
        getIds(ids);
        return createIdIterator(this, static_cast<vector<unsigned>&&>(ids));
    }
    void getRowStyle(IObject* object, RowStyle& style) override { source->getRowStyle(object, style); }
    string getComment(IObject* object) override { return source->getComment(object); }
    void getExtraLines(IObject* object, vector<string>& out) override { source->getExtraLines(object, out); }
    void setFilters(vector<IFilterTest*> const& tests) override { source->setFilters(tests); }
    // The first observer attaches one listener to the source, which serves all later ones. A
    // listener added twice hears each event twice and must be removed twice.
    void addObserver(EventListener* listener) override
    {
        observers.push_back(listener);
        if (!sourceListener) {
            sourceListener = newMemberListener(this, &FilteredMap::onSourceEvent);
            source->addObserver(sourceListener);
        }
    }
    // Takes out one entry at most; an unknown listener changes nothing. When the last observer
    // goes, the source is let go too, and a later addObserver attaches again.
    void removeObserver(EventListener* listener) override
    {
        for (size_t i = 0; i < observers.size(); ++i)
            if (observers[i].get() == listener) {
                observers.erase(observers.begin() + i);
                break;
            }
        if (observers.empty() && sourceListener) {
            source->removeObserver(sourceListener);
            sourceListener = nullptr;
        }
    }

    // Rows
    IGenericMap* rowsOf() override { return this; }
    using MapRows::getComment;
    using MapRows::getExtraLines;
    using MapRows::getRowStyle;

private:
    // Null fails before the predicate is asked, so callers can pass a look-up's result unchecked.
    bool passes(IObject* object) { return object && predicate->test(object); }

    // Turns the source's events into events of the view. Kinds other than added and changed go on
    // as they came, so observers may hear of the removal of an object they were never shown.
    void onSourceEvent(IEvent* event)
    {
        // An observer may release the last outside reference to this map while it is being called.
        Reference<IBase> keep = keepAlive<IBase>(static_cast<IGenericMap*>(this));
        ObjectMapEvent* e = static_cast<ObjectMapEvent*>(event);
        Reference<IEvent> out(event);
        unsigned kind = e->getKind();
        if (kind == mapEvent::kAdded || kind == mapEvent::kChanged) {
            // Asked of the source and not of this map's findObject, which would give null for a
            // hidden object as well. An object already gone ends the event here, unheard.
            IObject* object = source->findObject(e->getId());
            if (!object)
                return;
            // To observers, an object that does not pass is gone: if 7 changes and now fails, they
            // hear that 7 was removed. One that starts to pass arrives as changed, not as added,
            // so a changed id may be new to them.
            if (!predicate->test(object))
                out = new ObjectMapEvent(e->getMap(), mapEvent::kRemoved, e->getId(), e->getMoreFollows());
        }
        // Walks a copy, since listeners may add or remove observers while being called. One
        // removed during the round still hears this event; one added waits for the next.
        vector<Reference<EventListener>> now = observers;
        for (auto& l : now)
            l->invoke(out);
    }

    Reference<IGenericMap> source;
    // Not owned: the predicate must outlive this map.
    Predicate* predicate;
    Reference<IObjectFactory> factory;
    // Set exactly while observers is not empty.
    Reference<EventListener> sourceListener;
    vector<Reference<EventListener>> observers;
    bool editable;
};

}  // namespace

IGenericMap* createFilteredMap(
    IGenericMap* source, Predicate* predicate, IObjectFactory* factory, bool editable)
{
    return new FilteredMap(source, predicate, factory, editable);
}
