/*
 * Checks how the quad and triangle mesh caches split a grid of cells into meshes, when they hand
 * back the same array, and what a quad's vertices contain. The caches are static, so the two cache
 * tests release their meshes at the end.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Game/Effects/EffectDrawing.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Tests/Game/Effects/PostEffectsFixture.h"

namespace posteffects
{
namespace
{
using PointMeshTest = PostEffectsTest;

::Mesh& NativeMesh(covane::Array* meshes, size_t index)
{
    // Neither the index nor the native pointer is checked here, so callers assert the array's
    // length first.
    return *static_cast<::Mesh*>(ScriptingObjectGetCachedPtr(covane::ArrayGetObject(meshes, index)));
}
}

TEST_F(PointMeshTest, AGridIsSplitIntoMeshesOfAtMostTheQuadLimitAndReusedForTheSameCellCount)
{
    // 100 x 200 is 20000 cells: 10833 fill the first mesh and the remaining 9167 go to the second.
    covane::Array* meshes = QuadMeshCache::MeshesForGrid(100, 200);
    ASSERT_EQ(2u, covane::ArrayLength(meshes));
    EXPECT_EQ(4u * 10833u, NativeMesh(meshes, 0).GetVertexCount());
    EXPECT_EQ(4u * 9167u, NativeMesh(meshes, 1).GetVertexCount());
    EXPECT_TRUE(QuadMeshCache::MeshesReady());
    // Only the product counts: 200 x 100 is again 20000 cells, so the same array comes back, while
    // 10 x 10 replaces it.
    EXPECT_EQ(meshes, QuadMeshCache::MeshesForGrid(200, 100));
    covane::Array* smaller = QuadMeshCache::MeshesForGrid(10, 10);
    EXPECT_NE(meshes, smaller);
    EXPECT_EQ(1u, covane::ArrayLength(smaller));
    QuadMeshCache::ReleaseMeshes();
    EXPECT_EQ(nullptr, QuadMeshCache::cachedMeshes);
    EXPECT_FALSE(QuadMeshCache::MeshesReady());
}

TEST_F(PointMeshTest, AQuadsFourVerticesSitAtItsCellsLowerLeftCorner)
{
    // One quad for cell 250 of a 100 x 50 grid: column 50, row 2. The second UV set is 50 / 100 =
    // 0.5 and 2 / 50 = 0.04, and the position maps that to -1..1, giving 0 and -0.92.
    KemraEngine::Mesh* mesh = QuadMeshCache::BuildPointMesh(1, 250, 100, 50);
    auto* native = static_cast<::Mesh*>(ScriptingObjectGetCachedPtr(mesh));
    ASSERT_EQ(4u, native->GetVertexCount());
    std::vector<Vector3f> positions(4);
    native->ExtractVertices(positions.data());
    std::vector<float> first(8), second(8);
    native->ExtractUV(0, first.data(), 2);
    native->ExtractUV(1, second.data(), 2);
    // The four positions coincide; the first UV set alone tells the corners apart.
    const float corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int v = 0; v < 4; ++v)
    {
        EXPECT_NEAR(0.0f, positions[v].x, 1e-6f);
        EXPECT_NEAR(-0.92f, positions[v].y, 1e-6f);
        EXPECT_FLOAT_EQ(1.0f, positions[v].z);
        EXPECT_FLOAT_EQ(corners[v][0], first[2 * v]);
        EXPECT_FLOAT_EQ(corners[v][1], first[2 * v + 1]);
        EXPECT_FLOAT_EQ(0.5f, second[2 * v]);
        EXPECT_FLOAT_EQ(0.04f, second[2 * v + 1]);
    }
    EXPECT_EQ(52, static_cast<int32_t>(native->GetHideFlags()));
}

TEST_F(PointMeshTest, TheTriangleCacheHoldsThreeVerticesACellUpToItsOwnLimit)
{
    covane::Array* meshes = TriangleMeshCache::MeshesForGrid(200, 200);
    ASSERT_EQ(2u, covane::ArrayLength(meshes));
    EXPECT_EQ(3u * 21666u, NativeMesh(meshes, 0).GetVertexCount());
    EXPECT_EQ(3u * (40000u - 21666u), NativeMesh(meshes, 1).GetVertexCount());
    TriangleMeshCache::ReleaseMeshes();
    EXPECT_FALSE(TriangleMeshCache::MeshesReady());
}
}
