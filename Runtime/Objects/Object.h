#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "Runtime/Core/MemoryLabels.h"
#include "Runtime/Core/STLAllocator.h"
#include "Runtime/Objects/ScriptingTypes.h"
#include "Runtime/Objects/ClassRegistry.h"

// The transfer kinds, defined by the transfer framework.
class StreamedWriter;
class StreamedReader;
class PPtrRemapTransfer;
class TypeTreeGenerator;
class StreamedSwapReader;
class TypeTreeReader;

struct EventEntry;
class Object;

// The argument of every AwakeFromLoad call.
enum AwakeFromLoadMode
{
    kDefaultAwakeFromLoad = 0,
    kDidLoadFromDisk = 3,
    kInstantiateOrCreateFromCodeAwakeFromLoad = 4,
    kActivateAwakeFromLoad = 8,
};

// How CreateObjectFromClassID enters a new object into the instance-ID map.
enum ObjectCreationMode : int
{
    // Inserted under the registry lock.
    kCreateObjectDefault = 0,
    // Not inserted: the loader enters it when it integrates the object.
    kCreateObjectFromNonMainThread = 1,
    // Inserted without taking the lock: the caller holds it.
    kCreateObjectDefaultNoLock = 2,
};

// Called with (user data, object, event number) for each listener of an object.
typedef void (*ObjectEventCallback)(void* userData, void* sender, int eventNumber);

enum : int
{
    // Sent by the object model when an object is destroyed.
    kObjectEventWillBeDestroyed = 2,
};

typedef std::vector<int32_t, stl_allocator<int32_t, kMemBaseObject>> InstanceIDArray;
typedef std::vector<Object*, stl_allocator<Object*, kMemBaseObject>> ObjectArray;

// The root of every engine object: its instance ID, a packed flags word
// (memory label, hide flags, persistent bit, class ID), its event listeners and
// the script-side object bound to it. The virtual operations keep this order in
// every class; subclasses append theirs after them.
//
// Thread safety: the instance-ID map is written under the registry lock
// (LockRegistry), by the main thread only; main-thread lookups read it
// without the lock, other threads take it. Lock order: the persistent
// manager's main lock, its loading lock, then the registry lock. Code run under
// the registry lock must not take the persistent manager's locks, wait on a
// thread or dereference a positive ID.
class Object
{
public:
    static constexpr int kClassID = 0;
    static constexpr bool kIsAbstract = true;
    typedef void Super;
    static const char* GetClassStringStatic() { return "Object"; }

    // Inline: every object's making runs it, from each class's factory.
    explicit Object(MemoryLabel label)
        : m_InstanceID(0), m_Flags((uint32_t)label & kLabelMask), m_EventIndex(nullptr),
          m_CachedScriptingObjectHandle(0), m_CachedScriptingObject(nullptr)
    {
    }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // The deleting destructor releases with NewDelete, as operator new took it.
    static void* operator new(size_t size);
    static void* operator new(size_t size, void* where) { (void)size; return where; }
    static void operator delete(void* pointer);
    static void operator delete(void*, void*) {}

    virtual ~Object();
    // Once, after the object left the instance-ID map and before its ID is zeroed.
    virtual void MainThreadCleanup() {}
    virtual void AwakeFromLoad(AwakeFromLoadMode mode) { (void)mode; }
    virtual void AwakeFromLoadThreaded() {}
    virtual void CheckConsistency() {}
    virtual void Reset() {}
    virtual void SecondResetHook() {}
    virtual const char* GetName() const { return ""; }
    virtual void SetName(const char* name) { (void)name; }
    virtual int GetClassFlag() const { return 0; }
    virtual void SetHideFlags(int flags);
    virtual int GetRuntimeMemorySize() const { return 0; }
    virtual int GetClassID() const { return kClassID; }
    // Non-null binds the script object under a new GC handle; null unbinds.
    virtual void SetCachedScriptingObject(ScriptingObjectPtr object);
    virtual int IsScriptObject() const { return 0; }
    virtual void VirtualRedirectTransfer(StreamedWriter& transfer) { (void)transfer; }
    virtual void VirtualRedirectTransfer(StreamedReader& transfer) { (void)transfer; }
    virtual void VirtualRedirectTransfer(PPtrRemapTransfer& transfer) { (void)transfer; }
    virtual void VirtualRedirectTransfer(TypeTreeGenerator& transfer) { (void)transfer; }
    virtual void VirtualRedirectTransfer(StreamedSwapReader& transfer) { (void)transfer; }
    virtual void VirtualRedirectTransfer(TypeTreeReader& transfer) { (void)transfer; }
    virtual void EmptyHook() {}

    // The root of every class's transfer template: Object stores nothing of its
    // own. Subclasses call Super::Transfer(transfer) first.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { (void)transfer; }

