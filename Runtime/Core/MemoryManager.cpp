/*
 * Routes memory requests by label to allocators built inside a static arena, and replaces the
 * global operator new and delete. Before the main thread's ThreadInitialize and after its
 * ThreadCleanup the manager is inactive and new requests go to the fallback heap. While it is
 * active, a request tries the cached typed pointers first, then the label map; temporary requests
 * that the thread's stack cannot serve go to kMemTempOverflow. Frees test ownership and search for
 * the real owner when the label does not match. A failed request can end in OutOfMemory, which
 * writes its report from a static buffer.
 */
#include "Runtime/Core/MemoryManager.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <typeinfo>

#include "Runtime/Core/DynamicHeapAllocator.h"
#include "Runtime/Core/IphoneNewLabelAllocator.h"
#include "Runtime/Core/KemraDefaultAllocator.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MainThread.h"
#include "Runtime/Core/StackAllocator.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Core/TLSAllocator.h"
#include "Runtime/Core/ThreadSlot.h"
#include "Runtime/Core/ThreadsafeLinearAllocator.h"

namespace
{
// The two stack sizes are the defaults ThreadInitialize uses when it is passed 0.
constexpr size_t kMainThreadStackSize = 1048576;
constexpr size_t kWorkerThreadStackSize = 65536;
constexpr size_t kJobTempBlockSize = 262144;
constexpr int kJobTempMaxBlocks = 64;
constexpr size_t kFallbackPoolSize = 1048576;
constexpr size_t kReportBufferSize = 30720;
constexpr int32_t kReportLogMode = 0x8011;
constexpr int32_t kOverflowQuietMode = 0x200;
constexpr int32_t kOverflowLogMode = 0x11;
constexpr size_t kArenaAlignment = 64;

// Concrete types, named so that the fast paths can call their methods directly instead of through
// BaseAllocator's virtual functions.
typedef KemraDefaultAllocator<LowLevelAllocator> DefaultAllocator;
typedef DynamicHeapAllocator<LowLevelAllocator> FallbackAllocator;
typedef TLSAllocator<StackAllocator> TempAllocator;

// Rounds up to a multiple of the arena alignment, which must be a power of two for the mask to
// work: 64 stays 64 and 65 becomes 128.
constexpr size_t ArenaSlot(size_t size)
{
    return (size + kArenaAlignment - 1) & ~(kArenaAlignment - 1);
}

// The manager and the eight allocators it builds for itself, in construction order.
constexpr size_t kArenaSize = ArenaSlot(sizeof(MemoryManager)) + ArenaSlot(sizeof(FallbackAllocator))
    + 4 * ArenaSlot(sizeof(DefaultAllocator)) + ArenaSlot(sizeof(ThreadsafeLinearAllocator))
    + ArenaSlot(sizeof(IphoneNewLabelAllocator)) + ArenaSlot(sizeof(TempAllocator));
static_assert(kArenaSize >= ArenaSlot(sizeof(MemoryManager)) + 8 * ArenaSlot(sizeof(BaseAllocator)),
    "the arena holds the manager and its eight allocators");

// Static storage, so the manager can be built before there is any heap to build it from. The base
// and the slot sizes are both multiples of 64, which keeps each object 64-byte aligned. Slots are
// not reused: ThreadCleanup destroys the allocators in place and leaves the memory as it is.
alignas(kArenaAlignment) char s_Arena[kArenaSize];
size_t s_ArenaUsed = 0;

// One report at a time is composed here; nothing in the report allocates,
// since it is most often written when memory is short.
char s_ReportBuffer[kReportBufferSize];
// Set while this thread is inside OutOfMemory, so that a failure caused by the logging itself is
// recognised.
thread_local bool t_ComposingReport = false;

template<class T, class... Args>
T* CreateInArena(Args... args)
{
    size_t slot = ArenaSlot(sizeof(T));
    // kArenaSize lists the objects by type, so creating one more allocator here needs a matching
    // term there, or start-up ends in this abort.
    if (s_ArenaUsed + slot > kArenaSize)
    {
        fputs("The memory manager's arena is exhausted.\n", stderr);
        abort();
    }
    void* memory = s_Arena + s_ArenaUsed;
    // Advanced before construction because MemoryManager's constructor comes back here for the
    // fallback heap. Advanced afterwards, it would give both objects the same address.
    s_ArenaUsed += slot;
    return new (memory) T(args...);
}
} // namespace

std::atomic<MemoryManager*> g_MemoryManager{nullptr};

MemoryManager& CreateMemoryManager()
{
    // The function-local static is built once even if several threads arrive together; repeating
    // the store below writes the same pointer. Its release order pairs with the acquire loads in
    // AllocateWithLabel and OperatorNewNoThrow, so a thread that sees the pointer also sees a
    // constructed manager.
    static MemoryManager* const manager = CreateInArena<MemoryManager>();
    g_MemoryManager.store(manager, std::memory_order_release);
    return *manager;
}

