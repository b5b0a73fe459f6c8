/*
 * Tests the renderer base through a TestRenderer that counts how often its bounds are recomputed.
 * The world box is cached behind two dirty flags, transform and bounds, and asking for it
 * refreshes the cache only if one of them is set. A second test fixes the values a new renderer
 * starts with.
 */
#include <gtest/gtest.h>

#include "Tests/Runtime/Camera/TestRenderer.h"

TEST(BaseRendererTests, WorldBoxIsRefreshedOnlyWhenDirty)
{
    TestRenderer renderer;
    renderer.SetLocalAABB(AABB(Vector3f(1, 0, 0), Vector3f(1, 1, 1)));
    Matrix4x4f move = Matrix4x4f::Identity();
    move.SetTranslate(Vector3f(0, 5, 0));
    renderer.SetWorldMatrix(move);
    AABB box;
    renderer.GetWorldAABB(box);
    // The centre (1, 0, 0) moves by (0, 5, 0) to (1, 5, 0); a pure translation leaves the extent
    // alone.
    EXPECT_EQ(AABB(Vector3f(1, 5, 0), Vector3f(1, 1, 1)), box);
    // Asked again with nothing dirty, so the count must still be 1.
    renderer.GetWorldAABB(box);
    EXPECT_EQ(1, renderer.refreshes);
    EXPECT_FALSE(renderer.IsTransformDirty());
    renderer.SetTransformDirty();
    renderer.GetWorldAABB(box);
    EXPECT_EQ(2, renderer.refreshes);
    // A bounds change alone refreshes too, and both flags end cleared.
    renderer.SetBoundsDirty();
    renderer.GetWorldAABB(box);
    EXPECT_EQ(3, renderer.refreshes);
    EXPECT_FALSE(renderer.IsTransformInfoDirty());
}

TEST(BaseRendererTests, DefaultsAreThoseOfARendererNeverPlacedOrLit)
{
    TestRenderer renderer(kRendererSkinnedMesh);
    EXPECT_EQ(Vector4f(1, 1, 0, 0), renderer.GetLightmapST());
    EXPECT_EQ(Vector4f(1, 1, 0, 0), renderer.GetRealtimeLightmapST());
    EXPECT_EQ(0xFFFF, renderer.GetLightmapIndex());
    EXPECT_EQ(0xFFFF, renderer.GetRealtimeLightmapIndex());
    EXPECT_EQ(kRendererSkinnedMesh, renderer.GetRendererType());
    EXPECT_EQ(1, renderer.GetCastShadows());
    EXPECT_TRUE(renderer.GetReceiveShadows());
    EXPECT_FALSE(renderer.IsVisibleInScene());
    EXPECT_EQ(0, renderer.GetReflectionProbeUsage());
    EXPECT_TRUE(renderer.IsTransformDirty());
    EXPECT_TRUE(renderer.IsBoundsDirty());
    EXPECT_EQ(nullptr, renderer.GetCustomProperties());
    // Each 16-bit half is 0x8000; as a signed value the whole is -2147450880.
    EXPECT_EQ(int32_t(0x80008000u), renderer.GetGlobalSortingValue());
    EXPECT_EQ(0, renderer.GetProbeAnchor().GetInstanceID());
    EXPECT_EQ(0, renderer.GetSubsetIndex(0) - renderer.subsetBase);
    EXPECT_EQ(0, renderer.GetCustomValue());
    EXPECT_EQ(0, renderer.GetStaticBatchMeshID());
    EXPECT_EQ(0, renderer.GetMeshBatchKey());
    EXPECT_EQ(0, renderer.GetExtraFlags());
    // The qualified name calls the base version even where TestRenderer overrides it.
    EXPECT_FALSE(static_cast<BaseRenderer&>(renderer).BaseRenderer::CanDynamicBatch());
    renderer.RendererBecameVisible();
    EXPECT_TRUE(renderer.IsVisibleInScene());
    renderer.RendererBecameInvisible();
    EXPECT_FALSE(renderer.IsVisibleInScene());
}
