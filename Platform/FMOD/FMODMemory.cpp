/*
 * Keeps one process-wide set of allocator callbacks and sends the kit's memory calls through it,
 * or to the C library when none is set. Memory_Initialize may replace the set only while the count
 * kept by KitAddSystemReference is zero.
 */
#include "Platform/FMOD/FMODMemory.h"

#include <atomic>
#include <cstdlib>

namespace
{
FMOD_MEMORY_ALLOCCALLBACK s_Alloc = nullptr;
FMOD_MEMORY_REALLOCCALLBACK s_Realloc = nullptr;
FMOD_MEMORY_FREECALLBACK s_Free = nullptr;
std::atomic<int> s_Systems{0};
}

FMOD_RESULT FMOD::Memory_Initialize(void*, int, FMOD_MEMORY_ALLOCCALLBACK useralloc,
    FMOD_MEMORY_REALLOCCALLBACK userrealloc, FMOD_MEMORY_FREECALLBACK userfree, FMOD_MEMORY_TYPE)
{
    // Memory taken from one allocator must go back to it.
    if (s_Systems.load() > 0)
        return FMOD_ERR_INITIALIZED;
    // Allocate and free come as a pair, or blocks of one allocator would reach the other's free.
    if ((useralloc == nullptr) != (userfree == nullptr))
        return FMOD_ERR_INVALID_PARAM;
    s_Alloc = useralloc;
    s_Realloc = userrealloc;
    s_Free = userfree;
    return FMOD_OK;
}

void KitAddSystemReference(int delta)
{
    s_Systems += delta;
}

void* KitAllocate(size_t size, FMOD_MEMORY_TYPE type)
{
    // malloc(0) may return null, which would read as a failure.
    if (size == 0)
        size = 1;
    if (s_Alloc != nullptr)
        return s_Alloc(unsigned(size), type, "kit");
    return std::malloc(size);
}

void* KitReallocate(void* pointer, size_t size, FMOD_MEMORY_TYPE type)
{
    if (s_Alloc != nullptr)
    {
        if (s_Realloc != nullptr)
            return s_Realloc(pointer, unsigned(size), type, "kit");
        // The C library cannot resize a callback's block.
        return nullptr;
    }
    return std::realloc(pointer, size);
}

void KitFree(void* pointer, FMOD_MEMORY_TYPE type)
{
    if (pointer == nullptr)
        return;
    if (s_Free != nullptr)
        s_Free(pointer, type, "kit");
    else
        std::free(pointer);
}
