/*
 * Exercises the transform hierarchy: reparenting and its refusals, the order and bits of change
 * messages, path lookups, repair of damaged links, very deep chains, scene root lists, streaming,
 * and renderer bounds that follow a transform. Probes record what their game objects hear in the
 * shared ProbeEvents() list, so tests clear it after setup and then compare it as text. Static
 * handlers on ProbeComponent and ChangeListener let a test act in the middle of a notification. A
 * link has two sides, the parent pointer and the parent's child list, and tests that bypass
 * SetParent have to write both.
 */
#include "Runtime/Camera/RendererBounds.h"
#include "Runtime/Graphics/GraphicsClasses.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ObjectRegistryStorage.h"
#include "Runtime/Objects/RectTransform.h"
#include "Tests/Runtime/Objects/SceneTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class TransformTests : public SceneTest
{
};
}

TEST_F(TransformTests, SetParentRefusals)
{
    GameObject& root = Make("root");
    GameObject& child = Make("child", &T(root));
    GameObject& grandchild = Make("grandchild", &T(child));
    GameObject& other = Make("other");

    // Already there: true, nothing sent.
    AddProbe(child);
    ProbeEvents().clear();
    EXPECT_TRUE(T(child).SetParent(&T(root)));
    EXPECT_TRUE(ProbeEvents().empty());

    // Below itself or a descendant: false, silent, unchanged.
    {
        LogCapture log;
        // Accepting this would close a loop from root through child and grandchild back to root.
        EXPECT_FALSE(T(root).SetParent(&T(grandchild)));
        EXPECT_FALSE(T(child).SetParent(&T(child)));
        EXPECT_EQ(0u, log.Count());
        EXPECT_EQ(nullptr, T(root).GetParent());
    }

    // Being destroyed, on either side: false, silent.
    other.WillDestroyGameObject();
    {
        LogCapture log;
        // The object still exists at this point; having been told that it will be destroyed is
        // enough to rule it out both as the new parent and as the one being moved.
        EXPECT_FALSE(T(child).SetParent(&T(other)));
        EXPECT_FALSE(T(other).SetParent(&T(root)));
        EXPECT_EQ(0u, log.Count());
    }
    // Covers all the refused calls above: none may have unlinked the child before it failed.
    EXPECT_EQ(&T(root), T(child).GetParent());
}

TEST_F(TransformTests, SetParentIsRefusedWhileTheParentIsBeingActivated)
{
    GameObject& parent = Make("parent");
    GameObject& child = Make("child", &T(parent));
    Make("elsewhere");
    ProbeComponent& probe = AddProbe(child);
    (void)probe;
    // The handler captures nothing, so its target and result pass through statics.
    static Transform* s_Target = nullptr;
    // Starts as true, so the test also fails if the handler never runs.
    static bool s_Result = true;
    s_Target = &T(*m_Roots.back());
    ProbeComponent::onDeactivate = [](ProbeComponent& p) { s_Result = p.GetGameObject().GetTransformComponent()->SetParent(s_Target); };
    LogCapture log;
    // Deactivating the parent reaches the child's probe while the parent is still in transition,
    // and the handler tries to move the child at that moment.
    parent.SetActive(false);
    EXPECT_FALSE(s_Result);
    EXPECT_EQ(1u, log.CountContaining("Cannot change GameObject hierarchy while activating or deactivating the parent."));
    EXPECT_EQ(&T(parent), T(child).GetParent());
}

