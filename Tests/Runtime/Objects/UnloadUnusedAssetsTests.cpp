/*
 * Builds small object graphs, runs CollectUnusedAssets or PostLoadCleanup on them, and checks
 * which instance IDs are still registered, what was printed and in which order callbacks ran. The
 * fixture first sweeps and snapshots the registry, so that counts refer to a test's own objects.
 * Hooks and callbacks are plain functions, so they share file-level variables with the tests,
 * which set or clear them before the call and read them after it. Survival is checked by instance
 * ID after FlushBatchDelete, since a pointer to an unloaded object dangles.
 */
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Graphics/GraphicsClasses.h"
#include "Runtime/Graphics/RendererClasses.h"
#include "Runtime/Mesh/MeshClasses.h"
#include "Runtime/Mono/MonoClasses.h"
#include "Runtime/Objects/BatchDelete.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GarbageCollector.h"
#include "Runtime/Objects/PostLoadCleanupHooks.h"
#include "Runtime/Lighting/LightingClasses.h"
#include "Runtime/Objects/RuntimeSceneManager.h"
#include "Runtime/Physics/PhysicsClasses.h"
#include "Runtime/Player/Managers/PlayerClasses.h"
#include "Runtime/Serialize/PreloadData.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Tests/Runtime/Objects/FakeSeams.h"
#include "Tests/Runtime/Objects/SceneTestSupport.h"
#include "Tests/Runtime/Objects/UnloadTestSupport.h"
#include "Tests/Runtime/Serialize/SerializeStartup.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// A saved texture property of its own name slot per texture, as a material
// file gives it.
void AddSavedTexture(KemraPropertySheet& sheet, Texture* texture)
{
    // The current size is the next key: the first texture goes under 0, the second under 1. It is
    // computed before operator[] inserts the entry, and stays unique while the sheet is filled
    // only through this helper.
    sheet.m_TexEnvs[FastPropertyName(int32_t(sheet.m_TexEnvs.size()))].m_Texture = texture;
}

class BatchThreadEnvironment : public testing::Environment
{
public:
    void SetUp() override { StartBatchDeleteObjectsThread(); }
    void TearDown() override { StopBatchDeleteObjectsThread(); }
};
// Registered during static initialisation, so the batch thread is up before the first fixture's
// SetUp, which already flushes deletions. GoogleTest owns the environment and deletes it.
testing::Environment* const s_BatchThread = testing::AddGlobalTestEnvironment(new BatchThreadEnvironment());

std::vector<int> s_CommittedCounts;
void RecordCommit(const BatchDelete& batch)
{
    s_CommittedCounts.push_back(batch.count);
}

std::string s_Console;
int CaptureConsole(int, const char* format, va_list args)
{
    char line[1024];
    vsnprintf(line, sizeof(line), format, args);
    s_Console += line;
    return 0;
}

// m_Before holds the IDs left after the opening sweep, and TearDown removes whatever is not among
// them. Assets a test creates are thus cleared even when an ASSERT ends it early.
class UnloadUnusedAssetsTests : public PersistentManagerFixture
{
protected:
    void SetUp() override
    {
        PersistentManagerFixture::SetUp();
        SetConsolePrintHook(&CaptureConsole);
        // Whatever start-up left unreferenced goes first, so that each test
        // counts only its own objects.
        CollectUnusedAssets(false);
        // The sweep's batches must be finished before RecordCommit is installed; otherwise their
        // sizes could turn up in s_CommittedCounts and break the exact comparison with 256, 256
        // and 88.
        FlushBatchDelete();
        m_Before = AllInstanceIDs();
        s_CommittedCounts.clear();
        SetBatchDeleteCommitHook(&RecordCommit);
        s_Console.clear();
    }
    void TearDown() override
    {
        // Both hooks go first, because DeleteObjectsCreatedSince flushes batches too, and those
        // are not part of what a test measures.
        SetConsolePrintHook(nullptr);
        SetBatchDeleteCommitHook(nullptr);
        DeleteObjectsCreatedSince(m_Before);
        PersistentManagerFixture::TearDown();
    }

    // Loads the object from its file when it is not in memory, whereas Object::IDToPointer only
    // looks it up. Survival is therefore checked with IDToPointer: a Dereference would bring an
    // unloaded asset back and hide that it had gone.
    static Object* Dereference(int32_t id) { return PPtr<Object>::FromInstanceID(id).Dereference(); }
    bool WritePrefabFile(NamedIDs& graph);

