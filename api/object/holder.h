// Object holders: one device object that is not a table (a service's global
// settings), read with CMD_GET and written with CMD_SET at its handler path.
// The holder owns the object, reads it when it starts, follows the device's
// notifications (or re-reads it every refresh period) and writes it back
// when a window stores it.
#pragma once

#include "api/object/object.h"

// iid::ObjectHolder.
class IObjectHolder : public IObjectOwner {
public:
    virtual void teardown() = 0;
    // An optional key sent with every request: a u32 under field number
    // field. While the value is 0xFFFFFFFF nothing is sent.
    virtual void setKey(unsigned field, unsigned value) = 0;
    virtual unsigned getKeyValue() = 0;
    // period 0: follow the device's notifications; else re-read every period
    // milliseconds while observed, asking for the flags.
    virtual void setRefresh(unsigned period, unsigned flags) = 0;
    virtual IObject* getObject() = 0;
    virtual void setGetCommand(unsigned command, bool supported) = 0;
    virtual void setSetCommand(unsigned command, bool supported) = 0;
    virtual void addPolicyListener(EventListener* listener) = 0;
    virtual void removePolicyListener(EventListener* listener) = 0;
    virtual bool canGet() = 0;
    virtual bool canSet() = 0;
    // False when already started or the subscription failed.
    virtual bool start() = 0;
    virtual void stop() = 0;
    virtual void get(unsigned bits) = 0;
    // The listener (may be null) gets an ObjectEvent for the object.
    virtual void commit(EventListener* listener) = 0;
};

// A new holder (count 0) owning object; the path is copied. It registers as
// the object provider of its type key and, unless unregistered, in the
// holder registry.
IObjectHolder* createObjectHolder(IObject* object, unsigned const* path, bool unregistered);
