#include "Runtime/Objects/AwakeFromLoadQueue.h"

#include <algorithm>

#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ScriptingSeam.h"

// Every activation makes a queue: the buckets get their label as they are
// made, not after a first construction with the default one.
AwakeFromLoadQueue::AwakeFromLoadQueue(MemoryLabel label)
    : m_Buckets{dynamic_array<Item>(label), dynamic_array<Item>(label), dynamic_array<Item>(label),
          dynamic_array<Item>(label), dynamic_array<Item>(label), dynamic_array<Item>(label),
          dynamic_array<Item>(label), dynamic_array<Item>(label), dynamic_array<Item>(label),
          dynamic_array<Item>(label)}
{
    static_assert(kBucketCount == 10, "one initializer per bucket");
}

int AwakeFromLoadQueue::GetBucket(int classID)
{
    // The bare numbers are the IDs of classes this system does not register,
    // kept so stored data behaves as written.
    if (classID == kAnimatorClassID)
        return 8;
    if (classID == kMonoBehaviourClassID)
        return 9;
    if (classID == 156)
        return 1;
    if (classID == 50 || classID == kRigidbodyClassID)
        return 5;
    if (IsDerivedFrom(classID, 53))
        return 6;
    if (classID == kGameObjectClassID)
        return 7;
    if (classID == 223)
        return 3;
    if (classID == kRectTransformClassID)
        return 4;
    if (IsDerivedFrom(classID, kComponentClassID))
        return 7;
    if (IsDerivedFrom(classID, kGameManagerClassID))
        return 0;
    return 2;
}

size_t AwakeFromLoadQueue::QueuedCount() const
{
    size_t count = 0;
    for (const dynamic_array<Item>& bucket : m_Buckets)
        count += bucket.size();
    return count;
}

void AwakeFromLoadQueue::Reserve(size_t count)
{
    m_ReservedUpTo = QueuedCount() + count;
    // Managers come a few at a time; bucket 0 is left to grow.
    for (int i = 1; i < kBucketCount; ++i)
        if (m_Buckets[i].capacity() != 0)
            m_Buckets[i].reserve(m_Buckets[i].size() + count);
}

// A bucket's first item makes room for what Reserve announced is still to
// come, else for a few: an activated prefab adds several transforms in a row,
// which would otherwise grow it 1, 2, 4. The few come from the queue's own
// items while they last; a bucket outgrowing them copies out to its label's
// allocator.
void AwakeFromLoadQueue::MakeFirstRoom(int bucketIndex)
{
    dynamic_array<Item>& bucket = m_Buckets[bucketIndex];
    size_t toCome = 0;
    if (bucketIndex != 0 && m_ReservedUpTo > kFirstBucketCapacity)
    {
        const size_t queued = QueuedCount();
        toCome = m_ReservedUpTo > queued ? m_ReservedUpTo - queued : 0;
    }
    if (toCome > kFirstBucketCapacity)
        bucket.reserve(toCome);
    else if (m_InlineItemsUsed + kFirstBucketCapacity <= kInlineItems)
    {
        Item* first = m_InlineItems + m_InlineItemsUsed;
        m_InlineItemsUsed += kFirstBucketCapacity;
        bucket.assign_external(first, first + kFirstBucketCapacity);
        bucket.clear();
    }
    else
        bucket.reserve(kFirstBucketCapacity);
}

void AwakeFromLoadQueue::AddToBucket(Object& object, int32_t instanceID, int32_t classID)
{
    if (classID != m_LastClassID)
    {
        m_LastClassID = classID;
        m_LastBucket = GetBucket(classID);
    }
    dynamic_array<Item>& bucket = m_Buckets[m_LastBucket];
    if (bucket.capacity() == 0)
        MakeFirstRoom(m_LastBucket);
    bucket.push_back(Item{&object, instanceID, classID, 0});
}

