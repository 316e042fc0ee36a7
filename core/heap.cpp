#include "core/heap.h"

#include <cstdlib>
#include <cstring>
#ifdef _WIN32
#include <malloc.h>
#endif
#include <new>
#include <thread>

#include "core/fatal.h"
#include "core/platform.h"

namespace {

// A large block follows one of these; it keeps the payload 16-byte aligned
// and tells a block the heap gave out from a pointer it did not.
struct alignas(16) BlockHead {
    uint32_t index;  // kLarge
    uint32_t guard;  // kGuard ^ index
    size_t bytes;    // the payload
};
static_assert(sizeof(BlockHead) == 16);

// The first bytes of a chunk of small blocks; the blocks follow.
struct alignas(16) ChunkHead {
    uint32_t index;  // size class
    uint32_t guard;  // kGuard ^ index
    SmallBlockHeap const* heap;
};
static_assert(sizeof(ChunkHead) == 16);

constexpr uint32_t kLarge = 0xFFFFFFFFu;
constexpr uint32_t kGuard = 0x6B48B10Cu;
constexpr size_t kMaxBlock = size_t(PTRDIFF_MAX) - 2 * sizeof(BlockHead);

// The chunks of every SmallBlockHeap, a bit per chunk-sized stretch of the
// address space: a page of the map for every 4 GiB of it in use, made when
// a chunk first lands there. Bits are only ever set, so a block's bit is
// read without the heap's lock.
constexpr unsigned kChunkShift = 16;
static_assert(SmallBlockHeap::kChunk == size_t(1) << kChunkShift);
constexpr unsigned kAddressBits = 47;
constexpr unsigned kLeafBits = 16;
constexpr size_t kLeaves = size_t(1) << (kAddressBits - kChunkShift - kLeafBits);
constexpr size_t kLeafWords = (size_t(1) << kLeafBits) / 64;
constinit std::atomic<std::atomic<uint64_t>*> chunkMap[kLeaves] = {};

bool noteChunk(void const* chunk)
{
    uintptr_t n = uintptr_t(chunk) >> kChunkShift;
    if (n >> (kAddressBits - kChunkShift))
        return false;
    std::atomic<uint64_t>* leaf = chunkMap[n >> kLeafBits].load(std::memory_order_acquire);
    if (!leaf) {
        auto* made = static_cast<std::atomic<uint64_t>*>(calloc(kLeafWords, sizeof(uint64_t)));
        if (!made)
            return false;
        if (chunkMap[n >> kLeafBits].compare_exchange_strong(leaf, made, std::memory_order_acq_rel))
            leaf = made;
        else
            free(made);
    }
    size_t bit = n & ((size_t(1) << kLeafBits) - 1);
    leaf[bit / 64].fetch_or(uint64_t(1) << (bit % 64), std::memory_order_release);
    return true;
}

// The chunk of a small block; null for any other address.
ChunkHead* chunkOf(void const* p)
{
    uintptr_t n = uintptr_t(p) >> kChunkShift;
    if (n >> (kAddressBits - kChunkShift))
        return nullptr;
    std::atomic<uint64_t>* leaf = chunkMap[n >> kLeafBits].load(std::memory_order_acquire);
    size_t bit = n & ((size_t(1) << kLeafBits) - 1);
    if (!leaf || !(leaf[bit / 64].load(std::memory_order_acquire) >> (bit % 64) & 1))
        return nullptr;
    return reinterpret_cast<ChunkHead*>(n << kChunkShift);
}

size_t capacityOf(size_t index) { return (index + 1) * SmallBlockHeap::kGrain; }

// The class of a small block of heap (null: any heap), or kLarge for a large
// block; a block the heaps did not give out stops the program.
uint32_t classOf(void const* p, SmallBlockHeap const* heap)
{
    if (ChunkHead const* chunk = chunkOf(p)) {
        size_t offset = size_t(static_cast<char const*>(p) - reinterpret_cast<char const*>(chunk + 1));
        if ((chunk->guard ^ chunk->index) != kGuard || chunk->index >= SmallBlockHeap::kClasses ||
            (heap && chunk->heap != heap) || offset % capacityOf(chunk->index) != 0)
            fatalAbort("heap: a block freed that it did not give out");
        return chunk->index;
    }
    BlockHead const* head = static_cast<BlockHead const*>(p) - 1;
    if (head->index != kLarge || (head->guard ^ head->index) != kGuard)
        fatalAbort("heap: a block freed that it did not give out");
    return kLarge;
}

BlockHead* largeHead(void* p) { return static_cast<BlockHead*>(p) - 1; }

void* largePayload(BlockHead* head, size_t bytes)
{
    head->index = kLarge;
    head->guard = kGuard ^ kLarge;
    head->bytes = bytes;
    return head + 1;
}

}  // namespace

void SmallBlockHeap::lock()
{
    while (busy.exchange(true, std::memory_order_acquire))
        while (busy.load(std::memory_order_relaxed))
            std::this_thread::yield();
}

