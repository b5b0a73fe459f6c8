/*
 * Keeps the list of scene records, moves each through its states (not loaded, loading, loaded),
 * and tears scenes down singly or all together. A record is created and listed first, the
 * installed load hooks fill it, and popping it off the loading list makes it loaded and possibly
 * active. Each record heads an intrusive list of root transforms, whose nodes live in the
 * transforms, so a record must unlink its roots before it is freed. Unloading runs in a fixed
 * order: pick another active scene, destroy roots, notify listeners, destroy level managers, free
 * the record.
 */
#include "Runtime/Objects/RuntimeSceneManager.h"

#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Core/RuntimeStatic.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Core/TimeUtilities.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GarbageCollector.h"
#include "Runtime/Objects/LevelManagers.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/SceneListHooks.h"
#include "Runtime/Objects/SceneLoadHooks.h"
#include "Runtime/Objects/Transform.h"

namespace
{
RuntimeStatic<RuntimeSceneManager> s_RuntimeSceneManager(kMemBaseObject, 16, "Scenes", "RuntimeSceneManager");
// The collector callback receives nothing but the collector, so it finds the scenes through this
// pointer. The first manager constructed claims it, and a second one living beside it leaves it
// alone, so that one's scenes are not marked.
RuntimeSceneManager* s_MarkedManager = nullptr;

void MarkLevelManagers(GenericSlowGarbageCollector& collector)
{
    if (s_MarkedManager == nullptr)
        return;
    for (size_t i = 0; i < s_MarkedManager->GetSceneCount(); ++i)
    {
        const KemraScene& scene = *s_MarkedManager->GetSceneAt(i);
        for (int slot = 0; slot < KemraScene::kLevelManagerCount; ++slot)
            collector.MarkInstanceID(scene.GetLevelManager(slot));
    }
}

// Shifts the tail down by one instead of swapping in the last element, because GetSceneAt exposes
// positions and the loading list depends on which entry is last. Erasing index 1 of [A, B, C]
// gives [A, C, C], then [A, C]. The index must be below the size.
template<class T>
void EraseKeepingOrder(dynamic_array<T>& array, size_t index)
{
    for (size_t j = index + 1; j < array.size(); ++j)
        array[j - 1] = array[j];
    array.pop_back();
}
}

// A null path counts as empty. "Levels/Cave.unity" gives the name "Cave", replacing a name set
// earlier, so SetName has to come after this call to last.
void KemraScene::SetPath(const char* path)
{
    m_Path = path != nullptr ? path : "";
    m_Name = DeletePathNameExtension(GetLastPathNameComponent(m_Path)).c_str();
}

KemraScene::~KemraScene()
{
    // Each unlink moves m_RootHead to the next node, which is what ends the loop. The transforms
    // outlive the record, so they must lose their pointer to it here.
    while (m_RootHead != nullptr)
        UnlinkSceneRootNode(*m_RootHead->owner);
}

void KemraScene::LinkRoot(Transform& transform)
{
    SceneRootNode& node = transform.GetSceneRootNode();
    if (node.IsLinked())
        return;
    // Insertion at the front makes the list run in reverse order of linking: A, then B, is walked
    // as B, A.
    node.owner = &transform;
    node.next = m_RootHead;
    // The old first node was reached through m_RootHead; from now on it is reached through the new
    // node's next, so its back pointer has to follow.
    if (m_RootHead != nullptr)
        m_RootHead->prevNext = &node.next;
    node.prevNext = &m_RootHead;
    m_RootHead = &node;
    transform.SetSceneInternal(this);
}

size_t KemraScene::CountRoots() const
{
    size_t count = 0;
    for (const SceneRootNode* node = m_RootHead; node != nullptr; node = node->next)
        ++count;
    return count;
}

