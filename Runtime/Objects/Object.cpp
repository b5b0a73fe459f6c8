#include "Runtime/Objects/Object.h"

#include <algorithm>
#include <atomic>
#include <climits>

#include "Platform/ScriptRuntime/GCHandle.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MainThread.h"
#include "Runtime/Core/RuntimeInitialize.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Objects/ObjectRegistryStorage.h"
#include "Runtime/Objects/PersistentManagerHooks.h"
#include "Runtime/Objects/ScriptingEngineObject.h"

namespace
{
// Sized so that sparsehash starts with 131,072 buckets before any object exists.
constexpr size_t kInstanceIDMapExpectedItems = 65535;
constexpr int32_t kEmptyInstanceID = -1;
constexpr int32_t kDeletedInstanceID = -2;

ObjectRegistryStorage* s_Storage = nullptr;
// The last run-time ID handed out; moves only under the registry lock.
int32_t s_LowestInstanceID = -10;
thread_local int s_RegistryLockDepth = 0;
bool s_DestroyImmediateForbidden = false;

void CreateStorageCallback(void*)
{
    CreateObjectRegistryStorage();
}
void DestroyStorageCallback(void*)
{
    DestroyObjectRegistryStorage();
}
RegisterRuntimeInitializeAndCleanup s_StorageRecord(CreateStorageCallback, DestroyStorageCallback);

bool IsMarkerID(int32_t instanceID)
{
    return instanceID == kEmptyInstanceID || instanceID == kDeletedInstanceID;
}

// The cache grows with the map up to 2^18 slots (4 MB); past that, IDs
// sharing a slot take turns and the others are found in the map.
constexpr size_t kFirstRuntimeIDSlots = 4096;
constexpr size_t kMaxRuntimeIDSlots = size_t(1) << 18;

inline bool HasRuntimeIDSlot(int32_t instanceID)
{
    return instanceID < 0 && (instanceID & 1) == 0;
}

inline ObjectRegistryStorage::RuntimeIDSlot& SlotOf(ObjectRegistryStorage& storage, int32_t instanceID)
{
    const uint32_t index = (0u - static_cast<uint32_t>(instanceID)) >> 1;
    return storage.runtimeIDSlots[index & (storage.runtimeIDSlots.size() - 1)];
}

// Twice the slots, filled again from the map, once the map holds more
// objects than half of them.
void GrowRuntimeIDSlots(ObjectRegistryStorage& storage)
{
    const size_t slots = storage.runtimeIDSlots.size();
    if (slots >= kMaxRuntimeIDSlots || (slots != 0 && storage.instanceIDMap->size() <= slots / 2))
        return;
    storage.runtimeIDSlots.clear();
    storage.runtimeIDSlots.resize_initialized(slots == 0 ? kFirstRuntimeIDSlots : slots * 2,
        ObjectRegistryStorage::RuntimeIDSlot{0, nullptr});
    for (const auto& entry : *storage.instanceIDMap)
        if (HasRuntimeIDSlot(entry.first))
            SlotOf(storage, entry.first) = {entry.first, entry.second};
}

// After the map took an entry: the slot shows what the map now holds under
// the ID (an insert keeps an entry already there).
void CacheRuntimeID(ObjectRegistryStorage& storage, int32_t instanceID, Object* inMap)
{
    if (!HasRuntimeIDSlot(instanceID))
        return;
    GrowRuntimeIDSlots(storage);
    SlotOf(storage, instanceID) = {instanceID, inMap};
}

void ForgetRuntimeID(ObjectRegistryStorage& storage, int32_t instanceID)
{
    if (!HasRuntimeIDSlot(instanceID) || storage.runtimeIDSlots.size() == 0)
        return;
    ObjectRegistryStorage::RuntimeIDSlot& slot = SlotOf(storage, instanceID);
    if (slot.instanceID == instanceID)
        slot = {0, nullptr};
}

// Main-thread lookups go unlocked only because every writer is the main thread.
void CheckWriterThread()
{
#if !defined(NDEBUG)
    if (!CurrentThreadIsMainThread())
        LogError("The instance-ID map is written off the main thread");
#endif
}

std::atomic<uint32_t> s_MapInsertions{0};
std::atomic<uint32_t> s_PersistentMapInsertions{0};

// The count of mapped objects a class's objects are counted in.
std::atomic<int32_t>& MappedCountOf(ObjectRegistryStorage& storage, int classID)
{
    return classID >= 0 && classID < kMaxClassCount ? storage.mappedOfClass[classID] : storage.mappedOfOtherClasses;
}

// Insertions are made under the registry lock: a load and a store count
// them, without the locked add that would stall every insert of a bulk
// integration.
void CountMapInsertions(uint32_t inserted, uint32_t persistent)
{
    s_MapInsertions.store(s_MapInsertions.load(std::memory_order_relaxed) + inserted, std::memory_order_relaxed);
    s_PersistentMapInsertions.store(
        s_PersistentMapInsertions.load(std::memory_order_relaxed) + persistent, std::memory_order_relaxed);
}

void CountMapped(ObjectRegistryStorage& storage, Object& object, int32_t change)
{
    MappedCountOf(storage, object.GetClassID()).fetch_add(change, std::memory_order_relaxed);
    if (change > 0)
        CountMapInsertions(1, object.GetInstanceID() > 0 ? 1u : 0u);
}

// An object never changes class: its class ID bits, once written from the
// virtual, are read back by every later registration instead of calling out
// again. Class 0 is abstract, so zero bits mean not yet written.
int SettleClassIDBits(Object& object)
{
    int classID = object.GetClassIDFromFlags();
    if (classID == 0)
    {
        classID = object.GetClassID();
        object.SetClassIDBits(classID);
    }
    return classID;
}

void InsertLocked(Object* object)
{
    CheckWriterThread();
    if (IsMarkerID(object->GetInstanceID()))
    {
        LogError(FormatString("Instance ID %d is reserved; the object is not registered", object->GetInstanceID()));
        return;
    }
    ObjectRegistryStorage& storage = GetObjectRegistryStorage();
    auto inserted = storage.instanceIDMap->insert(std::make_pair(object->GetInstanceID(), object));
    if (inserted.second)
        CountMapped(storage, *object, 1);
    CacheRuntimeID(storage, inserted.first->first, inserted.first->second);
}

// Counts a batch's insertions once: one add per run of objects of one class
// (a load enters many of one class in a row) and one store per counter.
class BatchCount
{
public:
    explicit BatchCount(ObjectRegistryStorage& storage) : m_Storage(storage) {}
    ~BatchCount()
    {
        Flush();
        CountMapInsertions(m_Inserted, m_Persistent);
    }
    void Inserted(int classID, int32_t instanceID)
    {
        if (classID != m_ClassID)
        {
            Flush();
            m_ClassID = classID;
        }
        ++m_Run;
        ++m_Inserted;
        m_Persistent += instanceID > 0 ? 1u : 0u;
    }

private:
    void Flush()
    {
        if (m_Run != 0)
            MappedCountOf(m_Storage, m_ClassID).fetch_add(m_Run, std::memory_order_relaxed);
        m_Run = 0;
    }
    ObjectRegistryStorage& m_Storage;
    int m_ClassID = 0;
    int32_t m_Run = 0;
    uint32_t m_Inserted = 0;
    uint32_t m_Persistent = 0;
};

Object* FindInMap(int32_t instanceID)
{
    if (s_Storage == nullptr || IsMarkerID(instanceID))
        return nullptr;
    if (HasRuntimeIDSlot(instanceID) && s_Storage->runtimeIDSlots.size() != 0)
    {
        const ObjectRegistryStorage::RuntimeIDSlot& slot = SlotOf(*s_Storage, instanceID);
        if (slot.instanceID == instanceID)
            return slot.object;
    }
    InstanceIDToObjectMap& map = *s_Storage->instanceIDMap;
    auto it = map.find(instanceID);
    return it == map.end() ? nullptr : it->second;
}

// Answers false, with a logged error, once the negative IDs are used up.
bool NextRuntimeInstanceID(int32_t& out)
{
    if (s_LowestInstanceID <= INT32_MIN + 1)
    {
        LogError("No run-time instance IDs are left; the object is not created");
        return false;
    }
    s_LowestInstanceID -= 2;
    out = s_LowestInstanceID;
    return true;
}
}

