/*
 * Tests destroying objects at once and after a delay, on real game objects and hierarchies. A
 * request is either refused with a logged error that leaves everything alive, or it notifies the
 * objects, detaches them and passes them on in batches to be freed. The tests look inside through
 * global recorders: one runs test code during a probe's deactivation, one notes the order of
 * destroy events, one the size of each committed batch. SetUp resets these and installs the hooks,
 * so a test starts with empty records.
 */
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Camera/CameraClasses.h"
#include "Runtime/Mono/MonoClasses.h"
#include "Runtime/Objects/BatchDelete.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/EventManager.h"
#include "Tests/Runtime/Objects/FakeSeams.h"
#include "Tests/Runtime/Objects/SceneTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Freeing goes through the real "BatchDeleteObjects" thread in these tests.
class BatchThreadEnvironment : public testing::Environment
{
public:
    void SetUp() override { StartBatchDeleteObjectsThread(); }
    void TearDown() override { StopBatchDeleteObjectsThread(); }
};
// The test framework sets environments up in the order they are registered and tears them down in
// reverse, so the scene start-up precedes the batch thread and outlasts it. It also owns and
// deletes both objects.
testing::Environment* const s_SceneStartup = testing::AddGlobalTestEnvironment(new SceneStartup());
testing::Environment* const s_BatchThread = testing::AddGlobalTestEnvironment(new BatchThreadEnvironment());

std::function<void(ProbeComponent&)> s_OnDeactivate;
// The probe's hook is a plain function pointer and can't carry captured variables. This forwards
// to a std::function, which can, and does nothing while that is empty.
void CallOnDeactivate(ProbeComponent& probe)
{
    if (s_OnDeactivate)
        s_OnDeactivate(probe);
}

// The order in which objects hear that they are being destroyed.
std::vector<int32_t> s_DestroyedOrder;
void RecordDestroyed(void*, void* sender, int eventNumber)
{
    // The handler can be called for other events too, so it filters. It keeps the ID rather than
    // the pointer, which is useless once the object has been freed.
    if (eventNumber == kObjectEventWillBeDestroyed)
        s_DestroyedOrder.push_back(static_cast<Object*>(sender)->GetInstanceID());
}

std::vector<int> s_CommittedCounts;
void RecordCommit(const BatchDelete& batch)
{
    s_CommittedCounts.push_back(batch.count);
}

// Asks by ID, which remains possible after the object is gone; dereferencing an old pointer would
// not be.
bool Alive(int32_t instanceID)
{
    return Object::IDToPointer(instanceID) != nullptr;
}

class DestroyObjectTests : public SceneTest
{
public:
    using SceneTest::Make;

protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        s_OnDeactivate = nullptr;
        ProbeComponent::onDeactivate = &CallOnDeactivate;
        s_DestroyedOrder.clear();
        s_CommittedCounts.clear();
        SetBatchDeleteCommitHook(&RecordCommit);
    }
    void TearDown() override
    {
        // Removing the commit hook first keeps batches from the tear-down out of the records. The
        // forbidden flag is reset in case a test ended with it set, and the flush comes last so
        // that it also covers what the base tear-down has put into a batch.
        SetBatchDeleteCommitHook(nullptr);
        SetDestroyImmediateForbidden(false);
        s_OnDeactivate = nullptr;
        SceneTest::TearDown();
        FlushBatchDelete();
    }
    // No error string is passed, so a refusal shows only as a null result.
    static Component* Add(GameObject& gameObject, int classID)
    {
        return AddComponent(gameObject, classID, nullptr, nullptr);
    }
};

// A script component whose destroy handler destroys it again, as a script's
// OnDestroy calling DestroyImmediate on itself does.
class SelfDestroyingBehaviour : public MonoBehaviour
{
public:
    explicit SelfDestroyingBehaviour(MemoryLabel label) : MonoBehaviour(label) {}
    void WillDestroyComponent() override
    {
        // The base class handles the event first; then the second request arrives while the first
        // destroy is still under way. If it weren't refused, it would enter this handler again and
        // recurse without end.
        MonoBehaviour::WillDestroyComponent();
        DestroyObjectImmediate(this, false);
    }
};
}