TEST_F(TransformTests, ReparentingSendsItsMessagesInOrder)
{
    GameObject& a = Make("A");
    GameObject& b = Make("B");
    GameObject& child = Make("child", &T(a));
    GameObject& leaf = Make("leaf", &T(child));
    for (GameObject* g : {&a, &b, &child, &leaf})
        AddProbe(*g);
    ProbeEvents().clear();
    EXPECT_TRUE(T(child).SetParent(&T(b), 0));
    // The before messages cover the whole moved subtree first. Then each transform, from the top
    // down, hears its change and its parent change, and last the old and the new parent hear about
    // their children. In the bits, 02b is 020 for the new parent plus 001, 002 and 008 for
    // position, rotation and scale; the leaf's extra 100 marks the change as inherited.
    const std::vector<std::string> expected = {
        "child:OnBeforeTransformParentChanged",
        "leaf:OnBeforeTransformParentChanged",
        "child:OnTransformChanged:02b",
        "child:OnTransformParentChanged",
        "leaf:OnTransformChanged:12b",
        "leaf:OnTransformParentChanged",
        "A:OnTransformChildrenChanged",
        "B:OnTransformChildrenChanged",
    };
    EXPECT_EQ(expected, ProbeEvents());
    EXPECT_EQ(&T(b), T(child).GetParent());
    EXPECT_EQ(0, T(a).GetChildrenCount());
    ASSERT_EQ(1, T(b).GetChildrenCount());

    ProbeEvents().clear();
    EXPECT_TRUE(T(child).SetParent(&T(a), kWorldPositionStays));
    // With the world pose kept, the child has only its new parent to report, 020, without the pose
    // bits of the first move.
    EXPECT_EQ("child:OnTransformChanged:020", Filter(ProbeEvents(), "OnTransformChanged:")[0]);
    EXPECT_EQ("leaf:OnTransformChanged:121", Filter(ProbeEvents(), "OnTransformChanged:")[1]);

    ProbeEvents().clear();
    // The flag silences every message of the move, yet the move itself still happens and returns
    // true.
    EXPECT_TRUE(T(child).SetParent(&T(b), kDisableTransformMessage));
    EXPECT_TRUE(ProbeEvents().empty());
}

TEST_F(TransformTests, PendingBitsDropInheritedButKeepTheirOwnBits)
{
    GameObject& parent = Make("parent");
    GameObject& child = Make("child", &T(parent));
    AddProbe(child);
    // Leaves position bit 001 pending on the child without a message, so the parent's later change
    // finds it there.
    T(child).SetLocalPositionDeferred(Vector3f(1, 0, 0));
    ProbeEvents().clear();
    T(parent).SetLocalRotation(Quaternionf(0, 0, 0.6f, 0.8f));
    // The child's own position bit and the parent's rotation arrive as one message. A purely
    // inherited change would carry 100, as the 103 in the next test does; it is absent here
    // because the child also has a change of its own.
    EXPECT_EQ((std::vector<std::string>{"child:OnTransformChanged:003"}), ProbeEvents());
}

