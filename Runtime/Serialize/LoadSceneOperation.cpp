/*
 * Loads a scene file with the assets it needs, then switches to the scene or adds it. The loading
 * thread reads the preload list, the shared assets and last the level file, whose non-asset
 * objects are collected in the awake queue. The main thread integrates the assets in slices, waits
 * one more step, and then registers and awakens that queue in one go. A single load unloads the
 * old scene just before that. The operation holds the scene until the switch is done, and its
 * destructor removes a scene that never got there.
 */
#include "Runtime/Serialize/LoadSceneOperation.h"

#include <vector>

#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Objects/SceneListHooks.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/GarbageCollector.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/LevelManagers.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/RuntimeSceneManager.h"
#include "Runtime/Objects/SceneLoadHooks.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/PreloadData.h"
#include "Runtime/Serialize/PreloadManager.h"
#include "Runtime/Serialize/SceneSwitchHooks.h"
#include "Runtime/Serialize/UnloadUnusedAssetsOperation.h"
#include "Platform/Foundation/PlatformHooks.h"

namespace
{
// The object with this path ID in the shared assets file is expected to be the PreloadData; an
// object of another type there gives no preload list.
constexpr int64_t kPreloadDataPathID = 1;

// Assets of the level file are integrated through the object queue; everything
// else in it is awakened together, in the awake queue's order.
bool IsAwakenedWithScene(int classID)
{
    const int queuedAssets[] = {kMaterialClassID, kSpriteClassID, kTextureClassID, kMeshClassID, kAnimationClipClassID};
    for (int asset : queuedAssets)
    {
        if (IsDerivedFrom(classID, asset))
            return false;
    }
    return true;
}

// Main lock first, then the loading lock: the order every thread keeps, so
// a main-thread dereference that holds the main lock never waits on a
// loading thread that holds the loading lock and wants the main one.
class MainAndLoadingLock
{
public:
    explicit MainAndLoadingLock(PersistentManager& manager) : m_Manager(manager)
    {
        m_Manager.Lock();
        m_Manager.LockLoading();
    }
    ~MainAndLoadingLock()
    {
        m_Manager.UnlockLoading();
        m_Manager.Unlock();
    }
    MainAndLoadingLock(const MainAndLoadingLock&) = delete;
    MainAndLoadingLock& operator=(const MainAndLoadingLock&) = delete;

private:
    PersistentManager& m_Manager;
};

LoadSceneOperation* QueueSceneLoad(KemraScene& scene, const char* levelFile, int loadMode, bool mustCompleteNextFrame)
{
    LoadSceneOperation* operation =
        KEMRA_NEW(LoadSceneOperation, kMemNewDelete)(&scene, levelFile, loadMode, mustCompleteNextFrame);
    // Set before the operation is queued: its destructor removes a scene still in this state, so a
    // load dropped before its switch takes its scene along.
    scene.SetState(KemraScene::kLoading);
    GetPreloadManager().AddToQueue(operation);
    // The replaced scenes' assets go once the switch has run.
    if (loadMode == LoadSceneOperation::kSingle)
        UnloadUnusedAssetsOperation::Create(true)->Release();
    return operation;
}

void CompleteSceneLoad(LoadSceneOperation* operation)
{
    // Waits for every queued operation, not just this one. The caller's reference is then given
    // back, so the operation must not be used afterwards.
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    operation->Release();
}

const SceneLoadHooks kSceneLoadHooks = {&QueueSceneLoad, &CompleteSceneLoad};
}

void InstallSceneLoadHooks()
{
    SetSceneLoadHooks(&kSceneLoadHooks);
}

void RemoveSceneLoadHooks()
{
    SetSceneLoadHooks(nullptr);
}

