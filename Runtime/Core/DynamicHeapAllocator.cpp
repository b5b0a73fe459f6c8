/*
 * Serves requests from TLSF pools obtained from the low-level allocator, and hands requests that
 * do not fit the pools to that allocator as separately recorded large blocks. An allocation rounds
 * its size, picks one of two pool lists by the threshold, then tries the existing pools, a new
 * pool and a large block in that order. Freeing finds the owner by address, pools first, and a
 * pool is returned to the system with its last block. The lists are guarded by one mutex that the
 * public methods take; the private helpers expect their caller to have taken it where locking is
 * in use.
 */
#include "Runtime/Core/DynamicHeapAllocator.h"

#include <cstdint>
#include <cstring>
#include <time.h>

#include "Runtime/Core/AllocationHeader.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/LowLevelAllocator.h"
#include "Runtime/Core/ReservedAddressRange.h"

static constexpr int kLargeBlockAttempts = 5;

static void SleepSeconds(double seconds)
{
    timespec duration;
    duration.tv_sec = (time_t)seconds;
    // The fraction becomes nanoseconds: 0.15 gives 0 s and about 150000000 ns. A signal may cut
    // the sleep short, which merely brings the next attempt forward.
    duration.tv_nsec = (long)((seconds - (double)duration.tv_sec) * 1e9);
    nanosleep(&duration, nullptr);
}

template<class LLAlloctor>
DynamicHeapAllocator<LLAlloctor>::DynamicHeapAllocator(size_t poolSize, size_t listThreshold, bool useMutex, const char* name)
    : BaseAllocator(name)
    , m_PoolSize(poolSize)
    , m_ListThreshold(listThreshold)
    , m_UseMutex(useMutex)
    , m_Pools{nullptr, nullptr}
    , m_LargeBlocks(nullptr)
{
}

template<class LLAlloctor>
DynamicHeapAllocator<LLAlloctor>::~DynamicHeapAllocator()
{
    OptionalLock lock(m_Mutex, m_UseMutex);
    for (int list = 0; list < 2; ++list)
    {
        while (m_Pools[list] != nullptr)
        {
            PoolRecord* pool = m_Pools[list];
            Unlink(list, pool);
            tlsf_destroy(pool->heap);
            LLAlloctor::Free(pool->memory);
            LLAlloctor::Free(pool);
        }
    }
}

// Returns the size to ask TLSF for, or 0 when the request cannot be expressed in 32 bits;
// AllocateLocked treats 0 as a refusal.
template<class LLAlloctor>
size_t DynamicHeapAllocator<LLAlloctor>::RoundRequestSize(size_t size, size_t alignment)
{
    if (size > UINT32_MAX)
        return 0;
    size_t rounded = AlignSize(size, alignment);
    if (rounded > 32)
    {
        // Rounds up to one of 32 steps per power of two, adding at most about 3%. A request of
        // 1100 with alignment 16 becomes 1104; its highest bit is 10, the step is 32 and the
        // result 1120. The test for more than 32 keeps the shift from going negative.
        int highest = 63 - __builtin_clzll((unsigned long long)rounded);
        rounded = AlignSize(rounded, size_t(1) << (highest - 5));
    }
    return rounded > UINT32_MAX ? 0 : rounded;
}

template<class LLAlloctor>
void DynamicHeapAllocator<LLAlloctor>::LinkFront(int list, PoolRecord* pool)
{
    PoolRecord* front = m_Pools[list];
    if (front == nullptr)
    {
        pool->prev = pool->next = pool;
    }
    else
    {
        // The list is circular, so the front's prev is the tail; the new pool goes between the two
        // and then becomes the front.
        pool->next = front;
        pool->prev = front->prev;
        front->prev->next = pool;
        front->prev = pool;
    }
    m_Pools[list] = pool;
}

template<class LLAlloctor>
void DynamicHeapAllocator<LLAlloctor>::Unlink(int list, PoolRecord* pool)
{
    // A pool that is its own neighbour is the last one, and the list becomes empty. The removed
    // pool keeps its old links, which LinkFront overwrites when it is put back.
    if (pool->next == pool)
    {
        m_Pools[list] = nullptr;
        return;
    }
    pool->prev->next = pool->next;
    pool->next->prev = pool->prev;
    if (m_Pools[list] == pool)
        m_Pools[list] = pool->next;
}