TEST_F(TransformTests, AWriterMayLeaveItsOwnGameObjectUntoldButNotTheDescendants)
{
    struct Case
    {
        const char* name;
        bool withChild;
        // Passed on as the last argument of SetPositionAndRotation. When false, only the mover's
        // own game object is left out; the child still hears 103, which is 003 plus the inherited
        // mark 100.
        bool tellGameObject;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"leaf, told", false, true, {"mover:OnTransformChanged:003"}},
        {"leaf, untold", false, false, {}},
        {"parent, told", true, true, {"mover:OnTransformChanged:003", "child:OnTransformChanged:103"}},
        {"parent, untold", true, false, {"child:OnTransformChanged:103"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameObject& mover = Make("mover");
        AddProbe(mover);
        if (c.withChild)
            AddProbe(Make("child", &T(mover)));
        // Cleared first, so that the check after the write proves this write set it, even in the
        // untold cases.
        T(mover).SetHasChanged(false);
        ProbeEvents().clear();
        T(mover).SetPositionAndRotation(Vector3f(1, 2, 3), Quaternionf(0, 0.6f, 0, 0.8f), c.tellGameObject);
        EXPECT_EQ(c.events, ProbeEvents());
        EXPECT_TRUE(T(mover).GetHasChanged());
        EXPECT_EQ(Vector3f(1, 2, 3), T(mover).GetPosition());
        // Every case builds its own mover, so the old tree is removed before the next one starts.
        DestroyTree(mover);
    }
}

TEST_F(TransformTests, AChildGivenToALeafByItsHandlerHearsTheMove)
{
    GameObject& leaf = Make("leaf");
    AddProbe(leaf);
    GameObject& late = Make("late");
    AddProbe(late);
    static Transform* s_Late;
    s_Late = &T(late);
    // The leaf has no children when its change is sent. Its handler adds one, so the walk must
    // look for children after the handler has run, not before.
    ProbeComponent::onMessage = [](ProbeComponent& probe, int messageID) {
        // The name check keeps the handler from reacting to the messages that late itself receives
        // while it is being moved.
        if (messageID == kTransformChanged.messageID && std::string(probe.GetGameObject().GetName()) == "leaf")
            s_Late->SetParent(probe.GetGameObject().GetTransformComponent(), 0);
    };
    ProbeEvents().clear();
    T(leaf).SetLocalPosition(Vector3f(1, 0, 0));
    // The handler is static and outlives this block, so it is taken off before the checks.
    ProbeComponent::onMessage = nullptr;
    ASSERT_FALSE(ProbeEvents().empty());
    EXPECT_EQ("leaf:OnTransformChanged:001", ProbeEvents().front());
    // The reparenting may send late messages of its own; the last one must be the leaf's position
    // change, 001, with the inherited mark 100.
    EXPECT_EQ("late:OnTransformChanged:101", ProbeEvents().back());
    EXPECT_EQ(&T(leaf), T(late).GetParent());
}

TEST_F(TransformTests, KeepingTheWorldPoseAcrossAMove)
{
    GameObject& a = Make("A");
    GameObject& b = Make("B");
    GameObject& child = Make("child", &T(a));
    // The two parents differ in position, rotation and scale, so keeping the world pose has to
    // rewrite all three local values. Both scales are uniform, which lets the world scale be kept
    // exactly: 2 under A becomes a local 4 under B's 0.5.
    T(a).SetLocalTRS(Vector3f(1, 2, 3), Quaternionf(0, 0.6f, 0, 0.8f), Vector3f(2, 2, 2));
    T(b).SetLocalTRS(Vector3f(-4, 0, 1), Quaternionf(0.6f, 0, 0, 0.8f), Vector3f(0.5f, 0.5f, 0.5f));
    T(child).SetLocalTRS(Vector3f(0, 1, 0), Quaternionf(0, 0, 0.6f, 0.8f), Vector3f(1, 1, 1));
    Vector3f position = T(child).GetPosition();
    Quaternionf rotation = T(child).GetRotation();
    Vector3f lossy = T(child).GetLossyScale();
    ASSERT_TRUE(T(child).SetParent(&T(b), kWorldPositionStays));
    Vector3f after = T(child).GetPosition();
    Quaternionf afterRotation = T(child).GetRotation();
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(position[i], after[i], 1e-4f);
        EXPECT_NEAR(lossy[i], T(child).GetLossyScale()[i], 1e-4f);
    }
    // Compared by absolute dot product, since the rebuilt rotation may come back as the negated
    // quaternion.
    EXPECT_NEAR(1.0f, std::fabs(Dot(rotation, afterRotation)), 1e-5f);
}

TEST_F(TransformTests, PathLookups)
{
    GameObject& root = Make("root");
    GameObject& first = Make("twin", &T(root));
    GameObject& second = Make("twin", &T(root));
    GameObject& leaf = Make("leaf", &T(second));
    Make("other", &T(first));

    EXPECT_EQ(&T(root), T(root).FindChildByPath("", false));
    EXPECT_EQ(nullptr, T(root).FindChildByPath("..", false));
    EXPECT_EQ(&T(root), T(first).FindChildByPath("..", false));
    // The first twin has no leaf, so the search must go back and try the second child of the same
    // name.
    EXPECT_EQ(&T(leaf), T(root).FindChildByPath("twin/leaf", false));
    EXPECT_EQ(&T(leaf), T(first).FindChildByPath("../twin/leaf", false));
    EXPECT_EQ(nullptr, T(root).FindChildByPath("twin/none", false));
    // A leading slash starts at the scene roots, whichever transform is asked.
    EXPECT_EQ(&T(leaf), T(first).FindChildByPath("/root/twin/leaf", false));
    EXPECT_EQ(&T(leaf), FindGameObjectByPath("root/twin/leaf"));
    // With the slash the name must belong to a root, and twin is not one. Without it, as in the
    // next check, the name may match at any level and the first twin is found.
    EXPECT_EQ(nullptr, FindGameObjectByPath("/twin"));
    EXPECT_EQ(&T(first), FindGameObjectByPath("twin"));
    EXPECT_EQ(nullptr, FindGameObjectByPath("/"));

    second.SetActive(false);
    // The global lookup skips objects that are inactive through a parent, while the lookup from a
    // transform still finds them.
    EXPECT_EQ(nullptr, FindGameObjectByPath("root/twin/leaf"));
    EXPECT_EQ(&T(leaf), T(root).FindChildByPath("twin/leaf", false));

    // The path leaves out the transform it is relative to. With no such transform it starts at the
    // root's name.
    EXPECT_EQ("twin/leaf", T(leaf).CalculateTransformPath(&T(root)));
    EXPECT_EQ("", T(root).CalculateTransformPath(&T(root)));
    EXPECT_EQ("root/twin/leaf", T(leaf).CalculateTransformPath(nullptr));
}

