// Device objects and their owners.
//
// An IObject is one object the program holds for a device: a row of a device
// table, the single object behind a settings form, the arguments of an action.
// It knows its id on the device and its owner, the container that loaded it
// and stores it back. What is type-specific (fields, packing) goes through
// the object's packer.
#pragma once

#include <stdint.h>

#include "core/base.h"
#include "core/geometry.h"
#include "core/listener.h"
#include "core/producer.h"
#include "core/string.h"
#include "core/vector.h"

class IFlag;
class IIcon;
class IObjectOwner;
class IPacker;
class CType;

namespace zq {
class message;
}

// The id of an object the device has not given one yet.
constexpr uint32_t kNoObjectId = 0xFFFFFFFF;

// The counted base is the object's first part (IWindowProducer's plain
// base): an IObject* is also its IBase*.
class IObject : public IWindowProducer {
public:
    IObject() : id(kNoObjectId), owner(nullptr) {}
    ~IObject() override {}

    uint32_t getID() const { return id; }
    bool hasID() const { return id != kNoObjectId; }
    void setID(uint32_t newId) { id = newId; }
    IObjectOwner* getOwner() const { return owner; }
    void setOwner(IObjectOwner* newOwner) { owner = newOwner; }

    // 110 gives the object itself.
    void* cast(unsigned iid) override;

    IWindow* createWindow() override { return nullptr; }
    IWindow* createWindow(void* /*key*/) override { return nullptr; }
    // The owner's type key; an object without owner is an internal fault.
    string getType() override;
    // Field 5 of the packer, a u32, as its four bytes least significant
    // first; empty without packer or value.
    string getSubtype() override;
    unsigned getTypeId() override { return id; }

    virtual bool canClone() { return true; }
    virtual bool canRemove() { return canClone(); }
    virtual IPacker* getPacker() = 0;
    virtual void setToDefaults() {}
    virtual string toString();
    virtual string getName() { return toString(); }
    virtual string getAlias() { return string(); }
    // Appends the object's flags; answers how many it added.
    virtual unsigned getFlags(vector<IFlag*>& /*out*/) { return 0; }
    virtual IIcon* getIcon() { return nullptr; }
    virtual Color getColor();
    virtual unsigned getAttrs() { return 0; }
    virtual uint32_t getParentID() { return kNoObjectId; }
    virtual CType* getCType() { return nullptr; }

private:
    // The id first: on a 64-bit build it fills the room after the count,
    // and a device row's record is a size class smaller.
    uint32_t id;
    IObjectOwner* owner;  // not counted
};

// The container of objects: loads them, follows them and stores them back.
// Owners add their own operations after these.
class IObjectOwner : public virtual IBase {
public:
    ~IObjectOwner() override {}
    // Observe one object, or with null the whole container.
    virtual void addObserver(IObject* object, EventListener* listener) = 0;
    virtual void removeObserver(IObject* object, EventListener* listener) = 0;
    // Writes the object back; the listener (may be null) gets an ObjectEvent.
    virtual void store(IObject* object, EventListener* listener) = 0;
    virtual void refresh(IObject* object, uint32_t flags) = 0;
    virtual bool isReady() { return true; }
    virtual bool canStore() { return true; }
    virtual string getTypeKey() = 0;
    // The object changed locally: tell its observers.
    virtual void changed(IObject* object) = 0;
};

// The completion of a store or a look-up: the object and whether it failed.
class ObjectEvent : public IEvent {
public:
    ObjectEvent(IObject* object, bool failed) : object(object), failed(failed) {}
    IObject* getObject() const { return object; }
    // True when the operation failed.
    bool getFlag() const { return failed; }

private:
    Reference<IObject> object;
    bool failed;
};

// A new event (count 0).
ObjectEvent* newObjectEvent(IObject* object, bool failed);

// Owner of one stand-alone object (interface 1013).
class ISingleObjectOwner : public IObjectOwner {
public:
    virtual IObject* getObject() = 0;
    // Sends the object; the listener (may be null) gets an ObjectEvent.
    virtual void commit(EventListener* listener) = 0;
    // Forgets a pending commit's listener: its completion is not delivered.
    virtual void removeCommitListener(EventListener* listener) = 0;
    // Leading text of the error box when the device refuses the commit.
    virtual void setErrorTitle(string const& title) = 0;
    virtual void setTitle(string const& title) = 0;
    virtual string getTitle() = 0;
};

// Owns object and sends it packed with command to path (ended by 0xFFFFFFFF)
// through the global handler. Installs itself as the object's owner. The path
// is copied, at most kMaxOwnerPath hops.
ISingleObjectOwner* createObjectOwner(IObject* object, uint32_t const* path, uint32_t command);
constexpr unsigned kMaxOwnerPath = 64;

// Owns object and hands it packed to handler on store; the type key is "term".
ISingleObjectOwner* createFactoryOwner(IObject* object, void* (*handler)(zq::message const&));
