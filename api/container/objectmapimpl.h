// The object map's class, shared by the sources that implement it: loading
// and following (objectmap.cpp), editing (objectedit.cpp), and its
// iterators, enumerations and factories (objectfactory.cpp).
#pragma once

#include "api/connection/handler.h"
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

// Names private to the object map sources.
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
// The fewest changes the map keeps for its readers (changesSince), the
// newest; a reader that said where it reads from (readFrom) keeps older ones
// up to as many as the map has objects.
constexpr unsigned kJournalMin = 4096;

enum CommandIndex { kGetAll, kGetObject, kSet, kAdd, kRemove, kMove, kCreditEntry, kEntries };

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

using namespace objmap;

// ---------------------------------------------------------------------------
// The object map.

class ObjectMap : public IObjectMap, public MapRows, public IEnum, public INotifier, public IObjectProvider {
public:
    ObjectMap(IObjectFactory* factory, unsigned const* path, bool editable, bool ordered, bool movable,
        unsigned writePolicy);
    ~ObjectMap() override;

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
    void refresh(IObject* object, unsigned bits) override;
    bool isReady() override { return policiesReceived; }
    bool canStore() override { return allowed(kSet); }
    string getTypeKey() override;
    void changed(IObject* object) override;

    // IGenericMap
    bool canGetAll() override { return commands.entry(kGetAll).supported; }
    bool canGetObject() override { return commands.entry(kGetObject).supported; }
    bool canSet() override { return commands.entry(kSet).supported; }
    bool canAdd() override { return commands.entry(kAdd).supported; }
    bool canRemove() override { return commands.entry(kRemove).supported; }
    bool canMove() override { return ordered && commands.entry(kMove).supported; }
    bool mayAdd() override { return allowed(kAdd); }
    bool mayRemove() override { return allowed(kRemove); }
    bool mayGetAll() override { return allowed(kGetAll); }
    bool mayMove() override { return ordered && allowed(kMove); }
    unsigned getKeyValue() override { return keyValue; }
    bool isReadOnly() override { return readOnly; }
    bool isOrdered() override { return ordered; }
    IObjectFactory* getFactory() override { return factory; }
    IPacker* getPacker() override { return factory->getPacker(); }
    IObject* createObject(message const& msg, unsigned id) override;
    void getIds(vector<unsigned>& out) override;
    IObject* findObject(unsigned id) override;
    IObject* getOrCreate(unsigned id) override;
    void clearView() override;
    void cancelLoad() override;
    void reload(unsigned selector) override;
    void watchObject(IObject* object) override;
    void unwatchObject(IObject* object) override;
    void setObject(IObject* object, EventListener* listener) override;
    void removeObject(IObject* object, EventListener* listener) override;
    void moveObject(IObject* object, unsigned beforeId, EventListener* listener) override;
    void addPolicyListener(EventListener* listener) override { policyListeners.push_back(listener); }
    void removePolicyListener(EventListener* listener) override;
    void addStateListener(EventListener* listener) override { stateListeners.push_back(listener); }
    void removeStateListener(EventListener* listener) override;
    IObject* getObject(unsigned id) override { return findObject(id); }
    unsigned getId(IObject* object) override { return object ? object->getID() : kNoKey; }
    unsigned nextId(IObject* object) override;
    unsigned parentId(IObject* object) override { return object ? object->getParentID() : kNoKey; }
    unsigned position(IObject* object) override;
    unsigned getObjectCount() override { return totalCount != kNoKey ? totalCount : objects.size(); }
    string getErrorText(bool* isUnavailableText) override;
    string getStatusText() override { return statusText; }
    IElementIterator* createIterator() override;
    void getRowStyle(IObject* object, RowStyle& style) override;
    string getComment(IObject* object) override;
    void getExtraLines(IObject* object, vector<string>& out) override;
    void setFilters(vector<IFilterTest*> const& tests) override;
    uint64_t getGrowthMark() override { return uint64_t(journalEpoch) << 32 | (journalStart + journalCount); }
    bool addedSince(uint64_t mark, vector<void*>& added) override;
    bool changesSince(uint64_t mark, vector<ElementChange>& changes) override;
    bool countChangesSince(uint64_t mark, ChangeCount& count) override;
    void readFrom(void const* reader, uint64_t mark) override;
    void forgetReader(void const* reader) override;
    void addObserver(EventListener* listener) override { addObserverEntry(nullptr, listener, true); }
    void removeObserver(EventListener* listener) override { removeObserverEntry(nullptr, listener, true); }

