#include "Runtime/Core/BaseAllocator.h"

static std::atomic<uint32_t> s_NextAllocatorIdentifier{0};

BaseAllocator::BaseAllocator(const char* name)
    : m_Name(name)
    , m_AllocatorIdentifier(s_NextAllocatorIdentifier.fetch_add(1, std::memory_order_relaxed) + 1)
{
}

bool BaseAllocator::TryDeallocate(void* ptr)
{
    if (!Contains(ptr))
        return false;
    Deallocate(ptr);
    return true;
}

void BaseAllocator::RegisterAllocation(size_t size, size_t bookKeeping)
{
    m_NumAllocations.Add(1);
    m_UsedBytes.Add(size);
    m_ReservedBytes.Add(size + bookKeeping);
    m_BookKeepingBytes.Add(bookKeeping);
    m_PeakUsedBytes.RaiseTo(m_UsedBytes.Get());
}

void BaseAllocator::RegisterDeallocation(size_t size, size_t bookKeeping)
{
    m_NumAllocations.Sub(1);
    m_UsedBytes.Sub(size);
    m_ReservedBytes.Sub(size + bookKeeping);
    m_BookKeepingBytes.Sub(bookKeeping);
}
