// The small-block pool's large blocks: one kept per power of two, served to
// any size of that power, never to a larger one.
#include <gtest/gtest.h>

#include "core/pool.h"

#include <string.h>

using namespace zq;

TEST(Pool, LargeBlocksAreKeptOnePerPowerOfTwo)
{
    struct Case {
        size_t freed;
        size_t asked;
        bool same;  // the kept block serves the second request
    } const cases[] = {
        {1025, 2048, true},
        {2049, 4096, true},
        {4096, 2049, true},
        {360448, 524288, true},
        {PoolLargeLimit, PoolLargeLimit - 1, true},
        {2048, 2049, false},
        {300000, 600000, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.freed);
        // Takes whatever block of the size an earlier test left kept.
        void* held = poolAllocate(c.freed, "test");
        void* p = poolAllocate(c.freed, "test");
        memset(p, 0xA5, c.freed);
        poolFree(p, c.freed);
        void* q = poolAllocate(c.asked, "test");
        memset(q, 0x5A, c.asked);
#ifndef ZQ_POOL_DIRECT
        EXPECT_EQ(p == q, c.same);
#endif
        poolFree(q, c.asked);
        poolFree(held, c.freed);
    }

    // Only one block of a size is kept: a second one asked for is fresh.
    void* held = poolAllocate(8192, "test");
    void* a = poolAllocate(8192, "test");
    void* b = poolAllocate(8192, "test");
    poolFree(a, 8192);
    poolFree(b, 8192);
    void* c = poolAllocate(8192, "test");
    void* d = poolAllocate(8192, "test");
    EXPECT_NE(c, d);
#ifndef ZQ_POOL_DIRECT
    EXPECT_EQ(c, a);
#endif
    poolFree(c, 8192);
    poolFree(d, 8192);
    poolFree(held, 8192);
}
