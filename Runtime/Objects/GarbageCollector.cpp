/*
 * Unloads objects that nothing in use refers to, by marking and sweeping over the object registry.
 * Collect copies the registry into m_Entries, marks the roots, indexes the rest by instance ID,
 * follows references from the roots and deletes what stays unmarked. Transfers, mark functions,
 * registered callbacks and the script walk all end in MarkInstanceID, which queues work on m_Stack
 * for RunMarkLoop. The steps share indices into m_Entries, so its order must not change once roots
 * are recorded. PostLoadCleanup is a separate sequence of clean-up steps that creates no
 * collector.
 */
#include "Runtime/Objects/GarbageCollector.h"

#include "Platform/ScriptRuntime/LiveObjectWalk.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/TimeUtilities.h"
#include "Runtime/Objects/BatchDelete.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/PostLoadCleanupHooks.h"
#include "Runtime/Objects/ScriptingEngineObject.h"
#include "Runtime/Objects/ScriptingSeam.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

namespace
{
constexpr TransferInstructionFlags kCollectorTransferFlags = 0x2002000;
// dense_hash_map reserves one key for empty slots and one for erased ones. Neither value may be
// inserted or looked up as an instance ID.
constexpr int32_t kEmptyKey = -1;
constexpr int32_t kDeletedKey = -2;

// 2,500,000 nanoseconds of ticks give 2.5.
double TicksToMilliseconds(uint64_t ticks)
{
    return (double)TicksToNanoseconds(ticks) / 1.0e6;
}

// The hooks the walk and the memory manager offer around it; nothing to do here.
void LiveObjectWalkWorldStarted() {}
void LiveObjectWalkWorldStopped() {}

// The classes with a mark function of their own: a handful, so a short
// table searched in order, filled without allocating.
struct ClassMarkFunction
{
    int classID;
    GenericSlowGarbageCollector::MarkFunction mark;
};
constexpr int kMaxClassMarkFunctions = 16;
ClassMarkFunction s_MarkFunctions[kMaxClassMarkFunctions] = {};
// Slots 0 to s_MarkFunctionCount - 1 are in use, without gaps and in no fixed order; the search
// relies on this.
int s_MarkFunctionCount = 0;

GenericSlowGarbageCollector::MarkFunction FindMarkFunction(int classID)
{
    for (int i = 0; i < s_MarkFunctionCount; ++i)
        if (s_MarkFunctions[i].classID == classID)
            return s_MarkFunctions[i].mark;
    return nullptr;
}
}

// A function registered for a leaf class, GameObject or Transform is stored but does not run,
// because those classes never get to the lookup in MarkObjectChildren. One for
// kMonoBehaviourClassID runs only in collections without script references.
bool GenericSlowGarbageCollector::RegisterMarkFunction(int classID, MarkFunction mark)
{
    for (int i = 0; i < s_MarkFunctionCount; ++i)
    {
        if (s_MarkFunctions[i].classID != classID)
            continue;
        if (mark != nullptr)
        {
            s_MarkFunctions[i].mark = mark;
            return true;
        }
        // The last entry fills the hole, so the table stays dense: removing slot 0 of three moves
        // slot 2 into slot 0 and leaves a count of 2.
        s_MarkFunctions[i] = s_MarkFunctions[--s_MarkFunctionCount];
        return true;
    }
    // Removing a class that was not registered counts as success.
    if (mark == nullptr)
        return true;
    // Tested only for a new class, so replacing and removing still work when all 16 slots are
    // taken.
    if (s_MarkFunctionCount == kMaxClassMarkFunctions)
    {
        LogError(FormatString("No room to register the unused-asset mark function of class %d", classID));
        return false;
    }
    s_MarkFunctions[s_MarkFunctionCount++] = ClassMarkFunction{classID, mark};
    return true;
}

GenericSlowGarbageCollector::GenericSlowGarbageCollector(bool includeScripts)
    : m_Entries(kMemDynamicArray), m_Roots(kMemGarbageCollector), m_RootCounter(0), m_Stack(kMemDynamicArray),
      m_Transfer(kCollectorTransferFlags, false), m_IncludeScripts(includeScripts), m_LiveObjectWalk(nullptr),
      m_ObjectCountBefore(0)
{
    // The map needs both reserved keys before its first insert or erase.
    m_Mapping.set_empty_key(kEmptyKey);
    m_Mapping.set_deleted_key(kDeletedKey);
    // Each object pointer the transfer visits comes back through GenerateInstanceID. The transfer
    // keeps hold of this collector, which therefore has to stay at its address.
    m_Transfer.SetGenerateIDFunctor(this);
}