// With a null scene the awake callbacks get handle 0 and the level message carries -1.
LoadSceneOperation::LoadSceneOperation(KemraScene* scene, const char* levelPath, int loadMode, bool mustCompleteNextFrame)
    : m_Scene(scene)
    , m_LevelPath(levelPath != nullptr ? levelPath : "")
    , m_SharedAssetsPath(scene != nullptr ? scene->GetSharedAssetsPath().c_str() : "")
    , m_AwakeQueue(kMemSerialization)
    , m_LoadMode(loadMode)
    , m_AllowSceneActivation(true)
    , m_ReadyForActivation(false)
    , m_MustCompleteNextFrame(mustCompleteNextFrame)
{
}

LoadSceneOperation::~LoadSceneOperation()
{
    // IntegrateMainThread clears m_Scene at its end, so a scene found here in the loading state
    // was never switched to.
    if (m_Scene != nullptr && m_Scene->GetState() == KemraScene::kLoading)
        GetRuntimeSceneManager().RemoveScene(m_Scene);
    m_Scene = nullptr;
}

void LoadSceneOperation::CollectPreloadList(dynamic_array<int32_t>& preload)
{
    if (m_SharedAssetsPath.empty())
        return;
    PersistentManager& manager = GetPersistentManager();
    const int32_t instanceID = manager.GetInstanceIDFromPathAndFileID(m_SharedAssetsPath.c_str(), kPreloadDataPathID);
    Object::LockRegistry();
    Object* object = Object::IDToPointer(instanceID);
    Object::UnlockRegistry();
    // Read with the registry lock released: reading takes the persistent
    // manager's locks, which come before it.
    if (object == nullptr)
        object = manager.ReadObject(instanceID);
    // The cast gives null both for a failed read and for an object of another type; the preload
    // list then stays as it was.
    PreloadData* preloadData = dynamic_cast<PreloadData*>(object);
    if (preloadData == nullptr)
        return;
    preloadData->GetAssets(preload);
    const SceneListHooks& hooks = GetSceneListHooks();
    if (hooks.collectBundleDependencies != nullptr)
        hooks.collectBundleDependencies(preloadData->m_Dependencies, preload);
}

