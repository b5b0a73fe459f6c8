#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/Object.h"

// Objects that arrive together (a loaded file, a clone, a game object that
// becomes active), awakened in a fixed order that does not depend on the order
// they arrived in: managers, assets, then game objects and components by class
// bucket, script components last by their scripts' execution order.
// Borrows the objects: each is looked up again by instance ID right before
// its hook, since an earlier hook may have destroyed it.
// Thread safety: one thread; RegisterObjects takes the registry lock.
class AwakeFromLoadQueue
{
public:
    static constexpr int kBucketCount = 10;
    static constexpr size_t kFirstBucketCapacity = 8;
    // Items the queue holds in itself, handed out as the first blocks of the
    // buckets that fill first: an activated prefab's queue allocates nothing.
    static constexpr size_t kInlineItems = 4 * kFirstBucketCapacity;

    struct Item
    {
        Object* object;
        int32_t instanceID;
        int32_t classID;
        // Filled for the script bucket before it is sorted.
        int32_t executionOrder;
    };

    explicit AwakeFromLoadQueue(MemoryLabel label);
    AwakeFromLoadQueue(const AwakeFromLoadQueue&) = delete;
    AwakeFromLoadQueue& operator=(const AwakeFromLoadQueue&) = delete;

    static int GetBucket(int classID);

    // Room for `count` more items. Which buckets they go to is known only as
    // they come: a bucket of 1 to 9 takes room at its first item for every
    // item still to come, one already holding items grows at once by `count`.
    void Reserve(size_t count);
    void Add(Object& object) { Add(object, object.GetInstanceID(), object.GetClassIDFromFlags()); }
    // The same, with the object's instance ID and class ID as the caller
    // already knows them: the object itself is not read. Inline for the
    // common case of a load, an item of the last item's class into room its
    // bucket has.
    void Add(Object& object, int32_t instanceID, int32_t classID)
    {
        m_AllRegistered = false;
        if (classID == m_LastClassID)
        {
            dynamic_array<Item>& bucket = m_Buckets[m_LastBucket];
            if (bucket.size() < bucket.capacity())
            {
                bucket.push_back(Item{&object, instanceID, classID, 0});
                return;
            }
        }
        AddToBucket(object, instanceID, classID);
    }
    // Enters every queued object into the instance-ID map, under the lock.
    // Until an object is destroyed or one is added, the awakes take the
    // registered objects as they are instead of looking each up again.
    void RegisterObjects();
    // Each bucket by ascending instance ID, mode 3, no consistency check.
    void AwakeFromLoadSimple();
    // Each bucket in queue order (scripts by execution order); with
    // `checkConsistency` a bucket's checks run before its awakes.
    void AwakeFromLoad(AwakeFromLoadMode mode, bool checkConsistency);
    void Clear();

    static bool CompareByInstanceID(const Item& a, const Item& b);
    // Ascending execution order; larger instance IDs first on ties.
    static bool CompareByExecutionOrder(const Item& a, const Item& b);
    // The script's execution order for a live script component, else 0.
    // Looks in the instance-ID map only; it never loads.
    static int GetScriptExecutionOrder(int32_t instanceID);

    size_t GetItemCount(int bucket) const { return m_Buckets[bucket].size(); }
    const Item& GetItem(int bucket, size_t index) const { return m_Buckets[bucket][index]; }

private:
    // Sorts a bucket by ascending instance ID. Loads hand items over in the
    // loading table's order, ascending by ID modulo the table's size: one
    // ascending run, or two where the IDs wrap; those are put in order in
    // one pass.
    static void SortByInstanceID(dynamic_array<Item>& bucket);
    // Add past the inline case: finds the bucket and makes room in it.
    void AddToBucket(Object& object, int32_t instanceID, int32_t classID);
    void MakeFirstRoom(int bucketIndex);
    size_t QueuedCount() const;

    dynamic_array<Item> m_Buckets[kBucketCount];
    Item m_InlineItems[kInlineItems];
    size_t m_InlineItemsUsed = 0;
    // The class of the last item added and its bucket: a load adds many
    // objects of one class in a row.
    int32_t m_LastClassID = -1;
    int m_LastBucket = 0;
    // The queued count Reserve asked room up to: what a bucket's first item
    // reserves for is what is still to come.
    size_t m_ReservedUpTo = 0;
    // Every queued object was registered when the object destruction count
    // stood here; meaningful only while m_AllRegistered is up.
    bool m_AllRegistered = false;
    uint32_t m_RegisteredAt = 0;
};
