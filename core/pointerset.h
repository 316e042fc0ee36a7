// A set of addresses for passes that test every row of a large table against
// a few thousand elements: open addressing in one block, no node per address.
// A bit map of at least 64 bits a member answers most misses (the rows of
// such a pass) from a few kilobytes: a test costs a multiply and a bit.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "core/vector.h"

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
        uint64_t h = hash(key);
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
        uint64_t h = hash(key);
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
    // Fibonacci hashing of the address without its alignment bits; the
    // slot is the top `shift` bits, the map's bit the top shift + 5 (the
    // map has 32 bits a slot, 64 a member at least).
    static uint64_t hash(uintptr_t key) { return uint64_t(key >> 3) * 0x9E3779B97F4A7C15ull; }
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