    int32_t GetInstanceID() const { return m_InstanceID; }
    // Only the registry and the persistent manager set IDs.
    void SetInstanceID(int32_t instanceID) { m_InstanceID = instanceID; }
    MemoryLabel GetMemoryLabel() const { return (MemoryLabel)(m_Flags & kLabelMask); }
    int GetHideFlags() const { return (int)((m_Flags >> kHideFlagsShift) & kHideFlagsMask); }
    bool IsPersistent() const { return (m_Flags & kPersistentBit) != 0; }
    void SetIsPersistent(int persistent);
    // The class ID written at registration; no virtual call.
    int GetClassIDFromFlags() const { return (int)(m_Flags >> kClassIDShift); }
    void SetClassIDBits(int classID);
    bool IsDerivedFromClassID(int classID) const { return IsDerivedFrom(GetClassIDFromFlags(), classID); }
    const char* GetClassName() const;

    EventEntry* GetEventList() const { return m_EventIndex; }
    void SetEventList(EventEntry* head) { m_EventIndex = head; }
    ScriptingGCHandle GetCachedScriptingObjectHandle() const { return m_CachedScriptingObjectHandle; }
    // Read without the registry lock by the binding's fast path: the store
    // that publishes the object (after its handle) is a release.
    ScriptingObjectPtr GetCachedScriptingObject() const { return m_CachedScriptingObject.load(std::memory_order_acquire); }

    // Class names; lookups of anything unknown answer "" or -1.
    static const char* ClassIDToName(int classID);
    static int StringToClassID(const char* name) { return CStringToClassID(name); }
    static int CStringToClassID(const char* name);
    static int GetSuperClassID(int classID);
    // Appends, ascending, `baseClassID` and every class derived from it.
    static void FindAllDerivedClasses(int baseClassID, std::vector<int>& out, bool onlyNonAbstract);

    // The registry lock (recursive). RegistryLockDepth is the calling
    // thread's nesting, for assertions.
    static void LockRegistry();
    static void UnlockRegistry();
    static int RegistryLockDepth();

    // Map writes. RegisterInstanceIDLocked takes the lock; the others need it held.
    static void RegisterInstanceIDLocked(Object* object);
    static void SetClassIDAndRegister(Object* object);
    // SetClassIDAndRegister of `count` objects in a row, with the same result;
    // the map's growth is settled once for the batch and the registry's counts
    // are bumped once per run of one class, not once per object.
    static void SetClassIDAndRegisterAll(Object* const* objects, size_t count);
    // Room for `count` more entries, grown once (after the shrink a pending
    // erase asks for) instead of at each doubling; the caller holds the lock.
    static void ReserveInstanceIDsLocked(size_t count);
    // Map reads. IDToPointer: map only, no loading; main thread or the lock held.
    static Object* IDToPointer(int32_t instanceID);
    // The same from any thread: the main thread, the map's only writer, reads
    // it as it stands; other threads read it under the registry lock.
    static Object* FindInMapFromAnyThread(int32_t instanceID);
    static Object* IDToObjectOptionalLock(int32_t instanceID, bool lock);
    // Zeroes every entry that is in the map; the caller holds the lock.
    static void FilterOutLoadedIDs(int32_t* ids, size_t count);
    static void FindInstanceIDsOfClass(int classID, InstanceIDArray& out, bool sort);
    static void FindObjectsOfClass(int classID, ObjectArray& out, bool sort);
    // Clean-up, destructor, free; the caller holds the lock. Null does nothing.
    static void DestroyAndFree(Object* object);
    // Destructor and free only, for objects whose clean-up already ran.
    static void DestroyMemory(Object* object);
    // The first step of every destruction; the caller holds the lock.
    static void CleanupObject(Object* object);

    // Objects in the map (for tests and diagnostics).
    static size_t GetLoadedObjectCount();
    static size_t GetInstanceIDMapBucketCount();

    // The event-listener operations; main thread only.
    static void AddEvent(Object* object, ObjectEventCallback callback, void* userData);
    static void RemoveEvent(Object* object, ObjectEventCallback callback, void* userData);
    static bool HasEvent(const Object* object, ObjectEventCallback callback, void* userData);
    static void InvokeEvent(Object* object, int eventNumber);

    static constexpr uint32_t kLabelMask = 0xFFF;
    static constexpr int kHideFlagsShift = 14;
    static constexpr uint32_t kHideFlagsMask = 0x3F;
    static constexpr uint32_t kPersistentBit = 1u << 20;
    static constexpr int kClassIDShift = 21;

private:
    // Detaches the listener list, calls each with event 2, frees the entries.
    void SendWillBeDestroyedEvent();

    int32_t m_InstanceID;
    uint32_t m_Flags;
    EventEntry* m_EventIndex;
    ScriptingGCHandle m_CachedScriptingObjectHandle;
    std::atomic<ScriptingObjectPtr> m_CachedScriptingObject;
};

// The registry storage and its lock, created through the runtime initialise
// table; exposed for start-up fixtures that run before it.
void CreateObjectRegistryStorage();
void DestroyObjectRegistryStorage();

