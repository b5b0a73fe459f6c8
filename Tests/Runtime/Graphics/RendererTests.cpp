/*
 * Exercises how renderers enter and leave a culling scene, and the list they wait on until a pass
 * takes them. The fixture swaps the scene hooks for fakes that write into a plain record, so a
 * test can read back what a pass did. A new renderer is linked to the update list, a call to
 * UpdateRenderersInUpdateList adds it through FakeAdd, and a handle of -1 means it is outside the
 * scene. The fakes reach their record through one global pointer, which must be set before a hook
 * runs and stay set until the test's objects are destroyed. The RendererListTest cases check the
 * list by itself, without a scene.
 */
#include "Runtime/Graphics/Renderer.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/TagManager.h"
#include "Tests/Runtime/Graphics/MaterialFixture.h"

namespace
{
// A culling scene of plain records: nodes by handle, refusing additions
// while `locked`; `onAdd` runs inside each addition, as code a pass calls
// out to may, editing renderers the pass has yet to reach.
struct FakeScene
{
    // A handle is the index of a node in `nodes`, so entries are appended and blanked but not
    // erased; erasing one would shift the handles that renderers still hold.
    struct Node
    {
        BaseRenderer* renderer;
        AABB bounds;
        int layer;
        bool dirty;
        // Counts FakeUpdate calls, so a test can tell a renderer updated once from one that two
        // overlapping passes both updated.
        int updates = 0;
    };
    std::vector<Node> nodes;
    bool locked = false;
    // Total over all nodes. Tests compare it before and after a call to show that the call marked
    // nothing.
    int dirtyMarks = 0;
    std::function<void(BaseRenderer&)> onAdd;
};
// The hooks are plain function pointers with no user data, so this global is their way to the
// current test's scene.
FakeScene* s_Scene = nullptr;

int FakeAdd(BaseRenderer& renderer)
{
    // -1 is the refusal. No node is made and `onAdd` does not run, so the renderer stays without a
    // handle.
    if (s_Scene->locked)
        return -1;
    s_Scene->nodes.push_back({&renderer, renderer.GetWorldAABB(), renderer.GetLayer(), false});
    // Taken before `onAdd` runs, because the callback may start another pass that appends more
    // nodes. If node 0 is being added and the callback adds two more, the size read afterwards
    // would give 2 instead of 0.
    const int handle = int(s_Scene->nodes.size()) - 1;
    if (s_Scene->onAdd)
        s_Scene->onAdd(renderer);
    return handle;
}
void FakeRemove(int handle)
{
    // The slot is blanked and kept, so other handles stay correct and nodes.size() still counts
    // additions, including renderers that have left.
    s_Scene->nodes[size_t(handle)].renderer = nullptr;
}
void FakeMarkDirty(int handle)
{
    ++s_Scene->dirtyMarks;
    s_Scene->nodes[size_t(handle)].dirty = true;
}
void FakeUpdate(int handle, const AABB& bounds, bool, int layer, int, uint32_t)
{
    FakeScene::Node& node = s_Scene->nodes[size_t(handle)];
    node.bounds = bounds;
    node.layer = layer;
    // An update settles an earlier FakeMarkDirty; `dirtyMarks` is left alone because it counts
    // marks, not nodes that are still dirty.
    node.dirty = false;
    ++node.updates;
}

const RendererSceneHooks kFakeHooks = {&FakeAdd, &FakeRemove, &FakeMarkDirty, &FakeUpdate, nullptr, nullptr, nullptr,
    nullptr, nullptr};

void CountEvent(void* userData, void*, int event)
{
    // The cast holds only if the user data given to Object::AddEvent is a pointer to a
    // std::vector<int>.
    static_cast<std::vector<int>*>(userData)->push_back(event);
}

class RendererTest : public MaterialFixture
{
protected:
    void SetUp() override
    {
        MaterialFixture::SetUp();
        // A copy of the hooks is taken before they are replaced, so TearDown can put them back for
        // other tests.
        m_Saved = GetRendererSceneHooks();
        // Must come before the pass below, since a renderer left over from an earlier test would
        // reach FakeAdd, which dereferences this pointer.
        s_Scene = &m_Scene;
        SetRendererSceneHooks(&kFakeHooks);
        Renderer::UpdateRenderersInUpdateList(true);   // nothing left over from earlier tests
    }
    void TearDown() override
    {
        // Objects go while the fake hooks and s_Scene are still in place: renderers in the scene
        // hold handles into m_Scene, which mean nothing to the saved hooks.
        for (Kemra::GameObject* gameObject : m_GameObjects)
            DestroyObjectImmediate(gameObject, false);
        m_GameObjects.clear();
        SetRendererSceneHooks(&m_Saved);
        s_Scene = nullptr;
        MaterialFixture::TearDown();
    }
    MeshRenderer& NewRenderer(bool active = true)
    {
        Kemra::GameObject* gameObject = CreateGameObject("Drawn", "Transform", "MeshRenderer");
        // Recorded for TearDown to destroy. A test that destroys the object itself must erase it
        // from this vector first, or it would be destroyed twice.
        m_GameObjects.push_back(gameObject);
        if (!active)
            gameObject->SetActive(false);
        return *gameObject->QueryComponent<MeshRenderer>();
    }