ObjectRegistryStorage::ObjectRegistryStorage()
    : registered(kMemBaseObject), matrix(kMemBaseObject), instanceIDMap(nullptr), runtimeIDSlots(kMemBaseObject)
{
    instanceIDMap = KEMRA_NEW(InstanceIDToObjectMap, kMemBaseObject)(kInstanceIDMapExpectedItems);
    instanceIDMap->set_empty_key(kEmptyInstanceID);
    instanceIDMap->set_deleted_key(kDeletedInstanceID);
}

ObjectRegistryStorage::~ObjectRegistryStorage()
{
    ForgetDerivationMatrix();
    KEMRA_DELETE(instanceIDMap, kMemBaseObject);
}

bool AnyMappedObjectOfClass(int classID)
{
    ObjectRegistryStorage* storage = FindObjectRegistryStorage();
    if (storage == nullptr)
        return false;
    return MappedCountOf(*storage, classID).load(std::memory_order_relaxed) > 0;
}

uint32_t GetObjectMapInsertionCount()
{
    return s_MapInsertions.load(std::memory_order_relaxed);
}

uint32_t GetPersistentMapInsertionCount()
{
    return s_PersistentMapInsertions.load(std::memory_order_relaxed);
}

ObjectRegistryStorage* FindObjectRegistryStorage()
{
    return s_Storage;
}

