// The object map's change journal: every object that came, changed, went or
// moved since the journal began, in the order made, for the readers that
// take the changes instead of walking the map (changesSince). A mark is the
// journal's epoch and a count of changes; a change the journal cannot tell
// (mutated) starts a new epoch, which voids every earlier mark.
#pragma once

#include <stdint.h>

#include "core/tabledata.h"
#include "core/vector.h"

class IObject;
class ObjectIndex;

class MapJournal {
public:
    // The journal keeps the changes of up to as many objects as `objects`
    // holds for readers that are behind.
    explicit MapJournal(ObjectIndex const& objects) : objects(objects) {}
    ~MapJournal() { clear(); }
    MapJournal(MapJournal const&) = delete;
    MapJournal& operator=(MapJournal const&) = delete;

    // Notes a change for the readers of changesSince.
    void note(unsigned kind, unsigned id, IObject* object);
    // A change the journal cannot tell: every earlier mark is void.
    void mutated()
    {
        ++epoch;
        start = 0;
        clear();
    }
    uint64_t mark() const { return uint64_t(epoch) << 32 | (start + kept); }
    bool changesSince(uint64_t since, vector<ElementChange>& changes) const;
    bool countChangesSince(uint64_t since, ChangeCount& out) const;
    void readFrom(void const* reader, uint64_t since);
    void forgetReader(void const* reader);

private:
    // One change: the object's address with the kind in its three low bits
    // (objects are aligned to 8), in two halves so that a change takes 12
    // bytes: its address only, a removed one may be gone.
    struct Noted {
        unsigned id;
        unsigned word[2];

        unsigned kind() const { return word[0] & 7; }
        IObject* object() const
        {
            return reinterpret_cast<IObject*>((uintptr_t(word[1]) << 32 | word[0]) & ~uintptr_t(7));
        }
    };
    static_assert(sizeof(Noted) == 12);
    // The changes lie in blocks of this many, so that the journal of a large
    // table neither moves as it grows nor keeps spare room of up to its own
    // size.
    static constexpr unsigned kBlock = 4096;

    Noted const& at(size_t i) const
    {
        size_t place = skip + i;
        return blocks[place / kBlock][place % kBlock];
    }
    void clear();
    // Where a mark's changes start; false when the journal cannot tell them
    // (another epoch, or dropped).
    bool from(uint64_t since, size_t* first) const;
    // Drops the changes no reader needs any longer, whole blocks at a time.
    void trim();

    ObjectIndex const& objects;
    // Only the changes its readers still need are kept (trim): a reader
    // further behind reloads whole.
    vector<Noted*> blocks;  // oldest first
    unsigned skip = 0;      // changes of the first block already dropped
    unsigned kept = 0;      // changes kept
    unsigned start = 0;     // changes dropped from the journal's front
    unsigned epoch = 1;
    // The mark each reader reads from next.
    vector<std::pair<void const*, uint64_t>> readers;
};
