#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Core/dynamic_array.h"

// What the scene manager asks when it resolves a scene's files: the build
// settings' scene list, which lives with the player's managers, and whether
// a path is open as an asset bundle's stream in the persistent manager; and
// of the loaded asset bundles, which live with the player's managers too:
// the path of a scene a bundle carries and the objects a scene load must
// preload from the bundles it depends on. The player's start-up installs
// these. Until then (and for null members) the list is empty, no path is a
// bundle's, no bundle carries a scene and a scene preloads only its own list.
//
// Thread safety: installed on the main thread before the first scene loads;
// called on the main thread.
struct SceneListHooks
{
    int (*getSceneCount)();
    // The listed path and level file of an index below the count.
    const char* (*getScenePath)(int index);
    const char* (*getLevelFileName)(int index);
    // -1 when no listed scene has that name.
    int (*getSceneIndexByName)(const char* name);
    bool (*isExternalStream)(const char* path);
    // "" when no loaded bundle carries the scene.
    std::string (*getScenePathForBundle)(const char* sceneName);
    // Replaces `instanceIDs` with their preload closure across the loaded
    // bundles `dependencies` names, in storage order.
    void (*collectBundleDependencies)(const std::vector<EngineString>& dependencies,
        dynamic_array<int32_t>& instanceIDs);
};

// Copies `hooks`; null puts the defaults back.
void SetSceneListHooks(const SceneListHooks* hooks);
const SceneListHooks& GetSceneListHooks();
