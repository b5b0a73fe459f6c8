/*
 * Keeps callbacks queued by due time and runs those that are due when Update is called with a
 * matching mode mask. Records name their target by instance ID, so a target that has gone is
 * noticed before its callback would run. Callbacks may queue, cancel or clear calls during a pass;
 * m_NextIterator, shared by Update, Erase and ClearAll, keeps the pass on a valid position.
 * Storage for queue nodes comes from a pool created on the first allocation.
 */
#include "Runtime/Objects/DelayedCallManager.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <mutex>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/MemoryPool.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/TimeSeam.h"

namespace
{
constexpr size_t kDelayedCallBubbleSize = 32768;
constexpr size_t kDelayedCallPoolAlignment = 16;

std::once_flag s_PoolOnce;
MemoryPool* s_Pool = nullptr;

MemoryPool* CreatePool(size_t blockSize)
{
    // The first caller's size fixes the block size for good; later sizes passed in are ignored.
    std::call_once(s_PoolOnce, [blockSize] {
        s_Pool = KEMRA_NEW(MemoryPool, kMemPoolAlloc)(blockSize, kDelayedCallBubbleSize, kMemPoolAlloc,
            kDelayedCallPoolAlignment, "mempoolalloc");
        RegisterMemoryPool(s_Pool);
    });
    return s_Pool;
}

// A NaN would break the queue's ordering and, at its front, stop every pass.
double SanitizeDueTime(double time)
{
    // Infinity sorts behind the finite times and is not reached by a finite clock, so such a call
    // waits until it is cancelled or cleared.
    return std::isnan(time) ? std::numeric_limits<double>::infinity() : time;
}

struct PendingCleanup
{
    CleanupUserData* cleanup;
    void* userData;
};
}

MemoryPool* GetDelayedCallPool()
{
    return s_Pool;
}

void* AllocateDelayedCallNode(size_t size, size_t alignment)
{
    MemoryPool* pool = CreatePool(size);
    if (size <= pool->GetBlockSize() && alignment <= kDelayedCallPoolAlignment)
    {
        void* block = pool->Allocate(size);
        if (block != nullptr)
            return block;
    }
    return KEMRA_MALLOC_ALIGNED(kMemPoolAlloc, size, alignment > 16 ? alignment : 16);
}

void FreeDelayedCallNode(void* pointer, size_t size)
{
    if (pointer == nullptr)
        return;
    if (s_Pool != nullptr && size <= s_Pool->GetBlockSize())
        s_Pool->Deallocate(pointer);
    else
        KEMRA_FREE(kMemPoolAlloc, pointer);
}

DelayedCallManager::DelayedCallManager(MemoryLabel label)
    : GlobalGameManager(label), m_NextIterator(m_CallObjects.end()), m_PassCounter(0)
{
}

DelayedCallManager::~DelayedCallManager()
{
}

void DelayedCallManager::MainThreadCleanup()
{
    // Clearing goes first because it runs callbacks and clean-ups, which should still find the
    // base class intact.
    ClearAll();
    GlobalGameManager::MainThreadCleanup();
}

const DelayedCall* DelayedCallManager::CallDelayed(DelayedCallback* callback, int32_t object, float delay,
    void* userData, float repeatRate, CleanupUserData* cleanup, int mode)
{
    ITimeSource& time = GetTimeSource();
    // The large start value makes the two tests below pick the smaller clock. With both modes set,
    // fixed time 10.00 and frame time 10.02, a delay of 0.5 gives 10.50.
    double baseTime = DBL_MAX;
    if (mode & kRunFixedFrameRate)
        baseTime = time.GetFixedTime();
    if ((mode & kRunDynamicFrameRate) && time.GetFrameTime() < baseTime)
        baseTime = time.GetFrameTime();
    if ((mode & (kRunFixedFrameRate | kRunDynamicFrameRate)) == 0)
        baseTime = time.GetCurTime();

    DelayedCall call;
    call.time = SanitizeDueTime(baseTime + (double)delay);
    // -1 is below any frame count, so the frame test in Update lets the call through at once.
    call.frame = (mode & kWaitForNextFrame) ? time.GetFrameCount() + 1 : -1;
    call.repeatRate = repeatRate;
    call.repeat = repeatRate != 0.0f;
    call.userData = userData;
    call.call = callback;
    call.cleanup = cleanup;
    call.object = object;
    call.mode = mode;
    // Marks the pass in which the call was queued. A call queued by a callback in pass 7 carries
    // 7, so that pass skips it even with no delay, and pass 8 may run it.
    call.timeStamp = m_PassCounter;
    // A multiset inserts after the records with an equal key.
    return &*m_CallObjects.insert(call);
}

void DelayedCallManager::Erase(iterator position)
{
    // Moves the running pass off a record that is about to vanish; otherwise Update would continue
    // from an invalid iterator.
    if (position == m_NextIterator)
        ++m_NextIterator;
    m_CallObjects.erase(position);
}

