#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "Runtime/Core/CallbackArray.h"
#include "Runtime/Core/STLAllocator.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"

class MonoScript;

// Orders script pointers by instance ID, the order in which they are written.
struct ScriptPPtrLess
{
    bool operator()(const PPtr<MonoScript>& a, const PPtr<MonoScript>& b) const
    {
        return a.GetInstanceID() < b.GetInstanceID();
    }
};
typedef std::set<PPtr<MonoScript>, ScriptPPtrLess, stl_allocator<PPtr<MonoScript>, kMemScriptManager>> ScriptPPtrSet;

// The global manager (slot 5) through which the engine knows the script
// world: the script class of each native class ID and back, the script
// caches, and the core classes native code needs by hand. The concrete
// manager is the script manager asset, which owns the loaded assemblies;
// this base answers the lookups that depend on them with the core library
// only.
//
// Thread safety: main thread only, except the script cache table, which
// GetScriptCacheMutex() guards (caches are also built on the loading thread).
class ScriptingManager : public GlobalGameManager
{
public:
    // Stores itself in manager slot 5; the destructor clears the slot when it still holds it.
    explicit ScriptingManager(MemoryLabel label);
    ~ScriptingManager() override;

    // Rebuilds the class-ID table and the class-to-ID pairs from the class
    // registry and the loaded assemblies.
    virtual void RebuildClassIDToScriptingClass();
    virtual bool QueryFalse() const { return false; }
    // The class by namespace and name: core library, then the loaded
    // assemblies in list order. This base: the core library only.
    virtual ScriptingClassPtr FindClass(const char* nameSpace, const char* name);
    // The loaded assemblies' images in list order; an entry may be null.
    virtual int GetAssemblyCount() const { return 0; }
    virtual ScriptingImagePtr GetAssemblyImage(int index) const { (void)index; return nullptr; }
    // The index of an image in the list; -1 when absent (or null).
    int GetAssemblyIndex(ScriptingImagePtr image) const;

    // Appends a pair; a null class is ignored. Pairs are sorted on rebuild.
    void RegisterClassForClassID(int classID, ScriptingClassPtr klass);
    // Null outside the table.
    ScriptingClassPtr GetClassForClassID(int classID) const;
    // -1 when the class has no pair.
    int GetClassIDForScriptingClass(ScriptingClassPtr klass) const;
    // Moves whenever any manager registers a pair: an answer of -1 worked out
    // while it held stays right until then.
    static uint32_t GetClassIDRegistrationCount();

    // The script cache table: at most one cache per class. Entries are keyed
    // by the name hash and matched by class too, so two classes whose names
    // hash alike keep caches of their own. The table's entry is one
    // reference. Callers hold GetScriptCacheMutex() when other threads may
    // use the table (MonoScriptCache's Retain and Release do).
    MonoScriptCache* FindScriptCache(uint32_t nameHash, ScriptingClassPtr klass) const;
    // Enters the cache unless a cache of its class is there; answers the
    // slot, which holds the registered cache (the earlier one when there was one).
    MonoScriptCache** RegisterScriptCache(MonoScriptCache* cache);
    // When the table's entry for this cache is its only reference left, the
    // entry is erased and released, which frees the cache.
    void ReleaseScriptCache(MonoScriptCache* cache);
    size_t GetScriptCacheCount() const;

    // The registered script assets. Lookups skip, and erase, entries whose
    // object no longer exists.
    void RegisterScript(MonoScript& script);
    // The first script whose class name (its key text) equals `name`; null when none.
    MonoScript* GetScriptByName(const char* name);
    // The first script whose cache's class is `klass`; null when none.
    MonoScript* GetScriptForClass(ScriptingClassPtr klass);
    ScriptPPtrSet& GetScripts() { return m_Scripts; }
    const ScriptPPtrSet& GetScripts() const { return m_Scripts; }

    CoreScriptingClasses& GetCoreClasses() { return m_CoreClasses; }
    size_t GetClassIDTableSize() const { return m_ClassIDToClass.size(); }