TEST_F(DestroyObjectTests, RefusalsLogTheirTextAndLeaveEverythingAlive)
{
    const char* const kMultiple =
        "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.";
    struct Case
    {
        const char* name;
        // Builds the scene, runs the refused request and answers the ID of the
        // logged context (0 for none).
        std::function<int32_t(DestroyObjectTests&, GameObject&, std::vector<int32_t>&)> run;
        std::string message;
        bool skipDependencyCheck;
    };
    const Case cases[] = {
        {"component while forbidden",
            [](DestroyObjectTests&, GameObject& g, std::vector<int32_t>& keep) {
                Component* probe = &AddProbe(g);
                keep.push_back(probe->GetInstanceID());
                // The flag is global, so the row lifts it again before returning; otherwise it
                // would affect the tear-down and the rows that follow.
                SetDestroyImmediateForbidden(true);
                DestroyObjectImmediate(probe, false);
                SetDestroyImmediateForbidden(false);
                return probe->GetInstanceID();
            },
            "Destroying components immediately is not permitted during physics trigger/contact, animation event callbacks "
            "or OnValidate. You must use Destroy instead.",
            false},
        {"game object while forbidden",
            [](DestroyObjectTests&, GameObject& g, std::vector<int32_t>&) {
                SetDestroyImmediateForbidden(true);
                DestroyObjectImmediate(&g, false);
                SetDestroyImmediateForbidden(false);
                return g.GetInstanceID();
            },
            "Destroying GameObjects immediately is not permitted during physics trigger/contact, animation event callbacks "
            "or OnValidate. You must use Destroy instead.",
            false},
        {"component of a game object being destroyed",
            [](DestroyObjectTests&, GameObject& g, std::vector<int32_t>& keep) {
                Component* probe = &AddProbe(g);
                keep.push_back(probe->GetInstanceID());
                // This marks the object without freeing it, so the request meets an object already
                // on its way out. The message is logged without a context object, hence the 0.
                g.WillDestroyGameObject();
                DestroyObjectImmediate(probe, false);
                return 0;
            },
            kMultiple, false},
        {"game object being destroyed",
            [](DestroyObjectTests&, GameObject& g, std::vector<int32_t>&) {
                g.WillDestroyGameObject();
                DestroyObjectImmediate(&g, false);
                return 0;
            },
            kMultiple, false},
        {"component while its game object deactivates",
            [](DestroyObjectTests&, GameObject& g, std::vector<int32_t>& keep) {
                AddProbe(g);
                Component* other = Add(g, Camera::kClassID);
                keep.push_back(other->GetInstanceID());
                // The probe only provides the moment; the target is a different component of the
                // same game object. What counts is thus the state of the game object, which is
                // also the logged context, not the component.
                s_OnDeactivate = [other](ProbeComponent&) { DestroyObjectImmediate(other, false); };
                g.Deactivate(0);
                s_OnDeactivate = nullptr;
                return g.GetInstanceID();
            },
            "Cannot destroy Component while GameObject is being activated or deactivated.", false},
        {"game object from its own deactivation",
            [](DestroyObjectTests&, GameObject& g, std::vector<int32_t>&) {
                AddProbe(g);
                s_OnDeactivate = [&g](ProbeComponent&) { DestroyObjectImmediate(&g, false); };
                g.Deactivate(0);
                s_OnDeactivate = nullptr;
                return g.GetInstanceID();
            },
            "Cannot destroy GameObject while it is being activated or deactivated.", false},
        {"child while its parent deactivates",
            [](DestroyObjectTests& test, GameObject& g, std::vector<int32_t>& keep) {
                GameObject& child = test.Make("Child", &T(g));
                keep.push_back(child.GetInstanceID());
                AddProbe(g);
                // The child has no probe and isn't deactivated directly. It is refused because its
                // parent's deactivation covers it, and the context is the child rather than the
                // parent.
                s_OnDeactivate = [&child](ProbeComponent&) { DestroyObjectImmediate(&child, false); };
                g.Deactivate(0);
                s_OnDeactivate = nullptr;
                return child.GetInstanceID();
            },
            "Cannot destroy GameObject while it is being activated or deactivated.", false},
        {"transform",
            [](DestroyObjectTests&, GameObject& g, std::vector<int32_t>&) {
                DestroyObjectImmediate(&T(g), false);
                return T(g).GetInstanceID();
            },
            "Can't destroy Transform component of 'Root'. If you want to destroy the game object, please call 'Destroy' on "
            "the game object instead. Destroying the transform component is not allowed.",
            false},
        {"component another one requires",
            [](DestroyObjectTests&, GameObject& g, std::vector<int32_t>& keep) {
                Component* camera = Add(g, Camera::kClassID);
                keep.push_back(camera->GetInstanceID());
                // GUILayer needs the Camera, so the request for the Camera must fail and both must
                // survive.
                keep.push_back(Add(g, GUILayer::kClassID)->GetInstanceID());
                DestroyObjectImmediate(camera, false);
                return camera->GetInstanceID();
            },
            "Can't remove Camera because GUILayer depends on it", false},
        {"rect transform even with the check skipped",
            [](DestroyObjectTests& test, GameObject&, std::vector<int32_t>& keep) {
                GameObject& ui = test.Make("Panel", nullptr, RectTransform::kClassID);
                keep.push_back(ui.GetInstanceID());
                // Passing true skips the check for dependent components, but the refusal for a
                // game object's own transform still applies. The panel is a separate root, so it
                // is added to the list of objects to keep.
                DestroyObjectImmediate(&T(ui), true);
                return T(ui).GetInstanceID();
            },
            "Can't destroy RectTransform component of 'Panel'. If you want to destroy the game object, please call "
            "'Destroy' on the game object instead. Destroying the RectTransform component is not allowed.",
            true},
    };
    for (const Case& c : cases)
    {
        // The previous row's tear-down cleared the hook.
        ProbeComponent::onDeactivate = &CallOnDeactivate;
        GameObject& root = Make("Root");
        // Every row must at least spare the root and its Transform; the row adds whatever else it
        // expects to survive.
        std::vector<int32_t> keep = {root.GetInstanceID(), T(root).GetInstanceID()};
        const int components = root.GetComponentCount();
        LogCapture log;
        const int32_t context = c.run(*this, root, keep);
        bool found = false;
        // A row may log other messages as well, so the loop searches for the expected text and
        // checks mode and context on each entry that carries it.
        for (const LogCapture::Entry& entry : log.Entries())
        {
            if (entry.message != c.message)
                continue;
            found = true;
            EXPECT_EQ(kLogModeError, entry.mode) << c.name;
            EXPECT_EQ(context, entry.instanceID) << c.name;
        }
        EXPECT_TRUE(found) << c.name;
        for (int32_t id : keep)
            EXPECT_TRUE(Alive(id)) << c.name << " destroyed " << id;
        // The count was taken before the row added its own components, so the root may have more
        // by now but never fewer.
        EXPECT_LE(components, root.GetComponentCount()) << c.name;
        // No committed batch means that nothing was handed over for deletion, not even an object
        // the row forgot to list.
        EXPECT_TRUE(s_CommittedCounts.empty()) << c.name;
        // Rows leave the root deactivated or marked as being destroyed, so each gets a new scene.
        // The fixture's own TearDown calls this once more after the last row, so it has to cope
        // with a scene already torn down.
        SceneTest::TearDown();
    }
}