ObjectRegistryStorage& GetObjectRegistryStorage()
{
    if (s_Storage == nullptr)
        CreateObjectRegistryStorage();
    return *s_Storage;
}

Mutex& GetObjectRegistryMutex()
{
    static Mutex s_Mutex;
    return s_Mutex;
}

void CreateObjectRegistryStorage()
{
    GetObjectRegistryMutex();
    if (s_Storage == nullptr)
        s_Storage = KEMRA_NEW(ObjectRegistryStorage, kMemBaseObject)();
}

void DestroyObjectRegistryStorage()
{
    KEMRA_DELETE(s_Storage, kMemBaseObject);
    s_Storage = nullptr;
}

Object::~Object() {}

void* Object::operator new(size_t size)
{
    return NewWithLabel(size, kMemNewDelete, 16, __FILE__, __LINE__);
}

void Object::operator delete(void* pointer)
{
    FreeWithLabel(pointer, kMemNewDelete);
}

void Object::SetHideFlags(int flags)
{
    m_Flags = (m_Flags & ~(kHideFlagsMask << kHideFlagsShift)) | (((uint32_t)flags & kHideFlagsMask) << kHideFlagsShift);
}

void Object::SetClassIDBits(int classID)
{
    m_Flags = (m_Flags & ((1u << kClassIDShift) - 1)) | ((uint32_t)classID << kClassIDShift);
}

void Object::SetCachedScriptingObject(ScriptingObjectPtr object)
{
    if (object != nullptr)
    {
        m_CachedScriptingObjectHandle = covane::GCHandleNew(object);
        m_CachedScriptingObject.store(object, std::memory_order_release);
        return;
    }
    if (m_CachedScriptingObject != nullptr)
    {
        ScriptingObjectSetCachedPtr(m_CachedScriptingObject, nullptr);
        covane::GCHandleFree(m_CachedScriptingObjectHandle);
    }
    m_CachedScriptingObjectHandle = 0;
    m_CachedScriptingObject = nullptr;
}

void Object::LockRegistry()
{
    GetObjectRegistryMutex().Lock();
    ++s_RegistryLockDepth;
}

void Object::UnlockRegistry()
{
    --s_RegistryLockDepth;
    GetObjectRegistryMutex().Unlock();
}

int Object::RegistryLockDepth()
{
    return s_RegistryLockDepth;
}

void Object::RegisterInstanceIDLocked(Object* object)
{
    LockRegistry();
    InsertLocked(object);
    UnlockRegistry();
}

void Object::SetClassIDAndRegister(Object* object)
{
    SettleClassIDBits(*object);
    InsertLocked(object);
}

