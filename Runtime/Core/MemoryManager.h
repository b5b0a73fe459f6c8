#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

#include "Runtime/Core/LowLevelAllocator.h"
#include "Runtime/Core/MemoryLabels.h"
#include "Runtime/Core/Mutex.h"

class BaseAllocator;
class StackAllocator;
template<class T> class TLSAllocator;
template<class T> class DynamicHeapAllocator;
template<class T> class KemraDefaultAllocator;
class ThreadsafeLinearAllocator;

// Bit 0 of AllocateOptions: answer null instead of producing the out-of-memory report.
enum AllocateOptions
{
    kAllocateOptionNone = 0,
    kAllocateOptionReturnNullIfOutOfMemory = 1 << 0,
};

// The front end every engine allocation goes through. `file` and `line` are
// kept only for the out-of-memory report. Null when the memory cannot be had.
void* AllocateWithLabel(size_t size, size_t alignment, MemoryLabel label, int options, const char* file, int line);
// Allocation for objects constructed in place afterwards (options 0).
void* NewWithLabel(size_t size, MemoryLabel label, size_t alignment, const char* file, int line);
void* ReallocateWithLabel(void* ptr, size_t size, size_t alignment, MemoryLabel label, int options, const char* file, int line);
void FreeWithLabel(void* ptr, MemoryLabel label);
// For clean-up guards: never throws.
void FreeWithLabelNoThrow(void* ptr, MemoryLabel label) noexcept;

#define KEMRA_MALLOC(label, size) AllocateWithLabel(size, 16, label, 0, __FILE__, __LINE__)
#define KEMRA_MALLOC_ALIGNED(label, size, align) AllocateWithLabel(size, align, label, 0, __FILE__, __LINE__)
#define KEMRA_MALLOC_NULL(label, size) \
    AllocateWithLabel(size, 16, label, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__)
#define KEMRA_REALLOC(label, ptr, size) ReallocateWithLabel(ptr, size, 16, label, 0, __FILE__, __LINE__)
#define KEMRA_REALLOC_ALIGNED(label, ptr, size, align) ReallocateWithLabel(ptr, size, align, label, 0, __FILE__, __LINE__)
#define KEMRA_FREE(label, ptr) FreeWithLabel(ptr, label)

// Construct and destroy engine objects under a label:
//   Foo* foo = KEMRA_NEW(Foo, kMemDefault)(args);  KEMRA_DELETE(foo, kMemDefault);
#define KEMRA_NEW(type, label) new (NewWithLabel(sizeof(type), label, alignof(type), __FILE__, __LINE__)) type

template<class T>
void KemraDeleteWithLabel(T* object, MemoryLabel label)
{
    if (object == nullptr)
        return;
    object->~T();
    FreeWithLabel(object, label);
}
#define KEMRA_DELETE(ptr, label) KemraDeleteWithLabel(ptr, label)

// Routes every label to its allocator, gives each thread a stack for
// temporary memory (label 1) and keeps a fallback heap that serves every label
// before InitializeAllocators and after the main thread's ThreadCleanup.
// Created on first use inside a static arena and never destroyed.
// Thread safety: the allocation path takes no lock of its own (each allocator
// guards itself); the label map changes only on the main thread at set-up and
// teardown, while no other engine thread runs. m_CustomMutex guards the walk
// over custom slots; m_ReportMutex serialises out-of-memory reports.
class MemoryManager
{
public:
    MemoryManager();
    MemoryManager(const MemoryManager&) = delete;
    MemoryManager& operator=(const MemoryManager&) = delete;

    void* Allocate(size_t size, size_t alignment, MemoryLabel label, int options, const char* file, int line);
    void Deallocate(void* ptr, MemoryLabel label);
    // Null on failure, the old block then untouched.
    void* Reallocate(void* ptr, size_t size, size_t alignment, MemoryLabel label, int options, const char* file, int line);
    // Frees through whichever allocator owns the pointer.
    void DeallocateUnknown(void* ptr);
    // Null when no allocator owns the pointer.
    BaseAllocator* FindAllocatorContaining(const void* ptr);
    // The allocator serving `label`; an invalid label gets InvalidAlloc's.
    BaseAllocator* GetAllocator(MemoryLabel label);

    // Every engine thread calls this when it starts (0: the default stack
    // size, 1 MiB on the main thread, 64 KiB elsewhere) and ThreadCleanup when
    // its body returns. The main thread's first call creates the allocators;
    // its ThreadCleanup tears them down.
    void ThreadInitialize(size_t stackSize = 0);
    void ThreadCleanup();
    void InitializeAllocators();
    void CreateDefaultAllocators();
    // Once per frame with false, once at clean-up with true.
    void FrameMaintenance(bool cleanup);
    // The calling thread's temporary stack only: engine threads other than the
    // main one run it after each unit of work (the main thread's comes with
    // FrameMaintenance).
    void ThreadTempFrameMaintenance();
    // Resizes the calling thread's temporary stack. False, with an error
    // logged, while it holds allocations or when the thread has none.
    bool GrowThreadStack(size_t size);

