/*
 * Answers two questions about resources: which objects lie under a path, and what must be loaded
 * before one is used. Path look-ups search a multimap with a lower-cased key. Preloading walks the
 * dependency records twice, finding each record by binary search, so SortDependentAssets must have
 * run after the last change to them; reading the manager does that itself.
 */
#include "Runtime/Player/Managers/ResourceManager.h"

#include <algorithm>

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/ObjectRegistryStorage.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

#include <sparsehash/dense_hash_set>

namespace
{
int ClassIDOf(int32_t instanceID)
{
    // An object already in memory answers for itself; otherwise the persistent manager is asked by
    // ID, and 0 stands for no answer when there is none.
    if (const Object* object = Object::IDToPointer(instanceID))
        return object->GetClassID();
    PersistentManager* persistent = GetPersistentManagerPtr();
    return persistent != nullptr ? persistent->GetClassIDFromInstanceID(instanceID) : 0;
}
}

ResourceManager::Range ResourceManager::FindResourcesByPath(const char* path) const
{
    EngineString key(path != nullptr ? path : "");
    ToLowerInPlace(key);
    return m_Container.equal_range(key);
}

void ResourceManager::SortDependentAssets()
{
    // Stable, so records with the same ID keep their stored order and FindDependency settles on
    // the first of them.
    std::stable_sort(m_DependentAssets.begin(), m_DependentAssets.end(),
        [](const ResourceManager_Dependency& a, const ResourceManager_Dependency& b)
        { return a.m_Object.GetInstanceID() < b.m_Object.GetInstanceID(); });
}

int ResourceManager::FindDependency(int32_t instanceID) const
{
    Dependencies::const_iterator found = std::lower_bound(m_DependentAssets.begin(), m_DependentAssets.end(), instanceID,
        [](const ResourceManager_Dependency& entry, int32_t id) { return entry.m_Object.GetInstanceID() < id; });
    // The search stops at the first ID not below the wanted one: with 10, 20, 40 stored, 30 lands
    // on 40, hence the equality test.
    if (found == m_DependentAssets.end() || found->m_Object.GetInstanceID() != instanceID)
        return -1;
    return (int)(found - m_DependentAssets.begin());
}

void ResourceManager::PreloadDependencies(int32_t instanceID)
{
    // Scripts first: every script a component refers to is present before
    // the objects that use it are read.
    PreloadDependencyPass(instanceID, true);
    PreloadDependencyPass(instanceID, false);
}

void ResourceManager::PreloadDependencyPass(int32_t instanceID, bool scriptsOnly)
{
    // An explicit stack: a long chain in the player data must not exhaust
    // the thread's stack. Each frame is an entry and its next dependency.
    google::dense_hash_set<int32_t, InstanceIDHashFunctor, std::equal_to<int32_t>, HashMapAllocator<int32_t, kMemResource>>
        visited;
    // The set needs its empty marker before the first insert and can't hold that value, which is
    // why zero dependencies are skipped below.
    visited.set_empty_key(0);
    struct Frame
    {
        int entry;
        size_t next;
    };
    dynamic_array<Frame> stack(kMemTempAlloc);
    const int root = FindDependency(instanceID);
    if (root < 0)
        return;
    visited.insert(instanceID);
    stack.push_back(Frame{root, 0});
    while (!stack.empty())
    {
        Frame& top = stack.back();
        const ResourceManager_Dependency::Dependencies& dependencies = m_DependentAssets[top.entry].m_Dependencies;
        if (top.next >= dependencies.size())
        {
            stack.pop_back();
            continue;
        }
        // Advancing `next` before the push lets this frame resume at the following dependency. The
        // push may move the stack's storage, so `top` is not used after it.
        const int32_t dependency = dependencies[top.next++].GetInstanceID();
        // Dereferenced for the load alone. Non-scripts are still walked in the script pass, since
        // scripts may lie deeper.
        if (!scriptsOnly || ClassIDOf(dependency) == kMonoScriptClassID)
            PPtr<Object>::FromInstanceID(dependency).Dereference();
        if (dependency == 0 || visited.count(dependency) != 0)
            continue;
        const int next = FindDependency(dependency);
        if (next < 0)
            continue;
        visited.insert(dependency);
        stack.push_back(Frame{next, 0});
    }
}

ResourceManager* GetResourceManager()
{
    return static_cast<ResourceManager*>(GetManagerFromContext(kResourceManager));
}

IMPLEMENT_OBJECT_SERIALIZE(ResourceManager)