void UnlinkSceneRootNode(Transform& transform)
{
    // prevNext addresses whichever pointer leads to this node, the list head or a neighbour's
    // next, so one write through it removes the node without a special case for the first. The
    // scene itself is not needed.
    SceneRootNode& node = transform.GetSceneRootNode();
    if (!node.IsLinked())
        return;
    *node.prevNext = node.next;
    if (node.next != nullptr)
        node.next->prevNext = node.prevNext;
    node.next = nullptr;
    // IsLinked tests this field, so clearing it is what lets LinkRoot accept the transform again.
    // The owner stays set.
    node.prevNext = nullptr;
    transform.SetSceneInternal(nullptr);
}

RuntimeSceneManager::RuntimeSceneManager()
    : m_Scenes(kMemBaseObject), m_Loading(kMemBaseObject), m_DontDestroyOnLoad(kMemBaseObject), m_ActiveScene(nullptr)
{
    if (s_MarkedManager == nullptr)
    {
        s_MarkedManager = this;
        GlobalCallbacks::Get().unloadUnusedAssetsCollect.Register(&MarkLevelManagers);
    }
}

RuntimeSceneManager::~RuntimeSceneManager()
{
    if (s_MarkedManager == this)
    {
        // Unregistering comes before the records are freed, so a later collection cannot walk
        // them. Clearing the pointer lets a manager constructed afterwards register itself.
        GlobalCallbacks::Get().unloadUnusedAssetsCollect.Unregister(&MarkLevelManagers);
        s_MarkedManager = nullptr;
    }
    for (KemraScene* scene : m_Scenes)
        KEMRA_DELETE(scene, kMemBaseObject);
}

KemraScene* RuntimeSceneManager::CreateScene()
{
    // Handles come from the run-time instance IDs, so no object shares one.
    KemraScene* scene = KEMRA_NEW(KemraScene, kMemBaseObject)(AllocateInstanceIDNoLock());
    m_Scenes.push_back(scene);
    return scene;
}

bool RuntimeSceneManager::RemoveScene(KemraScene* scene)
{
    // The argument is compared by address and not read until it is found in the list, so null or
    // an unlisted pointer just returns false.
    for (size_t i = 0; i < m_Scenes.size(); ++i)
    {
        if (m_Scenes[i] != scene)
            continue;
        EraseKeepingOrder(m_Scenes, i);
        // The loading list holds plain pointers to the same records, so each occurrence must go
        // before the delete. The index stays put after an erase because the next entry has moved
        // into it.
        for (size_t j = 0; j < m_Loading.size();)
        {
            if (m_Loading[j] == scene)
                EraseKeepingOrder(m_Loading, j);
            else
                ++j;
        }
        // No successor is chosen and no active-scene callback runs here; UnloadLoadedScene hands
        // over the active role beforehand.
        if (m_ActiveScene == scene)
            m_ActiveScene = nullptr;
        KEMRA_DELETE(scene, kMemBaseObject);
        return true;
    }
    return false;
}

void RuntimeSceneManager::AddScene(KemraScene* scene)
{
    // A null scene is still pushed. It takes a place in the list, makes GetSceneForNewRoots answer
    // the active scene, and is dropped by the matching PopLoadingScene.
    if (scene != nullptr)
        scene->SetState(KemraScene::kLoading);
    m_Loading.push_back(scene);
}

void RuntimeSceneManager::PopLoadingScene()
{
    if (m_Loading.empty())
        return;
    // The list works as a stack: after adding A and then B, the first pop finishes B and leaves A
    // loading.
    KemraScene* scene = m_Loading.back();
    m_Loading.pop_back();
    if (scene == nullptr)
        return;
    // The state has to change first, because SetActiveScene refuses a scene that is not loaded.
    scene->SetState(KemraScene::kLoaded);
    if (m_ActiveScene == nullptr)
        SetActiveScene(scene);
}

