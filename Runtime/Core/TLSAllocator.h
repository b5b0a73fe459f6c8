#pragma once

#include <atomic>

#include "Runtime/Core/BaseAllocator.h"
#include "Runtime/Core/Mutex.h"

// Hands every call to the calling thread's own allocator (a StackAllocator),
// found through a thread-local pointer. Also keeps a table of up to 128 of
// them so that the usage counters can be summed across threads. Only one
// instance may exist, because the thread-local pointer is process-wide.
// Thread safety: m_TableMutex guards m_Table; everything else touches only
// the calling thread's allocator.
template<class Allocator>
class TLSAllocator final : public BaseAllocator
{
public:
    explicit TLSAllocator(const char* name);
    ~TLSAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* ptr, size_t size, size_t alignment) override;
    void Deallocate(void* ptr) override;
    bool TryDeallocate(void* ptr) override;
    bool Contains(const void* ptr) override;
    size_t GetPtrSize(const void* ptr) override;
    bool IsUsable() override { return s_Current != nullptr; }

    size_t GetAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;
    size_t GetBookKeepingMemorySize() const override;
    size_t GetPeakAllocatedMemorySize() const override { return 0; }
    size_t GetNumberOfAllocations() const override { return 0; }

    // Takes ownership of `allocator` for the calling thread.
    void ThreadInitialize(Allocator* allocator) override;
    // Destroys the calling thread's allocator and frees its record.
    void ThreadCleanup() override;
    void FrameMaintenance(bool cleanup) override;

    // The calling thread's allocator, or null.
    Allocator* GetCurrentAllocator() { return s_Current; }

    static constexpr int kMaxThreads = 128;

private:
    template<class Getter>
    size_t Sum(Getter getter) const;

    static inline thread_local Allocator* s_Current = nullptr;
    static inline std::atomic<int> s_InstanceCount{0};

    mutable Mutex m_TableMutex;
    Allocator* m_Table[kMaxThreads] = {};
};

#include "Runtime/Core/TLSAllocator.inl"
