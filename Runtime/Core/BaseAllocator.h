#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

class StackAllocator;

// A byte counter that other threads may read at any time (the out-of-memory
// report walks every allocator); writers are serialised by their allocator.
class AllocatorCounter
{
public:
    size_t Get() const { return m_Value.load(std::memory_order_relaxed); }
    void Add(size_t amount) { m_Value.fetch_add(amount, std::memory_order_relaxed); }
    void Sub(size_t amount) { m_Value.fetch_sub(amount, std::memory_order_relaxed); }
    void Set(size_t value) { m_Value.store(value, std::memory_order_relaxed); }
    void RaiseTo(size_t value)
    {
        size_t current = Get();
        while (current < value && !m_Value.compare_exchange_weak(current, value, std::memory_order_relaxed))
        {
        }
    }

private:
    std::atomic<size_t> m_Value{0};
};

// The interface every allocator of the memory manager implements. Alignments
// that reach an allocator are powers of two of at least 16.
class BaseAllocator
{
public:
    explicit BaseAllocator(const char* name);
    virtual ~BaseAllocator() {}
    BaseAllocator(const BaseAllocator&) = delete;
    BaseAllocator& operator=(const BaseAllocator&) = delete;

    // Null when the memory cannot be had.
    virtual void* Allocate(size_t size, size_t alignment) = 0;
    // Null on failure, with the old block still valid.
    virtual void* Reallocate(void* ptr, size_t size, size_t alignment) = 0;
    virtual void Deallocate(void* ptr) = 0;
    // True when the block was this allocator's and has been freed.
    virtual bool TryDeallocate(void* ptr);
    virtual bool Contains(const void* ptr) = 0;
    virtual size_t GetPtrSize(const void* ptr) = 0;
    // Only the per-thread allocator answers per calling thread.
    virtual bool IsUsable() { return true; }
    virtual bool CheckIntegrity() { return true; }

    virtual size_t GetAllocatedMemorySize() const { return m_UsedBytes.Get(); }
    virtual size_t GetReservedMemorySize() const { return m_ReservedBytes.Get(); }
    virtual size_t GetPeakAllocatedMemorySize() const { return m_PeakUsedBytes.Get(); }
    virtual size_t GetBookKeepingMemorySize() const { return m_BookKeepingBytes.Get(); }
    virtual size_t GetNumberOfAllocations() const { return m_NumAllocations.Get(); }

    virtual void ThreadInitialize(StackAllocator*) {}
    virtual void ThreadCleanup() {}
    virtual void FrameMaintenance(bool /*cleanup*/) {}

    const char* GetName() const { return m_Name; }
    uint32_t GetAllocatorIdentifier() const { return m_AllocatorIdentifier; }

protected:
    void RegisterAllocation(size_t size, size_t bookKeeping);
    void RegisterDeallocation(size_t size, size_t bookKeeping);

    const char* m_Name;
    uint32_t m_AllocatorIdentifier;
    AllocatorCounter m_NumAllocations;
    AllocatorCounter m_UsedBytes;
    AllocatorCounter m_ReservedBytes;
    AllocatorCounter m_PeakUsedBytes;
    AllocatorCounter m_BookKeepingBytes;
};

inline size_t AlignSize(size_t size, size_t alignment)
{
    return (size + alignment - 1) & ~(alignment - 1);
}

inline char* AlignPointer(char* ptr, size_t alignment)
{
    return reinterpret_cast<char*>(AlignSize(reinterpret_cast<uintptr_t>(ptr), alignment));
}

inline bool IsAligned(const void* ptr, size_t alignment)
{
    return (reinterpret_cast<uintptr_t>(ptr) & (alignment - 1)) == 0;
}
