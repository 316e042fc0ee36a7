// Object maps reached around their interfaces, only for what no device's
// message reaches: objects put straight into a map that follows no device
// (the gallery's sample rows, the benchmarks' tables, tests of what shows or
// reads a map), and the count of its requests in flight that helpers wait
// on. A test with a fake device sends the map notifications instead.
#pragma once

#include "api/container/objectmap_private.h"
#include "core/fatal.h"

struct ObjectMapTestAccess {
    // The object gets the id, when it has none, and enters the map; then the
    // observers hear it was added.
    static void insert(IBase* map, unsigned id, IObject* object) { of(map)->insertObject(id, object); }
    // Each object the same way; then the observers hear one reload.
    static void insertAll(IBase* map, vector<std::pair<unsigned, IObject*>>& objects)
    {
        of(map)->insertObjects(objects);
    }
    // Loads, edits and look-ups in flight.
    static unsigned pendingRequests(IBase* map) { return of(map)->requests.pending(); }

private:
    static ObjectMap* of(IBase* map)
    {
        ObjectMap* own = ObjectMap::of(map);
        ASSERT(own);
        return own;
    }
};
