// A set of addresses for passes that test every row of a large table against
// a few thousand elements: open addressing in one block, no node per address,
// a test costs a multiply and, mostly, one cache line.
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
        for (size_t i = home(key);; i = (i + 1) & (slots.size() - 1)) {
            if (slots[i] == key)
                return false;
            if (slots[i] == 0) {
                slots[i] = key;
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
        for (size_t i = home(key);; i = (i + 1) & (slots.size() - 1)) {
            if (slots[i] == key)
                return true;
            if (slots[i] == 0)
                return false;
        }
    }

private:
    // Fibonacci hashing of the address without its alignment bits.
    size_t home(uintptr_t key) const
    {
        uint64_t h = uint64_t(key >> 3) * 0x9E3779B97F4A7C15ull;
        return size_t(h >> (64 - shift));
    }
    void grow()
    {
        vector<uintptr_t> old;
        old.swap(slots);
        size_t n = old.empty() ? 16 : 2 * old.size();
        shift = 0;
        while ((size_t(1) << shift) < n)
            ++shift;
        slots.assign(n, 0);
        used = 0;
        for (uintptr_t key : old)
            if (key)
                insert(reinterpret_cast<void const*>(key));
    }

    vector<uintptr_t> slots;  // 0 = free; a power of two long, at most half full
    size_t used = 0;
    unsigned shift = 0;  // log2 of the slot count
};
