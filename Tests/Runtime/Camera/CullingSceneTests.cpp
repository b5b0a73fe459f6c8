/*
 * Exercises the scene's node list, where a renderer's handle is its node's index and removal fills
 * the hole with the last node. The fixture owns both a fresh scene and its renderers, and the
 * tests check that handles, bounds, dirty marks and visibility stay right as nodes move. Additions
 * and removals behave differently while the scene is locked for culling, and visibility changes
 * are told when a frame's marks are settled. The last test uses the global list of after-culling
 * callbacks instead and fills it to its limit.
 */
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "Runtime/Camera/CullingScene.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Tests/Runtime/Camera/TestRenderer.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Renderers added to a scene of the test's own, each told its handle the way
// a renderer component stores it.
class CullingSceneTests : public testing::Test
{
protected:
    // Each renderer is allocated on its own, so its address stays the same when the vector grows;
    // the scene's nodes keep pointers to it. It is placed before being added because the scene
    // takes its box at that moment.
    TestRenderer& Add(const Vector3f& center = Vector3f(0, 0, 0), int layer = 0)
    {
        m_Renderers.push_back(std::make_unique<TestRenderer>(kRendererMesh, layer));
        TestRenderer& renderer = *m_Renderers.back();
        renderer.Place(center, Vector3f(1, 1, 1));
        renderer.sceneHandle = m_Scene.AddRenderer(renderer);
        return renderer;
    }

    // Every node's renderer knows the node's index.
    void ExpectHandlesMatchNodes()
    {
        for (size_t i = 0; i < m_Scene.GetNodeCount(); ++i)
        {
            // The downcast holds because the fixture's `Add` puts nothing but `TestRenderer`
            // objects into the scene.
            TestRenderer* renderer = static_cast<TestRenderer*>(m_Scene.GetNode(int(i)).renderer);
            EXPECT_EQ(int(i), renderer->sceneHandle);
            // Bounds sit in an array parallel to the nodes, so a move has to carry both to the
            // same index.
            EXPECT_EQ(renderer->GetWorldAABB(), m_Scene.GetBounds()[i]);
        }
    }

    CullingScene m_Scene;
    std::vector<std::unique_ptr<TestRenderer>> m_Renderers;
};
}

TEST_F(CullingSceneTests, AddedNodesTakeTheRenderersBoxAndLayer)
{
    Add(Vector3f(0, 0, 0));
    TestRenderer& second = Add(Vector3f(5, 0, 0), 9);
    EXPECT_EQ(1, second.sceneHandle);
    const SceneNode& node = m_Scene.GetNodes()[1];
    EXPECT_EQ(&second, node.renderer);
    EXPECT_EQ(9, node.layer);
    EXPECT_EQ(-1, node.staticOcclusionIndex);
    EXPECT_EQ(0, node.lodMask);
    EXPECT_EQ(0, node.dirty);
    EXPECT_EQ(AABB(Vector3f(5, 0, 0), Vector3f(1, 1, 1)), m_Scene.GetBounds()[1]);
    EXPECT_EQ(0, m_Scene.GetVisibility()[1]);
}

TEST_F(CullingSceneTests, RemovalMovesTheLastNodeIntoTheHoleAndTellsItsRenderer)
{
    TestRenderer& first = Add(Vector3f(0, 0, 0));
    Add(Vector3f(1, 0, 0));
    TestRenderer& last = Add(Vector3f(2, 0, 0));
    EXPECT_EQ(&first, m_Scene.RemoveRenderer(0));
    ASSERT_EQ(2u, m_Scene.GetNodeCount());
    EXPECT_EQ(0, last.sceneHandle);
    ExpectHandlesMatchNodes();
    // The last node goes without moving anything.
    TestRenderer* middle = m_Renderers[1].get();
    // The nodes are now the last renderer at 0 and the middle one at 1, so handle 1 is the end of
    // the list and no other handle changes.
    EXPECT_EQ(middle, m_Scene.RemoveRenderer(1));
    EXPECT_EQ(1u, m_Scene.GetNodeCount());
    EXPECT_EQ(0, last.sceneHandle);
}

TEST_F(CullingSceneTests, InvalidHandlesAreRefusedWithAnError)
{
    Add();
    // With one node in the scene, these are the values just below and just above the only valid
    // handle, 0.
    for (int handle : {-1, 1})
    {
        // A new capture for each handle keeps the count of 1 from including the previous round's
        // error.
        LogCapture log;
        EXPECT_EQ(nullptr, m_Scene.RemoveRenderer(handle));
        EXPECT_EQ(1u, log.CountContaining("Invalid SceneHandle")) << handle;
    }
    EXPECT_EQ(1u, m_Scene.GetNodeCount());
}

