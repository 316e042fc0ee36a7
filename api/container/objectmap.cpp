// The object map: loading, following, editing and the ordered variant.
#include "api/container/objectmap.h"

#include "api/connection/looper.h"
#include "api/object/error.h"
#include "api/object/registry.h"
#include "api/packer/packer.h"
#include "qaw/window/provider.h"
#include "core/convert/filter.h"
#include "core/msgnames.h"
#include "core/settingsfile.h"
#include "core/stream.h"
#include "core/timer.h"
#include "core/tree.h"

namespace {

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
constexpr zq::bool_id kPolicyAllowedField(2);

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

enum CommandEntry { kGetAll, kGetObject, kSet, kAdd, kRemove, kMove, kCreditEntry, kEntries };

// The object's packer value under id, when it has one.
template <class T> bool packerValue(IObject* object, unsigned id, T* out)
{
    IPacker* packer = object->getPacker();
    return packer && packer->has(id) && packer->getValue(id, object, out);
}

bool packerBool(IObject* object, unsigned id, bool def)
{
    bool value = def;
    return packerValue(object, id, &value) ? value : def;
}

// The field-match filter of setKey.
class FieldMatchFilter : public IRequestFilter {
public:
    FieldMatchFilter(unsigned field, unsigned value) : field(field), value(value) {}
    void decorate(message& msg) override { msg.set(zq::u32_id(field), value); }
    bool accept(message const& element) override { return element.get(zq::u32_id(field), noKey) == value; }

private:
    unsigned field;
    unsigned value;
};

// Ids of an element from outside: the reserved "none" value counts as absent.
bool elementId(message const& element, unsigned* id)
{
    if (!element.has(zq::STD_ID))
        return false;
    *id = element.get(zq::STD_ID);
    return *id != noKey;
}

}  // namespace

// ---------------------------------------------------------------------------
// Hooks.

namespace {
ObjectMapHooks hooks;
}

void setObjectMapHooks(ObjectMapHooks const& h) { hooks = h; }
ObjectMapHooks const& objectMapHooks() { return hooks; }

unsigned userPolicyBits() { return hooks.userPolicy ? hooks.userPolicy() : 0xFFFFFFFF; }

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

// ---------------------------------------------------------------------------
// The object map.

