// Inside of zq::message: the counted body shared by message.cpp, flat.cpp and
// dump.cpp. Nothing else includes this but the message's own tests.
#pragma once

#include "core/message.h"

#include <new>
#include <stdint.h>
#include <type_traits>

namespace zq {

constexpr unsigned FreeSlot = 0xFFFFFFFF;
constexpr unsigned DeletedSlot = 0xFFFFFFFE;
constexpr unsigned InitialTableCapacity = 11;

// How far (in slots) an entry of a bool or u32 table may lie from its home
// slot. An entry never lies farther, so a look-up ends within this reach.
// The displacement of an entry is less than the number of entries, so a
// table of up to 44 slots (24 entries) never comes near it.
constexpr unsigned kMaxProbe = 32;

// The keyed hash for field ids that a peer must not be able to aim at: a
// multiply-add-shift with a random key drawn once per process.
unsigned keyedHash(unsigned id);

// Open-addressing table of 8-byte entries for bools and u32 values. The slot
// array is allocated at the first insertion.
//
// The home slot of an id is id mod capacity, and flatten and dump follow the
// slots: that fixes the field order of the flat form. Ids can be chosen to
// land in one run of slots at every capacity; when an entry cannot be placed
// within kMaxProbe of its home the table turns scattered: homes come from the
// keyed hash from then on (growing if even that misses, which takes luck).
// Only such tables change their order.
struct TableEntry {
    unsigned id;
    union {
        unsigned u;
        bool b;
    };
};

struct Table {
    TableEntry* slots;
    unsigned capacity;
    unsigned used;
    bool scattered;

    TableEntry* find(unsigned id) const;
    TableEntry* getOrCreate(unsigned id);
    void erase(unsigned id);
    void clear();
    void copyFrom(Table const& other);
    template <class F> void forEach(F f) const
    {
        for (unsigned i = 0; i < capacity; ++i)
            if (slots[i].id < DeletedSlot)
                f(slots[i]);
    }

private:
    // Moves the entries to a table of newCapacity slots (scattered if keyed).
    void rehash(unsigned newCapacity, bool keyed);
};

// Node of the scalar and array lists. The value follows the header; its C++
// type is given by the type code of the id (see withValueType).
struct Node {
    Node* next;
    unsigned id;
};

template <class T> struct ValueNode : Node {
    T value;
};

// A message array as the reader leaves it: the elements stay packed, one
// copy of their flat bytes (2-byte length and bytes each), until something
// looks at the array. A reply that is only passed on, copied or written out
// again is never taken apart into one block per element. While packed, value
// is empty (it may keep the block of an earlier value).
template <> struct ValueNode<vector<flat_message>> : Node {
    vector<flat_message> value;
    unsigned char* packed = nullptr;
    size_t packedSize = 0;
    unsigned packedCount = 0;

    ValueNode() : Node {nullptr, 0} {}
    ValueNode(ValueNode const& other);
    ValueNode& operator=(ValueNode const&) = delete;
    ~ValueNode();
    // Makes the elements of the packed bytes and drops them.
    void unpack();
    // Takes count elements (checked by the caller) in place of the value.
    void pack(unsigned char const* elements, size_t size, unsigned count);
};

// The value of a node. A packed message array is unpacked first; that keeps
// its value, so it is done for read-only access too.
template <class T> inline T& nodeValue(Node* n)
{
    ValueNode<T>* v = static_cast<ValueNode<T>*>(n);
    if constexpr (std::is_same_v<T, vector<flat_message>>) {
        if (v->packed)
            v->unpack();
    }
    return v->value;
}
template <class T> inline T const& nodeValue(Node const* n) { return nodeValue<T>(const_cast<Node*>(n)); }

template <class T> struct Tag {
    typedef T type;
};

// Calls f(Tag<T>()) with the value type of a scalar or array field. Returns
// false (and calls nothing) for a type code that is not a list type.
template <class F> inline bool withValueType(unsigned id, F&& f)
{
    switch (id >> 27) {
    case U64Type >> 27:
        f(Tag<unsigned long long>());
        return true;
    case Addr6Type >> 27:
        f(Tag<addr6>());
        return true;
    case StringType >> 27:
        f(Tag<string>());
        return true;
    case MessageType >> 27:
        f(Tag<flat_message>());
        return true;
    case RawType >> 27:
        f(Tag<bytes>());
        return true;
    case BoolArrayType >> 27:
        f(Tag<vector<unsigned char>>());
        return true;
    case U32ArrayType >> 27:
        f(Tag<vector<unsigned>>());
        return true;
    case U64ArrayType >> 27:
        f(Tag<vector<unsigned long long>>());
        return true;
    case Addr6ArrayType >> 27:
        f(Tag<vector<addr6>>());
        return true;
    case StringArrayType >> 27:
        f(Tag<vector<string>>());
        return true;
    case MessageArrayType >> 27:
        f(Tag<vector<flat_message>>());
        return true;
    case RawArrayType >> 27:
        f(Tag<vector<bytes>>());
        return true;
    default:
        return false;
    }
}

struct message::body {
    unsigned inlineBoolId = FreeSlot;
    bool inlineBool = false;
    bool unshareable = false;
    int count = 1;
    Table bools = {nullptr, 0, 0, false};  // no slots: no bool table yet
    Table u32s = {nullptr, 0, 0, false};
    Node* scalars = nullptr;
    Node* arrays = nullptr;
    // One bit per key that has been put on a list (keyBit): a clear bit
    // answers a search for a missing field without walking, as every field
    // the reader adds is. Erasing leaves the bit set.
    uint64_t keyBits = 0;
    // The node the last search found: a field is mostly asked whether it is
    // there and then read. Cleared wherever a node is destroyed.
    mutable Node* lastFound = nullptr;
    vector<unsigned char>* verbatim = nullptr;
    // Index of both lists by key (open addressing on the keyed hash), made
    // by the first search that walks a long list: a frame of thousands of
    // distinct fields would otherwise cost the square of their number.
    // Insertion and erasure of one node keep it; other changes drop it.
    mutable Node** index = nullptr;
    mutable unsigned indexCapacity = 0;  // a power of two
    mutable unsigned indexUsed = 0;