TEST_F(CullingSceneTests, WhileLockedAddsAreRefusedAndRemovalsWaitThenGoHighestFirst)
{
    for (int i = 0; i < 5; ++i)
        Add(Vector3f(float(i), 0, 0));
    m_Scene.BeginCullingLock(true);
    TestRenderer extra;
    EXPECT_EQ(-1, m_Scene.AddRenderer(extra));
    // A removal under the lock still returns the renderer, but the node stays in place, so indices
    // already in use by culling keep their meaning.
    EXPECT_EQ(m_Renderers[1].get(), m_Scene.RemoveRenderer(1));
    EXPECT_EQ(m_Renderers[3].get(), m_Scene.RemoveRenderer(3));
    EXPECT_EQ(5u, m_Scene.GetNodeCount());
    EXPECT_TRUE(m_Scene.IsPendingRemoval(1));
    EXPECT_TRUE(m_Scene.IsPendingRemoval(3));
    m_Scene.BeginCullingLock(false);
    // Taken highest first, removing 3 moves node 4 into slot 3, and removing 1 then moves it on to
    // slot 1, leaving renderers 0, 4 and 2. In that order the node that fills a hole is never
    // itself waiting for removal.
    m_Scene.ApplyPendingRemovals();
    ASSERT_EQ(3u, m_Scene.GetNodeCount());
    ExpectHandlesMatchNodes();
    for (size_t i = 0; i < m_Scene.GetNodeCount(); ++i)
    {
        EXPECT_NE(m_Renderers[1].get(), m_Scene.GetNodes()[i].renderer);
        EXPECT_NE(m_Renderers[3].get(), m_Scene.GetNodes()[i].renderer);
    }
}

TEST_F(CullingSceneTests, DirtyNodesAreQueuedOnceAndFollowASwapRemoval)
{
    Add(Vector3f(0, 0, 0));
    TestRenderer& moved = Add(Vector3f(1, 0, 0));
    m_Scene.MarkDirty(1);
    m_Scene.MarkDirty(1);
    // Placed after being marked: the new box still reaches the scene, because bounds are read when
    // the update runs and not when the node is marked.
    moved.Place(Vector3f(9, 9, 9), Vector3f(1, 1, 1));
    // The dirty node moves to handle 0 and its refresh goes with it.
    m_Scene.RemoveRenderer(0);
    // The node was marked as index 1 but now sits at 0, and index 1 no longer exists, so the
    // queued entry has to have followed the move.
    m_Scene.UpdateDirtyBounds();
    ASSERT_EQ(1u, m_Scene.GetNodeCount());
    EXPECT_EQ(AABB(Vector3f(9, 9, 9), Vector3f(1, 1, 1)), m_Scene.GetBounds()[0]);
    EXPECT_EQ(0, m_Scene.GetNodes()[0].dirty);
    EXPECT_EQ(2, moved.refreshes);
}

TEST_F(CullingSceneTests, VisibilityIsToldOncePerChangeAcrossCameras)
{
    TestRenderer& seen = Add();
    const int handle = seen.sceneHandle;
    // Two cameras of one frame see it: one notification.
    m_Scene.MarkVisible(&handle, 1);
    m_Scene.MarkVisible(&handle, 1);
    // Ends a frame: the marks gathered since the last call are compared with the frame before and
    // used up, so a renderer must be marked again each frame to stay visible.
    m_Scene.NotifyVisibility();
    EXPECT_EQ(1, seen.becameVisible);
    EXPECT_EQ(0, seen.becameInvisible);
    // Still seen the next frame: nothing new.
    m_Scene.MarkVisible(&handle, 1);
    m_Scene.NotifyVisibility();
    EXPECT_EQ(1, seen.becameVisible);
    EXPECT_EQ(0, seen.becameInvisible);
    // A frame without it: told once, at that frame's end.
    m_Scene.NotifyVisibility();
    EXPECT_EQ(1, seen.becameInvisible);
    m_Scene.NotifyVisibility();
    EXPECT_EQ(1, seen.becameInvisible);
    EXPECT_FALSE(seen.IsVisibleInScene());
}

namespace
{
// Each N yields a separate function, which gives the callback list distinct pointers to register
// and unregister.
template<int N>
void NumberedHook(CullResults&)
{
}

template<int... N>
int FillWithHooks(std::integer_sequence<int, N...>, int wanted)
{
    int added = 0;
    ((added < wanted && GlobalCallbacks::Get().cullingPostProcess.Register(&NumberedHook<N>) ? ++added : 0), ...);
    return added;
}

template<int... N>
void RemoveHooks(std::integer_sequence<int, N...>)
{
    (GlobalCallbacks::Get().cullingPostProcess.Unregister(&NumberedHook<N>), ...);
}
}

TEST(CullingSceneHookTests, TheAfterCullingListRefusesA65thFunction)
{
    // Called for its side effect: the engine's scene must have registered its own hook before the
    // free slots are counted.
    GetCullingScene();
    auto& list = GlobalCallbacks::Get().cullingPostProcess;
    EXPECT_GE(list.Count(), 1) << "the engine's scene registers its visibility hook";
    // Computed rather than fixed, because other code may already hold slots. With a limit of 64
    // and one slot taken, this gives 63.
    const int free = CallbackArray<CullingPostProcessCallbackFunction>::kMaxCallback - list.Count();
    EXPECT_EQ(free, FillWithHooks(std::make_integer_sequence<int, 64>(), free));
    // Starts after the filling, so the message checked below can only come from the refused
    // registration.
    LogCapture log;
    // Hook 64 lies outside the 0 to 63 range used for filling, so it is refused for lack of room
    // and not as a repeat.
    EXPECT_FALSE(list.Register(&NumberedHook<64>));
    EXPECT_TRUE(log.Contains("Callback registration failed. Increase kMaxCallback."));
    // The list is global, so the test's hooks have to go before other tests run. The sequence
    // covers 0 to 64 and so includes hooks that were never registered.
    RemoveHooks(std::make_integer_sequence<int, 65>());
}