void Object::SetClassIDAndRegisterAll(Object* const* objects, size_t count)
{
    CheckWriterThread();
    ObjectRegistryStorage& storage = GetObjectRegistryStorage();
    InstanceIDToObjectMap& map = *storage.instanceIDMap;
    BatchCount counts(storage);
    for (size_t i = 0; i < count; ++i)
    {
        Object* object = objects[i];
        const int classID = SettleClassIDBits(*object);
        const int32_t instanceID = object->GetInstanceID();
        if (IsMarkerID(instanceID))
        {
            InsertLocked(object);
            continue;
        }
        auto inserted = map.insert(std::make_pair(instanceID, object));
        if (inserted.second)
            counts.Inserted(classID, instanceID);
        CacheRuntimeID(storage, instanceID, inserted.first->second);
    }
}

void Object::ReserveInstanceIDsLocked(size_t count)
{
    // resize(0) would shrink even without an erase.
    if (count == 0)
        return;
    CheckWriterThread();
    InstanceIDToObjectMap& map = *GetObjectRegistryStorage().instanceIDMap;
    map.resize(map.size() + count);
}

Object* Object::IDToPointer(int32_t instanceID)
{
    return FindInMap(instanceID);
}

// The main thread's lookup. A run-time object found in the map, not in its
// slot, takes the slot back: objects made after it push it out of a slot it
// shares with them, and an object looked up once is usually looked up again.
// The slot is written under the lock that readers on other threads hold; when
// the lock is busy the slot is left as it is (it is a cache only).
static Object* FindInMapOnMainThread(int32_t instanceID)
{
    Object* object = FindInMap(instanceID);
    if (object == nullptr || !HasRuntimeIDSlot(instanceID) || s_Storage->runtimeIDSlots.size() == 0)
        return object;
    ObjectRegistryStorage::RuntimeIDSlot& slot = SlotOf(*s_Storage, instanceID);
    if (slot.instanceID != instanceID && GetObjectRegistryMutex().TryLock())
    {
        slot = {instanceID, object};
        GetObjectRegistryMutex().Unlock();
    }
    return object;
}

// Off the main thread the main thread may be rehashing: read under the lock.
Object* Object::FindInMapFromAnyThread(int32_t instanceID)
{
    if (CurrentThreadIsMainThread())
        return FindInMapOnMainThread(instanceID);
    LockRegistry();
    Object* object = FindInMap(instanceID);
    UnlockRegistry();
    return object;
}

Object* Object::IDToObjectOptionalLock(int32_t instanceID, bool lock)
{
    if (!lock)
        return InstanceIDToObjectThreadSafe(instanceID, false);
    LockRegistry();
    Object* object = FindInMap(instanceID);
    UnlockRegistry();
    if (object == nullptr && instanceID != 0 && !IsMarkerID(instanceID))
        object = GetPersistentManagerHooks().findObjectBeingLoaded(instanceID);
    return object;
}

void Object::FilterOutLoadedIDs(int32_t* ids, size_t count)
{
    // A loader filters a whole file's IDs: the storage is found once, and the
    // map alone answers (the run-time slots only cache entries it holds).
    if (s_Storage == nullptr)
        return;
    const InstanceIDToObjectMap& map = *s_Storage->instanceIDMap;
    for (size_t i = 0; i < count; ++i)
    {
        if (!IsMarkerID(ids[i]) && map.find(ids[i]) != map.end())
            ids[i] = 0;
    }
}

namespace
{
// Whether the map holds an object of `classID` or of a class derived from
// it, from the per-class counts: a search that would find nothing (a
// manager's clean-up looking for the sources and clips it must let go of,
// say) answers without walking every loaded object. Classes past the table
// derive from nothing, so their objects are never found.
bool AnyMappedObjectDerivedFrom(const ObjectRegistryStorage& storage, int classID)
{
    if ((unsigned)classID >= (unsigned)kMaxClassCount)
        return false;
    for (int mappedClass = 0; mappedClass < kMaxClassCount; ++mappedClass)
        if (storage.mappedOfClass[mappedClass].load(std::memory_order_relaxed) > 0 &&
            IsDerivedFrom(mappedClass, classID))
            return true;
    return false;
}
}

void Object::FindInstanceIDsOfClass(int classID, InstanceIDArray& out, bool sort)
{
    if (s_Storage == nullptr || !AnyMappedObjectDerivedFrom(*s_Storage, classID))
        return;
    size_t first = out.size();
    for (const auto& entry : *s_Storage->instanceIDMap)
    {
        if (entry.second != nullptr && entry.second->IsDerivedFromClassID(classID))
            out.push_back(entry.first);
    }
    if (sort)
        std::sort(out.begin() + (ptrdiff_t)first, out.end());
}