    // IObjectMap
    void teardown() override;
    void setKey(unsigned field, unsigned value) override;
    void setRequestFilter(IRequestFilter* filter) override { requestFilter = filter; }
    void setView(unsigned value, string const& unavailable) override
    {
        viewValue = value;
        unavailableText = unavailable;
    }
    void setRereadAfterWrite(bool on) override { rereadAfterWrite = on; }
    void setSelector(unsigned value) override { selector = value; }
    void setRefresh(unsigned period, unsigned flags) override;
    void enable(bool start) override;
    void disable() override;
    bool isSubscribed() override { return handler->isSubscribed(); }
    void setLoadedListener(EventListener* listener) override { loadedListener = listener; }
    void setGetAllCommand(unsigned command, bool supported) override
    {
        setEntry(kGetAll, command, supported);
    }
    void setGetObjectCommand(unsigned command, bool supported) override
    {
        setEntry(kGetObject, command, supported);
    }
    void setSetCommand(unsigned command, bool supported) override { setEntry(kSet, command, supported); }
    void setAddCommand(unsigned command, bool supported) override { setEntry(kAdd, command, supported); }
    void setRemoveCommand(unsigned command, bool supported) override
    {
        setEntry(kRemove, command, supported);
    }
    void setMoveCommand(unsigned command, bool supported) override
    {
        if (ordered)
            setEntry(kMove, command, supported);
    }
    void setReadOnly(bool on) override { readOnly = on; }
    void setObjectLimit(unsigned limit, string const& text) override
    {
        objectLimit = limit;
        objectLimitText = text;
    }
    IEnum* getEnum() override { return this; }
    IEnum* createEnum(Predicate* predicate) override;
    void addToMap(unsigned id, IObject* object) override;
    void removeFromMap(unsigned id, IObject* object) override;
    bool placeBefore(IObject* object, unsigned nextId) override;
    bool placeAfter(IObject* object, unsigned previousId) override;
    void insertObject(unsigned id, IObject* object) override;
    void insertObjects(vector<std::pair<unsigned, IObject*>>& list) override;
    void clear() override;
    string makeName(string const& prefix) override;
    void packObject(message& msg, IObject* object) override;
    bool applyNotifiedObject(message const& element, bool bulk) override;
    void lookupObject(string const& key, unsigned id, IObjectConsumer* consumer) override;
    void addPassiveObserver(EventListener* listener) override { addObserverEntry(nullptr, listener, false); }
    void removePassiveObserver(EventListener* listener) override
    {
        removeObserverEntry(nullptr, listener, false);
    }
    void getOrderedIds(vector<unsigned>& out) override;
    bool lookupName(unsigned id, string* name) override;
    string getName(unsigned id) override;
    unsigned getAttrs(unsigned id) override;
    INotifier* getNotifier() override { return this; }
    unsigned getPendingRequests() override { return inFlight.size(); }

    void* cast(unsigned id) override;

    // IObjectProvider
    bool lookup(string const& key, unsigned value, IObjectConsumer* consumer) override
    {
        lookupObject(key, value, consumer);
        return true;
    }
    void registerAs(string const& key);

    // Counts the objects taken out of the map or replaced in it: a snapshot
    // of its objects holds for as long as this stays the same.
    unsigned getDropCount() const { return dropCount; }

    // Rows
    IGenericMap* rowsOf() override { return this; }
    using MapRows::getComment;
    using MapRows::getExtraLines;
    using MapRows::getRowStyle;

    // IEnum
    void getValues(vector<unsigned>& out) override { getOrderedIds(out); }
    bool lookup(unsigned id, string* name) override { return lookupName(id, name); }
    string getSecondaryText(unsigned id) override { return getName(id); }
    int getStyle(unsigned id) override { return int(getAttrs(id)); }

    // INotifier (of the enumeration)
    void addListener(EventListener* listener) override { addPassiveObserver(listener); }
    void removeListener(EventListener* listener) override { removePassiveObserver(listener); }

private:
    // An ordered map's neighbours of an entry in the device's order, by the
    // slot its id carries. They stand apart from the ids, which a plain
    // map's large tables would otherwise carry unused.
    struct Links {
        unsigned prev = kNoKey;
        unsigned next = kNoKey;
        unsigned index = kNoKey;  // cached position
    };
    struct Observer {
        Reference<EventListener> listener;
        Reference<IObject> filter;
        bool removed;
        bool counting;
    };
    struct Watch {
        unsigned count;
        bool inFlight;
    };
    struct Deferred {
        unsigned id;
        message element;
    };
    typedef void (ObjectMap::*ReplyHandler)(
        message const& reply, IObject* object, EventListener* listener, unsigned argument);

