/*
 * Ties native class IDs to script classes in both directions and finds script classes and methods
 * by name. A rebuild walks the native class registry and fills a table indexed by class ID, plus a
 * list of class-to-ID pairs sorted by class pointer, which the getters then read. Some pairs come
 * from the core classes, so RebuildCoreScriptingClasses has to fill those before the rebuild. The
 * manager also holds the script caches, found by name hash and class, and the set of script
 * assets, which is pruned while it is searched. Free functions reach the manager through
 * GetScriptingManager, which reads slot 5.
 */
#include "Runtime/Mono/ScriptingManager.h"

#include <algorithm>
#include <atomic>

#include "Platform/ScriptRuntime/Metadata.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Objects/ClassIDs.h"

namespace
{
// Filled by modules that keep their own tables of script classes; emptied by
// a static initialiser (constant initialisation: zero entries).
CallbackArray<ScriptingClassLookupCallback> s_LookupCallbacks;
// Filled in step with the lookup list: each registration adds one entry here and one there.
CallbackArray<ScriptingClassLookupCallback> s_ReleaseCallbacks;

// The manager constructed last, while it lives: the one slot 5 holds but
// for a stored object put there instead.
std::atomic<ScriptingManager*> s_NewestManager{nullptr};

constexpr const char* kEngineAssembly = "KemraEngine.dll";
constexpr const char* kCoreAssembly = "mscorlib.dll";
}

// ---- ScriptingManager ----

ScriptingManager::ScriptingManager(MemoryLabel label) : GlobalGameManager(label)
{
    SetManagerInContext(kMonoManager, this);
    s_NewestManager.store(this, std::memory_order_release);
}

ScriptingManager::~ScriptingManager()
{
    {
        // Released outside the table: a release that leaves references asks
        // the table, which must then no longer list it.
        MutexAutoLock lock(GetScriptCacheMutex());
        decltype(m_ScriptCaches) caches(std::move(m_ScriptCaches));
        // A moved-from map is valid but its contents are unspecified, so this clear is what makes
        // certain that a lookup made during the releases finds nothing.
        m_ScriptCaches.clear();
        for (auto& entry : caches)
            entry.second->Release();
    }
    // A manager built later may hold the slot by now, and its entry must survive the end of this
    // one. An earlier manager is not put back: if A and then B are built, the end of B leaves the
    // slot null although A still lives.
    if (GetManagerFromContext(kMonoManager) == this)
        SetManagerInContext(kMonoManager, nullptr);
    // A failed exchange writes the value it found into its first argument, so a local copy of this
    // is needed. Failure means that a newer manager is recorded, and it stays recorded.
    ScriptingManager* self = this;
    s_NewestManager.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
    RemoveScriptStackTraceHook();
}

ScriptingClassPtr ScriptingManager::FindClass(const char* nameSpace, const char* name)
{
    return ScriptingClassFromName(ScriptingGetCorlib(), nameSpace, name);
}

int ScriptingManager::GetAssemblyIndex(ScriptingImagePtr image) const
{
    // List entries may be null, so a null image is turned away here; otherwise it would match the
    // first null entry and get a real index.
    if (image == nullptr)
        return -1;
    for (int i = 0; i < GetAssemblyCount(); ++i)
        if (GetAssemblyImage(i) == image)
            return i;
    return -1;
}

namespace
{
// Shared by all managers. A rebuild clears the pairs but not this count, so compare two readings
// for equality and do not take it for the number of pairs.
std::atomic<uint32_t> s_ClassIDRegistrations{0};
}

uint32_t ScriptingManager::GetClassIDRegistrationCount()
{
    return s_ClassIDRegistrations.load(std::memory_order_acquire);
}