void Object::FindObjectsOfClass(int classID, ObjectArray& out, bool sort)
{
    if (s_Storage == nullptr || !AnyMappedObjectDerivedFrom(*s_Storage, classID))
        return;
    size_t first = out.size();
    for (const auto& entry : *s_Storage->instanceIDMap)
    {
        if (entry.second != nullptr && entry.second->IsDerivedFromClassID(classID))
            out.push_back(entry.second);
    }
    if (sort)
    {
        std::sort(out.begin() + (ptrdiff_t)first, out.end(),
            [](const Object* a, const Object* b) { return a->GetInstanceID() < b->GetInstanceID(); });
    }
}

size_t Object::GetLoadedObjectCount()
{
    return s_Storage == nullptr ? 0 : s_Storage->instanceIDMap->size();
}

size_t Object::GetInstanceIDMapBucketCount()
{
    return s_Storage == nullptr ? 0 : s_Storage->instanceIDMap->bucket_count();
}

void Object::CleanupObject(Object* object)
{
    g_ObjectDestructionCount.fetch_add(1, std::memory_order_relaxed);
    // Listeners hear event 2 while the object is still reachable by ID.
    if (object->m_EventIndex != nullptr)
        object->SendWillBeDestroyedEvent();
    CheckWriterThread();
    ObjectRegistryStorage& storage = GetObjectRegistryStorage();
    if (storage.instanceIDMap->erase(object->m_InstanceID) != 0)
        CountMapped(storage, *object, -1);
    ForgetRuntimeID(storage, object->m_InstanceID);
    object->MainThreadCleanup();
    object->m_InstanceID = 0;
    if (object->m_CachedScriptingObject != nullptr)
    {
        ScriptingObjectSetInstanceID(object->m_CachedScriptingObject, 0);
        object->SetCachedScriptingObject(nullptr);
    }
}

void Object::DestroyAndFree(Object* object)
{
    if (object == nullptr)
        return;
    CleanupObject(object);
    DestroyMemory(object);
}

void Object::DestroyMemory(Object* object)
{
    if (object == nullptr)
        return;
    MemoryLabel label = object->GetMemoryLabel();
    object->~Object();
    FreeWithLabel(object, label);
}

Object* AllocateInstanceID(Object* object)
{
    Object::LockRegistry();
    int32_t instanceID = 0;
    bool ok = NextRuntimeInstanceID(instanceID);
    if (ok)
    {
        object->SetInstanceID(instanceID);
        Object::SetClassIDAndRegister(object);
    }
    Object::UnlockRegistry();
    return ok ? object : nullptr;
}

int32_t AllocateInstanceIDNoLock()
{
    int32_t instanceID = 0;
    return NextRuntimeInstanceID(instanceID) ? instanceID : 0;
}

void SkipReservedNegativeInstanceIDs()
{
    if (s_LowestInstanceID >= -9999)
        s_LowestInstanceID = -10000;
}

int32_t GetRuntimeInstanceIDCounter()
{
    return s_LowestInstanceID;
}

void SetRuntimeInstanceIDCounter(int32_t counter)
{
    s_LowestInstanceID = counter;
}

namespace
{
// The class a create may build, found with one load: null for a class that is
// unknown, abstract or without a factory.
const ClassRTTI* FindCreatableClass(int classID)
{
    if (s_Storage == nullptr || (unsigned)classID >= (unsigned)kMaxClassCount)
        return nullptr;
    const ClassRTTI* rtti = s_Storage->byClassID[classID];
    if (rtti == nullptr || rtti->factory == nullptr || rtti->isAbstract)
        return nullptr;
    return rtti;
}

// The refusals and the run-time ID case are out of line: the create of a
// file's object under its given ID then saves no registers for them.
[[gnu::noinline, gnu::cold]] Object* RefuseReservedID(int classID, int32_t instanceID)
{
    LogError(FormatString("Instance ID %d is reserved; the object of class %d is not created", instanceID, classID));
    return nullptr;
}

[[gnu::noinline]] Object* CreateUnderRuntimeID(const ClassRTTI& rtti, MemoryLabel label, ObjectCreationMode mode)
{
    if (s_LowestInstanceID <= INT32_MIN + 1)
    {
        LogError("No run-time instance IDs are left; the object is not created");
        return nullptr;
    }
    Object* object = rtti.factory(label, mode);
    if (object == nullptr)
        return nullptr;
    if (mode == kCreateObjectDefaultNoLock)
    {
        object->SetInstanceID(AllocateInstanceIDNoLock());
        Object::SetClassIDAndRegister(object);
        return object;
    }
    return AllocateInstanceID(object);
}
}

