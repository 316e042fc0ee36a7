// The free lists of the small-block pool.
#include "core/pool.h"

#include "core/fatal.h"

namespace zq {

constinit PoolClass poolClasses[PoolLargest / PoolGrain] = {};
constinit void* poolLargeKept[21] = {};

void* poolHeapBlock(size_t size, char const* reason)
{
    void* p = malloc(size);
    if (!p)
        fatalAbort(reason);
    return p;
}

}  // namespace zq
