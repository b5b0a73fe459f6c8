#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/MemoryLabels.h"
#include "Runtime/Core/dynamic_array.h"

// A pool of fixed-size blocks for many small objects of one size. Memory comes
// in bubbles (a multiple of 4096 bytes, allocated under the pool's label and
// alignment); a bubble is never returned before DeallocateAll or destruction.
// A free block's first bytes hold the pointer to the next free block, so a
// block is at least one pointer in size.
//
// Thread safety: none; owners that share a pool lock around it.
class MemoryPool
{
public:
    static constexpr size_t kMinBlockSize = sizeof(void*);
    static constexpr size_t kBubbleGranularity = 4096;

    // A block size below one pointer is raised to it; the bubble size is raised
    // to hold at least one block and rounded up to a multiple of 4096. `name`
    // and `flag` are accepted for callers' bookkeeping and not kept.
    MemoryPool(size_t blockSize, size_t bubbleSize, MemoryLabel label = kMemPoolAlloc, size_t alignment = 16,
        const char* name = nullptr, bool flag = false);
    ~MemoryPool();
    MemoryPool(const MemoryPool&) = delete;
    MemoryPool& operator=(const MemoryPool&) = delete;

    // A free block, or null: with a logged error when `size` exceeds the block
    // size, and when no bubble could be added.
    void* Allocate(size_t size);
    void* AllocateBlock() { return Allocate(m_BlockSize); }
    // Takes a block of this pool back; null is ignored.
    void Deallocate(void* block);
    // Frees every bubble; every block handed out becomes invalid.
    void DeallocateAll();

    // While false, Allocate answers null once the free blocks run out.
    void SetAllowNewBubbles(bool allow) { m_AllowNewBubbles = allow; }

    size_t GetBlockSize() const { return m_BlockSize; }
    size_t GetBubbleSize() const { return m_BubbleSize; }
    size_t GetBlocksPerBubble() const { return m_BlocksPerBubble; }
    size_t GetBubbleCount() const { return m_Bubbles.size(); }

private:
    void AddBubble();
    static void* ReadLink(const void* block);
    static void WriteLink(void* block, void* next);

    size_t m_BlockSize;
    size_t m_BubbleSize;
    size_t m_BlocksPerBubble;
    dynamic_array<void*> m_Bubbles;
    size_t m_Alignment;
    MemoryLabel m_Label;
    bool m_AllowNewBubbles;
    void* m_HeadOfFreeList;
};

// Hands `pool` (allocated with KEMRA_NEW under label PoolAlloc) to the process's
// pool registry, which destroys and frees it at runtime clean-up.
void RegisterMemoryPool(MemoryPool* pool);
// The number of pools the registry holds; 0 while there is no registry.
size_t GetRegisteredMemoryPoolCount();
bool IsMemoryPoolRegistryCreated();

// The registry's entries in the runtime initialise table (order 0): creation,
// and clean-up, which frees every registered pool and then the registry.
void InitializeMemoryPoolRegistry(void* userData = nullptr);
void CleanupMemoryPoolRegistry(void* userData = nullptr);
