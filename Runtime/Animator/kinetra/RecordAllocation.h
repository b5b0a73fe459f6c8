#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "Runtime/Animator/kinetra/Allocator.h"

// How the runtime's create operations make their records: zeroed storage
// from the kinetra allocator, then the record's own initial values.
namespace kinetra
{
// `count` records; null for a count of 0 or when the allocator refuses.
template<class T>
T* NewRecordArray(uint32_t count, memory::Allocator& allocator, size_t alignment = 4)
{
    if (count == 0)
        return nullptr;
    void* storage = allocator.Allocate(sizeof(T) * count, std::max(alignment, alignof(T)));
    if (storage == nullptr)
        return nullptr;
    std::memset(storage, 0, sizeof(T) * count);
    // One by one: an array placement may ask for room it was not given.
    T* records = static_cast<T*>(storage);
    for (uint32_t i = 0; i < count; ++i)
        new (&records[i]) T();
    return records;
}

template<class T>
T* NewRecord(memory::Allocator& allocator, size_t alignment)
{
    return NewRecordArray<T>(1, allocator, alignment);
}

// Null is ignored.
inline void FreeRecord(const void* record, memory::Allocator& allocator)
{
    if (record != nullptr)
        allocator.Deallocate(const_cast<void*>(record));
}
}
