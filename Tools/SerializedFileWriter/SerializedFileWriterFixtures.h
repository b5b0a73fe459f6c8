#pragma once

#include <cstdint>

// Writes the standard fixture files (and with them the fuzz seeds) into `dir`:
// a few SerializeTestObjects with a reference inside the file and one into
// another file, in every version the round-trip tests cover, both byte
// orders, with and without type trees. False when a file cannot be written.
// Needs the persistent manager and the test classes registered.
// Also writes the scene fixtures below.
bool WriteSerializedFileFixtures(const char* dir);

// Path IDs of the scene fixtures.
namespace SceneFixture
{
// "sharedassets0.assets": the preload list at 1 names 2, 3 and 2 again;
// 4 and the path IDs after it are assets nobody lists, enough of them that
// a load's progress must count them from the start to keep growing.
constexpr int64_t kPreloadData = 1;
constexpr int64_t kSharedAssetA = 2;
constexpr int64_t kSharedAssetB = 3;
constexpr int64_t kSharedAssetUnlisted = 4;
// "level0": a render-settings manager, quality settings (a global manager a
// scene load must never read), the game object "Root" with its transform and
// the child "Child" below it, a texture, and an object that references
// shared asset A.
constexpr int64_t kRenderSettings = 1;
constexpr int64_t kGlobalManager = 2;
constexpr int64_t kRootGameObject = 3;
constexpr int64_t kRootTransform = 4;
constexpr int64_t kChildGameObject = 5;
constexpr int64_t kChildTransform = 6;
constexpr int64_t kTexture = 7;
constexpr int64_t kSceneObject = 8;
constexpr int kLevelObjectCount = 8;
constexpr int kSharedAssetsUnlistedCount = 30;
constexpr int kSharedAssetsObjectCount = 3 + kSharedAssetsUnlistedCount;
}

// Writes "level0" and "sharedassets0.assets" (as above) into `dir`, known to
// the persistent manager as `levelName` and `sharedAssetsName`, with
// references between them. The objects written are destroyed again and the
// manager forgets both files' IDs, so a load reads them afresh. False when a
// file cannot be written.
bool WriteSceneFixtures(const char* dir, const char* levelName = "level0",
    const char* sharedAssetsName = "sharedassets0.assets");