void ScriptingManager::RegisterClassForClassID(int classID, ScriptingClassPtr klass)
{
    if (klass == nullptr)
        return;
    // Goes to the end of the list without regard to the pointer order that
    // GetClassIDForScriptingClass searches by. During a rebuild the sort that follows restores
    // that order.
    m_ClassIDPairs.push_back(ClassIDPair{klass, classID});
    s_ClassIDRegistrations.fetch_add(1, std::memory_order_release);
}

ScriptingClassPtr ScriptingManager::GetClassForClassID(int classID) const
{
    if (classID < 0 || static_cast<size_t>(classID) >= m_ClassIDToClass.size())
        return nullptr;
    // An ID inside the table can still give null: it may belong to no class, or neither its class
    // nor any ancestor has a script class.
    return m_ClassIDToClass[static_cast<size_t>(classID)];
}

int ScriptingManager::GetClassIDForScriptingClass(ScriptingClassPtr klass) const
{
    // Binary search, so the pairs must be in the order the rebuild sorts them into. Both places
    // use std::less, which gives unrelated pointers a total order where a plain < need not.
    auto found = std::lower_bound(m_ClassIDPairs.begin(), m_ClassIDPairs.end(), klass,
        [](const ClassIDPair& pair, ScriptingClassPtr key) { return std::less<ScriptingClassPtr>()(pair.klass, key); });
    if (found == m_ClassIDPairs.end() || found->klass != klass)
        return -1;
    return found->classID;
}

void ScriptingManager::RebuildClassIDToScriptingClass()
{
    std::vector<int> classIDs;
    ::Object::FindAllDerivedClasses(::Object::kClassID, classIDs, false);
    // The empty case is split off because max_element would return end(), which must not be
    // dereferenced. The table then has the single entry 0; with a largest ID of 5 it has six, 0 to
    // 5.
    int largest = classIDs.empty() ? 0 : *std::max_element(classIDs.begin(), classIDs.end());
    m_ClassIDToClass.assign(static_cast<size_t>(largest) + 1, nullptr);
    m_ClassIDPairs.clear();

    // If this lookup fails, FindEngineClassDerivedFrom rejects every class, so the whole table
    // stays null and the loop adds no pairs.
    ScriptingClassPtr objectClass = FindScriptingClass(kEngineAssembly, "KemraEngine", "Object");
    for (int classID : classIDs)
    {
        ScriptingClassPtr klass = nullptr;
        // Climbs the native hierarchy to the nearest class that has a script class. ID 0 is tried
        // as well, but its parent is never asked for.
        for (int id = classID; id >= 0; id = ::Object::GetSuperClassID(id))
        {
            klass = FindEngineClassDerivedFrom(id, objectClass);
            if (klass != nullptr || id == 0)
                break;
        }
        m_ClassIDToClass[static_cast<size_t>(classID)] = klass;
        // Only a class found under its own name gets a pair; an inherited one does not. Say ID 5
        // has no script class and its parent 2 has class K: entries 5 and 2 both hold K, but only
        // 2 is paired with K, so K maps back to 2.
        if (klass != nullptr && klass == FindEngineClassDerivedFrom(classID, objectClass))
            RegisterClassForClassID(classID, klass);
    }

    RegisterClassForClassID(kScriptingCollisionClassID, FindEngineScriptClass("Collision"));
    RegisterClassForClassID(kScriptingCollision2DClassID, FindEngineScriptClass("Collision2D"));
    // Read from the core table as it stands now. A class that is still null there is dropped by
    // RegisterClassForClassID and has no ID until a later rebuild.
    RegisterClassForClassID(kScriptingBooleanClassID, m_CoreClasses.boolean);
    RegisterClassForClassID(kScriptingInt32ClassID, m_CoreClasses.int32);
    RegisterClassForClassID(kScriptingSingleClassID, m_CoreClasses.single);

    // The sort has to be stable because the unique step below keeps the first pair of each class.
    // If K was registered with 5 and then with 9, the pair with 5 stays in front and survives, so
    // the earliest registration wins.
    std::stable_sort(m_ClassIDPairs.begin(), m_ClassIDPairs.end(), [](const ClassIDPair& a, const ClassIDPair& b) {
        return std::less<ScriptingClassPtr>()(a.klass, b.klass);
    });
    m_ClassIDPairs.erase(std::unique(m_ClassIDPairs.begin(), m_ClassIDPairs.end(),
                             [](const ClassIDPair& a, const ClassIDPair& b) { return a.klass == b.klass; }),
        m_ClassIDPairs.end());
}

