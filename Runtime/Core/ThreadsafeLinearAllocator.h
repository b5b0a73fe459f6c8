#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>

#include "Runtime/Core/BaseAllocator.h"
#include "Runtime/Core/Mutex.h"
#include "Runtime/Core/ThreadSlot.h"

// Bump allocation from a few large blocks, for memory that job threads hand
// to each other within a few frames. Each thread bumps in a block of its own,
// so the allocation path touches no lock and no cache line another thread
// writes; a block is reused once all of its allocations are gone, and
// requests that do not fit (or find no block left) come from label 3.
// The 12 bytes below each user pointer hold three 32-bit words: the size;
// (offset from the raw start << 9) | 0x100 for overflow blocks | block index;
// (frame << 28) | 0x0D06F00D (0x0DCDCDCD once freed).
// Thread safety: any thread may allocate and free. A block's owner counts
// its own allocations and frees with plain stores; frees from other threads,
// and the owner's count once it lets the block go, meet in one atomic
// counter, and whoever brings that to zero hands the block back. m_Mutex is
// taken only to hand out or take back a block. A block its owner drains
// (every allocation in it freed) starts again from its beginning, so a
// thread that allocates and frees in turn keeps reusing the same few cache
// lines.
class ThreadsafeLinearAllocator : public BaseAllocator
{
public:
    ThreadsafeLinearAllocator(size_t blockSize, int maxBlocks, const char* name);
    ~ThreadsafeLinearAllocator() override;

    // Allocate and TryDeallocate serve the calling thread's own block inline
    // (the memory manager's front end calls them without the virtual call).
    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* ptr, size_t size, size_t alignment) override;
    // A pointer that is not this allocator's is logged and left alone.
    void Deallocate(void* ptr) override;
    bool TryDeallocate(void* ptr) override;
    bool Contains(const void* ptr) override;
    size_t GetPtrSize(const void* ptr) override;
    size_t GetAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;
    void FrameMaintenance(bool cleanup) override;

    int GetBlockCount() const { return m_BlockCount.load(); }
    int GetOverflowCount() const { return m_OverflowCount.load(); }

private:
    struct alignas(64) Block
    {
        // Written by the owning thread only; atomic so that the statistics
        // may read them from any thread.
        std::atomic<size_t> usedBytes;
        std::atomic<int> ownerLive;
        // Frees by other threads count down from 0; the owner adds its own
        // live count when it lets the block go.
        std::atomic<int> released;
    };
    // The block a thread bumps in, by thread slot; -1 for none.
    struct alignas(64) ThreadBlock
    {
        int index;
    };

    static constexpr uint32_t kLiveMagic = 0x0D06F00D;
    static constexpr uint32_t kFreedMagic = 0x0DCDCDCD;
    static constexpr uint32_t kOverflowFlag = 0x100;
    static constexpr size_t kHeaderSize = 12;

    // Caller holds m_Mutex.
    bool AddBlock();
    // Allocate beyond the bump in the calling thread's own block.
    void* AllocateSlow(size_t size, size_t alignment);
    // A free of the owner's in its own block.
    void FreeOwnAllocation(Block& block);
    void* AllocateOverflow(size_t need, size_t size, size_t alignment);
    void* WriteHeader(char* start, size_t size, size_t alignment, uint32_t flags);
    // The calling thread's own block for `slot`, handed out when it has none.
    int AcquireBlock(int slot);
    void LetGoOfBlock(ThreadBlock& owner);
    void RecycleBlock(int index);
    // A free in a block the calling thread does not own.
    void FreeInOtherBlock(int index);
    // The calling thread's own block when `ptr` lies in it, else -1.
    int OwnBlockIndexOf(const void* ptr) const;
    // False for a pointer that is not ours; a pointer of ours that is not
    // live is logged and left alone.
    bool FreeIfOwned(void* ptr);
    int BlockIndexOf(const void* ptr) const;
    bool IsOverflowBlock(const void* ptr);
    int LiveCount(const Block& block) const;
    static void WriteHeaderWord(void* ptr, int index, uint32_t word)
    {
        memcpy(static_cast<char*>(ptr) - 12 + 4 * index, &word, 4);
    }

    char* m_Tables;
    Block* m_Blocks;
    // Each block's memory, apart from the counters its owner keeps writing:
    // every free looks its pointer up here.
    char** m_BlockMemory;
    ThreadBlock* m_ThreadBlocks;
    // Blocks no thread owns and none of whose allocations are live.
    int* m_FreeBlocks;
    int m_FreeBlockCount;
    std::atomic<int> m_BlockCount;
    std::atomic<int> m_OverflowCount;
    size_t m_BlockSize;
    int m_MaxBlocks;
    Mutex m_Mutex;
    std::atomic<uint32_t> m_Frame;
};