// Run-time instance IDs: -12, -14, ... (and -10002 on after the skip).
// AllocateInstanceID registers `object` under the lock and answers it, or null
// with a logged error once the IDs are used up (the object then stays
// unregistered). AllocateInstanceIDNoLock answers the next ID, 0 when used up.
Object* AllocateInstanceID(Object* object);
int32_t AllocateInstanceIDNoLock();
void SkipReservedNegativeInstanceIDs();
// The counter (the last ID handed out), for tests of its limits.
int32_t GetRuntimeInstanceIDCounter();
void SetRuntimeInstanceIDCounter(int32_t counter);

// Creates an object of the class, or null for unknown and abstract classes and
// refused IDs (-1 and -2 with a logged error). `instanceID` 0 asks for a new
// run-time ID.
Object* CreateObjectFromClassID(int classID, int32_t instanceID, MemoryLabel label, ObjectCreationMode mode);

// Destroys the object at once, telling the persistent manager first when it
// came from a file. Null does nothing.
void DeleteObject(Object* object);
// The persistent manager forgets the ID; an object in memory is destroyed.
void UnloadPersistentObject(int32_t instanceID);

bool IsObjectAvailable(int32_t instanceID);
// What every persistent pointer does: 0 is null; an ID in the map is its
// object; a positive ID not in it is loaded through the persistent manager; a
// negative one is null. Off the main thread the map is read under the lock.
Object* DereferenceInstanceID(int32_t instanceID);
Object* LoadObjectByInstanceID(int32_t instanceID);
Object* InstanceIDToObjectThreadSafe(int32_t instanceID, bool threaded);

// Objects whose destruction has begun, counted from start-up. Code that calls
// out (messages, hooks) while holding objects compares the count before and
// after: only when it moved can anything it holds be gone.
extern std::atomic<uint32_t> g_ObjectDestructionCount;
inline uint32_t GetObjectDestructionCount()
{
    return g_ObjectDestructionCount.load(std::memory_order_relaxed);
}
// Moves with every change of what an activation walk reads or leaves behind:
// the active lists, any transform's children, a game object's own active
// flag, tag, persistence, component list or cached activity. While it stays
// put, a walk over a subtree whose root keeps its activity would find every
// object where the last such walk left it.
extern std::atomic<uint32_t> g_ActivationInputChanges;
inline void NoteActivationInputChange()
{
    g_ActivationInputChanges.fetch_add(1, std::memory_order_relaxed);
}
inline uint32_t GetActivationInputChanges()
{
    return g_ActivationInputChanges.load(std::memory_order_relaxed);
}
// Inline: a loader marks every object it reads.
inline void Object::SetIsPersistent(int persistent)
{
    NoteActivationInputChange();
    m_Flags = persistent ? (m_Flags | kPersistentBit) : (m_Flags & ~kPersistentBit);
}
// True when `object` is still the live object of `instanceID`: nothing was
// destroyed since `destructionCount` was read, or the map still holds it.
inline bool IsObjectStillAlive(const Object* object, int32_t instanceID, uint32_t destructionCount)
{
    if (GetObjectDestructionCount() == destructionCount)
        return true;
    return instanceID != 0 && Object::IDToPointer(instanceID) == object;
}

void SetDestroyImmediateForbidden(bool forbidden);
bool IsDestroyImmediateForbidden();

// Robert Jenkins' 32-bit integer mix, the instance-ID map's hash.
struct InstanceIDHashFunctor
{
    uint32_t operator()(int32_t key) const
    {
        uint32_t a = (uint32_t)key;
        a = (a + 0x7ed55d16u) + (a << 12);
        a = (a ^ 0xc761c23cu) ^ (a >> 19);
        a = (a + 0x165667b1u) + (a << 5);
        a = (a + 0xd3a2646cu) ^ (a << 9);
        a = (a + 0xfd7046c5u) + (a << 3);
        a = (a ^ 0xb55a4f09u) ^ (a >> 16);
        return a;
    }
};

// Factory of a class that can be instantiated: constructed with `label`,
// aligned to 16.
template<class T>
Object* ProduceObject(MemoryLabel label, ObjectCreationMode mode)
{
    (void)mode;
    void* memory = KEMRA_MALLOC_ALIGNED(label, sizeof(T), 16);
    if (memory == nullptr)
        return nullptr;
    return new (memory) T(label);
}

// The register callback of class T: its base first when missing, then T.
// T names kClassID, kIsAbstract, Super and GetClassStringStatic.
template<class T>
void RegisterObjectClass()
{
    int baseID = -1;
    if constexpr (!std::is_void_v<typename T::Super>)
    {
        baseID = T::Super::kClassID;
        if (ClassIDToRTTI(baseID) == nullptr)
            RegisterObjectClass<typename T::Super>();
    }
    ClassRTTI::FactoryFunction* factory = nullptr;
    if constexpr (!T::kIsAbstract)
        factory = &ProduceObject<T>;
    else
        factory = &ProduceNothing;
    RegisterClass(T::kClassID, baseID, T::GetClassStringStatic(), (int)sizeof(T), factory, T::kIsAbstract);
}
