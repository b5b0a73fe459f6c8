/*
 * Handles what the inline push and pop leave over: requests that miss the block, resizing of live
 * allocations, and replacement of the block itself. Overflow requests are counted in bytes as they
 * come and go, and the highest count decides how far FrameMaintenance enlarges the block once
 * nothing is live.
 */
#include "Runtime/Core/StackAllocator.h"

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/LowLevelAllocator.h"
#include "Runtime/Core/MemoryManager.h"

// m_BlockSize reads m_Block, so m_Block must stay declared first. If Malloc fails the size is 0
// and Allocate sends its requests to the overflow allocator.
StackAllocator::StackAllocator(size_t blockSize, MemoryLabel overflowLabel, const char* name)
    : BaseAllocator(name)
    , m_Block(static_cast<char*>(LowLevelAllocator::Malloc(blockSize)))
    , m_BlockSize(m_Block != nullptr ? blockSize : 0)
    , m_OverflowLabel(overflowLabel)
    , m_Top(nullptr)
    , m_OverflowNow(0)
    , m_OverflowPeak(0)
{
    m_ReservedBytes.Set(m_BlockSize);
}

StackAllocator::~StackAllocator()
{
    LowLevelAllocator::Free(m_Block);
}

BaseAllocator* StackAllocator::OverflowAllocator() const
{
    return GetMemoryManager().GetAllocator(m_OverflowLabel);
}

void* StackAllocator::AllocateOverflow(size_t size, size_t alignment)
{
    BaseAllocator* overflow = OverflowAllocator();
    void* ptr = overflow->Allocate(size, AlignSize(alignment, 16));
    if (ptr != nullptr)
    {
        // Counts the size the allocator reports, not the one requested, since FreeOverflow can ask
        // for the same figure again.
        m_OverflowNow += overflow->GetPtrSize(ptr);
        if (m_OverflowNow > m_OverflowPeak)
            m_OverflowPeak = m_OverflowNow;
    }
    return ptr;
}

bool StackAllocator::FreeOverflow(void* ptr)
{
    BaseAllocator* overflow = OverflowAllocator();
    if (!overflow->Contains(ptr))
        return false;
    // The size must be read before the block is freed. The subtraction stops at 0: a wrapped count
    // would keep FrameMaintenance from ever growing the block.
    uint64_t size = overflow->GetPtrSize(ptr);
    m_OverflowNow -= size < m_OverflowNow ? size : m_OverflowNow;
    overflow->Deallocate(ptr);
    return true;
}

void StackAllocator::Deallocate(void* ptr)
{
    TryDeallocate(ptr);
}

void* StackAllocator::Reallocate(void* ptr, size_t size, size_t alignment)
{
    if (ptr == nullptr)
        return Allocate(size, alignment);
    if (m_Top == nullptr || !InBlock(ptr))
    {
        BaseAllocator* overflow = OverflowAllocator();
        uint64_t oldSize = overflow->GetPtrSize(ptr);
        void* moved = overflow->Reallocate(ptr, size, AlignSize(alignment, 16));
        if (moved != nullptr)
        {
            m_OverflowNow -= oldSize < m_OverflowNow ? oldSize : m_OverflowNow;
            m_OverflowNow += overflow->GetPtrSize(moved);
            if (m_OverflowNow > m_OverflowPeak)
                m_OverflowPeak = m_OverflowNow;
        }
        return moved;
    }
    size_t oldSize = SizeOf(ptr);
    char* p = static_cast<char*>(ptr);
    bool inPlace = false;
    if (IsAligned(ptr, alignment))
    {
        // Nothing lies above the top block, so it may grow to the end of the stack; a lower one
        // may only shrink or keep its size.
        if (p == m_Top)
            inPlace = size <= (size_t)(m_Block + m_BlockSize - p);
        else
            inPlace = size <= oldSize;
    }
    if (inPlace)
    {
        // For the top block this also moves the start of free space, which Allocate derives from
        // the stored size.
        WriteWord(p - 8, (uint64_t)size << 1);
        m_UsedBytes.Add(size);
        m_UsedBytes.Sub(oldSize);
        m_PeakUsedBytes.RaiseTo(m_UsedBytes.Get());
        return ptr;
    }
    return ReallocateByMoving(ptr, oldSize, size, alignment);
}

bool StackAllocator::Contains(const void* ptr)
{
    if (ptr != nullptr && ptr == m_Top)
        return true;
    if (m_Top != nullptr && InBlock(ptr))
        return true;
    return m_OverflowNow != 0 && OverflowAllocator()->Contains(ptr);
}

size_t StackAllocator::GetPtrSize(const void* ptr)
{
    if (m_Top == nullptr || !InBlock(ptr))
        return OverflowAllocator()->GetPtrSize(ptr);
    return SizeOf(ptr);
}

size_t StackAllocator::GrownBlockSize(size_t oldBlockSize, uint64_t overflowPeak)
{
    const size_t kMiB = 1048576;
    // The peak was needed on top of the old block, hence the sum. An old size of 1 MiB and a peak
    // of 1.5 MiB want 2.5 MiB and get 3 MiB.
    uint64_t wanted = overflowPeak + oldBlockSize;
    size_t size = 1;
    while (size < wanted)
        size = size <= kMiB ? size * 2 : size + kMiB;
    return size;
}

void StackAllocator::FrameMaintenance(bool)
{
    if (m_Top != nullptr || m_OverflowNow != 0 || m_OverflowPeak == 0)
        return;
    size_t size = GrownBlockSize(m_BlockSize, m_OverflowPeak);
    char* block = static_cast<char*>(LowLevelAllocator::Malloc(size));
    // The old block and the peak are kept, so the next call tries again.
    if (block == nullptr)
        return;
    LowLevelAllocator::Free(m_Block);
    m_Block = block;
    m_BlockSize = size;
    m_ReservedBytes.Set(size);
    m_OverflowNow = 0;
    // Without this reset each later call on an empty stack would grow the block again.
    m_OverflowPeak = 0;
}

bool StackAllocator::ResizeBlock(size_t blockSize)
{
    if (m_Top != nullptr)
    {
        LogString("The temporary stack can only be resized while it holds no allocations.", 0, __FILE__, __LINE__, kLogModeError);
        return false;
    }
    char* block = static_cast<char*>(LowLevelAllocator::Realloc(m_Block, blockSize));
    if (block == nullptr)
    {
        LogString("Could not resize the temporary stack.", 0, __FILE__, __LINE__, kLogModeError);
        return false;
    }
    m_Block = block;
    m_BlockSize = blockSize;
    m_ReservedBytes.Set(blockSize);
    return true;
}