GenericSlowGarbageCollector::~GenericSlowGarbageCollector()
{
    // MarkObjects ends the walk itself and clears the pointer, so this acts only when marking was
    // left early.
    if (m_LiveObjectWalk != nullptr)
        covane::LiveObjectsEnd(m_LiveObjectWalk);
}

bool GenericSlowGarbageCollector::IsLeafClass(int classID)
{
    // An object of a class listed here is marked but never queued, so anything only it refers to
    // is unloaded. Add a class only if its references need not keep other objects loaded.
    switch (classID)
    {
        case kTextureClassID:
        case kTexture2DClassID:
        case kMeshClassID:
        case kTagManagerClassID:
        case kRenderTextureClassID:
        case kCubemapClassID:
        case kMonoScriptClassID:
        case kTexture3DClassID:
        case kResourceManagerClassID:
        case kNetworkManagerClassID:
        case kPreloadDataClassID:
        case kAssetBundleClassID:
        // The IDs of classes this system does not register, kept so stored
        // data behaves as written.
        case 158: case 171:
            return true;
        default:
            return false;
    }
}

int32_t GenericSlowGarbageCollector::GenerateInstanceID(int32_t instanceID, TransferMetaFlags metaFlags)
{
    (void)metaFlags;
    MarkInstanceID(instanceID);
    return instanceID;
}

void GenericSlowGarbageCollector::MarkInstanceID(int32_t instanceID)
{
    if (instanceID == 0)
        return;
    // The mapping holds only entries that were not roots when it was built. Roots and dropped
    // scene objects are therefore not found here and need no further work.
    ObjectMapping::const_iterator found = m_Mapping.find(instanceID);
    if (found == m_Mapping.end())
        return;
    GCEntry& entry = m_Entries[(size_t)found->second];
    if (entry.IsMarked())
        return;
    // The bit is set before the entry is queued, so each entry is queued at most once and cycles
    // of references come to an end.
    entry.bits |= GCEntry::kMarkedBit;
    if (!IsLeafClass(entry.GetClassID()))
        m_Stack.push_back(found->second);
}

// Does not test the marked bit, so callers must pass an unmarked entry or its children would be
// visited twice. It works on an index because the first roots are found before the mapping exists.
void GenericSlowGarbageCollector::MarkEntryAsRoot(int32_t index)
{
    GCEntry& entry = m_Entries[(size_t)index];
    entry.bits |= GCEntry::kMarkedBit;
    if (!IsLeafClass(entry.GetClassID()))
        m_Roots.push_back(index);
}

void GenericSlowGarbageCollector::MarkManager(Object* manager)
{
    if (manager == nullptr)
        return;
    ObjectMapping::const_iterator found = m_Mapping.find(manager->GetInstanceID());
    // A manager that was already classified as a root is missing from the mapping, and one that
    // sits in two slots is marked by the second visit. Both end here.
    if (found == m_Mapping.end() || m_Entries[(size_t)found->second].IsMarked())
        return;
    MarkEntryAsRoot(found->second);
}

bool GenericSlowGarbageCollector::ClassifyEntry(const GCEntry& entry, bool& drop) const
{
    const int classID = entry.GetClassID();
    drop = false;
    // Being loaded from a file does not make an object a root: unless protected it must be
    // reached, even if it is a component. Asset bundles are taken out of the collection
    // altogether.
    if (entry.IsPersistent())
    {
        drop = classID == kAssetBundleClassID;
        return entry.IsProtected();
    }
    // Scene game objects and transforms leave the candidate list, so they are neither followed nor
    // deleted. Their components are entries of their own. Transforms must be caught here, before
    // the general component test makes them roots.
    if (classID == GameObject::kClassID || classID == Transform::kClassID)
    {
        drop = true;
        return false;
    }
    // Before the component test: a script component is a root only while attached.
    if (classID == kMonoBehaviourClassID)
        return static_cast<const Component*>(entry.object)->GetGameObjectPtr() != nullptr || entry.IsProtected();
    if (IsDerivedFrom(classID, Component::kClassID))
        return true;
    if (classID == kAssetBundleClassID)
    {
        drop = true;
        return false;
    }
    return entry.IsProtected();
}

