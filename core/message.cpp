// zq::message: bodies, tables, copy on write and the typed members.
#include "core/message.h"

#include "core/fatal.h"
#include "core/message_private.h"
#include "core/pool.h"

#include <random>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

namespace zq {

bool operator==(addr6 const& a, addr6 const& b) { return memcmp(a.bytes, b.bytes, sizeof a.bytes) == 0; }

// ---------------------------------------------------------------- tables

static char const tableOutOfMemory[] = "zq::message table out of memory";
static char const kNodeOutOfMemory[] = "zq::message node out of memory";

static TableEntry* allocateSlots(unsigned capacity)
{
    TableEntry* slots =
        static_cast<TableEntry*>(poolAllocate(sizeof(TableEntry) * capacity, tableOutOfMemory));
    for (unsigned i = 0; i < capacity; ++i) {
        // Marking each slot free matters, because searches stop at a free slot and would otherwise
        // read garbage ids.
        slots[i].id = FreeSlot;
        slots[i].u = 0;
    }
    return slots;
}

static void freeSlots(TableEntry* slots, unsigned capacity)
{
    // The pool takes the size back, so capacity must be the one the slots were allocated with.
    poolFree(slots, sizeof(TableEntry) * capacity);
}

// The key of keyedHash: random, so that a peer cannot choose ids that
// collide. The address of a local joins in where the random source is weak.
struct HashKey {
    uint64_t mul;
    uint64_t add;
};

static HashKey makeHashKey()
{
    std::random_device source;
    int local = 0;
    uint64_t spread = uint64_t(reinterpret_cast<uintptr_t>(&local)) * 0x9E3779B97F4A7C15ull;
    HashKey k;
    // An odd multiplier maps different ids to different 64-bit products; an even one could make
    // ids collide before the shift.
    k.mul = ((uint64_t(source()) << 32) ^ source() ^ spread) | 1;
    k.add = (uint64_t(source()) << 32) ^ source();
    return k;
}

unsigned keyedHash(unsigned id)
{
    // Made on first use and then fixed for the life of the process. Tables copied slot by slot and
    // node indexes rely on an id hashing the same way each time.
    static HashKey const key = makeHashKey();
    // Keeps the upper half of the 64-bit result, which depends on more bits of the id than the
    // lower half does.
    return unsigned((id * key.mul + key.add) >> 32);
}

// The home slot of id. Tables start at 11 slots and double, so the first
// sizes get a division by a constant (a multiplication) instead of a divide.
static inline unsigned homeSlot(unsigned id, unsigned capacity, bool scattered)
{
    // Scales the 32-bit hash to a slot below capacity without dividing: hash 0x80000000 with 22
    // slots gives slot 11.
    if (scattered)
        return unsigned((uint64_t(keyedHash(id)) * capacity) >> 32);
    switch (capacity) {
    case InitialTableCapacity:
        return id % InitialTableCapacity;
    case 2 * InitialTableCapacity:
        return id % (2 * InitialTableCapacity);
    case 4 * InitialTableCapacity:
        return id % (4 * InitialTableCapacity);
    case 8 * InitialTableCapacity:
        return id % (8 * InitialTableCapacity);
    default:
        return id % capacity;
    }
}

// The slots from home that may hold an entry of that home.
static inline unsigned reach(unsigned capacity)
{
    // The home slot plus kMaxProbe more. A table smaller than that is searched once round and no
    // further.
    return capacity < kMaxProbe + 1 ? capacity : kMaxProbe + 1;
}

// Returns null when the id is absent. The search ends at a match, at a free slot or after reach()
// slots, so getOrCreate() and rehash() must place entries within that same distance of their home.
TableEntry* Table::find(unsigned id) const
{
    if (!slots)
        return nullptr;
    unsigned i = homeSlot(id, capacity, scattered);
    for (unsigned step = reach(capacity); step; --step) {
        if (slots[i].id == id)
            return &slots[i];
        // A deleted slot does not end the search, because an entry placed while that slot was
        // taken may lie behind it.
        if (slots[i].id == FreeSlot)
            return nullptr;
        if (++i == capacity)
            i = 0;
    }
    return nullptr;
}

// Moves the live entries into a new array of newCapacity slots. If one does not fit within reach
// of its home, the attempt is thrown away: the first retry switches to the keyed hash at the same
// size, later ones double the size. The old slots stay untouched until everything is placed.
void Table::rehash(unsigned newCapacity, bool keyed)
{
    for (;;) {
        TableEntry* fresh = allocateSlots(newCapacity);
        bool placed = true;
        for (unsigned k = 0; k < capacity && placed; ++k) {
            // Free and deleted marks are the id values from DeletedSlot up, so one test skips
            // both, and a rehash also clears out deleted marks.
            if (slots[k].id >= DeletedSlot)
                continue;
            unsigned i = homeSlot(slots[k].id, newCapacity, keyed);
            unsigned step = reach(newCapacity);
            // Stops on a free slot or on the last slot within reach; the test after the loop tells
            // which of the two it was.
            while (fresh[i].id != FreeSlot && --step)
                if (++i == newCapacity)
                    i = 0;
            if (fresh[i].id == FreeSlot)
                fresh[i] = slots[k];
            else
                placed = false;
        }
        if (placed) {
            freeSlots(slots, capacity);
            slots = fresh;
            capacity = newCapacity;
            scattered = keyed;
            return;
        }
        freeSlots(fresh, newCapacity);
        // Starting unkeyed at 22 slots, the attempts run 22 plain, 22 keyed, 44 keyed, 88 keyed
        // and so on.
        if (keyed)
            newCapacity *= 2;
        keyed = true;
    }
}

// Returns the entry for id, creating it with value 0. The pointer holds only until the next call
// that may rehash. With 11 slots the limit is 5 + 0, so a call made with 5 entries present grows
// the table to 22 slots, where the limit is 11 + 1.
TableEntry* Table::getOrCreate(unsigned id)
{
    if (!slots) {
        capacity = InitialTableCapacity;
        used = 0;
        scattered = false;
        slots = allocateSlots(capacity);
    }
    // Keeps the load under about 56%. The check runs on every call, also for
    // a key that is present: it fixes where the table grows, and so the slot
    // order that flatten and dump follow.
    if (capacity / 2 + capacity / 16 < used + 1)
        rehash(capacity * 2, scattered);
    for (;;) {
        unsigned i = homeSlot(id, capacity, scattered);
        // The first reusable slot is only remembered. The search goes on, since id may be stored
        // behind a deleted slot and taking that slot at once would create it twice.
        TableEntry* target = nullptr;
        for (unsigned step = reach(capacity); step; --step) {
            TableEntry& e = slots[i];
            if (e.id == id)
                return &e;
            if (e.id >= DeletedSlot && !target)
                target = &e;
            if (e.id == FreeSlot)
                break;
            if (++i == capacity)
                i = 0;
        }
        if (target) {
            target->id = id;
            target->u = 0;
            ++used;
            return target;
        }
        // No room within reach: a run of ids aimed at one home.
        rehash(scattered ? capacity * 2 : capacity, true);
    }
}

void Table::erase(unsigned id)
{
    if (TableEntry* e = find(id)) {
        // Marked deleted rather than free, so entries that were placed past this slot can still be
        // found. getOrCreate() reuses it, and the next rehash drops the mark.
        e->id = DeletedSlot;
        --used;
    }
}

void Table::clear()
{
    freeSlots(slots, capacity);
    slots = nullptr;
    capacity = 0;
    used = 0;
    scattered = false;
}

// Overwrites the slots pointer without freeing it, so this table must be empty. A copy slot by
// slot stays searchable because capacity and hash mode are copied along and the hash key is shared
// by the whole process; deleted marks come along too.
void Table::copyFrom(Table const& other)
{
    capacity = other.capacity;
    used = other.used;
    scattered = other.scattered;
    slots = nullptr;
    if (other.slots) {
        slots = static_cast<TableEntry*>(poolAllocate(sizeof(TableEntry) * capacity, tableOutOfMemory));
        memcpy(slots, other.slots, sizeof(TableEntry) * capacity);
    }
}

// ---------------------------------------------------------------- nodes

template <class T> static Node* newNode(unsigned id)
{
    // The node belongs to no list yet; the caller has to link it.
    void* p = poolAllocate(sizeof(ValueNode<T>), kNodeOutOfMemory);
    ValueNode<T>* n = new (p) ValueNode<T>();
    n->next = nullptr;
    n->id = id;
    return n;
}

void destroyNode(Node* n)
{
    // The type code in the id selects the T the node was built with, so the right destructor runs
    // and the pool gets back the size it handed out. A node's id must therefore keep its type code
    // for life.
    withValueType(n->id, [n](auto tag) {
        typedef typename decltype(tag)::type T;
        static_cast<ValueNode<T>*>(n)->~ValueNode<T>();
        poolFree(n, sizeof(ValueNode<T>));
    });
}

// A packed message array is copied packed.
static Node* copyNode(Node const* src)
{
    Node* copy = nullptr;
    withValueType(src->id, [&](auto tag) {
        typedef typename decltype(tag)::type T;
        void* p = poolAllocate(sizeof(ValueNode<T>), kNodeOutOfMemory);
        // The copy constructor brings the id and value along; next is cleared because it still
        // points into the source's list.
        copy = new (p) ValueNode<T>(*static_cast<ValueNode<T> const*>(src));
        copy->next = nullptr;
    });
    return copy;
}

template <class T> static bool valuesEqual(T const& a, T const& b) { return a == b; }

static bool valuesEqual(bytes const& a, bytes const& b)
{
    // The size test keeps memcmp away from the data pointer of an empty vector, which may be null.
    return a.size() == b.size() && (a.size() == 0 || memcmp(a.data(), b.data(), a.size()) == 0);
}

// Without this overload the generic template would match a flat_message better than the byte
// version, which needs a conversion to the base class.
static bool valuesEqual(flat_message const& a, flat_message const& b)
{
    return valuesEqual(static_cast<bytes const&>(a), static_cast<bytes const&>(b));
}

template <class T> static bool valuesEqual(vector<T> const& a, vector<T> const& b)
{
    if (a.size() != b.size())
        return false;
    for (unsigned i = 0; i < a.size(); ++i)
        if (!valuesEqual(a[i], b[i]))
            return false;
    return true;
}

bool nodeValuesEqual(Node const* a, Node const* b)
{
    if (a->id != b->id)
        return false;
    if ((a->id & TypeMask) == MessageArrayType) {
        // Two packed arrays are equal when their packed bytes are.
        typedef ValueNode<vector<flat_message>> Packed;
        Packed const* pa = static_cast<Packed const*>(a);
        Packed const* pb = static_cast<Packed const*>(b);
        // When only one side is packed, the comparison falls through to the element by element one
        // below.
        if (pa->packed && pb->packed)
            return pa->packedCount == pb->packedCount && pa->packedSize == pb->packedSize &&
                memcmp(pa->packed, pb->packed, pa->packedSize) == 0;
    }
    bool equal = false;
    withValueType(a->id, [&](auto tag) {
        typedef typename decltype(tag)::type T;
        equal = valuesEqual(nodeValue<T>(a), nodeValue<T>(b));
    });
    return equal;
}

// ---------------------------------------------------------------- body

void* message::body::operator new(size_t size)
{
    return poolAllocate(size, "zq::message body out of memory");
}

// The sized form, because the pool needs the size again to take the block back.
void message::body::operator delete(void* p, size_t size) { poolFree(p, size); }

// The body owns its nodes, tables and verbatim bytes. The index holds plain pointers to the nodes,
// and freeing it after them is fine because dropIndex() does not follow them.
message::body::~body()
{
    bools.clear();
    u32s.clear();
    for (Node* list : {scalars, arrays}) {
        while (list) {
            Node* next = list->next;
            destroyNode(list);
            list = next;
        }
    }
    dropIndex();
    delete verbatim;
}

// Makes a deep copy that shares nothing with this body. The index and lastFound are left out,
// since they point at this body's nodes; a long search in the copy builds its own index.
message::body* message::body::clone() const
{
    body* c = new body();
    c->inlineBoolId = inlineBoolId;
    c->inlineBool = inlineBool;
    c->bools.copyFrom(bools);
    c->u32s.copyFrom(u32s);
    c->keyBits = keyBits;
    // Copied lists come out reversed; field order means nothing.
    for (Node const* n = scalars; n; n = n->next) {
        Node* copy = copyNode(n);
        copy->next = c->scalars;
        c->scalars = copy;
    }
    for (Node const* n = arrays; n; n = n->next) {
        Node* copy = copyNode(n);
        copy->next = c->arrays;
        c->arrays = copy;
    }
    if (verbatim)
        c->verbatim = new vector<unsigned char>(*verbatim);
    return c;
}

// Returns a pointer to the stored value, or null when absent. A lone bool sits in the inline
// fields, several in the table, and just one of the two places is in use at a time.
bool* message::body::findBool(unsigned key) const
{
    if (hasBoolTable()) {
        TableEntry* e = bools.find(key);
        return e ? &e->b : nullptr;
    }
    if (inlineBoolId == key)
        return const_cast<bool*>(&inlineBool);
    return nullptr;
}

// Creates a missing bool as false. When a second key arrives, the inline bool moves into the
// table, so a reference to the inline value obtained earlier no longer refers to the field.
bool& message::body::getOrCreateBool(unsigned key)
{
    if (!hasBoolTable()) {
        if (inlineBoolId == key)
            return inlineBool;
        if (inlineBoolId == FreeSlot) {
            inlineBoolId = key;
            inlineBool = false;
            return inlineBool;
        }
        // A second bool: from now on every bool lives in the table.
        TableEntry* moved = bools.getOrCreate(inlineBoolId);
        moved->b = inlineBool;
        inlineBoolId = FreeSlot;
        inlineBool = false;
    }
    return bools.getOrCreate(key)->b;
}

void message::body::eraseBool(unsigned key)
{
    if (hasBoolTable())
        bools.erase(key);
    else if (inlineBoolId == key)
        inlineBoolId = FreeSlot;
}

// Lists up to this long are searched node by node.
constexpr unsigned kIndexFrom = 16;

static unsigned indexSlot(unsigned key, unsigned capacity)
{
    // The same scaling as a scattered table's home slot, giving a value below capacity.
    return unsigned((uint64_t(keyedHash(key)) * capacity) >> 32);
}

void message::body::indexNode(Node* n) const
{
    // Keeps the index at most half full: 64 slots take 32 nodes, and the 33rd doubles it to 128.
    // The empty slots this guarantees are what ends the probe loops here and in findNode().
    if (2 * (indexUsed + 1) > indexCapacity) {
        Node** old = index;
        unsigned oldCapacity = indexCapacity;
        indexCapacity = oldCapacity ? 2 * oldCapacity : 64;
        index = static_cast<Node**>(poolAllocate(sizeof(Node*) * indexCapacity, kNodeOutOfMemory));
        memset(index, 0, sizeof(Node*) * indexCapacity);
        indexUsed = 0;
        // These calls cannot grow the index again, as the old nodes fill at most a quarter of the
        // new slots.
        for (unsigned k = 0; k < oldCapacity; ++k)
            if (old[k])
                indexNode(old[k]);
        poolFree(old, sizeof(Node*) * oldCapacity);
    }
    unsigned i = indexSlot(n->id, indexCapacity);
    // The mask wraps the position correctly because the capacity is 64 or a doubling of it, hence
    // a power of two.
    while (index[i])
        i = (i + 1) & (indexCapacity - 1);
    index[i] = n;
    ++indexUsed;
}

// Takes n out of the index, moving later entries of its run back so that
// no search stops early.
void message::body::unindexNode(Node* n) const
{
    // n must be in the index and its id still readable; the search below has no other end than
    // finding it.
    unsigned mask = indexCapacity - 1;
    unsigned i = indexSlot(n->id, indexCapacity);
    while (index[i] != n)
        i = (i + 1) & mask;
    for (unsigned j = (i + 1) & mask; index[j]; j = (j + 1) & mask) {
        unsigned home = indexSlot(index[j]->id, indexCapacity);
        // True when the entry's home lies after the hole i and up to j, going round, so that its
        // search does not cross the hole. With the hole at 5 and an entry at 7, home 6 stays and
        // home 5 moves. Across the end, with the hole at 62 and an entry at 1, home 63 stays and
        // home 60 moves.
        bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
        if (!stays) {
            index[i] = index[j];
            i = j;
        }
    }
    index[i] = nullptr;
    --indexUsed;
}

// Expects no index yet; on an existing one it would enter the nodes twice.
void message::body::buildIndex() const
{
    for (Node* list : {scalars, arrays})
        for (Node* n = list; n; n = n->next)
            indexNode(n);
}

// Used before nodes are removed in bulk, instead of taking them out one by one. A later long
// search builds the index again.
void message::body::dropIndex() const
{
    // Whoever drops the index may destroy nodes.
    lastFound = nullptr;
    poolFree(index, sizeof(Node*) * indexCapacity);
    index = nullptr;
    indexCapacity = 0;
    indexUsed = 0;
}

// Tries the cheap answers first: the key bits, the last hit, then the index or the list. It is
// const but writes lastFound and possibly the index, so even a lookup changes the body's caches.
Node* message::body::findNode(unsigned key) const
{
    // A clear bit proves that the key is absent. A set bit proves nothing: keys can share a bit,
    // and erasing a node leaves its bit set.
    if (!(keyBits & keyBit(key)))
        return nullptr;
    if (lastFound && lastFound->id == key)
        return lastFound;
    if (index) {
        for (unsigned i = indexSlot(key, indexCapacity); index[i]; i = (i + 1) & (indexCapacity - 1))
            if (index[i]->id == key)
                return lastFound = index[i];
        return nullptr;
    }
    Node* n = listFor(key);
    unsigned walked = 0;
    for (; n && n->id != key; n = n->next)
        ++walked;
    // Passing 17 or more nodes, whether or not the key was found, builds one index over both lists
    // for later searches.
    if (walked > kIndexFrom)
        buildIndex();
    if (n)
        lastFound = n;
    return n;
}

// Takes ownership of n and puts it at the head of its list. There is no check for duplicates, so
// the caller must know that the key is absent.
void message::body::link(Node* n)
{
    Node*& list = listFor(n->id);
    n->next = list;
    list = n;
    keyBits |= keyBit(n->id);
    if (index)
        indexNode(n);
}

// key must carry a scalar or array type code. For another code no node would be made and link()
// would be handed null.
Node* message::body::getOrCreateNode(unsigned key)
{
    if (Node* n = findNode(key))
        return n;
    Node* n = nullptr;
    withValueType(key, [&](auto tag) {
        typedef typename decltype(tag)::type T;
        n = newNode<T>(key);
    });
    link(n);
    return n;
}

void message::body::eraseNode(unsigned key)
{
    // at points to the link that leads to the node, so the head of the list needs no special case.
    for (Node** at = &listFor(key); *at; at = &(*at)->next) {
        if ((*at)->id == key) {
            Node* n = *at;
            *at = n->next;
            // Has to come before destroyNode(), since unindexNode() reads the node's id to find
            // its slot.
            if (index)
                unindexNode(n);
            if (lastFound == n)
                lastFound = nullptr;
            destroyNode(n);
            return;
        }
    }
}

// The shared empty body: constant-initialised, so messages made by other
// static constructors find it ready, and never destroyed, so messages that
// outlive it at exit stay valid.
union EmptyBodyHolder {
    message::body b;
    constexpr EmptyBodyHolder() : b() {}
    ~EmptyBodyHolder() {}
};
constinit static EmptyBodyHolder emptyHolder;

message::body* emptyBody() { return &emptyHolder.b; }

static void releaseBody(message::body* b)
{
    // The empty body lies in static storage and must not be deleted, whatever its count says.
    if (--b->count <= 0 && b != emptyBody())
        delete b;
}

static message::body* shareBody(message::body* b)
{
    // An unshareable body has had a reference handed out by an edit function. Sharing it would let
    // a write through that reference change the other message too, so the copy gets a clone.
    if (b->unshareable)
        return b->clone();
    ++b->count;
    return b;
}

// ---------------------------------------------------------------- life cycle

message::message() : b(emptyBody()) { ++b->count; }

message::message(message const& other) : b(shareBody(other.b)) {}

// Takes the body over as it is, even an unshareable one, so references into it stay valid and now
// belong to this message. The source is left as a usable empty message.
message::message(message&& other) : b(other.b)
{
    other.b = emptyBody();
    ++other.b->count;
}

message::message(void const* data, unsigned length) : b(new body()) { unflatten(data, length, 0); }

message::message(flat_message const& flat) : b(new body())
{
    unflatten(flat.data(), unsigned(flat.size()), 0);
}

message::~message() { releaseBody(b); }

message& message::operator=(message const& other)
{
    // Taken before the old body is released: on self-assignment, releasing first could delete the
    // very body being assigned.
    body* taken = shareBody(other.b);
    releaseBody(b);
    b = taken;
    return *this;
}

message& message::operator=(message&& other)
{
    // Moving a message onto itself would otherwise release its body and leave it empty or
    // dangling.
    if (this != &other) {
        body* taken = other.b;
        other.b = emptyBody();
        ++other.b->count;
        releaseBody(b);
        b = taken;
    }
    return *this;
}

message& message::operator=(flat_message const& flat)
{
    // The new body is complete before the old one goes, so flat may be a field of this very
    // message. The old body is swapped into fresh and released with it at the end.
    message fresh(flat);
    body* taken = fresh.b;
    fresh.b = b;
    b = taken;
    return *this;
}

// Copy on write: every function that changes the body calls this first, then works on b, which may
// have changed. A body with a single holder is kept, so references from the edit functions survive
// later writes that do not move the value.
void message::detach()
{
    if (b->count >= 2) {
        body* c = b->clone();
        releaseBody(b);
        b = c;
    }
}

// Call it once the references from the edit functions are no longer used; from then on copies
// share the body again instead of cloning it.
void message::allowSharing()
{
    // The empty body is shared by every empty message and never written.
    if (b != emptyBody())
        b->unshareable = false;
}

unsigned message::u32TableCapacity() const { return b->u32s.capacity; }
unsigned message::boolTableCapacity() const { return b->bools.capacity; }

vector<unsigned char> const* message::getVerbatim() const { return b->verbatim; }

// ---------------------------------------------------------------- bool, u32

bool message::hasBool(unsigned id) const { return b->findBool(fieldKey(id, BoolType)) != nullptr; }

bool message::getBool(unsigned id, bool def) const
{
    bool* v = b->findBool(fieldKey(id, BoolType));
    return v ? *v : def;
}

bool const& message::getBoolRef(unsigned id) const
{
    // Static, so the reference handed out for an absent field outlives the call.
    static bool const absent = false;
    bool* v = b->findBool(fieldKey(id, BoolType));
    return v ? *v : absent;
}

void message::setBool(unsigned id, bool value)
{
    detach();
    b->getOrCreateBool(fieldKey(id, BoolType)) = value;
}

// Creates the field as false when absent. The mark makes later copies clone the body, because the
// caller can write through the reference at any time without detach() running again.
bool& message::editBool(unsigned id)
{
    detach();
    b->unshareable = true;
    return b->getOrCreateBool(fieldKey(id, BoolType));
}

void message::eraseBool(unsigned id)
{
    // Runs before the lookup, so erasing an absent field from a shared body still makes a clone.
    detach();
    b->eraseBool(fieldKey(id, BoolType));
}

bool message::hasU32(unsigned id) const { return b->u32s.find(fieldKey(id, U32Type)) != nullptr; }

unsigned message::getU32(unsigned id, unsigned def) const
{
    TableEntry* e = b->u32s.find(fieldKey(id, U32Type));
    return e ? e->u : def;
}

void message::setU32(unsigned id, unsigned value)
{
    detach();
    b->u32s.getOrCreate(fieldKey(id, U32Type))->u = value;
}

// The reference points into a table slot, so it holds only until the table grows; calling
// getOrCreate() even for a key already present can cause that.
unsigned& message::editU32(unsigned id)
{
    detach();
    b->unshareable = true;
    return b->u32s.getOrCreate(fieldKey(id, U32Type))->u;
}

void message::eraseU32(unsigned id)
{
    detach();
    b->u32s.erase(fieldKey(id, U32Type));
}

// ---------------------------------------------------------------- lists

// A key for the list members: a scalar or array type code must be present.
static bool isListKey(unsigned key)
{
    // The visitor does nothing; what counts is whether withValueType() knows the type code.
    return withValueType(key, [](auto) {});
}

bool message::hasScalar(unsigned id) const
{
    // Here the caller's id carries the type code itself, unlike the typed getters, which supply
    // it. An array id is refused, as hasArray() refuses a scalar one.
    return !(id & ArrayBit) && isListKey(id) && b->findNode(fieldKey(id, id & TypeMask));
}

void message::eraseScalar(unsigned id)
{
    detach();
    if (!(id & ArrayBit) && isListKey(id))
        b->eraseNode(fieldKey(id, id & TypeMask));
}

bool message::hasArray(unsigned id) const
{
    return (id & ArrayBit) && isListKey(id) && b->findNode(fieldKey(id, id & TypeMask));
}

void message::eraseArray(unsigned id)
{
    detach();
    if ((id & ArrayBit) && isListKey(id))
        b->eraseNode(fieldKey(id, id & TypeMask));
}

// The typed list members, one set per value type.
template <class T> static T const& emptyValue()
{
    // One constant per type for the life of the program, so the Ref getters can return a reference
    // for an absent field.
    static T const value {};
    return value;
}

// T must be the value type that belongs to key's type code, since the node is cast without a
// check. The macros below keep each pair together.
template <class T> static T const* findValue(message::body const* b, unsigned key)
{
    Node* n = b->findNode(key);
    return n ? &nodeValue<T>(n) : nullptr;
}

// Defines the members for one scalar type. The getter copies the value, while the Ref getter's
// reference points into the body and lasts only as long as that node. In the setter, value may lie
// in this message's own body: if detach() clones, another message still holds the old body. The
// edit function creates a missing field and marks the body unshareable.
#define ZQ_SCALAR(Name, T, Code)                                                                             \
    T message::get##Name(unsigned id, T const& def) const                                                    \
    {                                                                                                        \
        T const* v = findValue<T>(b, fieldKey(id, Code));                                                    \
        return v ? *v : def;                                                                                 \
    }                                                                                                        \
    T const& message::get##Name##Ref(unsigned id) const                                                      \
    {                                                                                                        \
        T const* v = findValue<T>(b, fieldKey(id, Code));                                                    \
        return v ? *v : emptyValue<T>();                                                                     \
    }                                                                                                        \
    void message::set##Name(unsigned id, T const& value)                                                     \
    {                                                                                                        \
        detach();                                                                                            \
        nodeValue<T>(b->getOrCreateNode(fieldKey(id, Code))) = value;                                        \
    }                                                                                                        \
    T& message::edit##Name(unsigned id)                                                                      \
    {                                                                                                        \
        detach();                                                                                            \
        b->unshareable = true;                                                                               \
        return nodeValue<T>(b->getOrCreateNode(fieldKey(id, Code)));                                         \
    }

ZQ_SCALAR(String, string, StringType)
ZQ_SCALAR(Message, flat_message, MessageType)
ZQ_SCALAR(Raw, bytes, RawType)
ZQ_SCALAR(Addr6, addr6, Addr6Type)

addr6 message::getAddr6(unsigned id) const { return getAddr6Ref(id); }

// Follows the ZQ_SCALAR pattern, but takes the default and the new value by value.
unsigned long long message::getU64(unsigned id, unsigned long long def) const
{
    unsigned long long const* v = findValue<unsigned long long>(b, fieldKey(id, U64Type));
    return v ? *v : def;
}

unsigned long long const& message::getU64Ref(unsigned id) const
{
    unsigned long long const* v = findValue<unsigned long long>(b, fieldKey(id, U64Type));
    return v ? *v : emptyValue<unsigned long long>();
}

void message::setU64(unsigned id, unsigned long long value)
{
    detach();
    nodeValue<unsigned long long>(b->getOrCreateNode(fieldKey(id, U64Type))) = value;
}

unsigned long long& message::editU64(unsigned id)
{
    detach();
    b->unshareable = true;
    return nodeValue<unsigned long long>(b->getOrCreateNode(fieldKey(id, U64Type)));
}

void message::setMessage(unsigned id, message const& value)
{
    // Flattened before the field is created, so a message can be stored inside itself: the stored
    // bytes are its state before this call.
    flat_message flat(value);
    detach();
    nodeValue<flat_message>(b->getOrCreateNode(fieldKey(id, MessageType))) = flat;
}

// The array counterpart of ZQ_SCALAR. An absent array reads as an empty one with count 0, so only
// hasArray() tells the two apart.
#define ZQ_ARRAY(Name, Elem, Code)                                                                           \
    vector<Elem> message::get##Name##Array(unsigned id) const { return get##Name##ArrayRef(id); }            \
    vector<Elem> const& message::get##Name##ArrayRef(unsigned id) const                                      \
    {                                                                                                        \
        vector<Elem> const* v = findValue<vector<Elem>>(b, fieldKey(id, Code));                              \
        return v ? *v : emptyValue<vector<Elem>>();                                                          \
    }                                                                                                        \
    unsigned message::count##Name##Array(unsigned id) const                                                  \
    {                                                                                                        \
        vector<Elem> const* v = findValue<vector<Elem>>(b, fieldKey(id, Code));                              \
        return v ? v->size() : 0;                                                                            \
    }                                                                                                        \
    void message::set##Name##Array(unsigned id, vector<Elem> const& value)                                   \
    {                                                                                                        \
        detach();                                                                                            \
        nodeValue<vector<Elem>>(b->getOrCreateNode(fieldKey(id, Code))) = value;                             \
    }                                                                                                        \
    vector<Elem>& message::edit##Name##Array(unsigned id)                                                    \
    {                                                                                                        \
        detach();                                                                                            \
        b->unshareable = true;                                                                               \
        return nodeValue<vector<Elem>>(b->getOrCreateNode(fieldKey(id, Code)));                              \
    }

// A bool array holds one unsigned char per element.
ZQ_ARRAY(Bool, unsigned char, BoolArrayType)
ZQ_ARRAY(U32, unsigned, U32ArrayType)
ZQ_ARRAY(U64, unsigned long long, U64ArrayType)
ZQ_ARRAY(Addr6, addr6, Addr6ArrayType)
ZQ_ARRAY(String, string, StringArrayType)
ZQ_ARRAY(Message, flat_message, MessageArrayType)
ZQ_ARRAY(Raw, bytes, RawArrayType)

bool message::getPackedMessages(
    unsigned id, unsigned char const*& data, unsigned& size, unsigned& count) const
{
    // The packed fields are read directly, without nodeValue(). On false the outputs are left as
    // they were; on true data points into the node and lasts no longer than it does.
    Node const* n = b->findNode(fieldKey(id, MessageArrayType));
    auto const* v = static_cast<ValueNode<vector<flat_message>> const*>(n);
    if (!v || !v->packed)
        return false;
    data = v->packed;
    size = unsigned(v->packedSize);
    count = v->packedCount;
    return true;
}

// ---------------------------------------------------------------- whole message

void message::merge(message const& other)
{
    if (b == other.b || other.b == emptyBody())
        return;
    // Nothing here to keep, so plain assignment does the job and can share the body instead of
    // copying fields.
    if (b == emptyBody()) {
        *this = other;
        return;
    }
    detach();
    // Cannot be the body written below: the two differed at the start, and detach() could only
    // swap in a fresh clone.
    body const* o = other.b;
    // For a key on both sides, other's value overwrites the one here.
    o->forEachBool([this](unsigned id, bool v) { b->getOrCreateBool(id) = v; });
    if (o->u32s.slots)
        o->u32s.forEach([this](TableEntry const& e) { b->u32s.getOrCreate(e.id)->u = e.u; });
    // Fields that other replaces go first, in one pass; then other's fields
    // are put at the heads of the lists in their order.
    b->dropIndex();
    for (Node** list : {&b->scalars, &b->arrays}) {
        for (Node** at = list; *at;) {
            Node* n = *at;
            // Removing each key that other has meets the rule of link() below, which must not be
            // given a key already present.
            if (o->findNode(n->id)) {
                *at = n->next;
                destroyNode(n);
            } else {
                at = &n->next;
            }
        }
    }
    for (Node const* list : {o->scalars, o->arrays})
        for (Node const* n = list; n; n = n->next)
            b->link(copyNode(n));
}

static unsigned listLength(Node const* n)
{
    unsigned count = 0;
    for (; n; n = n->next)
        ++count;
    return count;
}

// True when self has every field of pattern with an equal value; further fields in self are
// ignored. The callbacks cannot stop the iteration, so they record a mismatch in ok, which is
// tested afterwards.
static bool containsAll(message::body const* self, message::body const* pattern)
{
    bool ok = true;
    pattern->forEachBool([&](unsigned id, bool v) {
        bool* mine = self->findBool(id);
        if (!mine || *mine != v)
            ok = false;
    });
    if (!ok)
        return false;
    if (pattern->u32s.slots) {
        pattern->u32s.forEach([&](TableEntry const& e) {
            TableEntry* mine = self->u32s.find(e.id);
            if (!mine || mine->u != e.u)
                ok = false;
        });
        if (!ok)
            return false;
    }
    for (Node const* list : {pattern->scalars, pattern->arrays}) {
        for (Node const* n = list; n; n = n->next) {
            Node const* mine = self->findNode(n->id);
            if (!mine || !nodeValuesEqual(mine, n))
                return false;
        }
    }
    return true;
}

bool message::operator==(message const& other) const
{
    if (b == other.b)
        return true;
    body const* o = other.b;
    // Equal counts turn containment into equality: keys are unique, so if each field of other is
    // found here, no room is left for an extra one. The counts are also cheaper to compare than
    // the values.
    if (b->boolCount() != o->boolCount() || b->u32s.used != o->u32s.used ||
        listLength(b->scalars) != listLength(o->scalars) || listLength(b->arrays) != listLength(o->arrays))
        return false;
    return containsAll(b, o);
}

// One-way, unlike ==: an empty pattern matches any message.
bool message::matches(message const& pattern) const { return b == pattern.b || containsAll(b, pattern.b); }

// Erases every field whose full key, type code included, agrees with id in the bits set in mask. A
// mask of 0 therefore removes all bool, u32, scalar and array fields.
void message::eraseMasked(unsigned id, unsigned mask)
{
    if (b == emptyBody())
        return;
    detach();
    unsigned want = id & mask;
    // Skip a section when no key of its type can match.
    if ((BoolType & mask & TypeMask) == (want & TypeMask)) {
        if (b->hasBoolTable()) {
            Table& t = b->bools;
            for (unsigned i = 0; i < t.capacity; ++i)
                if (t.slots[i].id < DeletedSlot && (t.slots[i].id & mask) == want) {
                    // Does what Table::erase() does, but in place: no slot moves, so the loop over
                    // the slots stays valid.
                    t.slots[i].id = DeletedSlot;
                    --t.used;
                }
        } else if (b->inlineBoolId != FreeSlot && (b->inlineBoolId & mask) == want) {
            b->inlineBoolId = FreeSlot;
        }
    }
    if ((U32Type & mask & TypeMask) == (want & TypeMask) && b->u32s.slots) {
        Table& t = b->u32s;
        for (unsigned i = 0; i < t.capacity; ++i)
            if (t.slots[i].id < DeletedSlot && (t.slots[i].id & mask) == want) {
                t.slots[i].id = DeletedSlot;
                --t.used;
            }
    }
    // Must precede the loop below, as the index and lastFound could otherwise keep pointers to
    // destroyed nodes.
    b->dropIndex();
    for (Node** list : {&b->scalars, &b->arrays}) {
        for (Node** at = list; *at;) {
            Node* n = *at;
            // The links are followed as in eraseNode(), except that the walk continues after a
            // match, since many keys can match.
            if ((n->id & mask) == want) {
                *at = n->next;
                destroyNode(n);
            } else {
                at = &n->next;
            }
        }
    }
}

// ---------------------------------------------------------------- flat_message

flat_message::flat_message(unsigned char const* data, unsigned length)
    : vector<unsigned char>(data, data + length)
{
}

// Starts as an empty byte vector and lets the message write its flat form into it.
flat_message::flat_message(message const& m) { m.flattenToVector(*this); }

}  // namespace zq
