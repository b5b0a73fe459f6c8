#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Core/dynamic_array.h"

class AssetBundle;

// The registry of loaded asset bundles, by name, each with the objects a load
// that depends on it must bring in. Holds only what scene loads ask of it
// until bundles themselves are built.
// Thread safety: the scene load asks from the loading thread while the main
// thread may add or remove bundles: every call takes the registry's mutex.
class AssetBundleManager
{
public:
    // Records (or replaces) a loaded bundle and its preload objects.
    void AddBundle(const char* name, const dynamic_array<int32_t>& preloadObjects);
    void RemoveBundle(const char* name);
    // Appends to `instanceIDs` the preload objects of every loaded bundle that
    // `dependencies` names (names not loaded are skipped). `bundle` is the
    // bundle asking, or null for a scene; `scriptsOnly` keeps only script
    // assets, which this registry does not tell apart, so it adds nothing then.
    void CollectDependencies(const AssetBundle* bundle, const std::vector<EngineString>& dependencies, bool scriptsOnly,
        dynamic_array<int32_t>& instanceIDs);

    // The path of the scene `sceneName` in a loaded bundle, "" when no loaded
    // bundle holds it (bundles list no scenes yet).
    std::string GetScenePathForBundle(const char* sceneName) const
    {
        (void)sceneName;
        return std::string();
    }

private:
    std::map<EngineString, std::vector<int32_t>> m_Bundles;
};

AssetBundleManager& GetAssetBundleManager();