    FakeScene m_Scene;
    RendererSceneHooks m_Saved{};
    std::vector<Kemra::GameObject*> m_GameObjects;
};
}

TEST_F(RendererTest, ANewRendererJoinsTheSceneAtTheNextPassOnly)
{
    MeshRenderer& renderer = NewRenderer();
    // Layer value 0 and order 0 each show up as 0x8000 in their half of the key, the layer in the
    // high half.
    EXPECT_EQ(0x80008000u, renderer.GetSortingKey());
    EXPECT_EQ(1, renderer.GetMaterialCount());   // the second reset hook
    EXPECT_EQ(-1, renderer.GetSceneHandle());
    EXPECT_TRUE(renderer.IsInUpdateList());
    Renderer::UpdateRenderersInUpdateList(true);
    EXPECT_NE(-1, renderer.GetSceneHandle());
    EXPECT_FALSE(renderer.IsInUpdateList());
    EXPECT_FALSE(renderer.IsInDeferredUpdateList());
}

TEST_F(RendererTest, EnablingOnAnInactiveGameObjectOnlyStoresTheFlag)
{
    MeshRenderer& renderer = NewRenderer(false);
    renderer.SetEnabled(false);
    // Empties the list while the renderer is disabled, so the later check that it is not in the
    // list speaks for the second SetEnabled alone and not for a link left from creation.
    Renderer::UpdateRenderersInUpdateList(true);
    renderer.SetEnabled(true);
    EXPECT_TRUE(renderer.GetEnabled());
    EXPECT_FALSE(renderer.IsInUpdateList());
    EXPECT_EQ(-1, renderer.GetSceneHandle());
}

TEST_F(RendererTest, DisablingAVisibleRendererLeavesAtOnceWithEventOneTwice)
{
    MeshRenderer& renderer = NewRenderer();
    Renderer::UpdateRenderersInUpdateList(true);
    std::vector<int> events;
    Object::AddEvent(&renderer, reinterpret_cast<ObjectEventCallback>(&CountEvent), &events);
    renderer.RendererBecameVisible();
    renderer.SetEnabled(false);
    EXPECT_EQ(-1, renderer.GetSceneHandle());
    EXPECT_FALSE(renderer.IsVisibleInScene());
    // 0 comes from becoming visible, and both 1s come from the single SetEnabled(false).
    EXPECT_EQ((std::vector<int>{0, 1, 1}), events);
    // `events` is a local while the renderer lives until TearDown, so the callback must go before
    // the vector does. The function and user data are the same pair that was added.
    Object::RemoveEvent(&renderer, reinterpret_cast<ObjectEventCallback>(&CountEvent), &events);
    // Enabled again: back in the scene only after the next pass.
    renderer.SetEnabled(true);
    EXPECT_EQ(-1, renderer.GetSceneHandle());
    Renderer::UpdateRenderersInUpdateList(false);
    EXPECT_NE(-1, renderer.GetSceneHandle());
}

TEST_F(RendererTest, ARendererALockedSceneRefusesWaitsOnTheDeferredList)
{
    MeshRenderer& renderer = NewRenderer();
    // FakeAdd now answers -1, which makes the pass move the renderer from the update list to the
    // deferred one.
    m_Scene.locked = true;
    Renderer::UpdateRenderersInUpdateList(true);
    EXPECT_EQ(-1, renderer.GetSceneHandle());
    EXPECT_TRUE(renderer.IsInDeferredUpdateList());
    // A camera's pass (no deferred ones) leaves it waiting.
    m_Scene.locked = false;
    Renderer::UpdateRenderersInUpdateList(false);
    EXPECT_EQ(-1, renderer.GetSceneHandle());
    Renderer::UpdateRenderersInUpdateList(true);
    EXPECT_NE(-1, renderer.GetSceneHandle());
}

