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

void AwakeFromLoadQueue::Reserve(size_t count)
{
    // Managers come a few at a time; bucket 0 is left to grow.
    for (int i = 1; i < kBucketCount; ++i)
        m_Buckets[i].reserve(count);
}

void AwakeFromLoadQueue::Add(Object& object, int32_t instanceID, int32_t classID)
{
    Item item;
    item.object = &object;
    item.instanceID = instanceID;
    item.classID = classID;
    item.executionOrder = 0;
    if (item.classID != m_LastClassID)
    {
        m_LastClassID = item.classID;
        m_LastBucket = GetBucket(item.classID);
    }
    m_AllRegistered = false;
    dynamic_array<Item>& bucket = m_Buckets[m_LastBucket];
    // A bucket's first item makes room for a few: an activated prefab adds
    // several transforms in a row, which would otherwise grow it 1, 2, 4.
    // The room comes from the queue's own items while they last; a bucket
    // outgrowing it copies out to its label's allocator.
    if (bucket.capacity() == 0)
    {
        if (m_InlineItemsUsed + kFirstBucketCapacity <= kInlineItems)
        {
            Item* first = m_InlineItems + m_InlineItemsUsed;
            m_InlineItemsUsed += kFirstBucketCapacity;
            bucket.assign_external(first, first + kFirstBucketCapacity);
            bucket.clear();
        }
        else
            bucket.reserve(kFirstBucketCapacity);
    }
    bucket.push_back(item);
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
    size_t count = 0;
    for (const dynamic_array<Item>& bucket : m_Buckets)
        count += bucket.size();
    Object::LockRegistry();
    Object::ReserveInstanceIDsLocked(count);
    for (dynamic_array<Item>& bucket : m_Buckets)
        for (Item& item : bucket)
            Object::SetClassIDAndRegister(item.object);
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