    std::set<int32_t> m_Before;
    NamedIDs m_Unnamed;
};

constexpr const char* kPrefabFile = "prefab.assets";
}

// The prefab file: a prefab with a child, renderer, filter and collider and
// their assets; a second prefab nothing uses; loose assets.
bool UnloadUnusedAssetsTests::WritePrefabFile(NamedIDs& graph)
{
    std::vector<SerializedFileWriterObject> objects;
    // Creates an object for a path ID of the file, records its instance ID under the name and
    // queues it for writing. Use the returned pointer only until WriteAndForget; after that the
    // tests work from the IDs in graph.
    auto make = [&](const char* name, int classID, int64_t pathID) -> Object* {
        Object* object = CreateObjectForFile(kPrefabFile, classID, pathID);
        object->Reset();
        object->SetName(name);
        graph.ids[name] = object->GetInstanceID();
        objects.push_back({object, pathID});
        return object;
    };
    // Takes up two path IDs, the second for the transform: the call with 1 uses 1 and 2, so the
    // renderer starts at 3, and the child's 10 also uses 11.
    auto prefab = [&](const char* goName, const char* transformName, int64_t pathID) {
        GameObject* gameObject = static_cast<GameObject*>(make(goName, GameObject::kClassID, pathID));
        Transform* transform = static_cast<Transform*>(make(transformName, Transform::kClassID, pathID + 1));
        gameObject->AddComponentInternal(transform);
        return gameObject;
    };

    GameObject* root = prefab("Prefab", "PrefabTransform", 1);
    MeshRenderer* renderer = static_cast<MeshRenderer*>(make("PrefabRenderer", MeshRenderer::kClassID, 3));
    Material* material = static_cast<Material*>(make("PrefabMaterial", Material::kClassID, 4));
    Texture2D* texture = static_cast<Texture2D*>(make("PrefabTexture", Texture2D::kClassID, 5));
    MeshFilter* filter = static_cast<MeshFilter*>(make("PrefabFilter", MeshFilter::kClassID, 6));
    Mesh* mesh = static_cast<Mesh*>(make("PrefabMesh", Mesh::kClassID, 7));
    BoxCollider* collider = static_cast<BoxCollider*>(make("PrefabCollider", BoxCollider::kClassID, 8));
    PhysicMaterial* physicMaterial = static_cast<PhysicMaterial*>(make("PrefabPhysicMaterial", PhysicMaterial::kClassID, 9));
    GameObject* child = prefab("PrefabChild", "PrefabChildTransform", 10);
    root->AddComponentInternal(renderer);
    root->AddComponentInternal(filter);
    root->AddComponentInternal(collider);
    renderer->m_Materials.push_back(PPtr<Material>(material));
    AddSavedTexture(material->GetSavedProperties(), texture);
    filter->m_Mesh = PPtr<Mesh>(mesh);
    collider->m_Material = PPtr<PhysicMaterial>(physicMaterial);
    // The link is written at both ends. To keep PrefabChild, the collector has to get from the
    // root down to it, and the root's child list is what leads that way.
    child->GetTransformComponent()->SetParentInternal(root->GetTransformComponent());
    root->GetTransformComponent()->GetChildrenInternal().push_back(child->GetTransformComponent());

    // These five objects refer to one another, but nothing outside the group refers to them, so
    // they show that references inside an unreached group keep nothing loaded.
    GameObject* unused = prefab("UnusedPrefab", "UnusedPrefabTransform", 20);
    MeshRenderer* unusedRenderer = static_cast<MeshRenderer*>(make("UnusedPrefabRenderer", MeshRenderer::kClassID, 22));
    Material* unusedMaterial = static_cast<Material*>(make("UnusedPrefabMaterial", Material::kClassID, 23));
    Texture2D* unusedTexture = static_cast<Texture2D*>(make("UnusedPrefabTexture", Texture2D::kClassID, 24));
    unused->AddComponentInternal(unusedRenderer);
    unusedRenderer->m_Materials.push_back(PPtr<Material>(unusedMaterial));
    AddSavedTexture(unusedMaterial->GetSavedProperties(), unusedTexture);

    make("PreloadedMesh", Mesh::kClassID, 30);
    make("ResourceMesh", Mesh::kClassID, 31);
    make("HeldTexture", Texture2D::kClassID, 32);
    make("ProtectedTexture", Texture2D::kClassID, 33);
    make("LateTexture", Texture2D::kClassID, 34);
    return WriteAndForget(kPrefabFile, objects);
}