inline void* ThreadsafeLinearAllocator::WriteHeader(char* start, size_t size, size_t alignment, uint32_t flags)
{
    char* user = AlignPointer(start + kHeaderSize, alignment);
    uint32_t frame = m_Frame.load(std::memory_order_relaxed);
    WriteHeaderWord(user, 0, (uint32_t)size);
    WriteHeaderWord(user, 1, (uint32_t)((user - start) << 9) | flags);
    WriteHeaderWord(user, 2, (frame << 28) | kLiveMagic);
    return user;
}

inline void* ThreadsafeLinearAllocator::Allocate(size_t size, size_t alignment)
{
    const size_t need = size + alignment + 11;
    const int slot = CurrentThreadSlot();
    if (slot >= 0 && m_ThreadBlocks != nullptr && need < m_BlockSize)
    {
        const int index = m_ThreadBlocks[slot].index;
        if (index >= 0)
        {
            Block& block = m_Blocks[index];
            const size_t used = block.usedBytes.load(std::memory_order_relaxed);
            if (need <= m_BlockSize - used)
            {
                block.usedBytes.store(used + need, std::memory_order_relaxed);
                block.ownerLive.store(block.ownerLive.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
                return WriteHeader(m_BlockMemory[index] + used, size, alignment, (uint32_t)index);
            }
        }
    }
    return AllocateSlow(size, alignment);
}

inline int ThreadsafeLinearAllocator::OwnBlockIndexOf(const void* ptr) const
{
    const int slot = CurrentThreadSlot();
    if (slot < 0 || m_ThreadBlocks == nullptr)
        return -1;
    const int index = m_ThreadBlocks[slot].index;
    const char* p = static_cast<const char*>(ptr);
    if (index < 0 || p < m_BlockMemory[index] || p >= m_BlockMemory[index] + m_BlockSize)
        return -1;
    return index;
}

inline void ThreadsafeLinearAllocator::FreeOwnAllocation(Block& block)
{
    const int ownerLive = block.ownerLive.load(std::memory_order_relaxed) - 1;
    block.ownerLive.store(ownerLive, std::memory_order_relaxed);
    // Frees by other threads count `released` down with release order; once
    // the two cancel out nothing in the block is live and no other thread
    // may touch it, so its memory is the owner's to hand out again.
    if (ownerLive + block.released.load(std::memory_order_acquire) == 0)
        block.usedBytes.store(0, std::memory_order_relaxed);
}

inline bool ThreadsafeLinearAllocator::TryDeallocate(void* ptr)
{
    if (ptr == nullptr)
        return true;
    // Most frees come from the thread that allocated, while the block is
    // still its own: that needs neither the block search nor an atomic.
    const int own = OwnBlockIndexOf(ptr);
    if (own >= 0)
    {
        uint32_t magic;
        memcpy(&magic, static_cast<const char*>(ptr) - 4, 4);
        if ((magic & 0x0FFFFFFF) == kLiveMagic)
        {
            WriteHeaderWord(ptr, 2, (magic & 0xF0000000u) | kFreedMagic);
            FreeOwnAllocation(m_Blocks[own]);
            return true;
        }
    }
    return FreeIfOwned(ptr);
}