void GenericSlowGarbageCollector::FindLiveObjects()
{
    ObjectRegistryStorage* storage = FindObjectRegistryStorage();
    if (storage == nullptr || storage->instanceIDMap == nullptr)
        return;
    const InstanceIDToObjectMap* map = storage->instanceIDMap;
    // The map's size is an upper bound, since null objects are skipped.
    m_Entries.reserve(map->size());
    for (InstanceIDToObjectMap::const_iterator it = map->begin(); it != map->end(); ++it)
    {
        Object* object = it->second;
        if (object == nullptr)
            continue;
        GCEntry entry;
        entry.object = object;
        // The mask also leaves the three flag bits clear, so each entry starts unmarked.
        entry.bits = (uint32_t)object->GetClassIDFromFlags() & GCEntry::kClassIDMask;
        if (object->IsPersistent())
            entry.bits |= GCEntry::kPersistentBit;
        if ((object->GetHideFlags() & 32) != 0)
            entry.bits |= GCEntry::kProtectedBit;
        m_Entries.push_back(entry);
    }

    // Entries below i are final, so the root indices recorded on the way stay valid while later
    // entries are moved. With A, B, C and A dropped, C lands in slot 0 and is classified next,
    // because i does not advance.
    for (size_t i = 0; i < m_Entries.size();)
    {
        bool drop = false;
        const bool root = ClassifyEntry(m_Entries[i], drop);
        if (drop)
        {
            // The last entry takes the slot and is classified there.
            m_Entries[i] = m_Entries.back();
            m_Entries.pop_back();
            continue;
        }
        if (root)
            MarkEntryAsRoot((int32_t)i);
        ++i;
    }
}

void GenericSlowGarbageCollector::CreateObjectMapping()
{
    // Room for twice the entries is asked for up front, so that the inserts do not have to grow
    // the table.
    m_Mapping.resize(m_Entries.size() * 2);
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        // Leaving roots out keeps the map small and lets MarkInstanceID skip them with a failed
        // lookup.
        if (!m_Entries[i].IsMarked())
            m_Mapping.insert(std::make_pair(m_Entries[i].object->GetInstanceID(), (int32_t)i));
    }
}

// Static because the walk takes a plain function pointer; the collector travels in userData.
// Marked objects land on m_Stack, and RunMarkLoop follows them.
void GenericSlowGarbageCollector::ReportLiveScriptObjects(ScriptingObjectPtr* objects, int32_t count, void* userData)
{
    GenericSlowGarbageCollector& collector = *static_cast<GenericSlowGarbageCollector*>(userData);
    for (int i = 0; i < count; ++i)
        collector.MarkInstanceID(ScriptingObjectGetInstanceID(objects[i]));
}

void GenericSlowGarbageCollector::MarkObjects()
{
    // Managers are looked up in the mapping, so this has to come after CreateObjectMapping. They
    // join m_Roots ahead of the mark loop, which reads the size of that list once.
    for (int slot = 0; slot < kGlobalManagerCount; ++slot)
        MarkManager(GetManagerFromContext(slot));

    // The walk reports script objects of the engine's object class; without
    // a running runtime or its class there is nothing on the script side.
    ScriptingClassPtr objectClass = nullptr;
    if (m_IncludeScripts && covane::GetRootDomain() != nullptr)
        objectClass = GetScriptingSeam().GetClassForClassID(Object::kClassID);
    if (objectClass != nullptr)
    {
        m_LiveObjectWalk = covane::LiveObjectsBegin(objectClass, (int32_t)m_Entries.size(), &ReportLiveScriptObjects, this,
            &LiveObjectWalkWorldStarted, &LiveObjectWalkWorldStopped);
    }

    // Callbacks mark through MarkInstanceID, so their objects wait on m_Stack until the loop
    // below.
    GlobalCallbacks::Get().unloadUnusedAssetsCollect.Invoke(*this);

    if (m_LiveObjectWalk != nullptr)
        covane::LiveObjectsFromStatics(m_LiveObjectWalk);

    RunMarkLoop();

    if (m_LiveObjectWalk != nullptr)
    {
        // The walk hands over its last batch as it ends; what that marks is
        // followed on the engine side only.
        covane::LiveObjectWalk* walk = m_LiveObjectWalk;
        // Cleared before the walk ends, so that script components marked by the last batch add
        // nothing to a finished walk and the destructor does not end it again.
        m_LiveObjectWalk = nullptr;
        covane::LiveObjectsEnd(walk);
        RunMarkLoop();
    }
}