TEST_F(UnloadUnusedAssetsTests, KeepsWhatRootsReachAndUnloadsTheRest)
{
    NamedIDs graph;
    ASSERT_TRUE(WritePrefabFile(graph));
    // Dereferencing brings each object into memory, where the collector can judge it. LateTexture
    // stays out, as it serves the test that loads it during a collection; loaded here, it would be
    // one more unused asset and upset the expected count.
    for (const auto& [name, id] : graph.ids)
    {
        if (name == "LateTexture")
            continue;
        ASSERT_NE(nullptr, Dereference(id)) << name;
        ASSERT_TRUE(Object::IDToPointer(id)->IsPersistent()) << name;
    }
    Object::IDToPointer(graph["ProtectedTexture"])->SetHideFlags(32);

    // The scene: a renderer with its run-time material and texture, a
    // behaviour holding the prefab, a lone game object, loose run-time assets.
    GameObject& scene = NewSceneGameObject("Scene", graph);
    MeshRenderer& sceneRenderer = *static_cast<MeshRenderer*>(AddComponent(scene, MeshRenderer::kClassID, nullptr, nullptr));
    Material& sceneMaterial = NewObject<Material>("SceneMaterial", graph);
    Texture2D& sceneTexture = NewObject<Texture2D>("SceneTexture", graph);
    sceneRenderer.m_Materials.push_back(PPtr<Material>(&sceneMaterial));
    AddSavedTexture(sceneMaterial.GetSavedProperties(), &sceneTexture);
    Holder<Component>& behaviour = NewHolder<Component>("SceneBehaviour", graph);
    scene.AddComponentInternal(&behaviour);
    // The only way from the scene to the prefab, found through Holder's remap transfer. The
    // prefab's components, its child and its material, texture, mesh and physic material all have
    // to survive through this one reference.
    behaviour.target = PPtr<Object>::FromInstanceID(graph["Prefab"]);

    GameObject& lone = NewSceneGameObject("Lone", graph);
    graph.ids["LoneTransform"] = lone.GetTransformComponent()->GetInstanceID();

    Material& looseMaterial = NewObject<Material>("LooseMaterial", graph);
    Texture2D& looseTexture = NewObject<Texture2D>("LooseTexture", graph);
    AddSavedTexture(looseMaterial.GetSavedProperties(), &looseTexture);
    // Same class, different fate: this one is reachable from nothing and goes, while the attached
    // one is a component of Scene and stays.
    NewObject<MonoBehaviour>("DetachedBehaviour", graph);
    scene.AddComponentInternal(&NewObject<MonoBehaviour>("AttachedBehaviour", graph));

    // Protected objects: a holder that is followed, leaf holders that are not,
    // and a protected leaf.
    Holder<EditorExtension>& protectedHolder = NewHolder<EditorExtension>("ProtectedHolder", graph);
    protectedHolder.SetHideFlags(32);
    protectedHolder.target = PPtr<Object>::FromInstanceID(graph["HeldTexture"]);
    // The flag keeps PreloadData itself, but its references are not followed, so PreloadedMesh is
    // expected to go although target points to it. ResourceManager and ResourceMesh repeat the
    // case with a registered manager in place of the flag.
    Holder<PreloadData>& preload = NewHolder<PreloadData>("PreloadData", graph);
    preload.SetHideFlags(32);
    preload.target = PPtr<Object>::FromInstanceID(graph["PreloadedMesh"]);
    Holder<ResourceManager>& resources = NewHolder<ResourceManager>("ResourceManager", graph);
    resources.target = PPtr<Object>::FromInstanceID(graph["ResourceMesh"]);
    ASSERT_TRUE(SetManagerInContext(kResourceManager, &resources));

    // A loaded scene's level manager, and one of a scene no longer listed.
    KemraScene* sceneRecord = GetRuntimeSceneManager().CreateScene();
    sceneRecord->SetLevelManager(1, NewObject<RenderSettings>("SceneRenderSettings", graph).GetInstanceID());
    KemraScene* goneRecord = GetRuntimeSceneManager().CreateScene();
    goneRecord->SetLevelManager(1, NewObject<RenderSettings>("GoneRenderSettings", graph).GetInstanceID());
    // Being listed is the one difference between the two records, so it alone decides that
    // SceneRenderSettings stays and GoneRenderSettings goes.
    GetRuntimeSceneManager().RemoveScene(goneRecord);

    LogCapture log;
    CollectUnusedAssets(true);
    FlushBatchDelete();
    // The context has to let go of the holder here, because TearDown frees it and the manager slot
    // would be left pointing at freed memory.
    SetManagerInContext(kResourceManager, nullptr);
    GetRuntimeSceneManager().RemoveScene(sceneRecord);

    const std::set<std::string> unloaded = {"UnusedPrefab", "UnusedPrefabTransform", "UnusedPrefabRenderer",
        "UnusedPrefabMaterial", "UnusedPrefabTexture", "LooseMaterial", "LooseTexture", "DetachedBehaviour",
        "PreloadedMesh", "ResourceMesh", "GoneRenderSettings"};
    for (const auto& [name, id] : graph.ids)
    {
        if (name == "LateTexture")
            continue;
        EXPECT_EQ(unloaded.count(name) == 0, Object::IDToPointer(id) != nullptr) << name;
    }
    EXPECT_EQ(0u, log.Count());
    // The count must be exactly 11, the size of the list, which also rules out that an object the
    // test does not name was unloaded. The loaded total is read before the Dereference below adds
    // an object back.
    EXPECT_TRUE(s_Console.find(FormatString("\nUnloading %zu unused Assets to reduce memory usage. Loaded Objects now: %zu.\n",
                    unloaded.size(), Object::GetLoadedObjectCount())) != std::string::npos)
        << s_Console;

    // An unloaded asset of a file reloads from it: unloading is not destroying.
    EXPECT_NE(nullptr, Dereference(graph["UnusedPrefabTexture"]));
}

