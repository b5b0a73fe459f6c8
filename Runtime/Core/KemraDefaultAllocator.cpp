#include "Runtime/Core/KemraDefaultAllocator.h"

#include <cstring>

template<class LLAlloctor>
void* KemraDefaultAllocator<LLAlloctor>::Allocate(size_t size, size_t alignment)
{
    return AllocateInline(size, alignment);
}

template<class LLAlloctor>
void KemraDefaultAllocator<LLAlloctor>::Deallocate(void* ptr)
{
    TryDeallocateInline(ptr);
}

template<class LLAlloctor>
bool KemraDefaultAllocator<LLAlloctor>::TryDeallocate(void* ptr)
{
    return TryDeallocateInline(ptr);
}

template<class LLAlloctor>
void* KemraDefaultAllocator<LLAlloctor>::Reallocate(void* ptr, size_t size, size_t alignment)
{
    if (ptr == nullptr)
        return Allocate(size, alignment);
    typename Pool::Ownership owner;
    {
        AllocatorLockHolder lock(m_Lock);
        owner = m_Pool.Owns(ptr);
    }
    // A pool block cannot grow in its slot; a pointer in a slab that no live
    // block starts at is not this allocator's to move.
    if (owner == Pool::Ownership::Live)
        return ReallocateByCopy(ptr, size, alignment);
    if (owner == Pool::Ownership::NotLive)
        return nullptr;

    // The old pointer leaves the bitmap before the system may hand its address
    // to another thread; a late unregister would erase that thread's mark.
    // Its header is read only once it is known to be this allocator's.
    {
        AllocatorLockHolder lock(m_Lock);
        if (!UnregisterLocked(ptr))
            return nullptr;
    }
    size_t oldSize = AllocationHeader::Size(ptr);
    size_t oldOffset = (char*)ptr - (char*)AllocationHeader::Base(ptr);
    // The old bytes stay at the old offset until they are moved, so the new
    // block must reach that far even when the alignment shrinks.
    size_t kept = oldSize < size ? oldSize : size;
    size_t blockSize = AllocationHeader::SystemBlockSize(size, alignment);
    if (blockSize < oldOffset + kept)
        blockSize = oldOffset + kept;
    char* newBase = static_cast<char*>(LLAlloctor::Realloc(AllocationHeader::Base(ptr), blockSize));
    if (newBase == nullptr)
    {
        Register(ptr, oldSize);
        return nullptr;
    }
    uintptr_t first = reinterpret_cast<uintptr_t>(newBase) + 8;
    size_t newOffset = ((first + alignment - 1) & ~(uintptr_t)(alignment - 1)) - reinterpret_cast<uintptr_t>(newBase);
    if (newOffset != oldOffset)
        memmove(newBase + newOffset, newBase + oldOffset, kept);
    void* user = AllocationHeader::Write(newBase, size, alignment);
    if (!Register(user, size))
    {
        LLAlloctor::Free(newBase);
        return nullptr;
    }
    return user;
}

template<class LLAlloctor>
void* KemraDefaultAllocator<LLAlloctor>::ReallocateByCopy(void* ptr, size_t size, size_t alignment)
{
    const size_t oldSize = AllocationHeader::Size(ptr);
    void* user = AllocateInline(size, alignment);
    if (user == nullptr)
        return nullptr;
    memcpy(user, ptr, oldSize < size ? oldSize : size);
    // A pointer that is not this allocator's stays as it was.
    if (!TryDeallocateInline(ptr))
    {
        TryDeallocateInline(user);
        return nullptr;
    }
    return user;
}

template<class LLAlloctor>
bool KemraDefaultAllocator<LLAlloctor>::Contains(const void* ptr)
{
    AllocatorLockHolder lock(m_Lock);
    return ContainsLocked(ptr);
}

template<class LLAlloctor>
size_t KemraDefaultAllocator<LLAlloctor>::GetPtrSize(const void* ptr)
{
    return AllocationHeader::Size(ptr);
}

template class KemraDefaultAllocator<LowLevelAllocator>;
