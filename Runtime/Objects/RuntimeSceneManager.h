#pragma once

#include <cstdint>
#include <string>

#include "Runtime/Core/Hash128.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Serialize/Transfer/RemapFunctors.h"

class LoadSceneOperation;
class Object;
class Transform;

// A transform's node in its scene's root list. `next` is null while unlinked;
// `prevNext` points at the previous node's `next` (or the list head).
struct SceneRootNode
{
    SceneRootNode* next = nullptr;
    SceneRootNode** prevNext = nullptr;
    Transform* owner = nullptr;

    bool IsLinked() const { return prevNext != nullptr; }
};

// One scene record: its handle, path and name, shared-assets path, GUID, build
// index, state and the intrusive list of its root transforms (owned by the
// object registry).
// Thread safety: main thread only.
class KemraScene
{
public:
    enum State
    {
        kNotLoaded = 0,
        kLoading = 1,
        kLoaded = 2,
    };

    // The scene's own level managers, in manager-slot order from kSceneSettings.
    static constexpr int kLevelManagerCount = 4;

    explicit KemraScene(int handle) : m_Handle(handle), m_BuildIndex(-1), m_State(kNotLoaded), m_RootHead(nullptr) {}
    KemraScene(const KemraScene&) = delete;
    KemraScene& operator=(const KemraScene&) = delete;
    // Unlinks every root still listed.
    ~KemraScene();

    int GetHandle() const { return m_Handle; }
    int GetBuildIndex() const { return m_BuildIndex; }
    void SetBuildIndex(int index) { m_BuildIndex = index; }
    State GetState() const { return m_State; }
    void SetState(State state) { m_State = state; }
    // The scene's path; setting it also names the scene after its last
    // component without the extension.
    const std::string& GetPath() const { return m_Path; }
    void SetPath(const char* path);
    const std::string& GetName() const { return m_Name; }
    // A load by name keeps the name it was asked for.
    void SetName(const char* name) { m_Name = name != nullptr ? name : ""; }
    const Hash128& GetGUID() const { return m_GUID; }
    void SetGUID(const Hash128& guid) { m_GUID = guid; }
    const std::string& GetSharedAssetsPath() const { return m_SharedAssetsPath; }
    void SetSharedAssetsPath(const char* path) { m_SharedAssetsPath = path != nullptr ? path : ""; }

    // Instance IDs (0: none) of the level managers, `index` 0 being slot kSceneSettings.
    int32_t GetLevelManager(int index) const { return m_LevelManagers[index]; }
    void SetLevelManager(int index, int32_t instanceID) { m_LevelManagers[index] = instanceID; }

    // Does nothing when the node is already linked; else inserts it at the
    // front and records this scene in the transform.
    void LinkRoot(Transform& transform);
    SceneRootNode* GetFirstRoot() const { return m_RootHead; }
    size_t CountRoots() const;

private:
    int m_Handle;
    int m_BuildIndex;
    State m_State;
    std::string m_Path;
    std::string m_Name;
    std::string m_SharedAssetsPath;
    Hash128 m_GUID;
    SceneRootNode* m_RootHead;
    int32_t m_LevelManagers[kLevelManagerCount] = {};
};

// Destroys the scene's own level managers at once and clears their IDs.
void DestroyLevelManagersOfScene(KemraScene& scene);

// Removes the node from its list when linked and clears its links and the
// transform's scene; otherwise nothing.
void UnlinkSceneRootNode(Transform& transform);

// Where a scene's files are: what GetScenePathByBuildIndex resolves.
struct SceneFileInfo
{
    std::string path;
    std::string levelFile;
    std::string sharedAssetsFile;
    int buildIndex = -1;
};

// The scenes the player knows: the scene list, the active scene and the list of
// scenes being loaded. While it exists, the unused-asset collector keeps every
// listed scene's level managers. Holds the least the object model needs; the loading
// and the player loop extend it. By default no scene is active.
// Thread safety: main thread only.
class RuntimeSceneManager
{
public:
    RuntimeSceneManager();
    virtual ~RuntimeSceneManager();
    RuntimeSceneManager(const RuntimeSceneManager&) = delete;
    RuntimeSceneManager& operator=(const RuntimeSceneManager&) = delete;

    // A new record, appended to the scene list; owned by the manager.
    KemraScene* CreateScene();
    // False when the scene is not listed; else unlisted and deleted.
    bool RemoveScene(KemraScene* scene);
    size_t GetSceneCount() const { return m_Scenes.size(); }
    KemraScene* GetSceneAt(size_t index) const { return m_Scenes[index]; }
    // The listed scene with that handle, or null.
    virtual KemraScene* GetSceneByHandle(int handle) const;
    // Moves every root of `source` into `destination`, then unloads the
    // emptied source. Both must be loaded and distinct; otherwise an error
    // is logged and nothing changes.
    virtual void MergeScenes(KemraScene* source, KemraScene* destination);