void LoadSceneOperation::Perform()
{
    IncrementSubstanceLoads();
    PersistentManager& manager = GetPersistentManager();

    dynamic_array<int32_t> preload(kMemSerialization);
    CollectPreloadList(preload);

    std::vector<int64_t> levelPathIDs;
    std::vector<int> levelClassIDs;
    std::vector<int64_t> toLoad;
    std::vector<size_t> awakened;
    {
        MainAndLoadingLock lock(manager);
        manager.GetAllFileIDs(m_LevelPath.c_str(), levelPathIDs, levelClassIDs);
        // Asked once the level file was tried: its open sets the error.
        const EngineString error = manager.GetLoadErrorMessage(m_LevelPath.c_str());
        if (!error.empty())
            LogError(error);
        for (size_t i = 0; i < levelPathIDs.size(); ++i)
        {
            // Global managers found in the level file are left out and not read again with each
            // scene.
            if (IsDerivedFrom(levelClassIDs[i], kGlobalGameManagerClassID))
                continue;
            // Holds positions in toLoad, not path IDs, because the read answers with a list of
            // instance IDs in that order. For path IDs 1 to 4 being a global manager, a scene
            // object, a mesh and another scene object, toLoad is {2, 3, 4} and awakened is {0, 2}.
            if (IsAwakenedWithScene(levelClassIDs[i]))
                awakened.push_back(toLoad.size());
            toLoad.push_back(levelPathIDs[i]);
        }
    }

    // Every object of the three lists counts from the start, so the progress
    // only ever grows.
    std::vector<int64_t> sharedPathIDs;
    // Listed before anything is read, because the total below needs the count.
    if (!m_SharedAssetsPath.empty())
        manager.ListFileIDs(m_SharedAssetsPath.c_str(), sharedPathIDs);
    LoadProgress::CallbackEntry callback = {&ObjectLoadedCallback, this};
    LoadProgress progress;
    progress.progress = &GetProgressStorage();
    progress.weight = 0.9f;
    progress.total = (float)(toLoad.size() + preload.size() + sharedPathIDs.size());
    progress.callbacks = &callback;
    progress.capacity = progress.count = 1;

    // The level file is read last, so the assets its objects refer to in the other two lists have
    // had their turn by then.
    manager.LoadObjectsThreaded(preload.data(), preload.size(), progress);
    preload.clear_dealloc();

    std::vector<int32_t> instanceIDs;
    if (!sharedPathIDs.empty())
        manager.LoadFileCompletelyThreaded(m_SharedAssetsPath.c_str(), sharedPathIDs.data(), instanceIDs,
            (int)sharedPathIDs.size(), false, progress);
    manager.CopyLoadedObjectsToOperation(*this);

    {
        // Both locks stay held from the level read until its objects are in the awake queue and
        // the streams are dealt with, so no thread that needs either lock gets in between.
        MainAndLoadingLock lock(manager);
        // Still holds the shared file's IDs; emptied so that position i answers to toLoad[i].
        instanceIDs.clear();
        if (!toLoad.empty())
            manager.LoadFileCompletelyThreaded(m_LevelPath.c_str(), toLoad.data(), instanceIDs, (int)toLoad.size(), true, progress);
        std::vector<int32_t> awakeIDs;
        for (size_t index : awakened)
        {
            // An object that could not be read has no ID here and is left out. The size test
            // covers a list shorter than toLoad.
            if (index < instanceIDs.size() && instanceIDs[index] != 0)
                awakeIDs.push_back(instanceIDs[index]);
        }
        manager.QueueThreadedObjects(awakeIDs.data(), awakeIDs.size(), m_AwakeQueue);
        manager.CopyLoadedObjectsToOperation(*this);
        // Done only now that both files have been read. External streams are left as they are.
        if (!manager.IsExternalStream(m_LevelPath.c_str()))
            manager.UnloadStream(m_LevelPath.c_str(), false);
        if (!m_SharedAssetsPath.empty() && !manager.IsExternalStream(m_SharedAssetsPath.c_str()))
            manager.UnloadStream(m_SharedAssetsPath.c_str(), false);
    }
    // Reading ends at 0.9; the rest is added when IntegrateMainThread has finished the switch.
    SetProgress(0.9f);
}

bool LoadSceneOperation::IntegrateTimeSliced(int32_t budgetMilliseconds)
{
    if (!LoadOperation::IntegrateTimeSliced(budgetMilliseconds))
        return false;
    // The first call that finds the assets done sets the flag and returns false, and the next one
    // returns true. In a state other than kPerformed there is no extra step.
    if (m_ReadyForActivation || GetState() != kPerformed)
        return true;
    // The switch waits for the step after the one that finished the assets.
    m_ReadyForActivation = true;
    return false;
}

// Callers register the queue's objects first, so an object that wakes can look up the others by
// instance ID.
void LoadSceneOperation::AwakeSceneObjects()
{
    if (m_Scene != nullptr)
    {
        // The level managers come before the awakening, so objects that wake find them set up.
        // Only a load that replaces the scene also assigns them.
        LevelManagers::LoadFromScene(*m_Scene, &m_AwakeQueue);
        if (!IsAdditive(m_LoadMode))
            LevelManagers::AssignFromScene(*m_Scene);
    }
    const int handle = m_Scene != nullptr ? m_Scene->GetHandle() : 0;
    // Handlers see the same queue before and after the awakening, so it is not emptied here;
    // IntegrateMainThread does that at its end.
    GlobalCallbacks::Get().beforeSceneAwake.Invoke(handle, m_AwakeQueue, (int)m_LoadMode);
    m_AwakeQueue.AwakeFromLoadSimple();
    GlobalCallbacks::Get().afterSceneAwake.Invoke(handle, m_AwakeQueue, (int)m_LoadMode);
}