    bool IsActive() const { return m_Active.load(std::memory_order_acquire); }
    // Every allocation and reallocation asked of the manager since it was
    // made, temporary ones included (frees do not count down): code that must
    // not allocate compares two readings.
    uint64_t GetAllocationRequestCount() const;
    int GetRegisteredAllocatorCount() const { return m_NumAllocators; }
    BaseAllocator* GetRegisteredAllocator(int index) const { return m_Allocators[index]; }
    BaseAllocator* GetFallbackAllocator() const;

    // Every alignment becomes a power of two of at least 16 (0 gives 16).
    static size_t RoundAlignment(size_t alignment)
    {
        if (alignment <= 16) [[likely]]
            return 16;
        return RoundLargeAlignment(alignment);
    }
    // True when size + alignment + 64 KiB still fits in 32 bits.
    static bool SizeFits(size_t size, size_t roundedAlignment)
    {
        const size_t limit = UINT32_MAX - kOverflowGuardSlack;
        return roundedAlignment <= limit && size <= limit - roundedAlignment;
    }

    static constexpr int kMaxAllocators = 16;
    static constexpr size_t kOverflowGuardSlack = 65536;
    static constexpr int kCustomSlots = 512;

private:
    static size_t RoundLargeAlignment(size_t alignment);
    // The front end's own forms of Allocate and Deallocate: the allocators
    // of the common labels are called by their type, inline.
    friend void* AllocateWithLabel(size_t, size_t, MemoryLabel, int, const char*, int);
    friend void FreeWithLabel(void*, MemoryLabel);
    friend void FreeWithLabelNoThrow(void*, MemoryLabel) noexcept;
    void* AllocateInline(size_t size, size_t alignment, MemoryLabel label, int options, const char* file, int line);
    void DeallocateInline(void* ptr, MemoryLabel label);
    // AllocateInline for a small block of a label a default allocator serves,
    // when that allocator's quick path takes it; null, with nothing changed
    // or counted, otherwise.
    void* TryAllocateQuick(size_t size, size_t alignment, MemoryLabel label);
    // Allocate and Deallocate past the labels the inline forms serve.
    void* AllocateRouted(size_t size, size_t alignment, MemoryLabel label, int options, const char* file, int line);
    void DeallocateRouted(void* ptr, MemoryLabel label);
    // Fills or empties m_DefaultFor and m_JobTemp from the label map.
    void CacheTypedAllocators(bool active);
    // Answers a valid label; an invalid one is logged and becomes InvalidAlloc.
    MemoryLabel CheckLabel(MemoryLabel label, bool& valid)
    {
        valid = true;
        if (label >= 0 && label < kMemLabelCount)
            return label;
        return CheckCustomLabel(label, valid);
    }
    MemoryLabel CheckCustomLabel(MemoryLabel label, bool& valid);
    BaseAllocator* AllocatorFor(MemoryLabel label) const;
    BaseAllocator* OwnerForLabel(MemoryLabel label);
    void* MoveBlock(void* ptr, BaseAllocator* owner, size_t size, size_t alignment, MemoryLabel label, int options, const char* file, int line);
    void RegisterAllocator(BaseAllocator* allocator);
    void OutOfMemory(size_t size, size_t alignment, MemoryLabel label, int line, const char* file);
    void* AllocateInArena(size_t size);

    int m_NumAllocators;
    BaseAllocator* m_Allocators[kMaxAllocators];
    bool m_Initialized;
    std::atomic<bool> m_Active;
    TLSAllocator<StackAllocator>* m_TempAllocator;
    DynamicHeapAllocator<LowLevelAllocator>* m_FallbackAllocator;
    BaseAllocator* m_LabelMap[kMemLabelCount];
    // While active: for each built-in label served by a default allocator,
    // that allocator (else null), and the job-temporary allocator of label 2.
    KemraDefaultAllocator<LowLevelAllocator>* m_DefaultFor[kMemLabelCount];
    ThreadsafeLinearAllocator* m_JobTemp;
    uintptr_t m_CustomSlots[kCustomSlots];
    Mutex m_CustomMutex;
    Mutex m_ReportMutex;
};

// The one manager, built on first use (possibly from a static initialiser).
MemoryManager& CreateMemoryManager();
extern std::atomic<MemoryManager*> g_MemoryManager;
inline MemoryManager& GetMemoryManager()
{
    MemoryManager* manager = g_MemoryManager.load(std::memory_order_acquire);
    return manager != nullptr ? *manager : CreateMemoryManager();
}
