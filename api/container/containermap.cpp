// Container maps: children made on demand, settings handed to new children.
#include "api/container/containermap.h"

#include "core/tree.h"

namespace {

constexpr unsigned kChildWritePolicy = 0x80;

// Settings are kept here and copied into a child when getMap makes it. Only enableAll and
// disableAll also reach children that already exist.
class ContainerMap : public IContainerMap {
public:
    ContainerMap(IObjectFactory::Creator creator, unsigned const* path, bool editable, bool ordered)
        : factory(createObjectFactory(creator)), path(path), editable(editable), ordered(ordered)
    {
    }

    void setSelector(unsigned value) override { selector = value; }
    void setRefresh(unsigned period, unsigned flags) override
    {
        refreshPeriod = period;
        refreshFlags = flags;
    }
    void setRereadAfterWrite(bool on) override { rereadAfterWrite = on; }
    void enableAll() override
    {
        enabled = true;
        for (auto& c : children)
            c.second->enable(true);
    }
    void disableAll() override
    {
        enabled = false;
        for (auto& c : children)
            c.second->disable();
    }
    // Children are never dropped, so a key gives the same map for as long as the container lives.
    // The container holds the reference.
    IObjectMap* getMap(unsigned key) override
    {
        if (Reference<IObjectMap>* child = children.get(key))
            return *child;
        Reference<IObjectMap> child = createChild();
        // The key goes into the child's path and its type key, so that each
        // child answers look-ups for its own key.
        child->setKey(kNoKey, key);
        // Zero stands for "not set": the child then keeps its own default.
        if (selector)
            child->setSelector(selector);
        // With a period of 0 the call is left out, so flags stored alongside it do not reach the
        // child either.
        if (refreshPeriod)
            child->setRefresh(refreshPeriod, refreshFlags);
        child->setRereadAfterWrite(rereadAfterWrite);
        if (enabled)
            child->enable(true);
        // Stored only once it is set up, so a later look-up finds a finished child.
        children.insert(key, child);
        return child;
    }
    // Gives a bare child: no key, none of the stored settings, and not entered in children. getMap
    // adds all of that.
    IObjectMap* createChild() override
    {
        return ordered ? createOrderedObjectMap(factory, path, editable, true, kChildWritePolicy)
                       : createObjectMap(factory, path, editable, kChildWritePolicy);
    }

private:
    Reference<IObjectFactory> factory;
    // Borrowed, not copied: the array must outlive the container, since children made later are
    // given it too.
    unsigned const* path;
    map<unsigned, Reference<IObjectMap>> children;
    unsigned selector = 0;
    unsigned refreshPeriod = 0;
    unsigned refreshFlags = 0;
    bool enabled = false;
    bool rereadAfterWrite = false;
    bool editable;
    bool ordered;
};

}  // namespace

IContainerMap* createContainerMap(IObjectFactory::Creator creator, unsigned const* path, bool editable)
{
    return new ContainerMap(creator, path, editable, false);
}

IContainerMap* createOrderedContainerMap(IObjectFactory::Creator creator, unsigned const* path, bool editable)
{
    return new ContainerMap(creator, path, editable, true);
}
