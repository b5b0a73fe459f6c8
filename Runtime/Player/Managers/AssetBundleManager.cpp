/*
 * Keeps two indexes of the loaded bundles, a vector sorted by bundle name and a map from scene
 * name to bundle, and works out preload lists from them. RegisterBundle and UnregisterBundle
 * update both indexes, and the name lookups depend on the vector staying in strcmp order.
 * CollectDependencyClosure goes from bundle to bundle through FindBundleByName, then sorts what it
 * found by storage position. The bundle pointers are borrowed, so a bundle must be unregistered
 * before it is destroyed.
 */
#include "Runtime/Player/Managers/AssetBundleManager.h"

#include <algorithm>
#include <cstring>
#include <sparsehash/dense_hash_set>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Core/RuntimeInitialize.h"
#include "Runtime/Files/ArchiveStorageReader.h"
#include "Runtime/Files/AssetBundleFileSystem.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Player/Managers/AssetBundle.h"
#include "Runtime/Serialize/PersistentManager.h"

namespace
{
constexpr size_t kClosureBuckets = 32;

AssetBundleManager* s_AssetBundleManager = nullptr;

// Does nothing when the manager exists, so the start-up step and GetAssetBundleManager can both
// call it in either order.
void CreateAssetBundleManager(void*)
{
    if (s_AssetBundleManager == nullptr)
        s_AssetBundleManager = KEMRA_NEW(AssetBundleManager, kMemManager)();
}

void DestroyAssetBundleManager(void*)
{
    KEMRA_DELETE(s_AssetBundleManager, kMemManager);
    s_AssetBundleManager = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_AssetBundleManagerInitialize(&CreateAssetBundleManager,
    &DestroyAssetBundleManager, 1);

typedef google::dense_hash_set<int32_t, InstanceIDHashFunctor> InstanceIDSet;

// Holds the sort keys of one object, looked up once so that the sort need not query the persistent
// manager at each comparison.
struct PreloadRecord
{
    int32_t instanceID;
    // -1 for a script and 0 for any other object, which puts scripts first.
    int32_t scriptMark;
    int32_t fileIndex;
    int64_t localIdentifier;
};

// Compares mark, then file, then local identifier: (-1, 5, 9) comes before (0, 2, 1), which comes
// before (0, 2, 7). The instance ID takes no part, so records with equal keys have no fixed order.
bool StoredBefore(const PreloadRecord& a, const PreloadRecord& b)
{
    if (a.scriptMark != b.scriptMark)
        return a.scriptMark < b.scriptMark;
    if (a.fileIndex != b.fileIndex)
        return a.fileIndex < b.fileIndex;
    return a.localIdentifier < b.localIdentifier;
}

// Only a yes or no leaves the registry lock; the pointer is not kept, as the object could go once
// the lock is released.
bool IsLoaded(int32_t instanceID)
{
    Object::LockRegistry();
    const bool loaded = Object::IDToPointer(instanceID) != nullptr;
    Object::UnlockRegistry();
    return loaded;
}

// One level of the closure: a bundle, the names it may look in, the objects
// still to visit. Kept on an explicit stack, so a long chain of preload
// ranges across bundles (data from a download) cannot exhaust the stack.
struct ClosureLevel
{
    // May be null, in which case only the named bundles are searched.
    AssetBundle* bundle;
    std::vector<EngineString> names;
    dynamic_array<int32_t> objects;
    size_t next;
};

std::vector<EngineString> NamesOf(const AssetBundle& bundle)
{
    std::vector<EngineString> names;
    for (const ConstantString& name : bundle.m_Dependencies)
        names.push_back(EngineString(name.c_str()));
    return names;
}
}

// Finds the first entry not less than `name`, which may be the end or another name: looking for
// "b" among "a" and "c" gives "c". Callers therefore compare the name again. Both overloads must
// use the same ordering.
std::vector<AssetBundleManager::NamedBundle>::iterator AssetBundleManager::LowerBound(const char* name)
{
    return std::lower_bound(m_BundlesByName.begin(), m_BundlesByName.end(), name,
        [](const NamedBundle& entry, const char* key) { return std::strcmp(entry.first.c_str(), key) < 0; });
}

std::vector<AssetBundleManager::NamedBundle>::const_iterator AssetBundleManager::LowerBound(const char* name) const
{
    return std::lower_bound(m_BundlesByName.begin(), m_BundlesByName.end(), name,
        [](const NamedBundle& entry, const char* key) { return std::strcmp(entry.first.c_str(), key) < 0; });
}

void AssetBundleManager::RegisterBundle(AssetBundle* bundle)
{
    const char* name = bundle->m_AssetBundleName.c_str();
    // A bundle without a name is left out of the name index, but its scenes are still registered.
    if (name != nullptr && name[0] != '\0')
    {
        // Inserting at the lower bound keeps the vector sorted, which the binary search requires.
        std::vector<NamedBundle>::iterator at = LowerBound(name);
        if (at != m_BundlesByName.end() && std::strcmp(at->first.c_str(), name) == 0)
            at->second = bundle;
        else
            m_BundlesByName.insert(at, NamedBundle(bundle->m_AssetBundleName, bundle));
    }
    for (const EngineString& scene : bundle->CollectSceneNames())
    {
        // The map's insert leaves an existing entry untouched and reports false.
        if (!m_Scenes.insert(std::make_pair(scene, bundle)).second)
            LogWarning(FormatString("Level '%s' is already registered with another AssetBundle", scene.c_str()));
    }
}

// Reads the name and scenes from the bundle again, so they must still be what they were at
// registration for its entries to be found.
void AssetBundleManager::UnregisterBundle(AssetBundle* bundle)
{
    const char* name = bundle->m_AssetBundleName.c_str();
    if (name != nullptr && name[0] != '\0')
    {
        std::vector<NamedBundle>::iterator at = LowerBound(name);
        if (at != m_BundlesByName.end() && std::strcmp(at->first.c_str(), name) == 0)
            m_BundlesByName.erase(at);
    }
    for (const EngineString& scene : bundle->CollectSceneNames())
    {
        SceneMap::iterator found = m_Scenes.find(scene);
        // A scene that was refused at registration belongs to another bundle, whose entry must
        // survive.
        if (found != m_Scenes.end() && found->second == bundle)
            m_Scenes.erase(found);
    }
}

AssetBundle* AssetBundleManager::FindBundleByName(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    std::vector<NamedBundle>::const_iterator at = LowerBound(name);
    if (at == m_BundlesByName.end() || std::strcmp(at->first.c_str(), name) != 0)
        return nullptr;
    return at->second;
}

std::string AssetBundleManager::GetScenePathForBundle(const char* sceneName) const
{
    SceneMap::const_iterator found = m_Scenes.find(EngineString(sceneName != nullptr ? sceneName : ""));
    if (found == m_Scenes.end())
        return std::string();
    const ArchiveStorageReader* archive = found->second->m_ArchiveStorage;
    // The first node is read below, so an archive with an empty directory has to be turned away
    // here.
    if (archive == nullptr || !HasCurrentArchiveDirectory(*archive) || archive->GetNodes().empty())
        return std::string();
    // For a scene "Level1" the result is "BuildPlayer-Level1" under the archive path made from the
    // first node's name.
    const EngineString archivePath = MakeArchivePath(archive->GetNodes()[0].path.c_str());
    return std::string(AppendPathName(archivePath, EngineString("BuildPlayer-") + sceneName).c_str());
}

// Walks depth first from the given objects, gathers every object reached, then filters and sorts.
// `instanceIDs` is both input and output and is overwritten only at the end.
void AssetBundleManager::CollectDependencyClosure(AssetBundle* bundle, const std::vector<EngineString>& names,
    bool scriptsOnly, dynamic_array<int32_t>& instanceIDs)
{
    if (instanceIDs.empty())
        return;
    dynamic_array<int32_t> candidates(kMemFile);
    // Without names the input is taken as it stands, so duplicates and loaded objects stay in.
    if (names.empty())
        candidates = instanceIDs;
    else
    {
        InstanceIDSet visited(kClosureBuckets);
        // dense_hash_set needs its empty key set before the first insert.
        visited.set_empty_key(0);
        visited.set_deleted_key(-1);
        std::vector<ClosureLevel> stack;
        stack.push_back(ClosureLevel{bundle, names, instanceIDs, 0});
        while (!stack.empty())
        {
            // This reference dies when the stack grows, so the push is the last step of the loop.
            // The index is advanced before that, and the level later resumes at its next object.
            ClosureLevel& level = stack.back();
            if (level.next == level.objects.size())
            {
                stack.pop_back();
                continue;
            }
            const int32_t object = level.objects[level.next++];
            // 0 and -1 are the set's reserved keys and name no object.
            if (object == 0 || object == -1 || !visited.insert(object).second || IsLoaded(object))
                continue;
            dynamic_array<int32_t> preload(kMemFile);
            AssetBundle* owner = nullptr;
            // The level's own bundle is asked first, then the named ones in order, and the first
            // that knows the object wins.
            if (level.bundle != nullptr && level.bundle->AppendPreloadObjects(object, preload))
                owner = level.bundle;
            for (size_t i = 0; owner == nullptr && i < level.names.size(); ++i)
            {
                AssetBundle* named = FindBundleByName(level.names[i].c_str());
                if (named != nullptr && named->AppendPreloadObjects(object, preload))
                    owner = named;
            }
            // The next level searches with the owner's own dependency names. If object 10 of
            // bundle A preloads 11, and 11 is found in B, the objects 11 preloads are looked up in
            // B and B's dependencies. An object without an owner stays in the result but leads no
            // further.
            if (owner != nullptr)
                stack.push_back(ClosureLevel{owner, NamesOf(*owner), preload, 0});
        }
        for (int32_t object : visited)
            candidates.push_back(object);
    }

    PersistentManager& manager = GetPersistentManager();
    dynamic_array<PreloadRecord> records(kMemFile);
    for (int32_t object : candidates)
    {
        const int classID = manager.GetClassIDFromInstanceID(object);
        // Scripts are picked out only after the walk, because they may be reachable only through
        // objects of other classes.
        if (scriptsOnly && classID != kMonoScriptClassID)
            continue;
        // If the lookup leaves this untouched, file index -1 sorts the object ahead of those with
        // a real file in its group.
        SerializedObjectIdentifier location{-1, 0};
        manager.InstanceIDToSerializedObjectLocked(object, location);
        records.push_back(PreloadRecord{object, static_cast<int32_t>( classID == kMonoScriptClassID ? -1 : 0), location.serializedFileIndex,
            location.localIdentifierInFile});
    }
    std::sort(records.begin(), records.end(), &StoredBefore);
    instanceIDs.clear();
    for (const PreloadRecord& record : records)
        instanceIDs.push_back(record.instanceID);
}

AssetBundleManager& GetAssetBundleManager()
{
    // Also covers a call made before the start-up step has run.
    CreateAssetBundleManager(nullptr);
    return *s_AssetBundleManager;
}
