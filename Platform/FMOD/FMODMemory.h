#pragma once

#include <cstddef>
#include <new>
#include <utility>

#include "Platform/FMOD/FMODTypes.h"

namespace FMOD
{
// Routes the kit's allocations through the caller's callbacks, each with the
// kit's memory type; without them the C library's allocator serves. The pool
// arguments are accepted and unused (this kit never allocates from a fixed
// pool). Call before System_Create; FMOD_ERR_INITIALIZED while a system lives.
FMOD_RESULT Memory_Initialize(void* poolmem, int poollen, FMOD_MEMORY_ALLOCCALLBACK useralloc,
    FMOD_MEMORY_REALLOCCALLBACK userrealloc, FMOD_MEMORY_FREECALLBACK userfree,
    FMOD_MEMORY_TYPE memtypeflags = FMOD_MEMORY_ALL);
}

// The kit's own allocation, through the installed callbacks. Null on failure.
void* KitAllocate(size_t size, FMOD_MEMORY_TYPE type);
void* KitReallocate(void* pointer, size_t size, FMOD_MEMORY_TYPE type);
void KitFree(void* pointer, FMOD_MEMORY_TYPE type);
// The count of live systems, so Memory_Initialize can refuse a switch under them.
void KitAddSystemReference(int delta);

template<class T, class... Args>
T* KitNew(FMOD_MEMORY_TYPE type, Args&&... args)
{
    void* memory = KitAllocate(sizeof(T), type);
    return memory != nullptr ? new (memory) T(std::forward<Args>(args)...) : nullptr;
}

template<class T>
void KitDelete(T* object, FMOD_MEMORY_TYPE type)
{
    if (object == nullptr)
        return;
    object->~T();
    KitFree(object, type);
}

// A standard allocator over the kit's allocation, for the kit's containers.
template<class T, FMOD_MEMORY_TYPE kType>
struct KitAllocator
{
    typedef T value_type;
    KitAllocator() = default;
    template<class U>
    KitAllocator(const KitAllocator<U, kType>&)
    {
    }
    template<class U>
    struct rebind
    {
        typedef KitAllocator<U, kType> other;
    };
    T* allocate(size_t count)
    {
        void* memory = KitAllocate(count * sizeof(T), kType);
        if (memory == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(memory);
    }
    void deallocate(T* pointer, size_t) { KitFree(pointer, kType); }
    bool operator==(const KitAllocator&) const { return true; }
    bool operator!=(const KitAllocator&) const { return false; }
};
