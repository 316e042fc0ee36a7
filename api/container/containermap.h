// One object map per key of a device table that exists once per parent
// object: every child asks the same path with its key appended.
#pragma once

#include "api/container/objectmap.h"

class IContainerMap : public virtual IBase {
public:
    // These three apply to children made later; existing ones keep theirs.
    virtual void setSelector(unsigned selector) = 0;
    virtual void setRefresh(unsigned period, unsigned flags) = 0;
    virtual void setRereadAfterWrite(bool on) = 0;
    virtual void enableAll() = 0;
    virtual void disableAll() = 0;
    // The child of that key, made on first use.
    virtual IObjectMap* getMap(unsigned key) = 0;
    virtual IObjectMap* createChild() = 0;
};

// New container maps (count 0) with plain or ordered children.
IContainerMap* createContainerMap(IObjectFactory::Creator creator, unsigned const* path, bool editable);
IContainerMap* createOrderedContainerMap(
    IObjectFactory::Creator creator, unsigned const* path, bool editable);