template<class LLAlloctor>
void* DynamicHeapAllocator<LLAlloctor>::AllocateFromPools(int list, size_t size, size_t rounded, size_t alignment)
{
    PoolRecord* front = m_Pools[list];
    if (front == nullptr)
        return nullptr;
    // The front pool is tried first because it is the newest or the last one that a search found
    // room in.
    if (size < m_PoolSize)
    {
        if (void* ptr = tlsf_memalign(front->heap, alignment, rounded))
        {
            front->liveBlocks += 1;
            return ptr;
        }
    }
    // Requests of a quarter pool or more get no further search. With pools of 1048576 bytes,
    // 300000 bytes are tried in the front pool alone, while 200000 bytes may search the whole
    // list.
    if (size >= m_PoolSize / 4)
        return nullptr;
    // Walks from the tail towards the front, which ends the loop, so a list with a single pool is
    // handled too.
    PoolRecord* pool = front->prev;
    for (;;)
    {
        if (void* ptr = tlsf_memalign(pool->heap, alignment, rounded))
        {
            pool->liveBlocks += 1;
            if (pool != front)
            {
                // Moving the pool that had room to the front lets the next request find it at
                // once.
                Unlink(list, pool);
                LinkFront(list, pool);
            }
            return ptr;
        }
        if (pool == front)
            return nullptr;
        pool = pool->prev;
    }
}

template<class LLAlloctor>
void* DynamicHeapAllocator<LLAlloctor>::AllocateFromNewPool(int list, size_t size, size_t rounded, size_t alignment)
{
    // Halve the pool while the system cannot supply it, but never below what
    // the request needs or what TLSF can manage.
    size_t poolSize = m_PoolSize;
    char* memory = static_cast<char*>(LLAlloctor::Malloc(poolSize));
    // With a pool size of 1048576 and a request of 100000, the tries are 1048576, 524288 and
    // 262144; 131072 is not above 200000, so halving stops there.
    while (memory == nullptr && poolSize / 2 > 2 * size && poolSize / 2 >= kTlsfMinCreateBytes)
    {
        poolSize /= 2;
        memory = static_cast<char*>(LLAlloctor::Malloc(poolSize));
    }
    if (memory == nullptr)
        return nullptr;
    PoolRecord* pool = static_cast<PoolRecord*>(LLAlloctor::Malloc(sizeof(PoolRecord)));
    tlsf_t heap = pool != nullptr ? tlsf_create(memory, poolSize) : nullptr;
    // The heap is null both when the record could not be had and when TLSF refused the memory, so
    // one exit covers both.
    if (heap == nullptr)
    {
        LLAlloctor::Free(pool);
        LLAlloctor::Free(memory);
        return nullptr;
    }
    pool->heap = heap;
    pool->memory = memory;
    pool->size = poolSize;
    pool->liveBlocks = 0;
    // Remembered so that ReleasePool can unlink from the right list when all it has is the record.
    pool->list = list;
    LinkFront(list, pool);
    m_ReservedBytes.Add(poolSize);
    // The pool is already linked and counted here, so ReleasePool can undo everything if even the
    // fresh heap cannot serve the request.
    void* ptr = tlsf_memalign(heap, alignment, rounded);
    if (ptr != nullptr)
        pool->liveBlocks += 1;
    else
        ReleasePool(pool);
    return ptr;
}

template<class LLAlloctor>
void* DynamicHeapAllocator<LLAlloctor>::AllocateLarge(size_t size, size_t alignment)
{
    size_t allocated = AllocationHeader::SystemBlockSize(size, alignment);
    void* memory = nullptr;
    // The waits between the five attempts grow from 0.05 to 0.2 seconds, about half a second in
    // total, and the caller's lock stays held through them.
    for (int attempt = 1; attempt <= kLargeBlockAttempts; ++attempt)
    {
        memory = LLAlloctor::Malloc(allocated);
        if (memory != nullptr)
            break;
        if (attempt == kLargeBlockAttempts)
        {
            ConsolePrintf("DynamicHeapAllocator out of memory - Could not get memory for large allocation %llu!\n", (unsigned long long)size);
            return nullptr;
        }
        ConsolePrintf("DynamicHeapAllocator allocation probe %d failed - Could not get memory for large allocation %llu.\n", attempt, (unsigned long long)size);
        SleepSeconds(attempt * 0.05);
    }
    LargeBlock* record = static_cast<LargeBlock*>(LLAlloctor::Malloc(sizeof(LargeBlock)));
    if (record == nullptr)
    {
        LLAlloctor::Free(memory);
        return nullptr;
    }
    record->memory = memory;
    record->allocated = allocated;
    record->requested = size;
    record->user = AllocationHeader::Write(memory, size, alignment);
    record->next = m_LargeBlocks;
    m_LargeBlocks = record;
    // Request and overhead are counted apart and together make up the allocated size;
    // DeallocateLocked subtracts the same two parts.
    m_ReservedBytes.Add(size);
    m_BookKeepingBytes.Add(allocated - size);
    return record->user;
}

