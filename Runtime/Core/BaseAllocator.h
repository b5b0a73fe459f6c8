#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

class StackAllocator;

// A byte counter that other threads may read at any time (the out-of-memory
// report walks every allocator). Writers are serialised by their allocator
// (its mutex, or its single owning thread), so updates need no locked
// read-modify-write; readers see whole values.
class AllocatorCounter
{
public:
    size_t Get() const { return m_Value.load(std::memory_order_relaxed); }
    void Add(size_t amount) { Set(Get() + amount); }
    void Sub(size_t amount) { Set(Get() - amount); }
    void Set(size_t value) { m_Value.store(value, std::memory_order_relaxed); }
    void RaiseTo(size_t value)
    {
        if (Get() < value)
            Set(value);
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
    // The fallback of Reallocate for a block that cannot stay where it is: a
    // new block from this allocator, the first min(oldSize, size) bytes
    // copied, the old block freed. Null, with the old block untouched, when no
    // new block can be had.
    void* ReallocateByMoving(void* ptr, size_t oldSize, size_t size, size_t alignment);

    void RegisterAllocation(size_t size, size_t bookKeeping)
    {
        m_NumAllocations.Add(1);
        m_UsedBytes.Add(size);
        m_ReservedBytes.Add(size + bookKeeping);
        m_BookKeepingBytes.Add(bookKeeping);
        m_PeakUsedBytes.RaiseTo(m_UsedBytes.Get());
    }
    void RegisterDeallocation(size_t size, size_t bookKeeping)
    {
        m_NumAllocations.Sub(1);
        m_UsedBytes.Sub(size);
        m_ReservedBytes.Sub(size + bookKeeping);
        m_BookKeepingBytes.Sub(bookKeeping);
    }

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