MonoScriptCache* ScriptingManager::FindScriptCache(uint32_t nameHash, ScriptingClassPtr klass) const
{
    auto range = m_ScriptCaches.equal_range(nameHash);
    // Different class names can share a hash, so each entry under it is checked by class pointer.
    for (auto it = range.first; it != range.second; ++it)
        if (it->second->GetClass() == klass)
            return it->second;
    return nullptr;
}

MonoScriptCache** ScriptingManager::RegisterScriptCache(MonoScriptCache* cache)
{
    auto range = m_ScriptCaches.equal_range(cache->GetNameHash());
    for (auto it = range.first; it != range.second; ++it)
        if (it->second->GetClass() == cache->GetClass())
            return &it->second;
    // The hint places the new entry after the others with the same hash. Retain is not called
    // here, so the entry takes over a reference the cache already carries, which
    // ReleaseScriptCache or the destructor later gives up. If an earlier cache was found above,
    // the one passed in is not stored and its reference stays with the caller.
    auto inserted = m_ScriptCaches.emplace_hint(range.second, cache->GetNameHash(), cache);
    // Map nodes do not move, so this address stays good while other entries come and go, until
    // this entry itself is erased.
    return &inserted->second;
}

void ScriptingManager::ReleaseScriptCache(MonoScriptCache* cache)
{
    auto range = m_ScriptCaches.equal_range(cache->GetNameHash());
    for (auto it = range.first; it != range.second; ++it)
    {
        if (it->second != cache)
            continue;
        // A count above 1 means somebody besides the table still uses the cache, so it stays
        // listed. At 1 only the table's own reference is left.
        if (cache->GetRefCount() > 1)
            return;
        // Erased before the release, so the table never lists a cache that has been freed. The
        // iterator is dead after this, hence the return straight after the release.
        m_ScriptCaches.erase(it);
        cache->Release();
        return;
    }
}

size_t ScriptingManager::GetScriptCacheCount() const
{
    return m_ScriptCaches.size();
}

void ScriptingManager::RegisterScript(MonoScript& script)
{
    // The set compares instance IDs, so registering the same script twice leaves one entry.
    m_Scripts.insert(PPtr<MonoScript>(&script));
}

template<class Matches>
MonoScript* ScriptingManager::FindLiveScript(Matches matches)
{
    // Walks in instance ID order, so when several scripts match, the one with the lowest ID is
    // returned. Dead entries behind the match stay until a later search reaches them.
    for (auto it = m_Scripts.begin(); it != m_Scripts.end();)
    {
        MonoScript* script = it->Dereference();
        if (script == nullptr)
        {
            // Erasing invalidates the iterator; the one returned already points at the next entry,
            // so the increment below must be skipped.
            it = m_Scripts.erase(it);
            continue;
        }
        if (matches(*script))
            return script;
        ++it;
    }
    return nullptr;
}

MonoScript* ScriptingManager::GetScriptByName(const char* name)
{
    if (name == nullptr)
        return nullptr;
    return FindLiveScript([name](const MonoScript& script) { return script.GetClassNameString() == name; });
}

MonoScript* ScriptingManager::GetScriptForClass(ScriptingClassPtr klass)
{
    // Without this test a null class would match any script whose own class is null.
    if (klass == nullptr)
        return nullptr;
    return FindLiveScript([klass](const MonoScript& script) { return script.GetClass() == klass; });
}

