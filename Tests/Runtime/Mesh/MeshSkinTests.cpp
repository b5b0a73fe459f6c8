/*
 * Tests the data a mesh derives from its skin: influences reduced to two bones or one, the check
 * of bone indices, and a bounding box per bone. FillSkinned builds a mesh of two vertices whose
 * bind poses shift by 10 units per bone, so that the expected boxes can be worked out by hand. The
 * derived data is cached in the mesh, and several tests check when the cache is kept and when a
 * setter drops it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Mesh/Mesh.h"
#include "Tests/Runtime/Mesh/MeshTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
const char* const kBadBoneIndex = "Bone influences index is not within the number of bones.";

Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetIdentity();
    m.SetPosition(Vector3f(x, y, z));
    return m;
}

// Two vertices, (0, 0, 0) and (1, 1, 1), each weighted to the bones given.
void FillSkinned(Mesh& mesh, const BoneInfluence& first, const BoneInfluence& second, int poses)
{
    const Vector3f positions[2] = {Vector3f(0, 0, 0), Vector3f(1, 1, 1)};
    mesh.SetVertices(positions, 2);
    const BoneInfluence skin[2] = {first, second};
    mesh.SetSkin(skin, 2);
    std::vector<Matrix4x4f> bindPoses;
    // Bone b shifts x by 10 * b. Vertex (1, 1, 1) is therefore at (21, 1, 1) in the space of bone
    // 2, and the box tells which bone it belongs to.
    for (int b = 0; b < poses; ++b)
        bindPoses.push_back(Translation(float(b) * 10.0f, 0, 0));
    mesh.SetBindPose(bindPoses.data(), uint32_t(bindPoses.size()));
}
}

TEST(MeshSkinTests, ReducedInfluencesKeepTheStrongestBones)
{
    struct Case
    {
        BoneInfluence influence;
        float two[2];
        int bones[2];
        int one;
    };
    // Two-bone weights are scaled to add up to 1 again: 0.6 and 0.2 add up to 0.8, giving 0.75 and
    // 0.25. Of the two equal weights, the one in the earlier slot (bone 5) stays.
    const Case cases[] = {
        {{{0.6f, 0.2f, 0.2f, 0}, {3, 5, 7, 0}}, {0.75f, 0.25f}, {3, 5}, 3},
        {{{1, 0, 0, 0}, {2, 0, 0, 0}}, {1, 0}, {2, 0}, 2},
        // Weight only in the last two slots: the first bone takes it all, not NaN.
        {{{0, 0, 0.5f, 0.5f}, {4, 6, 8, 9}}, {1, 0}, {4, 6}, 4},
    };
    for (const Case& c : cases)
    {
        MeshHandle mesh;
        // Both vertices get the same influence and the checks look at the second, so a wrong
        // element stride in the reduced arrays would show.
        FillSkinned(*mesh, c.influence, c.influence, 10);
        const auto* two = static_cast<const BoneInfluence2*>(mesh->GetSkinInfluence(2));
        const auto* one = static_cast<const int32_t*>(mesh->GetSkinInfluence(1));
        ASSERT_NE(nullptr, two);
        ASSERT_NE(nullptr, one);
        EXPECT_FLOAT_EQ(c.two[0], two[1].weight[0]);
        EXPECT_FLOAT_EQ(c.two[1], two[1].weight[1]);
        EXPECT_EQ(c.bones[0], two[1].boneIndex[0]);
        EXPECT_EQ(c.bones[1], two[1].boneIndex[1]);
        EXPECT_EQ(c.one, one[1]);
        // Four influences are the skin itself, returned without a copy. Three is not a supported
        // count and gives null.
        EXPECT_EQ(mesh->GetSkin().data(), mesh->GetSkinInfluence(4));
        EXPECT_EQ(nullptr, mesh->GetSkinInfluence(3));
        EXPECT_EQ(two, mesh->GetSkinInfluence(2)) << "made once";
    }
    MeshHandle unskinned;
    FillQuad(*unskinned);
    for (int bones : {1, 2, 4})
        EXPECT_EQ(nullptr, unskinned->GetSkinInfluence(bones));
}

TEST(MeshSkinTests, BoneIndexRangeChecks)
{
    const BoneInfluence bone1{{1, 0, 0, 0}, {1, 0, 0, 0}};
    const BoneInfluence bone2{{1, 0, 0, 0}, {2, 0, 0, 0}};
    // The negative index sits in a slot of weight 0 and still fails the check, so weights do not
    // excuse a bad index.
    const BoneInfluence negative{{1, 0, 0, 0}, {0, -1, 0, 0}};
    MeshHandle mesh;
    FillSkinned(*mesh, bone1, bone2, 2);
    // The highest index used is 2, so at least three bones are needed.
    EXPECT_FALSE(mesh->IsBoneIndexRangeValid(2));
    EXPECT_TRUE(mesh->IsBoneIndexRangeValid(3));
    {
        LogCapture log;
        EXPECT_TRUE(mesh->GetBoneBounds().empty());
        ASSERT_EQ(1u, log.Count());
        EXPECT_TRUE(log.Contains(kBadBoneIndex));
        EXPECT_EQ(mesh->GetInstanceID(), log.Entries()[0].instanceID);
    }
    MeshHandle withNegative;
    FillSkinned(*withNegative, bone1, negative, 4);
    EXPECT_FALSE(withNegative->IsBoneIndexRangeValid(4));
    EXPECT_FALSE(withNegative->IsBoneIndexRangeValid(100)) << "stays failed until cleared";
    {
        LogCapture log;
        EXPECT_TRUE(withNegative->GetBoneBounds().empty());
        EXPECT_TRUE(log.Contains(kBadBoneIndex));
    }
    // Fixed data after clearing the cache: valid again.
    const BoneInfluence fixed[2] = {bone1, bone1};
    // Setting the skin again is what drops the remembered failure. The new data uses bone 1 at
    // most, so two bones are enough.
    withNegative->SetSkin(fixed, 2);
    EXPECT_TRUE(withNegative->IsBoneIndexRangeValid(2));
}

TEST(MeshSkinTests, BoneBoundsHoldTheWeightedVerticesInBoneSpace)
{
    // Vertex 0 to bone 0; vertex 1 to bones 0 and 2; bone 1 only with weight 0.
    const BoneInfluence first{{1, 0, 0, 0}, {0, 1, 0, 0}};
    const BoneInfluence second{{0.5f, 0.5f, 0, 0}, {0, 2, 0, 0}};
    MeshHandle mesh;
    FillSkinned(*mesh, first, second, 3);
    // A vertex counts in full for a bone whatever its weight, as long as that is not zero. With
    // weight 0.5, vertex 1 still stretches the box of bone 0 to (1, 1, 1).
    const dynamic_array<MinMaxAABB>& bounds = mesh->GetBoneBounds();
    ASSERT_EQ(3u, bounds.size());
    EXPECT_EQ(Vector3f(0, 0, 0), bounds[0].m_Min);
    EXPECT_EQ(Vector3f(1, 1, 1), bounds[0].m_Max);
    EXPECT_FALSE(bounds[1].IsValid()) << "a bone with only zero weights keeps an empty box";
    EXPECT_EQ(Vector3f(21, 1, 1), bounds[2].m_Min);
    EXPECT_EQ(Vector3f(21, 1, 1), bounds[2].m_Max);
    // Moving the vertices drops the cache.
    const Vector3f moved[2] = {Vector3f(0, -1, 0), Vector3f(1, 1, 1)};
    mesh->SetVertices(moved, 2);
    // The box is fetched again after the edit, because it is rebuilt on request.
    EXPECT_EQ(Vector3f(0, -1, 0), mesh->GetBoneBounds()[0].m_Min);
}

TEST(MeshSkinTests, BlendShapeDeltasWidenTheBoneBounds)
{
    const BoneInfluence first{{1, 0, 0, 0}, {0, 0, 0, 0}};
    const BoneInfluence second{{1, 0, 0, 0}, {1, 0, 0, 0}};
    MeshHandle mesh;
    FillSkinned(*mesh, first, second, 2);
    BlendShapeData& shapes = mesh->GetBlendShapeData();
    // A delta moving vertex 0 by (0, 2, 0), and stored deltas naming vertices
    // that do not exist, which must be skipped (an AddressSanitizer run shows
    // the write they would make past the scratch arrays).
    shapes.vertices.push_back(BlendShapeVertex{Vector3f(0, 2, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0), 0});
    // Index 2 is the first one past the two vertices; the next entry uses a huge index, which
    // would also catch a check that overflows.
    shapes.vertices.push_back(BlendShapeVertex{Vector3f(0, -50, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0), 2});
    shapes.vertices.push_back(BlendShapeVertex{Vector3f(0, -50, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0), 0xFFFFFFF0u});
    // The shapes were changed directly through the reference, without a setter, so the mesh has to
    // be told that data its bounds depend on has changed.
    mesh->SetChannelsDirty(kVertex, false);
    const dynamic_array<MinMaxAABB>& bounds = mesh->GetBoneBounds();
    ASSERT_EQ(2u, bounds.size());
    EXPECT_EQ(Vector3f(0, 0, 0), bounds[0].m_Min);
    // The box holds the vertex both with and without the delta: y runs from 0 to 2 and is not
    // moved as a whole.
    EXPECT_EQ(Vector3f(0, 2, 0), bounds[0].m_Max);
    EXPECT_EQ(Vector3f(11, 1, 1), bounds[1].m_Min) << "untouched by the skipped deltas";
    EXPECT_EQ(Vector3f(11, 1, 1), bounds[1].m_Max);
}

TEST(MeshSkinTests, ManyVerticesTakeTheirBlendShapeScratchFromTheHeap)
{
    // 200 vertices: 4,815 scratch bytes, above what the stack takes.
    const uint32_t count = 200;
    std::vector<Vector3f> positions(count);
    std::vector<BoneInfluence> skin(count, BoneInfluence{{1, 0, 0, 0}, {0, 0, 0, 0}});
    for (uint32_t i = 0; i < count; ++i)
        positions[i] = Vector3f(float(i), 0, 0);
    MeshHandle mesh;
    mesh->SetVertices(positions.data(), count);
    mesh->SetSkin(skin.data(), count);
    const Matrix4x4f identity = Matrix4x4f::Identity();
    mesh->SetBindPose(&identity, 1);
    // The delta belongs to the last vertex, 199, so the end of the scratch data is used too. The
    // box then reaches x = 199 and z = 5.
    mesh->GetBlendShapeData().vertices.push_back(
        BlendShapeVertex{Vector3f(0, 0, 5), Vector3f(0, 0, 0), Vector3f(0, 0, 0), count - 1});
    const dynamic_array<MinMaxAABB>& bounds = mesh->GetBoneBounds();
    ASSERT_EQ(1u, bounds.size());
    EXPECT_EQ(Vector3f(0, 0, 0), bounds[0].m_Min);
    EXPECT_EQ(Vector3f(float(count - 1), 0, 5), bounds[0].m_Max);
}