TEST_F(RendererTest, SubsetIndicesFollowTheMaterialCount)
{
    MeshRenderer& renderer = NewRenderer();
    renderer.SetMaterialCount(2);
    renderer.SetSubsetIndex(5, 3);   // out of range: filled, nothing set
    // Filled means that each entry holds its own position, here 0 and 1. The rejected value 3
    // appears nowhere.
    EXPECT_EQ(0u, renderer.GetSubsetIndices()[0]);
    EXPECT_EQ(1u, renderer.GetSubsetIndices()[1]);
    renderer.SetSubsetIndex(0, 7);
    renderer.SetSubsetIndex(1, 9);
    renderer.SetMaterialCount(4);
    // Growing from 2 to 4 keeps the stored 7 and 9 and gives the new entries their own positions,
    // 2 and 3. Shrinking to 1 below keeps the front entry.
    EXPECT_EQ((std::vector<uint32_t>{7, 9, 2, 3}),
        std::vector<uint32_t>(renderer.GetSubsetIndices().begin(), renderer.GetSubsetIndices().end()));
    renderer.SetMaterialCount(1);
    EXPECT_EQ((std::vector<uint32_t>{7}),
        std::vector<uint32_t>(renderer.GetSubsetIndices().begin(), renderer.GetSubsetIndices().end()));
    // The current count marks nothing dirty.
    Renderer::UpdateRenderersInUpdateList(true);
    // Read after a pass, when the renderer has a node that could be marked; before that, an
    // unchanged count would prove little.
    const int marks = m_Scene.dirtyMarks;
    renderer.SetMaterialCount(1);
    EXPECT_EQ(marks, m_Scene.dirtyMarks);
}

TEST_F(RendererTest, AnInstantiatedMaterialPastTheEndGrowsTheList)
{
    MeshRenderer& renderer = NewRenderer();
    // The list has one entry here, so asking for index 3 must grow it to four, leaving 1 and 2
    // empty.
    Material* instance = renderer.GetInstantiatedMaterial(3, true);
    ASSERT_NE(nullptr, instance);
    m_Objects.push_back(instance);
    ASSERT_EQ(4, renderer.GetMaterialCount());
    EXPECT_EQ(nullptr, static_cast<Material*>(renderer.GetMaterial(1)));
    EXPECT_EQ(nullptr, static_cast<Material*>(renderer.GetMaterial(2)));
    EXPECT_EQ(instance, static_cast<Material*>(renderer.GetMaterial(3)));
    EXPECT_EQ(instance, renderer.FindInstantiatedMaterial(3));
    // Asking again returns the same instance instead of making a copy of the copy.
    EXPECT_EQ(instance, renderer.GetInstantiatedMaterial(3, true));
}

TEST_F(RendererTest, SortingKeysOrderByLayerValueThenOrder)
{
    EXPECT_EQ(0x80008000u, Renderer::ComputeSortingKey(0, 0));
    // One layer below 0 lowers the high half by one, from 0x8000 to 0x7FFF, and leaves the order
    // half alone, so negative layers sort first as unsigned numbers.
    EXPECT_EQ(0x7FFF8000u, Renderer::ComputeSortingKey(-1, 0));
    // The tightest case: with both halves offset by 0x8000, the highest order in layer -1 gives
    // 0x7FFFFFFF and the lowest in layer 0 gives 0x80000000, so order cannot spill over into the
    // layer.
    EXPECT_LT(Renderer::ComputeSortingKey(-1, 32767), Renderer::ComputeSortingKey(0, -32768));
    EXPECT_LT(Renderer::ComputeSortingKey(4, -3), Renderer::ComputeSortingKey(4, 5));
}

TEST_F(RendererTest, LightProbeUsageIsStoredAsABool)
{
    MeshRenderer& renderer = NewRenderer();
    renderer.SetLightProbeUsage(2);
    const std::vector<uint8_t> bytes = WriteObject(renderer);
    // Set to 1 before reading so that the 0 found afterwards must have come from the bytes. The
    // value 2 is not kept and does not count as true either.
    renderer.SetLightProbeUsage(1);
    ReadObject(bytes, renderer);
    EXPECT_EQ(0, renderer.GetLightProbeUsage());
    renderer.SetLightProbeUsage(1);
    ReadObject(WriteObject(renderer), renderer);
    EXPECT_EQ(1, renderer.GetLightProbeUsage());
}