ScriptingManager* GetScriptingManager()
{
    // Slot 5 is filled by whatever object the managers file stores there.
    // Usually it is the newest manager, known without a cast: the cast
    // compares type names, and every script GetComponent asks this twice.
    ::Object* slot = GetManagerFromContext(kMonoManager);
    ScriptingManager* newest = s_NewestManager.load(std::memory_order_acquire);
    // The manager is converted to its base first so that both sides are compared as ::Object
    // addresses.
    if (slot != nullptr && slot == static_cast<::Object*>(newest))
        return newest;
    // Reached when the slot is empty, holds an older manager, or holds another kind of object. The
    // cast gives null for the first and the last.
    return dynamic_cast<ScriptingManager*>(slot);
}

ScriptingClassPtr GetScriptingClassForClassID(int classID)
{
    ScriptingManager* manager = GetScriptingManager();
    return manager != nullptr ? manager->GetClassForClassID(classID) : nullptr;
}

ScriptingObjectPtr ScriptingNewObjectOfClass(ScriptingManager*, ScriptingClassPtr klass)
{
    return klass != nullptr ? ScriptingNewObject(klass) : nullptr;
}

// ---- Lookups by name ----

ScriptingClassPtr FindScriptingClass(const char* assembly, const char* nameSpace, const char* name)
{
    return FindScriptingClassQuiet(assembly, nameSpace, name);
}

ScriptingClassPtr FindScriptingClassLogged(const char* assembly, const char* nameSpace, const char* name)
{
    ScriptingClassPtr klass = FindScriptingClassQuiet(assembly, nameSpace, name);
    if (klass == nullptr)
        LogError(FormatString("Unable to find type [%s]%s.%s", assembly, nameSpace, name));
    return klass;
}

void FindScriptingMethodQuiet(ScriptingMethod& out, const char* assembly, const char* nameSpace, const char* className,
    const char* methodName)
{
    // Cleared first, so a missing class leaves a null method and not what the caller's variable
    // held before. FindScriptingMethodLogged relies on this to detect the failure.
    out = ScriptingMethod{};
    ScriptingClassPtr klass = FindScriptingClassQuiet(assembly, nameSpace, className);
    if (klass != nullptr)
        ScriptingMethodLookup(out, klass, methodName, -1);
}

void FindScriptingMethodLogged(ScriptingMethod& out, const char* assembly, const char* nameSpace,
    const char* className, const char* methodName)
{
    FindScriptingMethodQuiet(out, assembly, nameSpace, className, methodName);
    if (out.IsNull())
        LogError(FormatString("Unable to find method %s in [%s]%s.%s", methodName, assembly, nameSpace, className));
}

void FindMethodInClassHierarchy(ScriptingMethod& out, ScriptingClassPtr klass, const char* name, int flags)
{
    out = ScriptingMethod{};
    if (klass != nullptr)
        ScriptingMethodLookupWithFlags(out, klass, name, -1, flags);
}

void FindMethodInHierarchyUpTo(ScriptingMethod& out, const char* name, ScriptingClassPtr klass,
    ScriptingClassPtr stopClass)
{
    out = ScriptingMethod{};
    // Looks at one class at a time, declared methods only, so that the search can end before
    // stopClass; a lookup that climbed by itself could return a method from stopClass or above.
    // For C derived from B derived from A, with A as the stop, C and B are searched and A is not.
    // A null stopClass lets the walk run to the root.
    for (ScriptingClassPtr c = klass; c != nullptr && c != stopClass; c = ScriptingClassGetParent(c))
    {
        ScriptingMethodLookupWithFlags(out, c, name, -1, kScriptingMethodDeclaredOnly);
        if (!out.IsNull())
            return;
    }
}

