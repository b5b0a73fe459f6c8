#pragma once

// What the scene manager asks when it resolves a scene's files: the build
// settings' scene list, which lives with the player's managers, and whether
// a path is open as an asset bundle's stream in the persistent manager. The
// player's start-up installs these. Until then (and for null members) the
// list is empty and no path is a bundle's.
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
};

// Copies `hooks`; null puts the defaults back.
void SetSceneListHooks(const SceneListHooks* hooks);
const SceneListHooks& GetSceneListHooks();