class ObjectMap : public IObjectMap,
                  public ITableData,
                  public IEnum,
                  public INotifier,
                  public IObjectProvider {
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
    bool canGetAll() override { return entries[kGetAll].supported; }
    bool canGetObject() override { return entries[kGetObject].supported; }
    bool canSet() override { return entries[kSet].supported; }
    bool canAdd() override { return entries[kAdd].supported; }
    bool canRemove() override { return entries[kRemove].supported; }
    bool canMove() override { return ordered && entries[kMove].supported; }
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
    unsigned getId(IObject* object) override { return object ? object->getID() : noKey; }
    unsigned nextId(IObject* object) override;
    unsigned parentId(IObject* object) override { return object ? object->getParentID() : noKey; }
    unsigned position(IObject* object) override;
    unsigned getObjectCount() override { return totalCount != noKey ? totalCount : objects.size(); }
    string getErrorText(bool* isUnavailableText) override;
    string getStatusText() override { return statusText; }
    IElementIterator* createIterator() override;
    void getRowStyle(IObject* object, RowStyle& style) override;
    string getComment(IObject* object) override;
    void getExtraLines(IObject* object, vector<string>& out) override;
    void setFilters(vector<IFilterTest*> const& tests) override;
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

    // ITableData
    void* find(unsigned key) override { return findObject(key); }
    unsigned keyOf(void* element) override { return getId(static_cast<IObject*>(element)); }
    unsigned nextKey(void* element) override { return nextId(static_cast<IObject*>(element)); }
    unsigned getParentKey(void* element) override { return parentId(static_cast<IObject*>(element)); }
    int getPosition(void* element) override { return int(position(static_cast<IObject*>(element))); }
    unsigned count() override { return getObjectCount(); }
    string getNotice(bool* showAll) override { return getErrorText(showAll); }
    void showAll() override { clearView(); }
    void getRowStyle(void* element, RowStyle& style) override
    {
        getRowStyle(static_cast<IObject*>(element), style);
    }
    string getComment(void* element) override { return getComment(static_cast<IObject*>(element)); }
    void getExtraLines(void* element, vector<string>& out) override
    {
        getExtraLines(static_cast<IObject*>(element), out);
    }

    // IEnum
    void getValues(vector<unsigned>& out) override { getOrderedIds(out); }
    bool lookup(unsigned id, string* name) override { return lookupName(id, name); }
    string getSecondaryText(unsigned id) override { return getName(id); }
    int getStyle(unsigned id) override { return int(getAttrs(id)); }

    // INotifier (of the enumeration)
    void addListener(EventListener* listener) override { addPassiveObserver(listener); }
    void removeListener(EventListener* listener) override { removePassiveObserver(listener); }

private:
    struct Entry {
        Reference<IObject> object;
        unsigned prev = noKey;  // ordered maps: neighbours in the device's order
        unsigned next = noKey;
        unsigned index = noKey;  // cached position
    };
    struct Observer {
        Reference<EventListener> listener;
        Reference<IObject> filter;
        bool removed;
        bool counting;
    };
    struct Command {
        unsigned command;
        bool supported;
        bool allowed;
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
            Reference<Completion> self(this);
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

    bool allowed(CommandEntry e) const { return entries[e].supported && entries[e].allowed; }
    bool used(CommandEntry e) const { return entries[e].command != noKey; }
    void setEntry(CommandEntry e, unsigned command, bool supported)
    {
        entries[e].command = command;
        entries[e].supported = supported && command != noKey;
    }

    // Requests.
    Completion* send(Handler* via, unsigned command, unsigned const* path, message& msg, ReplyHandler handler,
        IObject* object, EventListener* listener, unsigned argument, unsigned timeout);
    void commonFields(message& msg, unsigned sel);
    vector<unsigned> keyedPath() const;

    // Observers.
    void addObserverEntry(IObject* filter, EventListener* listener, bool counting);
    void removeObserverEntry(IObject* filter, EventListener* listener, bool counting);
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
    void link(unsigned id, unsigned beforeId);
    void unlink(unsigned id);
    void orderChanged() { indexesValid = false; }

    Reference<IObjectFactory> factory;
    unsigned const* path;
    bool ordered;
    unsigned writePolicy;
    Reference<Handler> handler;

    map<unsigned, Entry> objects;
    set<unsigned> unconfirmed;
    unsigned previousId = noKey;
    unsigned head = noKey;  // ordered: first and last object
    unsigned tail = noKey;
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
    unsigned keyValue = noKey;
    unsigned addressKey = noKey;
    Reference<IRequestFilter> requestFilter;
    bool readOnly = false;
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
    unsigned totalCount = noKey;
    bool enabled = false;
    bool tornDown = false;
    string registeredKey;
    Command entries[kEntries];
};

ObjectMap::ObjectMap(IObjectFactory* factory, unsigned const* path, bool editable, bool ordered, bool movable,
    unsigned writePolicy)
    : factory(factory), path(path), ordered(ordered), writePolicy(writePolicy)
{
    handler = createHandler(nullptr, anyHandlerId);
    entries[kGetAll] = {zq::CMD_GETALL, true, false};
    entries[kGetObject] = {zq::CMD_GETOBJ, true, false};
    entries[kSet] = {zq::CMD_SETOBJ, true, false};
    entries[kAdd] = {zq::CMD_ADDOBJ, editable, false};
    entries[kRemove] = {zq::CMD_REMOVEOBJ, editable, false};
    entries[kMove] = {ordered ? zq::CMD_MOVEOBJ : noKey, ordered && movable, false};
    entries[kCreditEntry] = {kCreditCommand, true, false};
    if (ordered && movable && (userPolicyBits() & writePolicy) == writePolicy)
        entries[kMove].allowed = true;
    ownPolicyListener = new Relay(this, &ObjectMap::onOwnPolicies);
    policyListeners.push_back(ownPolicyListener.get());
    registerAs(getTypeKey());
}

void ObjectMap::registerAs(string const& key)
{
    if (key == registeredKey)
        return;
    if (!registeredKey.empty() && hooks.unregisterProvider)
        hooks.unregisterProvider(registeredKey, this);
    registeredKey = key;
    if (!key.empty() && hooks.registerProvider)
        hooks.registerProvider(key, this);
    // The registry finds each child of a container map under its own key.
    objectMapRegistry().remove(static_cast<IObjectMap*>(this));
    if (!key.empty())
        objectMapRegistry().add(static_cast<IObjectMap*>(this), path, addressKey);
}

ObjectMap::~ObjectMap() { teardown(); }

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
    for (auto& e : objects)
        if (e.second.object->getOwner() == this)
            e.second.object->setID(noKey);
    objects.clear();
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
    for (unsigned i = 0; path && path[i] != pathEnd; ++i)
        hops.push_back(path[i]);
    // Maps of one path told apart by their address key (one per parent
    // object) need keys of their own, or every look-up reaches the first.
    if (addressKey != noKey) {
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

void ObjectMap::commonFields(message& msg, unsigned sel)
{
    if (addressKey != noKey)
        msg.set(zq::SYS_TO, vector<unsigned> {addressKey});
    if (requestFilter)
        requestFilter->decorate(msg);
    msg.set(kSelectorField, sel ? sel : selector);
}

vector<unsigned> ObjectMap::keyedPath() const
{
    vector<unsigned> out;
    for (unsigned i = 0; path && path[i] != pathEnd; ++i)
        out.push_back(path[i]);
    if (addressKey != noKey) {
        if (out.size() > kKeyedPathHops)
            out.resize(kKeyedPathHops);
        out.push_back(addressKey);
    }
    out.push_back(pathEnd);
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
        logStream << "ASSERT in api/container:1358" << endl;
        return;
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
    dispatch(mapEvent::kReloaded, nullptr, noKey, false);
}

void ObjectMap::removePolicyListener(EventListener* listener)
{
    for (size_t i = policyListeners.size(); i-- > 0;)
        if (policyListeners[i].get() == listener)
            policyListeners.erase(policyListeners.begin() + i);
}

void ObjectMap::removeStateListener(EventListener* listener)
{
    for (size_t i = 0; i < stateListeners.size(); ++i)
        if (stateListeners[i].get() == listener) {
            stateListeners.erase(stateListeners.begin() + i);
            return;
        }
    logStream << "ASSERT in api/container:1372" << endl;
}

// --- policies and following -------------------------------------------------

void ObjectMap::applyPolicy()
{
    unsigned bits = userPolicyBits();
    if (bits & 0x40) {
        entries[kGetAll].allowed = true;
        entries[kGetObject].allowed = true;
    }
    if ((bits & writePolicy) == writePolicy) {
        entries[kSet].allowed = true;
        if (entries[kAdd].supported)
            entries[kAdd].allowed = true;
        if (entries[kRemove].supported)
            entries[kRemove].allowed = true;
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
    if (!isError(reply, nullptr, nullptr) && reply.has(zq::STD_OBJS)) {
        for (zq::flat_message const& flat : reply.getMessageArrayRef(zq::STD_OBJS)) {
            message element(flat);
            unsigned command = element.get(zq::STD_ID, 0);
            for (Command& e : entries)
                if (e.command == command && e.supported)
                    e.allowed = element.get(kPolicyAllowedField, false);
        }
    }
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
    if (!filterRecords.empty()) {
        vector<zq::flat_message> records;
        for (message const& r : filterRecords)
            records.push_back(zq::flat_message(r));
        msg.set(kFilterRecordsField, records);
    }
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
            msg.set(kSelectorField, kTemplateSelector);
            msg.set(kViewField, 0u);
            send(
                handler, entries[kGetAll].command, path, msg, &ObjectMap::onTemplate, nullptr, nullptr, 0, 0);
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
    for (auto& e : objects)
        unconfirmed.insert(e.first);
    if (load) {
        inFlight.erase(load);
        load->detach();
        load = nullptr;
        sel |= loadSelector;
    }
    loadSelector = sel;
    loadContinued = false;
    previousId = noKey;
    message msg;
    if (viewValue)
        msg.set(kViewField, viewValue);
    if (!filterRecords.empty()) {
        vector<zq::flat_message> records;
        for (message const& r : filterRecords)
            records.push_back(zq::flat_message(r));
        msg.set(kFilterRecordsField, records);
    }
    commonFields(msg, loadSelector);
    load = send(handler, entries[kGetAll].command, path, msg, &ObjectMap::onLoad, nullptr, nullptr, 0, 0);
}

void ObjectMap::takeOut(IObject* object, bool tell, bool moreFollows)
{
    Reference<IObject> held(object);
    unsigned id = object->getID();
    removeFromMap(id, object);
    if (tell)
        dispatch(mapEvent::kRemoved, object, id, moreFollows);
    object->setID(noKey);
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
            for (unsigned id : unconfirmed) {
                Entry* e = objects.get(id);
                if (e) {
                    Reference<IObject> object = e->object;
                    removeFromMap(id, object);
                    object->setID(noKey);
                }
            }
            unconfirmed.clear();
            previousId = noKey;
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
    totalCount = reply.get(kTotalCountField, noKey);
    statusText = reply.get(kStatusField);
    if (!statusText.empty())
        dispatchState(0);
    if (reply.has(zq::STD_OBJS)) {
        vector<zq::flat_message> const& elements = reply.getMessageArrayRef(zq::STD_OBJS);
        size_t n = elements.size();
        bool individual = n < kBulkBatch;
        bool lastGaveObject = true;
        for (size_t i = 0; i < n; ++i) {
            message element(elements[i]);
            unsigned id;
            lastGaveObject = false;
            if (!elementId(element, &id))
                continue;
            Reference<IObject> object = findObject(id);
            bool isNew = !object;
            if (isNew) {
                object = createObject(element, id);
                if (!object)
                    continue;
                addToMap(id, object);
            }
            if (IPacker* packer = object->getPacker())
                packer->unpack(element, object.get());
            placeAfter(object, previousId);
            previousId = id;
            lastGaveObject = true;
            if (individual)
                dispatch(isNew ? mapEvent::kAdded : mapEvent::kChanged, object, id, i + 1 < n);
            unconfirmed.erase(id);
        }
        if (!individual || (n > 0 && !lastGaveObject))
            dispatch(mapEvent::kReloaded, nullptr, noKey, false);
    }
    unsigned next = reply.get(zq::STD_GETALLID, noKey);
    bool more = reply.has(zq::STD_GETALLID) && next != noKey;
    if (more || reply.has(kContinuationField)) {
        message msg;
        if (!filterRecords.empty()) {
            vector<zq::flat_message> records;
            for (message const& r : filterRecords)
                records.push_back(zq::flat_message(r));
            msg.set(kFilterRecordsField, records);
        }
        commonFields(msg, loadSelector);
        if (more)
            msg.set(zq::STD_GETALLID, next);
        if (reply.has(kContinuationField))
            msg.set(kContinuationField, reply.getMessageRef(kContinuationField));
        loadContinued = true;
        load = send(handler, entries[kGetAll].command, path, msg, &ObjectMap::onLoad, nullptr, nullptr, 0, 0);
    } else {
        vector<IObject*> gone;
        for (unsigned id : unconfirmed)
            if (Entry* e = objects.get(id))
                gone.push_back(e->object);
        unconfirmed.clear();
        previousId = noKey;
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
    message const& msg = static_cast<MessageEvent*>(event)->getMessageRef();
    totalCount = msg.get(kTotalCountField, noKey);
    size_t n = msg.has(zq::STD_OBJS) ? msg.countMessageArray(zq::STD_OBJS.key()) : 0;
    if (errorText.empty()) {
        if (!msg.has(zq::STD_OBJS)) {
            reload(0);
        } else {
            // Copy: applying may run observers that reach this message's owner.
            vector<zq::flat_message> elements = msg.getMessageArrayRef(zq::STD_OBJS);
            bool bulk = pendingAdds == 0 && n >= kBulkBatch;
            for (zq::flat_message const& flat : elements) {
                message element(flat);
                if (element.get(zq::STD_DEAD, 0) == 0 && requestFilter && !requestFilter->accept(element))
                    continue;
                unsigned id;
                if (!applyNotifiedObject(element, bulk) && pendingAdds > 0 && elementId(element, &id))
                    deferred.push_back(Deferred {id, element});
            }
            if (bulk)
                dispatch(mapEvent::kReloaded, nullptr, noKey, false);
        }
    }
    // Every element the device sent used credit, whether or not it was
    // applied; the top-up gives back exactly what was used, so the device's
    // count and ours never drift apart and the stream never stalls.
    if (n == 0 || tornDown || !isSubscribed())
        return;
    credit = n >= credit ? 0 : credit - unsigned(n);
    if (credit < kCreditLow) {
        message top;
        top.set(kCreditField, kCredit - credit);
        credit = kCredit;
        vector<unsigned> to = keyedPath();
        handler->sendCmd(kCreditCommand, to.data(), top);
    }
}

bool ObjectMap::applyNotifiedObject(message const& element, bool bulk)
{
    unsigned id;
    bool hasId = elementId(element, &id);
    if (element.get(zq::STD_DEAD, 0) != 0) {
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
    }
    if (IPacker* packer = object->getPacker())
        packer->unpack(element, object.get());
    bool passes = true;
    for (auto& f : localFilters)
        passes = passes && f->matches(object.get());
    if (isNew) {
        if (!passes)
            return !ordered;
        addToMap(id, object);
        if (!bulk)
            dispatch(mapEvent::kAdded, object, id, false);
    } else if (!passes) {
        takeOut(object, !bulk, false);
        return !ordered;
    } else if (!bulk) {
        dispatch(mapEvent::kChanged, object, id, false);
    }
    if (ordered && holds(object)) {
        unsigned next = element.get(zq::STD_NEXTID, noKey);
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
    send(handler, entries[kGetObject].command, path, msg, &ObjectMap::onLookup, nullptr, waiting, id,
        kLookupTimeoutMs);
}

void ObjectMap::onLookup(message const& reply, IObject*, EventListener* waiting, unsigned id)
{
    if (isError(reply, nullptr, nullptr) || id == noKey) {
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
        IDeviceFilterTest* hard = queryInterface<IDeviceFilterTest>(t, iid::ConvertorExtension);
        if (!hard)
            continue;
        locals.push_back(t);
        records.push_back(hard->getFilterMessage());
    }
    bool recordsChanged = !filterRecords.empty() || !records.empty();
    localFilters = locals;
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
    if (id == noKey) {
        if (IPacker* packer = object->getPacker())
            packer->unpack(templ, object);
        if (ordered && msg.has(zq::STD_NEXTID))
            keptNext[object] = msg.get(zq::STD_NEXTID);
    }
    return object;
}

void ObjectMap::getIds(vector<unsigned>& out)
{
    for (auto& e : objects)
        out.push_back(e.first);
}

IObject* ObjectMap::findObject(unsigned id)
{
    Entry* e = objects.get(id);
    return e ? e->object.get() : nullptr;
}

bool ObjectMap::holds(IObject* object) const
{
    if (!object || !object->hasID())
        return false;
    Entry const* e = objects.get(object->getID());
    return e && e->object.get() == object;
}

IObject* ObjectMap::getOrCreate(unsigned id)
{
    if (IObject* object = findObject(id))
        return object;
    if (id == noKey)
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
    Entry* e = objects.get(id);
    if (e) {
        e->object = object;
        return;
    }
    Entry fresh;
    fresh.object = object;
    objects.insert(id, fresh);
    if (ordered) {
        unsigned before = noKey;
        if (unsigned* kept = keptNext.get(object)) {
            before = *kept;
            keptNext.erase(object);
        }
        link(id, before != id && objects.contains(before) ? before : noKey);
    }
}

void ObjectMap::removeFromMap(unsigned id, IObject* object)
{
    Entry* e = objects.get(id);
    if (!e || (object && e->object.get() != object))
        return;
    if (ordered)
        unlink(id);
    objects.erase(id);
}

void ObjectMap::link(unsigned id, unsigned beforeId)
{
    Entry* e = objects.get(id);
    Entry* b = beforeId == noKey ? nullptr : objects.get(beforeId);
    if (!b) {
        e->prev = tail;
        e->next = noKey;
        if (tail != noKey)
            objects.get(tail)->next = id;
        else
            head = id;
        tail = id;
    } else {
        e->next = beforeId;
        e->prev = b->prev;
        if (b->prev != noKey)
            objects.get(b->prev)->next = id;
        else
            head = id;
        b->prev = id;
    }
    orderChanged();
}

void ObjectMap::unlink(unsigned id)
{
    Entry* e = objects.get(id);
    if (e->prev != noKey)
        objects.get(e->prev)->next = e->next;
    else
        head = e->next;
    if (e->next != noKey)
        objects.get(e->next)->prev = e->prev;
    else
        tail = e->prev;
    e->prev = e->next = noKey;
    orderChanged();
}

bool ObjectMap::placeBefore(IObject* object, unsigned next)
{
    if (!ordered || !holds(object))
        return false;
    unsigned id = object->getID();
    // An object named as its own successor is a device fault; stay put.
    if (next == id)
        return false;
    if (!objects.contains(next))
        next = noKey;
    if (objects.get(id)->next == next)
        return false;
    unlink(id);
    link(id, next);
    return true;
}

bool ObjectMap::placeAfter(IObject* object, unsigned previous)
{
    if (!ordered || !holds(object))
        return false;
    unsigned id = object->getID();
    if (previous == id)
        return false;
    Entry* p = objects.get(previous);
    unsigned next = p ? p->next : head;
    if (next == id)
        return false;
    unlink(id);
    link(id, next);
    return true;
}

unsigned ObjectMap::nextId(IObject* object)
{
    if (!holds(object))
        return noKey;
    if (ordered)
        return objects.get(object->getID())->next;
    auto i = objects.upper_bound(object->getID());
    return i == objects.end() ? noKey : i->first;
}

unsigned ObjectMap::position(IObject* object)
{
    if (!ordered || !holds(object))
        return noKey;
    if (!indexesValid) {
        unsigned index = 0;
        for (unsigned id = head; id != noKey;) {
            Entry* e = objects.get(id);
            e->index = index++;
            id = e->next;
        }
        indexesValid = true;
    }
    return objects.get(object->getID())->index;
}

void ObjectMap::getOrderedIds(vector<unsigned>& out)
{
    if (!ordered) {
        getIds(out);
        return;
    }
    for (unsigned id = head; id != noKey; id = objects.get(id)->next)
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
    dispatch(mapEvent::kReloaded, nullptr, noKey, false);
}

void ObjectMap::clear()
{
    vector<Reference<IObject>> gone;
    for (auto& e : objects)
        gone.push_back(e.second.object);
    objects.clear();
    head = tail = noKey;
    orderChanged();
    for (auto& o : gone)
        o->setID(noKey);
    dispatch(mapEvent::kReloaded, nullptr, noKey, false);
}

string ObjectMap::makeName(string const& prefix)
{
    set<unsigned> taken;
    for (auto& e : objects) {
        string name = e.second.object->toString();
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
    if (field == noKey) {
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
    if (packerBool(object, packerId::kDynamic, false))
        return;
    setObject(object, listener);
}

void ObjectMap::packObject(message& msg, IObject* object)
{
    if (IPacker* packer = object->getPacker())
        packer->pack(msg, object);
    if (ordered && !object->hasID()) {
        unsigned* kept = keptNext.get(object);
        msg.set(zq::STD_NEXTID, kept ? *kept : noKey);
    }
}

void ObjectMap::setObject(IObject* object, EventListener* listener)
{
    Reference<IObject> held(object);
    message msg;
    commonFields(msg, 0);
    packObject(msg, object);
    if (!object->hasID()) {
        if (!used(kAdd))
            return;
        if (auto* queued = pendingStores.get(object)) {
            queued->push_back(listener);
            return;
        }
        pendingStores.insert(object, vector<Reference<EventListener>>());
        ++pendingAdds;
        send(handler, entries[kAdd].command, path, msg, &ObjectMap::onAdd, object, listener, 0, 0);
        return;
    }
    if (!used(kSet)) {
        complete(listener, object, false);
        return;
    }
    msg.set(zq::STD_ID, object->getID());
    send(handler, entries[kSet].command, path, msg, &ObjectMap::onSet, object, listener, 0, 0);
}

void ObjectMap::onAdd(message const& reply, IObject* object, EventListener* listener, unsigned)
{
    vector<Reference<EventListener>> queued;
    if (auto* q = pendingStores.get(object)) {
        queued = *q;
        pendingStores.erase(object);
    }
    if (!isError(reply, nullptr, nullptr)) {
        unsigned id = reply.get(zq::STD_ID, noKey);
        IObject* other = id == noKey ? nullptr : findObject(id);
        if (other && other != object)
            takeOut(other, true, false);
        if (!object->hasID() && id != noKey) {
            if (totalCount != noKey)
                ++totalCount;
            object->setID(id);
            addToMap(id, object);
            if (ordered)
                placeBefore(object, noKey);
        }
        complete(listener, object, false);
        if (holds(object)) {
            dispatch(mapEvent::kAdded, object, id, false);
            if (rereadAfterWrite)
                refresh(object, 0);
            applyDeferred(id);
            for (auto& l : queued)
                setObject(object, l);
        }
    } else {
        reload(0);
        showError("Couldn't add " + object->getName(), reply);
        complete(listener, object, true);
    }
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
    send(handler, entries[kRemove].command, path, msg, &ObjectMap::onRemove, object, listener, 0, 0);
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
    if (!holds(object)) {
        complete(listener, object, false);
        return;
    }
    if (totalCount != 0 && totalCount != noKey)
        --totalCount;
    unsigned id = object->getID();
    removeFromMap(id, object);
    complete(listener, object, false);
    dispatch(mapEvent::kRemoved, object, id, false);
    object->setID(noKey);
}

void ObjectMap::moveObject(IObject* object, unsigned beforeId, EventListener* listener)
{
    if (!ordered || !used(kMove) || !object->hasID() || beforeId == object->getID())
        return;
    message msg;
    commonFields(msg, 0);
    msg.set(zq::STD_ID, object->getID());
    if (beforeId != noKey)
        msg.set(zq::STD_NEXTID, beforeId);
    send(handler, entries[kMove].command, path, msg, &ObjectMap::onMove, object, listener, beforeId, 0);
}

void ObjectMap::onMove(message const& reply, IObject* object, EventListener* listener, unsigned beforeId)
{
    if (!isError(reply, nullptr, nullptr)) {
        if (holds(object)) {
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
    commonFields(msg, bits | selector);
    msg.set(zq::STD_ID, object->getID());
    send(handler, entries[kGetObject].command, path, msg, &ObjectMap::onGet, object, nullptr, 0, 0);
}

void ObjectMap::onGet(message const& reply, IObject* object, EventListener*, unsigned)
{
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
        takeOut(object, true, false);
    }
}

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

// The objects of a map that pass a predicate; its notifier follows the map
// only while it has listeners of its own.
class PredicateEnum : public IEnum, public INotifier {
public:
    PredicateEnum(IObjectMap* map, Predicate* predicate) : map(map), predicate(predicate) {}
    ~PredicateEnum() override
    {
        if (relay)
            map->getNotifier()->removeListener(relay);
    }
    void getValues(vector<unsigned>& out) override
    {
        vector<unsigned> ids;
        map->getIds(ids);
        for (unsigned id : ids)
            if (passes(id))
                out.push_back(id);
    }
    bool lookup(unsigned id, string* name) override { return passes(id) && map->lookupName(id, name); }
    string getSecondaryText(unsigned id) override { return passes(id) ? map->getName(id) : string(); }
    int getStyle(unsigned id) override { return passes(id) ? int(map->getAttrs(id)) : 0; }
    INotifier* getNotifier() override { return this; }
    void* cast(unsigned id) override
    {
        if (id == iid::ChangeSource)
            return static_cast<INotifier*>(this);
        return IEnum::cast(id);
    }
    void addListener(EventListener* listener) override
    {
        if (listeners.empty()) {
            relay = newMemberListener(this, &PredicateEnum::onMapEvent);
            map->getNotifier()->addListener(relay);
        }
        listeners.addListener(listener);
    }
    void removeListener(EventListener* listener) override
    {
        listeners.removeListener(listener);
        if (listeners.empty() && relay) {
            map->getNotifier()->removeListener(relay);
            relay = nullptr;
        }
    }

private:
    bool passes(unsigned id)
    {
        IObject* object = map->findObject(id);
        return object && predicate->test(object);
    }
    void onMapEvent(IEvent* event)
    {
        ObjectMapEvent* e = static_cast<ObjectMapEvent*>(event);
        unsigned kind = e->getKind();
        if (kind == mapEvent::kAdded || kind == mapEvent::kChanged || kind == mapEvent::kMoved) {
            if (!passes(e->getId()))
                return;
        } else if (kind > mapEvent::kStateChanged) {
            return;
        }
        listeners.notify(event);
    }

    Reference<IObjectMap> map;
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
        if (!packer) {
            Reference<IObject> sample = create(message());
            if (sample)
                packer = sample->getPacker();
        }
        return packer;
    }
    IObject* create(message const& msg) override
    {
        Creator use = creator;
        if (typeField != noKey) {
            unsigned value = msg.get(zq::u32_id(typeField), noKey);
            for (Type const& t : types)
                if (t.value == value) {
                    use = t.creator;
                    break;
                }
        }
        if (!use)
            return nullptr;
        IObject* object = static_cast<IObject*>(use(msg));
        if (object)
            object->setID(noKey);
        return object;
    }
    IObject* createOfType(unsigned type) override
    {
        message msg;
        if (typeField != noKey)
            msg.set(zq::u32_id(typeField), type);
        return create(msg);
    }
    void getTypes(vector<std::pair<string, unsigned>>& out) override
    {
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

IElementIterator* ObjectMap::createIterator()
{
    vector<unsigned> ids;
    getOrderedIds(ids);
    return createIdIterator(this, static_cast<vector<unsigned>&&>(ids));
}

IEnum* ObjectMap::createEnum(Predicate* predicate) { return new PredicateEnum(this, predicate); }

IElementIterator* createIdIterator(IGenericMap* map, vector<unsigned>&& ids)
{
    return new MapIterator(map, static_cast<vector<unsigned>&&>(ids));
}

IObjectFactory* createObjectFactory(IObjectFactory::Creator creator, unsigned typeField)
{
    return new FunctionFactory(creator, typeField);
}

IObjectMap* createObjectMap(
    IObjectFactory::Creator creator, unsigned const* path, bool editable, unsigned writePolicy)
{
    return new ObjectMap(createObjectFactory(creator), path, editable, false, false, writePolicy);
}

IObjectMap* createObjectMap(IObjectFactory::Creator creator, zq::u32_id typeField, unsigned const* path,
    bool editable, unsigned writePolicy)
{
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
