/*
 * Checks mesh renderers on real game objects against the culling scene that the program shares.
 * Renderers get their scene nodes when the update list is processed, so the fixture processes it
 * around each test, and a test does so again before it reads handles or node counts. The tests
 * cover a renderer freed while it has a node, and world bounds under a static batch root.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Runtime/Camera/CullingScene.h"
#include "Runtime/Camera/RendererBounds.h"
#include "Runtime/Graphics/RendererClasses.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"

namespace
{
class RendererSceneTest : public testing::Test
{
protected:
    // Settles whatever earlier tests left pending, so that it cannot change the node counts in the
    // middle of a test.
    void SetUp() override { Renderer::UpdateRenderersInUpdateList(true); }
    void TearDown() override
    {
        for (Kemra::GameObject* gameObject : m_GameObjects)
            DestroyObjectImmediate(gameObject, false);
        Renderer::UpdateRenderersInUpdateList(true);
    }
    MeshRenderer& NewRenderer(const char* name)
    {
        Kemra::GameObject* gameObject = CreateGameObject(name, "Transform", "MeshRenderer");
        m_GameObjects.push_back(gameObject);
        return *gameObject->QueryComponent<MeshRenderer>();
    }
    std::vector<Kemra::GameObject*> m_GameObjects;
};
}

TEST_F(RendererSceneTest, ARendererFreedInTheSceneTakesItsNodeAlong)
{
    CullingScene& scene = GetCullingScene();
    // The scene is shared and may already hold nodes, so counts are compared relative to this one.
    const size_t before = scene.GetNodeCount();
    MeshRenderer& kept = NewRenderer("Kept");
    MeshRenderer& freed = NewRenderer("Freed");
    Renderer::UpdateRenderersInUpdateList(true);
    ASSERT_NE(-1, freed.GetSceneHandle());
    ASSERT_EQ(before + 2, scene.GetNodeCount());
    // Freed at registry level, as the registry's shutdown does: no deactivation
    // first. Its game object and transform go the same way at the end, since
    // the game object still lists the freed component.
    Kemra::GameObject* freedOwner = &freed.GetGameObject();
    // Off the fixture's list, since this test deletes the owner itself and TearDown would
    // otherwise destroy it a second time.
    m_GameObjects.erase(std::find(m_GameObjects.begin(), m_GameObjects.end(), freedOwner));
    DeleteObject(&freed);
    EXPECT_EQ(before + 1, scene.GetNodeCount());
    for (size_t i = 0; i < scene.GetNodeCount(); ++i)
        EXPECT_NE(static_cast<BaseRenderer*>(&freed), scene.GetNodes()[i].renderer);
    // A culling frame walks the nodes that are left.
    scene.MarkDirty(kept.GetSceneHandle());
    scene.UpdateRenderersBeforeCulling();
    scene.NotifyVisibility();
    EXPECT_EQ(static_cast<BaseRenderer*>(&kept), scene.GetNodes()[kept.GetSceneHandle()].renderer);
    DeleteObject(freedOwner->GetTransformComponent());
    DeleteObject(freedOwner);
}

TEST_F(RendererSceneTest, AStaticallyBatchedRendererReportsBoundsAtItsBatchRoot)
{
    MeshRenderer& renderer = NewRenderer("Batched");
    Kemra::GameObject* root = CreateGameObject("BatchRoot", "Transform");
    m_GameObjects.push_back(root);
    root->GetTransformComponent()->SetLocalPosition(Vector3f(10, 0, 0));
    renderer.GetGameObject().GetTransformComponent()->SetLocalPosition(Vector3f(-4, 0, 0));
    renderer.SetSubsetIndex(0, 0);
    renderer.SetStaticBatchRoot(root->GetTransformComponent());
    renderer.SetTransformDirty();
    renderer.SetLocalAABB(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
    AABB bounds;
    ASSERT_TRUE(GetRendererWorldBounds(renderer.GetGameObject(), bounds));
    // The local box is centred at 0, so the root's x of 10 is the result; the renderer's own
    // transform at -4 plays no part.
    EXPECT_EQ(10.0f, bounds.m_Center.x);
}
