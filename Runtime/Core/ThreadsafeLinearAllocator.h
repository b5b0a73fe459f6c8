#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Core/BaseAllocator.h"
#include "Runtime/Core/Mutex.h"

// Lock-free bump allocation from a few large blocks, for memory that job
// threads hand to each other within a few frames. A block is reused once all
// of its allocations are gone; requests that do not fit come from label 3.
// The 12 bytes below each user pointer hold three 32-bit words: the size;
// (offset from the raw start << 9) | 0x100 for overflow blocks | block index;
// (frame << 28) | 0x0D06F00D (0x0DCDCDCD once freed).
// Thread safety: Allocate and Deallocate are lock-free on the current block;
// m_Mutex is taken only to add or recycle a block.
class ThreadsafeLinearAllocator : public BaseAllocator
{
public:
    ThreadsafeLinearAllocator(size_t blockSize, int maxBlocks, const char* name);
    ~ThreadsafeLinearAllocator() override;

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
    struct Block
    {
        char* memory;
        std::atomic<size_t> usedBytes;
        std::atomic<int> liveAllocations;
    };

    static constexpr uint32_t kLiveMagic = 0x0D06F00D;
    static constexpr uint32_t kFreedMagic = 0x0DCDCDCD;
    static constexpr uint32_t kOverflowFlag = 0x100;
    static constexpr size_t kHeaderSize = 12;

    // Caller holds m_Mutex.
    bool AddBlock();
    void* AllocateOverflow(size_t need, size_t size, size_t alignment);
    void* WriteHeader(char* start, size_t size, size_t alignment, uint32_t flags);
    bool InBlocks(const void* ptr) const;
    bool IsOverflowBlock(const void* ptr);
    void RecycleIfDrained(int index);

    Block* m_Blocks;
    std::atomic<int> m_CurrentBlock;
    std::atomic<int> m_BlockCount;
    std::atomic<int> m_OverflowCount;
    size_t m_BlockSize;
    int m_MaxBlocks;
    Mutex m_Mutex;
    std::atomic<uint32_t> m_Frame;
    // Written on every allocation and free: kept off the line of the fields
    // every allocation only reads.
    alignas(64) std::atomic<int> m_FrameAllocations[4];
};
