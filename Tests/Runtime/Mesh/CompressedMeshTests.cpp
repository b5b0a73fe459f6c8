/*
 * Checks the round trip of a mesh through its bit-packed form, and the refusal of damaged records.
 * Most tests build a small mesh, compress it at one of the levels 1 to 3, decompress into a second
 * mesh and compare the two within the error that the bit sizes allow. Others write or damage the
 * packed vectors directly, to reach layouts and faults that Compress would not produce from the
 * meshes here. Where a record is refused, an image of the target taken beforehand shows that
 * decoding checks the record before it changes the mesh.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "Runtime/Mesh/CompressedMesh.h"
#include "Runtime/Mesh/Mesh.h"
#include "Tests/Runtime/Mesh/MeshTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Four vertices a side give 16 vertices and 3 x 3 cells, so 18 triangles with 54 indices.
constexpr int kGridSide = 4;
constexpr uint32_t kGridVertices = kGridSide * kGridSide;

// A 4 x 4 grid over [0, 3] x [0, 1.5] with every channel the compression
// stores: normals leaning both ways, tangents with both w signs, two UV sets
// (the second over 0-4), colours and four-bone weights.
void FillGrid(Mesh& mesh, bool colorsAboveOne = false)
{
    std::vector<Vector3f> positions, normals;
    std::vector<Vector4f> tangents;
    std::vector<Vector2f> uv0, uv1;
    std::vector<ColorRGBAf> colors;
    std::vector<BoneInfluence> skin;
    for (int y = 0; y < kGridSide; ++y)
        for (int x = 0; x < kGridSide; ++x)
        {
            // The low bits of the vertex number pick the signs below: bit 0 the normal's z, bit 1
            // the tangent's z, bit 2 the tangent's w. The three therefore vary independently over
            // the grid.
            const int i = y * kGridSide + x;
            positions.push_back(Vector3f(float(x), float(y) * 0.5f, float(x * y) * 0.1f));
            // Subtracting 1.5 keeps x and y off zero and gives both signs. Vertex 5, for example,
            // gets (-0.5, -0.5, 2) before it is normalised.
            const Vector3f n = Normalize(Vector3f(float(x) - 1.5f, float(y) - 1.5f, (i & 1) ? 2.0f : -2.0f));
            normals.push_back(n);
            const Vector3f t = Normalize(Vector3f(1.0f, 0.2f * float(y), (i & 2) ? 0.5f : -0.5f));
            tangents.push_back(Vector4f(t.x, t.y, t.z, (i & 4) ? 1.0f : -1.0f));
            uv0.push_back(Vector2f(float(x) / 3.0f, float(y) / 3.0f));
            uv1.push_back(Vector2f(float(x) * 4.0f / 3.0f, float(y) * 4.0f / 3.0f));
            // One value above 1, in the blue of vertex 5, is enough to change how the colours of
            // the whole mesh come back.
            colors.push_back(ColorRGBAf(float(x) / 3.0f, float(y) / 3.0f, colorsAboveOne && i == 5 ? 1.5f : 0.5f, 1.0f));
            // The weights fall in size and sum to 1. The first bone changes from vertex to vertex,
            // so indices read from the wrong place would show.
            skin.push_back(BoneInfluence{{0.4f, 0.3f, 0.2f, 0.1f}, {i % 3, 1, 2, 3}});
        }
    mesh.SetVertices(positions.data(), kGridVertices);
    mesh.SetNormals(normals.data(), kGridVertices);
    mesh.SetTangents(tangents.data(), kGridVertices);
    mesh.SetUV2D(0, uv0.data(), kGridVertices);
    mesh.SetUV2D(1, uv1.data(), kGridVertices);
    mesh.SetColors(colors.data(), kGridVertices);
    mesh.SetSkin(skin.data(), kGridVertices);
    std::vector<int32_t> triangles;
    for (int y = 0; y + 1 < kGridSide; ++y)
        for (int x = 0; x + 1 < kGridSide; ++x)
        {
            const int i = y * kGridSide + x;
            // Two triangles share the cell's diagonal: cell 0 gives 0, 1, 5 and 0, 5, 4.
            for (int corner : {i, i + 1, i + kGridSide + 1, i, i + kGridSide + 1, i + kGridSide})
                triangles.push_back(corner);
        }
    mesh.SetTriangles(triangles.data(), uint32_t(triangles.size()), 0);
}

template<class T>
std::vector<T> Channel(const Mesh& mesh, int channel, uint8_t format, uint8_t dimension)
{
    StrideIterator<T> it = mesh.GetChannelIterator<T>(channel, format, dimension);
    std::vector<T> values;
    // A null iterator leaves the vector empty, so the size checks in the tests also catch a
    // channel that is absent or has another format.
    for (uint32_t i = 0; !it.IsNull() && i < mesh.GetVertexCount(); ++i)
        values.push_back(it[i]);
    return values;
}

// The largest error of a value quantised over `range` with `bits` bits.
float HalfStep(float range, int bits)
{
    // n bits give 2^n - 1 steps, and rounding to the nearest is off by half a step at most: range
    // 3 at 10 bits gives 3 / 1023 / 2, about 0.00147. The factor and the added 1e-7 leave room for
    // float rounding. The bit count must stay below 32 for the shift.
    return range / float((1u << bits) - 1) / 2.0f * 1.0001f + 1e-7f;
}

// A mesh's vertex bytes and indices, to show that a refused record left it alone.
struct MeshImage
{
    std::vector<uint8_t> vertices, indices;
    uint32_t vertexCount;
    size_t skinSize;
    // The bytes are copied, not pointed to, so the image stays as it was when the mesh changes. Of
    // the skin, its size alone is kept.
    explicit MeshImage(const Mesh& mesh)
        : vertices(mesh.GetVertexData().GetDataPtr(), mesh.GetVertexData().GetDataPtr() + mesh.GetVertexData().GetDataSize()),
          indices(mesh.GetIndexBuffer().begin(), mesh.GetIndexBuffer().end()), vertexCount(mesh.GetVertexCount()),
          skinSize(mesh.GetSkin().size())
    {
    }
    bool operator==(const MeshImage& other) const
    {
        return vertices == other.vertices && indices == other.indices && vertexCount == other.vertexCount &&
               skinSize == other.skinSize;
    }
};
}

TEST(CompressedMeshTests, EveryLevelRestoresTheGridWithinItsSteps)
{
    // Each level gets a fresh source and target, and the tolerances follow the level's own bit
    // sizes.
    for (int level = 1; level <= 3; ++level)
    {
        SCOPED_TRACE(level);
        const MeshCompressionSettings settings = GetMeshCompressionSettings(level);
        MeshHandle source;
        FillGrid(*source);
        CompressedMesh compressed;
        compressed.Compress(*source, settings);
        EXPECT_TRUE(compressed.IsValid());
        EXPECT_EQ(settings.positionBits, compressed.m_Vertices.m_BitSize);
        // UV sets over 0-1 and 0-4 pack together over 0-4: two more bits.
        EXPECT_EQ(settings.uvBits + 2, compressed.m_UV.m_BitSize);
        // Each UV set has four bits of its own, set 0 the lowest. Both sets hold 5 here, so the
        // whole value is 0x55.
        EXPECT_EQ((4u | 1u) | ((4u | 1u) << 4), compressed.m_UVInfo);

        MeshHandle read;
        LogCapture log;
        ASSERT_TRUE(compressed.Decompress(*read));
        // A record that decodes well must not log anything.
        EXPECT_EQ(0u, log.Count());
        ASSERT_EQ(kGridVertices, read->GetVertexCount());
        EXPECT_EQ(source->GetIndexBuffer().size(), read->GetIndexBuffer().size());
        // Indices are stored without loss, so they must match byte for byte. The buffer's size is
        // in bytes.
        EXPECT_EQ(0, std::memcmp(source->GetIndexBuffer().data(), read->GetIndexBuffer().data(),
                         source->GetIndexBuffer().size()));

        const auto p0 = Channel<Vector3f>(*source, kShaderChannelVertex, kChannelFormatFloat, 3);
        const auto p1 = Channel<Vector3f>(*read, kShaderChannelVertex, kChannelFormatFloat, 3);
        // One range serves all three axes. The widest, x from 0 to 3, sets the step, so y and z
        // are held to the same error although they span less.
        const float positionError = HalfStep(compressed.m_Vertices.m_Range, settings.positionBits);
        const auto n0 = Channel<Vector3f>(*source, kShaderChannelNormal, kChannelFormatFloat, 3);
        const auto n1 = Channel<Vector3f>(*read, kShaderChannelNormal, kChannelFormatFloat, 3);
        const auto t0 = Channel<Vector4f>(*source, kShaderChannelTangent, kChannelFormatFloat, 4);
        const auto t1 = Channel<Vector4f>(*read, kShaderChannelTangent, kChannelFormatFloat, 4);
        // The second set, over 0-4, is compared; it spans the full range the two sets share.
        const auto uv0 = Channel<Vector2f>(*source, kShaderChannelTexCoord1, kChannelFormatFloat, 2);
        const auto uv1 = Channel<Vector2f>(*read, kShaderChannelTexCoord1, kChannelFormatFloat, 2);
        const auto c1 = Channel<ColorRGBA32>(*read, kShaderChannelColor, kChannelFormatColor, 4);
        ASSERT_EQ(kGridVertices, p1.size());
        ASSERT_EQ(kGridVertices, n1.size());
        ASSERT_EQ(kGridVertices, t1.size());
        ASSERT_EQ(kGridVertices, uv1.size());
        ASSERT_EQ(kGridVertices, c1.size()) << "colours within 0-1 come back packed";
        const float uvError = HalfStep(compressed.m_UV.m_Range, compressed.m_UV.m_BitSize);
        for (uint32_t i = 0; i < kGridVertices; ++i)
        {
            // x, y and z are read as three floats in a row.
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR((&p0[i].x)[k], (&p1[i].x)[k], positionError) << i;
            // x and y are stored and z is worked out from them, so the length comes back as 1. The
            // sign of z cannot be worked out and is stored apart, which the next check covers.
            EXPECT_NEAR(1.0f, Magnitude(n1[i]), 1e-5f);
            EXPECT_EQ(n0[i].z > 0.0f, n1[i].z > 0.0f);
            // The tolerance is a whole step over -1 to 1, twice the rounding error: 2 / 255 at 8
            // bits, 2 / 63 at 6 bits.
            EXPECT_NEAR(n0[i].x, n1[i].x, 2.0f / float((1 << settings.normalBits) - 1));
            EXPECT_EQ(t0[i].z > 0.0f, t1[i].z > 0.0f);
            // w is 1 or -1 and stored as a sign, so it is compared exactly.
            EXPECT_EQ(t0[i].w, t1[i].w);
            EXPECT_NEAR(uv0[i].x, uv1[i].x, uvError);
            EXPECT_NEAR(uv0[i].y, uv1[i].y, uvError);
        }
        const std::vector<BoneInfluence>& skin = {read->GetSkin().begin(), read->GetSkin().end()};
        ASSERT_EQ(kGridVertices, skin.size());
        // Three weights are stored, 0.4, 0.3 and 0.2 of 31, as 12, 9 and 6. The fourth is what is
        // left, 31 - 27 = 4, and not 0.1 × 31 = 3.1 rounded.
        const float weights[4] = {12 / 31.0f, 9 / 31.0f, 6 / 31.0f, 4 / 31.0f};
        for (uint32_t i = 0; i < kGridVertices; ++i)
            for (int k = 0; k < 4; ++k)
            {
                EXPECT_FLOAT_EQ(weights[k], skin[i].weight[k]);
                EXPECT_EQ(source->GetSkin()[i].boneIndex[k], skin[i].boneIndex[k]);
            }
    }
}

// Packed 8-bit colours cannot hold a value above 1, so a single one makes the whole channel
// floating point.
TEST(CompressedMeshTests, AColourAboveOneBringsEveryColourBackAsFloats)
{
    MeshHandle source;
    FillGrid(*source, true);
    CompressedMesh compressed;
    compressed.Compress(*source, GetMeshCompressionSettings(1));
    MeshHandle read;
    ASSERT_TRUE(compressed.Decompress(*read));
    const auto colors = Channel<ColorRGBAf>(*read, kShaderChannelColor, kChannelFormatFloat, 4);
    ASSERT_EQ(kGridVertices, colors.size());
    // All colour values share one range, 0 to 1.5, so blue at vertex 0 has the same step as the
    // bright one: 1.5 / 255, with an error of up to about 0.003.
    EXPECT_NEAR(1.5f, colors[5].b, HalfStep(1.5f, 8));
    EXPECT_NEAR(0.5f, colors[0].b, HalfStep(1.5f, 8));
}

// A vertex's weights are stored until they reach 31, three at most. Whole numbers that sum to 31
// let the reader find where the next vertex starts without a stored count.
TEST(CompressedMeshTests, WeightsPackAsFractionsOfThirtyOne)
{
    struct Case
    {
        BoneInfluence influence;
        std::vector<uint32_t> weights;
        size_t indices;
        float decoded[4];
    };
    // A full weight takes one item and one index. Two halves are 15.5 each, split as 15 and 16 so
    // that the sum still reaches 31. Four bones take three weights but four indices, since the
    // last weight is implied and its bone is not.
    const Case cases[] = {
        {{{1, 0, 0, 0}, {4, 0, 0, 0}}, {31}, 1, {1, 0, 0, 0}},
        {{{0.5f, 0.5f, 0, 0}, {4, 5, 0, 0}}, {15, 16}, 2, {15 / 31.0f, 16 / 31.0f, 0, 0}},
        {{{0.4f, 0.3f, 0.2f, 0.1f}, {4, 5, 6, 7}}, {12, 9, 6}, 4, {12 / 31.0f, 9 / 31.0f, 6 / 31.0f, 4 / 31.0f}},
    };
    for (const Case& c : cases)
    {
        MeshHandle source;
        const Vector3f position(1, 2, 3);
        source->SetVertices(&position, 1);
        source->SetSkin(&c.influence, 1);
        CompressedMesh compressed;
        compressed.Compress(*source, GetMeshCompressionSettings(2));
        // The number of stored weights varies with the influences, so the vector is sized from the
        // record.
        std::vector<uint32_t> weights(compressed.m_Weights.m_NumItems);
        ASSERT_TRUE(compressed.m_Weights.UnpackUInts(weights.data()));
        EXPECT_EQ(c.weights, weights);
        EXPECT_EQ(c.indices, compressed.m_BoneIndices.m_NumItems);
        MeshHandle read;
        ASSERT_TRUE(compressed.Decompress(*read));
        ASSERT_EQ(1u, read->GetSkin().size());
        for (int k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ(c.decoded[k], read->GetSkin()[0].weight[k]) << k;
        // Bones beyond the stored ones have no weight, so their indices are not compared.
        for (size_t k = 0; k < c.indices; ++k)
            EXPECT_EQ(c.influence.boneIndex[k], read->GetSkin()[0].boneIndex[k]);
    }
}

TEST(CompressedMeshTests, NormalsKeepTheirSignAndLeaningOnesBecomeFlat)
{
    MeshHandle source;
    const Vector3f positions[2] = {Vector3f(0, 0, 0), Vector3f(1, 1, 1)};
    // The first normal has x and y of zero and so depends wholly on the stored sign; the second
    // has no z.
    const Vector3f normals[2] = {Vector3f(0, 0, -1), Vector3f(0.8f, 0.6f, 0)};
    source->SetVertices(positions, 2);
    source->SetNormals(normals, 2);
    CompressedMesh compressed;
    compressed.Compress(*source, GetMeshCompressionSettings(1));
    // x and y that quantise beyond the unit circle: (0.9, 0.9).
    const float leaning[4] = {0.0f, 0.0f, 0.9f, 0.9f};
    // This replaces the x and y pairs alone; the signs stored by Compress stay. 0.81 + 0.81 = 1.62
    // leaves 1 - 1.62 = -0.62 for z squared, which has no square root.
    compressed.m_Normals.PackFloats(leaning, 4, 16, 1, 8, false);
    MeshHandle read;
    ASSERT_TRUE(compressed.Decompress(*read));
    const auto restored = Channel<Vector3f>(*read, kShaderChannelNormal, kChannelFormatFloat, 3);
    ASSERT_EQ(2u, restored.size());
    EXPECT_EQ(Vector3f(0, 0, -1), restored[0]);
    // z is taken as 0 and the vector is scaled back to length 1, so x and y both come to about
    // 0.707.
    EXPECT_EQ(0.0f, restored[1].z);
    EXPECT_NEAR(1.0f, Magnitude(restored[1]), 1e-6f);
    EXPECT_NEAR(restored[1].x, restored[1].y, 1e-6f);
}

// With no UV info the layout has to be told from the item count alone. Two vertices with 8 UV
// items have four each, hence two sets of two floats.
TEST(CompressedMeshTests, WithoutUVInfoFourItemsPerVertexMakeTwoSets)
{
    CompressedMesh compressed;
    const float positions[6] = {0, 0, 0, 1, 1, 1};
    compressed.m_Vertices.PackFloats(positions, 6, 24, 1, 16, false);
    // The sets lie one after the other, not interleaved by vertex: set 0 is (0, 0.25), (0.5, 0.75)
    // and set 1 is (1, 0.5), (0.25, 0).
    const float uv[8] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 0.5f, 0.25f, 0.0f};
    compressed.m_UV.PackFloats(uv, 8, 32, 1, 16, false);
    MeshHandle read;
    ASSERT_TRUE(compressed.Decompress(*read));
    const auto set0 = Channel<Vector2f>(*read, kShaderChannelTexCoord0, kChannelFormatFloat, 2);
    const auto set1 = Channel<Vector2f>(*read, kShaderChannelTexCoord1, kChannelFormatFloat, 2);
    ASSERT_EQ(2u, set0.size());
    ASSERT_EQ(2u, set1.size());
    // At 16 bits over a range of 1 the error is below 1e-5, so 1e-4 is ample.
    EXPECT_NEAR(0.5f, set0[1].x, 1e-4f);
    EXPECT_NEAR(1.0f, set1[0].x, 1e-4f);
    EXPECT_NEAR(0.0f, set1[1].y, 1e-4f);
}

// Each case damages a well-formed record of the grid in one way. Decoding
// must refuse it with its message and leave the mesh as it was; without the
// checks each would read past a stored vector or write past the skin (an
// AddressSanitizer run of test_mesh shows such an access; any run shows the
// changed mesh).
TEST(CompressedMeshTests, CorruptRecordsAreRefusedAndLeaveTheMeshUnchanged)
{
    struct Case
    {
        const char* name;
        // Changes a copy of the good record in place.
        std::function<void(CompressedMesh&)> damage;
    };
    const Case cases[] = {
        {"vertex count not a multiple of 3", [](CompressedMesh& c) { c.m_Vertices.m_NumItems = 10; }},
        {"short position data", [](CompressedMesh& c) { c.m_Vertices.m_Data.resize(c.m_Vertices.m_Data.size() - 1); }},
        {"short UV data", [](CompressedMesh& c) { c.m_UV.m_Data.resize(c.m_UV.m_Data.size() / 2); }},
        {"short normal data", [](CompressedMesh& c) { c.m_Normals.m_Data.resize(1); }},
        {"short tangent data", [](CompressedMesh& c) { c.m_Tangents.m_Data.clear(); }},
        {"short colour data", [](CompressedMesh& c) { c.m_FloatColors.m_Data.resize(3); }},
        {"short sign data", [](CompressedMesh& c) { c.m_TangentSigns.m_Data.resize(1); }},
        {"short index data", [](CompressedMesh& c) { c.m_Triangles.m_Data.resize(2); }},
        {"short weight data", [](CompressedMesh& c) { c.m_Weights.m_Data.resize(1); }},
        {"bit size above 32", [](CompressedMesh& c) { c.m_Vertices.m_BitSize = 40; }},
        {"fewer UV items than the sets", [](CompressedMesh& c) { c.m_UV.m_NumItems -= 2; }},
        {"more UV items than the sets", [](CompressedMesh& c) { c.m_UV.m_NumItems += 1; }},
        {"UV sets without UV info that fill neither 2v nor 4v",
            [](CompressedMesh& c)
            {
                c.m_UVInfo = 0;
                // 48 items for 16 vertices lie between the 32 of one set and the 64 of two.
                c.m_UV.m_NumItems = 3 * kGridVertices;
            }},
        {"more weight groups than vertices",
            [](CompressedMesh& c)
            {
                // A weight of 31 is a whole group by itself, so 64 of them describe 64 vertices
                // where the mesh has 16.
                std::vector<uint32_t> weights(kGridVertices * 4, 31), indices(kGridVertices * 4, 1);
                c.m_Weights.PackUInts(weights.data(), uint32_t(weights.size()));
                c.m_BoneIndices.PackUInts(indices.data(), uint32_t(indices.size()));
            }},
        {"fewer weight groups than vertices",
            [](CompressedMesh& c)
            {
                // The same one-weight groups, but 15 of them: the last vertex would be left
                // without weights.
                std::vector<uint32_t> weights(kGridVertices - 1, 31), indices(kGridVertices - 1, 1);
                c.m_Weights.PackUInts(weights.data(), uint32_t(weights.size()));
                c.m_BoneIndices.PackUInts(indices.data(), uint32_t(indices.size()));
            }},
        {"bone indices run out",
            [](CompressedMesh& c)
            {
                // The weights stay as they were and ask for four indices per vertex, 64 in all; 63
                // are stored.
                std::vector<uint32_t> indices(c.m_BoneIndices.m_NumItems - 1, 1);
                c.m_BoneIndices.PackUInts(indices.data(), uint32_t(indices.size()));
            }},
        {"the fourth index missing",
            [](CompressedMesh& c)
            {
                // Three weights below 31 ask for a fourth index the record lacks.
                std::vector<uint32_t> weights(kGridVertices * 3, 5), indices(kGridVertices * 3, 1);
                // 5 + 5 + 5 = 15, so each vertex needs four indices, 64 in all, and 48 are stored.
                c.m_Weights.PackUInts(weights.data(), uint32_t(weights.size()));
                c.m_BoneIndices.PackUInts(indices.data(), uint32_t(indices.size()));
            }},
        {"an index at the vertex count",
            [](CompressedMesh& c)
            {
                std::vector<uint16_t> indices(c.m_Triangles.m_NumItems);
                c.m_Triangles.UnpackInts16(indices.data());
                // Vertices run from 0 to 15, so 16 is the first index out of range. The list is
                // unpacked and packed again so that the stream itself stays well formed and just
                // the value is wrong.
                indices[4] = uint16_t(kGridVertices);
                c.m_Triangles.PackInts16(indices.data(), uint32_t(indices.size()));
            }},
    };
    MeshHandle source;
    FillGrid(*source);
    CompressedMesh good;
    good.Compress(*source, GetMeshCompressionSettings(2));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Damage goes to a copy, so the cases do not add up.
        CompressedMesh damaged = good;
        c.damage(damaged);
        MeshHandle target;
        // The target already holds a mesh, so a decode that stopped halfway would leave a visible
        // change.
        FillQuad(*target);
        const MeshImage before(*target);
        LogCapture log;
        EXPECT_FALSE(damaged.Decompress(*target));
        // One message per refusal: decoding stops at the first fault it meets.
        ASSERT_EQ(1u, log.Count());
        EXPECT_TRUE(log.Contains("Corrupt compressed mesh"));
        EXPECT_TRUE(before == MeshImage(*target));
    }
}

TEST(CompressedMeshTests, AVertexCountBeyondSixteenBitIndicesIsRefusedBeforeAnyAllocation)
{
    // 0xFFFFFFFF items of 0 bits: no bytes back the 1.4 billion vertices asked for.
    CompressedMesh huge;
    // 0xFFFFFFFF is 3 × 1431655765, so the count passes as a multiple of 3, and items of 0 bits
    // need no data. The limit on the vertex count is what has to refuse it.
    huge.m_Vertices.m_NumItems = 0xFFFFFFFFu;
    huge.m_Vertices.m_BitSize = 0;
    MeshHandle target;
    FillQuad(*target);
    const MeshImage before(*target);
    LogCapture log;
    EXPECT_FALSE(huge.Decompress(*target));
    EXPECT_TRUE(log.Contains("Corrupt compressed mesh"));
    EXPECT_TRUE(before == MeshImage(*target));

    // The largest count 16-bit indices address is taken.
    CompressedMesh largest;
    // Three floats per vertex put the count exactly on the limit, which is still allowed.
    largest.m_Vertices.m_NumItems = 3u * Mesh::kMaxVertexCount;
    MeshHandle read;
    EXPECT_TRUE(largest.Decompress(*read));
    EXPECT_EQ(Mesh::kMaxVertexCount, read->GetVertexCount());
}

// Levels 1 to 3 have bit sizes of their own, none larger than at the level before. A level outside
// them, such as 0 or 4, gives -1 in all four fields.
TEST(CompressedMeshTests, SettingsRowsPerLevel)
{
    struct Row
    {
        int level, positions, normals, uvs, colors;
    };
    const Row rows[] = {{0, -1, -1, -1, -1}, {1, 20, 8, 16, 8}, {2, 16, 8, 10, 6}, {3, 10, 6, 8, 4}, {4, -1, -1, -1, -1}};
    for (const Row& row : rows)
    {
        const MeshCompressionSettings s = GetMeshCompressionSettings(row.level);
        EXPECT_EQ(row.positions, s.positionBits) << row.level;
        EXPECT_EQ(row.normals, s.normalBits) << row.level;
        EXPECT_EQ(row.uvs, s.uvBits) << row.level;
        EXPECT_EQ(row.colors, s.colorBits) << row.level;
    }
}