TEST_F(TransformTests, DeepPathsStopAtTheDepthLimitAndReleaseIt)
{
    GameObject& root = Make("n");
    Transform* parent = &T(root);
    std::string path;
    for (int i = 0; i < 2001; ++i)
    {
        parent = &T(Make("n", parent, Transform::kClassID, false));
        // The first name gets no separator, because a leading slash would make the path start from
        // the scene roots.
        path += i == 0 ? "n" : "/n";
    }
    // The whole path exists, 2001 levels of n, so a null answer can only come from the depth
    // limit.
    EXPECT_EQ(nullptr, T(root).FindChildByPath(path.c_str(), false));
    // The counter came back down: a short lookup still works.
    EXPECT_NE(nullptr, T(root).FindChildByPath("n/n", false));
}

TEST_F(TransformTests, CheckConsistencyRepairsChildLists)
{
    GameObject& parent = Make("parent");
    GameObject& child = Make("child", &T(parent));
    GameObject& stranger = Make("stranger");
    // A reference to the live list. Pushing into it directly gives damage that SetParent would not
    // leave behind: the child a second time, a null entry, and a transform whose parent is someone
    // else.
    Transform::TransformComList& children = T(parent).GetChildrenInternal();
    children.push_back(&T(child));
    children.push_back(nullptr);
    children.push_back(&T(stranger));
    LogCapture log;
    T(parent).CheckConsistency();
    // Four entries went in and one remains: the first link to the real child. Each kind of damage
    // is reported once.
    ASSERT_EQ(1, T(parent).GetChildrenCount());
    EXPECT_EQ(1u, log.CountContaining("CheckConsistency: Transform child is linked multiple times to parent; removed extraneous links from parent"));
    EXPECT_EQ(1u, log.CountContaining("CheckConsistency: Transform child can't be loaded"));
    EXPECT_EQ(1u, log.CountContaining("CheckConsistency: Transform child has another parent"));
}

TEST_F(TransformTests, AFatherLoopFromAFileIsCutOnAwake)
{
    GameObject& a = Make("A", nullptr, Transform::kClassID, false);
    GameObject& b = Make("B", nullptr, Transform::kClassID, false);
    // As a damaged file could hold it: A and B each other's father.
    T(a).SetParentInternal(&T(b));
    T(b).GetChildrenInternal().push_back(&T(a));
    T(b).SetParentInternal(&T(a));
    T(a).GetChildrenInternal().push_back(&T(b));
    // Queries before the repair still return.
    EXPECT_GE(T(a).GetDepth(), 1);
    (void)T(a).GetRoot();
    LogCapture log;
    T(a).AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_EQ(1u, log.CountContaining("CheckConsistency: Transform parent chain forms a loop; detached from its parent"));
    // The cut falls on the transform that awakes. A loses its father and leaves B's child list,
    // while B stays A's child, so A becomes the root of both.
    EXPECT_EQ(nullptr, T(a).GetParent());
    EXPECT_EQ(0, T(b).GetChildrenCount());
    EXPECT_EQ(&T(a), T(b).GetParent());
    EXPECT_EQ(&T(a), &T(b).GetRoot());
    // After the repair the remaining link must behave like any other and allow a normal detach.
    EXPECT_TRUE(T(b).SetParent(nullptr, 0));
}

