#pragma once

class KemraScene;
class LoadSceneOperation;

// What the scene manager asks of scene loading, which lives above the object
// model. The persistence layer installs these when the persistent manager is
// created and removes them when it is cleaned up. Until then (and for null
// members) nothing loads: RuntimeSceneManager::LoadSceneAsync makes the scene
// record and answers no operation.
//
// Thread safety: installed on the main thread while no scene loads; called on
// the main thread.
struct SceneLoadHooks
{
    // Makes the load operation of `scene`, marks the record loading and
    // queues the operation (a single-mode load also queues an unload of
    // unused assets). The caller holds one reference to the operation.
    LoadSceneOperation* (*queueSceneLoad)(KemraScene& scene, const char* levelFile, int loadMode,
        bool mustCompleteNextFrame);
    // Waits until every queued asynchronous operation is complete, then drops
    // the caller's reference to `operation`.
    void (*completeSceneLoad)(LoadSceneOperation* operation);
};

// Copies `hooks`; null removes them.
void SetSceneLoadHooks(const SceneLoadHooks* hooks);
const SceneLoadHooks& GetSceneLoadHooks();