template<class LLAlloctor>
void* DynamicHeapAllocator<LLAlloctor>::AllocateLocked(size_t size, size_t alignment)
{
    size_t rounded = RoundRequestSize(size, alignment);
    if (rounded == 0)
    {
        LogString("Size overflow in allocator.", 0, __FILE__, __LINE__, kLogModeError | kLogModeFatal);
        return nullptr;
    }
    int list = rounded < m_ListThreshold ? 0 : 1;
    void* ptr = AllocateFromPools(list, size, rounded, alignment);
    // Requests of a quarter pool or more skip this and become large blocks, as do smaller ones for
    // which no new pool could be had.
    if (ptr == nullptr && size < m_PoolSize / 4)
        ptr = AllocateFromNewPool(list, size, rounded, alignment);
    if (ptr != nullptr)
    {
        m_NumAllocations.Add(1);
        // Counts the size TLSF actually gave, which is what DeallocateLocked reads back and
        // subtracts; large blocks are counted by requested size in both places.
        m_UsedBytes.Add(tlsf_block_size(ptr));
        m_PeakUsedBytes.RaiseTo(m_UsedBytes.Get());
        return ptr;
    }
    ptr = AllocateLarge(size, alignment);
    if (ptr == nullptr)
        return nullptr;
    m_NumAllocations.Add(1);
    m_UsedBytes.Add(size);
    m_PeakUsedBytes.RaiseTo(m_UsedBytes.Get());
    return ptr;
}

template<class LLAlloctor>
void* DynamicHeapAllocator<LLAlloctor>::Allocate(size_t size, size_t alignment)
{
    OptionalLock lock(m_Mutex, m_UseMutex);
    return AllocateLocked(size, alignment);
}

template<class LLAlloctor>
typename DynamicHeapAllocator<LLAlloctor>::PoolRecord* DynamicHeapAllocator<LLAlloctor>::FindPool(const void* ptr) const
{
    const char* p = static_cast<const char*>(ptr);
    for (int list = 0; list < 2; ++list)
    {
        PoolRecord* pool = m_Pools[list];
        if (pool == nullptr)
            continue;
        // The list is circular, so the end is reached on coming back to the front; the null test
        // above is needed because the body runs before the first comparison.
        do
        {
            if (p >= pool->memory && p < pool->memory + pool->size)
                return pool;
            pool = pool->next;
        } while (pool != m_Pools[list]);
    }
    return nullptr;
}

template<class LLAlloctor>
typename DynamicHeapAllocator<LLAlloctor>::LargeBlock* DynamicHeapAllocator<LLAlloctor>::FindLarge(const void* ptr) const
{
    for (LargeBlock* block = m_LargeBlocks; block != nullptr; block = block->next)
    {
        if (block->user == ptr)
            return block;
    }
    return nullptr;
}

template<class LLAlloctor>
void DynamicHeapAllocator<LLAlloctor>::ReleasePool(PoolRecord* pool)
{
    // The record is a separate allocation and is freed last, since its list, heap, memory and size
    // are read on the way.
    Unlink(pool->list, pool);
    tlsf_destroy(pool->heap);
    LLAlloctor::Free(pool->memory);
    m_ReservedBytes.Sub(pool->size);
    LLAlloctor::Free(pool);
}

template<class LLAlloctor>
bool DynamicHeapAllocator<LLAlloctor>::DeallocateLocked(void* ptr)
{
    if (PoolRecord* pool = FindPool(ptr))
    {
        // The size must be read before the block is freed, after which its header belongs to TLSF.
        m_UsedBytes.Sub(tlsf_block_size(ptr));
        m_NumAllocations.Sub(1);
        tlsf_free(pool->heap, ptr);
        if (--pool->liveBlocks == 0)
            ReleasePool(pool);
        return true;
    }
    // Following the link instead of the block lets the first entry be removed in the same way as a
    // later one.
    LargeBlock** link = &m_LargeBlocks;
    while (*link != nullptr && (*link)->user != ptr)
        link = &(*link)->next;
    LargeBlock* block = *link;
    // The pointer belongs to neither kind of block; no list or counter has been changed.
    if (block == nullptr)
        return false;
    *link = block->next;
    m_UsedBytes.Sub(block->requested);
    m_BookKeepingBytes.Sub(block->allocated - block->requested);
    m_NumAllocations.Sub(1);
    m_ReservedBytes.Sub(block->requested);
    LLAlloctor::Free(block->memory);
    LLAlloctor::Free(block);
    return true;
}