TEST_F(UnloadUnusedAssetsTests, TheConsoleLinesReportCountAndTimes)
{
    for (int i = 0; i < 3; ++i)
        NewObject<Material>(nullptr, m_Unnamed);
    CollectUnusedAssets(true);
    // The numbers as printed, then the whole text again from the verbatim
    // formats: spacing and wording must match exactly.
    int unloaded = -1;
    int now = -1;
    double times[5] = {-1, -1, -1, -1, -1};
    // Seven conversions: two counts and five times. White space in a scanf format matches any run
    // of it, even none, so this call cannot tell one space from the two before DeleteObjects; it
    // only extracts the numbers.
    ASSERT_EQ(7, std::sscanf(s_Console.c_str(),
                     "\nUnloading %d unused Assets to reduce memory usage. Loaded Objects now: %d.\n"
                     "Total: %lf ms (FindLiveObjects: %lf ms CreateObjectMapping: %lf ms MarkObjects: %lf ms "
                     " DeleteObjects: %lf ms)",
                     &unloaded, &now, &times[0], &times[1], &times[2], &times[3], &times[4]))
        << s_Console;
    // Printing a parsed time with %f restores the six decimals it was read from, so 0.012345 comes
    // back unchanged and a mismatch points to the fixed text. Comparing whole strings also shows
    // that nothing else was printed.
    const EngineString expected =
        FormatString("\nUnloading %d unused Assets to reduce memory usage. Loaded Objects now: %d.\n", unloaded, now) +
        FormatString("Total: %f ms (FindLiveObjects: %f ms CreateObjectMapping: %f ms MarkObjects: %f ms  DeleteObjects: "
                     "%f ms)\n\n",
            times[0], times[1], times[2], times[3], times[4]);
    EXPECT_EQ(std::string(expected.c_str()), s_Console);
    EXPECT_LE(3, unloaded);
    EXPECT_EQ(Object::GetLoadedObjectCount(), (size_t)now);
    for (double time : times)
        EXPECT_LE(0.0, time);
}

TEST_F(UnloadUnusedAssetsTests, SixHundredUnusedObjectsGoInBatchesOf256)
{
    std::vector<int32_t> ids;
    for (int i = 0; i < 600; ++i)
        ids.push_back(NewObject<Material>(nullptr, m_Unnamed).GetInstanceID());
    CollectUnusedAssets(true);
    FlushBatchDelete();
    // 600 = 256 + 256 + 88: two full batches and the remainder. This holds only if the 600
    // materials are the sole unused objects, which is what the sweep in SetUp is for.
    EXPECT_EQ((std::vector<int>{256, 256, 88}), s_CommittedCounts);
    for (int32_t id : ids)
        EXPECT_EQ(nullptr, Object::IDToPointer(id));
}

namespace
{
int32_t s_LateID = 0;
void LoadWhileMarking(GenericSlowGarbageCollector&)
{
    PPtr<Object>::FromInstanceID(s_LateID).Dereference();
}
}