TEST_F(TransformTests, AHundredThousandDeepChainDoesNotExhaustTheStack)
{
    GameObject& root = Make("root");
    AddProbe(root);
    Transform* parent = &T(root);
    for (int i = 0; i < 100000; ++i)
    {
        Transform* t = static_cast<Transform*>(CreateObjectFromClassID(4, 0, kMemBaseObject, kCreateObjectDefault));
        // Both sides of the link are written by hand; a child missing from its parent's list would
        // be skipped by the walks down.
        t->SetParentInternal(parent);
        parent->GetChildrenInternal().push_back(t);
        parent = t;
    }
    Transform* leaf = parent;
    GameObject& other = Make("other");
    // Depth counts the links up to the root, so the root is 0 and the leaf 100000. Any walk that
    // recursed once per level would need as many stack frames, which is what the calls below would
    // bring out.
    EXPECT_EQ(100000, leaf->GetDepth());
    EXPECT_TRUE(T(root).SetParent(&T(other), 0));
    EXPECT_EQ(Vector3f(0, 0, 0), leaf->GetPosition());
    Matrix4x4f m = leaf->GetLocalToWorldMatrix();
    EXPECT_EQ(0.0f, m.GetPosition().x);
    // Switching the root off and on sends the activation walk over the chain as well.
    root.SetActive(false);
    root.SetActive(true);
    EXPECT_TRUE(root.IsActiveInHierarchy());
    // Transforms without game objects, freed leaf first.
    for (Transform* t = leaf; t != &T(root);)
    {
        // The parent is read before the transform is deleted, since it is the next one to free.
        // Starting at the leaf means each deleted transform has no children left, so no deletion
        // has to walk down the chain.
        Transform* up = t->GetParent();
        up->RemoveChild(t);
        t->SetParentInternal(nullptr);
        DeleteObject(t);
        t = up;
    }
}

TEST_F(TransformTests, RootsJoinTheActiveSceneAndLeaveIt)
{
    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    KemraScene* scene = scenes.CreateScene();
    scene->SetState(KemraScene::kLoaded);
    ASSERT_TRUE(scenes.SetActiveScene(scene));
    GameObject& parent = Make("parent");
    GameObject& child = Make("child", &T(parent));
    EXPECT_EQ(scene, T(parent).GetScene());
    // Only roots are entered in a scene. A child answers null here even though its parent is in
    // one.
    EXPECT_EQ(nullptr, T(child).GetScene());
    EXPECT_EQ(1u, scene->CountRoots());
    // Detaching makes the child a root, which joins the active scene and raises the count to 2.
    // Attaching it again takes it off the list.
    EXPECT_TRUE(T(child).SetParent(nullptr));
    EXPECT_EQ(scene, T(child).GetScene());
    EXPECT_EQ(2u, scene->CountRoots());
    EXPECT_TRUE(T(child).SetParent(&T(parent)));
    EXPECT_EQ(1u, scene->CountRoots());
    EXPECT_TRUE(scenes.RemoveScene(scene));
    EXPECT_EQ(nullptr, scenes.GetActiveScene());
    // Removing the scene must also unlink its roots, which live on after it, or their nodes would
    // still point into the removed list.
    EXPECT_FALSE(T(parent).GetSceneRootNode().IsLinked());
    EXPECT_FALSE(scenes.RemoveScene(scene));
}

TEST_F(TransformTests, AReceiverMadeDuringTheMoveHearsTheParentChangeFromThenOn)
{
    // No object of a class that takes the parent messages exists when the
    // move starts; the child's listener gives the leaf a probe while the
    // change walks down, and the leaf hears what the walk sends it after that.
    GameObject& a = Make("A");
    GameObject& b = Make("B");
    GameObject& child = Make("child", &T(a));
    GameObject& leaf = Make("leaf", &T(child));
    // A probe left over from elsewhere would mean the parent messages already had a receiver, and
    // the test would no longer cover the case it sets up.
    ASSERT_FALSE(AnyMappedObjectOfClass(ProbeComponent::kClassID));
    AddComponent(child, ChangeListener::kClassID, nullptr, nullptr);
    static GameObject* s_Leaf = nullptr;
    s_Leaf = &leaf;
    ChangeListener::onChanged = [](ChangeListener&) {
        // The listener may be called more than once during the move; the check keeps the leaf at a
        // single probe.
        if (s_Leaf->QueryComponentByExactClassID(ProbeComponent::kClassID) == nullptr)
            AddProbe(*s_Leaf);
    };
    ProbeEvents().clear();
    EXPECT_TRUE(T(child).SetParent(&T(b), 0));
    // The leaf gets no before message, since that stage was over when its probe was added. The
    // filter would hide one anyway: it matches ":OnTransform", not ":OnBeforeTransform".
    EXPECT_EQ((std::vector<std::string>{"leaf:OnTransformChanged:12b", "leaf:OnTransformParentChanged"}),
        Filter(ProbeEvents(), ":OnTransform"));
}

