#include "Runtime/Core/MemoryManager.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>

// Until the memory manager proper lands, every label is served by the system
// heap with the alignment rounded up to 16.
static size_t RoundAlignment(size_t alignment)
{
    size_t rounded = 16;
    while (rounded < alignment)
        rounded <<= 1;
    return rounded;
}

void* AllocateWithLabel(size_t size, size_t alignment, MemoryLabel, int, const char*, int)
{
    void* ptr = nullptr;
    if (posix_memalign(&ptr, RoundAlignment(alignment), size == 0 ? 1 : size) != 0)
        return nullptr;
    return ptr;
}

void* NewWithLabel(size_t size, MemoryLabel label, size_t alignment, const char* file, int line)
{
    return AllocateWithLabel(size, alignment, label, 0, file, line);
}

void* ReallocateWithLabel(void* ptr, size_t size, size_t alignment, MemoryLabel label, int options, const char* file, int line)
{
    if (ptr == nullptr)
        return AllocateWithLabel(size, alignment, label, options, file, line);
    if (size == 0)
    {
        FreeWithLabel(ptr, label);
        return nullptr;
    }
    void* moved = AllocateWithLabel(size, alignment, label, options, file, line);
    if (moved == nullptr)
        return nullptr;
    size_t oldSize = malloc_usable_size(ptr);
    memcpy(moved, ptr, oldSize < size ? oldSize : size);
    free(ptr);
    return moved;
}

void FreeWithLabel(void* ptr, MemoryLabel)
{
    free(ptr);
}

void FreeWithLabelNoThrow(void* ptr, MemoryLabel label) noexcept
{
    FreeWithLabel(ptr, label);
}

void MemoryManager::ThreadInitialize(size_t)
{
}

void MemoryManager::ThreadCleanup()
{
}

MemoryManager& GetMemoryManager()
{
    static MemoryManager manager;
    return manager;
}
