/*
 * Reads a list of objects on the loading thread and hands them to the main thread in slices. While
 * Perform reads, a callback sorts the instance IDs of textures, meshes, clips and objects with a
 * pending upload into two queues. The main thread then drains the object queue first and the fence
 * queue with the time left, and the final step frees both queues.
 */
#include "Runtime/Serialize/LoadOperation.h"

#include <chrono>
#include <cstring>

#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Serialize/LoadOperationHooks.h"
#include "Runtime/Serialize/PersistentManager.h"

namespace
{
bool GoesToObjectQueue(const Object& object)
{
    return object.IsDerivedFromClassID(kTextureClassID) || object.IsDerivedFromClassID(kMeshClassID) ||
           object.IsDerivedFromClassID(kAnimationClipClassID);
}

// Uses the steady clock, so a change of the system time cannot stretch or cut a slice. A budget of
// 0 leaves no time at all, and nothing is integrated.
class SliceClock
{
public:
    explicit SliceClock(int32_t budgetMilliseconds)
        : m_Start(std::chrono::steady_clock::now()), m_Budget(std::chrono::milliseconds(budgetMilliseconds))
    {
    }
    bool TimeLeft() const { return std::chrono::steady_clock::now() - m_Start < m_Budget; }

private:
    std::chrono::steady_clock::time_point m_Start;
    std::chrono::steady_clock::duration m_Budget;
};
}

// The object queue's 4096-byte block holds 1024 IDs of 4 bytes. The fence queue's 12288 bytes are
// rounded up to 16384, which holds 1365 items of 12 bytes and leaves 4 bytes to skip.
LoadOperation::LoadOperation()
    : m_InstanceIDs(kMemThread)
    , m_ObjectQueue(kObjectQueueBlockSize, kMemSerialization)
    , m_FenceQueue(kFenceQueueBlockSize, kMemSerialization)
{
}

LoadOperation::~LoadOperation()
{
}

void LoadOperation::IncrementSubstanceLoads()
{
    IncrementSubstanceLoadsInFlight();
}

void LoadOperation::ObjectLoadedCallback(Object* object, void* operation)
{
    if (object != nullptr)
        OnObjectLoaded(*object, *static_cast<LoadOperation*>(operation));
}

bool LoadOperation::OnObjectLoaded(Object& object, LoadOperation& operation)
{
    const uint64_t fence = GetLoadedObjectUploadFence(object);
    // Asked before the class is looked at, so an object of any class with a pending upload goes to
    // the fence queue.
    if (fence != 0)
    {
        const int32_t instanceID = object.GetInstanceID();
        unsigned char item[kFenceItemSize];
        // The fence takes bytes 0 to 7 and the ID bytes 8 to 11; IntegrateLoadedObjects unpacks
        // with the same offsets.
        std::memcpy(item, &fence, sizeof(fence));
        std::memcpy(item + sizeof(fence), &instanceID, sizeof(instanceID));
        return operation.m_FenceQueue.Push(item, kFenceItemSize);
    }
    if (GoesToObjectQueue(object))
        return operation.PushObjectToIntegrate(object.GetInstanceID());
    return false;
}

bool LoadOperation::PushObjectToIntegrate(int32_t instanceID)
{
    return m_ObjectQueue.Push(&instanceID, sizeof(instanceID));
}

void LoadOperation::Perform()
{
    IncrementSubstanceLoads();
    LoadProgress::CallbackEntry callback = {&ObjectLoadedCallback, this};
    LoadProgress progress;
    progress.progress = &GetProgressStorage();
    progress.weight = 0.9f;
    progress.total = (float)m_InstanceIDs.size();
    progress.callbacks = &callback;
    progress.capacity = progress.count = 1;
    PersistentManager& manager = GetPersistentManager();
    manager.LoadObjectsThreaded(m_InstanceIDs.data(), m_InstanceIDs.size(), progress);
    manager.CopyLoadedObjectsToOperation(*this);
    m_InstanceIDs.clear_dealloc();
    SetProgress(1.0f);
}

bool LoadOperation::IntegrateLoadedObjects(int32_t budgetMilliseconds)
{
    if (m_ObjectQueue.IsEmpty() && m_FenceQueue.IsEmpty())
        return true;
    PersistentManager& manager = GetPersistentManager();
    const SliceClock clock(budgetMilliseconds);
    // Each item is only looked at until the lock is ours: a busy lock leaves
    // it queued, so the next slice resumes with it.
    int32_t instanceID = 0;
    // Time is checked before an item and not during it, so the last item of a slice may run past
    // the budget.
    while (clock.TimeLeft() && m_ObjectQueue.Peek(&instanceID, sizeof(instanceID)))
    {
        if (!manager.TryLockLoading())
            return false;
        // This thread is the only consumer, so the pop removes the very item that was peeked.
        m_ObjectQueue.Pop(&instanceID, sizeof(instanceID));
        manager.TakeLoadedObject(instanceID);
    }
    unsigned char item[kFenceItemSize];
    while (clock.TimeLeft() && m_FenceQueue.Peek(item, kFenceItemSize))
    {
        uint64_t fence = 0;
        std::memcpy(&fence, item, sizeof(fence));
        std::memcpy(&instanceID, item + sizeof(fence), sizeof(instanceID));
        // The fence is tested first, so the lock is not taken for an item that must still wait.
        // Only the front item is tested: those behind it wait too, even if their own fences have
        // passed.
        if (!IsUploadFencePassed(fence) || !manager.TryLockLoading())
            return false;
        m_FenceQueue.Pop(item, kFenceItemSize);
        manager.TakeLoadedObject(instanceID);
    }
    // The loops also end when time runs out, so the queues are asked again.
    return m_ObjectQueue.IsEmpty() && m_FenceQueue.IsEmpty();
}

bool LoadOperation::IntegrateTimeSliced(int32_t budgetMilliseconds)
{
    if (!IntegrateLoadedObjects(budgetMilliseconds))
        return false;
    // Empty queues are not enough: the load also waits until no substance is being generated.
    return !IsSubstanceSystemBusy();
}

void LoadOperation::IntegrateMainThread()
{
    // Whatever is still queued is dropped, so this must follow an IntegrateLoadedObjects that
    // returned true.
    m_ObjectQueue.FreeBlocks();
    m_FenceQueue.FreeBlocks();
}
