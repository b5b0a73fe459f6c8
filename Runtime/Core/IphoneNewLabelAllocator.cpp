/*
 * Serves blocks from two sources and tells them apart later by the header below each pointer.
 * Alignments up to 16 try the small pool, then malloc; larger ones use posix_memalign. Freeing,
 * ownership tests and size queries all start from that header.
 */
#include "Runtime/Core/IphoneNewLabelAllocator.h"

#include <malloc.h>

void* IphoneNewLabelAllocator::AllocateAligned(size_t size, size_t alignment)
{
    // The distance equals the alignment, which keeps the user pointer aligned: 100 bytes at 64
    // request 164, the user pointer is base + 64 and the prefix fills base + 48 to 63.
    void* base = nullptr;
    if (posix_memalign(&base, alignment, size + alignment) != 0)
        return nullptr;
    return WritePrefix(static_cast<char*>(base), alignment);
}

void* IphoneNewLabelAllocator::AllocateSystemBlock(size_t size)
{
    // malloc's own 16-byte alignment serves the common case without the
    // cost of posix_memalign.
    char* base = static_cast<char*>(malloc(size + kPrefixSize));
    if (base != nullptr && IsAligned(base, 16))
        return WritePrefix(base, kPrefixSize);
    free(base);
    return AllocateAligned(size, 16);
}

void* IphoneNewLabelAllocator::Allocate(size_t size, size_t alignment)
{
    if (alignment <= 16)
        return AllocateBlock(size);
    return AllocateAligned(size, alignment);
}

void* IphoneNewLabelAllocator::Reallocate(void* ptr, size_t size, size_t alignment)
{
    if (ptr == nullptr)
        return Allocate(size, alignment);
    if (size == 0)
    {
        Deallocate(ptr);
        return nullptr;
    }
    return ReallocateByMoving(ptr, GetPtrSize(ptr), size, alignment);
}

void IphoneNewLabelAllocator::Deallocate(void* ptr)
{
    FreeBlock(ptr);
}

bool IphoneNewLabelAllocator::TryDeallocate(void* ptr)
{
    if (ptr == nullptr)
        return true;
    if (!OwnsBlock(ptr))
        return false;
    FreeBlock(ptr);
    return true;
}

bool IphoneNewLabelAllocator::Contains(const void* ptr)
{
    return OwnsBlock(ptr);
}

size_t IphoneNewLabelAllocator::GetPtrSize(const void* ptr)
{
    // Must come first: a pool block keeps its slab, not a distance, at user - 16.
    if (SmallPool::IsPoolBlock(ptr))
        return SmallPool::BlockSize(ptr);
    return malloc_usable_size(SystemBase(ptr)) - Distance(ptr);
}