// Climbs past classes that carry the generic flag. If Foo<int> derives from a plain Bar, the
// answer for Foo<int> is Bar; a plain class is its own answer. When the chain runs out, or klass
// is null, stopClass is returned.
ScriptingClassPtr FindFirstNonGenericBase(ScriptingClassPtr klass, ScriptingClassPtr stopClass)
{
    ScriptingClassPtr c = klass;
    while (c != nullptr && c != stopClass && ScriptingClassHasGenericFlag(c))
        c = ScriptingClassGetParent(c);
    return c != nullptr ? c : stopClass;
}

ScriptingClassPtr FindEngineScriptClass(const char* name)
{
    static const char* const kNamespaces[] = {"KemraEngine", "KemraEngine.Audio", "KemraEngine.Experimental.Director"};
    if (name == nullptr || name[0] == '\0')
        return nullptr;
    // The order decides between equal names: a class in the first namespace hides one of the same
    // name in the later two.
    for (const char* nameSpace : kNamespaces)
        if (ScriptingClassPtr klass = FindScriptingClassQuiet(kEngineAssembly, nameSpace, name))
            return klass;
    return nullptr;
}

// Finds the script class that bears the native class's name, and accepts it only when it derives
// from objectClass. A script class that merely shares the name, or a null objectClass, gives null.
ScriptingClassPtr FindEngineClassDerivedFrom(int classID, ScriptingClassPtr objectClass)
{
    ScriptingClassPtr klass = FindEngineScriptClass(::Object::ClassIDToName(classID));
    if (klass == nullptr || objectClass == nullptr || !ScriptingClassIsSubclassOf(klass, objectClass))
        return nullptr;
    return klass;
}

int ScriptClassToClassID(ScriptingClassPtr klass)
{
    // Without the common object class there is nothing to measure descent against, so no class
    // gets an ID.
    CommonScriptingClasses& common = GetCommonScriptingClasses();
    if (common.object == nullptr)
        return -1;
    int id = -1;
    // Starts at the class itself and climbs until a name belongs to a native class of the right
    // kind, or until the chain leaves the engine's object class.
    for (ScriptingClassPtr c = klass; c != nullptr && ScriptingClassIsSubclassOf(c, common.object);
         c = ScriptingClassGetParent(c))
    {
        const char* name = ScriptingClassGetName(c);
        // The scriptable object class takes the native ID of MonoBehaviour, so its name is swapped
        // before the lookup.
        if (c == common.scriptableObject)
            name = "MonoBehaviour";
        id = ::Object::CStringToClassID(name);
        bool scriptKind = ScriptingClassIsSubclassOf(c, common.monoBehaviour) ||
            ScriptingClassIsSubclassOf(c, common.scriptableObject);
        bool registered = id >= 0 && ::Object::ClassIDToName(id)[0] != '\0';
        // Rejects a match by name alone. Take a script component called Camera, with a native
        // class Camera that is not a MonoBehaviour: the ID is found but the kinds differ, so it is
        // dropped and the climb goes on to MonoBehaviour. An ID without a registered name skips
        // this test and is returned as it is.
        if (registered && IsDerivedFrom(id, kMonoBehaviourClassID) != scriptKind)
            id = -1;
        if (id >= 0)
            return id;
    }
    return id;
}

// ---- Lookup callbacks ----

void RegisterScriptingClassLookupCallbacks(ScriptingClassLookupCallback lookup, ScriptingClassLookupCallback release)
{
    s_LookupCallbacks.Register(lookup);
    s_ReleaseCallbacks.Register(release);
}

void ClearScriptingClassLookupCallbacks()
{
    // Takes the front entry until none is left, so no index has to be kept right while the list
    // shrinks.
    while (s_LookupCallbacks.Count() > 0)
        s_LookupCallbacks.Unregister(s_LookupCallbacks[0]);
    while (s_ReleaseCallbacks.Count() > 0)
        s_ReleaseCallbacks.Unregister(s_ReleaseCallbacks[0]);
}

