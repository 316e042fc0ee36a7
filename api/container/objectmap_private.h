// The object map's class, shared by the sources that implement it: its
// observers, objects and look-ups (objectmap.cpp), its iterators,
// enumerations and factories (objectfactory.cpp). The map wires its units,
// each of which keeps its own state and gets the parts it works with
// through its constructor: the requests (maprequests.h), the commands and
// policies (mappolicies.h), the feed (mapfeed.h: following, loading,
// notifications, filters, periodic reload) and the editor (mapeditor.h),
// which change the map's objects through the steps the map offers them
// (maphost.h), the ordered variant's order (maporder.h) and the change
// journal (mapjournal.h).
#pragma once

#include "api/connection/handler.h"
#include "api/container/mapeditor.h"
#include "api/container/mapenum.h"
#include "api/container/mapfeed.h"
#include "api/container/maphost.h"
#include "api/container/mapjournal.h"
#include "api/container/maporder.h"
#include "api/container/mappolicies.h"
#include "api/container/maprequests.h"
#include "api/container/maprows.h"
#include "api/container/objectindex.h"
#include "api/container/objectmap.h"
#include "api/object/error.h"
#include "api/object/policy.h"
#include "api/packer/packer.h"
#include "api/packer/recordview.h"
#include "core/msgnames.h"
#include "core/tree.h"
#include "core/provider.h"

namespace iid {
constexpr unsigned ObjectMapClass = 1030;  // ObjectMap itself, for api/container and its tests
}

// Names private to the object map sources, which use the namespace.
namespace objmap {

using zq::message;

constexpr zq::u32_id kSelectorField(0xFE000C);
constexpr zq::u32_id kTotalCountField(0xFE0019);
constexpr zq::u32_id kViewField(0xFE0018);
constexpr zq::string_id kStatusField(0xFE0022);
constexpr zq::message_id kContinuationField(0xFE0015);
constexpr zq::message_array_id kFilterRecordsField(0xFE0016);
constexpr zq::message_id kTemplateField(0xFE001D);
constexpr zq::u32_id kCreditField(0xFF0012);
constexpr zq::bool_id kStreamField(0xFF0017);

constexpr unsigned kCreditCommand = 0xFE0017;
constexpr unsigned kUnavailableError = 0xFE000E;
constexpr unsigned kTemplateSelector = 0x20000000;
constexpr unsigned kDefaultSelector = 5;
// Notification credit: the device may have this many objects on the way;
// the map tops it up once fewer than half remain.
constexpr unsigned kCredit = 1000;
constexpr unsigned kCreditLow = 500;
// A batch this large is reported as one reload event.
constexpr unsigned kBulkBatch = 50;
constexpr unsigned kObjectRefreshMs = 1000;
constexpr unsigned kLookupTimeoutMs = 5000;
// A keyed path keeps at most this many hops of the map's path.
constexpr unsigned kKeyedPathHops = 6;
// Notification elements kept back while adds are in flight.
constexpr unsigned kMaxDeferred = 4096;

// The object's packer value under id, when it has one.
template <class T> bool packerValue(IObject* object, unsigned id, T* out)
{
    IPacker* packer = object->getPacker();
    return packer && packer->has(id) && packer->getValue(id, object, out);
}

inline bool packerBool(IObject* object, unsigned id, bool def)
{
    bool value = def;
    return packerValue(object, id, &value) ? value : def;
}

// Ids of an element from outside: the reserved "none" value counts as absent.
inline bool elementId(message const& element, unsigned* id)
{
    if (!element.has(zq::STD_ID))
        return false;
    *id = element.get(zq::STD_ID);
    return *id != kNoKey;
}

inline bool elementId(RecordView const& element, unsigned* id)
{
    if (!element.hasU32(zq::STD_ID.key()))
        return false;
    *id = element.getU32(zq::STD_ID.key());
    return *id != kNoKey;
}

}  // namespace objmap

// ---------------------------------------------------------------------------
// The object map. Callers reach it through its interfaces (IObjectMap, its
// table and enumeration faces MapRows and MapEnum, IObjectProvider); its
// operations of following and loading forward to the feed, those of editing
// to the editor, and the commands to the policies.

class ObjectMap : public IObjectMap, public MapRows, public MapEnum, public IObjectProvider, private MapHost {
public:
    ObjectMap(IObjectFactory* factory, unsigned const* path, bool editable, bool ordered, bool movable,
        unsigned writePolicy);
    ~ObjectMap() override;

    // The object map behind an interface of it; null for anything else.
    static ObjectMap* of(IBase* map) { return queryInterface<ObjectMap>(map, iid::ObjectMapClass); }

    // Counts the objects taken out of the map or replaced in it: a snapshot
    // of its objects holds for as long as this stays the same.
    unsigned getDropCount() const { return dropCount; }
    // Takes the first objects in the map's order out until at most `limit`
    // remain; then, when it took any, the observers hear one reload.
    void keepLast(unsigned limit);

private:
    friend struct ObjectMapTestAccess;

