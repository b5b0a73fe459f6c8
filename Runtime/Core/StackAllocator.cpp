#include "Runtime/Core/StackAllocator.h"

#include <cstring>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/LowLevelAllocator.h"
#include "Runtime/Core/MemoryManager.h"

static uint64_t ReadWord(const char* at)
{
    uint64_t word;
    memcpy(&word, at, 8);
    return word;
}

static void WriteWord(char* at, uint64_t word)
{
    memcpy(at, &word, 8);
}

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

bool StackAllocator::InBlock(const void* ptr) const
{
    const char* p = static_cast<const char*>(ptr);
    return m_Block != nullptr && p >= m_Block && p < m_Block + m_BlockSize;
}

size_t StackAllocator::SizeOf(const void* ptr)
{
    return (size_t)(ReadWord(static_cast<const char*>(ptr) - 8) >> 1);
}

bool StackAllocator::IsFreed(const void* ptr)
{
    return ReadWord(static_cast<const char*>(ptr) - 8) & 1;
}

char* StackAllocator::PreviousOf(const void* ptr)
{
    return reinterpret_cast<char*>(ReadWord(static_cast<const char*>(ptr) - 16));
}

BaseAllocator* StackAllocator::OverflowAllocator() const
{
    return GetMemoryManager().GetAllocator(m_OverflowLabel);
}

void* StackAllocator::Allocate(size_t size, size_t alignment)
{
    char* freeStart = m_Top != nullptr ? m_Top + SizeOf(m_Top) : m_Block;
    char* aligned = AlignPointer(freeStart, alignment);
    size_t headerRoom = AlignSize(kHeaderSize, alignment);
    char* end = m_Block + m_BlockSize;
    if (m_Block == nullptr || aligned >= end || (size_t)(end - aligned) < AlignSize(size + headerRoom, alignment))
    {
        BaseAllocator* overflow = OverflowAllocator();
        void* ptr = overflow->Allocate(size, AlignSize(alignment, 16));
        if (ptr != nullptr)
        {
            m_OverflowNow += overflow->GetPtrSize(ptr);
            if (m_OverflowNow > m_OverflowPeak)
                m_OverflowPeak = m_OverflowNow;
        }
        return ptr;
    }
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

void StackAllocator::Pop()
{
    do
        m_Top = PreviousOf(m_Top);
    while (m_Top != nullptr && IsFreed(m_Top));
}

bool StackAllocator::FreeOverflow(void* ptr)
{
    BaseAllocator* overflow = OverflowAllocator();
    if (!overflow->Contains(ptr))
        return false;
    uint64_t size = overflow->GetPtrSize(ptr);
    m_OverflowNow -= size < m_OverflowNow ? size : m_OverflowNow;
    overflow->Deallocate(ptr);
    return true;
}

bool StackAllocator::TryDeallocate(void* ptr)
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
        if (p == m_Top)
            inPlace = size <= (size_t)(m_Block + m_BlockSize - p);
        else
            inPlace = size <= oldSize;
    }
    if (inPlace)
    {
        WriteWord(p - 8, (uint64_t)size << 1);
        m_UsedBytes.Add(size);
        m_UsedBytes.Sub(oldSize);
        m_PeakUsedBytes.RaiseTo(m_UsedBytes.Get());
        return ptr;
    }
    void* moved = Allocate(size, alignment);
    if (moved == nullptr)
        return nullptr;
    memcpy(moved, ptr, oldSize < size ? oldSize : size);
    Deallocate(ptr);
    return moved;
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
    if (block == nullptr)
        return;
    LowLevelAllocator::Free(m_Block);
    m_Block = block;
    m_BlockSize = size;
    m_ReservedBytes.Set(size);
    m_OverflowNow = 0;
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