TEST_F(DestroyObjectTests, ScriptComponentDestroyedFromItsOwnDestroyHandlerIsRefusedOnce)
{
    GameObject& g = Make("Scripted");
    // Creation by class ID can't produce this test-only subclass, so it is constructed in place,
    // in memory with the same label its constructor receives. It then needs an instance ID, by
    // which Alive finds it.
    void* memory = KEMRA_MALLOC(kMemBaseObject, sizeof(SelfDestroyingBehaviour));
    SelfDestroyingBehaviour* behaviour = static_cast<SelfDestroyingBehaviour*>(
        AllocateInstanceID(new (memory) SelfDestroyingBehaviour(kMemBaseObject)));
    g.AddComponentInternal(behaviour);
    const int32_t behaviourID = behaviour->GetInstanceID();
    LogCapture log;
    DestroyObjectImmediate(behaviour, false);
    // Just the nested request is refused. The outer one carries on, so the component is still
    // removed and freed, leaving the Transform alone on the object.
    EXPECT_EQ(1u, log.CountContaining("Destroying object multiple times."));
    EXPECT_FALSE(Alive(behaviourID));
    EXPECT_EQ(-1, g.GetComponentIndex(behaviour));
    EXPECT_EQ(1, g.GetComponentCount());
}

TEST_F(DestroyObjectTests, HierarchyGoesOutChildrenFirstInOneBatch)
{
    GameObject& root = Make("Root");
    GameObject& child1 = Make("Child1", &T(root));
    GameObject& child2 = Make("Child2", &T(root));
    // Children come before their parent, and within a game object its Transform comes before the
    // object itself. The IDs are collected now, because the pointers are no use after the destroy.
    const std::vector<int32_t> expected = {T(child1).GetInstanceID(), child1.GetInstanceID(), T(child2).GetInstanceID(),
        child2.GetInstanceID(), T(root).GetInstanceID(), root.GetInstanceID()};
    for (int32_t id : expected)
        Object::AddEvent(Object::IDToPointer(id), &RecordDestroyed, nullptr);

    DestroyObjectImmediate(&root, false);

    EXPECT_EQ(expected, s_DestroyedOrder);
    // Three game objects with a Transform each make 6. The test never flushes, so the destroy
    // itself must commit its batch before returning.
    EXPECT_EQ(std::vector<int>{6}, s_CommittedCounts);
    for (int32_t id : expected)
        EXPECT_FALSE(Alive(id));
}

