#pragma once

class AwakeFromLoadQueue;
class KemraScene;

// The scene-level managers (scene settings, render settings, lightmap
// settings, navigation settings: manager slots kSceneSettings to
// kNavMeshSettings). Each scene keeps its own four; the active scene's sit in
// the manager context.
// Thread safety: main thread only.
namespace LevelManagers
{
// Takes the scene's managers from the objects being awakened (null: none),
// the first of each class found; a later one of a class already held is
// reported with "Multiple managers are loaded of type: %s" and left alone.
// Each kind still missing whose class is registered gets a fresh object, reset,
// awakened and named after its class.
void LoadFromScene(KemraScene& scene, const AwakeFromLoadQueue* loaded);
// Puts the scene's managers into their slots; a kind whose object is gone
// leaves its slot as it was.
void AssignFromScene(const KemraScene& scene);
}
