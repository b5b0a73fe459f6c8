/*
 * Shared allocator parts: identifiers counted from 1, ownership-checked freeing and reallocation
 * by copying, the last two built on the subclass's virtual methods.
 */
#include "Runtime/Core/BaseAllocator.h"

#include <cstring>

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

void* BaseAllocator::ReallocateByMoving(void* ptr, size_t oldSize, size_t size, size_t alignment)
{
    void* moved = Allocate(size, alignment);
    if (moved == nullptr)
        return nullptr;
    // Growing 32 to 64 bytes copies 32; shrinking 64 to 16 copies 16.
    memcpy(moved, ptr, oldSize < size ? oldSize : size);
    Deallocate(ptr);
    return moved;
}