TEST_F(UnloadUnusedAssetsTests, ALoadDuringTheCollectionIsReportedAndTheRestStillGoes)
{
    NamedIDs graph;
    ASSERT_TRUE(WritePrefabFile(graph));
    Material& loose = NewObject<Material>("Loose", graph);
    const int32_t looseID = loose.GetInstanceID();
    s_LateID = graph["LateTexture"];
    // The texture must not be in memory yet, or the callback's Dereference would merely find it
    // and no load would take place.
    ASSERT_EQ(nullptr, Object::IDToPointer(s_LateID));
    GlobalCallbacks::Get().unloadUnusedAssetsCollect.Register(&LoadWhileMarking);
    LogCapture log;
    CollectUnusedAssets(true);
    // GlobalCallbacks outlives the test, so a callback left registered would run again in later
    // collections, beginning with the next SetUp's sweep.
    GlobalCallbacks::Get().unloadUnusedAssetsCollect.Unregister(&LoadWhileMarking);
    FlushBatchDelete();
    EXPECT_EQ(1u, log.CountContaining(
                      "UnloadUnusedAssets incorrect caused some assets to load. This can easily cause deadlocks or crashes."));
    // The load is reported but does not stop the collection, so Loose still goes. LateTexture
    // stays although nothing refers to it, having arrived while the collection was under way.
    EXPECT_EQ(nullptr, Object::IDToPointer(looseID));
    EXPECT_NE(nullptr, Object::IDToPointer(s_LateID));
}

namespace
{
int32_t s_CallbackMarked = 0;
void MarkFromCallback(GenericSlowGarbageCollector& collector)
{
    collector.MarkInstanceID(s_CallbackMarked);
}
}

// A callback's marks are followed even when there is no other root.
TEST_F(UnloadUnusedAssetsTests, MarksFromCallbacksAreFollowed)
{
    Material& material = NewObject<Material>("Held", m_Unnamed);
    Texture2D& texture = NewObject<Texture2D>("HeldTexture", m_Unnamed);
    AddSavedTexture(material.GetSavedProperties(), &texture);
    Material& other = NewObject<Material>("Other", m_Unnamed);
    // The IDs are copied first because the reference to Other dangles after the collection. Only
    // the material gets marked: the texture has to survive through the material's saved property.
    const int32_t ids[] = {material.GetInstanceID(), texture.GetInstanceID(), other.GetInstanceID()};
    s_CallbackMarked = ids[0];
    GlobalCallbacks::Get().unloadUnusedAssetsCollect.Register(&MarkFromCallback);
    CollectUnusedAssets(false);
    GlobalCallbacks::Get().unloadUnusedAssetsCollect.Unregister(&MarkFromCallback);
    FlushBatchDelete();
    EXPECT_NE(nullptr, Object::IDToPointer(ids[0]));
    EXPECT_NE(nullptr, Object::IDToPointer(ids[1]));
    EXPECT_EQ(nullptr, Object::IDToPointer(ids[2]));
}

namespace
{
int s_UnloadCallbacks = 0;
void CountUnloadCallback()
{
    ++s_UnloadCallbacks;
}
int s_DelayedRuns = 0;
void CountDelayedRun(Object*, void*)
{
    ++s_DelayedRuns;
}
}