bool SmallBlockHeap::newChunk(size_t index)
{
    if (!spareChunks) {
        // One chunk's worth more than is used, to align them; the pages of
        // chunks not yet used are not touched.
        char* got = static_cast<char*>(malloc((kChunksAtOnce + 1) * kChunk));
        if (!got)
            return false;
        spare = reinterpret_cast<char*>((uintptr_t(got) + kChunk - 1) & ~uintptr_t(kChunk - 1));
        spareChunks = kChunksAtOnce;
    }
    char* chunk = spare;
    if (!noteChunk(chunk))
        return false;
    spare += kChunk;
    --spareChunks;
    ChunkHead* head = reinterpret_cast<ChunkHead*>(chunk);
    head->index = uint32_t(index);
    head->guard = kGuard ^ uint32_t(index);
    head->heap = this;
    // What is left of the old chunk (less than a block of its class) is lost.
    cursor[index] = reinterpret_cast<char*>(head + 1);
    end[index] = chunk + kChunk;
    return true;
}

void* SmallBlockHeap::carve(size_t index)
{
    size_t stride = capacityOf(index);
    if (size_t(end[index] - cursor[index]) < stride && !newChunk(index))
        return nullptr;
    void* block = cursor[index];
    cursor[index] += stride;
    return block;
}

void* SmallBlockHeap::allocate(size_t bytes)
{
    if (bytes > kSmallBlockLimit) {
        if (bytes > kMaxBlock)
            return nullptr;
        BlockHead* head = static_cast<BlockHead*>(malloc(sizeof(BlockHead) + bytes));
        return head ? largePayload(head, bytes) : nullptr;
    }
    size_t index = bytes ? (bytes - 1) / kGrain : 0;
    lock();
    void* block = lists[index];
    if (block)
        memcpy(&lists[index], block, sizeof(void*));
    else
        block = carve(index);
    unlock();
    return block;
}

void SmallBlockHeap::release(void* p)
{
    if (!p)
        return;
    uint32_t index = classOf(p, this);
    if (index == kLarge) {
        free(largeHead(p));
        return;
    }
    lock();
    memcpy(p, &lists[index], sizeof(void*));
    lists[index] = p;
    unlock();
}

void* SmallBlockHeap::resize(void* p, size_t bytes)
{
    if (!p)
        return allocate(bytes);
    uint32_t index = classOf(p, this);
    if (index == kLarge && bytes > kSmallBlockLimit) {
        if (bytes > kMaxBlock)
            return nullptr;
#ifdef _WIN32
        // Wine's heap moves a block that cannot grow where it is a byte at a
        // time, many times slower than the runtime's memcpy: a table filling
        // with a million rows spent some 6 % of its time there as its row
        // and key arrays grew. The heap is asked only to grow it in place.
        if (_expand(largeHead(p), sizeof(BlockHead) + bytes))
            return largePayload(largeHead(p), bytes);
#else
        BlockHead* grown = static_cast<BlockHead*>(realloc(largeHead(p), sizeof(BlockHead) + bytes));
        return grown ? largePayload(grown, bytes) : nullptr;
#endif
    }
    size_t had = index == kLarge ? largeHead(p)->bytes : capacityOf(index);
    if (index != kLarge && bytes <= had)
        return p;
    void* moved = allocate(bytes);
    if (!moved)
        return nullptr;
    memcpy(moved, p, had < bytes ? had : bytes);
    release(p);
    return moved;
}

size_t SmallBlockHeap::blockSize(void const* p)
{
    if (!p)
        return 0;
    uint32_t index = classOf(p, nullptr);
    return index == kLarge ? static_cast<BlockHead const*>(p)[-1].bytes : capacityOf(index);
}

#ifdef KORVEL_SMALL_BLOCKS

namespace {
constinit SmallBlockHeap smallBlocks;
}

void* heapAllocate(size_t bytes) { return smallBlocks.allocate(bytes); }
void* heapResize(void* p, size_t bytes) { return smallBlocks.resize(p, bytes); }
void heapRelease(void* p) { smallBlocks.release(p); }
size_t heapBlockSize(void const* p) { return SmallBlockHeap::blockSize(p); }

// Every operator new of the program takes the same blocks. Aligned new keeps
// the runtime's own pair of functions.
namespace {
void* newBlock(size_t bytes)
{
    void* p = heapAllocate(bytes);
    if (!p)
        fatalAbort("operator new out of memory");
    return p;
}
}  // namespace

void* operator new(size_t bytes) { return newBlock(bytes); }
void* operator new[](size_t bytes) { return newBlock(bytes); }
void* operator new(size_t bytes, std::nothrow_t const&) noexcept { return heapAllocate(bytes); }
void* operator new[](size_t bytes, std::nothrow_t const&) noexcept { return heapAllocate(bytes); }
void operator delete(void* p) noexcept { heapRelease(p); }
void operator delete[](void* p) noexcept { heapRelease(p); }
void operator delete(void* p, size_t) noexcept { heapRelease(p); }
void operator delete[](void* p, size_t) noexcept { heapRelease(p); }
void operator delete(void* p, std::nothrow_t const&) noexcept { heapRelease(p); }
void operator delete[](void* p, std::nothrow_t const&) noexcept { heapRelease(p); }

#else

void* heapAllocate(size_t bytes) { return malloc(bytes ? bytes : 1); }
void* heapResize(void* p, size_t bytes) { return realloc(p, bytes ? bytes : 1); }
void heapRelease(void* p) { free(p); }
size_t heapBlockSize(void const* p) { return platformBlockSize(p); }

#endif
