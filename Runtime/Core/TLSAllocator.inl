#pragma once

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"

template<class Allocator>
TLSAllocator<Allocator>::TLSAllocator(const char* name) : BaseAllocator(name)
{
    if (s_InstanceCount.fetch_add(1) != 0)
        LogString("Only one instance of the TLS allocator is allowed because of TLS implementation", 0, __FILE__, __LINE__, kLogModeError);
}

template<class Allocator>
TLSAllocator<Allocator>::~TLSAllocator()
{
    s_InstanceCount.fetch_sub(1);
}

template<class Allocator>
void* TLSAllocator<Allocator>::Allocate(size_t size, size_t alignment)
{
    return s_Current != nullptr ? s_Current->Allocate(size, alignment) : nullptr;
}

template<class Allocator>
void* TLSAllocator<Allocator>::Reallocate(void* ptr, size_t size, size_t alignment)
{
    return s_Current != nullptr ? s_Current->Reallocate(ptr, size, alignment) : nullptr;
}

template<class Allocator>
void TLSAllocator<Allocator>::Deallocate(void* ptr)
{
    if (s_Current != nullptr)
        s_Current->TryDeallocate(ptr);
}

template<class Allocator>
bool TLSAllocator<Allocator>::TryDeallocate(void* ptr)
{
    return s_Current != nullptr && s_Current->TryDeallocate(ptr);
}

template<class Allocator>
bool TLSAllocator<Allocator>::Contains(const void* ptr)
{
    return s_Current != nullptr && s_Current->Contains(ptr);
}

template<class Allocator>
size_t TLSAllocator<Allocator>::GetPtrSize(const void* ptr)
{
    return s_Current != nullptr ? s_Current->GetPtrSize(ptr) : 0;
}

template<class Allocator>
template<class Getter>
size_t TLSAllocator<Allocator>::Sum(Getter getter) const
{
    MutexAutoLock lock(m_TableMutex);
    size_t total = 0;
    for (Allocator* allocator : m_Table)
    {
        if (allocator != nullptr)
            total += getter(allocator);
    }
    return total;
}

template<class Allocator>
size_t TLSAllocator<Allocator>::GetAllocatedMemorySize() const
{
    return Sum([](Allocator* a) { return a->GetAllocatedMemorySize(); });
}

template<class Allocator>
size_t TLSAllocator<Allocator>::GetReservedMemorySize() const
{
    return Sum([](Allocator* a) { return a->GetReservedMemorySize(); });
}

template<class Allocator>
size_t TLSAllocator<Allocator>::GetBookKeepingMemorySize() const
{
    return Sum([](Allocator* a) { return a->GetBookKeepingMemorySize(); });
}

template<class Allocator>
void TLSAllocator<Allocator>::ThreadInitialize(Allocator* allocator)
{
    s_Current = allocator;
    MutexAutoLock lock(m_TableMutex);
    for (Allocator*& slot : m_Table)
    {
        if (slot == nullptr)
        {
            slot = allocator;
            return;
        }
    }
}

template<class Allocator>
void TLSAllocator<Allocator>::ThreadCleanup()
{
    Allocator* allocator = s_Current;
    if (allocator == nullptr)
        return;
    s_Current = nullptr;
    {
        MutexAutoLock lock(m_TableMutex);
        for (Allocator*& slot : m_Table)
        {
            if (slot == allocator)
                slot = nullptr;
        }
    }
    allocator->~Allocator();
    FreeWithLabel(allocator, kMemManager);
}

template<class Allocator>
void TLSAllocator<Allocator>::FrameMaintenance(bool cleanup)
{
    if (s_Current != nullptr)
        s_Current->FrameMaintenance(cleanup);
}