    // Resolves a scene's path, level file, shared-assets file and build
    // index: by name (build index -1) from a loaded asset bundle or the
    // build settings' list, or by build index. False when nothing matches:
    // an index at or past the end of the list (or negative other than -1)
    // silently, a name not found with the build-settings error.
    bool GetScenePathByBuildIndex(const char* name, int buildIndex, SceneFileInfo& out) const;

    // Unloads one listed scene: its roots are destroyed, the will-unload list
    // hears its handle, its level managers go and the record is freed. False
    // for a scene still loading, the last loaded one (with a warning) and a
    // scene whose roots refuse to be destroyed (with an error; it stays).
    bool UnloadScene(KemraScene* scene);

    // Null when no scene is active.
    KemraScene* GetActiveScene() const { return m_ActiveScene; }
    // False for a scene that is not loaded or already active. Otherwise it
    // becomes active, its level managers go into their slots and the
    // active-scene-changed list hears (previous, new).
    bool SetActiveScene(KemraScene* scene);
    // Runs the will-unload list for every loaded scene, then frees every
    // record not still loading: loaded ones lose their level managers and
    // their roots are unlinked (the objects are the caller's). No scene is
    // active afterwards.
    void ReleaseAllLoadedScenes();

    // The scenes being integrated, in order.
    void AddScene(KemraScene* scene);
    // The top scene becomes loaded and leaves the loading list; it becomes
    // the active scene (SetActiveScene) when none is.
    void PopLoadingScene();
    const dynamic_array<KemraScene*>& GetLoadingScenes() const { return m_Loading; }
    // The last loading entry when there is a non-null one, else the active scene.
    KemraScene* GetSceneForNewRoots() const;

    // An empty, loaded scene with default level managers, made active (the
    // scene the player starts in before its first scene loads).
    KemraScene* CreateInitialScene();

    // Starts loading a scene: a new record (state loading, appended to the
    // scene list, given to the caller through `outScene`) and its operation,
    // queued in the preload manager. The caller holds one reference to the
    // operation. Load modes: 0 single, 1 additive, 2 first scene (single,
    // then the managers re-awakened). The loading itself goes through the
    // SceneLoadHooks; without them the record stays unloaded and the answer
    // is null.
    LoadSceneOperation* LoadSceneAsync(const char* path, const char* levelFile, const char* sharedAssetsFile,
        const Hash128& guid, int buildIndex, int loadMode, bool mustCompleteNextFrame, KemraScene** outScene);
    // As LoadSceneAsync, then waits until every queued operation is done.
    KemraScene* LoadScene(const char* path, const char* levelFile, const char* sharedAssetsFile, const Hash128& guid,
        int buildIndex, int loadMode);

    // Keeps a root game object (or the game object of a component on one)
    // through single-mode scene switches: it leaves its scene's root list.
    // False, with a logged error, for anything else.
    bool DontDestroyOnLoad(Object& object);
    // Empties `out`, then adds each surviving object and everything it
    // references; survivors that are gone leave the list.
    void CollectDontDestroyOnLoadObjects(InstanceIDSet& out);
    const dynamic_array<int32_t>& GetDontDestroyOnLoadObjects() const { return m_DontDestroyOnLoad; }
    // Forgets every surviving object (before the first scene load).
    void ClearPendingScenes() { m_DontDestroyOnLoad.clear(); }

private:
    bool UnloadLoadedScene(KemraScene& scene);
    // False, with an error naming it, when a root is still listed afterwards.
    bool DestroySceneRoots(KemraScene& scene);

    dynamic_array<KemraScene*> m_Scenes;
    dynamic_array<KemraScene*> m_Loading;
    dynamic_array<int32_t> m_DontDestroyOnLoad;
    KemraScene* m_ActiveScene;
};

// The live game objects that a single-mode scene switch destroys: neither
// persistent nor marked with hide-flag value 4.
void CollectObjectsForUnload(dynamic_array<int32_t>& out);
// Destroys those (roots first, with their hierarchies, then what is left),
// releases the replaced scenes' records, runs the did-unload list and prints
// "UnloadTime: %f ms".
void UnloadScene();

// The process-wide manager, created by the runtime initialise table.
RuntimeSceneManager& GetRuntimeSceneManager();