bool RuntimeSceneManager::SetActiveScene(KemraScene* scene)
{
    if (scene == nullptr || scene->GetState() != KemraScene::kLoaded || scene == m_ActiveScene)
        return false;
    KemraScene* previous = m_ActiveScene;
    // The new scene and its level managers are in place before the callback, so a listener that
    // asks for the active scene gets the new one. Handle 0 stands for no previous scene.
    m_ActiveScene = scene;
    LevelManagers::AssignFromScene(*scene);
    GlobalCallbacks::Get().activeSceneChanged.Invoke(previous != nullptr ? previous->GetHandle() : 0, scene->GetHandle());
    return true;
}

void RuntimeSceneManager::ReleaseAllLoadedScenes()
{
    // All listeners are told in a separate pass, while the records and level managers of all the
    // scenes still exist.
    for (KemraScene* scene : m_Scenes)
    {
        if (scene->GetState() == KemraScene::kLoaded)
            GlobalCallbacks::Get().sceneWillUnload.Invoke(scene->GetHandle());
    }
    // Compacts the list in place. With A loaded, B loading and C not loaded, A and C are freed, B
    // moves to index 0 and kept ends at 1. Since kept is at most i, no unvisited entry is
    // overwritten.
    size_t kept = 0;
    for (size_t i = 0; i < m_Scenes.size(); ++i)
    {
        KemraScene* scene = m_Scenes[i];
        if (scene->GetState() == KemraScene::kLoading)
        {
            m_Scenes[kept++] = scene;
            continue;
        }
        if (scene->GetState() == KemraScene::kLoaded)
            DestroyLevelManagersOfScene(*scene);
        // The record's destructor unlinks the roots.
        KEMRA_DELETE(scene, kMemBaseObject);
    }
    m_Scenes.resize_uninitialized(kept);
    // The old active record may just have been freed. With no active scene, the next
    // PopLoadingScene of a real scene makes that scene active and reports 0 as the previous
    // handle.
    m_ActiveScene = nullptr;
}

void DestroyLevelManagersOfScene(KemraScene& scene)
{
    for (int index = 0; index < KemraScene::kLevelManagerCount; ++index)
    {
        DestroyObjectImmediate(Object::IDToPointer(scene.GetLevelManager(index)), false);
        // Clearing the ID keeps the collector from being handed the ID of a destroyed manager
        // while the record is still listed.
        scene.SetLevelManager(index, 0);
    }
}

KemraScene* RuntimeSceneManager::GetSceneForNewRoots() const
{
    // Just the last entry counts: for [A, null] the answer is the active scene, not A. The answer
    // may be null when no scene is active.
    if (!m_Loading.empty() && m_Loading[m_Loading.size() - 1] != nullptr)
        return m_Loading[m_Loading.size() - 1];
    return m_ActiveScene;
}

bool RuntimeSceneManager::DontDestroyOnLoad(Object& object)
{
    GameObject* gameObject = dynamic_cast<GameObject*>(&object);
    if (gameObject == nullptr)
    {
        Component* component = dynamic_cast<Component*>(&object);
        gameObject = component != nullptr ? component->GetGameObjectPtr() : nullptr;
    }
    // A game object without a transform cannot have a parent, so it is accepted as a root and
    // merely has no node to unlink.
    Transform* transform = gameObject != nullptr ? gameObject->QueryTransform() : nullptr;
    if (gameObject == nullptr || (transform != nullptr && transform->GetParent() != nullptr))
    {
        LogError("DontDestroyOnLoad only work for root GameObjects or components on root GameObjects.");
        return false;
    }
    const int32_t instanceID = gameObject->GetInstanceID();
    bool listed = false;
    for (int32_t survivor : m_DontDestroyOnLoad)
        listed = listed || survivor == instanceID;
    if (!listed)
        m_DontDestroyOnLoad.push_back(instanceID);
    // DestroySceneRoots walks the scene's root list, so leaving that list is what spares the
    // object when its scene is unloaded alone.
    if (transform != nullptr)
        UnlinkSceneRootNode(*transform);
    return true;
}

