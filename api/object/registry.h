// Process-wide registries of the live object maps and object holders, found
// by handler path, so that windows showing the same device table or setting
// share one container. Containers register themselves when they are made and
// leave when they are torn down; the registries count nothing.
//
// Entries are kept in an ordered map by the path's first hop, never in a
// vector indexed by it: a hop comes from a description the device sent, and
// must not decide how much memory the registry takes. The children of a
// container map share one path and differ in the address key appended to
// their requests; they register with that key, and a look-up names the key
// it wants, so each child is found, not only the first.
#pragma once

#include "core/tree.h"
#include "core/vector.h"

class IObjectMap;
class IObjectHolder;

// No address key: the container addresses its path as it stands.
constexpr unsigned kNoAddressKey = 0xFFFFFFFF;

// Paths longer than this many hops (end marker not counted) never match:
// the comparison stops there instead of walking an unterminated array.
constexpr unsigned kMaxPathHops = 64;

// True when both paths hold the same hops up to their end markers.
bool samePath(unsigned const* a, unsigned const* b);

// Containers register the pointer their look-up answers: IObjectMap* in
// the map registry, IObjectHolder* in the holder registry.
class ContainerRegistry {
public:
    // The path is the container's own array, not copied: it must outlive the
    // registration. A later entry for an equal path and key stays behind the
    // earlier ones.
    void add(void* container, unsigned const* path, unsigned key = kNoAddressKey);
    // Forgets the container's entry; nothing when it has none.
    void remove(void* container);
    // Moves the container's entry to another address key (a container map
    // keys its child after making it); it goes behind the entries already
    // registered under that path and key.
    void setKey(void* container, unsigned key);
    // The first container registered for the path and key, or null.
    void* find(unsigned const* path, unsigned key = kNoAddressKey) const;
    unsigned size() const;

private:
    struct Entry {
        void* container;
        unsigned const* path;
        unsigned key;
    };
    bool take(void* container, Entry* out);

    map<unsigned, vector<Entry>> byHop;
};

// The two registries.
ContainerRegistry& objectMapRegistry();
ContainerRegistry& objectHolderRegistry();

// The live object map for a path (and address key), or null.
IObjectMap* getObjectMap(unsigned const* path, unsigned key = kNoAddressKey);
// The live object holder for a path, or null.
IObjectHolder* getObjectHolder(unsigned const* path);
