#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Core/AllocationHeader.h"
#include "Runtime/Core/BaseAllocator.h"
#include "Runtime/Core/LowLevelAllocator.h"
#include "Runtime/Core/PointerBitmap.h"

// General-purpose blocks from the system heap, each behind an
// AllocationHeader, with every live user pointer marked in a bitmap so that
// Contains answers without touching the block.
// Thread safety: m_Lock serialises every use of the bitmap and the counters;
// the system heap is called outside it.
// The lock of the default allocators: recursive like a Mutex, held for a
// few dozen instructions at a time. Taking it is one atomic exchange and
// releasing it one plain store, where the system's recursive mutex needs an
// atomic read-modify-write for each and its own bookkeeping besides: the pair
// per block costs more than the system heap's own allocation. A waiter spins
// briefly, then yields its processor.
class AllocatorLock
{
public:
    void Lock()
    {
        const uintptr_t self = Self();
        if (m_Owner.load(std::memory_order_relaxed) == self)
        {
            ++m_Depth;
            return;
        }
        if (m_Held.exchange(true, std::memory_order_acquire))
            Wait();
        m_Owner.store(self, std::memory_order_relaxed);
        m_Depth = 1;
    }
    void Unlock()
    {
        if (--m_Depth != 0)
            return;
        m_Owner.store(0, std::memory_order_relaxed);
        m_Held.store(false, std::memory_order_release);
    }

private:
    // Any address that is the calling thread's own names it.
    static uintptr_t Self()
    {
        static thread_local char t_Identity;
        return reinterpret_cast<uintptr_t>(&t_Identity);
    }
    void Wait();

    std::atomic<bool> m_Held{false};
    std::atomic<uintptr_t> m_Owner{0};
    int m_Depth = 0;
};

class AllocatorLockHolder
{
public:
    explicit AllocatorLockHolder(AllocatorLock& lock) : m_Lock(lock) { m_Lock.Lock(); }
    ~AllocatorLockHolder() { m_Lock.Unlock(); }
    AllocatorLockHolder(const AllocatorLockHolder&) = delete;
    AllocatorLockHolder& operator=(const AllocatorLockHolder&) = delete;

private:
    AllocatorLock& m_Lock;
};

template<class LLAlloctor>
class KemraDefaultAllocator : public BaseAllocator
{
public:
    explicit KemraDefaultAllocator(const char* name) : BaseAllocator(name) {}

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* ptr, size_t size, size_t alignment) override;
    void Deallocate(void* ptr) override;
    bool TryDeallocate(void* ptr) override;
    bool Contains(const void* ptr) override;
    size_t GetPtrSize(const void* ptr) override;

    // Allocate and TryDeallocate, inline for the memory manager's front end,
    // which knows the allocator's type.
    void* AllocateInline(size_t size, size_t alignment);
    bool TryDeallocateInline(void* ptr);

    // Bytes of header counted per block in reserved and bookkeeping.
    static constexpr size_t kHeaderBookKeeping = 16 + 7;

private:
    bool Register(void* user, size_t size);
    // Caller holds m_Lock. False when the pointer is not marked.
    bool UnregisterLocked(void* user);

    AllocatorLock m_Lock;
    PointerBitmap m_Bitmap;
};

template<class LLAlloctor>
[[gnu::always_inline]] inline bool KemraDefaultAllocator<LLAlloctor>::Register(void* user, size_t size)
{
    AllocatorLockHolder lock(m_Lock);
    size_t nodeBytes = 0;
    if (!m_Bitmap.Mark(user, nodeBytes))
        return false;
    m_BookKeepingBytes.Add(nodeBytes);
    RegisterAllocation(size, kHeaderBookKeeping);
    return true;
}

template<class LLAlloctor>
[[gnu::always_inline]] inline bool KemraDefaultAllocator<LLAlloctor>::UnregisterLocked(void* user)
{
    size_t nodeBytes = 0;
    if (!m_Bitmap.Clear(user, nodeBytes))
        return false;
    m_BookKeepingBytes.Sub(nodeBytes);
    RegisterDeallocation(AllocationHeader::Size(user), kHeaderBookKeeping);
    return true;
}

template<class LLAlloctor>
[[gnu::always_inline]] inline void* KemraDefaultAllocator<LLAlloctor>::AllocateInline(size_t size, size_t alignment)
{
    void* base = LLAlloctor::Malloc(AllocationHeader::SystemBlockSize(size, alignment));
    if (base == nullptr)
        return nullptr;
    void* user = AllocationHeader::Write(base, size, alignment);
    if (!Register(user, size))
    {
        LLAlloctor::Free(base);
        return nullptr;
    }
    return user;
}

template<class LLAlloctor>
[[gnu::always_inline]] inline bool KemraDefaultAllocator<LLAlloctor>::TryDeallocateInline(void* ptr)
{
    if (ptr == nullptr)
        return true;
    {
        AllocatorLockHolder lock(m_Lock);
        if (!UnregisterLocked(ptr))
            return false;
    }
    LLAlloctor::Free(AllocationHeader::Base(ptr));
    return true;
}