void RuntimeSceneManager::CollectDontDestroyOnLoadObjects(InstanceIDSet& out)
{
    out.clear();
    for (size_t i = 0; i < m_DontDestroyOnLoad.size();)
    {
        Object* object = Object::IDToPointer(m_DontDestroyOnLoad[i]);
        if (object == nullptr)
        {
            // Order does not matter here, so the last ID fills the gap and the index stays to
            // examine it: [7, 8, 9] with 7 gone becomes [9, 8], and 9 is looked up next.
            m_DontDestroyOnLoad[i] = m_DontDestroyOnLoad.back();
            m_DontDestroyOnLoad.pop_back();
            continue;
        }
        CollectReferencedIDs(*object, out);
        ++i;
    }
}

KemraScene* RuntimeSceneManager::CreateInitialScene()
{
    KemraScene* scene = CreateScene();
    // The managers must be in the record before SetActiveScene, which assigns the level manager
    // slots from it.
    LevelManagers::LoadFromScene(*scene, nullptr);
    scene->SetState(KemraScene::kLoaded);
    SetActiveScene(scene);
    return scene;
}

LoadSceneOperation* RuntimeSceneManager::LoadSceneAsync(const char* path, const char* levelFile, const char* sharedAssetsFile,
    const Hash128& guid, int buildIndex, int loadMode, bool mustCompleteNextFrame, KemraScene** outScene)
{
    KemraScene* scene = CreateScene();
    scene->SetPath(path);
    scene->SetSharedAssetsPath(sharedAssetsFile);
    scene->SetGUID(guid);
    scene->SetBuildIndex(buildIndex);
    // Handed out before the hook check, so the caller gets the listed record even when no
    // operation is returned.
    if (outScene != nullptr)
        *outScene = scene;
    const SceneLoadHooks& hooks = GetSceneLoadHooks();
    if (hooks.queueSceneLoad == nullptr)
        return nullptr;
    return hooks.queueSceneLoad(*scene, levelFile, loadMode, mustCompleteNextFrame);
}

KemraScene* RuntimeSceneManager::LoadScene(const char* path, const char* levelFile, const char* sharedAssetsFile,
    const Hash128& guid, int buildIndex, int loadMode)
{
    KemraScene* scene = nullptr;
    LoadSceneOperation* operation =
        LoadSceneAsync(path, levelFile, sharedAssetsFile, guid, buildIndex, loadMode, true, &scene);
    const SceneLoadHooks& hooks = GetSceneLoadHooks();
    if (operation != nullptr && hooks.completeSceneLoad != nullptr)
        hooks.completeSceneLoad(operation);
    // A non-null result does not prove the scene loaded: without the hooks the record comes back
    // still not loaded. Callers can check its state.
    return scene;
}

KemraScene* RuntimeSceneManager::GetSceneByHandle(int handle) const
{
    for (KemraScene* scene : m_Scenes)
    {
        if (scene->GetHandle() == handle)
            return scene;
    }
    return nullptr;
}

