#pragma once

#include <cstdint>
#include <cstring>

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

    void* Allocate(size_t size, size_t alignment) override
    {
        char* freeStart = m_Top != nullptr ? m_Top + SizeOf(m_Top) : m_Block;
        char* aligned = AlignPointer(freeStart, alignment);
        size_t headerRoom = AlignSize(kHeaderSize, alignment);
        char* end = m_Block + m_BlockSize;
        if (m_Block == nullptr || aligned >= end || (size_t)(end - aligned) < AlignSize(size + headerRoom, alignment))
            return AllocateOverflow(size, alignment);
        char* user = aligned + headerRoom;
        WriteWord(user - 16, reinterpret_cast<uintptr_t>(m_Top));
        WriteWord(user - 8, (uint64_t)size << 1);
        m_Top = user;
        // Reserved stays the block size: stack blocks cost nothing beyond it.
        m_NumAllocations.Add(1);
        m_UsedBytes.Add(size);
        m_BookKeepingBytes.Add(kHeaderSize);
        m_PeakUsedBytes.RaiseTo(m_UsedBytes.Get());
        return user;
    }
    void* Reallocate(void* ptr, size_t size, size_t alignment) override;
    void Deallocate(void* ptr) override;
    // False for a pointer that is neither in the block nor the overflow allocator's.
    bool TryDeallocate(void* ptr) override
    {
        if (ptr == nullptr)
            return true;
        if (m_Top == nullptr || !InBlock(ptr))
            return FreeOverflow(ptr);
        size_t size = SizeOf(ptr);
        m_NumAllocations.Sub(1);
        m_UsedBytes.Sub(size);
        m_BookKeepingBytes.Sub(kHeaderSize);
        WriteWord(static_cast<char*>(ptr) - 8, ((uint64_t)size << 1) | 1);
        if (ptr == m_Top)
            Pop();
        return true;
    }
    bool Contains(const void* ptr) override;
    size_t GetPtrSize(const void* ptr) override;
    void FrameMaintenance(bool cleanup) override;

    // False, with an error logged, while blocks are live or when the system
    // cannot supply the new block (the old one is then kept).
    bool ResizeBlock(size_t blockSize);

    bool IsEmpty() const { return m_Top == nullptr; }
    // True for blocks inside the stack's own block, never for overflow blocks.
    bool InStackBlock(const void* ptr) const { return InBlock(ptr); }
    size_t GetBlockSize() const { return m_BlockSize; }
    uint64_t GetOverflowNow() const { return m_OverflowNow; }
    uint64_t GetOverflowPeak() const { return m_OverflowPeak; }

    // The block size FrameMaintenance picks: powers of two up to 2 MiB, then
    // whole MiB, until at least overflowPeak + oldBlockSize.
    static size_t GrownBlockSize(size_t oldBlockSize, uint64_t overflowPeak);

private:
    static constexpr size_t kHeaderSize = 16;

    bool InBlock(const void* ptr) const
    {
        const char* p = static_cast<const char*>(ptr);
        return m_Block != nullptr && p >= m_Block && p < m_Block + m_BlockSize;
    }
    static uint64_t ReadWord(const char* at)
    {
        uint64_t word;
        memcpy(&word, at, 8);
        return word;
    }
    static void WriteWord(char* at, uint64_t word) { memcpy(at, &word, 8); }
    static size_t SizeOf(const void* ptr) { return (size_t)(ReadWord(static_cast<const char*>(ptr) - 8) >> 1); }
    static bool IsFreed(const void* ptr) { return ReadWord(static_cast<const char*>(ptr) - 8) & 1; }
    static char* PreviousOf(const void* ptr) { return reinterpret_cast<char*>(ReadWord(static_cast<const char*>(ptr) - 16)); }
    void Pop()
    {
        do
            m_Top = PreviousOf(m_Top);
        while (m_Top != nullptr && IsFreed(m_Top));
    }
    void* AllocateOverflow(size_t size, size_t alignment);
    BaseAllocator* OverflowAllocator() const;
    bool FreeOverflow(void* ptr);

    char* m_Block;
    size_t m_BlockSize;
    MemoryLabel m_OverflowLabel;
    char* m_Top;
    uint64_t m_OverflowNow;
    uint64_t m_OverflowPeak;
};
