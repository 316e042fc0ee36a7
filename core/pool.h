// Small-block pool of the message bodies, list nodes and hash tables.
//
// Reading a reply makes and drops thousands of these blocks at a time; the
// pool keeps freed blocks on a free list per 16-byte size class and hands
// them out again without going through the heap. Blocks come from malloc one
// by one, so a class that holds more than its share of freed blocks gives
// the rest back to the heap.
//
// Larger blocks up to PoolLargeLimit (hash tables and their indexes) are
// rounded up to a power of two and the last one freed of each size is kept:
// a peer that sends big frames back to back would otherwise have the heap
// give the same pages back to the system and fault them in again for every
// frame.
//
// The lists are not locked: blocks are made and freed on the thread that
// owns the messages (messages never cross threads). Under AddressSanitizer
// every block goes straight to the heap so that overruns and use after free
// are still caught.
#pragma once

#include <stddef.h>
#include <stdlib.h>

#if defined(__SANITIZE_ADDRESS__)
#define ZQ_POOL_DIRECT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZQ_POOL_DIRECT 1
#endif
#endif

namespace zq {

constexpr size_t PoolGrain = 16;
constexpr size_t PoolLargest = 1024;
// Freed bytes a class keeps before it returns blocks to the heap.
constexpr size_t PoolKeepBytes = 256 * 1024;

struct PoolClass {
    void* head;
    size_t kept;  // bytes on the free list
};

extern PoolClass poolClasses[PoolLargest / PoolGrain];

constexpr size_t PoolLargeLimit = size_t(1) << 20;
// One kept block per power of two from 2 KB to PoolLargeLimit.
extern void* poolLargeKept[21];

// The power of two that holds size (PoolLargest < size <= PoolLargeLimit).
inline unsigned poolLargeShift(size_t size)
{
    unsigned shift = 11;
    while ((size_t(1) << shift) < size)
        ++shift;
    return shift;
}

// A fresh block from the heap; out of memory stops the process with reason.
void* poolHeapBlock(size_t size, char const* reason);

// A block of at least size bytes (size > 0), aligned as malloc aligns.
inline void* poolAllocate(size_t size, char const* reason)
{
#ifndef ZQ_POOL_DIRECT
    if (size <= PoolLargest) {
        size_t index = (size - 1) / PoolGrain;
        PoolClass& c = poolClasses[index];
        if (void* p = c.head) {
            c.head = *static_cast<void**>(p);
            c.kept -= (index + 1) * PoolGrain;
            return p;
        }
        // Any block of a class must serve every size in it.
        size = (index + 1) * PoolGrain;
    } else if (size <= PoolLargeLimit) {
        unsigned shift = poolLargeShift(size);
        if (void* p = poolLargeKept[shift]) {
            poolLargeKept[shift] = nullptr;
            return p;
        }
        size = size_t(1) << shift;
    }
#endif
    return poolHeapBlock(size, reason);
}

// Gives back a block of poolAllocate with the same size; null is ignored.
inline void poolFree(void* p, size_t size)
{
    if (!p)
        return;
#ifndef ZQ_POOL_DIRECT
    if (size <= PoolLargest) {
        size_t index = (size - 1) / PoolGrain;
        PoolClass& c = poolClasses[index];
        if (c.kept < PoolKeepBytes) {
            *static_cast<void**>(p) = c.head;
            c.head = p;
            c.kept += (index + 1) * PoolGrain;
            return;
        }
    } else if (size <= PoolLargeLimit) {
        void*& kept = poolLargeKept[poolLargeShift(size)];
        if (!kept) {
            kept = p;
            return;
        }
    }
#endif
    free(p);
}

}  // namespace zq
