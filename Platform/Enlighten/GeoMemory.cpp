/*
 * Routes kit allocations through one process-wide allocator pointer, with a counting C library
 * allocator as the fallback. The pointer is looked up on each allocation and each free, so a block
 * must be freed while the allocator that made it is still in force.
 */
#include "Platform/Enlighten/GeoMemory.h"

#include <cstdlib>
#include <new>

namespace Geo
{
void* AnsiAllocator::Allocate(size_t size, size_t alignment, const char*, int, const char*)
{
    if (alignment < sizeof(void*))
        alignment = sizeof(void*);
    // aligned_alloc wants a size that is a multiple of the alignment.
    const size_t rounded = (size + alignment - 1) / alignment * alignment;
    // Size 20 at alignment 16 rounds to 32; size 0 asks for one whole alignment unit.
    void* block = std::aligned_alloc(alignment, rounded == 0 ? alignment : rounded);
    if (block != nullptr)
        m_LiveBlocks.fetch_add(1);
    return block;
}

void AnsiAllocator::Free(void* block, const char*, int, const char*)
{
    // A null block was never counted, so it must not lower the count.
    if (block == nullptr)
        return;
    m_LiveBlocks.fetch_sub(1);
    std::free(block);
}

namespace
{
std::atomic<IGeoMemoryAllocator*> s_Installed{nullptr};

IGeoMemoryAllocator& FallbackAllocator()
{
    static AnsiAllocator fallback;
    return fallback;
}
}  // namespace

void SetMemoryAllocator(IGeoMemoryAllocator* allocator)
{
    s_Installed.store(allocator);
}

IGeoMemoryAllocator& GetMemoryAllocator()
{
    IGeoMemoryAllocator* installed = s_Installed.load();
    return installed ? *installed : FallbackAllocator();
}

void* GeoAlloc(size_t size, size_t alignment, const char* file, int line, const char* tag)
{
    return GetMemoryAllocator().Allocate(size, alignment, file, line, tag);
}

void GeoFree(void* block, const char* file, int line, const char* tag)
{
    GetMemoryAllocator().Free(block, file, line, tag);
}
}  // namespace Geo