int ScriptingClassLookupCallbackCount()
{
    return s_LookupCallbacks.Count();
}

bool HasScriptingClassLookupCallback(ScriptingClassLookupCallback lookup)
{
    for (int i = 0; i < s_LookupCallbacks.Count(); ++i)
        if (s_LookupCallbacks[i] == lookup)
            return true;
    return false;
}

void ReleaseScriptingClassLookups()
{
    // Only runs the callbacks. This function leaves both lists as they are, so a later
    // RebuildCoreScriptingClasses can invoke the lookups again.
    s_ReleaseCallbacks.Invoke();
}

void RebuildCoreScriptingClasses(CoreScriptingClasses& core)
{
    // The common table is among the callbacks even before its first use.
    GetCommonScriptingClassesImpl();
    // Must come before GetCommonScriptingClasses() is read for the engine image below, since the
    // common table is refilled by one of these callbacks.
    s_LookupCallbacks.Invoke();
    // Resets every field, so a lookup that fails below leaves null and not a class from before the
    // rebuild.
    core = CoreScriptingClasses();
    core.engineImage = ScriptingClassGetImage(GetCommonScriptingClasses().object);
    core.iEnumerator = FindScriptingClassLogged(kCoreAssembly, "System.Collections", "IEnumerator");
    core.object = FindScriptingClassLogged(kCoreAssembly, "System", "Object");
    core.string = FindScriptingClassLogged(kCoreAssembly, "System", "String");
    core.int32 = FindScriptingClassLogged(kCoreAssembly, "System", "Int32");
    core.single = FindScriptingClassLogged(kCoreAssembly, "System", "Single");
    core.doubleClass = FindScriptingClassLogged(kCoreAssembly, "System", "Double");
    core.byte = FindScriptingClassLogged(kCoreAssembly, "System", "Byte");
    core.charClass = FindScriptingClassLogged(kCoreAssembly, "System", "Char");
    core.intPtr = FindScriptingClassLogged(kCoreAssembly, "System", "IntPtr");
    core.uInt16 = FindScriptingClassLogged(kCoreAssembly, "System", "UInt16");
    core.uInt32 = FindScriptingClassLogged(kCoreAssembly, "System", "UInt32");
    core.int16 = FindScriptingClassLogged(kCoreAssembly, "System", "Int16");
    core.int64 = FindScriptingClassLogged(kCoreAssembly, "System", "Int64");
    core.boolean = FindScriptingClassLogged(kCoreAssembly, "System", "Boolean");
    core.multicastDelegate = FindScriptingClassLogged(kCoreAssembly, "System", "MulticastDelegate");
    core.hashtable = FindScriptingClassLogged(kCoreAssembly, "System.Collections", "Hashtable");
    core.arrayList = FindScriptingClassLogged(kCoreAssembly, "System.Collections", "ArrayList");
    core.iList = FindScriptingClassLogged(kCoreAssembly, "System.Collections", "IList");
    core.iDictionary = FindScriptingClassLogged(kCoreAssembly, "System.Collections", "IDictionary");
    core.dateTime = FindScriptingClassLogged(kCoreAssembly, "System", "DateTime");
    // A class or method that is missing is logged and left null, and the rebuild carries on; users
    // of the table have to allow for null.
    FindScriptingMethodLogged(core.iEnumeratorMoveNext, kCoreAssembly, "System.Collections", "IEnumerator", "MoveNext");
    FindScriptingMethodLogged(core.iEnumeratorGetCurrent, kCoreAssembly, "System.Collections", "IEnumerator",
        "get_Current");
    FindScriptingMethodLogged(core.iDisposableDispose, kCoreAssembly, "System", "IDisposable", "Dispose");
    core.enumClass = FindScriptingClassLogged(kCoreAssembly, "System", "Enum");
    // Derived from core.single, so it has to follow that lookup.
    core.floatSingleArray = ScriptingArrayClassGet(core.single, 1);
}