    struct ClassIDPair
    {
        ScriptingClassPtr klass;
        int32_t classID;
    };

private:
    // The first registered script `matches` accepts; dead entries met on the
    // way are erased without breaking the walk.
    template<class Matches>
    MonoScript* FindLiveScript(Matches matches);

    ScriptPPtrSet m_Scripts;
    CoreScriptingClasses m_CoreClasses;
    std::vector<ScriptingClassPtr, stl_allocator<ScriptingClassPtr, kMemScriptManager>> m_ClassIDToClass;
    std::multimap<uint32_t, MonoScriptCache*, std::less<uint32_t>,
        stl_allocator<std::pair<const uint32_t, MonoScriptCache*>, kMemScriptManager>> m_ScriptCaches;
    std::vector<ClassIDPair, stl_allocator<ClassIDPair, kMemScriptManager>> m_ClassIDPairs;
};

// The manager in slot 5, or null.
ScriptingManager* GetScriptingManager();
inline ScriptingManager* GetMonoManager()
{
    return GetScriptingManager();
}
inline ScriptingManager* GetScriptingManager2()
{
    return GetScriptingManager();
}
ScriptingClassPtr GetScriptingClassForClassID(int classID);
ScriptingObjectPtr ScriptingNewObjectOfClass(ScriptingManager* manager, ScriptingClassPtr klass);

// Special class IDs of script value types in the class-to-ID pairs.
enum : int32_t
{
    kScriptingInt32ClassID = 100000,
    kScriptingBooleanClassID = 100001,
    kScriptingSingleClassID = 100002,
    kScriptingCollisionClassID = 100004,
    kScriptingCollision2DClassID = 100007,
};

// ---- Lookups by name ----

ScriptingClassPtr FindScriptingClass(const char* assembly, const char* nameSpace, const char* name);
// Logs "Unable to find type [%s]%s.%s" when absent.
ScriptingClassPtr FindScriptingClassLogged(const char* assembly, const char* nameSpace, const char* name);
void FindScriptingMethodQuiet(ScriptingMethod& out, const char* assembly, const char* nameSpace, const char* className,
    const char* methodName);
// Logs "Unable to find method %s in [%s]%s.%s" when absent.
void FindScriptingMethodLogged(ScriptingMethod& out, const char* assembly, const char* nameSpace,
    const char* className, const char* methodName);
void FindMethodInClassHierarchy(ScriptingMethod& out, ScriptingClassPtr klass, const char* name, int flags);
void FindMethodInHierarchyUpTo(ScriptingMethod& out, const char* name, ScriptingClassPtr klass,
    ScriptingClassPtr stopClass);
ScriptingClassPtr FindFirstNonGenericBase(ScriptingClassPtr klass, ScriptingClassPtr stopClass);

// Under KemraEngine, KemraEngine.Audio, then KemraEngine.Experimental.Director.
ScriptingClassPtr FindEngineScriptClass(const char* name);
ScriptingClassPtr FindEngineClassDerivedFrom(int classID, ScriptingClassPtr objectClass);
// The native class ID behind a script class; -1 when none.
int ScriptClassToClassID(ScriptingClassPtr klass);

// ---- Lookup callbacks ----

typedef void (*ScriptingClassLookupCallback)();
// Appends one callback to each list (each logs and drops a 65th).
void RegisterScriptingClassLookupCallbacks(ScriptingClassLookupCallback lookup, ScriptingClassLookupCallback release);
void ClearScriptingClassLookupCallbacks();
// Runs the lookup callbacks, then refills the core table from the core library.
void RebuildCoreScriptingClasses(CoreScriptingClasses& core);
// Runs the release callbacks (scripting clean-up).
void ReleaseScriptingClassLookups();
int ScriptingClassLookupCallbackCount();
bool HasScriptingClassLookupCallback(ScriptingClassLookupCallback lookup);
