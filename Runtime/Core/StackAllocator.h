#pragma once

#include <cstdint>

#include "Runtime/Core/BaseAllocator.h"
#include "Runtime/Core/MemoryLabels.h"

// One thread's stack for short-lived memory. Each block is preceded by two
// 8-byte words: the previous top, then (size << 1) | freed. Requests that do
// not fit go to the allocator of the overflow label; once the stack is empty
// again, FrameMaintenance replaces the block with one large enough for the
// overflow seen.
// Thread safety: none; one instance per thread, used only by that thread.
class StackAllocator final : public BaseAllocator
{
public:
    StackAllocator(size_t blockSize, MemoryLabel overflowLabel, const char* name);
    ~StackAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* ptr, size_t size, size_t alignment) override;
    void Deallocate(void* ptr) override;
    // False for a pointer that is neither in the block nor the overflow allocator's.
    bool TryDeallocate(void* ptr) override;
    bool Contains(const void* ptr) override;
    size_t GetPtrSize(const void* ptr) override;
    void FrameMaintenance(bool cleanup) override;

    // False, with an error logged, while blocks are live or when the system
    // cannot supply the new block (the old one is then kept).
    bool ResizeBlock(size_t blockSize);

    bool IsEmpty() const { return m_Top == nullptr; }
    size_t GetBlockSize() const { return m_BlockSize; }
    uint64_t GetOverflowNow() const { return m_OverflowNow; }
    uint64_t GetOverflowPeak() const { return m_OverflowPeak; }

    // The block size FrameMaintenance picks: powers of two up to 2 MiB, then
    // whole MiB, until at least overflowPeak + oldBlockSize.
    static size_t GrownBlockSize(size_t oldBlockSize, uint64_t overflowPeak);

private:
    static constexpr size_t kHeaderSize = 16;

    bool InBlock(const void* ptr) const;
    static size_t SizeOf(const void* ptr);
    static bool IsFreed(const void* ptr);
    static char* PreviousOf(const void* ptr);
    void Pop();
    BaseAllocator* OverflowAllocator() const;
    bool FreeOverflow(void* ptr);

    char* m_Block;
    size_t m_BlockSize;
    MemoryLabel m_OverflowLabel;
    char* m_Top;
    uint64_t m_OverflowNow;
    uint64_t m_OverflowPeak;
};
