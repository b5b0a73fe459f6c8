#pragma once

#include <cstddef>
#include <cstdint>
#include <set>

#include "Runtime/Objects/GameManager.h"

class MemoryPool;

// Runs with the object the call belongs to and the call's user data.
typedef void DelayedCallback(Object* object, void* userData);
// Releases a call's user data once the call leaves the queue (not after a
// repeating run).
typedef void CleanupUserData(void* userData);
// Answers true when the call holding `callUserData` is the one asked for.
typedef bool ShouldCancelCall(void* callUserData, void* cancelUserData);

// One queued call.
struct DelayedCall
{
    double time;
    int32_t frame;
    float repeatRate;
    bool repeat;
    void* userData;
    DelayedCallback* call;
    CleanupUserData* cleanup;
    int32_t object;
    int32_t mode;
    int32_t timeStamp;
};

// The memory pool the queue's nodes come from: "mempoolalloc", one node per
// block, 32768-byte bubbles, label PoolAlloc. Created on the first call (with
// the block size of the node asking for it) and registered with the pool
// registry. Null before the first queued call.
MemoryPool* GetDelayedCallPool();

// A block of the delayed-call pool (created on the first call with `size` as
// its block size); a request that does not fit a block comes from the heap.
void* AllocateDelayedCallNode(size_t size, size_t alignment);
void FreeDelayedCallNode(void* pointer, size_t size);

// Hands the queue's nodes out of the delayed-call pool.
template<class T>
class DelayedCallAllocator
{
public:
    typedef T value_type;
    DelayedCallAllocator() noexcept = default;
    template<class U>
    DelayedCallAllocator(const DelayedCallAllocator<U>&) noexcept {}

    T* allocate(size_t count) { return static_cast<T*>(AllocateDelayedCallNode(sizeof(T) * count, alignof(T))); }
    void deallocate(T* pointer, size_t count) noexcept { FreeDelayedCallNode(pointer, sizeof(T) * count); }

    template<class U>
    bool operator==(const DelayedCallAllocator<U>&) const noexcept { return true; }
    template<class U>
    bool operator!=(const DelayedCallAllocator<U>&) const noexcept { return false; }
};

// Runs native callbacks later on behalf of objects: delayed destruction,
// coroutine waits, repeated invocations. A call whose object no longer exists
// is dropped (its clean-up still runs). Passes run the calls whose mode shares
// a bit with the pass's mask.
//
// Thread safety: main thread only, no locks. Callbacks may queue, cancel and
// clear re-entrantly; calls queued during a pass wait at least for the next.
class DelayedCallManager : public GlobalGameManager
{
public:
    static constexpr int kClassID = 98;
    static constexpr bool kIsAbstract = false;
    typedef GlobalGameManager Super;
    static const char* GetClassStringStatic() { return "DelayedCallManager"; }

    enum ModeBits : int32_t
    {
        kRunFixedFrameRate = 0x1,
        kRunDynamicFrameRate = 0x2,
        kRunStartupFrame = 0x4,
        kWaitForNextFrame = 0x8,
        kAfterLoadingCompleted = 0x10,
        kEndOfFrame = 0x20,
        kRunOnClearAll = 0x40,
    };

    struct CompareByTime
    {
        bool operator()(const DelayedCall& a, const DelayedCall& b) const { return a.time < b.time; }
    };
    typedef std::multiset<DelayedCall, CompareByTime, DelayedCallAllocator<DelayedCall>> Container;

    explicit DelayedCallManager(MemoryLabel label);
    // Frees every record without running anything.
    ~DelayedCallManager() override;
    // ClearAll, then the manager slot is cleared.
    void MainThreadCleanup() override;
    int GetClassID() const override { return kClassID; }

    // One pass over the due calls whose mode shares a bit with `mask`.
    virtual void Update(int mask);

    // Queues a call `delay` seconds from now on the clock the mode selects. A
    // due time that is not a number is stored as +infinity: such a call never
    // becomes due, and the queue stays ordered.
    const DelayedCall* CallDelayed(DelayedCallback* callback, int32_t object, float delay, void* userData,
        float repeatRate, CleanupUserData* cleanup, int mode);
    // Removes every call of `object` with `callback` (and, with a predicate,
    // those it accepts), then runs their clean-ups.
    void CancelCallDelayed(int32_t object, DelayedCallback* callback, ShouldCancelCall* shouldCancel,
        void* cancelUserData);
    void CancelCallDelayedForObject(int32_t object, DelayedCallback* callbackA, DelayedCallback* callbackB);
    bool HasDelayedCall(int32_t object, DelayedCallback* callback, ShouldCancelCall* shouldCancel,
        void* cancelUserData) const;
    // Runs the kRunOnClearAll calls whose object exists, then every clean-up,
    // and empties the queue. Safe inside a pass (the pass then stops) and from
    // its own callbacks: calls they queue are cleared in further rounds.
    void ClearAll();

    size_t GetQueuedCallCount() const { return m_CallObjects.size(); }
    int32_t GetPassCounter() const { return m_PassCounter; }

    // Rounds ClearAll gives to calls queued by its own callbacks; whatever is
    // queued after the last is freed with only its clean-up run.
    static constexpr int kMaxClearAllRounds = 8;

private:
    typedef Container::iterator iterator;

    // Erases the record, first moving the running pass past it.
    void Erase(iterator position);
    template<class Matches>
    void CancelMatching(Matches matches);

    Container m_CallObjects;
    iterator m_NextIterator;
    int32_t m_PassCounter;
};

DelayedCallManager& GetDelayedCallManager();
// Null while no manager is in its slot (before start-up, at shutdown).
DelayedCallManager* GetDelayedCallManagerPtr();