TEST_F(RendererTest, AStaticallyBatchedRendererIsPlacedByItsBatchRoot)
{
    MeshRenderer& renderer = NewRenderer();
    Kemra::GameObject* root = CreateGameObject("Root", "Transform");
    m_GameObjects.push_back(root);
    root->GetTransformComponent()->SetLocalPosition(Vector3f(5, 0, 0));
    // The two objects stand at different x positions, so the result names its source: a local
    // center of 0 lands at 5 through the root and would land at -3 through the renderer's own
    // transform.
    renderer.GetGameObject().GetTransformComponent()->SetLocalPosition(Vector3f(-3, 0, 0));
    renderer.SetSubsetIndex(0, 0);
    renderer.SetStaticBatchRoot(root->GetTransformComponent());
    renderer.SetTransformDirty();
    renderer.SetLocalAABB(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
    EXPECT_EQ(5.0f, renderer.GetWorldAABB().m_Center.x);
    // Without a root the identity transform places it.
    renderer.SetStaticBatchRoot(PPtr<Transform>());
    renderer.SetTransformDirty();
    EXPECT_EQ(Renderer::GetIdentityTransform(), renderer.GetTransformForRendering());
}

TEST_F(RendererTest, APassJoinsTheSceneFromTheNewestRendererToTheOldest)
{
    MeshRenderer& first = NewRenderer();
    MeshRenderer& second = NewRenderer();
    MeshRenderer& third = NewRenderer();
    Renderer::UpdateRenderersInUpdateList(true);
    ASSERT_EQ(3u, m_Scene.nodes.size());
    // FakeAdd appends, so the order of the nodes is the order in which the pass reached the
    // renderers.
    EXPECT_EQ(&third, m_Scene.nodes[0].renderer);
    EXPECT_EQ(&second, m_Scene.nodes[1].renderer);
    EXPECT_EQ(&first, m_Scene.nodes[2].renderer);
}

TEST_F(RendererTest, RenderersLeavingDuringAPassAreSkipped)
{
    // The pass reaches the newest first: `third` is added while the other
    // two still wait, and takes `second` (next in line) out and `first` away.
    MeshRenderer& first = NewRenderer();
    MeshRenderer& second = NewRenderer();
    MeshRenderer& third = NewRenderer();
    Kemra::GameObject* firstObject = &first.GetGameObject();
    m_Scene.onAdd = [&](BaseRenderer& added) {
        // Reacts to `third` alone, so adding `second` in the later pass does not run the removal
        // again.
        if (&added != &third)
            return;
        second.GetGameObject().SetActive(false);
        // Dropped from the list before it is destroyed, since TearDown would otherwise destroy a
        // dangling pointer.
        m_GameObjects.erase(std::find(m_GameObjects.begin(), m_GameObjects.end(), firstObject));
        DestroyObjectImmediate(firstObject, false);
    };
    Renderer::UpdateRenderersInUpdateList(true);
    // The callback holds references to this test's locals, so it is cleared before they go out of
    // scope.
    m_Scene.onAdd = nullptr;
    // `first` is destroyed and its reference may no longer be used; the single node is what shows
    // that the pass skipped it.
    ASSERT_EQ(1u, m_Scene.nodes.size());
    EXPECT_EQ(&third, m_Scene.nodes[0].renderer);
    EXPECT_EQ(-1, second.GetSceneHandle());
    EXPECT_FALSE(second.IsInUpdateList());
    EXPECT_FALSE(second.IsInDeferredUpdateList());
    // Active again, it joins at the next pass.
    second.GetGameObject().SetActive(true);
    Renderer::UpdateRenderersInUpdateList(true);
    EXPECT_NE(-1, second.GetSceneHandle());
}

TEST_F(RendererTest, RenderersLinkedDuringAPassWaitForTheNext)
{
    // While `second` (the newest, reached first) joins, `first` asks again,
    // moving to the front behind the pass, and a new renderer is made:
    // neither is reached by this pass.
    MeshRenderer& first = NewRenderer();
    MeshRenderer& second = NewRenderer();
    MeshRenderer* made = nullptr;
    m_Scene.onAdd = [&](BaseRenderer& added) {
        if (&added != &second || made != nullptr)
            return;
        first.SetInUpdateList(false);
        first.SetInUpdateList(true);
        made = &NewRenderer();
    };
    Renderer::UpdateRenderersInUpdateList(true);
    m_Scene.onAdd = nullptr;
    ASSERT_NE(nullptr, made);
    EXPECT_NE(-1, second.GetSceneHandle());
    for (MeshRenderer* waiting : {&first, made})
    {
        EXPECT_EQ(-1, waiting->GetSceneHandle());
        // Whatever was linked during the pass ends up on the deferred list when it finishes, which
        // is why a pass without deferred renderers leaves it there.
        EXPECT_TRUE(waiting->IsInDeferredUpdateList());
    }
    // A camera's pass leaves them waiting; the frame's pass takes them.
    Renderer::UpdateRenderersInUpdateList(false);
    EXPECT_EQ(-1, first.GetSceneHandle());
    Renderer::UpdateRenderersInUpdateList(true);
    for (MeshRenderer* waiting : {&first, made})
    {
        EXPECT_NE(-1, waiting->GetSceneHandle());
        EXPECT_FALSE(waiting->IsInDeferredUpdateList());
    }
}

TEST_F(RendererTest, APassBegunDuringAPassReachesEachRendererOnce)
{
    // A camera rendered from inside `third`'s addition runs its own pass,
    // which takes the renderers the first pass has yet to reach; renderers
    // made meanwhile, in either pass, wait for the frame's next pass.
    MeshRenderer& first = NewRenderer();
    MeshRenderer& second = NewRenderer();
    MeshRenderer& third = NewRenderer();
    MeshRenderer* madeInner = nullptr;
    MeshRenderer* madeOuter = nullptr;
    m_Scene.onAdd = [&](BaseRenderer& added) {
        if (&added == &third && madeOuter == nullptr)
        {
            // Runs before the outer pass has finished adding `third`. It takes `second` and then
            // `first`, so the outer pass finds neither left when it resumes.
            Renderer::UpdateRenderersInUpdateList(false);
            madeOuter = &NewRenderer();
        }
        else if (&added == &second && madeInner == nullptr)
            madeInner = &NewRenderer();
    };
    Renderer::UpdateRenderersInUpdateList(true);
    m_Scene.onAdd = nullptr;
    ASSERT_NE(nullptr, madeInner);
    // Three nodes mean that neither renderer made along the way was added. One update each,
    // checked below, means that no renderer was handled by both passes, including `third`, whose
    // addition was interrupted.
    ASSERT_EQ(3u, m_Scene.nodes.size());
    for (const FakeScene::Node& node : m_Scene.nodes)
        EXPECT_EQ(1, node.updates);
    EXPECT_NE(-1, first.GetSceneHandle());
    for (MeshRenderer* made : {madeInner, madeOuter})
        EXPECT_TRUE(made->IsInDeferredUpdateList());
    Renderer::UpdateRenderersInUpdateList(true);
    for (MeshRenderer* made : {madeInner, madeOuter})
        EXPECT_NE(-1, made->GetSceneHandle());
}

namespace
{
// The nodes of `list` from its front to its back, each checked to know its slot.
std::vector<int> FrontToBack(const RendererList& list, const std::vector<RendererListNode>& nodes)
{
    std::vector<int> order;
    // Pushes fill the highest slot, so the front of the list is its last slot and the walk goes
    // downwards. The test runs before the decrement takes effect in the body, so the slots visited
    // are SlotCount() - 1 to 0, and none when the count is 0. Unlinked nodes leave slots that read
    // as null.
    for (size_t slot = list.SlotCount(); slot-- > 0;)
        if (const RendererListNode* node = list.SlotAt(slot))
        {
            EXPECT_EQ(slot, node->slot);
            EXPECT_TRUE(list.Contains(*node));
            // The position in `nodes` serves as the node's number, so the list must hold nodes of
            // that very vector.
            order.push_back(int(node - nodes.data()));
        }
    return order;
}
} // namespace

TEST(RendererListTest, KeepsTheOrderOfPushesUnlinksAndSplices)
{
    // Each case: nodes pushed to the front of list A (negative: of list B),
    // nodes unlinked, then B spliced onto A's back; A's order front to back.
    struct Case
    {
        // The sign picks the list and the absolute value the node: -2 pushes nodes[2] to B. Node 0
        // has no negative form, so it can go to A only.
        std::vector<int> pushes;
        std::vector<int> unlinks;
        std::vector<int> expected;
    };
    // The sixth case, traced: the pushes give A as 1, 0 and B as 3, 2; unlinking 0 leaves A with
    // 1; the splice puts B behind it, giving 1, 3, 2.
    const Case cases[] = {
        {{0, 1, 2}, {}, {2, 1, 0}},
        {{0, 1, 2, 0}, {}, {0, 2, 1}},   // a node pushed again moves to the front
        {{0, 1, 2, 3}, {1, 3}, {2, 0}},
        {{0, 1, -2, -3}, {}, {1, 0, 3, 2}},   // B's nodes go behind A's, in B's order
        {{-2, -3}, {}, {3, 2}},
        {{0, -2, 1, -3}, {0}, {1, 3, 2}},
        {{0, 1, 2, -1}, {}, {2, 0, 1}},   // a node pushed to B leaves A
    };
    for (const Case& c : cases)
    {
        std::vector<RendererListNode> nodes(4);
        RendererList a, b;
        for (int push : c.pushes)
            (push < 0 ? b : a).PushFront(nodes[size_t(push < 0 ? -push : push)]);
        for (int unlink : c.unlinks)
            nodes[size_t(unlink)].Unlink();
        a.SpliceBack(b);
        EXPECT_TRUE(b.IsEmpty());
        EXPECT_EQ(c.expected, FrontToBack(a, nodes));
        EXPECT_EQ(c.expected.empty(), a.IsEmpty());
    }
}

TEST(RendererListTest, DroppingEmptySlotsKeepsTheOrder)
{
    std::vector<RendererListNode> nodes(200);
    RendererList list;
    for (RendererListNode& node : nodes)
        list.PushFront(node);
    std::vector<int> expected;
    // Runs from high to low because the newest node is at the front. The multiples of 10 stay,
    // which leaves 20 nodes linked and 180 slots empty.
    for (int i = 199; i >= 0; --i)
        if (i % 10 != 0)
            nodes[size_t(i)].Unlink();
        else
            expected.push_back(i);
    // The next push finds most slots empty and drops them first.
    list.PushFront(nodes[5]);
    expected.insert(expected.begin(), 5);
    // The 20 nodes that stayed plus the one just pushed make 21 slots, so no empty slot is left.
    EXPECT_EQ(expected.size(), list.SlotCount());
    EXPECT_EQ(expected, FrontToBack(list, nodes));
    // Most of these nodes are unlinked already, so this also shows that unlinking a free node does
    // no harm.
    for (RendererListNode& node : nodes)
        node.Unlink();
    EXPECT_TRUE(list.IsEmpty());
}

TEST(RendererListTest, EmptySlotsStayWhileAWalkReadsThem)
{
    std::vector<RendererListNode> nodes(12);
    RendererList list;
    for (size_t i = 0; i < 10; ++i)
        list.PushFront(nodes[i]);
    // From here to EndWalk slot numbers must stay put, since a walk remembers its place by slot.
    list.BeginWalk();
    for (size_t i = 0; i < 9; ++i)
        nodes[i].Unlink();
    // Most slots are empty, but the walk's slots must not move.
    list.PushFront(nodes[10]);
    // Ten old slots, nine of them empty, plus the new one: nothing was dropped, and nodes[9] still
    // has slot 9.
    EXPECT_EQ(11u, list.SlotCount());
    EXPECT_EQ(&nodes[9], list.SlotAt(9));
    EXPECT_EQ(&nodes[10], list.SlotAt(10));
    list.EndWalk();
    list.PushFront(nodes[11]);
    // With the walk over, the next push drops the nine empty slots, leaving nodes 9, 10 and 11.
    EXPECT_EQ(3u, list.SlotCount());
    EXPECT_EQ((std::vector<int>{11, 10, 9}), FrontToBack(list, nodes));
}

TEST(RendererListTest, NodesOutliveTheirList)
{
    RendererListNode node;
    {
        RendererList list;
        list.PushFront(node);
        EXPECT_TRUE(node.IsInList());
    }
    // Destroying the list unlinks its nodes, so the Unlink below must not reach back into the dead
    // list.
    EXPECT_FALSE(node.IsInList());
    node.Unlink();
    EXPECT_FALSE(node.IsInList());
}