// Takes one root at a time and empties the stack before the next, so m_Stack holds only what the
// current root led to. Nothing may add to m_Roots while it runs.
void GenericSlowGarbageCollector::RunMarkLoop()
{
    m_RootCounter.store((int32_t)m_Roots.size(), std::memory_order_seq_cst);
    for (;;)
    {
        // fetch_add returns the value before the decrement, so three roots are taken as 2, 1, 0,
        // and -1 then ends the loop. The stack is drained on that last pass too, which is what
        // makes a run without roots useful.
        const int32_t index = m_RootCounter.fetch_add(-1, std::memory_order_seq_cst) - 1;
        if (index >= 0)
            MarkObjectChildren(m_Roots[(size_t)index]);
        // Also drains what the callbacks and the walk marked before the loop.
        while (!m_Stack.empty())
        {
            const int32_t next = m_Stack.back();
            m_Stack.pop_back();
            MarkObjectChildren(next);
        }
        if (index < 0)
            break;
    }
    // The second run in MarkObjects then starts with no roots and only drains the stack.
    m_Roots.clear();
}

// The game object of a non-persistent component is a scene object that is not a candidate, so only
// persistent components have an owner to keep.
void GenericSlowGarbageCollector::MarkOwner(const GCEntry& entry)
{
    if (entry.IsPersistent())
        MarkInstanceID(static_cast<const Component*>(entry.object)->GetGameObjectInstanceID());
}

// Hands the script side of a component to the walk, which reports the engine objects it finds
// through ReportLiveScriptObjects. Without an active walk there is nothing to add to.
void GenericSlowGarbageCollector::AddScriptRoot(Object& behaviour)
{
    if (m_LiveObjectWalk == nullptr)
        return;
    if (ScriptingObjectPtr instance = behaviour.GetCachedScriptingObject())
        covane::LiveObjectsAdd(instance, m_LiveObjectWalk);
    // A suspended coroutine keeps what its enumerator holds.
    dynamic_array<ScriptingObjectPtr> enumerators(kMemTempAlloc);
    GetScriptingSeam().GetCoroutineEnumerators(behaviour, enumerators);
    for (ScriptingObjectPtr enumerator : enumerators)
        covane::LiveObjectsAdd(enumerator, m_LiveObjectWalk);
}

void GenericSlowGarbageCollector::MarkObjectChildren(int32_t index)
{
    const GCEntry entry = m_Entries[(size_t)index];
    Object& object = *entry.object;
    switch (entry.GetClassID())
    {
        case GameObject::kClassID:
        {
            if (!entry.IsPersistent())
                return;
            const GameObject& gameObject = static_cast<const GameObject&>(object);
            for (int i = 0; i < gameObject.GetComponentCount(); ++i)
                if (Component* component = gameObject.GetComponentPtrAtIndex(i))
                    MarkInstanceID(component->GetInstanceID());
            return;
        }
        // Marking goes both down and up, so reaching one transform of a persistent hierarchy keeps
        // all of it: the parent marks its other children, and each transform marks its game
        // object, which marks its components.
        case Transform::kClassID:
        {
            const Transform& transform = static_cast<const Transform&>(object);
            MarkOwner(entry);
            for (Transform* child : transform.GetChildrenInternal())
                if (child != nullptr)
                    MarkInstanceID(child->GetInstanceID());
            if (transform.GetParent() != nullptr)
                MarkInstanceID(transform.GetParent()->GetInstanceID());
            return;
        }
        // With script references on, the component's own references are left to the walk and its
        // transfer is not run. Otherwise it is handled like any other class below.
        case kMonoBehaviourClassID:
            if (m_IncludeScripts)
            {
                MarkOwner(entry);
                MarkInstanceID(GetScriptingSeam().GetScriptInstanceID(object));
                AddScriptRoot(object);
                return;
            }
            break;
        default:
            break;
    }
    // Either the registered function or the transfer runs, never both, so a mark function must
    // report every reference that should keep an object loaded.
    if (MarkFunction mark = FindMarkFunction(entry.GetClassID()))
    {
        // A component with a marking of its own keeps its game object only
        // while the component itself is persistent, as the transfer does not.
        if (IsDerivedFrom(entry.GetClassID(), kComponentClassID))
            MarkOwner(entry);
        mark(object, *this);
    }
    else
        object.VirtualRedirectTransfer(m_Transfer);
}