TEST_F(UnloadUnusedAssetsTests, TheCleanUpStepRunsItsCallbacksDelayedCallsAndForgetsLoggedOnceMessages)
{
    FakeTimeSource clock;
    DelayedCallManager* manager = static_cast<DelayedCallManager*>(
        CreateObjectFromClassID(DelayedCallManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_TRUE(SetManagerInContext(kDelayedCallManager, manager));
    Material& owner = NewObject<Material>("Owner", m_Unnamed);
    manager->CallDelayed(&CountDelayedRun, owner.GetInstanceID(), 0.0f, nullptr, 0.0f, nullptr,
        DelayedCallManager::kAfterLoadingCompleted);
    s_UnloadCallbacks = 0;
    s_DelayedRuns = 0;
    GlobalCallbacks::Get().unloadUnusedAssets.Register(&CountUnloadCallback);
    LogCapture log;
    LogStringOnce("said once until the clean-up", kLogModeLog);
    // Three calls, two logged lines: this one is swallowed as a repeat, while the one after
    // PostLoadCleanup gets through because the set was emptied. Without that the count would be 1.
    LogStringOnce("said once until the clean-up", kLogModeLog);

    PostLoadCleanup();
    LogStringOnce("said once until the clean-up", kLogModeLog);
    GlobalCallbacks::Get().unloadUnusedAssets.Unregister(&CountUnloadCallback);

    EXPECT_EQ(1, s_UnloadCallbacks);
    EXPECT_EQ(1, s_DelayedRuns);
    EXPECT_EQ(2u, log.CountContaining("said once until the clean-up"));
    DeleteObject(manager);
}

namespace
{
std::vector<std::string> s_CleanupSteps;
// Points at a log local to the test, so SayOnce may run only between the assignment there and the
// reset to null.
LogCapture* s_CleanupLog = nullptr;

// Says the once-only line and records whether the logged-once set was
// emptied since the line was first said.
void SayOnce(const char* step)
{
    // Whether the line was printed is read off the log: an unchanged count means the text was
    // still in the set, a higher one that the set had been emptied.
    const size_t before = s_CleanupLog->CountContaining("said once around the clean-up");
    LogStringOnce("said once around the clean-up", kLogModeLog);
    const bool repeated = s_CleanupLog->CountContaining("said once around the clean-up") != before;
    s_CleanupSteps.push_back(std::string(step) + (repeated ? " (forgotten)" : ""));
}
void RecordUnloadUnusedAssets() { s_CleanupSteps.push_back("unloadUnusedAssets"); }
void RecordTemporaryTextures() { s_CleanupSteps.push_back("temporaryRenderTextures"); }
void RecordInvalidateState() { SayOnce("invalidateState"); }
void RecordUpdateRenderers() { SayOnce("updateRenderers"); }
void RecordQuality() { s_CleanupSteps.push_back("applyQuality"); }
void RecordDelayedRun(Object*, void*) { s_CleanupSteps.push_back("delayedCalls16"); }
const PostLoadCleanupHooks kRecordingCleanup = {&RecordTemporaryTextures, &RecordInvalidateState, &RecordUpdateRenderers,
    &RecordQuality};
}

TEST_F(UnloadUnusedAssetsTests, PostLoadCleanupRunsItsNineStepsInOrder)
{
    FakeTimeSource clock;
    DelayedCallManager* manager = static_cast<DelayedCallManager*>(
        CreateObjectFromClassID(DelayedCallManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_TRUE(SetManagerInContext(kDelayedCallManager, manager));
    Material& owner = NewObject<Material>("Owner", m_Unnamed);
    manager->CallDelayed(&RecordDelayedRun, owner.GetInstanceID(), 0.0f, nullptr, 0.0f, nullptr,
        DelayedCallManager::kAfterLoadingCompleted);
    Recording<PhysicsManager>* physics = NewRecording<PhysicsManager>("physics");
    physics->onAwake = [](Recording<PhysicsManager>&) { s_CleanupSteps.push_back("physicsAwake"); };
    Object* previousPhysics = GetManagerFromContext(kPhysicsManager);
    SetManagerInContext(kPhysicsManager, physics);
    s_CleanupSteps.clear();
    // Cleared once the physics object is created and installed, so that only events from the
    // clean-up itself are compared with Awake0.
    ProbeEvents().clear();
    GlobalCallbacks::Get().unloadUnusedAssets.Register(&RecordUnloadUnusedAssets);
    SetPostLoadCleanupHooks(&kRecordingCleanup);
    LogCapture log;
    s_CleanupLog = &log;
    // Puts the line into the logged-once set beforehand. invalidateState then finds it there and
    // gets no suffix, while updateRenderers gets "(forgotten)", which places the emptying of the
    // set between those two steps.
    LogStringOnce("said once around the clean-up", kLogModeLog);

    PostLoadCleanup();

    SetPostLoadCleanupHooks(nullptr);
    GlobalCallbacks::Get().unloadUnusedAssets.Unregister(&RecordUnloadUnusedAssets);
    // The previous manager goes back before the recording one is deleted, so the context is not
    // left with a freed object.
    SetManagerInContext(kPhysicsManager, previousPhysics);
    s_CleanupLog = nullptr;
    const std::vector<std::string> expected = {"unloadUnusedAssets", "temporaryRenderTextures", "invalidateState",
        "updateRenderers (forgotten)", "physicsAwake", "delayedCalls16", "applyQuality"};
    EXPECT_EQ(expected, s_CleanupSteps);
    EXPECT_EQ(std::vector<std::string>{"physics:Awake0"}, ProbeEvents());
    DeleteObject(physics);
    DeleteObject(manager);
}