bool RuntimeSceneManager::GetScenePathByBuildIndex(const char* name, int buildIndex, SceneFileInfo& out) const
{
    out = SceneFileInfo();
    const SceneListHooks& hooks = GetSceneListHooks();
    const int count = hooks.getSceneCount != nullptr ? hooks.getSceneCount() : 0;
    int index = buildIndex;
    // -1 asks for a lookup by name. A loaded bundle is tried before the build list, so a bundle's
    // scene wins over a listed one that answers to the same name; its build index stays -1.
    if (buildIndex == -1)
    {
        const std::string bundlePath = hooks.getScenePathForBundle != nullptr
                                           ? hooks.getScenePathForBundle(name != nullptr ? name : "")
                                           : std::string();
        if (!bundlePath.empty() && hooks.isExternalStream != nullptr && hooks.isExternalStream(bundlePath.c_str()))
        {
            out.path = bundlePath;
            out.levelFile = bundlePath;
            out.sharedAssetsFile = bundlePath + ".sharedAssets";
            return true;
        }
        index = hooks.getSceneIndexByName != nullptr && name != nullptr ? hooks.getSceneIndexByName(name) : -1;
    }
    // Any other negative index would read before the list: refused like one past its end.
    else if (buildIndex < 0 || buildIndex >= count)
        return false;
    if (index >= 0 && index < count)
    {
        out.path = hooks.getScenePath != nullptr ? hooks.getScenePath(index) : "";
        out.levelFile = hooks.getLevelFileName != nullptr ? hooks.getLevelFileName(index) : "";
        out.buildIndex = index;
    }
    // Reached with both empty when the name was not found, since index -1 skips the block above,
    // or when the hooks gave no file names. The build index is reset because that block may have
    // set it.
    if (out.path.empty() && out.levelFile.empty())
    {
        LogError(FormatString("Scene '%s' (%d) couldn't be loaded because it has not been added to the build settings or the "
                        "AssetBundle has not been loaded.\nTo add a scene to the build settings use the menu File->Build "
                        "Settings...",
            name != nullptr ? name : "", buildIndex)
                     );
        out.buildIndex = -1;
        return false;
    }
    // Uses the resolved index, not the argument: a name found at index 3 gives
    // "sharedassets3.assets".
    out.sharedAssetsFile = FormatString("sharedassets%d.assets", out.buildIndex).c_str();
    return true;
}

bool RuntimeSceneManager::UnloadScene(KemraScene* scene)
{
    // The list size means not found. The scene is not dereferenced until it is known to be listed,
    // so null or a freed record returns false.
    size_t listed = m_Scenes.size();
    for (size_t i = 0; i < m_Scenes.size(); ++i)
        listed = m_Scenes[i] == scene ? i : listed;
    if (listed == m_Scenes.size() || scene->GetState() == KemraScene::kLoading)
        return false;
    if (scene->GetState() == KemraScene::kLoaded && !UnloadLoadedScene(*scene))
        return false;
    return RemoveScene(scene);
}

bool RuntimeSceneManager::UnloadLoadedScene(KemraScene& scene)
{
    // The first other loaded scene in list order takes over. With A loaded, B loading and C
    // loaded, unloading C picks A.
    KemraScene* heir = nullptr;
    for (KemraScene* other : m_Scenes)
    {
        if (other != &scene && other->GetState() == KemraScene::kLoaded && heir == nullptr)
            heir = other;
    }
    if (heir == nullptr)
    {
        LogWarning(FormatString("Unloading the last scene %s(build index: %d), is not supported. Please use "
                          "SceneManager.LoadScene()/EditorSceneManager.OpenScene() to switch to another scene.",
            scene.GetPath().c_str(), scene.GetBuildIndex())
                       );
        return false;
    }
    // The switch comes before anything is destroyed, so the level manager slots already hold the
    // heir's managers when this scene's go. If a root then refuses, the scene stays loaded but the
    // heir remains active.
    if (m_ActiveScene == &scene)
        SetActiveScene(heir);
    if (!DestroySceneRoots(scene))
        return false;
    GlobalCallbacks::Get().sceneWillUnload.Invoke(scene.GetHandle());
    DestroyLevelManagersOfScene(scene);
    scene.SetState(KemraScene::kNotLoaded);
    return true;
}

