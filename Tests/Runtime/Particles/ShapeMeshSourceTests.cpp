/*
 * Builds small meshes in code and checks how they become a table of triangles from which particle
 * positions are drawn. CodeMesh holds the mesh and its shared data, BuildShapeTriangleTable
 * reduces that data to triangles and a total area, and a ShapeMeshSource points at both for the
 * sampling functions. The source borrows its pointers, so mesh, table and pose have to outlive the
 * draws. A skinning pose is checked for use before it is attached and moves the samples by its
 * bones. Fixed random seeds make the draws repeatable.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Mesh/CPUSkinningData.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Particles/ShapeMeshSources.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// A mesh built in code: vertices, then one sub-mesh per index list.
struct CodeMesh
{
    // topologies needs an entry for each index list, as both are read with the same index.
    CodeMesh(const std::vector<Vector3f>& vertices, const std::vector<std::vector<int32_t>>& subMeshes,
        const std::vector<int>& topologies)
    {
        mesh = static_cast<Mesh*>(CreateObjectFromClassID(43, 0, kMemBaseObject, kCreateObjectDefault));
        mesh->Reset();
        mesh->SetVertices(vertices.data(), uint32_t(vertices.size()));
        mesh->SetSubMeshCount(uint32_t(subMeshes.size()), false);
        for (size_t s = 0; s < subMeshes.size(); ++s)
            mesh->SetSubMeshIndexData(int(s), uint32_t(subMeshes[s].size()), subMeshes[s].data(), topologies[s], 0);
        // Taken last, when vertices and indices are in place. The destructor gives this reference
        // back and then deletes the mesh; a copy would do both a second time, so a CodeMesh stays
        // the local it was built as.
        shared = mesh->AcquireSharedMeshData();
    }
    ~CodeMesh()
    {
        shared->Release(kMemVertexData);
        DeleteObject(mesh);
    }

    Mesh* mesh;
    SharedMeshData* shared;
};

// The unit square, where a corner's number is x + 2y. The index list 0 1 2, 2 1 3 splits it along
// the diagonal x + y = 1 into two triangles of area 0.5 that share corners 1 and 2.
const std::vector<Vector3f> kQuad = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
}

TEST(ShapeMeshSourceTests, StripsBecomeListsAndOtherTopologiesMakeTheMeshUnusable)
{
    struct Case
    {
        std::vector<std::vector<int32_t>> indices;
        std::vector<int> topologies;
        bool usable;
        size_t triangles;
    } cases[] = {
        {{{0, 1, 2, 2, 1, 3}}, {kSubMeshTriangles}, true, 2},
        {{{0, 1, 2, 3}}, {kSubMeshTriangleStrip}, true, 2},
        // A degenerate strip triangle is left out.
        {{{0, 1, 1, 2, 3}}, {kSubMeshTriangleStrip}, true, 1},
        // Quads among the sub-meshes: nothing at all.
        {{{0, 1, 2, 2, 1, 3}, {0, 1, 3, 2}}, {kSubMeshTriangles, kSubMeshQuads}, false, 0},
    };
    for (const Case& c : cases)
    {
        CodeMesh quad(kQuad, c.indices, c.topologies);
        dynamic_array<ShapeTriangle> table(kMemTempAlloc);
        float area = -1.0f;
        // Sub-mesh -1 takes them all. A strip makes one triangle per window of three indices: 0 1
        // 2 3 gives two, while 0 1 1 2 3 has three windows, two of which repeat corner 1, leaving
        // one.
        EXPECT_EQ(c.usable, BuildShapeTriangleTable(*quad.shared, -1, nullptr, "quad", table, area));
        EXPECT_EQ(c.triangles, table.size());
        if (c.usable && c.triangles == 2)
        {
            EXPECT_FLOAT_EQ(1.0f, area);
        }
    }
}

// Four vertices allow indices 0 to 3, so 9 fails the build. The caller gets false, an empty table
// and area 0, and the log names the mesh by the string passed in.
TEST(ShapeMeshSourceTests, AnIndexPastTheVerticesMakesTheMeshUnusableWithOneError)
{
    CodeMesh bad(kQuad, {{0, 1, 9}}, {kSubMeshTriangles});
    LogCapture log;
    dynamic_array<ShapeTriangle> table(kMemTempAlloc);
    float area = 0.0f;
    EXPECT_FALSE(BuildShapeTriangleTable(*bad.shared, -1, nullptr, "bad quad", table, area));
    EXPECT_TRUE(table.empty());
    EXPECT_EQ(0.0f, area);
    EXPECT_EQ(1u, log.CountContaining("bad quad"));
}

TEST(ShapeMeshSourceTests, TableIsSortedByAreaAndHonoursTheSubMeshChoice)
{
    const std::vector<Vector3f> vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {4, 0, 0}, {0, 4, 0}};
    CodeMesh mesh(vertices, {{0, 1, 2}, {0, 3, 4}}, {kSubMeshTriangles, kSubMeshTriangles});
    const ColorRGBA32 tints[2] = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 0, 255, 255)};
    dynamic_array<ShapeTriangle> table(kMemTempAlloc);
    float area = 0.0f;
    ASSERT_TRUE(BuildShapeTriangleTable(*mesh.shared, -1, tints, "two", table, area));
    ASSERT_EQ(2u, table.size());
    EXPECT_FLOAT_EQ(8.0f, table[0].area);
    EXPECT_EQ(255, table[0].color.b);
    EXPECT_FLOAT_EQ(0.5f, table[1].area);
    EXPECT_FLOAT_EQ(8.5f, area);
    // The table still holds two entries from the first build and ends with one, so a build
    // replaces what an earlier one left.
    ASSERT_TRUE(BuildShapeTriangleTable(*mesh.shared, 0, tints, "two", table, area));
    ASSERT_EQ(1u, table.size());
    EXPECT_EQ(255, table[0].color.r);
}

TEST(ShapeMeshSourceTests, VertexModeChoosesTheSharedDiagonalTwiceAsOften)
{
    CodeMesh quad(kQuad, {{0, 1, 2, 2, 1, 3}}, {kSubMeshTriangles});
    dynamic_array<ShapeTriangle> table(kMemTempAlloc);
    float area = 0.0f;
    ASSERT_TRUE(BuildShapeTriangleTable(*quad.shared, -1, nullptr, "quad", table, area));
    ShapeMeshSource source;
    source.mesh = quad.shared;
    source.triangles = table.data();
    source.triangleCount = table.size();
    source.totalArea = area;
    Rand random(4242);
    const int draws = 30000;
    int counts[4] = {};
    for (int i = 0; i < draws; ++i)
    {
        Vector3f p, n;
        ColorRGBA32 c;
        SampleMeshVertex(random, source, p, n, c);
        // The corners' coordinates are 0 or 1, so the cast loses nothing and the sum is the
        // corner's number.
        counts[int(p.x) + 2 * int(p.y)]++;
        EXPECT_EQ(255, c.r);
    }
    // Corners 1 and 2 belong to both triangles: p = 1/3 each, 1/6 for the others.
    const double expected[4] = {draws / 6.0, draws / 3.0, draws / 3.0, draws / 6.0};
    for (int k = 0; k < 4; ++k)
    {
        const double p = expected[k] / draws;
        const double sigma = std::sqrt(draws * p * (1.0 - p));
        // Three sigma is about 245 draws for the shared corners and 194 for the others. Another
        // seed could land outside these bounds by chance.
        EXPECT_NEAR(expected[k], counts[k], 3.0 * sigma) << "vertex " << k;
    }
}

TEST(ShapeMeshSourceTests, SurfaceSamplesLieInTheTriangles)
{
    CodeMesh quad(kQuad, {{0, 1, 2, 2, 1, 3}}, {kSubMeshTriangles});
    dynamic_array<ShapeTriangle> table(kMemTempAlloc);
    float area = 0.0f;
    ASSERT_TRUE(BuildShapeTriangleTable(*quad.shared, -1, nullptr, "quad", table, area));
    ShapeMeshSource source;
    source.mesh = quad.shared;
    source.triangles = table.data();
    source.triangleCount = table.size();
    source.totalArea = area;
    Rand random(7);
    for (bool edge : {false, true})
        for (int i = 0; i < 1000; ++i)
        {
            Vector3f p, n;
            ColorRGBA32 c;
            SampleMeshSurface(random, source, edge, p, n, c);
            EXPECT_GE(p.x, -1e-6f);
            EXPECT_LE(p.x, 1.0f + 1e-6f);
            EXPECT_GE(p.y, -1e-6f);
            EXPECT_LE(p.y, 1.0f + 1e-6f);
            EXPECT_EQ(0.0f, p.z);
            if (edge)
            {
                // On an edge of one of the two triangles: a side of the quad or its diagonal.
                const bool onSide = p.x < 1e-5f || p.y < 1e-5f || p.x > 1.0f - 1e-5f || p.y > 1.0f - 1e-5f;
                const bool onDiagonal = std::fabs(p.x + p.y - 1.0f) < 1e-5f;
                EXPECT_TRUE(onSide || onDiagonal) << p.x << ", " << p.y;
            }
        }
}

// Each channel is (c × (t + 1)) >> 8, so a tint of 255 leaves it unchanged: 200 by 127 gives 100,
// 100 by 0 gives 0, and 255 by 128 gives 128.
TEST(ShapeMeshSourceTests, TintMultipliesTheParticleColour)
{
    const ColorRGBA32 tinted = TintParticleColor(ColorRGBA32(255, 200, 100, 255), ColorRGBA32(255, 127, 0, 128));
    EXPECT_EQ(255, tinted.r);
    EXPECT_EQ((200 * 128) >> 8, tinted.g);
    EXPECT_EQ((100 * 1) >> 8, tinted.b);
    EXPECT_EQ((255 * 129) >> 8, tinted.a);
}

// A skinned pose moves each sampled vertex by the weighted sum of its bones:
// one, two or four influences; a record naming a bone it lacks, or covering
// fewer vertices than the mesh, is not used.
TEST(ShapeMeshSourceTests, SkinnedPosesMoveTheSamplesByTheirBones)
{
    CodeMesh quad(kQuad, {{0, 1, 2, 2, 1, 3}}, {kSubMeshTriangles});
    dynamic_array<ShapeTriangle> table(kMemTempAlloc);
    float totalArea = 0.0f;
    ASSERT_TRUE(BuildShapeTriangleTable(*quad.shared, -1, nullptr, "Quad", table, totalArea));
    Matrix4x4f bones[4];
    // The bones only translate, so a blend is the weighted sum of their shifts: half each of bones
    // 0 and 1 gives (5, 5, 0), and a quarter of all four gives (0, 2.5, 2.5), the first and last
    // cancelling.
    const Vector3f shifts[4] = {{10, 0, 0}, {0, 10, 0}, {0, 0, 10}, {-10, 0, 0}};
    for (int b = 0; b < 4; ++b)
        bones[b].SetTranslate(shifts[b]);
    const struct
    {
        int influences;
        std::vector<float> weights;
        std::vector<int32_t> indices;
        Vector3f shift;
    } cases[] = {
        {1, {1.0f}, {1}, {0, 10, 0}},
        {2, {0.5f, 0.5f}, {0, 1}, {5, 5, 0}},
        {4, {0.25f, 0.25f, 0.25f, 0.25f}, {0, 1, 2, 3}, {0, 2.5f, 2.5f}},
    };
    for (const auto& c : cases)
    {
        // The mesh's stored influences for the record's bones per vertex.
        std::vector<BoneInfluence> four(4);
        std::vector<BoneInfluence2> two(4);
        std::vector<int32_t> one(4);
        for (int v = 0; v < 4; ++v)
            for (int k = 0; k < c.influences; ++k)
            {
                four[size_t(v)].weight[k] = c.weights[size_t(k)];
                four[size_t(v)].boneIndex[k] = c.indices[size_t(k)];
                if (k < 2)
                    two[size_t(v)] = {{c.weights[0], c.weights.size() > 1 ? c.weights[1] : 0.0f},
                        {c.indices[0], c.indices.size() > 1 ? c.indices[1] : 0}};
                one[size_t(v)] = c.indices[0];
            }
        CPUSkinningData pose = {};
        pose.bonesPerVertex = c.influences;
        pose.vertexCount = 4;
        // The pointer is untyped, so bonesPerVertex must match the layout behind it: bare bone
        // indices for 1, BoneInfluence2 for 2, BoneInfluence for 4.
        pose.influences = c.influences == 1 ? static_cast<const void*>(one.data())
            : c.influences == 2             ? static_cast<const void*>(two.data())
                                            : static_cast<const void*>(four.data());
        pose.boneMatrices = bones;
        pose.boneCount = 4;
        ASSERT_TRUE(IsCPUSkinningDataUsable(pose, 4));
        ShapeMeshSource source;
        source.mesh = quad.shared;
        source.triangles = table.data();
        source.triangleCount = table.size();
        source.totalArea = totalArea;
        source.skinning = &pose;
        Rand random(5);
        for (int draw = 0; draw < 20; ++draw)
        {
            Vector3f p, n;
            ColorRGBA32 color;
            ASSERT_TRUE(SampleMeshVertex(random, source, p, n, color));
            // Taking the expected shift away must bring the sample back to one of the quad's
            // corners, whichever one was drawn.
            const Vector3f local = p - c.shift;
            const bool onACorner = (std::fabs(local.x) < 1e-5f || std::fabs(local.x - 1.0f) < 1e-5f) &&
                (std::fabs(local.y) < 1e-5f || std::fabs(local.y - 1.0f) < 1e-5f) && std::fabs(local.z) < 1e-5f;
            EXPECT_TRUE(onACorner) << c.influences << ": " << p.x << ", " << p.y << ", " << p.z;
        }
    }

    // Four bones allow indices 0 to 3. Just the last vertex names bone 4, so a check that stopped
    // early would miss it.
    std::vector<BoneInfluence2> influences = {{{0.5f, 0.5f}, {0, 1}}, {{0.5f, 0.5f}, {0, 1}},
        {{0.5f, 0.5f}, {0, 1}}, {{0.5f, 0.5f}, {0, 4}}};
    CPUSkinningData bad = {};
    bad.bonesPerVertex = 2;
    bad.vertexCount = 4;
    bad.influences = influences.data();
    bad.boneMatrices = bones;
    bad.boneCount = 4;
    EXPECT_FALSE(IsCPUSkinningDataUsable(bad, 4));
    // Edits the vector in place, so the pointer in bad stays valid and sees the repaired index.
    influences[3].boneIndex[1] = 3;
    EXPECT_TRUE(IsCPUSkinningDataUsable(bad, 4));
    EXPECT_FALSE(IsCPUSkinningDataUsable(bad, 5));
    // The record layouts cover one, two or four bones per vertex, so a count of three is refused
    // even though the rest of the pose is unchanged.
    bad.bonesPerVertex = 3;
    EXPECT_FALSE(IsCPUSkinningDataUsable(bad, 4));
}
