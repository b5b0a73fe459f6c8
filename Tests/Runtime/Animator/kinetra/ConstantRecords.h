#pragma once

#include <cstring>
#include <new>
#include <vector>

#include "Runtime/Animator/kinetra/ChainedAllocator.h"
#include "Runtime/Animator/kinetra/ControllerConstant.h"
#include "Runtime/Animator/kinetra/RecordAllocation.h"

// Controller records assembled by hand for the runtime's tests: each record
// in the chained allocator's blocks, so their offsets stay within reach.
namespace kinetra
{
namespace fixture
{
template<class T>
T* Make(memory::ChainedAllocator& allocator)
{
    void* storage = allocator.Allocate(sizeof(T), alignof(T) < 4 ? 4 : alignof(T));
    std::memset(storage, 0, sizeof(T));
    return new (storage) T();
}

template<class T>
void Point(PointerArray<T>& array, const std::vector<T*>& records, memory::ChainedAllocator& allocator)
{
    array.m_Count = (uint32_t)records.size();
    if (records.empty())
        return;
    OffsetPtr<T>* pointers = NewRecordArray<OffsetPtr<T>>((uint32_t)records.size(), allocator);
    for (size_t i = 0; i < records.size(); ++i)
        pointers[i].Set(records[i]);
    array.m_Data.Set(pointers);
}
}
}
