// Object maps: a device table kept in the program, loaded with CMD_GETALL in
// pages, followed through notifications under a credit of 1000 objects, and
// edited with the standard object protocol. The ordered variant keeps the
// device's order (STD_NEXTID) and can move objects. Every reply reaches the
// map through a completion record of its own request; a map that goes away
// cancels its records, so no late reply touches it.
#pragma once

#include "api/object/object.h"
#include "core/enum.h"
#include "core/message.h"
#include "core/predicate.h"
#include "core/tabledata.h"

class IFilterTest;
class IObjectProvider;
class IPacker;
class RecordView;

// Observer event kinds.
namespace mapEvent {
constexpr unsigned kAdded = 0;
constexpr unsigned kChanged = 1;
constexpr unsigned kRemoved = 2;
constexpr unsigned kMoved = 3;
constexpr unsigned kReloaded = 4;      // id kNoKey
constexpr unsigned kStateChanged = 5;  // id = error code, 0 = none
}  // namespace mapEvent

class IGenericMap;

// What every observer of a map receives. It is an IEnumEvent as well, so the
// table reads it as a row event (type = kind, index = id, flag = more follows).
class ObjectMapEvent : public IEnumEvent {
public:
    ObjectMapEvent(IGenericMap* map, unsigned kind, unsigned id, bool moreFollows);
    ~ObjectMapEvent() override;
    unsigned getKind() const { return kind; }
    unsigned getId() const { return id; }
    bool getMoreFollows() const { return moreFollows; }
    IGenericMap* getMap() const { return map; }

    EventType getType() override { return static_cast<EventType>(kind); }
    unsigned getIndex() override { return id; }
    bool getFlag() override { return moreFollows; }

private:
    IGenericMap* map;  // counted
    unsigned kind;
    unsigned id;
    bool moreFollows;
};

// Makes the objects of a map from received messages; every object it makes
// has no id yet.
class IObjectFactory : public virtual IBase {
public:
    typedef void* (*Creator)(zq::message const&);
    virtual void setCreator(Creator creator) = 0;
    // The packer of the objects it makes (kept alive by the factory).
    virtual IPacker* getPacker() = 0;
    virtual IObject* create(zq::message const& msg) = 0;
    // An object for a record read in place (a notification's element); by
    // default create() over the record made a message.
    virtual IObject* createFromRecord(RecordView const& record);
    virtual IObject* createOfType(unsigned type) = 0;
    // {name, value} of the listed types, in order.
    virtual void getTypes(vector<std::pair<string, unsigned>>& out) = 0;
    // Registers a creator for one value of the type field.
    virtual void addType(unsigned value, string const& name, Creator creator, bool listed) = 0;
};

// A factory over a creator function; typeField kNoKey: no type field.
IObjectFactory* createObjectFactory(IObjectFactory::Creator creator, unsigned typeField = kNoKey);

// Decorates a map's requests and tests its notification elements.
class IRequestFilter : public virtual IBase {
public:
    virtual void decorate(zq::message& msg) = 0;
    virtual bool accept(zq::message const& element) = 0;
};

// The part that object maps and filtered maps share. Its first operations
// are those of IObjectOwner.
class IGenericMap : public IObjectOwner {
public:
    virtual bool canGetAll() = 0;
    virtual bool canGetObject() = 0;
    virtual bool canSet() = 0;
    virtual bool canAdd() = 0;
    virtual bool canRemove() = 0;
    virtual bool canMove() = 0;
    virtual bool mayAdd() = 0;
    virtual bool mayRemove() = 0;
    virtual bool mayGetAll() = 0;
    virtual bool mayMove() = 0;
    virtual unsigned getKeyValue() = 0;
    virtual bool isReadOnly() = 0;
    virtual bool isOrdered() = 0;
    virtual IObjectFactory* getFactory() = 0;
    virtual IPacker* getPacker() = 0;
    // A new object (count 0) owned by the map, not yet in it.
    virtual IObject* createObject(zq::message const& msg, unsigned id) = 0;
    // Appends every id, ascending.
    virtual void getIds(vector<unsigned>& out) = 0;
    virtual IObject* findObject(unsigned id) = 0;
    virtual IObject* getOrCreate(unsigned id) = 0;
    virtual void clearView() = 0;
    // 0: the map's selector.
    virtual void reload(unsigned selector) = 0;
    // Drops the load in flight, if any: its replies change nothing.
    virtual void cancelLoad() = 0;
    virtual void watchObject(IObject* object) = 0;
    virtual void unwatchObject(IObject* object) = 0;
    virtual void setObject(IObject* object, EventListener* listener) = 0;
    virtual void removeObject(IObject* object, EventListener* listener) = 0;
    // beforeId kNoKey: to the end.
    virtual void moveObject(IObject* object, unsigned beforeId, EventListener* listener) = 0;
    virtual void addPolicyListener(EventListener* listener) = 0;
    virtual void removePolicyListener(EventListener* listener) = 0;
    virtual void addStateListener(EventListener* listener) = 0;
    virtual void removeStateListener(EventListener* listener) = 0;

