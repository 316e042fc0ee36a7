// An object map's objects by id, ascending: sorted runs of ids in blocks,
// each id beside its counted object, a stamp of the load that last saw it
// and, in an ordered map, the slot of its links.
//
// A device table holds up to millions of objects; a tree node per object
// (three links, colour, key and value) cost 48 bytes where this costs 13
// (17 ordered) in a full block. A block holds at most kBlockIds ids; a full
// one splits in halves, except at either end of the map, where a new block
// starts and the full one stays full: a device sends its tables in id order
// (or in reverse), and the blocks of such a load are full. A lone block
// grows by doubling, so that the many small maps of a session take little.
// Blocks that fall under a quarter full merge with a neighbour.
#pragma once

#include <stdint.h>

#include "core/vector.h"

class IObject;

class ObjectIndex {
    struct Block;

public:
    static constexpr unsigned kBlockIds = 256;

    // Where an id stands. Valid until the next insertion or erasure.
    struct Place {
        unsigned block = 0;
        unsigned at = 0;
        bool operator==(Place const& o) const { return block == o.block && at == o.at; }
        bool operator!=(Place const& o) const { return !(*this == o); }
    };
    // One id's entry, as a range-for over the index gives it.
    struct Item {
        unsigned id;
        IObject* object;
        uint8_t seen;
    };
    class Iterator {
    public:
        Iterator(ObjectIndex const* index, Place at) : index(index), at(at) {}
        Item operator*() const { return Item {index->id(at), index->object(at), index->seen(at)}; }
        Iterator& operator++()
        {
            at = index->next(at);
            return *this;
        }
        bool operator!=(Iterator const& o) const { return at != o.at; }

    private:
        ObjectIndex const* index;
        Place at;
    };

    // slots: each id also carries a slot (an ordered map's links).
    explicit ObjectIndex(bool slots);
    ~ObjectIndex();
    ObjectIndex(ObjectIndex const&) = delete;
    ObjectIndex& operator=(ObjectIndex const&) = delete;

    unsigned size() const { return count; }
    bool empty() const { return count == 0; }
    unsigned blockCount() const { return blocks.size(); }
    // The first place, and the place after the last.
    Place first() const { return Place {0, 0}; }
    Place none() const { return Place {unsigned(blocks.size()), 0}; }
    Place next(Place p) const;
    Iterator begin() const { return Iterator(this, first()); }
    Iterator end() const { return Iterator(this, none()); }

    // The place of id, or none().
    Place find(unsigned id) const;
    bool contains(unsigned id) const { return find(id) != none(); }
    // The first id above id, or none().
    Place upperBound(unsigned id) const;

    unsigned id(Place p) const;
    IObject* object(Place p) const;
    uint8_t seen(Place p) const;
    void setSeen(Place p, uint8_t stamp);
    // Slots exist only in an index made with them.
    unsigned slot(Place p) const;
    void setSlot(Place p, unsigned slot);
    // Counts the new object before it releases the old one.
    void setObject(Place p, IObject* object);

    // Adds id with its object (counted), stamp and slot; an id already there
    // is left as it is. The place of id, and whether it is new.
    Place insert(unsigned id, IObject* object, uint8_t seen, bool* inserted);
    // Releases the object and takes the id out.
    void erase(Place p);
    void clear();
    // Every stamp back to 0.
    void clearStamps();

private:
    Block* make(unsigned capacity) const;
    void drop(unsigned b);
    // Opens a gap at place at of block b; the caller fills it.
    Place open(unsigned b, unsigned at);
    // Joins block b with the next one when both fit in one.
    void mergeNext(unsigned b);

    vector<Block*> blocks;
    // The first id of each block, for the search.
    vector<unsigned> firsts;
    unsigned count = 0;
    bool slots;
};
