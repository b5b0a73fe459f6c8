/*
 * Tests the scene manager in two groups: objects kept across scene loads, and scene records that
 * are looked up, activated, unloaded and merged. The manager is reached through a global accessor,
 * so the fixtures undo what they change in it. Scene paths come from a fake two-entry scene list
 * installed through hooks, and scene callbacks write into one shared event list whose order the
 * tests compare. A test that makes the manager drop a scene record must also take it out of the
 * fixture's own list, or TearDown would use a freed record.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/RuntimeSceneManager.h"
#include "Runtime/Objects/SceneListHooks.h"
#include "Tests/Runtime/Objects/SceneTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Clears the manager's pending scenes on both sides of a test, inside the base fixture's set-up
// and tear-down, so that state left in the shared manager does not pass from one test to the next.
class DontDestroyOnLoadTests : public SceneTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        Manager().ClearPendingScenes();
    }
    void TearDown() override
    {
        Manager().ClearPendingScenes();
        SceneTest::TearDown();
    }
    static RuntimeSceneManager& Manager() { return GetRuntimeSceneManager(); }
};
}

TEST_F(DontDestroyOnLoadTests, OnlyRootsAndTheirComponentsSurvive)
{
    GameObject& root = Make("Root");
    GameObject& child = Make("Child", &T(root));
    ProbeComponent& probe = AddProbe(root);
    LogCapture log;

    EXPECT_FALSE(Manager().DontDestroyOnLoad(child));
    // Goes from the child to its GameObject and back to its Transform, which shows that a
    // component is judged by the object it sits on. Both refused calls log the message, hence the
    // count of two.
    EXPECT_FALSE(Manager().DontDestroyOnLoad(*T(child).GetGameObjectPtr()->GetTransformComponent()));
    EXPECT_EQ(2u, log.CountContaining("DontDestroyOnLoad only work for root GameObjects or components on root GameObjects."));
    EXPECT_TRUE(Manager().GetDontDestroyOnLoadObjects().empty());

    // Passing a component keeps its whole GameObject: the stored ID is the root's, not the
    // probe's. The root also leaves its scene's root list, so it no longer reports a scene.
    EXPECT_TRUE(Manager().DontDestroyOnLoad(probe));
    ASSERT_EQ(1u, Manager().GetDontDestroyOnLoadObjects().size());
    EXPECT_EQ(root.GetInstanceID(), Manager().GetDontDestroyOnLoadObjects()[0]);
    EXPECT_FALSE(T(root).GetSceneRootNode().IsLinked());
    EXPECT_EQ(nullptr, T(root).GetScene());
}

TEST_F(DontDestroyOnLoadTests, CollectTakesWhatSurvivorsReferenceAndDropsTheGone)
{
    GameObject& kept = Make("Kept");
    GameObject& keptChild = Make("KeptChild", &T(kept));
    GameObject& gone = Make("Gone");
    GameObject& other = Make("Other");
    ASSERT_TRUE(Manager().DontDestroyOnLoad(kept));
    ASSERT_TRUE(Manager().DontDestroyOnLoad(gone));
    DestroyTree(gone);

    InstanceIDSet collected;
    // An unrelated ID is put in beforehand to show that the set is replaced, not added to: it is
    // missing from the expected result.
    collected.insert(other.GetInstanceID());
    Manager().CollectDontDestroyOnLoadObjects(collected);

    // Two GameObjects and their two Transforms make four IDs. The child was never registered
    // itself; it is reached through the kept root. Collecting also removes the destroyed root from
    // the manager's list.
    const InstanceIDSet expected = {kept.GetInstanceID(), T(kept).GetInstanceID(), keptChild.GetInstanceID(),
        T(keptChild).GetInstanceID()};
    EXPECT_EQ(expected, collected);
    ASSERT_EQ(1u, Manager().GetDontDestroyOnLoadObjects().size());
    EXPECT_EQ(kept.GetInstanceID(), Manager().GetDontDestroyOnLoadObjects()[0]);
}

TEST_F(DontDestroyOnLoadTests, ASurvivorMovedBehindTwoDeadOnesIsStillKept)
{
    GameObject& first = Make("DeadFirst");
    GameObject& second = Make("DeadSecond");
    GameObject& kept = Make("Kept");
    ASSERT_TRUE(Manager().DontDestroyOnLoad(first));
    ASSERT_TRUE(Manager().DontDestroyOnLoad(second));
    ASSERT_TRUE(Manager().DontDestroyOnLoad(kept));
    // The list holds three entries and the first two are now dead, so the survivor has to get from
    // index 2 to index 0. Dropping a single dead entry would not exercise that two-slot gap.
    DestroyTree(first);
    DestroyTree(second);

    InstanceIDSet collected;
    Manager().CollectDontDestroyOnLoadObjects(collected);
    ASSERT_EQ(1u, Manager().GetDontDestroyOnLoadObjects().size());
    EXPECT_EQ(kept.GetInstanceID(), Manager().GetDontDestroyOnLoadObjects()[0]);
    EXPECT_EQ(1u, collected.count(kept.GetInstanceID()));
}

namespace
{
// Both tables are indexed by build index and must stay the same length as FakeSceneCount reports.
// Menu is entry 1 and pairs with level1, so the level file follows the index and not the scene's
// name.
const char* const kListedScenes[] = {"Assets/Scenes/level0.scene", "Assets/Scenes/Menu.scene"};
const char* const kLevelFiles[] = {"level0", "level1"};

int FakeSceneCount()
{
    return 2;
}
// Does no range check; the index must already have been tested against FakeSceneCount. The same
// holds for FakeLevelFile.
const char* FakeScenePath(int index)
{
    return kListedScenes[index];
}
const char* FakeLevelFile(int index)
{
    return kLevelFiles[index];
}
// Answers -1 for a name that is not in the list.
int FakeIndexByName(const char* name)
{
    const std::string text = name;
    return text == "level0" ? 0 : text == "Menu" ? 1 : -1;
}
// Entries are matched by position, so a reordering of the hooks has to be repeated here.
const SceneListHooks kFakeList = {
    &FakeSceneCount, &FakeScenePath, &FakeLevelFile, &FakeIndexByName, nullptr, nullptr, nullptr};

// The callbacks are plain functions without access to the fixture, so they record into this shared
// list. It outlives a test, which is why SetUp empties it.
std::vector<std::string>& SceneEvents()
{
    static std::vector<std::string> events;
    return events;
}
void OnWillUnload(int handle)
{
    SceneEvents().push_back("willUnload " + std::to_string(handle));
}
void OnActiveChanged(int previous, int current)
{
    SceneEvents().push_back("active " + std::to_string(previous) + " " + std::to_string(current));
}

// Loaded scenes made by hand, each with roots moved into it.
class SceneRecordTests : public SceneTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        SceneEvents().clear();
        SetSceneListHooks(&kFakeList);
        GlobalCallbacks::Get().sceneWillUnload.Register(&OnWillUnload);
        GlobalCallbacks::Get().activeSceneChanged.Register(&OnActiveChanged);
    }
    void TearDown() override
    {
        // Callbacks come off before the scenes are removed, so the clean-up is not recorded as
        // events. The destroy ban is lifted here as well, in case a test ended before doing so,
        // because the base tear-down follows.
        GlobalCallbacks::Get().sceneWillUnload.Unregister(&OnWillUnload);
        GlobalCallbacks::Get().activeSceneChanged.Unregister(&OnActiveChanged);
        SetSceneListHooks(nullptr);
        SetDestroyImmediateForbidden(false);
        for (KemraScene* scene : m_Made)
            Manager().RemoveScene(scene);
        SceneTest::TearDown();
    }
    static RuntimeSceneManager& Manager() { return GetRuntimeSceneManager(); }

    // Creates a record directly in the wanted state without loading anything, and remembers it for
    // removal in TearDown.
    KemraScene& MakeScene(const char* path, KemraScene::State state = KemraScene::kLoaded)
    {
        KemraScene* scene = Manager().CreateScene();
        scene->SetPath(path);
        scene->SetState(state);
        m_Made.push_back(scene);
        return *scene;
    }
    GameObject& MakeRootIn(KemraScene& scene, const char* name)
    {
        GameObject& root = Make(name);
        // The root has to leave the list it may already be linked into before it can join the
        // given scene's list.
        UnlinkSceneRootNode(T(root));
        scene.LinkRoot(T(root));
        return root;
    }
    // Uses just the address of the object, so it may be called after the object was destroyed. The
    // ID must be read beforehand, while the object still exists.
    bool Alive(const GameObject& gameObject, int32_t instanceID) const
    {
        return Object::IDToPointer(instanceID) == &gameObject;
    }

    // Scenes that TearDown still has to remove. Take a scene out once a successful unload or merge
    // has freed its record.
    std::vector<KemraScene*> m_Made;
};
}

TEST_F(SceneRecordTests, HandlesAreRunTimeInstanceIDsAndPathsNameTheScene)
{
    KemraScene& first = MakeScene("Assets/Scenes/Menu.scene");
    KemraScene& second = MakeScene("Assets/Scenes/level0.scene");
    EXPECT_LT(first.GetHandle(), 0);
    EXPECT_LT(second.GetHandle(), 0);
    EXPECT_NE(first.GetHandle(), second.GetHandle());
    // The name is the path without its folders and extension.
    EXPECT_EQ("Menu", first.GetName());
    EXPECT_EQ(&first, Manager().GetSceneByHandle(first.GetHandle()));
    EXPECT_EQ(nullptr, Manager().GetSceneByHandle(12345));
    EXPECT_FALSE(first.GetGUID().IsValid());
}

TEST_F(SceneRecordTests, ScenePathsResolveByIndexAndByName)
{
    // One lookup and its expected outcome. A build index of -1 selects the lookup by name; the
    // other values are used as an index, and the name is empty in those rows.
    struct Row
    {
        const char* name;
        int buildIndex;
        bool found;
        const char* path;
        const char* levelFile;
        const char* sharedAssets;
        int resolvedIndex;
        size_t errors;
    };
    const Row rows[] = {
        {"", 1, true, "Assets/Scenes/Menu.scene", "level1", "sharedassets1.assets", 1, 0},
        {"", 0, true, "Assets/Scenes/level0.scene", "level0", "sharedassets0.assets", 0, 0},
        {"Menu", -1, true, "Assets/Scenes/Menu.scene", "level1", "sharedassets1.assets", 1, 0},
        // One past the end, and negative indexes other than -1, answer false silently.
        {"", 2, false, "", "", "", -1, 0},
        {"", -2, false, "", "", "", -1, 0},
        {"", -100, false, "", "", "", -1, 0},
        {"Nowhere", -1, false, "", "", "", -1, 1},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.name) + " " + std::to_string(row.buildIndex));
        LogCapture log;
        SceneFileInfo info;
        // Filled in beforehand to show that a failed lookup resets the result: the rows that are
        // not found expect an empty path.
        info.path = "stale";
        EXPECT_EQ(row.found, Manager().GetScenePathByBuildIndex(row.name, row.buildIndex, info));
        EXPECT_EQ(row.path, info.path);
        EXPECT_EQ(row.levelFile, info.levelFile);
        EXPECT_EQ(row.sharedAssets, info.sharedAssetsFile);
        EXPECT_EQ(row.resolvedIndex, info.buildIndex);
        // The total count is compared as well as the matching one, so an unrelated message also
        // fails the row. For Nowhere both are 1; for the out-of-range indexes both are 0.
        EXPECT_EQ(row.errors, log.Count());
        EXPECT_EQ(row.errors, log.CountContaining(FormatString("Scene '%s' (%d) couldn't be loaded because it has not been added "
                                                               "to the build settings or the AssetBundle has not been loaded.\n"
                                                               "To add a scene to the build settings use the menu File->Build Settings...",
            row.name, row.buildIndex)
                                                      .c_str()));
    }
}

TEST_F(SceneRecordTests, ActiveSceneChangesOnlyToLoadedScenesAndTellsTheCallback)
{
    KemraScene& first = MakeScene("Assets/a.scene");
    KemraScene& loading = MakeScene("Assets/b.scene", KemraScene::kLoading);
    KemraScene* previous = Manager().GetActiveScene();
    EXPECT_FALSE(Manager().SetActiveScene(&loading));
    ASSERT_TRUE(Manager().SetActiveScene(&first));
    // Choosing the scene that is already active answers false and raises no event, so exactly one
    // event is expected from the three calls. Its first number is 0 if no scene was active before.
    EXPECT_FALSE(Manager().SetActiveScene(&first));
    EXPECT_EQ(&first, Manager().GetActiveScene());
    const std::vector<std::string> expected = {
        "active " + std::to_string(previous != nullptr ? previous->GetHandle() : 0) + " " + std::to_string(first.GetHandle())};
    EXPECT_EQ(expected, SceneEvents());
    // Puts the earlier active scene back before TearDown removes the one made here.
    if (previous != nullptr)
        Manager().SetActiveScene(previous);
}

TEST_F(SceneRecordTests, UnloadRefusesLoadingScenesAndTheLastLoadedOne)
{
    // Only loaded scenes of this test count: park every other loaded record.
    std::vector<KemraScene*> parked;
    // Another loaded scene would let the unload below go ahead, as the refusal depends on this
    // being the last loaded one. The parked records get their state back at the end.
    for (size_t i = 0; i < Manager().GetSceneCount(); ++i)
    {
        KemraScene* scene = Manager().GetSceneAt(i);
        if (scene->GetState() == KemraScene::kLoaded)
        {
            parked.push_back(scene);
            scene->SetState(KemraScene::kNotLoaded);
        }
    }
    KemraScene& only = MakeScene("Assets/only.scene");
    only.SetBuildIndex(3);
    KemraScene& loading = MakeScene("Assets/loading.scene", KemraScene::kLoading);
    LogCapture log;
    EXPECT_FALSE(Manager().UnloadScene(&loading));
    EXPECT_EQ(KemraScene::kLoading, loading.GetState());
    EXPECT_FALSE(Manager().UnloadScene(&only));
    EXPECT_EQ(1u, log.CountContaining("Unloading the last scene Assets/only.scene(build index: 3), is not supported. Please use "
                                      "SceneManager.LoadScene()/EditorSceneManager.OpenScene() to switch to another scene."));
    EXPECT_EQ(KemraScene::kLoaded, only.GetState());
    for (KemraScene* scene : parked)
        scene->SetState(KemraScene::kLoaded);
}

TEST_F(SceneRecordTests, UnloadDestroysRootsHandsOnTheActiveSceneAndFreesTheRecord)
{
    KemraScene& keep = MakeScene("Assets/keep.scene");
    KemraScene& gone = MakeScene("Assets/gone.scene");
    GameObject& kept = MakeRootIn(keep, "Kept");
    GameObject& root = MakeRootIn(gone, "Root");
    GameObject& child = Make("Child", &T(root));
    // IDs are read now because the objects are gone after the unload, when a lookup by ID is the
    // way to prove it.
    const int32_t rootID = root.GetInstanceID(), childID = child.GetInstanceID(), keptID = kept.GetInstanceID();
    GameObject& manager = Make("LevelManager");
    // Taken out of the root list so that the unload cannot reach it as a root. It is tied to the
    // scene through SetLevelManager alone, and must still be destroyed.
    UnlinkSceneRootNode(T(manager));
    const int32_t managerID = manager.GetInstanceID();
    gone.SetLevelManager(0, managerID);
    KemraScene* previous = Manager().GetActiveScene();
    ASSERT_TRUE(Manager().SetActiveScene(&gone));
    // Copied because the record itself is freed by the unload.
    const int goneHandle = gone.GetHandle();
    SceneEvents().clear();

    ASSERT_TRUE(Manager().UnloadScene(&gone));
    // Follows the assertion on purpose: if the unload fails, the scene stays listed and TearDown
    // removes it. Just the address is compared, so the freed record is not read.
    m_Made.erase(std::find(m_Made.begin(), m_Made.end(), &gone));

    EXPECT_EQ(nullptr, Object::IDToPointer(rootID));
    EXPECT_EQ(nullptr, Object::IDToPointer(childID));
    EXPECT_EQ(nullptr, Object::IDToPointer(managerID));
    EXPECT_TRUE(Alive(kept, keptID));
    EXPECT_EQ(nullptr, Manager().GetSceneByHandle(goneHandle));
    ASSERT_NE(nullptr, Manager().GetActiveScene());
    EXPECT_NE(goneHandle, Manager().GetActiveScene()->GetHandle());
    ASSERT_EQ(2u, SceneEvents().size());
    // Activity passes to another scene before the unload is announced. A find result of 0 means
    // the text starts with this prefix; the new handle is left open, since scenes from outside
    // this test may also be loaded.
    EXPECT_EQ(0u, SceneEvents()[0].find("active " + std::to_string(goneHandle) + " "));
    EXPECT_EQ("willUnload " + std::to_string(goneHandle), SceneEvents()[1]);
    if (previous != nullptr)
        Manager().SetActiveScene(previous);
}

TEST_F(SceneRecordTests, UnloadStopsWithOneErrorWhenRootsRefuseToBeDestroyed)
{
    // A second loaded scene is needed, or the unload would be refused for being the last one and
    // never get to the roots.
    KemraScene& keep = MakeScene("Assets/keep.scene");
    KemraScene& second = MakeScene("Assets/second.scene");
    (void)keep;
    GameObject& first = MakeRootIn(second, "StuckA");
    GameObject& other = MakeRootIn(second, "StuckB");
    const int32_t firstID = first.GetInstanceID(), otherID = other.GetInstanceID();
    SetDestroyImmediateForbidden(true);
    LogCapture log;

    EXPECT_FALSE(Manager().UnloadScene(&second));
    // Lifted straight after the call so that the clean-up can destroy the stuck roots.
    SetDestroyImmediateForbidden(false);

    // Each root was tried once: no retry loop.
    EXPECT_EQ(2u, log.CountContaining("Destroying GameObjects immediately is not permitted"));
    EXPECT_EQ(1u, log.CountContaining("Unloading the scene Assets/second.scene stopped: its root object"));
    EXPECT_TRUE(Alive(first, firstID));
    EXPECT_TRUE(Alive(other, otherID));
    // A stopped unload leaves the scene usable: both roots are still linked, the state is still
    // loaded and the handle still finds it.
    EXPECT_EQ(2u, second.CountRoots());
    EXPECT_EQ(KemraScene::kLoaded, second.GetState());
    EXPECT_EQ(&second, Manager().GetSceneByHandle(second.GetHandle()));
}

TEST_F(SceneRecordTests, MergeMovesRootsAndRefusesItselfAndUnloadedScenes)
{
    KemraScene& source = MakeScene("Assets/source.scene");
    KemraScene& destination = MakeScene("Assets/destination.scene");
    KemraScene& unloaded = MakeScene("Assets/unloaded.scene", KemraScene::kNotLoaded);
    GameObject& a = MakeRootIn(source, "A");
    GameObject& b = MakeRootIn(source, "B");
    const int32_t aID = a.GetInstanceID(), bID = b.GetInstanceID();
    LogCapture log;

    // Three refusals, one error for each: the same scene twice, a destination that is not loaded,
    // and a source that is not loaded. The source must keep both roots throughout.
    Manager().MergeScenes(&source, &source);
    Manager().MergeScenes(&source, &unloaded);
    Manager().MergeScenes(&unloaded, &destination);
    EXPECT_EQ(3u, log.CountContaining("MergeScenes needs two different loaded scenes"));
    EXPECT_TRUE(Alive(a, aID));
    EXPECT_TRUE(Alive(b, bID));
    EXPECT_EQ(2u, source.CountRoots());

    // A successful merge frees the source record, so its handle is saved first and the scene is
    // taken off the fixture's list afterwards. The roots move as they are: the same objects keep
    // their IDs and now report the destination as their scene.
    const int sourceHandle = source.GetHandle();
    Manager().MergeScenes(&source, &destination);
    m_Made.erase(std::find(m_Made.begin(), m_Made.end(), &source));
    EXPECT_TRUE(Alive(a, aID));
    EXPECT_TRUE(Alive(b, bID));
    EXPECT_EQ(2u, destination.CountRoots());
    EXPECT_EQ(&destination, T(a).GetScene());
    EXPECT_EQ(nullptr, Manager().GetSceneByHandle(sourceHandle));
}
