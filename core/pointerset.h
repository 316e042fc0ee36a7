// Sets and maps keyed by address for tables of many rows: open addressing in
// one block, no node per address.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "core/vector.h"

// Fibonacci hashing of an address without its alignment bits; a table of
// 2^shift slots takes the top shift bits.
inline uint64_t pointerHash(void const* p)
{
    return uint64_t(reinterpret_cast<uintptr_t>(p) >> 3) * 0x9E3779B97F4A7C15ull;
}

// For passes that test every row of a large table against a few thousand
// elements. A bit map of at least 64 bits a member answers most misses (the
// rows of such a pass) from a few kilobytes: a test costs a multiply and a bit.
class PointerSet {
public:
    bool empty() const { return used == 0; }
    size_t size() const { return used; }
    void clear()
    {
        slots.clear();
        bits.clear();
        used = 0;
    }
    // Null is never a member.
    bool insert(void const* p)
    {
        if (!p)
            return false;
        if (2 * (used + 1) > slots.size())
            grow();
        uintptr_t key = reinterpret_cast<uintptr_t>(p);
        uint64_t h = pointerHash(p);
        for (size_t i = home(h);; i = (i + 1) & (slots.size() - 1)) {
            if (slots[i] == key)
                return false;
            if (slots[i] == 0) {
                slots[i] = key;
                size_t bit = mark(h);
                bits[bit >> 6] |= uint64_t(1) << (bit & 63);
                ++used;
                return true;
            }
        }
    }
    bool contains(void const* p) const
    {
        if (used == 0 || !p)
            return false;
        uintptr_t key = reinterpret_cast<uintptr_t>(p);
        uint64_t h = pointerHash(p);
        size_t bit = mark(h);
        if (!(bits[bit >> 6] >> (bit & 63) & 1))
            return false;
        for (size_t i = home(h);; i = (i + 1) & (slots.size() - 1)) {
            if (slots[i] == key)
                return true;
            if (slots[i] == 0)
                return false;
        }
    }

private:
    // The slot is the hash's top `shift` bits, the map's bit the top
    // shift + 5 (the map has 32 bits a slot, 64 a member at least).
    size_t home(uint64_t h) const { return size_t(h >> (64 - shift)); }
    size_t mark(uint64_t h) const { return size_t(h >> (64 - shift - kMapShift)); }
    void grow()
    {
        vector<uintptr_t> old;
        old.swap(slots);
        size_t n = old.empty() ? 16 : 2 * old.size();
        shift = 0;
        while ((size_t(1) << shift) < n)
            ++shift;
        slots.assign(n, 0);
        bits.assign(n << kMapShift >> 6, 0);
        used = 0;
        for (uintptr_t key : old)
            if (key)
                insert(reinterpret_cast<void const*>(key));
    }

    static constexpr unsigned kMapShift = 5;
    vector<uintptr_t> slots;  // 0 = free; a power of two long, at most half full
    vector<uint64_t> bits;    // 1 where a member's mark falls
    size_t used = 0;
    unsigned shift = 0;  // log2 of the slot count
};

// A value per address, with removal: linear probing, and a removal shifts
// the probe chain back, so there are no tombstones. Key and value lie side
// by side: a look-up touches one cache line.
template <class V> class PointerMap {
public:
    size_t size() const { return used; }
    void clear()
    {
        entries.clear();
        used = 0;
    }
    // Room for n addresses without growing.
    void reserve(size_t n)
    {
        if (2 * n > entries.size())
            rehash(2 * n);
    }
    // The value of the address, or a value-initialised one.
    V get(void const* p) const
    {
        if (!used || !p)
            return V();
        for (size_t i = home(p);; i = (i + 1) & mask()) {
            if (entries[i].key == uintptr_t(p))
                return entries[i].value;
            if (!entries[i].key)
                return V();
        }
    }
    // Asks memory for the address's slot ahead of a put or get.
    void prefetch(void const* p) const
    {
        if (!entries.empty())
            __builtin_prefetch(&entries[home(p)], 1);
    }
    // Null is never a key.
    void put(void const* p, V const& value)
    {
        if (!p)
            return;
        if (2 * (used + 1) > entries.size())
            rehash(2 * (used + 1));
        size_t i = home(p);
        while (entries[i].key && entries[i].key != uintptr_t(p))
            i = (i + 1) & mask();
        used += entries[i].key ? 0 : 1;
        entries[i].key = uintptr_t(p);
        entries[i].value = value;
    }
    void remove(void const* p)
    {
        if (!used || !p)
            return;
        size_t i = home(p);
        while (entries[i].key != uintptr_t(p)) {
            if (!entries[i].key)
                return;
            i = (i + 1) & mask();
        }
        --used;
        // Each later entry of the chain moves into the hole unless its home
        // lies cyclically within (hole, its place].
        for (size_t j = (i + 1) & mask(); entries[j].key; j = (j + 1) & mask()) {
            size_t h = home(reinterpret_cast<void const*>(entries[j].key));
            bool stays = i <= j ? (h > i && h <= j) : (h > i || h <= j);
            if (stays)
                continue;
            entries[i] = entries[j];
            i = j;
        }
        entries[i] = Entry();
    }

private:
    struct Entry {
        uintptr_t key = 0;  // 0: free
        V value = V();
    };
    size_t mask() const { return entries.size() - 1; }
    size_t home(void const* p) const { return size_t(pointerHash(p) >> (64 - shift)); }
    // At least n slots, a power of two.
    void rehash(size_t n)
    {
        vector<Entry> old;
        old.swap(entries);
        shift = 6;
        while ((size_t(1) << shift) < n)
            ++shift;
        entries.resize(size_t(1) << shift);
        used = 0;
        for (Entry const& e : old)
            if (e.key)
                put(reinterpret_cast<void const*>(e.key), e.value);
    }

    vector<Entry> entries;  // a power of two long, at most half full
    size_t used = 0;
    unsigned shift = 0;
};