TEST_F(DestroyObjectTests, ComponentIsDeactivatedToldRemovedAndDeleted)
{
    GameObject& g = Make("Holder");
    ProbeComponent& probe = AddProbe(g);
    const int32_t probeID = probe.GetInstanceID();
    // Drops what the probe recorded while being added, so the list checked below stems from the
    // destroy alone.
    ProbeEvents().clear();
    DestroyObjectImmediate(&probe, false);
    EXPECT_EQ(std::vector<std::string>{"Holder:Deactivate1"}, Filter(ProbeEvents(), "Deactivate"));
    EXPECT_FALSE(Alive(probeID));
    EXPECT_EQ(1, g.GetComponentCount());
}

TEST_F(DestroyObjectTests, ComponentThatDestroysItselfWhileDeactivatingIsNotTouchedAgain)
{
    GameObject& g = Make("Holder");
    ProbeComponent& probe = AddProbe(g);
    const int32_t probeID = probe.GetInstanceID();
    // The destroy inside runs with the game object not activating: it deletes the probe.
    s_OnDeactivate = [](ProbeComponent& self) {
        // Cleared before the nested destroy, so that a further deactivation of the probe wouldn't
        // start yet another one.
        s_OnDeactivate = nullptr;
        DestroyObjectImmediate(&self, false);
    };
    // When the deactivation returns, the probe has already been deleted by the nested call. The
    // outer call has to notice that before it notifies, removes or deletes the component a second
    // time.
    DestroyObjectImmediate(&probe, false);
    EXPECT_FALSE(Alive(probeID));
    EXPECT_EQ(1, g.GetComponentCount());
}

// A child's deactivation hook destroys the root: the child is in the middle of
// its own deactivation, so it and its subtree must stay alive and intact, cut
// loose from the freed root. Run under AddressSanitizer.
TEST_F(DestroyObjectTests, RootDestroyedFromAChildsDeactivationSparesTheChildsSubtree)
{
    GameObject& root = Make("Root");
    GameObject& child = Make("Child", &T(root));
    GameObject& grandchild = Make("Grandchild", &T(child));
    AddProbe(child);
    const int32_t rootID = root.GetInstanceID();
    const int32_t childID = child.GetInstanceID();
    const int32_t grandchildID = grandchild.GetInstanceID();
    s_OnDeactivate = [&root](ProbeComponent&) {
        s_OnDeactivate = nullptr;
        DestroyObjectImmediate(&root, false);
    };
    LogCapture log;
    // Starts the chain: the child's deactivation reaches its probe, whose hook asks for the root
    // to be destroyed while the child is still in the middle of deactivating.
    child.Deactivate(0);
    FlushBatchDelete();

    EXPECT_FALSE(Alive(rootID));
    ASSERT_TRUE(Alive(childID));
    ASSERT_TRUE(Alive(grandchildID));
    // The child outlives its parent, so the link upwards must be cut or it would point into freed
    // memory. The links between child and grandchild must stay as they were.
    EXPECT_EQ(nullptr, T(child).GetParent());
    ASSERT_EQ(1, T(child).GetChildrenCount());
    EXPECT_EQ(&T(grandchild), T(child).GetChildrenInternal()[0]);
    EXPECT_EQ(&grandchild, T(child).GetChildrenInternal()[0]->GetGameObjectPtr());
    // A grandchild left marked as being destroyed would be refused by later requests. The destroy
    // at the end of the test shows that the surviving subtree can still be removed normally.
    EXPECT_FALSE(grandchild.IsDestroying());
    EXPECT_TRUE(log.Contains("Cannot destroy GameObject while it is being activated or deactivated."));

    DestroyObjectImmediate(&child, false);
    EXPECT_FALSE(Alive(childID));
    EXPECT_FALSE(Alive(grandchildID));
}

