#pragma once

#include <cstdint>

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Serialize/BlockQueue.h"
#include "Runtime/Serialize/PreloadManager.h"

class Object;

// Reads a list of objects on the loading thread and integrates them on the
// main thread in time slices. Read objects wait in the persistent manager's
// loading table; their instance IDs travel to the main thread through two
// queues: objects ready to integrate, and textures whose data upload must
// pass its fence first.
//
// Thread safety: the ID list and the producing ends of the queues belong to
// the loading thread during Perform, the consuming ends to the main thread
// after it; the queues are lock-free between the two.
class LoadOperation : public PreloadManagerOperation
{
public:
    static constexpr size_t kObjectQueueBlockSize = 4096;
    static constexpr size_t kFenceQueueBlockSize = 12288;
    // {upload fence: 64 bits, instance ID: 32 bits}, packed.
    static constexpr size_t kFenceItemSize = 12;

    LoadOperation();
    ~LoadOperation() override;

    // The objects to load; filled by the creator before the operation is queued.
    dynamic_array<int32_t>& GetInstanceIDs() { return m_InstanceIDs; }

    void Perform() override;
    bool IntegrateTimeSliced(int32_t budgetMilliseconds) override;
    // Frees both queues' blocks.
    void IntegrateMainThread() override;

    // Reading, per object: a texture still waiting for its upload goes to the
    // fence queue, other textures, meshes and animation clips to the object
    // queue; the push's result, false for every other class.
    static bool OnObjectLoaded(Object& object, LoadOperation& operation);
    // Main thread: integrates queued objects until `budgetMilliseconds` have
    // passed; true once both queues are empty. Returns false, with the item
    // kept for the next call, when the loading lock is busy or a fence has
    // not passed.
    bool IntegrateLoadedObjects(int32_t budgetMilliseconds);

    // Loading thread: queues an object for integration.
    bool PushObjectToIntegrate(int32_t instanceID);

    const BlockQueue& GetObjectQueue() const { return m_ObjectQueue; }
    const BlockQueue& GetFenceQueue() const { return m_FenceQueue; }

protected:
    // The persistent manager's callback form of OnObjectLoaded.
    static void ObjectLoadedCallback(Object* object, void* operation);
    static void IncrementSubstanceLoads();

private:
    dynamic_array<int32_t> m_InstanceIDs;
    BlockQueue m_ObjectQueue;
    BlockQueue m_FenceQueue;
};