    struct Observer {
        Reference<EventListener> listener;
        Reference<IObject> filter;
        bool removed;
        bool counting;
    };

    // IObjectOwner
    void addObserver(IObject* filter, EventListener* listener) override
    {
        addObserverEntry(filter, listener, true);
    }
    void removeObserver(IObject* filter, EventListener* listener) override
    {
        removeObserverEntry(filter, listener, true);
    }
    void store(IObject* object, EventListener* listener) override;
    void refresh(IObject* object, unsigned bits) override { feed.refresh(object, bits); }
    bool isReady() override { return policies.received(); }
    bool canStore() override { return policies.allowed(objmap::kSet); }
    string getTypeKey() override;
    void changed(IObject* object) override;

    // IGenericMap
    bool canGetAll() override { return policies.entry(objmap::kGetAll).supported; }
    bool canGetObject() override { return policies.entry(objmap::kGetObject).supported; }
    bool canSet() override { return policies.entry(objmap::kSet).supported; }
    bool canAdd() override { return policies.entry(objmap::kAdd).supported; }
    bool canRemove() override { return policies.entry(objmap::kRemove).supported; }
    bool canMove() override { return ordered && policies.entry(objmap::kMove).supported; }
    bool mayAdd() override { return policies.allowed(objmap::kAdd); }
    bool mayRemove() override { return policies.allowed(objmap::kRemove); }
    bool mayGetAll() override { return policies.allowed(objmap::kGetAll); }
    bool mayMove() override { return ordered && policies.allowed(objmap::kMove); }
    unsigned getKeyValue() override { return keyValue; }
    bool isReadOnly() override { return policies.isReadOnly(); }
    bool isOrdered() override { return ordered; }
    IObjectFactory* getFactory() override { return factory; }
    IPacker* getPacker() override { return factory->getPacker(); }
    IObject* createObject(zq::message const& msg, unsigned id) override;
    void getIds(vector<unsigned>& out) override;
    IObject* findObject(unsigned id) override;
    IObject* getOrCreate(unsigned id) override;
    void clearView() override { feed.clearView(); }
    void cancelLoad() override { feed.cancelLoad(); }
    void reload(unsigned selector) override { feed.reload(selector); }
    void watchObject(IObject* object) override { feed.watchObject(object); }
    void unwatchObject(IObject* object) override { feed.unwatchObject(object); }
    void setObject(IObject* object, EventListener* listener) override { editor.setObject(object, listener); }
    void removeObject(IObject* object, EventListener* listener) override
    {
        editor.removeObject(object, listener);
    }
    void moveObject(IObject* object, unsigned beforeId, EventListener* listener) override
    {
        editor.moveObject(object, beforeId, listener);
    }
    void addPolicyListener(EventListener* listener) override { policies.addListener(listener); }
    void removePolicyListener(EventListener* listener) override { policies.removeListener(listener); }
    void addStateListener(EventListener* listener) override { stateListeners.push_back(listener); }
    void removeStateListener(EventListener* listener) override;
    IObject* getObject(unsigned id) override { return findObject(id); }
    unsigned getId(IObject* object) override { return object ? object->getID() : kNoKey; }
    unsigned nextId(IObject* object) override;
    unsigned parentId(IObject* object) override { return object ? object->getParentID() : kNoKey; }
    unsigned position(IObject* object) override;
    unsigned getObjectCount() override { return feed.total() != kNoKey ? feed.total() : objects.size(); }
    string getErrorText(bool* isUnavailableText) override { return feed.getErrorText(isUnavailableText); }
    string getStatusText() override { return feed.getStatusText(); }
    IElementIterator* createIterator() override;
    void getRowStyle(IObject* object, RowStyle& style) override;
    string getComment(IObject* object) override;
    void getExtraLines(IObject* object, vector<string>& out) override;
    void setFilters(vector<IFilterTest*> const& tests) override { feed.setFilters(tests); }
    uint64_t getGrowthMark() override { return journal.mark(); }
    bool addedSince(uint64_t mark, vector<void*>& added) override;
    bool changesSince(uint64_t mark, vector<ElementChange>& changes) override
    {
        return journal.changesSince(mark, changes);
    }
    bool countChangesSince(uint64_t mark, ChangeCount& count) override
    {
        return journal.countChangesSince(mark, count);
    }
    void readFrom(void const* reader, uint64_t mark) override { journal.readFrom(reader, mark); }
    void forgetReader(void const* reader) override { journal.forgetReader(reader); }
    void addObserver(EventListener* listener) override { addObserverEntry(nullptr, listener, true); }
    void removeObserver(EventListener* listener) override { removeObserverEntry(nullptr, listener, true); }

