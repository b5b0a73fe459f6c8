#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Core/BaseAllocator.h"
#include "Runtime/Core/Mutex.h"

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
// taken only to hand out or take back a block.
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
