#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Core/ConstantString.h"
#include "Runtime/Core/STLAllocator.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Core/dynamic_array.h"

class AssetBundle;

// The registry of loaded asset bundles: by their bundle name, and the bundle
// of each scene that a streamed-scene bundle carries. It computes, for scene
// loads and bundle loads, the objects to preload across bundles in storage
// order. Holds plain pointers; bundles unregister themselves when unloaded.
// Thread safety: main thread only (the scene loader's dependency walk runs
// while the main thread waits for it); no lock of its own.
class AssetBundleManager
{
public:
    // A second bundle of one name replaces the first silently; a scene that
    // is already registered stays with its first bundle (with a warning).
    void RegisterBundle(AssetBundle* bundle);
    // Scene entries go only when they name this bundle.
    void UnregisterBundle(AssetBundle* bundle);
    AssetBundle* FindBundleByName(const char* name) const;
    // The path the scene's serialized file is opened under, "" when no loaded
    // bundle (still owning its archive) carries it.
    std::string GetScenePathForBundle(const char* sceneName) const;
    // Replaces `instanceIDs` with the closure of their preload objects across
    // `bundle` and the bundles `dependencies` names (only the given objects
    // when the list is empty), sorted scripts first, then by file and local
    // identifier; `scriptsOnly` keeps the scripts alone.
    template<class Names>
    void CollectDependencies(const AssetBundle* bundle, const Names& dependencies, bool scriptsOnly,
        dynamic_array<int32_t>& instanceIDs)
    {
        std::vector<EngineString> names;
        for (const auto& name : dependencies)
            names.push_back(EngineString(name.c_str()));
        CollectDependencyClosure(const_cast<AssetBundle*>(bundle), names, scriptsOnly, instanceIDs);
    }

    int GetBundleCount() const { return static_cast<int>(m_BundlesByName.size()); }

private:
    typedef std::pair<ConstantString, AssetBundle*> NamedBundle;
    typedef std::map<EngineString, AssetBundle*, std::less<EngineString>,
        stl_allocator<std::pair<const EngineString, AssetBundle*>, kMemFile>> SceneMap;

    void CollectDependencyClosure(AssetBundle* bundle, const std::vector<EngineString>& names, bool scriptsOnly,
        dynamic_array<int32_t>& instanceIDs);
    std::vector<NamedBundle>::iterator LowerBound(const char* name);
    std::vector<NamedBundle>::const_iterator LowerBound(const char* name) const;

    std::vector<NamedBundle> m_BundlesByName;
    SceneMap m_Scenes;
};

// Made by the runtime initialise step "AssetBundle" / "AssetBundleManager"
// (or on first use), destroyed by its clean-up.
AssetBundleManager& GetAssetBundleManager();
