/*
 * Keeps objects sorted by id in a row of blocks, with a parallel list, firsts, holding the first
 * id of each block. A look-up searches firsts for the block and then the block for the id, and the
 * answer is a Place: block number and position. Inserting and erasing shift entries and may grow,
 * split, merge or drop blocks, so a Place taken earlier may then name another entry. Between calls
 * no block is empty, firsts matches the blocks and count is the number of entries. The index holds
 * one reference to each non-null object it stores.
 */
#include "api/container/objectindex.h"

#include <string.h>

#include <new>

#include "api/object/object.h"
#include "core/fatal.h"

// A block's header, then its ids, objects, stamps and (in an index with
// slots) slots, each an array of the block's capacity. Capacities are powers
// of two from 8 up, so every array starts aligned.
struct ObjectIndex::Block {
    unsigned size;
    unsigned capacity;

    unsigned* ids() { return reinterpret_cast<unsigned*>(this + 1); }
    IObject** objects() { return reinterpret_cast<IObject**>(ids() + capacity); }
    uint8_t* stamps() { return reinterpret_cast<uint8_t*>(objects() + capacity); }
    unsigned* slotArray() { return reinterpret_cast<unsigned*>(stamps() + capacity); }
    static size_t bytes(unsigned capacity, bool slots)
    {
        // With 8-byte pointers, capacity 8 and slots, the header takes 8 bytes, the ids start at
        // 8, the objects at 40, the stamps at 104 and the slots at 112, 144 bytes in all.
        return sizeof(Block) + capacity * (sizeof(unsigned) + sizeof(IObject*) + 1 + (slots ? 4 : 0));
    }
    unsigned lastId() { return ids()[size - 1]; }
    // Entries from..from+n of this block to place to of block into.
    void copyTo(Block* into, unsigned from, unsigned n, unsigned to, bool slots)
    {
        if (n == 0)
            return;
        // memmove, because into may be this same block: open() shifts entries up by one and
        // erase() shifts them down.
        memmove(into->ids() + to, ids() + from, n * sizeof(unsigned));
        memmove(into->objects() + to, objects() + from, n * sizeof(IObject*));
        memmove(into->stamps() + to, stamps() + from, n);
        if (slots)
            memmove(into->slotArray() + to, slotArray() + from, n * sizeof(unsigned));
    }
    // The first position whose id is not below the given one, or size when there is none. For ids
    // 3, 7, 9: 7 gives 1, 8 gives 2 and 10 gives 3.
    unsigned lowerBound(unsigned id)
    {
        unsigned const* a = ids();
        unsigned lo = 0, hi = size;
        while (lo < hi) {
            unsigned mid = (lo + hi) / 2;
            if (a[mid] < id)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    }
};

static_assert(sizeof(unsigned) == 4 && alignof(IObject*) <= 8);

namespace {

constexpr unsigned kFirstCapacity = 8;

// The last block whose first id is at most id (0 when none is).
unsigned blockFor(vector<unsigned> const& firsts, unsigned id)
{
    // Counts the first ids that are at most id. For firsts 10, 50, 90 the id 60 counts two, so
    // block 1; the id 5 counts none and falls to block 0.
    unsigned lo = 0, hi = firsts.size();
    while (lo < hi) {
        unsigned mid = (lo + hi) / 2;
        if (firsts[mid] <= id)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo ? lo - 1 : 0;
}

}  // namespace

ObjectIndex::ObjectIndex(bool slots) : slots(slots) {}

ObjectIndex::~ObjectIndex() { clear(); }

ObjectIndex::Block* ObjectIndex::make(unsigned capacity) const
{
    // Running out of memory ends the program, so callers need not check for null.
    void* memory = ::operator new(Block::bytes(capacity, slots), std::nothrow);
    if (!memory)
        fatalAbort("ObjectIndex out of memory");
    Block* b = static_cast<Block*>(memory);
    b->size = 0;
    b->capacity = capacity;
    return b;
}

// Frees the block's memory but releases no object: its entries must have been moved or removed
// before. Later blocks move down by one number.
void ObjectIndex::drop(unsigned b)
{
    ::operator delete(blocks[b]);
    blocks.erase(blocks.begin() + b);
    firsts.erase(firsts.begin() + b);
}

ObjectIndex::Place ObjectIndex::next(Place p) const
{
    if (p.at + 1 < blocks[p.block]->size)
        return Place {p.block, p.at + 1};
    // After the last entry this is position 0 of a block that doesn't exist, which marks the end.
    return Place {p.block + 1, 0};
}

ObjectIndex::Place ObjectIndex::find(unsigned id) const
{
    // A load in id order asks for each id before it adds it.
    if (blocks.empty() || id > blocks.back()->lastId())
        return none();
    unsigned b = blockFor(firsts, id);
    Block* block = blocks[b];
    unsigned at = block->lowerBound(id);
    if (at < block->size && block->ids()[at] == id)
        return Place {b, at};
    return none();
}

ObjectIndex::Place ObjectIndex::upperBound(unsigned id) const
{
    if (blocks.empty())
        return none();
    unsigned b = blockFor(firsts, id);
    Block* block = blocks[b];
    unsigned at = block->lowerBound(id);
    if (at < block->size && block->ids()[at] == id)
        ++at;
    // When id is at or past the end of its block, the answer is the start of the next one, whose
    // first id is greater because blockFor chose the last block that fits.
    return at < block->size ? Place {b, at} : Place {b + 1, 0};
}

unsigned ObjectIndex::id(Place p) const { return blocks[p.block]->ids()[p.at]; }

IObject* ObjectIndex::object(Place p) const { return blocks[p.block]->objects()[p.at]; }

uint8_t ObjectIndex::seen(Place p) const { return blocks[p.block]->stamps()[p.at]; }

void ObjectIndex::setSeen(Place p, uint8_t stamp) { blocks[p.block]->stamps()[p.at] = stamp; }

unsigned ObjectIndex::slot(Place p) const
{
    ASSERT(slots);
    return blocks[p.block]->slotArray()[p.at];
}

void ObjectIndex::setSlot(Place p, unsigned slot)
{
    ASSERT(slots);
    blocks[p.block]->slotArray()[p.at] = slot;
}

void ObjectIndex::setObject(Place p, IObject* object)
{
    IObject*& held = blocks[p.block]->objects()[p.at];
    // The new reference is taken before the old one is released, so setting the object already
    // held cannot destroy it.
    if (object)
        object->addRef();
    IObject* old = held;
    held = object;
    if (old)
        old->release();
}

// Makes room for one entry and returns where it is, which may be in another block than asked. The
// caller must fill the entry and correct firsts when the position is 0.
ObjectIndex::Place ObjectIndex::open(unsigned b, unsigned at)
{
    Block* block = blocks[b];
    if (block->size == block->capacity) {
        if (block->capacity < kBlockIds) {
            // The lone block of a small map grows.
            Block* grown = make(block->capacity * 2);
            block->copyTo(grown, 0, block->size, 0, slots);
            grown->size = block->size;
            ::operator delete(block);
            blocks[b] = block = grown;
        } else if (at == block->size && b + 1 == blocks.size()) {
            // Past the last id: a new block, this one stays full.
            blocks.push_back(make(kBlockIds));
            // A placeholder: the new entry lands at position 0, so insert() writes the real first
            // id.
            firsts.push_back(0);
            b = b + 1;
            block = blocks[b];
            at = 0;
        } else if (at == 0 && b == 0) {
            // Before the first id: the same at the front.
            blocks.insert(blocks.begin(), make(kBlockIds));
            firsts.insert(firsts.begin(), 0u);
            block = blocks[0];
        } else {
            Block* second = make(kBlockIds);
            // The upper half moves to a new block. With 8 entries and position 6, half is 4 and
            // the place becomes position 2 of the second block. Position 4 stays at the end of the
            // first, so the second block's first id remains right.
            unsigned half = block->size / 2;
            block->copyTo(second, half, block->size - half, 0, slots);
            second->size = block->size - half;
            block->size = half;
            blocks.insert(blocks.begin() + b + 1, second);
            firsts.insert(firsts.begin() + b + 1, second->ids()[0]);
            if (at > half) {
                at -= half;
                b = b + 1;
                block = second;
            }
        }
    }
    // Done before size is raised, since the number of entries to shift comes from the old size; at
    // the end of the block it is 0.
    block->copyTo(block, at, block->size - at, at + 1, slots);
    ++block->size;
    ++count;
    return Place {b, at};
}

ObjectIndex::Place ObjectIndex::insert(unsigned id, IObject* object, uint8_t seen, bool* inserted)
{
    if (blocks.empty()) {
        blocks.push_back(make(kFirstCapacity));
        firsts.push_back(id);
    }
    unsigned b, at;
    // The size is tested first because a block just made is empty, and lastId() would then read at
    // 0 - 1.
    if (blocks.back()->size && id > blocks.back()->lastId()) {
        // Past the last id, as a load in id order adds them.
        b = blocks.size() - 1;
        at = blocks[b]->size;
    } else {
        b = blockFor(firsts, id);
        Block* block = blocks[b];
        at = block->lowerBound(id);
        if (at < block->size && block->ids()[at] == id) {
            *inserted = false;
            // The id is already there: its object and stamp stay as they were and no reference is
            // taken.
            return Place {b, at};
        }
    }
    // From here on p counts, not b and at, as open() may have moved the place to another block.
    Place p = open(b, at);
    Block* block = blocks[p.block];
    block->ids()[p.at] = id;
    block->objects()[p.at] = object;
    block->stamps()[p.at] = seen;
    if (slots)
        block->slotArray()[p.at] = 0;
    if (p.at == 0)
        firsts[p.block] = id;
    if (object)
        object->addRef();
    *inserted = true;
    return p;
}

void ObjectIndex::mergeNext(unsigned b)
{
    if (b + 1 >= blocks.size())
        return;
    Block* first = blocks[b];
    Block* second = blocks[b + 1];
    // Joining only up to half a block leaves room for later inserts. The entries fit, because once
    // there are two blocks each has the full capacity.
    if (first->size + second->size > kBlockIds / 2)
        return;
    second->copyTo(first, 0, second->size, first->size, slots);
    first->size += second->size;
    // The references moved along with the entries, so just the memory goes.
    drop(b + 1);
}

void ObjectIndex::erase(Place p)
{
    Block* block = blocks[p.block];
    // Read before the shift below overwrites the entry.
    IObject* object = block->objects()[p.at];
    block->copyTo(block, p.at + 1, block->size - p.at - 1, p.at, slots);
    --block->size;
    --count;
    if (block->size == 0) {
        drop(p.block);
    } else {
        if (p.at == 0)
            firsts[p.block] = block->ids()[0];
        if (block->size < kBlockIds / 4 && blocks.size() > 1) {
            // The next block is joined first, which leaves p.block's own number valid; after that
            // the previous block may take this one in.
            mergeNext(p.block);
            if (p.block > 0)
                mergeNext(p.block - 1);
        }
    }
    // Last: the object's end may call back into the map.
    if (object)
        object->release();
}

void ObjectIndex::clear()
{
    // The blocks are moved to a local list and the index is emptied before any object is released,
    // so a call back from an object's end finds an empty index.
    vector<Block*> gone;
    gone.swap(blocks);
    firsts.clear();
    count = 0;
    for (Block* block : gone) {
        for (unsigned i = 0; i < block->size; ++i)
            if (IObject* object = block->objects()[i])
                object->release();
        ::operator delete(block);
    }
}

void ObjectIndex::clearStamps()
{
    // Only entries in use are reset; insert() writes the stamp of a new one.
    for (Block* block : blocks)
        memset(block->stamps(), 0, block->size);
}