void GenericSlowGarbageCollector::DeleteObjects()
{
    dynamic_array<int32_t> ids(kMemGarbageCollector);
    dynamic_array<int32_t> behaviours(kMemGarbageCollector);
    for (const GCEntry& entry : m_Entries)
    {
        if (entry.IsMarked())
            continue;
        // IDs are gathered before anything is destroyed, because the object pointers in m_Entries
        // are reliable only until then.
        const int32_t instanceID = entry.object->GetInstanceID();
        ids.push_back(instanceID);
        if (entry.GetClassID() == kMonoBehaviourClassID)
            behaviours.push_back(instanceID);
    }
    // Script callbacks may destroy objects, so each is looked up again.
    IScriptingSeam& seam = GetScriptingSeam();
    for (int32_t instanceID : behaviours)
        if (Object* behaviour = Object::IDToPointer(instanceID))
            seam.PrepareForUnload(*behaviour);
    BatchDeleteObjectsByInstanceID(ids.data(), ids.size());
}

// Each step depends on the one before: the mapping leaves out the marked roots, marking looks
// objects up in the mapping, and deletion reads the marks.
void GenericSlowGarbageCollector::Collect()
{
    const uint64_t start = GetProcessorTicks();
    m_ObjectCountBefore = Object::GetLoadedObjectCount();
    FindLiveObjects();
    const uint64_t found = GetProcessorTicks();
    CreateObjectMapping();
    const uint64_t mapped = GetProcessorTicks();
    MarkObjects();
    const uint64_t marked = GetProcessorTicks();
    // Has to come before DeleteObjects, which changes the count itself. It compares totals only,
    // and the collection goes on after the error.
    if (Object::GetLoadedObjectCount() != m_ObjectCountBefore)
        LogString("UnloadUnusedAssets incorrect caused some assets to load. This can easily cause deadlocks or crashes.", 0,
            __FILE__, __LINE__, kLogModeError);
    DeleteObjects();
    const uint64_t end = GetProcessorTicks();

    const size_t countNow = Object::GetLoadedObjectCount();
    // Both counts are cast before subtracting, so a count that rose prints as a negative number.
    // 1200 before and 950 now print 250 and 950.
    ConsolePrintf("\nUnloading %d unused Assets to reduce memory usage. Loaded Objects now: %d.\n",
        (int)m_ObjectCountBefore - (int)countNow, (int)countNow);
    ConsolePrintf("Total: %f ms (FindLiveObjects: %f ms CreateObjectMapping: %f ms MarkObjects: %f ms  DeleteObjects: %f ms)\n\n",
        TicksToMilliseconds(end - start), TicksToMilliseconds(found - start), TicksToMilliseconds(mapped - found),
        TicksToMilliseconds(marked - mapped), TicksToMilliseconds(end - marked));
}

void CollectUnusedAssets(bool includeScripts)
{
    // Free temporary render textures go first: what only they held is then unused too.
    if (auto release = GetPostLoadCleanupHooks().releaseTemporaryRenderTextures)
        release();
    GenericSlowGarbageCollector collector(includeScripts);
    collector.Collect();
}

// The hooks, the script runtime, the physics manager and the delayed-call manager are each tested
// first, so the sequence also runs when some of them are absent.
void PostLoadCleanup()
{
    const PostLoadCleanupHooks& hooks = GetPostLoadCleanupHooks();
    GlobalCallbacks::Get().unloadUnusedAssets.Invoke();
    if (hooks.releaseTemporaryRenderTextures != nullptr)
        hooks.releaseTemporaryRenderTextures();
    if (hooks.invalidateDeviceState != nullptr)
        hooks.invalidateDeviceState();
    ClearLoggedOnceMessages();
    if (covane::GetRootDomain() != nullptr)
    {
        // The collection goes first, so that finalisers it makes pending run in this same
        // clean-up.
        covane::CollectGarbage();
        covane::RunPendingFinalizers();
    }
    if (hooks.updateRenderersBeforeCulling != nullptr)
        hooks.updateRenderersBeforeCulling();
    if (Object* physics = GetManagerFromContext(kPhysicsManager))
        physics->AwakeFromLoad(kDefaultAwakeFromLoad);
    if (DelayedCallManager* delayedCalls = GetDelayedCallManagerPtr())
        delayedCalls->Update(DelayedCallManager::kAfterLoadingCompleted);
    if (hooks.applyQualitySettings != nullptr)
        hooks.applyQualitySettings();
}