    // Rows.
    virtual IObject* getObject(unsigned id) = 0;
    virtual unsigned getId(IObject* object) = 0;
    virtual unsigned nextId(IObject* object) = 0;
    virtual unsigned parentId(IObject* object) = 0;
    virtual unsigned position(IObject* object) = 0;
    // The device's total when known, else the number held.
    virtual unsigned getObjectCount() = 0;
    virtual string getErrorText(bool* isUnavailableText) = 0;
    virtual string getStatusText() = 0;
    // Elements are IObject pointers.
    virtual IElementIterator* createIterator() = 0;
    virtual void getRowStyle(IObject* object, RowStyle& style) = 0;
    virtual string getComment(IObject* object) = 0;
    virtual void getExtraLines(IObject* object, vector<string>& out) = 0;
    virtual void setFilters(vector<IFilterTest*> const& tests) = 0;
    // Whole-map observers that keep the map following.
    virtual void addObserver(EventListener* listener) = 0;
    virtual void removeObserver(EventListener* listener) = 0;
    using IObjectOwner::addObserver;
    using IObjectOwner::removeObserver;
};

// The object map (iid::ObjectMap).
class IObjectMap : public IGenericMap {
public:
    virtual void teardown() = 0;
    // field kNoKey: value becomes the address key appended to every path;
    // otherwise a filter that writes value under field and accepts only
    // elements that carry it.
    virtual void setKey(unsigned field, unsigned value) = 0;
    virtual void setRequestFilter(IRequestFilter* filter) = 0;
    virtual void setView(unsigned value, string const& unavailableText) = 0;
    virtual void setRereadAfterWrite(bool on) = 0;
    virtual void setSelector(unsigned selector) = 0;
    virtual void setRefresh(unsigned period, unsigned flags) = 0;
    virtual void enable(bool start) = 0;
    virtual void disable() = 0;
    virtual bool isSubscribed() = 0;
    virtual void setLoadedListener(EventListener* listener) = 0;
    virtual void setGetAllCommand(unsigned command, bool supported) = 0;
    virtual void setGetObjectCommand(unsigned command, bool supported) = 0;
    virtual void setSetCommand(unsigned command, bool supported) = 0;
    virtual void setAddCommand(unsigned command, bool supported) = 0;
    virtual void setRemoveCommand(unsigned command, bool supported) = 0;
    virtual void setMoveCommand(unsigned command, bool supported) = 0;
    virtual void setReadOnly(bool on) = 0;
    // At most limit objects (0: no limit): adding one more is refused and
    // the text shown (a text of its own when empty).
    virtual void setObjectLimit(unsigned limit, string const& text) = 0;
    virtual IEnum* getEnum() = 0;
    // An enumeration (count 0) of the objects that pass the predicate.
    virtual IEnum* createEnum(Predicate* predicate) = 0;
    // Every object out, then one reload event.
    virtual void clear() = 0;
    // The first prefix + number (from 1) that no object's name uses.
    virtual string makeName(string const& prefix) = 0;
    // The object's fields as an add or set sends them.
    virtual void packObject(zq::message& msg, IObject* object) = 0;
    // Observers that do not keep the map following.
    virtual void addPassiveObserver(EventListener* listener) = 0;
    virtual void removePassiveObserver(EventListener* listener) = 0;
};

// Maps refer to the caller's path (ended by 0xFFFFFFFF) without copying it.
// A new map has count 0 and is not enabled.
IObjectMap* createObjectMap(
    IObjectFactory::Creator creator, unsigned const* path, bool editable, unsigned writePolicy);
IObjectMap* createObjectMap(IObjectFactory::Creator creator, zq::u32_id typeField, unsigned const* path,
    bool editable, unsigned writePolicy);
IObjectMap* createObjectMap(
    IObjectFactory* factory, unsigned const* path, bool editable, unsigned writePolicy);
IObjectMap* createOrderedObjectMap(
    IObjectFactory::Creator creator, unsigned const* path, bool editable, bool movable, unsigned writePolicy);
IObjectMap* createOrderedObjectMap(IObjectFactory::Creator creator, zq::u32_id typeField,
    unsigned const* path, bool editable, bool movable, unsigned writePolicy);
IObjectMap* createOrderedObjectMap(
    IObjectFactory* factory, unsigned const* path, bool editable, bool movable, unsigned writePolicy);

// An iterator over the objects of those ids that the map still holds when
// it gets to them.
IElementIterator* createIdIterator(IGenericMap* map, vector<unsigned>&& ids);