void AwakeFromLoadQueue::SortByInstanceID(dynamic_array<Item>& bucket)
{
    Item* first = bucket.begin();
    Item* last = bucket.end();
    Item* descent = std::is_sorted_until(first, last, CompareByInstanceID);
    if (descent == last)
        return;
    // Instance IDs are unique, so the order is the same whichever way it is reached.
    if (std::is_sorted(descent, last, CompareByInstanceID) && CompareByInstanceID(*(last - 1), *first))
    {
        std::rotate(first, descent, last);
        return;
    }
    std::sort(first, last, CompareByInstanceID);
}

void AwakeFromLoadQueue::RegisterObjects()
{
    const size_t count = QueuedCount();
    // The objects in bucket order, as one batch for the registry.
    dynamic_array<Object*> objects(kMemTempAlloc);
    objects.resize_uninitialized(count);
    size_t at = 0;
    for (const dynamic_array<Item>& bucket : m_Buckets)
        for (const Item& item : bucket)
            objects[at++] = item.object;
    Object::LockRegistry();
    Object::ReserveInstanceIDsLocked(count);
    Object::SetClassIDAndRegisterAll(objects.data(), count);
    m_AllRegistered = true;
    m_RegisteredAt = GetObjectDestructionCount();
    Object::UnlockRegistry();
}

void AwakeFromLoadQueue::AwakeFromLoadSimple()
{
    for (dynamic_array<Item>& bucket : m_Buckets)
    {
        SortByInstanceID(bucket);
        for (size_t i = 0; i < bucket.size(); ++i)
        {
            // Objects leave the map only by destruction: while none began
            // since they were registered, each is still its ID's object.
            Object* object = m_AllRegistered && GetObjectDestructionCount() == m_RegisteredAt
                ? bucket[i].object
                : Object::IDToPointer(bucket[i].instanceID);
            if (object != nullptr)
                object->AwakeFromLoad(kDidLoadFromDisk);
        }
    }
}

void AwakeFromLoadQueue::AwakeFromLoad(AwakeFromLoadMode mode, bool checkConsistency)
{
    for (int b = 0; b < kBucketCount; ++b)
    {
        dynamic_array<Item>& bucket = m_Buckets[b];
        // A single script needs no order, nor the look-ups that find it.
        if (b == 9 && bucket.size() > 1)
        {
            // One lookup per item, not one per comparison.
            for (Item& item : bucket)
                item.executionOrder = GetScriptExecutionOrder(item.instanceID);
            std::sort(bucket.begin(), bucket.end(), CompareByExecutionOrder);
        }
        if (checkConsistency)
            for (size_t i = 0; i < bucket.size(); ++i)
                if (Object* object = Object::IDToPointer(bucket[i].instanceID))
                    object->CheckConsistency();
        for (size_t i = 0; i < bucket.size(); ++i)
            if (Object* object = Object::IDToPointer(bucket[i].instanceID))
                object->AwakeFromLoad(mode);
    }
}

void AwakeFromLoadQueue::Clear()
{
    for (dynamic_array<Item>& bucket : m_Buckets)
        bucket.clear_dealloc();
    m_InlineItemsUsed = 0;
    m_ReservedUpTo = 0;
    m_AllRegistered = false;
}

bool AwakeFromLoadQueue::CompareByInstanceID(const Item& a, const Item& b)
{
    return a.instanceID < b.instanceID;
}

bool AwakeFromLoadQueue::CompareByExecutionOrder(const Item& a, const Item& b)
{
    if (a.executionOrder != b.executionOrder)
        return a.executionOrder < b.executionOrder;
    return a.instanceID > b.instanceID;
}

int AwakeFromLoadQueue::GetScriptExecutionOrder(int32_t instanceID)
{
    Object* object = Object::IDToPointer(instanceID);
    if (object == nullptr || !object->IsDerivedFromClassID(kMonoBehaviourClassID))
        return 0;
    return GetScriptingSeam().GetScriptExecutionOrder(*object);
}
