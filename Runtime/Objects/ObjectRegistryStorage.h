#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <functional>
#include <map>
#include <utility>

#include <sparsehash/dense_hash_map>

#include "Runtime/Core/Mutex.h"
#include "Runtime/Core/STLAllocator.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Object.h"

// The registry's process-wide storage, shared by the class registry and the
// instance-ID map. Internal to the object model.
struct CStringLess
{
    bool operator()(const char* a, const char* b) const { return strcmp(a, b) < 0; }
};

typedef google::dense_hash_map<int32_t, Object*, InstanceIDHashFunctor, std::equal_to<int32_t>,
    HashMapAllocator<std::pair<const int32_t, Object*>, kMemSTL>>
    InstanceIDToObjectMap;

struct ObjectRegistryStorage
{
    ObjectRegistryStorage();
    ~ObjectRegistryStorage();

    std::map<int, ClassRTTI, std::less<int>, stl_allocator<std::pair<const int, ClassRTTI>, kMemPermanent>> classes;
    std::map<const char*, int, CStringLess, stl_allocator<std::pair<const char* const, int>, kMemBaseObject>> names;
    // The entries of `classes` by class ID (null: not registered), so that
    // finding a class costs one load; map entries never move.
    ClassRTTI* byClassID[kMaxClassCount] = {};
    // Bit i: class i registered. Bit (base + derived * 327): derived is or derives from base.
    dynamic_array<uint32_t> registered;
    dynamic_array<uint32_t> matrix;
    // The map object under BaseObject, its buckets under STL.
    InstanceIDToObjectMap* instanceIDMap;
    // A direct-mapped cache in front of the map for run-time IDs: slot
    // (-ID / 2) modulo its size holds one ID and its object. Run-time IDs
    // count down by two, so the objects alive at one time mostly sit in
    // distinct slots and a dereference reads one slot where the map probes.
    // The map stays the registry (its order, size and buckets are what
    // callers see); a slot only ever holds an entry the map has, and an ID
    // whose slot holds another is looked up in the map.
    struct RuntimeIDSlot
    {
        int32_t instanceID;  // 0: empty
        Object* object;
    };
    dynamic_array<RuntimeIDSlot> runtimeIDSlots;
    // Objects in the map by their own class, and those of a class past the
    // table; counted as they enter and leave the map (loading threads enter
    // objects under the lock while the main thread reads).
    std::atomic<int32_t> mappedOfClass[kMaxClassCount] = {};
    std::atomic<int32_t> mappedOfOtherClasses{0};
};

// Whether the map holds an object whose own class is `classID` (true for a
// class past the table when it holds any such object at all).
bool AnyMappedObjectOfClass(int classID);
// Counts every object entering the map: what was answered by
// AnyMappedObjectOfClass still holds while it is unchanged and nothing was
// destroyed.
uint32_t GetObjectMapInsertionCount();
// Counts the objects entering the map under a persistent (positive) ID: a
// search of the map for persistent IDs still holds while it is unchanged,
// however many run-time objects were made meanwhile.
uint32_t GetPersistentMapInsertionCount();

// Null before CreateObjectRegistryStorage.
ObjectRegistryStorage* FindObjectRegistryStorage();
// Creates the storage when missing (a class registered before the runtime
// table ran still finds it).
ObjectRegistryStorage& GetObjectRegistryStorage();
// The registry lock: a recursive mutex that lives for the whole process.
Mutex& GetObjectRegistryMutex();
// Drops IsDerivedFrom's view of the matrix before the storage goes.
void ForgetDerivationMatrix();