TEST_F(DestroyObjectTests, PersistentObjectsAreMadeUnpersistentBeforeBatching)
{
    // Static, because a lambda used as a plain function pointer can't capture a local. A static
    // keeps its contents if the test is repeated in the same process, so it is cleared first.
    static std::vector<std::pair<int32_t, int>> s_Unpersisted;
    s_Unpersisted.clear();
    // Starts from the hooks in force, so that only the one being observed is replaced.
    PersistentManagerHooks hooks = GetPersistentManagerHooks();
    hooks.makeObjectUnpersistent = [](int32_t id, int record) { s_Unpersisted.push_back({id, record}); };
    SetPersistentManagerHooks(&hooks);
    GameObject& g = Make("Loaded");
    // Only the Transform is marked persistent, so the hook must report it exactly once and stay
    // silent about its game object.
    T(g).SetIsPersistent(1);
    const int32_t transformID = T(g).GetInstanceID();
    DestroyObjectImmediate(&g, false);
    SetPersistentManagerHooks(nullptr);
    EXPECT_EQ((std::vector<std::pair<int32_t, int>>{{transformID, 1}}), s_Unpersisted);
    EXPECT_FALSE(Alive(transformID));
}

TEST_F(DestroyObjectTests, LargeHierarchySpillsIntoFurtherBatches)
{
    GameObject& root = Make("Root");
    std::vector<int32_t> ids = {root.GetInstanceID()};
    for (int i = 0; i < 200; ++i)
        ids.push_back(Make("Leaf", &T(root)).GetInstanceID());
    DestroyObjectImmediate(&root, false);
    // 201 game objects with a transform each.
    EXPECT_EQ((std::vector<int>{256, 146}), s_CommittedCounts);
    for (int32_t id : ids)
        EXPECT_FALSE(Alive(id));
}

TEST_F(DestroyObjectTests, DelayedDestroyRunsOnceDueAndNotForAnObjectAlreadyGone)
{
    FakeTimeSource clock;
    DelayedCallManager* manager = static_cast<DelayedCallManager*>(
        CreateObjectFromClassID(DelayedCallManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    // The delayed destroys below have to end up in this manager's queue, so it is registered
    // before the first of them.
    ASSERT_TRUE(SetManagerInContext(kDelayedCallManager, manager));

    GameObject& later = Make("Later");
    GameObject& gone = Make("Gone");
    const int32_t laterID = later.GetInstanceID();
    const int32_t goneID = gone.GetInstanceID();
    DestroyObjectDelayed(&later, 1.0f);
    DestroyObjectDelayed(&gone, 1.0f);
    // A null object must be accepted quietly and leave no call behind.
    DestroyObjectDelayed(nullptr, 1.0f);
    // The delayed call for this object is still queued when it goes. Once due, the call finds no
    // object and must be dropped without destroying anything.
    DestroyObjectImmediate(&gone, false);
    EXPECT_FALSE(Alive(goneID));
    // Forgets the batch of the immediate destroy, so the counts below belong to the delayed one.
    s_CommittedCounts.clear();

    // This pass comes before the delay of 1.0 has elapsed and must do nothing; the next one comes
    // after it.
    clock.NextFrame(0.5);
    manager->Update(DelayedCallManager::kRunDynamicFrameRate);
    EXPECT_TRUE(Alive(laterID));
    clock.NextFrame(1.5);
    manager->Update(DelayedCallManager::kRunDynamicFrameRate);
    EXPECT_FALSE(Alive(laterID));
    // A single batch of 2, the game object and its Transform, so the call for the object already
    // gone added nothing.
    EXPECT_EQ(std::vector<int>{2}, s_CommittedCounts);
    EXPECT_EQ(0u, manager->GetQueuedCallCount());
    DeleteObject(manager);
}

TEST_F(DestroyObjectTests, PendingDelayedDestroysRunWhenTheManagerIsCleared)
{
    FakeTimeSource clock;
    DelayedCallManager* manager = static_cast<DelayedCallManager*>(
        CreateObjectFromClassID(DelayedCallManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_TRUE(SetManagerInContext(kDelayedCallManager, manager));
    GameObject& g = Make("AtShutdown");
    const int32_t id = g.GetInstanceID();
    DestroyObjectDelayed(&g, 100.0f);
    // The destroy is due only after 100, but it is queued as a call that also runs on clearing.
    // Without that, objects waiting for their delay would be left over when the manager is
    // emptied.
    manager->ClearAll();
    EXPECT_FALSE(Alive(id));
    DeleteObject(manager);
}
