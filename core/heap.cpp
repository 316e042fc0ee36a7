#include "core/heap.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#include "core/fatal.h"
#include "core/platform.h"

namespace {

// Every block of SmallBlockHeap follows one of these; it keeps the payload
// 16-byte aligned and tells a small block from a large one when it is freed.
struct alignas(16) BlockHead {
    uint32_t index;  // size class, or kLarge
    uint32_t guard;  // kGuard ^ index: a block that is not ours stops the program
    size_t bytes;    // a large block's payload
};
static_assert(sizeof(BlockHead) == 16);

constexpr uint32_t kLarge = 0xFFFFFFFFu;
constexpr uint32_t kGuard = 0x6B48B10Cu;
constexpr size_t kMaxBlock = size_t(PTRDIFF_MAX) - 2 * sizeof(BlockHead);

BlockHead* headOf(void const* p)
{
    BlockHead* head = static_cast<BlockHead*>(const_cast<void*>(p)) - 1;
    if ((head->guard ^ head->index) != kGuard)
        fatalAbort("heap: a block freed that it did not give out");
    return head;
}

void* payloadOf(BlockHead* head, uint32_t index)
{
    head->index = index;
    head->guard = kGuard ^ index;
    return head + 1;
}

size_t capacityOf(size_t index) { return (index + 1) * SmallBlockHeap::kGrain; }

}  // namespace

void SmallBlockHeap::lock()
{
    while (busy.exchange(true, std::memory_order_acquire))
        while (busy.load(std::memory_order_relaxed))
            std::this_thread::yield();
}

void* SmallBlockHeap::carve(size_t index)
{
    size_t stride = sizeof(BlockHead) + capacityOf(index);
    if (size_t(end - cursor) < stride) {
        // What is left of the old chunk (less than a largest block) is lost.
        char* chunk = static_cast<char*>(malloc(kChunk + sizeof(BlockHead)));
        if (!chunk)
            return nullptr;
        cursor = reinterpret_cast<char*>((uintptr_t(chunk) + 15) & ~uintptr_t(15));
        end = chunk + kChunk + sizeof(BlockHead);
    }
    void* block = cursor;
    cursor += stride;
    return block;
}

void* SmallBlockHeap::allocate(size_t bytes)
{
    if (bytes > kSmallBlockLimit) {
        if (bytes > kMaxBlock)
            return nullptr;
        BlockHead* head = static_cast<BlockHead*>(malloc(sizeof(BlockHead) + bytes));
        if (!head)
            return nullptr;
        head->bytes = bytes;
        return payloadOf(head, kLarge);
    }
    size_t index = bytes ? (bytes - 1) / kGrain : 0;
    lock();
    void* block = lists[index];
    if (block)
        memcpy(&lists[index], block, sizeof(void*));
    else
        block = carve(index);
    unlock();
    return block ? payloadOf(static_cast<BlockHead*>(block), uint32_t(index)) : nullptr;
}

void SmallBlockHeap::release(void* p)
{
    if (!p)
        return;
    BlockHead* head = headOf(p);
    if (head->index == kLarge) {
        free(head);
        return;
    }
    uint32_t index = head->index;
    lock();
    memcpy(head, &lists[index], sizeof(void*));
    lists[index] = head;
    unlock();
}

void* SmallBlockHeap::resize(void* p, size_t bytes)
{
    if (!p)
        return allocate(bytes);
    BlockHead* head = headOf(p);
    if (head->index == kLarge && bytes > kSmallBlockLimit) {
        if (bytes > kMaxBlock)
            return nullptr;
        BlockHead* grown = static_cast<BlockHead*>(realloc(head, sizeof(BlockHead) + bytes));
        if (!grown)
            return nullptr;
        grown->bytes = bytes;
        return grown + 1;
    }
    size_t had = blockSize(p);
    if (head->index != kLarge && bytes <= had)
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
    BlockHead const* head = headOf(p);
    return head->index == kLarge ? head->bytes : capacityOf(head->index);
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
