// The ordered object map's order: the device's order of its objects
// (STD_NEXTID), a list linked through the ids. The neighbours of an entry
// stand apart from the ids, by the slot its id carries in the index: a plain
// map's large tables would otherwise carry them unused.
#pragma once

#include "api/container/objectindex.h"
#include "core/tabledata.h"
#include "core/tree.h"
#include "core/vector.h"

class MapOrder {
public:
    explicit MapOrder(ObjectIndex& objects) : objects(objects) {}
    MapOrder(MapOrder const&) = delete;
    MapOrder& operator=(MapOrder const&) = delete;

    // Links the new entry at `at` before the entry `before` (kNoKey: last).
    void enter(ObjectIndex::Place at, unsigned id, unsigned before);
    // Unlinks the entry at `at` before it leaves the index.
    void leave(ObjectIndex::Place at, unsigned id);
    // Moves the entry at `at` before `next` (kNoKey: last); false, changing
    // nothing, when it stands there already or is named as its own successor
    // (a device fault: it stays put).
    bool moveBefore(ObjectIndex::Place at, unsigned id, unsigned next);
    // Every entry gone.
    void clear();

    unsigned first() const { return head; }
    unsigned nextAt(ObjectIndex::Place at) { return linksAt(at).next; }
    unsigned next(unsigned id) { return linksOf(id).next; }
    // The entry's index in the order, counted once after each change.
    unsigned position(unsigned id);
    void appendIds(vector<unsigned>& out);

    // The successor the device named for a new object, kept until it enters
    // the map: it is linked there, not at the end and then moved.
    void keepNext(IObject* object, unsigned next) { keptNext[object] = next; }
    unsigned const* keptNextOf(IObject* object) { return keptNext.get(object); }
    // The kept successor, forgotten; kNoKey when none was kept.
    unsigned takeNext(IObject* object);
    void forgetNext(IObject* object) { keptNext.erase(object); }
    void forgetAllNext() { keptNext.clear(); }

private:
    struct Links {
        unsigned prev = kNoKey;
        unsigned next = kNoKey;
        unsigned index = kNoKey;  // cached position
    };

    Links& linksAt(ObjectIndex::Place p) { return links[objects.slot(p)]; }
    Links& linksOf(unsigned id) { return linksAt(objects.find(id)); }
    unsigned takeLinks();
    void giveLinks(unsigned slot);
    void link(unsigned id, unsigned before);
    void unlink(unsigned id);

    ObjectIndex& objects;
    vector<Links> links;          // by the entries' slots
    unsigned freeLinks = kNoKey;  // slots no entry holds, chained through next
    unsigned head = kNoKey;       // first and last entry
    unsigned tail = kNoKey;
    bool indexesValid = false;
    map<IObject*, unsigned> keptNext;
};