    // IObjectMap
    void teardown() override;
    void setKey(unsigned field, unsigned value) override;
    void setRequestFilter(IRequestFilter* filter) override { requests.setFilter(filter); }
    void setView(unsigned value, string const& unavailable) override { feed.setView(value, unavailable); }
    void setRereadAfterWrite(bool on) override { editor.setRereadAfterWrite(on); }
    void setSelector(unsigned value) override { requests.setSelector(value); }
    void setRefresh(unsigned period, unsigned flags) override { feed.setRefresh(period, flags); }
    void enable(bool start) override;
    void disable() override { feed.disable(); }
    bool isSubscribed() override { return requests.isSubscribed(); }
    void setLoadedListener(EventListener* listener) override { feed.setLoadedListener(listener); }
    void setGetAllCommand(unsigned command, bool supported) override
    {
        policies.setCommand(objmap::kGetAll, command, supported);
    }
    void setGetObjectCommand(unsigned command, bool supported) override
    {
        policies.setCommand(objmap::kGetObject, command, supported);
    }
    void setSetCommand(unsigned command, bool supported) override
    {
        policies.setCommand(objmap::kSet, command, supported);
    }
    void setAddCommand(unsigned command, bool supported) override
    {
        policies.setCommand(objmap::kAdd, command, supported);
    }
    void setRemoveCommand(unsigned command, bool supported) override
    {
        policies.setCommand(objmap::kRemove, command, supported);
    }
    void setMoveCommand(unsigned command, bool supported) override
    {
        if (ordered)
            policies.setCommand(objmap::kMove, command, supported);
    }
    void setReadOnly(bool on) override { policies.setReadOnly(on); }
    void setObjectLimit(unsigned limit, string const& text) override { editor.setObjectLimit(limit, text); }
    IEnum* getEnum() override { return this; }
    IEnum* createEnum(Predicate* predicate) override;
    void clear() override;
    string makeName(string const& prefix) override;
    void packObject(zq::message& msg, IObject* object) override { editor.packObject(msg, object); }
    void addPassiveObserver(EventListener* listener) override { addObserverEntry(nullptr, listener, false); }
    void removePassiveObserver(EventListener* listener) override
    {
        removeObserverEntry(nullptr, listener, false);
    }

    void* cast(unsigned id) override;

    // IObjectProvider: the consumer gets the object or null, now or later.
    bool lookup(string const& key, unsigned value, IObjectConsumer* consumer) override;
    using MapEnum::lookup;

    // The faces
    IGenericMap* rowsOf() override { return this; }
    using MapRows::getComment;
    using MapRows::getExtraLines;
    using MapRows::getRowStyle;
    INotifier* getNotifier() override { return this; }
    void getOrderedIds(vector<unsigned>& out) override;
    bool lookupName(unsigned id, string* name) override;
    string getName(unsigned id) override;
    unsigned getAttrs(unsigned id) override;

    // The steps of the units (MapHost)
    IObject* createObject(RecordView const& record, unsigned id) override;
    bool holds(IObject* object) override;
    bool owns(IObject* object) override { return object->getOwner() == static_cast<IObjectOwner*>(this); }
    void addToMap(unsigned id, IObject* object) override;
    void removeFromMap(unsigned id, IObject* object) override;
    void takeOut(IObject* object, bool tell, bool moreFollows) override;
    bool placeBefore(IObject* object, unsigned nextId) override;
    bool placeAfter(IObject* object, unsigned previousId) override;
    void dispatch(unsigned kind, IObject* object, unsigned id, bool moreFollows) override;
    void dispatchState(unsigned code) override;

    void registerAs(string const& key);

    // Observers.
    void addObserverEntry(IObject* filter, EventListener* listener, bool counting);
    void removeObserverEntry(IObject* filter, EventListener* listener, bool counting);

    // Objects.
    bool moveBefore(unsigned id, unsigned next);
    // Objects that follow no device's table: given their ids and added,
    // then the observers hear of each (insertObject) or of all at once.
    void insertObject(unsigned id, IObject* object);
    void insertObjects(vector<std::pair<unsigned, IObject*>>& objects);
    void onLookup(MapReply const& reply);

    Reference<IObjectFactory> factory;
    bool ordered;
    bool tornDown = false;
    string registeredKey;
    unsigned keyValue = kNoKey;

    // objects
    ObjectIndex objects;
    unsigned dropCount = 0;
    MapJournal journal {objects};
    MapOrder order {objects};  // ordered only

    // observers
    vector<Observer> observers;
    unsigned dispatchDepth = 0;
    vector<Reference<EventListener>> stateListeners;

    // the units
    MapPolicies policies;
    MapRequests requests;
    MapFeed feed;
    MapEditor editor;
    // The feed hears of the policies before any other listener.
    Reference<MapRelay> feedPolicies;
};