MemoryManager::MemoryManager()
    : m_NumAllocators(0)
    , m_Allocators{}
    , m_Initialized(false)
    , m_Active(false)
    , m_TempAllocator(nullptr)
    , m_FallbackAllocator(nullptr)
    , m_DefaultFor{}
    , m_JobTemp(nullptr)
{
    // Made in the constructor rather than in InitializeAllocators, since requests can arrive
    // before the main thread sets the manager up.
    m_FallbackAllocator = CreateInArena<FallbackAllocator>(kFallbackPoolSize, size_t(0), true, "ALLOC_FALLBACK");
    for (BaseAllocator*& entry : m_LabelMap)
        entry = m_FallbackAllocator;
    // While free, a slot holds the number of the next free one.
    for (int i = 0; i < kCustomSlots; ++i)
        m_CustomSlots[i] = (uintptr_t)(i + 1);
}

BaseAllocator* MemoryManager::GetFallbackAllocator() const
{
    return m_FallbackAllocator;
}

size_t MemoryManager::RoundLargeAlignment(size_t alignment)
{
    // Without this an alignment above 2^63 would shift rounded to 0 and the loop below would not
    // end. Ordinary values go up from 16 by doubling, so 48 becomes 64.
    if (alignment > (size_t(1) << 62))
        return size_t(1) << 63;
    size_t rounded = 16;
    while (rounded < alignment)
        rounded <<= 1;
    return rounded;
}

static void LogSizeOverflow(int options)
{
    int32_t mode = (options & kAllocateOptionReturnNullIfOutOfMemory) ? kOverflowQuietMode : kOverflowLogMode;
    LogString("Overflow in memory allocator.", 0, __FILE__, __LINE__, mode);
}

// Writes valid only on failure, so the caller has to have set it beforehand. A custom label counts
// as live when its slot holds a pointer rather than a free-list number.
MemoryLabel MemoryManager::CheckCustomLabel(MemoryLabel label, bool& valid)
{
    if (label >= kMemFirstCustomLabel && label < kMemFirstCustomLabel + kCustomSlots
        && m_CustomSlots[label - kMemFirstCustomLabel] > (uintptr_t)kCustomSlots)
        return label;
    valid = false;
    LogString(FormatString("Invalid memory label %d; served as InvalidAlloc.", label).c_str(), 0, __FILE__, __LINE__, kLogModeError);
    return kMemInvalidAlloc;
}

// Does no range or liveness check: the label must be a built-in one or have passed CheckLabel,
// otherwise a free-list number would be taken for a pointer.
BaseAllocator* MemoryManager::AllocatorFor(MemoryLabel label) const
{
    if (label < kMemLabelCount)
        return m_LabelMap[label];
    return reinterpret_cast<BaseAllocator*>(m_CustomSlots[label - kMemFirstCustomLabel]);
}

// Unlike CheckLabel's path, an unknown label is answered with InvalidAlloc's allocator without a
// log message.
BaseAllocator* MemoryManager::GetAllocator(MemoryLabel label)
{
    if (label >= 0 && label < kMemLabelCount)
        return m_LabelMap[label];
    if (label >= kMemFirstCustomLabel && label < kMemFirstCustomLabel + kCustomSlots
        && m_CustomSlots[label - kMemFirstCustomLabel] > (uintptr_t)kCustomSlots)
        return AllocatorFor(label);
    return m_LabelMap[kMemInvalidAlloc];
}

