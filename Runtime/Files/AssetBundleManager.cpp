/*
 * Keeps a map from bundle name to preload object IDs under one mutex. AddBundle and RemoveBundle
 * maintain it, and CollectDependencies reads it for the names a load depends on.
 */
#include "Runtime/Files/AssetBundleManager.h"

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/Mutex.h"

namespace
{
// A function-local static is constructed on first use, and C++ makes that construction safe
// between threads.
Mutex& BundleMutex()
{
    static Mutex s_Mutex;
    return s_Mutex;
}
}

void AssetBundleManager::AddBundle(const char* name, const dynamic_array<int32_t>& preloadObjects)
{
    MutexAutoLock lock(BundleMutex());
    // The IDs are copied, so the caller's array need not outlive the call.
    m_Bundles[EngineString(name)] = std::vector<int32_t>(preloadObjects.begin(), preloadObjects.end());
}

void AssetBundleManager::RemoveBundle(const char* name)
{
    MutexAutoLock lock(BundleMutex());
    m_Bundles.erase(EngineString(name));
}

void AssetBundleManager::CollectDependencies(const AssetBundle* bundle, const std::vector<EngineString>& dependencies,
    bool scriptsOnly, dynamic_array<int32_t>& instanceIDs)
{
    (void)bundle;
    if (scriptsOnly)
        return;
    MutexAutoLock lock(BundleMutex());
    for (const EngineString& name : dependencies)
    {
        std::map<EngineString, std::vector<int32_t>>::const_iterator found = m_Bundles.find(name);
        if (found == m_Bundles.end())
            continue;
        // Nothing is filtered: an ID listed by two dependencies is appended twice.
        for (int32_t instanceID : found->second)
            instanceIDs.push_back(instanceID);
    }
}

AssetBundleManager& GetAssetBundleManager()
{
    static AssetBundleManager* s_Manager = KEMRA_NEW(AssetBundleManager, kMemManager)();
    return *s_Manager;
}