TEST_F(TransformTests, AParentMessageMayReachAGameObjectWhileAnObjectOfAClassTakingItExists)
{
    // The probes are the only objects here of a class that takes the parent
    // messages; the listener takes none of them.
    const MessageRegistry& registry = *GetMessageRegistry();
    GameObject& holder = Make("holder");
    AddComponent(holder, ChangeListener::kClassID, nullptr, nullptr);
    EXPECT_TRUE(AnyMappedObjectOfClass(ChangeListener::kClassID));
    // Taken before the first probe exists; the count must have changed once one has been added.
    const uint32_t insertions = GetObjectMapInsertionCount();
    EXPECT_FALSE(AnyMappedObjectOfClass(ProbeComponent::kClassID));
    EXPECT_FALSE(registry.MayReachAnyGameObject(kBeforeTransformParentChanged.messageID));
    // The answer is given per message: a change message has a possible receiver at the same time
    // as the parent messages have none.
    EXPECT_TRUE(registry.MayReachAnyGameObject(kTransformChanged.messageID));
    ProbeComponent& first = AddProbe(holder);
    EXPECT_TRUE(AnyMappedObjectOfClass(ProbeComponent::kClassID));
    EXPECT_TRUE(registry.MayReachAnyGameObject(kBeforeTransformParentChanged.messageID));
    EXPECT_NE(insertions, GetObjectMapInsertionCount());
    GameObject& other = Make("other");
    ProbeComponent& second = AddProbe(other);
    // Two probes exist and one is destroyed, so the answer must stay true until the second is gone
    // as well. A simple flag cleared on the first destruction would fail here.
    DestroyObjectImmediate(&first, true);
    EXPECT_TRUE(registry.MayReachAnyGameObject(kTransformParentChanged.messageID));
    DestroyObjectImmediate(&second, true);
    EXPECT_FALSE(AnyMappedObjectOfClass(ProbeComponent::kClassID));
    EXPECT_FALSE(registry.MayReachAnyGameObject(kTransformParentChanged.messageID));
    // A negative ID belongs to no message and must be answered with false, not used for a lookup.
    EXPECT_FALSE(registry.MayReachAnyGameObject(-1));
}

TEST_F(TransformTests, AHandlerMayDestroyAChildMidNotification)
{
    GameObject& parent = Make("parent");
    GameObject& doomed = Make("doomed", &T(parent));
    GameObject& sibling = Make("sibling", &T(parent));
    Make("doomedChild", &T(doomed));
    AddProbe(doomed);
    AddProbe(sibling);
    ProbeComponent::onMessage = [](ProbeComponent& probe, int) {
        // The sibling shares this handler, so the name check limits the destruction to doomed. Its
        // probe goes with it, and the handler must not touch the reference afterwards.
        if (std::string(probe.GetGameObject().GetName()) == "doomed")
            DestroyTree(probe.GetGameObject());
    };
    ProbeEvents().clear();
    T(parent).SetLocalPosition(Vector3f(1, 0, 0));
    // The sibling is still reached although the child list shrank while its parent was walking it,
    // and it is not told twice.
    EXPECT_EQ((std::vector<std::string>{"doomed:OnTransformChanged:101", "sibling:OnTransformChanged:101"}), ProbeEvents());
    EXPECT_EQ(1, T(parent).GetChildrenCount());
}

