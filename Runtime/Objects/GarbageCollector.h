#pragma once

#include <atomic>
#include <cstdint>

#include <sparsehash/dense_hash_map>

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/ObjectRegistryStorage.h"
#include "Runtime/Objects/ScriptingTypes.h"
#include "Runtime/Serialize/Transfer/GenerateIDFunctor.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"

class Object;
namespace covane
{
struct LiveObjectWalk;
}

// One candidate of a collection: the object and a word of its class ID (bits
// 0-28), the marked bit (a root or reached: kept), the persistent bit (loaded
// from a file) and the protected bit (hide flag 32 set).
struct GCEntry
{
    static constexpr uint32_t kClassIDMask = (1u << 29) - 1;
    static constexpr uint32_t kMarkedBit = 1u << 29;
    static constexpr uint32_t kPersistentBit = 1u << 30;
    static constexpr uint32_t kProtectedBit = 1u << 31;

    Object* object;
    uint32_t bits;

    int GetClassID() const { return (int)(bits & kClassIDMask); }
    bool IsMarked() const { return (bits & kMarkedBit) != 0; }
    bool IsPersistent() const { return (bits & kPersistentBit) != 0; }
    bool IsProtected() const { return (bits & kProtectedBit) != 0; }
};
static_assert(sizeof(GCEntry) == 16, "a pointer and a word, padded");

// A mark-and-sweep collection over every object in the instance-ID map: an
// object is kept when it is a root (see CollectUnusedAssets) or reachable from
// one through persistent pointers; everything else is unloaded. References are
// found by running each object's PPtr-remap transfer with the collector as
// the functor, except for game objects, transforms and (with script
// references) script components, which are marked by hand, and for classes
// whose subsystem registered a mark function of their own; leaf classes
// (textures, meshes, scripts and a few managers) are kept when reached but
// their own references are not followed.
//
// Subsystems that hold objects the collector cannot see register a callback in
// GlobalCallbacks::unloadUnusedAssetsCollect and mark them with MarkInstanceID.
// Script references come through the scripting seam (the script class of
// engine objects, script components' scripts) and the script runtime's walk
// of live objects.
//
// Lives for one collection. Thread safety: main thread only; nothing here
// loads (a load during the collection is reported, see CollectUnusedAssets).
class GenericSlowGarbageCollector : public GenerateIDFunctor
{
public:
    explicit GenericSlowGarbageCollector(bool includeScripts);
    // Marks the object with that ID and answers the ID unchanged, so that the
    // remap transfer changes nothing.
    int32_t GenerateInstanceID(int32_t instanceID, TransferMetaFlags metaFlags) override;
    ~GenericSlowGarbageCollector() override;

    // Keeps the object of `instanceID` and what it reaches. 0, IDs that are
    // no candidate and objects already kept are ignored.
    void MarkInstanceID(int32_t instanceID);

    // The whole collection; the two console lines follow it.
    void Collect();

    // Leaf classes are kept when reached, never followed.
    static bool IsLeafClass(int classID);

    // A class's own marking, run in place of its transfer: marks what the
    // object keeps loaded through MarkInstanceID. For a component the
    // collector keeps its game object first, when the component is persistent.
    typedef void (*MarkFunction)(Object& object, GenericSlowGarbageCollector& collector);
    // Registers `mark` for objects of exactly `classID`, replacing an earlier
    // one; null removes it. The subsystem that owns the class registers it as
    // the class initialises. Main thread, outside a collection. False, with a
    // logged error, when the table is full.
    static bool RegisterMarkFunction(int classID, MarkFunction mark);

private:
    typedef google::dense_hash_map<int32_t, int32_t, InstanceIDHashFunctor, std::equal_to<int32_t>,
        HashMapAllocator<std::pair<const int32_t, int32_t>, kMemGarbageCollector>>
        ObjectMapping;

    void FindLiveObjects();
    void CreateObjectMapping();
    void MarkObjects();
    void DeleteObjects();

    // Root (true) or candidate (false); `drop` set for objects never collected.
    bool ClassifyEntry(const GCEntry& entry, bool& drop) const;
    void MarkEntryAsRoot(int32_t index);
    void MarkManager(Object* manager);
    void MarkObjectChildren(int32_t index);
    void MarkOwner(const GCEntry& entry);
    void RunMarkLoop();
    void AddScriptRoot(Object& behaviour);
    static void ReportLiveScriptObjects(ScriptingObjectPtr* objects, int32_t count, void* userData);

    dynamic_array<GCEntry> m_Entries;
    ObjectMapping m_Mapping;
    dynamic_array<int32_t> m_Roots;
    std::atomic<int32_t> m_RootCounter;
    dynamic_array<int32_t> m_Stack;
    PPtrRemapTransfer m_Transfer;
    bool m_IncludeScripts;
    covane::LiveObjectWalk* m_LiveObjectWalk;
    size_t m_ObjectCountBefore;
};

// One collection on the main thread, script references included when asked
// (the script call and the scene loads always ask). Roots: every object that
// is protected (hide flag 32); every non-persistent component (a script
// component only while attached); the managers of slots 0-22; what script
// code references; what the registered callbacks mark. Scene game objects and
// transforms, and persistent ones reached, are never unloaded by it.
// Logs an error when objects were loaded during the collection (they are not
// collected in this run), then prints
// "Unloading %d unused Assets to reduce memory usage. Loaded Objects now: %d."
// and the time of each step.
void CollectUnusedAssets(bool includeScripts);

// The clean-up after a single-mode load's objects are awake, in order: the
// callbacks of GlobalCallbacks::unloadUnusedAssets, the unused temporary
// render textures released, the device's cached state forgotten, the
// logged-once set emptied, the script runtime's collection and finalisers
// (when it runs), the renderers queued for update, the physics manager's
// after-load step (slot 9, when filled), the delayed calls waiting for the
// load (mask 16) and the current quality level applied again. The graphics
// steps go through PostLoadCleanupHooks. Main thread.
void PostLoadCleanup();
