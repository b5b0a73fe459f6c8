#pragma once

#include <cstdint>

#include "Runtime/Core/AllocationHeader.h"
#include "Runtime/Core/AllocatorLock.h"
#include "Runtime/Core/BaseAllocator.h"
#include "Runtime/Core/LowLevelAllocator.h"
#include "Runtime/Core/PointerBitmap.h"
#include "Runtime/Core/SmallBlockPool.h"

// General-purpose blocks from the system heap (small ones through a pool of
// slabs taken from it), each behind an AllocationHeader. Every live user
// pointer is marked, so that Contains and TryDeallocate answer without
// touching the block: a small block's mark lives in its slab, which the pool
// finds by address; a system block's in a bitmap.
// Thread safety: m_Lock serialises every use of the bitmap, the pool and the
// counters; the system heap is called outside it, but for the pool's slabs.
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
    // Every block reserves its size and one header, and every header is
    // bookkeeping: both follow from the counts kept, so a block updates
    // three counters and the bitmap's node bytes rather than five.
    size_t GetReservedMemorySize() const override
    {
        return m_UsedBytes.Get() + kHeaderBookKeeping * m_NumAllocations.Get();
    }
    size_t GetBookKeepingMemorySize() const override
    {
        return m_BookKeepingBytes.Get() + kHeaderBookKeeping * m_NumAllocations.Get();
    }

    // Allocate and TryDeallocate, inline for the memory manager's front end,
    // which knows the allocator's type.
    void* AllocateInline(size_t size, size_t alignment);
    bool TryDeallocateInline(void* ptr);
    // AllocateInline's pool case (16-aligned) when nothing stands in its
    // way: the lock free, no refusal pending and a block at hand in the
    // slabs held. Null, with nothing changed,
    // otherwise; AllocateInline then does the whole. It makes no call, so a
    // caller that takes it first saves no registers for it.
    void* TryAllocateQuick(size_t size);

    // Bytes of header counted per block in reserved and bookkeeping.
    static constexpr size_t kHeaderBookKeeping = 16 + 7;

private:
    typedef SmallBlockPool<LLAlloctor, SizeWordBlockHeader, true> Pool;

    bool Register(void* user, size_t size);
    bool RegisterLocked(void* user, size_t size);
    // Caller holds m_Lock: the counters of a block just marked.
    void CountBlock(size_t size, size_t nodeBytes);
    // A pool block moves to a new block of the new size: its slot cannot grow.
    void* ReallocateByCopy(void* ptr, size_t size, size_t alignment);
    // Caller holds m_Lock. False when the pointer is not marked.
    bool UnregisterLocked(void* user);
    // Caller holds m_Lock: the counters of a block leaving.
    void UncountBlock(void* user, size_t nodeBytes);
    // Caller holds m_Lock: whether `ptr` is a live block of either kind.
    bool ContainsLocked(const void* ptr);

    // m_Lock guards the pool, the bitmap and the counters. Of the base's counters this
    // allocator keeps the count, used and peak bytes, and in bookkeeping
    // only the bitmap's node bytes; reserved stays zero.
    AllocatorLock m_Lock;
    PointerBitmap m_Bitmap;
    Pool m_Pool;
};

template<class LLAlloctor>
[[gnu::always_inline]] inline bool KemraDefaultAllocator<LLAlloctor>::Register(void* user, size_t size)
{
    AllocatorLockHolder lock(m_Lock);
    return RegisterLocked(user, size);
}

template<class LLAlloctor>
[[gnu::always_inline]] inline bool KemraDefaultAllocator<LLAlloctor>::RegisterLocked(void* user, size_t size)
{
    size_t nodeBytes = 0;
    if (!m_Bitmap.Mark(user, nodeBytes))
        return false;
    CountBlock(size, nodeBytes);
    return true;
}

template<class LLAlloctor>
[[gnu::always_inline]] inline void KemraDefaultAllocator<LLAlloctor>::CountBlock(size_t size, size_t nodeBytes)
{
    if (nodeBytes != 0)
        m_BookKeepingBytes.Add(nodeBytes);
    m_NumAllocations.Add(1);
    const size_t used = m_UsedBytes.Get() + size;
    m_UsedBytes.Set(used);
    m_PeakUsedBytes.RaiseTo(used);
}

template<class LLAlloctor>
[[gnu::always_inline]] inline void* KemraDefaultAllocator<LLAlloctor>::TryAllocateQuick(size_t size)
{
    if (!Pool::Serves(size, Pool::kAlignment) || LLAlloctor::FailureRequested() || !m_Lock.TryLock())
        return nullptr;
    const typename Pool::Slot slot = m_Pool.Next(size);
    if (slot.user == nullptr)
    {
        m_Lock.UnlockTried();
        return nullptr;
    }
    m_Pool.Take(size, slot);
    CountBlock(size, 0);
    m_Lock.UnlockTried();
    return slot.user;
}

template<class LLAlloctor>
[[gnu::always_inline]] inline bool KemraDefaultAllocator<LLAlloctor>::UnregisterLocked(void* user)
{
    size_t nodeBytes = 0;
    if (!m_Bitmap.Clear(user, nodeBytes))
        return false;
    UncountBlock(user, nodeBytes);
    return true;
}

template<class LLAlloctor>
[[gnu::always_inline]] inline void KemraDefaultAllocator<LLAlloctor>::UncountBlock(void* user, size_t nodeBytes)
{
    if (nodeBytes != 0)
        m_BookKeepingBytes.Sub(nodeBytes);
    m_NumAllocations.Sub(1);
    m_UsedBytes.Sub(AllocationHeader::Size(user));
}

template<class LLAlloctor>
[[gnu::always_inline]] inline void* KemraDefaultAllocator<LLAlloctor>::AllocateInline(size_t size, size_t alignment)
{
    if (Pool::Serves(size, alignment)) [[likely]]
    {
        AllocatorLockHolder lock(m_Lock);
        void* user = m_Pool.Allocate(size);
        if (user != nullptr)
            CountBlock(size, 0);
        return user;
    }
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
        const typename Pool::Ownership owner = m_Pool.Owns(ptr);
        if (owner == Pool::Ownership::Live)
        {
            UncountBlock(ptr, 0);
            m_Pool.Free(ptr);
            return true;
        }
        if (owner == Pool::Ownership::NotLive || !UnregisterLocked(ptr))
            return false;
    }
    LLAlloctor::Free(AllocationHeader::Base(ptr));
    return true;
}

template<class LLAlloctor>
[[gnu::always_inline]] inline bool KemraDefaultAllocator<LLAlloctor>::ContainsLocked(const void* ptr)
{
    const typename Pool::Ownership owner = m_Pool.Owns(ptr);
    if (owner != Pool::Ownership::Elsewhere)
        return owner == Pool::Ownership::Live;
    return m_Bitmap.Contains(ptr);
}