void DelayedCallManager::Update(int mask)
{
    ITimeSource& time = GetTimeSource();
    const double now = time.GetCurTime();
    const int32_t frame = time.GetFrameCount();
    const int32_t pass = ++m_PassCounter;

    iterator current = m_CallObjects.begin();
    // `!(time <= now)` also stops at a due time that does not compare.
    while (current != m_CallObjects.end() && current->time <= now)
    {
        m_NextIterator = current;
        ++m_NextIterator;

        const DelayedCall& call = *current;
        // Records that are skipped stay queued: wrong mode, queued during this pass, or waiting
        // for a later frame.
        if ((call.mode & mask) == 0 || call.timeStamp == pass || call.frame > frame)
        {
            current = m_NextIterator;
            continue;
        }

        // The record is gone before anything runs: copy what the call needs.
        DelayedCall record = call;
        Object* object = Object::IDToPointer(record.object);
        // The target is gone, so the callback is dropped, a repeating one for good, but its user
        // data is still cleaned up.
        if (object == nullptr)
        {
            Erase(current);
            if (record.cleanup != nullptr)
                record.cleanup(record.userData);
        }
        else if (record.repeat)
        {
            DelayedCall requeued = record;
            // The next time counts from the due time, not from now, so lateness does not add up:
            // due at 2.0 with rate 0.5 and run at 2.1, it is next due at 2.5.
            requeued.time = SanitizeDueTime(requeued.time + (double)requeued.repeatRate);
            if (requeued.mode & kWaitForNextFrame)
                requeued.frame = frame + 1;
            // The repeat is queued before the callback runs, so a callback can cancel its own
            // repetition. The clean-up is not called here, as the requeued record still uses the
            // user data.
            m_CallObjects.insert(requeued);
            Erase(current);
            record.call(object, record.userData);
        }
        else
        {
            Erase(current);
            record.call(object, record.userData);
            if (record.cleanup != nullptr)
                record.cleanup(record.userData);
        }
        // Read again after the callback, which may have moved it through Erase or set it to the
        // end through ClearAll.
        current = m_NextIterator;
    }
    // Outside a pass it rests at the end, which matches no record, so Erase leaves it alone.
    m_NextIterator = m_CallObjects.end();
}

template<class Matches>
void DelayedCallManager::CancelMatching(Matches matches)
{
    // Every match leaves the queue before any clean-up runs, so a clean-up that
    // queues or cancels sees a consistent queue.
    dynamic_array<PendingCleanup> cleanups(kMemTempAlloc);
    iterator current = m_CallObjects.begin();
    while (current != m_CallObjects.end())
    {
        // Erasing invalidates the iterator of the erased record, so the successor is taken first.
        iterator next = current;
        ++next;
        if (matches(*current))
        {
            if (current->cleanup != nullptr)
                cleanups.push_back(PendingCleanup{current->cleanup, current->userData});
            Erase(current);
        }
        current = next;
    }
    for (const PendingCleanup& pending : cleanups)
        pending.cleanup(pending.userData);
}

void DelayedCallManager::CancelCallDelayed(int32_t object, DelayedCallback* callback, ShouldCancelCall* shouldCancel,
    void* cancelUserData)
{
    CancelMatching([&](const DelayedCall& call) {
        // Without a shouldCancel function, every call with this object and callback matches.
        return call.object == object && call.call == callback &&
            (shouldCancel == nullptr || shouldCancel(call.userData, cancelUserData));
    });
}

void DelayedCallManager::CancelCallDelayedForObject(int32_t object, DelayedCallback* callbackA,
    DelayedCallback* callbackB)
{
    CancelMatching([&](const DelayedCall& call) {
        return call.object == object && (call.call == callbackA || call.call == callbackB);
    });
}

bool DelayedCallManager::HasDelayedCall(int32_t object, DelayedCallback* callback, ShouldCancelCall* shouldCancel,
    void* cancelUserData) const
{
    // A one-shot call has left the queue before its callback runs and does not find itself here; a
    // repeating one finds its next run.
    for (const DelayedCall& call : m_CallObjects)
    {
        if (call.object == object && call.call == callback &&
            (shouldCancel == nullptr || shouldCancel(call.userData, cancelUserData)))
            return true;
    }
    return false;
}

void DelayedCallManager::ClearAll()
{
    // The queue is detached before any callback runs: callbacks may cancel or
    // queue calls, and a pass that started this clear must find nothing more
    // to visit.
    for (int round = 0; round <= kMaxClearAllRounds && !m_CallObjects.empty(); ++round)
    {
        Container calls;
        // Calls queued by the callbacks below land in the now empty member queue and are handled
        // in the next round, up to the limit.
        calls.swap(m_CallObjects);
        m_NextIterator = m_CallObjects.end();

        if (round < kMaxClearAllRounds)
        {
            for (const DelayedCall& call : calls)
            {
                if ((call.mode & kRunOnClearAll) == 0)
                    continue;
                Object* object = Object::IDToPointer(call.object);
                if (object != nullptr)
                    call.call(object, call.userData);
            }
        }
        else
        {
            LogError(FormatString("Delayed calls kept being queued while clearing; %zu dropped without running",
                calls.size()));
        }
        // Clean-ups run after all callbacks of the round and for each detached record, whether its
        // callback ran or not, including those dropped in the last round.
        for (const DelayedCall& call : calls)
        {
            if (call.cleanup != nullptr)
                call.cleanup(call.userData);
        }
    }
    // Whatever the last clean-ups queued is freed without running.
    Container rest;
    rest.swap(m_CallObjects);
    m_NextIterator = m_CallObjects.end();
}

DelayedCallManager& GetDelayedCallManager()
{
    return *GetDelayedCallManagerPtr();
}

DelayedCallManager* GetDelayedCallManagerPtr()
{
    return static_cast<DelayedCallManager*>(GetManagerFromContext(kDelayedCallManager));
}