TEST_F(TransformTests, StreamSizes)
{
    GameObject& root = Make("root");
    EXPECT_EQ(68u, WriteObject(T(root)).size());
    // Ten floats make up these 40 bytes: three for position, four for rotation and three for
    // scale. The copy leaves out the other 28 bytes of the full stream.
    EXPECT_EQ(40u, WriteObject(T(root), kCopyThroughMemory).size());
    Make("a", &T(root));
    Make("b", &T(root));
    // Each child adds one 12-byte entry, so two children give 68 + 24 = 92 bytes.
    EXPECT_EQ(68u + 2 * 12, WriteObject(T(root)).size());
    GameObject& rect = Make("rect", nullptr, RectTransform::kClassID);
    EXPECT_EQ(68u + 40, WriteObject(T(rect)).size());
}

TEST_F(TransformTests, AStreamedPoseReadsBackAndReclassifiesTheScale)
{
    GameObject& source = Make("source");
    T(source).SetLocalTRS(Vector3f(1, 2, 3), Quaternionf(0, 0.6f, 0, 0.8f), Vector3f(2, 2, 2));
    dynamic_array<uint8_t> bytes = WriteObject(T(source), kCopyThroughMemory);
    GameObject& target = Make("target");
    ReadObject(T(target), bytes, kCopyThroughMemory);
    EXPECT_EQ(Vector3f(1, 2, 3), T(target).GetLocalPosition());
    EXPECT_EQ(Quaternionf(0, 0.6f, 0, 0.8f), T(target).GetLocalRotation());
    // The ten streamed floats leave no room for the scale class, so it must be worked out again on
    // reading: (2, 2, 2) gives 1.
    EXPECT_EQ(1, T(target).GetScaleClass());
    // The copy carries only the pose, so the target keeps its own game object and does not take
    // over the source's.
    EXPECT_EQ(&target, T(target).GetGameObjectPtr());
}

namespace
{
// A mesh renderer whose local box is its mesh's bounds, as the test sets them.
struct BoxRenderer
{
    // Owned by this struct and deleted in its destructor. The renderer is a component and is left
    // to its game object.
    Mesh* mesh = nullptr;
    Renderer* renderer = nullptr;