namespace
{
// Counted per thread so that threads allocating at once write no shared
// cache line; the last entry takes the threads that found no slot.
struct alignas(64) RequestCount
{
    std::atomic<uint64_t> value;
};
RequestCount s_AllocationRequests[kMaxThreadSlots + 1];

void CountOwnRequest(int slot)
{
    std::atomic<uint64_t>& own = s_AllocationRequests[slot].value;
    // A separate load and store is enough because just the slot's own thread writes this entry,
    // and it avoids the cost of an atomic read-modify-write.
    own.store(own.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

// A thread that has no slot yet, or finds none.
[[gnu::noinline]] void CountAllocationRequestWithoutSlot()
{
    const int slot = CurrentThreadSlot();
    // The last entry is shared by all threads without a slot, so here the increment has to be a
    // real atomic one or counts would be lost.
    if (slot < 0)
        s_AllocationRequests[kMaxThreadSlots].value.fetch_add(1, std::memory_order_relaxed);
    else
        CountOwnRequest(slot);
}

[[gnu::always_inline]] inline void CountAllocationRequest()
{
    // One test covers both the slot not yet taken and none to be had.
    const int slot = ThreadSlotDetail::t_Slot;
    // The cast turns a negative slot into a very large number, so one comparison rejects both ends
    // of the range.
    if ((unsigned)slot < (unsigned)kMaxThreadSlots) [[likely]]
        CountOwnRequest(slot);
    else
        CountAllocationRequestWithoutSlot();
}
}

// Adds up the counters with relaxed loads, so while other threads allocate the total is a close
// reading and not an exact instant. Requests on the full path are counted before they are served,
// so failed ones are included.
uint64_t MemoryManager::GetAllocationRequestCount() const
{
    uint64_t total = 0;
    for (const RequestCount& count : s_AllocationRequests)
        total += count.value.load(std::memory_order_relaxed);
    return total;
}

[[gnu::always_inline]] inline void* MemoryManager::AllocateInline(size_t size, size_t alignment, MemoryLabel label, int options, const char* file, int line)
{
    // A request for nothing still asks the allocator for a real block, so null keeps meaning
    // failure.
    if (size == 0)
        size = 1;
    alignment = RoundAlignment(alignment);
    // Tested before counting and before any allocator sees the size. An overflowing request
    // returns null whatever the options say; they change only the log mode, and no out-of-memory
    // report is made.
    if (!SizeFits(size, alignment)) [[unlikely]]
    {
        LogSizeOverflow(options);
        return nullptr;
    }
    CountAllocationRequest();
    // The unsigned cast sends negative labels the same way as custom ones, to AllocateRouted,
    // where CheckLabel deals with them.
    if (IsActive() && (uint32_t)label < (uint32_t)kMemLabelCount) [[likely]]
    {
        void* ptr;
        // Non-null only where the label maps to exactly a DefaultAllocator, see
        // CacheTypedAllocators. That is what makes the direct, inlined call equal to the virtual
        // one.
        if (DefaultAllocator* allocator = m_DefaultFor[label])
            ptr = allocator->AllocateInline(size, alignment);
        else if (label == kMemTempJobAlloc && m_JobTemp != nullptr)
            ptr = m_JobTemp->ThreadsafeLinearAllocator::Allocate(size, alignment);
        else if (label == kMemTempAlloc)
        {
            // A thread without a temporary stack is served by label 3.
            ptr = m_TempAllocator->TempAllocator::Allocate(size, alignment);
            if (ptr != nullptr)
                return ptr;
            // The label itself is changed, not just the allocator, so a report of failure below
            // names the label that really ran out.
            label = kMemTempOverflow;
            ptr = AllocatorFor(label)->Allocate(size, alignment);
        }
        else
            return AllocateRouted(size, alignment, label, options, file, line);
        if (ptr == nullptr && !(options & kAllocateOptionReturnNullIfOutOfMemory))
            OutOfMemory(size, alignment, label, line, file);
        return ptr;
    }
    return AllocateRouted(size, alignment, label, options, file, line);
}

void* MemoryManager::Allocate(size_t size, size_t alignment, MemoryLabel label, int options, const char* file, int line)
{
    return AllocateInline(size, alignment, label, options, file, line);
}

void* MemoryManager::AllocateRouted(size_t size, size_t alignment, MemoryLabel label, int options, const char* file, int line)
{
    // While inactive the label is ignored, and a failure returns null without a report.
    if (!IsActive())
        return m_FallbackAllocator->Allocate(size, alignment);

    bool valid;
    // An invalid label comes back as a usable one, so the request is still served; valid matters
    // only to the freeing side.
    label = CheckLabel(label, valid);
    void* ptr = nullptr;
    if (label == kMemTempAlloc)
    {
        ptr = m_TempAllocator->Allocate(size, alignment);
        if (ptr != nullptr)
            return ptr;
        label = kMemTempOverflow;
    }
    ptr = AllocatorFor(label)->Allocate(size, alignment);
    if (ptr == nullptr && !(options & kAllocateOptionReturnNullIfOutOfMemory))
        OutOfMemory(size, alignment, label, line, file);
    return ptr;
}

[[gnu::always_inline]] inline void MemoryManager::DeallocateInline(void* ptr, MemoryLabel label)
{
    if (ptr == nullptr)
        return;
    if (IsActive() && (uint32_t)label < (uint32_t)kMemLabelCount) [[likely]]
    {
        bool freed;
        if (DefaultAllocator* allocator = m_DefaultFor[label])
            freed = allocator->TryDeallocateInline(ptr);
        else if (label == kMemTempJobAlloc && m_JobTemp != nullptr)
            freed = m_JobTemp->ThreadsafeLinearAllocator::TryDeallocate(ptr);
        else if (label == kMemTempAlloc)
            freed = m_TempAllocator->TempAllocator::TryDeallocate(ptr) || AllocatorFor(kMemTempOverflow)->TryDeallocate(ptr);
        else
            return DeallocateRouted(ptr, label);
        // A block from another allocator (the fallback heap before set-up,
        // a wrong label) is found by its owner.
        if (!freed)
            DeallocateUnknown(ptr);
        return;
    }
    DeallocateRouted(ptr, label);
}

void MemoryManager::Deallocate(void* ptr, MemoryLabel label)
{
    DeallocateInline(ptr, label);
}

void MemoryManager::DeallocateRouted(void* ptr, MemoryLabel label)
{
    if (!IsActive())
    {
        DeallocateUnknown(ptr);
        return;
    }
    bool valid;
    label = CheckLabel(label, valid);
    // With a label that means nothing, InvalidAlloc's allocator is no better a guess than another,
    // so the owner is looked up from the pointer.
    if (!valid)
    {
        DeallocateUnknown(ptr);
        return;
    }
    // Every path checks ownership before it reads a header: a block from
    // another allocator (the fallback heap before set-up, a wrong label) is
    // found through DeallocateUnknown.
    if (label == kMemTempAlloc)
    {
        if (m_TempAllocator->TryDeallocate(ptr))
            return;
        label = kMemTempOverflow;
    }
    if (AllocatorFor(label)->TryDeallocate(ptr))
        return;
    DeallocateUnknown(ptr);
}

// Last resort for a pointer whose label did not lead to its owner. It asks the allocators first,
// then looks for the operator new prefix. A pointer claimed by neither goes to the C library's
// free while the manager is active, and is left alone otherwise.
void MemoryManager::DeallocateUnknown(void* ptr)
{
    if (ptr == nullptr)
        return;
    if (BaseAllocator* owner = FindAllocatorContaining(ptr))
    {
        owner->Deallocate(ptr);
        return;
    }
    // After teardown the operator new blocks are still recognisable by their
    // prefix, and still need releasing.
    if (IphoneNewLabelAllocator::OwnsBlock(ptr))
    {
        IphoneNewLabelAllocator::FreeBlock(ptr);
        return;
    }
    if (IsActive())
        free(ptr);
}

BaseAllocator* MemoryManager::FindAllocatorContaining(const void* ptr)
{
    for (int i = 0; i < m_NumAllocators; ++i)
    {
        BaseAllocator* allocator = m_Allocators[i];
        // IsUsable comes first because an allocator can be registered and still have nothing for
        // the calling thread, as the temporary one does before ThreadInitialize has given that
        // thread a stack.
        if (allocator->IsUsable() && allocator->Contains(ptr))
            return allocator;
    }
    if (m_FallbackAllocator->Contains(ptr))
        return m_FallbackAllocator;
    {
        // The lock keeps a custom slot from changing between the test for a live pointer and the
        // call through it.
        MutexAutoLock lock(m_CustomMutex);
        for (uintptr_t slot : m_CustomSlots)
        {
            if (slot > (uintptr_t)kCustomSlots && reinterpret_cast<BaseAllocator*>(slot)->Contains(ptr))
                return reinterpret_cast<BaseAllocator*>(slot);
        }
    }
    if (m_TempAllocator != nullptr && m_TempAllocator->Contains(ptr))
        return m_TempAllocator;
    return nullptr;
}

BaseAllocator* MemoryManager::OwnerForLabel(MemoryLabel label)
{
    return label == kMemTempAlloc ? m_TempAllocator : AllocatorFor(label);
}

// Moves a block between allocators: allocate, copy, then free. If there is no owner or no memory
// it returns null and the old block stays valid, as with realloc.
void* MemoryManager::MoveBlock(void* ptr, BaseAllocator* owner, size_t size, size_t alignment, MemoryLabel label, int options, const char* file, int line)
{
    if (owner == nullptr)
        return nullptr;
    // The added option silences the inner call, so that Reallocate reports a failure once, and
    // only if its own caller wanted a report.
    void* moved = Allocate(size, alignment, label, options | kAllocateOptionReturnNullIfOutOfMemory, file, line);
    if (moved == nullptr)
        return nullptr;
    size_t oldSize = owner->GetPtrSize(ptr);
    // Copies the smaller of the two sizes: shrinking 100 bytes to 40 copies 40, and growing 40 to
    // 100 also copies 40, leaving the rest unset.
    memcpy(moved, ptr, oldSize < size ? oldSize : size);
    owner->Deallocate(ptr);
    return moved;
}

void* MemoryManager::Reallocate(void* ptr, size_t size, size_t alignment, MemoryLabel label, int options, const char* file, int line)
{
    if (ptr == nullptr)
        return Allocate(size, alignment, label, options, file, line);
    // Resizing to nothing frees the block and returns null, whereas Allocate turns a size of 0
    // into 1 and returns a block.
    if (size == 0)
    {
        Deallocate(ptr, label);
        return nullptr;
    }
    // Counts the resize itself; if the block has to move, Allocate counts once more.
    CountAllocationRequest();
    alignment = RoundAlignment(alignment);
    if (!SizeFits(size, alignment))
    {
        LogSizeOverflow(options);
        return nullptr;
    }
    if (!IsActive())
        return m_FallbackAllocator->Reallocate(ptr, size, alignment);

    bool valid;
    label = CheckLabel(label, valid);
    BaseAllocator* owner = OwnerForLabel(label);
    void* result = nullptr;
    // Ownership is tested before resizing because the block may come from the fallback heap or
    // from another label, and an allocator can resize only its own blocks.
    if (owner->Contains(ptr))
    {
        result = owner->Reallocate(ptr, size, alignment);
        // A temporary block that cannot grow where it is moves to label 3;
        // label 3's allocator cannot resize a block it does not own.
        if (result == nullptr && label < kMemTempOverflow)
            result = MoveBlock(ptr, owner, size, alignment, kMemTempOverflow, options, file, line);
    }
    else
    {
        // The block belongs to some other allocator, so it is moved to the one this label names.
        // If no owner is found, the result is null and counts as a failed allocation.
        result = MoveBlock(ptr, FindAllocatorContaining(ptr), size, alignment, label, options, file, line);
    }
    if (result == nullptr && !(options & kAllocateOptionReturnNullIfOutOfMemory))
        OutOfMemory(size, alignment, label, line, file);
    return result;
}

void MemoryManager::OutOfMemory(size_t size, size_t alignment, MemoryLabel label, int line, const char* file)
{
    static const char kFirstLine[] = "Could not allocate memory: System out of memory!\n";
    // Logging may allocate and fail in turn. Without this test the nested call would go for the
    // report mutex and buffer that this thread is already using.
    if (t_ComposingReport)
    {
        ConsolePrintf("%s", kFirstLine);
        return;
    }
    t_ComposingReport = true;
    {
        // s_ReportBuffer is shared by all threads, so it stays locked until the text has been
        // printed and logged.
        MutexAutoLock lock(m_ReportMutex);
        size_t used = 0;
        // snprintf returns the length it wanted, not what it wrote, so the step is clamped to
        // leave used on the terminator at most. With 30700 used and 50 wanted, it advances by 19
        // to 30719; later calls then have one byte left and write just the terminator.
        auto append = [&](int written) {
            if (written > 0)
                used += (size_t)written < kReportBufferSize - used ? (size_t)written : kReportBufferSize - 1 - used;
        };
        s_ReportBuffer[0] = '\0';
        append(snprintf(s_ReportBuffer, kReportBufferSize, "%s", kFirstLine));
        append(snprintf(s_ReportBuffer + used, kReportBufferSize - used, "Trying to allocate: %zuB with %d alignment. MemoryLabel: %s\n",
            size, (int)alignment, GetMemoryLabelName(label)));
        append(snprintf(s_ReportBuffer + used, kReportBufferSize - used, "Allocation happend at: Line:%d in %s\n", line, file != nullptr ? file : ""));
        append(snprintf(s_ReportBuffer + used, kReportBufferSize - used, "Memory overview\n\n"));
        // The fallback heap is not in this list, as it is created without being registered.
        for (int i = 0; i < m_NumAllocators; ++i)
        {
            BaseAllocator* allocator = m_Allocators[i];
            append(snprintf(s_ReportBuffer + used, kReportBufferSize - used, "[ %s ] used: %zuB | peak: %zuB | reserved: %zuB \n",
                allocator->GetName(), allocator->GetAllocatedMemorySize(), allocator->GetPeakAllocatedMemorySize(),
                allocator->GetReservedMemorySize()));
        }
        ConsolePrintf("%s", s_ReportBuffer);
        LogString(s_ReportBuffer, 0, file, line, kReportLogMode);
    }
    t_ComposingReport = false;
}

// The order of registration matters: FindAllocatorContaining searches in this order and
// ThreadCleanup destroys in reverse.
void MemoryManager::RegisterAllocator(BaseAllocator* allocator)
{
    if (m_NumAllocators >= kMaxAllocators)
    {
        fputs("Too many memory allocators registered.\n", stderr);
        abort();
    }
    m_Allocators[m_NumAllocators++] = allocator;
}

void MemoryManager::CreateDefaultAllocators()
{
    BaseAllocator* defaultAllocator = CreateInArena<DefaultAllocator>("ALLOC_DEFAULT");
    RegisterAllocator(defaultAllocator);
    // Gives all labels a default first, so the assignments below must come after it. It also
    // replaces the fallback entries from the constructor; blocks handed out before this point are
    // still freed correctly because frees check ownership.
    for (BaseAllocator*& entry : m_LabelMap)
        entry = defaultAllocator;

    BaseAllocator* jobTemp = CreateInArena<ThreadsafeLinearAllocator>(kJobTempBlockSize, kJobTempMaxBlocks, "ALLOC_TEMP_JOB");
    RegisterAllocator(jobTemp);
    m_LabelMap[kMemTempJobAlloc] = jobTemp;

    // OperatorNewFully calls IphoneNewLabelAllocator directly and relies on this mapping. Giving
    // kMemNewDelete another allocator would need a change there too.
    BaseAllocator* newDelete = CreateInArena<IphoneNewLabelAllocator>("IOS new_delete");
    RegisterAllocator(newDelete);
    m_LabelMap[kMemNewDelete] = newDelete;

    BaseAllocator* gameObject = CreateInArena<DefaultAllocator>("ALLOC_GAMEOBJECT");
    RegisterAllocator(gameObject);
    m_LabelMap[kMemBaseObject] = gameObject;

    BaseAllocator* gfx = CreateInArena<DefaultAllocator>("ALLOC_GFX");
    RegisterAllocator(gfx);
    for (MemoryLabel label : {kMemDynamicGeometry, kMemVertexData, kMemImmediateGeometry, kMemGeometry, kMemBatchedGeometry, kMemTexture})
        m_LabelMap[label] = gfx;

    BaseAllocator* profiler = CreateInArena<DefaultAllocator>("ALLOC_PROFILER");
    RegisterAllocator(profiler);
    for (MemoryLabel label : {kMemProfiler, kMemMemoryProfiler, kMemMemoryProfilerString})
        m_LabelMap[label] = profiler;
}

// Rebuilds the typed shortcuts from the label map, or clears them when active is false. It has to
// run again after any change to the map, or the fast paths keep using the old allocator.
void MemoryManager::CacheTypedAllocators(bool active)
{
    m_JobTemp = nullptr;
    for (MemoryLabel label = 0; label < kMemLabelCount; ++label)
    {
        BaseAllocator* allocator = m_LabelMap[label];
        // Compares the exact type instead of using dynamic_cast: a derived class could override
        // Allocate, and the shortcut calls would pass its override by.
        m_DefaultFor[label] = active && typeid(*allocator) == typeid(DefaultAllocator) ? static_cast<DefaultAllocator*>(allocator) : nullptr;
    }
    BaseAllocator* jobTemp = m_LabelMap[kMemTempJobAlloc];
    if (active && typeid(*jobTemp) == typeid(ThreadsafeLinearAllocator))
        m_JobTemp = static_cast<ThreadsafeLinearAllocator*>(jobTemp);
}

void MemoryManager::InitializeAllocators()
{
    // Stays true after teardown, so set-up happens once per process; the arena has no room for a
    // second set of allocators.
    if (m_Initialized)
        return;
    CreateDefaultAllocators();
    TempAllocator* temp = CreateInArena<TempAllocator>("ALLOC_TEMP_THREAD");
    m_LabelMap[kMemTempAlloc] = temp;
    m_TempAllocator = temp;
    RegisterAllocator(temp);
    CacheTypedAllocators(true);
    m_Initialized = true;
    // Stored last and with release order, so that a thread which reads it with acquire and finds
    // it true also sees the finished label map and typed pointers.
    m_Active.store(true, std::memory_order_release);
}

void MemoryManager::ThreadInitialize(size_t stackSize)
{
    bool mainThread = CurrentThreadIsMainThread();
    // Set-up belongs to the main thread. A worker that arrives earlier returns below without a
    // stack and can call again later.
    if (mainThread && !m_Initialized)
        InitializeAllocators();
    // Before set-up and after teardown there is no per-thread allocator to
    // hand a stack to; label 1 is then served like every other label.
    if (!IsActive() || m_TempAllocator->IsUsable())
        return;
    if (stackSize == 0)
        stackSize = mainThread ? kMainThreadStackSize : kWorkerThreadStackSize;
    // The record comes from the manager's own heap, so this must follow the activity test above.
    // On failure the thread goes on without a stack and its temporary requests use the overflow
    // label.
    void* record = Allocate(sizeof(StackAllocator), 16, kMemManager, 0, __FILE__, __LINE__);
    if (record == nullptr)
        return;
    StackAllocator* stack = new (record) StackAllocator(stackSize, mainThread ? kMemTempJobAlloc : kMemTempOverflow, "ALLOC_TEMP_THREAD");
    m_TempAllocator->ThreadInitialize(stack);
}

// Runs on each ending thread to let the allocators drop what they hold for it; on the main thread
// it then tears the whole manager down. Nothing here waits for other threads, so they must have
// stopped allocating before the main thread calls it.
void MemoryManager::ThreadCleanup()
{
    for (int i = 0; i < m_NumAllocators; ++i)
        m_Allocators[i]->ThreadCleanup();
    if (!CurrentThreadIsMainThread() || !IsActive())
        return;
    m_TempAllocator = nullptr;
    // Cleared before any destructor runs, so that requests made during the teardown go to the
    // fallback heap and not to an allocator that is half gone.
    m_Active.store(false, std::memory_order_release);
    CacheTypedAllocators(false);
    // Reverse order destroys the temporary allocator, registered last, before the default heap its
    // stack records were allocated from. The destructors are called by hand because the objects
    // live in the arena.
    for (int i = m_NumAllocators - 1; i >= 0; --i)
        m_Allocators[i]->~BaseAllocator();
    // Keeps FindAllocatorContaining from asking destroyed allocators about blocks that are freed
    // later.
    m_NumAllocators = 0;
    for (BaseAllocator*& entry : m_LabelMap)
        entry = m_FallbackAllocator;
}

void MemoryManager::FrameMaintenance(bool cleanup)
{
    for (int i = 0; i < m_NumAllocators; ++i)
        m_Allocators[i]->FrameMaintenance(cleanup);
}

void MemoryManager::ThreadTempFrameMaintenance()
{
    // The pointer is null before set-up and after teardown, when this call does nothing.
    if (m_TempAllocator != nullptr)
        m_TempAllocator->FrameMaintenance(false);
}

bool MemoryManager::GrowThreadStack(size_t size)
{
    StackAllocator* stack = m_TempAllocator != nullptr ? m_TempAllocator->GetCurrentAllocator() : nullptr;
    if (stack == nullptr)
    {
        LogString("The calling thread has no temporary stack to grow.", 0, __FILE__, __LINE__, kLogModeError);
        return false;
    }
    return stack->ResizeBlock(size);
}

// Null means only that this route did not serve the request, not that memory ran out. It neither
// counts nor reports in that case, and the caller must go on to the full path.
[[gnu::always_inline]] inline void* MemoryManager::TryAllocateQuick(size_t size, size_t alignment, MemoryLabel label)
{
    // Alignments above 16 are turned away because the allocator's quick call takes no alignment
    // argument.
    if (alignment > 16 || (uint32_t)label >= (uint32_t)kMemLabelCount || !IsActive())
        return nullptr;
    // The request is counted only once served, so the thread's slot must be
    // at hand first.
    const int slot = ThreadSlotDetail::t_Slot;
    if ((unsigned)slot >= (unsigned)kMaxThreadSlots)
        return nullptr;
    DefaultAllocator* allocator = m_DefaultFor[label];
    if (allocator == nullptr)
        return nullptr;
    void* ptr = allocator->TryAllocateQuick(size);
    if (ptr != nullptr)
        CountOwnRequest(slot);
    return ptr;
}

// The whole path, out of line: the quick one before it then saves no
// registers for it and reaches it by a jump.
[[gnu::noinline]] static void* AllocateWithLabelFully(size_t size, size_t alignment, MemoryLabel label, int options, const char* file, int line)
{
    return GetMemoryManager().Allocate(size, alignment, label, options, file, line);
}

void* AllocateWithLabel(size_t size, size_t alignment, MemoryLabel label, int options, const char* file, int line)
{
    // The pointer is null until the manager has been created; the full path gets it through
    // GetMemoryManager.
    if (MemoryManager* manager = g_MemoryManager.load(std::memory_order_acquire))
    {
        if (void* ptr = manager->TryAllocateQuick(size, alignment, label))
            return ptr;
    }
    return AllocateWithLabelFully(size, alignment, label, options, file, line);
}

// Takes the label before the alignment, the reverse of AllocateWithLabel. It can return null after
// the report; it does not abort as operator new does.
void* NewWithLabel(size_t size, MemoryLabel label, size_t alignment, const char* file, int line)
{
    return GetMemoryManager().Allocate(size, alignment, label, kAllocateOptionNone, file, line);
}

void* ReallocateWithLabel(void* ptr, size_t size, size_t alignment, MemoryLabel label, int options, const char* file, int line)
{
    return GetMemoryManager().Reallocate(ptr, size, alignment, label, options, file, line);
}

void FreeWithLabel(void* ptr, MemoryLabel label)
{
    GetMemoryManager().DeallocateInline(ptr, label);
}

void FreeWithLabelNoThrow(void* ptr, MemoryLabel label) noexcept
{
    GetMemoryManager().DeallocateInline(ptr, label);
}

// The global operator new and delete, in every form, route through the
// manager under NewDelete. They live in this file so that every program that
// allocates through the manager links them too.
// Out of line, so that the fast path below saves no registers for it.
[[gnu::noinline]] static void* OperatorNewThroughTheManager(size_t size, size_t alignment, const char* file) noexcept
{
    return GetMemoryManager().Allocate(size, alignment, kMemNewDelete, kAllocateOptionNone, file, 0);
}

[[gnu::noinline]] static void* OperatorNewFully(size_t size, size_t alignment, const char* file) noexcept
{
    // Label 8 always maps to the new_delete allocator once the manager is
    // active; calling it directly keeps operator new close to malloc's cost.
    if (GetMemoryManager().IsActive() && size != 0 && alignment <= 16 && MemoryManager::SizeFits(size, 16))
    {
        // A null here is not final: the request goes through the manager once more, which is where
        // the failure gets reported.
        if (void* ptr = IphoneNewLabelAllocator::AllocateBlock(size))
            return ptr;
    }
    return OperatorNewThroughTheManager(size, alignment, file);
}

[[gnu::always_inline]] static inline void* OperatorNewNoThrow(size_t size, size_t alignment, const char* file) noexcept
{
    // The manager is read without making it: the quick path makes no call.
    const MemoryManager* manager = g_MemoryManager.load(std::memory_order_acquire);
    if (manager != nullptr && manager->IsActive() && alignment <= 16)
    {
        if (void* ptr = IphoneNewLabelAllocator::TryAllocateQuick(size))
            return ptr;
    }
    return OperatorNewFully(size, alignment, file);
}

static void* OperatorNew(size_t size, size_t alignment, const char* file)
{
    void* ptr = OperatorNewNoThrow(size, alignment, file);
    // A throwing-signature operator new may not answer null, and engine code
    // does not throw: after the report, there is nothing sound left to do.
    if (ptr == nullptr)
        abort();
    return ptr;
}

static void OperatorDelete(void* ptr) noexcept
{
    if (ptr == nullptr)
        return;
    MemoryManager& manager = GetMemoryManager();
    // Blocks made by operator new before set-up lie in the fallback heap and fail this test.
    // Deallocate then finds their owner.
    if (manager.IsActive() && IphoneNewLabelAllocator::OwnsBlock(ptr))
    {
        IphoneNewLabelAllocator::FreeBlock(ptr);
        return;
    }
    manager.Deallocate(ptr, kMemNewDelete);
}

void* operator new(size_t size) { return OperatorNew(size == 0 ? 4 : size, 16, "Overloaded New"); }
void* operator new[](size_t size) { return OperatorNew(size == 0 ? 4 : size, 16, "Overloaded New[]"); }
// The nothrow forms skip the abort and give null to the caller, after the same report. They pass a
// size of 0 on unchanged.
void* operator new(size_t size, const std::nothrow_t&) noexcept { return OperatorNewNoThrow(size, 16, "Overloaded New"); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return OperatorNewNoThrow(size, 16, "Overloaded New[]"); }
// An alignment above 16 fails the test in both quick routes, so such requests are served by
// Allocate.
void* operator new(size_t size, std::align_val_t alignment) { return OperatorNew(size == 0 ? 4 : size, (size_t)alignment, "Overloaded New"); }
void* operator new[](size_t size, std::align_val_t alignment) { return OperatorNew(size == 0 ? 4 : size, (size_t)alignment, "Overloaded New[]"); }
void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept { return OperatorNewNoThrow(size, (size_t)alignment, "Overloaded New"); }
void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept { return OperatorNewNoThrow(size, (size_t)alignment, "Overloaded New[]"); }

// All forms of delete share one path, so a block can come from any of the forms of new above.
// Replacing just some of them would let the library's own delete meet blocks from this manager.
void operator delete(void* ptr) noexcept { OperatorDelete(ptr); }
void operator delete[](void* ptr) noexcept { OperatorDelete(ptr); }
// The size and alignment passed to the forms below are ignored, since the owner is found from the
// pointer alone.
void operator delete(void* ptr, size_t) noexcept { OperatorDelete(ptr); }
void operator delete[](void* ptr, size_t) noexcept { OperatorDelete(ptr); }
void operator delete(void* ptr, const std::nothrow_t&) noexcept { OperatorDelete(ptr); }
void operator delete[](void* ptr, const std::nothrow_t&) noexcept { OperatorDelete(ptr); }
void operator delete(void* ptr, std::align_val_t) noexcept { OperatorDelete(ptr); }
void operator delete[](void* ptr, std::align_val_t) noexcept { OperatorDelete(ptr); }
void operator delete(void* ptr, size_t, std::align_val_t) noexcept { OperatorDelete(ptr); }
void operator delete[](void* ptr, size_t, std::align_val_t) noexcept { OperatorDelete(ptr); }
void operator delete(void* ptr, std::align_val_t, const std::nothrow_t&) noexcept { OperatorDelete(ptr); }
void operator delete[](void* ptr, std::align_val_t, const std::nothrow_t&) noexcept { OperatorDelete(ptr); }