    // One request's completion. The map cancels every record it still holds
    // when it goes, so a late reply finds no map and is dropped.
    class Completion : public EventListener {
    public:
        Completion(ObjectMap* map, Handler* via, ReplyHandler handler, IObject* object,
            EventListener* listener, unsigned argument)
            : map(map), via(via), handler(handler), object(object), listener(listener), argument(argument)
        {
        }
        void invoke(IEvent* event) override
        {
            ObjectMap* target = map;
            if (!target)
                return;
            map = nullptr;
            Reference<Completion> self = keepAlive(this);
            target->inFlight.erase(this);
            Reference<IBase> keep = keepAlive<IBase>(static_cast<IObjectMap*>(target));
            (target->*handler)(
                static_cast<MessageEvent*>(event)->getMessageRef(), object, listener, argument);
        }
        void detach()
        {
            map = nullptr;
            via->cancel(this);
        }

    private:
        ObjectMap* map;
        Handler* via;
        ReplyHandler handler;
        Reference<IObject> object;
        Reference<EventListener> listener;
        unsigned argument;
    };

    // Notifications and timers reach the map through a relay it cuts at
    // teardown.
    class Relay : public EventListener {
    public:
        typedef void (ObjectMap::*Method)(IEvent*);
        Relay(ObjectMap* map, Method method) : map(map), method(method) {}
        void invoke(IEvent* event) override
        {
            if (ObjectMap* target = map) {
                Reference<IBase> keep = keepAlive<IBase>(static_cast<IObjectMap*>(target));
                (target->*method)(event);
            }
        }
        ObjectMap* map;
        Method method;
    };

    bool allowed(CommandIndex e) const { return commands.allowed(e); }
    bool used(CommandIndex e) const { return commands.used(e); }
    void setEntry(CommandIndex e, unsigned command, bool supported)
    {
        commands.setCommand(e, command, supported);
    }

    // Requests.
    Completion* send(Handler* via, unsigned command, unsigned const* path, message& msg, ReplyHandler handler,
        IObject* object, EventListener* listener, unsigned argument, unsigned timeout);
    // The address key, when set, as the request's own SYS_TO: the handler
    // puts the path's hops in front of it.
    void addressFields(message& msg) const;
    void commonFields(message& msg, unsigned sel);
    vector<unsigned> keyedPath() const;
    // Field 0xfe0016: the device-side filter records, when there are any.
    void putFilterRecords(message& msg) const;

    // Observers.
    void addObserverEntry(IObject* filter, EventListener* listener, bool counting);
    void removeObserverEntry(IObject* filter, EventListener* listener, bool counting);
    // Objects the current load has not confirmed, in id order.
    vector<IObject*> unconfirmedObjects();
    void dispatch(unsigned kind, IObject* object, unsigned id, bool moreFollows);
    void dispatchState(unsigned code);

    // Following.
    void applyPolicy();
    void fetchPolicies();
    void startFollowing();
    void stopFollowing();
    void subscribeMessage(message& msg);
    void startPeriodic();
    void armReloadTimer();
    void onNotify(IEvent* event);
    void onReloadTimer(IEvent* event);
    void onObjectRefreshTimer(IEvent* event);
    void onOwnPolicies(IEvent* event);
    void takeOut(IObject* object, bool tell, bool moreFollows);
    void applyDeferred(unsigned id);

    // Replies.
    void onTemplate(message const& reply, IObject*, EventListener*, unsigned);
    void onPolicies(message const& reply, IObject*, EventListener*, unsigned);
    void onLoad(message const& reply, IObject*, EventListener*, unsigned);
    void onAdd(message const& reply, IObject* object, EventListener* listener, unsigned);
    void onSet(message const& reply, IObject* object, EventListener* listener, unsigned);
    void onRemove(message const& reply, IObject* object, EventListener* listener, unsigned);
    void onMove(message const& reply, IObject* object, EventListener* listener, unsigned beforeId);
    void onGet(message const& reply, IObject* object, EventListener*, unsigned);
    void onLookup(message const& reply, IObject*, EventListener*, unsigned id);
    void complete(EventListener* listener, IObject* object, bool failed);
    bool holds(IObject* object) const;

    // Order.
    Links& linksAt(ObjectIndex::Place p) { return links[objects.slot(p)]; }
    Links& linksOf(unsigned id) { return linksAt(objects.find(id)); }
    unsigned takeLinks();
    void giveLinks(unsigned slot);
    void clearLinks();
    void link(unsigned id, unsigned beforeId);
    bool moveBefore(unsigned id, unsigned next);
    void unlink(unsigned id);
    void orderChanged() { indexesValid = false; }
    // Notes a change for the readers of changesSince.
    void note(unsigned kind, unsigned id, IObject* object);
    // A change the journal cannot tell: every earlier mark is void.
    void mutated()
    {
        ++journalEpoch;
        journalStart = 0;
        clearJournal();
    }
    void clearJournal();
    // Where a mark's changes start in the journal; false when the journal
    // cannot tell them (another epoch, or dropped).
    bool journalFrom(uint64_t mark, size_t* first) const;
    // Drops the changes no reader needs any longer, whole blocks at a time.
    void trimJournal();
    // The applying of one notification element, from a message or read in
    // place.
    template <class Element> bool applyElement(Element const& element, bool bulk);
    // applyElement for a notification: the request filter first, and an
    // element that fails while adds are in flight kept for later.
    template <class Element> void applyNotified(Element const& element, bool bulk);
    IObject* createObject(RecordView const& record, unsigned id);

