/*
 * Loads a small level and its shared assets from files written for each test, then checks the
 * objects, the scene record, the manager slots and the reported progress. Some tests queue the
 * operation on the preload manager; others drive it by hand: Perform, state kPerformed,
 * IntegrateTimeSliced until it returns true, IntegrateMainThread, Release. LoadSceneTests holds
 * the files and the clean-up, and SceneSwitchTests adds a callback counter and a console capture
 * to watch one scene replace another. Managers, hooks and samples are global, so set-up and
 * teardown must reset them between tests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "Runtime/Core/Thread.h"
#include "Runtime/Graphics/AsyncUploadManager.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/LoadOperationGraphicsHooks.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/RuntimeSceneManager.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Serialize/LoadOperationHooks.h"
#include "Runtime/Serialize/LoadSceneOperation.h"
#include "Runtime/Serialize/PreloadData.h"
#include "Runtime/Serialize/PreloadManager.h"
#include "Tests/Runtime/Core/TestWatchdog.h"
#include "Tests/Runtime/Serialize/SerializeStartup.h"
#include "Tests/Support/LogCapture.h"
#include "Tools/SerializedFileWriter/SerializedFileWriterFixtures.h"

namespace
{
// The fence of an upload whose pixels cannot be read.
uint64_t QueueFailingUpload()
{
    AsyncUploadCommand* command = GetAsyncUploadManager().GetCommand();
    command->imageSize = 16;
    command->imageCount = 1;
    // The command is valid apart from its path, so it is queued and gets a fence like a real one;
    // only the read fails later.
    command->path = "no-such-file.resS";
    return GetAsyncUploadManager().QueueCommand(*command);
}

constexpr const char* kLevel = "level0";
constexpr const char* kShared = "sharedassets0.assets";


// Filled by the awake hook on the loading thread and read by the test after that thread is joined,
// which is why it needs no lock.
std::vector<float>& ProgressSamples()
{
    static std::vector<float> samples;
    return samples;
}
// The awake hook captures nothing, so it reaches the operation under test through this pointer. It
// is atomic because the test thread sets it and the loading thread reads it.
std::atomic<LoadSceneOperation*> s_Watched{nullptr};

class LoadSceneTests : public PersistentManagerFixture
{
protected:
    // A failed assert here skips the test body, but TearDown still runs, so TearDown has to cope
    // with a set-up that stopped half way.
    void SetUp() override
    {
        PersistentManagerFixture::SetUp();
        ASSERT_TRUE(WriteSceneFixtures(m_Dir.c_str(), kLevel, kShared));
        // A fresh manager: nothing the writer made or mapped is left.
        CleanupPersistentManager();
        CreateAsyncReadManager();
        CreatePersistentManager();
        // The operations ask for bare names such as level0; the remap leads them to this test's
        // directory. It must be set after the new manager is made, or it would go to the old one.
        Manager().SetPathRemap(kLevel, PathInDir(kLevel).c_str());
        Manager().SetPathRemap(kShared, PathInDir(kShared).c_str());
        // Loads wait for graphics as in the player, whose start-up installs this.
        InstallLoadOperationGraphicsHooks();
        // Samples and scene records outlive a test. A scene left over from an earlier one would
        // upset checks such as a scene count of 1.
        ProgressSamples().clear();
        GetRuntimeSceneManager().ReleaseAllLoadedScenes();
        GetRuntimeSceneManager().ClearPendingScenes();
    }
    // The awake hooks go first so that nothing records into a finished test. The preload manager
    // goes before the scenes and objects that its operations work on, and the base fixture comes
    // last because the steps above still use what it set up.
    void TearDown() override
    {
        SerializedFileTestObject::s_OnAwakeThreaded = nullptr;
        SerializedFileTestObject::s_OnAwake = nullptr;
        s_Watched = nullptr;
        DestroyPreloadManager();
        SetLoadOperationHooks(nullptr);
        GetRuntimeSceneManager().ReleaseAllLoadedScenes();
        GetRuntimeSceneManager().ClearPendingScenes();
        DestroyLoadedObjects();
        PersistentManagerFixture::TearDown();
    }

    // Every object a scene load makes, test objects included.
    static void DestroyLoadedObjects()
    {
        // Game objects come first, then transforms: a game object drops its component list and is
        // freed while its components still exist, and they are freed in their own turn.
        const int classes[] = {GameObject::kClassID, Transform::kClassID, PreloadData::kClassID,
            Object::StringToClassID("Texture2D"), Object::StringToClassID("RenderSettings"),
            Object::StringToClassID("LightmapSettings"), Object::StringToClassID("QualitySettings")};
        for (int classID : classes)
        {
            ObjectArray objects;
            Object::FindObjectsOfClass(classID, objects, false);
            for (Object* object : objects)
            {
                // Links are cut for the whole batch before the first object is freed, so
                // destroying one object cannot follow a parent, child or component pointer to
                // another that is already gone.
                if (Transform* transform = dynamic_cast<Transform*>(object))
                {
                    transform->SetParentInternal(nullptr);
                    transform->GetChildrenInternal().clear();
                }
                if (GameObject* gameObject = dynamic_cast<GameObject*>(object))
                    gameObject->GetComponentContainerInternal().clear();
            }
            // Taken after the search and the unlinking, and held once for the whole batch instead
            // of once per object.
            Object::LockRegistry();
            for (Object* object : objects)
                Object::DestroyAndFree(object);
            Object::UnlockRegistry();
        }
        DestroyTestObjects();
    }
    // For tests that load several times: the objects and scenes go, but the managers and path
    // remaps stay, so the next load can start at once.
    void TearDownObjectsForNextRound()
    {
        DestroyLoadedObjects();
        GetRuntimeSceneManager().ReleaseAllLoadedScenes();
    }

    // A scene record as the scene manager makes one for build index 0.
    static KemraScene* NewScene(const char* sharedAssets = kShared)
    {
        KemraScene* scene = GetRuntimeSceneManager().CreateScene();
        scene->SetSharedAssetsPath(sharedAssets);
        scene->SetBuildIndex(0);
        // Set by hand because these tests build the operation themselves instead of calling
        // LoadScene. The finished load is expected to turn it into kLoaded.
        scene->SetState(KemraScene::kLoading);
        return scene;
    }
    // Works before the asset is loaded too: one test fills its load list with these IDs and only
    // then reads the objects.
    int32_t SharedID(int64_t pathID) { return Manager().GetInstanceIDFromPathAndFileID(kShared, pathID); }
    // Returns the first match, or null if there is none. With two objects of one name the result
    // depends on the search order, so tests that load the level twice rename the first root.
    static GameObject* FindGameObject(const char* name)
    {
        ObjectArray objects;
        Object::FindObjectsOfClass(GameObject::kClassID, objects, false);
        for (Object* object : objects)
        {
            if (std::string(object->GetName()) == name)
                return static_cast<GameObject*>(object);
        }
        return nullptr;
    }
    static size_t CountOfClass(const char* className)
    {
        ObjectArray objects;
        Object::FindObjectsOfClass(Object::StringToClassID(className), objects, false);
        return objects.size();
    }
    // Queues the load and waits for it as a synchronous load does.
    static void LoadAndWait(LoadSceneOperation* operation)
    {
        // The caller keeps its own reference: it can still query the operation after the wait and
        // must call Release when done.
        GetPreloadManager().AddToQueue(operation);
        GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    }
};
}

TEST_F(LoadSceneTests, FirstSceneLoadReadsLevelAndSharedAssets)
{
    // The wait for the load takes no time limit, so a load that hangs is left to the watchdog.
    TestWatchdog watchdog(60.0, "the scene load");
    KemraScene* scene = NewScene();
    LoadSceneOperation* operation = new LoadSceneOperation(scene, kLevel, LoadSceneOperation::kFirstScene, true);
    LoadAndWait(operation);

    EXPECT_TRUE(operation->IsDone());
    EXPECT_EQ(1.0f, operation->GetProgress());
    // The finished operation no longer points to the scene, so the checks below use the pointer
    // the test kept.
    EXPECT_EQ(nullptr, operation->GetScene());
    EXPECT_EQ(KemraScene::kLoaded, scene->GetState());
    EXPECT_EQ(scene, GetRuntimeSceneManager().GetActiveScene());

    // The level's objects: in the map, awakened, not persistent, the root in
    // the scene's root list and the child below it.
    GameObject* root = FindGameObject("Root");
    GameObject* child = FindGameObject("Child");
    ASSERT_NE(nullptr, root);
    ASSERT_NE(nullptr, child);
    EXPECT_FALSE(root->IsPersistent());
    ASSERT_NE(nullptr, child->QueryTransform());
    EXPECT_EQ(root->QueryTransform(), child->QueryTransform()->GetParent());
    EXPECT_EQ(scene, root->QueryTransform()->GetScene());
    // Only Root counts; Child hangs below it and is not in the root list.
    EXPECT_EQ(1u, scene->CountRoots());

    // The shared assets: all of them, persistent, referenced from the level.
    for (int64_t pathID = SceneFixture::kSharedAssetA;
         pathID < SceneFixture::kSharedAssetUnlisted + SceneFixture::kSharedAssetsUnlistedCount; ++pathID)
    {
        // The loop expects an object at each path ID of the range, so a gap in the fixture's
        // numbering would fail here.
        Object* asset = Object::IDToPointer(SharedID(pathID));
        ASSERT_NE(nullptr, asset) << pathID;
        EXPECT_TRUE(asset->IsPersistent());
        // Exactly one awake each, even for the asset that the level's own object refers to.
        EXPECT_EQ(1, static_cast<SerializedFileTestObject*>(asset)->m_AwakeCount);
    }
    // The level's test object has the same class as the shared assets, so its text is what tells
    // it apart.
    ObjectArray tests;
    Object::FindObjectsOfClass(SerializedFileTestObject::kClassID, tests, false);
    SerializedFileTestObject* sceneObject = nullptr;
    for (Object* object : tests)
    {
        if (static_cast<SerializedFileTestObject*>(object)->m_Text == "scene object")
            sceneObject = static_cast<SerializedFileTestObject*>(object);
    }
    ASSERT_NE(nullptr, sceneObject);
    EXPECT_FALSE(sceneObject->IsPersistent());
    EXPECT_EQ(SharedID(SceneFixture::kSharedAssetA), sceneObject->m_Reference.GetInstanceID());

    // The level's render settings became the scene's; the lightmap settings,
    // missing from the file, were made; both sit in their slots now.
    Object* render = GetManagerFromContext(kRenderSettings);
    ASSERT_NE(nullptr, render);
    // Manager slots are numbered over all managers, while a scene counts its own from
    // kSceneSettings, hence the subtraction.
    EXPECT_EQ(render->GetInstanceID(), scene->GetLevelManager(kRenderSettings - kSceneSettings));
    EXPECT_FALSE(render->IsPersistent());
    ASSERT_NE(nullptr, GetManagerFromContext(kLightmapSettings));
    EXPECT_STREQ("LightmapSettings", GetManagerFromContext(kLightmapSettings)->GetName());

    // The global manager in the level file was never read.
    EXPECT_EQ(0u, CountOfClass("QualitySettings"));
    // Both streams were closed after reading.
    EXPECT_FALSE(Manager().IsStreamLoaded(kLevel));
    EXPECT_FALSE(Manager().IsStreamLoaded(kShared));
    // Nothing may stay behind in the loading table: what was read has also been integrated.
    EXPECT_EQ(0u, Manager().GetLoadingObjectCount());
    operation->Release();
}

// Runs the steps by hand so that progress can be read between them. Reading objects fills the
// range up to 0.9, integration leaves it there, and only the final main-thread step sets 1.
TEST_F(LoadSceneTests, ProgressOnlyGrowsAndReachesOneAtTheSwitch)
{
    TestWatchdog watchdog(60.0, "the scene load");
    KemraScene* scene = NewScene();
    LoadSceneOperation* operation = new LoadSceneOperation(scene, kLevel, LoadSceneOperation::kAdditive, false);
    s_Watched = operation;
    SerializedFileTestObject::s_OnAwakeThreaded = [](SerializedFileTestObject&) {
        ProgressSamples().push_back(s_Watched.load()->GetProgress());
    };
    // Perform gets a thread of its own, as in a real load. After Join the samples are complete and
    // can be read without a race.
    EngineThread loader([operation] { operation->Perform(); });
    loader.Join();
    SerializedFileTestObject::s_OnAwakeThreaded = nullptr;

    // Preload list (3), shared assets (33) and the level's objects without
    // its global manager (7) are all counted from the first read on.
    const float total = 3.0f + SceneFixture::kSharedAssetsObjectCount + (SceneFixture::kLevelObjectCount - 1);
    const std::vector<float>& samples = ProgressSamples();
    ASSERT_GE(samples.size(), 4u);
    // The total is 3 + 33 + 7 = 43 and one object is counted when the first hook runs, so the
    // first sample is 0.9 / 43, about 0.021.
    EXPECT_FLOAT_EQ(0.9f * 1.0f / total, samples[0]);
    for (size_t i = 1; i < samples.size(); ++i)
        EXPECT_LE(samples[i - 1], samples[i]) << "sample " << i;
    // When the last hook runs all 43 objects are counted, so the fraction is 1 and only the factor
    // 0.9 is left.
    EXPECT_FLOAT_EQ(0.9f, samples.back());
    EXPECT_FLOAT_EQ(0.9f, operation->GetProgress());

    // Stands in for the preload manager, which is not used here, and marks the reading as finished
    // before integration begins.
    operation->SetState(PreloadManagerOperation::kPerformed);
    while (!operation->IntegrateTimeSliced(PreloadManager::kUnlimitedBudget))
        EXPECT_FLOAT_EQ(0.9f, operation->GetProgress());
    EXPECT_FLOAT_EQ(0.9f, operation->GetProgress());
    operation->IntegrateMainThread();
    EXPECT_EQ(1.0f, operation->GetProgress());
    operation->Release();
}

// With activation off, the load may read everything but must stop at kPerformed. No level object
// can be found by name until activation is allowed.
TEST_F(LoadSceneTests, ActivationWaitsWhileNotAllowed)
{
    TestWatchdog watchdog(60.0, "the scene load");
    KemraScene* scene = NewScene();
    LoadSceneOperation* operation = new LoadSceneOperation(scene, kLevel, LoadSceneOperation::kAdditive, false);
    operation->SetAllowSceneActivation(false);
    GetPreloadManager().AddToQueue(operation);
    PreloadManager& preload = GetPreloadManager();
    // At most 2000 rounds with a 2 ms sleep, so at least 4 seconds before giving up. The assert
    // after the loop tells a finished read from a timeout.
    for (int frame = 0; frame < 2000 && operation->GetState() != PreloadManagerOperation::kPerformed; ++frame)
    {
        preload.UpdatePreloading();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(PreloadManagerOperation::kPerformed, operation->GetState());
    // The read is done, so these extra updates would complete the load if the activation flag did
    // not hold it back.
    for (int frame = 0; frame < 5; ++frame)
        preload.UpdatePreloading();
    EXPECT_FALSE(operation->IsDone());
    EXPECT_FLOAT_EQ(0.9f, operation->GetProgress());
    EXPECT_EQ(KemraScene::kLoading, scene->GetState());
    EXPECT_EQ(nullptr, FindGameObject("Root"));

    operation->SetAllowSceneActivation(true);
    // A single update is enough to integrate the objects, switch the scene and finish the
    // operation, because the reading was already over.
    preload.UpdatePreloading();
    EXPECT_TRUE(operation->IsDone());
    EXPECT_EQ(KemraScene::kLoaded, scene->GetState());
    EXPECT_NE(nullptr, FindGameObject("Root"));
    operation->Release();
}

TEST_F(LoadSceneTests, TheSwitchComesOneStepAfterTheAssets)
{
    KemraScene* scene = NewScene();
    LoadSceneOperation* operation = new LoadSceneOperation(scene, kLevel, LoadSceneOperation::kAdditive, false);
    operation->Perform();
    operation->SetState(PreloadManagerOperation::kPerformed);
    // The budget is unlimited and the object queue is empty afterwards, yet the result is false:
    // an empty queue alone does not mean that the switch may come. The second call returns true.
    EXPECT_FALSE(operation->IntegrateTimeSliced(PreloadManager::kUnlimitedBudget));
    EXPECT_TRUE(operation->GetObjectQueue().IsEmpty());
    EXPECT_TRUE(operation->IntegrateTimeSliced(PreloadManager::kUnlimitedBudget));
    operation->IntegrateMainThread();
    operation->Release();
}

TEST_F(LoadSceneTests, OtherModesStillIntegrateTheObjects)
{
    TestWatchdog watchdog(60.0, "the scene load");
    // A loaded, active scene is put in place first, so that the test can tell whether the load
    // changed the active scene.
    KemraScene* active = GetRuntimeSceneManager().CreateScene();
    active->SetState(KemraScene::kLoaded);
    ASSERT_TRUE(GetRuntimeSceneManager().SetActiveScene(active));
    KemraScene* scene = NewScene();
    // Mode 3 is passed as a bare number. The objects must still become visible, but the active
    // scene stays and the new record gets no render settings, so its slot holds ID 0.
    LoadSceneOperation* operation = new LoadSceneOperation(scene, kLevel, 3, true);
    LoadAndWait(operation);

    GameObject* root = FindGameObject("Root");
    ASSERT_NE(nullptr, root);
    EXPECT_EQ(root, Object::IDToPointer(root->GetInstanceID()));
    EXPECT_NE(nullptr, FindGameObject("Child"));
    EXPECT_EQ(active, GetRuntimeSceneManager().GetActiveScene());
    // Nothing switched: the active scene's slots were not touched.
    EXPECT_EQ(0, scene->GetLevelManager(kRenderSettings - kSceneSettings));
    operation->Release();
}

TEST_F(LoadSceneTests, SharedAssetsWithoutPreloadDataStillLoad)
{
    TestWatchdog watchdog(60.0, "the scene load");
    // Path 1 of this shared-assets file is an ordinary object.
    SerializedFileTestObject* first = MakeObject("plain.assets", 1);
    SerializedFileTestObject* second = MakeObject("plain.assets", 2);
    ASSERT_TRUE(WriteAndForget("plain.assets", {{first, 1, 0, -1}, {second, 2, 0, -1}}));
    KemraScene* scene = NewScene("plain.assets");
    // The load must not take path 1 for a preload list without checking its type. Both objects are
    // expected although no list names them.
    LoadSceneOperation* operation = new LoadSceneOperation(scene, kLevel, LoadSceneOperation::kAdditive, true);
    LoadAndWait(operation);

    EXPECT_TRUE(operation->IsDone());
    EXPECT_NE(nullptr, FindGameObject("Root"));
    EXPECT_NE(nullptr, Object::IDToPointer(Manager().GetInstanceIDFromPathAndFileID("plain.assets", 1)));
    EXPECT_NE(nullptr, Object::IDToPointer(Manager().GetInstanceIDFromPathAndFileID("plain.assets", 2)));
    operation->Release();
}

// While another thread holds the loading lock, an integration step must give up without awakening
// or losing anything. The next step then takes the same items in the same order.
TEST_F(LoadSceneTests, ABusyLoadingLockKeepsTheItemForTheNextStep)
{
    TestWatchdog watchdog(60.0, "the scene load");
    LoadOperation* operation = new LoadOperation();
    // A is queued second although it has the lowest path ID, so the comparison at the end shows
    // that queue order is kept and not file order.
    for (int64_t pathID : {SceneFixture::kSharedAssetB, SceneFixture::kSharedAssetA, SceneFixture::kSharedAssetUnlisted})
        operation->GetInstanceIDs().push_back(SharedID(pathID));
    const std::vector<int32_t> expected(operation->GetInstanceIDs().begin(), operation->GetInstanceIDs().end());
    // Read into the loading table as Perform does, queued in a known order.
    LoadProgress progress;
    Manager().LoadObjectsThreaded(expected.data(), expected.size(), progress);
    for (int32_t id : expected)
        ASSERT_TRUE(operation->PushObjectToIntegrate(id));

    // Static so that the hook, which captures nothing, can reach it. It keeps its content when the
    // test is repeated in one process, hence the clear.
    static std::vector<int32_t> awakened;
    awakened.clear();
    SerializedFileTestObject::s_OnAwake = [](SerializedFileTestObject& object) { awakened.push_back(object.GetInstanceID()); };

    std::mutex mutex;
    std::condition_variable wake;
    bool held = false;
    bool release = false;
    // Two flags pass control between the threads: held tells the test that the lock is taken,
    // release tells this thread to let it go. Locking and unlocking both happen on this thread.
    EngineThread holder([&] {
        Manager().LockLoading();
        {
            std::lock_guard<std::mutex> lock(mutex);
            held = true;
        }
        wake.notify_all();
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate covers a wake-up without cause and a release that was set before the wait
        // began.
        wake.wait(lock, [&] { return release; });
        Manager().UnlockLoading();
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        wake.wait(lock, [&] { return held; });
    }
    // With an unlimited budget, false can only come from the busy lock. The call must also return
    // at once: the holder lets go further down, so waiting for the lock here would never end.
    EXPECT_FALSE(operation->IntegrateTimeSliced(PreloadManager::kUnlimitedBudget));
    EXPECT_TRUE(awakened.empty());
    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
    }
    wake.notify_all();
    // After Join the lock is free for certain, so the next step cannot fail for the same reason.
    holder.Join();

    // A plain LoadOperation returns true in the step that empties its queue; a scene load needs
    // one more.
    EXPECT_TRUE(operation->IntegrateTimeSliced(PreloadManager::kUnlimitedBudget));
    EXPECT_EQ(expected, awakened);
    for (int32_t id : expected)
        EXPECT_NE(nullptr, Object::IDToPointer(id));
    operation->IntegrateMainThread();
    operation->Release();
}

TEST_F(LoadSceneTests, ATextureWaitsForItsUploadFence)
{
    TestWatchdog watchdog(60.0, "the scene load");
    Object* texture = CreateObjectFromClassID(Object::StringToClassID("Texture2D"), 0, kMemBaseObject, kCreateObjectDefault);
    Object* asset = CreateObjectFromClassID(SerializedFileTestObject::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
    LoadOperation* operation = new LoadOperation();
    // A streamed texture waiting for its pixels: the fence a queued command gave it.
    static_cast<Texture2D*>(texture)->SetAsyncUploadFence(QueueFailingUpload());
    // True means that the operation took the object into a queue of its own. For the ordinary
    // asset it returns false and queues nothing, so the caller has to see to it.
    EXPECT_TRUE(LoadOperation::OnObjectLoaded(*texture, *operation));
    EXPECT_FALSE(LoadOperation::OnObjectLoaded(*asset, *operation));
    EXPECT_EQ(LoadOperation::kFenceItemSize, operation->GetFenceQueue().GetByteCount());
    EXPECT_TRUE(operation->GetObjectQueue().IsEmpty());

    // No upload has been processed yet, so the fence cannot have passed. The item has to stay in
    // the fence queue, whose size is therefore unchanged.
    EXPECT_FALSE(operation->IntegrateLoadedObjects(PreloadManager::kUnlimitedBudget));
    EXPECT_EQ(LoadOperation::kFenceItemSize, operation->GetFenceQueue().GetByteCount());
    // The read is issued, then fails (there is no file), which passes the fence.
    while (!GetAsyncUploadManager().IsFencePassed(GetAsyncUploadManager().GetObjectFence(*texture)))
        ProcessAsyncUploads();
    // Not in the loading table: taken as already integrated.
    EXPECT_TRUE(operation->IntegrateLoadedObjects(PreloadManager::kUnlimitedBudget));
    EXPECT_TRUE(GetAsyncUploadManager().IsFencePassed(GetAsyncUploadManager().GetObjectFence(*texture)));
    // A texture without a pending upload goes to the object queue.
    static_cast<Texture2D*>(texture)->SetAsyncUploadFence(0);
    EXPECT_TRUE(LoadOperation::OnObjectLoaded(*texture, *operation));
    // One queued instance ID of 32 bits.
    EXPECT_EQ(4u, operation->GetObjectQueue().GetByteCount());
    operation->IntegrateMainThread();
    operation->Release();
    DeleteObject(texture);
    DeleteObject(asset);
}

// The main thread asks for shared assets while the loading thread reads the same file. The load
// must neither deadlock nor awaken an object twice, whichever thread gets to it first.
TEST_F(LoadSceneTests, MainThreadDereferencesRacingASceneLoadFinish)
{
    TestWatchdog watchdog(120.0, "the scene load");
    for (int round = 0; round < 3; ++round)
    {
        KemraScene* scene = NewScene();
        LoadSceneOperation* operation = new LoadSceneOperation(scene, kLevel, LoadSceneOperation::kAdditive, false);
        GetPreloadManager().AddToQueue(operation);
        // Starts at the last shared asset and counts down; after kSharedAssetA it wraps to the
        // last again, so requests go on until the load is done.
        int64_t pathID = SceneFixture::kSharedAssetUnlisted + SceneFixture::kSharedAssetsUnlistedCount - 1;
        while (!operation->IsDone())
        {
            // On-demand loads of the shared assets while the loading thread
            // reads them: the main thread takes the persistent manager's
            // locks in the same order as the loading thread.
            Object* object = DereferenceInstanceID(SharedID(pathID));
            EXPECT_NE(nullptr, object);
            pathID = pathID > SceneFixture::kSharedAssetA ? pathID - 1 : SceneFixture::kSharedAssetUnlisted +
                                                                             SceneFixture::kSharedAssetsUnlistedCount - 1;
            // The loop has to drive the preload manager itself. Without this call the main-thread
            // part of the load would not run and IsDone would stay false.
            GetPreloadManager().UpdatePreloading();
        }
        for (int64_t id = SceneFixture::kSharedAssetA; id < SceneFixture::kSharedAssetUnlisted + SceneFixture::kSharedAssetsUnlistedCount; ++id)
        {
            SerializedFileTestObject* asset = static_cast<SerializedFileTestObject*>(Object::IDToPointer(SharedID(id)));
            ASSERT_NE(nullptr, asset);
            // A count of 2 would mean that both threads had integrated the same object.
            EXPECT_EQ(1, asset->m_AwakeCount);
        }
        operation->Release();
        // The next round reads everything again.
        TearDownObjectsForNextRound();
    }
}

namespace
{
int s_SingleSceneLoadedCalls = 0;
// The loading thread prints too (closing unused files).
std::mutex s_ConsoleMutex;
std::string s_Console;
// Formats into a local buffer before taking the lock, so only the append is guarded. Text beyond
// 511 characters is cut off.
int CaptureConsole(int, const char* format, va_list args)
{
    char line[512];
    std::vsnprintf(line, sizeof(line), format, args);
    std::lock_guard<std::mutex> lock(s_ConsoleMutex);
    s_Console += line;
    return 0;
}
// A plain function, so that the same address can be given to Register and later to Unregister.
void CountSingleSceneLoaded()
{
    ++s_SingleSceneLoadedCalls;
}

// Adds to the load fixture what is needed to see a switch from outside: how often the single-scene
// callback ran and how many unload lines were printed.
class SceneSwitchTests : public LoadSceneTests
{
protected:
    // The base set-up runs first, so whatever it prints or calls is not counted.
    void SetUp() override
    {
        LoadSceneTests::SetUp();
        s_SingleSceneLoadedCalls = 0;
        GlobalCallbacks::Get().singleSceneLoaded.Register(&CountSingleSceneLoaded);
        ClearConsole();
        SetConsolePrintHook(&CaptureConsole);
    }
    static void ClearConsole()
    {
        std::lock_guard<std::mutex> lock(s_ConsoleMutex);
        s_Console.clear();
    }
    // Counts occurrences of the prefix, moving on by one character after each hit. In "UnloadTime:
    // 1\nUnloadTime: 2\n" it finds offsets 0 and 14 and returns 2.
    static size_t UnloadTimeLines()
    {
        std::lock_guard<std::mutex> lock(s_ConsoleMutex);
        size_t count = 0;
        for (size_t at = s_Console.find("UnloadTime: "); at != std::string::npos; at = s_Console.find("UnloadTime: ", at + 1))
            ++count;
        return count;
    }
    // Callback and print hook are removed before the base fixture destroys objects, so that
    // clean-up cannot reach them.
    void TearDown() override
    {
        GlobalCallbacks::Get().singleSceneLoaded.Unregister(&CountSingleSceneLoaded);
        SetConsolePrintHook(nullptr);
        LoadSceneTests::TearDown();
    }
    // The first scene, loaded as start-up does; its root is renamed so that
    // a second load of the same level can be told apart.
    KemraScene* LoadFirstScene()
    {
        // LoadScene comes back with the load finished, so the root can be looked up on the next
        // line.
        KemraScene* scene = GetRuntimeSceneManager().LoadScene("Assets/level0.scene", kLevel, kShared, Hash128(), 0,
            LoadSceneOperation::kFirstScene);
        GameObject* root = FindGameObject("Root");
        EXPECT_NE(nullptr, root);
        // An ASSERT needs a function that returns void, so a missing root is reported by the
        // EXPECT and skipped here.
        if (root != nullptr)
            root->SetName("FirstRoot");
        return scene;
    }
};
}

TEST_F(SceneSwitchTests, SingleLoadReplacesTheSceneAndKeepsWhatSurvives)
{
    TestWatchdog watchdog(60.0, "the scene load");
    KemraScene* first = LoadFirstScene();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, GetRuntimeSceneManager().GetActiveScene());
    EXPECT_EQ(1, s_SingleSceneLoadedCalls);

    // A survivor that references a run-time object, and one that already
    // carried the hide flag the switch uses: both keep exactly their flags.
    GameObject* keeper = CreateGameObjectWithTransform("Keeper");
    GameObject* kept = CreateGameObjectWithTransform("KeptChild");
    // Only the parent is passed to DontDestroyOnLoad; the child has to survive through its parent.
    kept->QueryTransform()->SetParent(keeper->QueryTransform(), 0);
    GameObject* flagged = CreateGameObjectWithTransform("Flagged");
    // The extra bit 1 shows whether the switch restores the flags exactly, since both clearing
    // them all and clearing only its own bit would change the value.
    flagged->SetHideFlags(LoadSceneOperation::kDontUnloadHideFlag | 1);
    ASSERT_TRUE(GetRuntimeSceneManager().DontDestroyOnLoad(*keeper));
    ASSERT_TRUE(GetRuntimeSceneManager().DontDestroyOnLoad(*flagged));
    // Kept through a component of a root: its game object leaves the scene.
    GameObject* byComponent = CreateGameObjectWithTransform("ByComponent");
    ASSERT_TRUE(GetRuntimeSceneManager().DontDestroyOnLoad(*byComponent->QueryTransform()));
    EXPECT_EQ(nullptr, byComponent->QueryTransform()->GetScene());
    GameObject* doomed = CreateGameObjectWithTransform("Doomed");
    // IDs are kept instead of pointers, because the objects are gone after the switch and a
    // pointer could no longer be used.
    const int32_t doomedID = doomed->GetInstanceID();
    const int32_t firstRootID = FindGameObject("FirstRoot")->GetInstanceID();

    // The first load may have printed unload lines too; only those of the second load should
    // count.
    ClearConsole();
    KemraScene* second = GetRuntimeSceneManager().LoadScene("Assets/level0.scene", kLevel, kShared, Hash128(), 0, LoadSceneOperation::kSingle);
    EXPECT_EQ(1u, UnloadTimeLines());

    EXPECT_EQ(nullptr, Object::IDToPointer(firstRootID));
    EXPECT_EQ(nullptr, Object::IDToPointer(doomedID));
    EXPECT_NE(nullptr, FindGameObject("Root"));
    EXPECT_EQ(keeper, FindGameObject("Keeper"));
    EXPECT_EQ(kept, FindGameObject("KeptChild"));
    EXPECT_EQ(flagged, FindGameObject("Flagged"));
    EXPECT_EQ(byComponent, FindGameObject("ByComponent"));
    EXPECT_EQ(nullptr, byComponent->QueryTransform()->GetScene());
    // These objects did not have the hide flag before, so it must be gone again from the survivor,
    // its child and the child's transform.
    EXPECT_EQ(0, keeper->GetHideFlags());
    EXPECT_EQ(0, kept->GetHideFlags());
    EXPECT_EQ(0, kept->QueryTransform()->GetHideFlags());
    EXPECT_EQ(LoadSceneOperation::kDontUnloadHideFlag | 1, flagged->GetHideFlags());

    // The replaced scene's record is gone; the new one is active with its
    // own managers in the slots.
    ASSERT_EQ(1u, GetRuntimeSceneManager().GetSceneCount());
    EXPECT_EQ(second, GetRuntimeSceneManager().GetSceneAt(0));
    EXPECT_EQ(second, GetRuntimeSceneManager().GetActiveScene());
    EXPECT_EQ(second->GetLevelManager(kRenderSettings - kSceneSettings), GetManagerFromContext(kRenderSettings)->GetInstanceID());
    // One call for the first scene and one for the single load.
    EXPECT_EQ(2, s_SingleSceneLoadedCalls);
}

// An additive load prints no unload line, frees nothing and leaves the active scene and its
// manager slots alone, so both roots exist side by side afterwards.
TEST_F(SceneSwitchTests, AdditiveLoadKeepsTheRunningScene)
{
    TestWatchdog watchdog(60.0, "the scene load");
    KemraScene* first = LoadFirstScene();
    ASSERT_NE(nullptr, first);
    Object* firstRender = GetManagerFromContext(kRenderSettings);
    const int32_t firstRootID = FindGameObject("FirstRoot")->GetInstanceID();
    GameObject* runtime = CreateGameObjectWithTransform("Runtime");

    ClearConsole();
    KemraScene* second = GetRuntimeSceneManager().LoadScene("Assets/level0.scene", kLevel, kShared, Hash128(), 0, LoadSceneOperation::kAdditive);
    EXPECT_EQ(0u, UnloadTimeLines());
    EXPECT_NE(nullptr, Object::IDToPointer(firstRootID));
    EXPECT_EQ(runtime, FindGameObject("Runtime"));
    EXPECT_NE(nullptr, FindGameObject("Root"));
    EXPECT_EQ(2u, GetRuntimeSceneManager().GetSceneCount());
    EXPECT_EQ(first, GetRuntimeSceneManager().GetActiveScene());
    EXPECT_EQ(KemraScene::kLoaded, second->GetState());
    // The added scene has managers of its own, but the slots keep the active scene's.
    EXPECT_NE(0, second->GetLevelManager(kRenderSettings - kSceneSettings));
    EXPECT_EQ(firstRender, GetManagerFromContext(kRenderSettings));
    // Still the one call from the first scene; an additive load does not trigger the callback.
    EXPECT_EQ(1, s_SingleSceneLoadedCalls);
}

TEST_F(SceneSwitchTests, TheFirstSceneReplacesTheInitialScene)
{
    TestWatchdog watchdog(60.0, "the scene load");
    // Gives an active scene with managers of its own before any file is read, so the first load
    // has something to replace.
    KemraScene* initial = GetRuntimeSceneManager().CreateInitialScene();
    EXPECT_EQ(initial, GetRuntimeSceneManager().GetActiveScene());
    ASSERT_NE(nullptr, GetManagerFromContext(kRenderSettings));
    EXPECT_EQ(initial->GetLevelManager(kRenderSettings - kSceneSettings), GetManagerFromContext(kRenderSettings)->GetInstanceID());

    // The initial scene's record is dropped by this call, so the pointer to it is not used again
    // below.
    KemraScene* first = GetRuntimeSceneManager().LoadScene("Assets/level0.scene", kLevel, kShared, Hash128(), 0, LoadSceneOperation::kFirstScene);
    ASSERT_EQ(1u, GetRuntimeSceneManager().GetSceneCount());
    EXPECT_EQ(first, GetRuntimeSceneManager().GetActiveScene());
    EXPECT_EQ(first->GetLevelManager(kRenderSettings - kSceneSettings), GetManagerFromContext(kRenderSettings)->GetInstanceID());
    EXPECT_FALSE(GetManagerFromContext(kRenderSettings)->IsPersistent());
    // The console was last cleared in SetUp, so this count covers the whole test: making the
    // initial scene prints no such line, and replacing it prints one.
    EXPECT_EQ(1u, UnloadTimeLines());
    EXPECT_EQ(1, s_SingleSceneLoadedCalls);
}
