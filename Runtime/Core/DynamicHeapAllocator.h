#pragma once

#include "Runtime/Core/BaseAllocator.h"
#include "Runtime/Core/Mutex.h"
#include "Runtime/Core/tlsf.h"

// Pools of system memory managed by TLSF, plus system-heap "large blocks" for
// requests of a quarter of the pool size or more. Pools are released as soon
// as their last block is freed. Also serves as the memory manager's fallback
// heap, before the other allocators exist and after they are gone.
// Thread safety: with the use-mutex flag, m_Mutex serialises every operation.
template<class LLAlloctor>
class DynamicHeapAllocator : public BaseAllocator
{
public:
    DynamicHeapAllocator(size_t poolSize, size_t listThreshold, bool useMutex, const char* name);
    ~DynamicHeapAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* ptr, size_t size, size_t alignment) override;
    void Deallocate(void* ptr) override;
    bool TryDeallocate(void* ptr) override;
    bool Contains(const void* ptr) override;
    size_t GetPtrSize(const void* ptr) override;
    bool CheckIntegrity() override;

    // The size asked of TLSF: up to the alignment, then above 32 bytes up to
    // the second-level granularity so that any block of the list fits.
    // 0 when that does not fit in 32 bits.
    static size_t RoundRequestSize(size_t size, size_t alignment);
    int GetPoolCount() const;

private:
    struct PoolRecord
    {
        tlsf_t heap;
        char* memory;
        size_t size;
        size_t liveBlocks;
        int list;
        PoolRecord* prev;
        PoolRecord* next;
    };
    struct LargeBlock
    {
        void* memory;
        size_t allocated;
        size_t requested;
        void* user;
        LargeBlock* next;
    };

    class OptionalLock
    {
    public:
        OptionalLock(Mutex& mutex, bool use) : m_Mutex(mutex), m_Use(use) { if (m_Use) m_Mutex.Lock(); }
        ~OptionalLock() { if (m_Use) m_Mutex.Unlock(); }
    private:
        Mutex& m_Mutex;
        bool m_Use;
    };

    void* AllocateLocked(size_t size, size_t alignment);
    void* AllocateFromPools(int list, size_t size, size_t rounded, size_t alignment);
    void* AllocateFromNewPool(int list, size_t size, size_t rounded, size_t alignment);
    void* AllocateLarge(size_t size, size_t alignment);
    bool DeallocateLocked(void* ptr);
    PoolRecord* FindPool(const void* ptr) const;
    LargeBlock* FindLarge(const void* ptr) const;
    void LinkFront(int list, PoolRecord* pool);
    void Unlink(int list, PoolRecord* pool);
    void ReleasePool(PoolRecord* pool);

    size_t m_PoolSize;
    size_t m_ListThreshold;
    bool m_UseMutex;
    mutable Mutex m_Mutex;
    PoolRecord* m_Pools[2];
    LargeBlock* m_LargeBlocks;
};