Object* CreateObjectFromClassID(int classID, int32_t instanceID, MemoryLabel label, ObjectCreationMode mode)
{
    const ClassRTTI* rtti = FindCreatableClass(classID);
    if (rtti == nullptr)
        return nullptr;
    // The map's own markers would corrupt it; refuse before anything is built.
    if (IsMarkerID(instanceID)) [[unlikely]]
        return RefuseReservedID(classID, instanceID);
    if (instanceID == 0)
        return CreateUnderRuntimeID(*rtti, label, mode);
    Object* object = rtti->factory(label, mode);
    if (object == nullptr)
        return nullptr;
    object->SetInstanceID(instanceID);
    SettleClassIDBits(*object);
    if (mode == kCreateObjectDefault)
        Object::RegisterInstanceIDLocked(object);
    else if (mode == kCreateObjectDefaultNoLock)
        InsertLocked(object);
    return object;
}

void DeleteObject(Object* object)
{
    if (object == nullptr)
        return;
    if (object->IsPersistent())
        GetPersistentManagerHooks().makeObjectUnpersistent(object->GetInstanceID(), 1);
    Object::LockRegistry();
    Object::DestroyAndFree(object);
    Object::UnlockRegistry();
}

void UnloadPersistentObject(int32_t instanceID)
{
    GetPersistentManagerHooks().makeObjectUnpersistent(instanceID, 0);
    Object* object = FindInMap(instanceID);
    if (object == nullptr)
        return;
    Object::LockRegistry();
    Object::DestroyAndFree(object);
    Object::UnlockRegistry();
}

bool IsObjectAvailable(int32_t instanceID)
{
    if (Object::FindInMapFromAnyThread(instanceID) != nullptr)
        return true;
    if (instanceID == 0 || IsMarkerID(instanceID))
        return false;
    return GetPersistentManagerHooks().isObjectAvailable(instanceID);
}

Object* LoadObjectByInstanceID(int32_t instanceID)
{
    if (instanceID <= 0)
        return nullptr;
    return GetPersistentManagerHooks().loadObject(instanceID);
}

Object* DereferenceInstanceID(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    // Most dereferences are the main thread's, of a run-time object sitting in
    // its slot: answered here without the general look-up's calls.
    if (HasRuntimeIDSlot(instanceID) && !IsMarkerID(instanceID) && s_Storage != nullptr &&
        s_Storage->runtimeIDSlots.size() != 0 && CurrentThreadIsMainThread())
    {
        const ObjectRegistryStorage::RuntimeIDSlot& slot = SlotOf(*s_Storage, instanceID);
        if (slot.instanceID == instanceID)
            return slot.object;
    }
    Object* object = Object::FindInMapFromAnyThread(instanceID);
    if (object != nullptr)
        return object;
    // A negative ID not in the map is a run-time object that is gone.
    return instanceID > 0 ? GetPersistentManagerHooks().loadObject(instanceID) : nullptr;
}

Object* InstanceIDToObjectThreadSafe(int32_t instanceID, bool threaded)
{
    if (!threaded)
        return DereferenceInstanceID(instanceID);
    if (instanceID == 0 || IsMarkerID(instanceID))
        return nullptr;
    return GetPersistentManagerHooks().readObjectThreaded(instanceID);
}

void SetDestroyImmediateForbidden(bool forbidden)
{
    s_DestroyImmediateForbidden = forbidden;
}

bool IsDestroyImmediateForbidden()
{
    return s_DestroyImmediateForbidden;
}

std::atomic<uint32_t> g_ObjectDestructionCount{0};
std::atomic<uint32_t> g_ActivationInputChanges{0};