template<class LLAlloctor>
bool DynamicHeapAllocator<LLAlloctor>::TryDeallocate(void* ptr)
{
    if (ptr == nullptr)
        return true;
    OptionalLock lock(m_Mutex, m_UseMutex);
    return DeallocateLocked(ptr);
}

template<class LLAlloctor>
void DynamicHeapAllocator<LLAlloctor>::Deallocate(void* ptr)
{
    // The result is dropped, so a pointer this allocator does not own is ignored without a
    // message.
    TryDeallocate(ptr);
}

template<class LLAlloctor>
void* DynamicHeapAllocator<LLAlloctor>::Reallocate(void* ptr, size_t size, size_t alignment)
{
    // The null and zero-size cases are settled before the lock is taken, because Allocate and
    // Deallocate take it themselves.
    if (ptr == nullptr)
        return Allocate(size, alignment);
    if (size == 0)
    {
        Deallocate(ptr);
        return nullptr;
    }
    OptionalLock lock(m_Mutex, m_UseMutex);
    size_t oldSize;
    if (PoolRecord* pool = FindPool(ptr))
    {
        oldSize = tlsf_block_size(ptr);
        // The block stays in its pool, so liveBlocks does not change. When the pool has no room,
        // control falls through to the copy below.
        void* moved = tlsf_realloc_aligned(pool->heap, ptr, alignment, AlignSize(size, alignment));
        if (moved != nullptr)
        {
            // The new size is added before the old one is taken off, so the peak briefly counts
            // both, as it does when the data is copied to a second block.
            m_UsedBytes.Add(tlsf_block_size(moved));
            m_PeakUsedBytes.RaiseTo(m_UsedBytes.Get());
            m_UsedBytes.Sub(oldSize);
            return moved;
        }
    }
    else if (LargeBlock* block = FindLarge(ptr))
    {
        oldSize = block->requested;
    }
    else
    {
        return nullptr;
    }
    // The old block is freed only after the copy; when this allocation fails, the caller still
    // owns the old block with its contents.
    void* moved = AllocateLocked(size, alignment);
    if (moved == nullptr)
        return nullptr;
    memcpy(moved, ptr, oldSize < size ? oldSize : size);
    DeallocateLocked(ptr);
    return moved;
}

template<class LLAlloctor>
bool DynamicHeapAllocator<LLAlloctor>::Contains(const void* ptr)
{
    OptionalLock lock(m_Mutex, true);
    // Any address inside a pool's memory counts, even in a free block, while a large block is
    // recognised by its user pointer alone.
    return FindPool(ptr) != nullptr || FindLarge(ptr) != nullptr;
}

template<class LLAlloctor>
size_t DynamicHeapAllocator<LLAlloctor>::GetPtrSize(const void* ptr)
{
    OptionalLock lock(m_Mutex, true);
    if (FindPool(ptr) != nullptr)
        return tlsf_block_size(const_cast<void*>(ptr));
    // Outside the pools the size comes from the header that AllocateLarge wrote, so the pointer
    // must be one this allocator returned. For pool blocks the answer may exceed the request
    // because of rounding.
    return AllocationHeader::Size(ptr);
}

template<class LLAlloctor>
bool DynamicHeapAllocator<LLAlloctor>::CheckIntegrity()
{
    OptionalLock lock(m_Mutex, true);
    for (int list = 0; list < 2; ++list)
    {
        PoolRecord* pool = m_Pools[list];
        if (pool == nullptr)
            continue;
        do
        {
            tlsf_check(pool->heap);
            tlsf_walk_heap(pool->heap, [](void*, size_t, int, void*) {}, nullptr);
            pool = pool->next;
        } while (pool != m_Pools[list]);
    }
    return true;
}

// Counts the pools of both lists by walking them; large blocks are not included.
template<class LLAlloctor>
int DynamicHeapAllocator<LLAlloctor>::GetPoolCount() const
{
    OptionalLock lock(m_Mutex, true);
    int count = 0;
    for (int list = 0; list < 2; ++list)
    {
        PoolRecord* pool = m_Pools[list];
        if (pool == nullptr)
            continue;
        do
        {
            ++count;
            pool = pool->next;
        } while (pool != m_Pools[list]);
    }
    return count;
}

// The member bodies are in this source file, so a further low-level allocator type needs its own
// instantiation here or its users will not link.
template class DynamicHeapAllocator<LowLevelAllocator>;
template class DynamicHeapAllocator<NearLowLevelAllocator>;