    Renderer* Attach(GameObject& g)
    {
        mesh = static_cast<Mesh*>(CreateObjectFromClassID(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        auto* filter = static_cast<MeshFilter*>(AddComponent(g, MeshFilter::kClassID, nullptr, nullptr));
        renderer = static_cast<Renderer*>(AddComponent(g, MeshRenderer::kClassID, nullptr, nullptr));
        if (filter != nullptr)
            filter->SetSharedMesh(mesh);
        // May be null if the component could not be added, so callers check it before they use
        // SetBox.
        return renderer;
    }
    void SetBox(const AABB& box)
    {
        // The mesh and the renderer each hold a box, and both are set so they agree. Attach must
        // have run first.
        mesh->SetLocalAABB(box);
        renderer->SetLocalAABB(box);
    }
    ~BoxRenderer()
    {
        if (mesh != nullptr)
            DeleteObject(mesh);
    }
};
} // namespace

TEST_F(TransformTests, ARendererIsPlacedByItsTransform)
{
    GameObject& parent = Make("parent");
    GameObject& g = Make("g", &T(parent));
    BoxRenderer box1;
    Renderer* renderer = box1.Attach(g);
    ASSERT_NE(nullptr, renderer);
    box1.SetBox(AABB(Vector3f(1, 0, 0), Vector3f(1, 1, 1)));
    T(parent).SetLocalPosition(Vector3f(0, 5, 0));
    T(g).SetLocalScale(Vector3f(2, 2, 2));
    renderer->SetTransformDirty();
    AABB box;
    renderer->GetWorldAABB(box);
    // The centre (1, 0, 0) is doubled by the scale to (2, 0, 0) and raised by the parent to (2, 5,
    // 0). The extents double as well, from 1 to 2.
    EXPECT_EQ(AABB(Vector3f(2, 5, 0), Vector3f(2, 2, 2)), box);
}

TEST_F(TransformTests, RendererBoundsFollowTheTransformOrAnswerZero)
{
    GameObject& bare = Make("bare");
    // Filled with nines so that a call which returned false but left the box untouched would fail
    // the comparison with zero.
    AABB box(Vector3f(9, 9, 9), Vector3f(9, 9, 9));
    EXPECT_FALSE(GetRendererWorldBounds(bare, box));
    EXPECT_EQ(AABB::zero, box);
    box = AABB(Vector3f(9, 9, 9), Vector3f(9, 9, 9));
    EXPECT_FALSE(CalculateRendererBounds(bare, box));
    EXPECT_EQ(AABB::zero, box);

    GameObject& g = Make("g");
    BoxRenderer boxRenderer;
    Renderer* renderer = boxRenderer.Attach(g);
    ASSERT_NE(nullptr, renderer);
    // A renderer whose box has no extent bounds nothing.
    boxRenderer.SetBox(AABB(Vector3f(1, 1, 1), Vector3f(0, 0, 0)));
    // The box has a centre but no size, so it counts as no bounds at all and both functions return
    // false.
    EXPECT_FALSE(GetRendererWorldBounds(g, box));
    EXPECT_FALSE(CalculateRendererBounds(g, box));
    EXPECT_EQ(AABB::zero, box);

    boxRenderer.SetBox(AABB(Vector3f(1, 0, 0), Vector3f(1, 1, 1)));
    T(g).SetLocalPosition(Vector3f(0, 5, 0));
    T(g).SetLocalScale(Vector3f(2, 2, 2));
    renderer->SetTransformDirty();
    EXPECT_TRUE(CalculateRendererBounds(g, box));
    EXPECT_EQ(AABB(Vector3f(2, 5, 0), Vector3f(2, 2, 2)), box);

    // Moving the transform marks the renderer, which follows it.
    T(g).SetLocalPosition(Vector3f(0, -5, 0));
    EXPECT_TRUE(CalculateRendererBounds(g, box));
    EXPECT_EQ(AABB(Vector3f(2, -5, 0), Vector3f(2, 2, 2)), box);
    EXPECT_TRUE(GetRendererWorldBounds(g, box));
    EXPECT_EQ(AABB(Vector3f(2, -5, 0), Vector3f(2, 2, 2)), box);
}

// A transform as its constructor leaves it, plain and as a rectangle's base:
// outside every hierarchy and scene list, everything pending, no valid
// cached matrix, and its own scene root-list link.
TEST_F(TransformTests, ANewTransformStartsOutsideEveryHierarchyWithEveryChangePending)
{
    struct Row
    {
        const char* kind;
        Transform* transform;
        bool changeListener;
    };
    // Created with new instead of by class ID, so that the values checked are those the
    // constructor alone sets.
    Transform* plain = new Transform(kMemBaseObject);
    RectTransform* rect = new RectTransform(kMemBaseObject);
    const Row rows[] = {{"Transform", plain, false}, {"RectTransform", rect, true}};
    for (const Row& row : rows)
    {
        Transform& t = *row.transform;
        EXPECT_EQ(nullptr, t.GetParent()) << row.kind;
        EXPECT_EQ(0, t.GetChildrenCount()) << row.kind;
        // Position 1, rotation 2 and scale 8 together make 0x0B, so the first notification covers
        // the whole pose.
        EXPECT_EQ(0x0B, t.GetPendingChanges()) << row.kind;
        EXPECT_TRUE(t.GetHasChanged()) << row.kind;
        EXPECT_FALSE(t.HasCachedMatrix()) << row.kind;
        EXPECT_EQ(0, t.GetScaleClass()) << row.kind;
        EXPECT_EQ(row.changeListener, t.GetHasChangeListener()) << row.kind;
        // The node points back to its transform, which is how a walk over a scene's root list gets
        // from a link to the object.
        EXPECT_EQ(&t, t.GetSceneRootNode().owner) << row.kind;
        EXPECT_FALSE(t.GetSceneRootNode().IsLinked()) << row.kind;
        EXPECT_EQ(nullptr, t.GetSceneRootNode().next) << row.kind;
        EXPECT_EQ(nullptr, t.GetScene()) << row.kind;
    }
    // Neither object was registered with the fixture, so the test frees them itself.
    delete rect;
    delete plain;
}