bool RuntimeSceneManager::DestroySceneRoots(KemraScene& scene)
{
    // Each root of a snapshot once: destruction is refused inside physics
    // reports, animation events and (de)activation, and retrying a refused
    // root would never end.
    dynamic_array<int32_t> roots(kMemTempAlloc);
    for (SceneRootNode* node = scene.GetFirstRoot(); node != nullptr; node = node->next)
    {
        GameObject* gameObject = node->owner->GetGameObjectPtr();
        // IDs are stored because destroying one root may take another with it; each is looked up
        // again just before its turn. The transform's own ID serves when it has no game object.
        roots.push_back(gameObject != nullptr ? gameObject->GetInstanceID() : node->owner->GetInstanceID());
    }
    for (int32_t instanceID : roots)
        DestroyObjectImmediate(Object::IDToPointer(instanceID), false);
    // Looks at the live list rather than the snapshot, so a root linked during the destruction
    // also stops the unload.
    SceneRootNode* left = scene.GetFirstRoot();
    if (left == nullptr)
        return true;
    GameObject* gameObject = left->owner->GetGameObjectPtr();
    LogError(FormatString("Unloading the scene %s stopped: its root object '%s' could not be destroyed.", scene.GetPath().c_str(),
        gameObject != nullptr ? gameObject->GetName() : left->owner->GetName())
                 );
    return false;
}

void RuntimeSceneManager::MergeScenes(KemraScene* source, KemraScene* destination)
{
    if (source == nullptr || destination == nullptr || source == destination ||
        source->GetState() != KemraScene::kLoaded || destination->GetState() != KemraScene::kLoaded)
    {
        LogError("MergeScenes needs two different loaded scenes; nothing was merged.");
        return;
    }
    // Unlinking must come first, since LinkRoot ignores a linked node. Taking the front and
    // inserting at the front reverses the order: source B, A merged into D gives A, B, D.
    while (SceneRootNode* node = source->GetFirstRoot())
    {
        Transform& root = *node->owner;
        UnlinkSceneRootNode(root);
        destination->LinkRoot(root);
    }
    // The source is empty by now, so no moved object is destroyed. If it was active, the first
    // other loaded scene in the list takes over, which need not be the destination.
    UnloadScene(source);
}

void CollectObjectsForUnload(dynamic_array<int32_t>& out)
{
    ObjectArray gameObjects;
    Object::FindObjectsOfClass(GameObject::kClassID, gameObjects, false);
    for (Object* object : gameObjects)
    {
        if (object->IsPersistent() || (object->GetHideFlags() & 4) != 0)
            continue;
        // Appends without clearing the output. IDs are collected because destroying a parent also
        // destroys children that are listed themselves.
        out.push_back(object->GetInstanceID());
    }
}

void UnloadScene()
{
    const uint64_t start = GetProcessorTicks();
    dynamic_array<int32_t> unload(kMemTempAlloc);
    CollectObjectsForUnload(unload);
    // Roots first: each takes its hierarchy with it.
    for (int32_t instanceID : unload)
    {
        GameObject* gameObject = dynamic_cast<GameObject*>(Object::IDToPointer(instanceID));
        if (gameObject == nullptr)
            continue;
        Transform* transform = gameObject->QueryTransform();
        if (transform == nullptr || transform->GetParent() == nullptr)
            DestroyObjectImmediate(gameObject, false);
    }
    // Catches what the first pass left, such as a child whose parent was excluded as persistent or
    // by its hide flags. IDs of objects already gone resolve to null and are skipped.
    for (int32_t instanceID : unload)
    {
        Object* object = Object::IDToPointer(instanceID);
        if (object != nullptr)
            DestroyObjectImmediate(object, false);
    }
    // The records go after the objects, and the did-unload callback runs once both are gone.
    GetRuntimeSceneManager().ReleaseAllLoadedScenes();
    GlobalCallbacks::Get().didUnloadScene.Invoke();
    // 2,500,000 ns become 0.0025 s here and print as 2.5 ms.
    const double seconds = (double)TicksToNanoseconds(GetProcessorTicks() - start) / 1e9;
    ConsolePrintf("UnloadTime: %f ms\n", (float)seconds * 1000.0f);
}

RuntimeSceneManager& GetRuntimeSceneManager()
{
    // Fixtures that skip the runtime initialise table still get a manager.
    s_RuntimeSceneManager.Create();
    return *s_RuntimeSceneManager.Get();
}