// The scenes already loaded stay, so nothing is marked or unloaded, and neither the level message
// nor singleSceneLoaded goes out.
void LoadSceneOperation::IntegrateAdditive()
{
    m_AwakeQueue.RegisterObjects();
    AwakeSceneObjects();
}

// The order matters: survivors are marked before the old scene unloads, the marks come off before
// the new objects are registered, and the clean-up runs once those are awake.
void LoadSceneOperation::IntegrateSingle()
{
    if (void (*hideKeyboard)() = GetSceneSwitchHooks().hideKeyboard)
        hideKeyboard();

    InstanceIDSet survivors;
    GetRuntimeSceneManager().CollectDontDestroyOnLoadObjects(survivors);
    std::vector<int32_t> marked;
    for (int32_t instanceID : survivors)
    {
        Object* object = Object::IDToPointer(instanceID);
        // An object that already has the flag is not recorded. If A lacks it and B has it, only A
        // enters the list, so B still has the flag after the switch.
        if (object == nullptr || (object->GetHideFlags() & kDontUnloadHideFlag) != 0)
            continue;
        marked.push_back(instanceID);
        object->SetHideFlags(object->GetHideFlags() | kDontUnloadHideFlag);
    }

    const SceneSwitchHooks& hooks = GetSceneSwitchHooks();
    if (hooks.sceneChanging != nullptr)
        hooks.sceneChanging();
    UnloadScene();

    // Only the mark this switch set comes off; the objects' own flags stay.
    for (int32_t instanceID : marked)
    {
        // Looked up again by ID, since a pointer kept across the unload could point to a destroyed
        // object.
        Object* object = Object::IDToPointer(instanceID);
        if (object != nullptr)
            object->SetHideFlags(object->GetHideFlags() & ~kDontUnloadHideFlag);
    }

    IgnorePlatformFocusHook();
    // Registered after the unload, so the new objects are not in the instance-ID map while the old
    // scene goes.
    m_AwakeQueue.RegisterObjects();
    AwakeSceneObjects();
    PostLoadCleanup();

    // The first scene of a run follows no other, so its objects get no level message.
    if (m_LoadMode != kFirstScene)
    {
        MessageData data;
        data.type = MessageIdentifier::kIntParameter;
        data.data = m_Scene != nullptr ? m_Scene->GetBuildIndex() : -1;
        SendMessageToAllGameObjects(kLevelWasLoaded, data);
    }
    GlobalCallbacks::Get().singleSceneLoaded.Invoke();
    // Comes last, so the awakening and the handlers above do not count as time since the level
    // loaded.
    if (hooks.resetLevelLoadTime != nullptr)
        hooks.resetLevelLoadTime();
}

void LoadSceneOperation::IntegrateMainThread()
{
    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    scenes.AddScene(m_Scene);
    // Discards anything left in the two ID queues, so it relies on the time slices having emptied
    // them.
    LoadOperation::IntegrateMainThread();
    switch (m_LoadMode)
    {
        case kSingle:
            IntegrateSingle();
            break;
        case kAdditive:
        case kAdditiveWithoutHook:
            IntegrateAdditive();
            break;
        case kFirstScene:
            IntegrateSingle();
            // Waits until the scene's own objects are awake, and is skipped when there is no
            // physics manager.
            if (Object* physics = GetManagerFromContextChecked(kPhysicsManager))
                physics->AwakeFromLoad(kDefaultAwakeFromLoad);
            break;
        default:
            // Nothing switches, but the objects read must still enter the
            // scene: left in the queue they would be lost with it.
            m_AwakeQueue.RegisterObjects();
            m_AwakeQueue.AwakeFromLoadSimple();
            break;
    }
    scenes.PopLoadingScene();
    // From here the scene no longer belongs to the operation, and the destructor must leave it
    // alone.
    m_Scene = nullptr;
    m_AwakeQueue.Clear();
    SetProgress(1.0f);
}