    Reference<IObjectFactory> factory;
    unsigned const* path;
    bool ordered;
    unsigned writePolicy;
    Reference<Handler> handler;

    ObjectIndex objects;
    unsigned dropCount = 0;
    // The changes since the journal began (mutated()), in the order made; a
    // mark is the epoch and a count of changes. Only those its readers still
    // need are kept (trimJournal): a reader further behind reloads whole.
    // The changes lie in blocks of kJournalBlock, so that the journal of a
    // large table neither moves as it grows nor keeps spare room of up to
    // its own size.
    struct Noted {
        unsigned id;
        // The object's address with the kind in its three low bits (objects
        // are aligned to 8), in two halves so that a change takes 12 bytes:
        // its address only, a removed one may be gone.
        unsigned word[2];

        unsigned kind() const { return word[0] & 7; }
        IObject* object() const
        {
            return reinterpret_cast<IObject*>((uintptr_t(word[1]) << 32 | word[0]) & ~uintptr_t(7));
        }
    };
    static_assert(sizeof(Noted) == 12);
    static constexpr unsigned kJournalBlock = 4096;
    Noted const& journalAt(size_t i) const
    {
        size_t at = journalSkip + i;
        return journal[at / kJournalBlock][at % kJournalBlock];
    }
    vector<Noted*> journal;     // its blocks, oldest first
    unsigned journalSkip = 0;   // changes of the first block already dropped
    unsigned journalCount = 0;  // changes kept
    unsigned journalStart = 0;  // changes dropped from the journal's front
    unsigned journalEpoch = 1;
    // The mark each reader reads from next.
    vector<std::pair<void const*, uint64_t>> readers;
    // Numbers the loads: an entry whose stamp differs from it was in the map
    // when the current load began and has not been confirmed by it. A stamp
    // per entry, not a set of ids: a reload of a large table would otherwise
    // insert and erase every id. A byte, from 1 up: at its wrap every stamp
    // goes back to 0.
    uint8_t generation = 1;
    unsigned previousId = kNoKey;
    vector<Links> links;          // ordered: by the entries' slots
    unsigned freeLinks = kNoKey;  // slots no entry holds, chained through next
    unsigned head = kNoKey;       // ordered: first and last object
    unsigned tail = kNoKey;
    bool indexesValid = false;
    map<IObject*, unsigned> keptNext;  // ordered: STD_NEXTID of new objects

    vector<Observer> observers;
    unsigned dispatchDepth = 0;
    vector<Reference<EventListener>> stateListeners;
    vector<Reference<EventListener>> policyListeners;
    unsigned countingObservers = 0;

    set<Completion*> inFlight;
    Completion* load = nullptr;
    bool loadContinued = false;
    unsigned loadSelector = 0;
    Completion* policyRequest = nullptr;
    bool policiesReceived = false;
    bool templateAsked = false;

    string errorText;
    bool errorIsUnavailable = false;
    string statusText;
    Reference<Relay> subscription;
    unsigned keyValue = kNoKey;
    unsigned addressKey = kNoKey;
    Reference<IRequestFilter> requestFilter;
    bool readOnly = false;
    unsigned objectLimit = 0;
    string objectLimitText;
    bool rereadAfterWrite = false;
    unsigned selector = kDefaultSelector;
    unsigned reloadPeriod = 0;
    unsigned refreshFlags = 0;
    Reference<Relay> periodic;
    Reference<Relay> objectRefresh;
    Reference<Relay> ownPolicyListener;
    Reference<EventListener> loadedListener;
    map<IObject*, Watch> watched;
    unsigned pendingAdds = 0;
    vector<Deferred> deferred;
    map<IObject*, vector<Reference<EventListener>>> pendingStores;
    unsigned credit = 0;
    message templ;
    vector<Reference<IFilterTest>> localFilters;
    vector<message> filterRecords;
    unsigned viewValue = 0;
    string unavailableText;
    unsigned totalCount = kNoKey;
    bool enabled = false;
    bool tornDown = false;
    string registeredKey;
    CommandTable commands;
};