    constexpr body() {}
    ~body();
    // Bodies come and go with every record read: they live in the pool.
    static void* operator new(size_t size);
    static void operator delete(void* p, size_t size);
    body* clone() const;

    bool hasBoolTable() const { return bools.slots != nullptr; }
    unsigned boolCount() const { return hasBoolTable() ? bools.used : (inlineBoolId != FreeSlot ? 1 : 0); }
    bool* findBool(unsigned key) const;
    bool& getOrCreateBool(unsigned key);
    void eraseBool(unsigned key);
    template <class F> void forEachBool(F f) const
    {
        if (hasBoolTable())
            bools.forEach([&](TableEntry const& e) { f(e.id, e.b); });
        else if (inlineBoolId != FreeSlot)
            f(inlineBoolId, inlineBool);
    }

    static uint64_t keyBit(unsigned key) { return uint64_t(1) << ((key ^ (key >> 16) ^ (key >> 27)) & 63); }
    Node* const& listFor(unsigned key) const { return (key & ArrayBit) ? arrays : scalars; }
    Node*& listFor(unsigned key) { return (key & ArrayBit) ? arrays : scalars; }
    Node* findNode(unsigned key) const;
    void buildIndex() const;
    void indexNode(Node* n) const;
    void unindexNode(Node* n) const;
    void dropIndex() const;
    // Puts n at the head of its list.
    void link(Node* n);
    // The node for key, created with an empty value when missing.
    Node* getOrCreateNode(unsigned key);
    void eraseNode(unsigned key);
};

// The body that every default-constructed message shares.
message::body* emptyBody();

// Field value equality, shared by operator== and matches.
bool nodeValuesEqual(Node const* a, Node const* b);
void destroyNode(Node* n);

}  // namespace zq
