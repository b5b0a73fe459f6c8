/*
 * Checks the CPU-side geometry work of meshes: turning triangle strips into lists, copying a mesh
 * through a matrix, and reading channels back as floats. The strip tests call the conversion
 * functions on plain index arrays, while the others fill a source mesh through its setters and
 * compare what comes out with hand-computed values. Channel iterators give typed access to the
 * stored vertices, so the format and component count passed to them have to match the channel. No
 * test here creates a graphics device.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Mesh/Mesh.h"
#include "Tests/Runtime/Mesh/MeshTestSupport.h"

TEST(MeshGeometryTests, StripsBecomeTriangleListsKeepingTheirWinding)
{
    struct Case
    {
        std::vector<uint16_t> strip;
        std::vector<uint16_t> list;
    };
    // Each run of three neighbouring indices is a triangle, and every second one has its first two
    // indices swapped to keep the facing: 0, 1, 2, 3 gives (0, 1, 2) and then (2, 1, 3) instead of
    // (1, 2, 3). Runs that repeat an index are dropped, so 0, 1, 1, 2, 3 keeps only its third run,
    // (1, 2, 3). Fewer than three indices give nothing.
    const Case cases[] = {
        {{0, 1, 2, 3}, {0, 1, 2, 2, 1, 3}},
        {{0, 1, 1, 2, 3}, {1, 2, 3}},
        {{0, 1}, {}},
        {{}, {}},
        {{4, 4, 4, 4}, {}},
    };
    for (const Case& c : cases)
    {
        const uint32_t count = uint32_t(c.strip.size());
        // The count is in triangles, hence the division by 3. It must hold before the conversion,
        // which writes into a buffer of exactly that size and is not told its length.
        ASSERT_EQ(c.list.size() / 3, CountStripTriangles(c.strip.data(), count));
        std::vector<uint16_t> list(c.list.size());
        DestripifyIndices(c.strip.data(), count, list.data());
        EXPECT_EQ(c.list, list);
    }
}

TEST(MeshGeometryTests, UploadedStripSubMeshesUseTheSameTriangles)
{
    const uint16_t strip[5] = {0, 1, 1, 2, 3};
    std::vector<uint16_t> direct(3);
    DestripifyIndices(strip, 5, direct.data());
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    indices.assign(strip, strip + 5);
    SubMesh subMesh;
    subMesh.topology = kSubMeshTriangleStrip;
    subMesh.indexCount = 5;
    // The list is added behind the strip in the same buffer, and the strip's own indices stay in
    // front. Five 16-bit indices come first, so the list starts at byte 10, which is element 5.
    AppendSubMeshTriangleLists(&subMesh, 1, indices);
    ASSERT_EQ(3u, subMesh.triangleIndexCount);
    EXPECT_EQ(10u, subMesh.triangleFirstByte);
    EXPECT_EQ(direct, std::vector<uint16_t>(indices.begin() + 5, indices.end()));
}

TEST(MeshGeometryTests, CopyTransformedScalesPositionsAndKeepsUnitNormals)
{
    MeshHandle source;
    const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 2)};
    const Vector3f normals[3] = {Vector3f(0, 0, 1), Vector3f(0.6f, 0.8f, 0), Vector3f(0, 1, 0)};
    const Vector4f tangents[3] = {Vector4f(1, 0, 0, -1), Vector4f(0, 1, 0, 1), Vector4f(0, 0, 1, -1)};
    const ColorRGBA32 colors[3] = {ColorRGBA32(1, 2, 3, 4), ColorRGBA32(5, 6, 7, 8), ColorRGBA32(9, 10, 11, 12)};
    const Vector2f uv[3] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0.5f, 1)};
    source->SetVertices(positions, 3);
    source->SetNormals(normals, 3);
    source->SetTangents(tangents, 3);
    source->SetColors32(colors, 3);
    source->SetUV2D(0, uv, 3);
    const int32_t triangle[3] = {0, 1, 2};
    source->SetTriangles(triangle, 3, 0);
    // The bounds have to be current before the copy, since the copy is compared with them at the
    // end.
    source->RecalculateBounds();

    Matrix4x4f scale;
    scale.SetIdentity();
    scale.Get(0, 0) = scale.Get(1, 1) = scale.Get(2, 2) = 2.0f;
    scale.SetPosition(Vector3f(1, 0, 0));
    MeshHandle copy;
    // The target starts with other contents, so the vertex count and channel mask checked below
    // show that the copy replaces them.
    FillQuad(*copy);
    copy->CopyTransformed(*source, scale);
    ASSERT_EQ(3u, copy->GetVertexCount());
    EXPECT_EQ(source->GetAvailableChannels(), copy->GetAvailableChannels());
    auto p = copy->GetChannelIterator<Vector3f>(kShaderChannelVertex, kChannelFormatFloat, 3);
    EXPECT_EQ(Vector3f(1, 0, 0), p[0]);
    // Scale first, then translation: (0, 1, 2) doubles to (0, 2, 4) and moves by 1 along x.
    EXPECT_EQ(Vector3f(1, 2, 4), p[2]);
    auto n = copy->GetChannelIterator<Vector3f>(kShaderChannelNormal, kChannelFormatFloat, 3);
    auto t = copy->GetChannelIterator<Vector4f>(kShaderChannelTangent, kChannelFormatFloat, 4);
    // Doubling the positions must not lengthen the directions, so normals and tangents are
    // expected back at their source values. The tolerance covers the rounding of normalisation.
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(normals[i].x, n[i].x, 1e-6f);
        EXPECT_NEAR(normals[i].y, n[i].y, 1e-6f);
        EXPECT_NEAR(normals[i].z, n[i].z, 1e-6f);
        EXPECT_NEAR(tangents[i].x, t[i].x, 1e-6f);
        EXPECT_EQ(tangents[i].w, t[i].w) << "w is copied";
    }
    auto c = copy->GetChannelIterator<ColorRGBA32>(kShaderChannelColor, kChannelFormatColor, 4);
    EXPECT_EQ(9, c[2].r);
    auto u = copy->GetChannelIterator<Vector2f>(kShaderChannelTexCoord0, kChannelFormatFloat, 2);
    EXPECT_EQ(0.5f, u[2].x);
    EXPECT_EQ(source->GetIndexBuffer().size(), copy->GetIndexBuffer().size());
    // The source box has its centre at (0.5, 0.5, 1). Transformed, it would be (2, 1, 2), so a
    // caller that needs bounds fitting the copy has to recalculate them.
    EXPECT_EQ(source->GetLocalAABB().m_Center, copy->GetLocalAABB().m_Center) << "bounds are not transformed";
    EXPECT_EQ(source->GetLocalAABB().m_Extent, copy->GetLocalAABB().m_Extent);
}

TEST(MeshGeometryTests, ANormalTransformedToNothingBecomesZero)
{
    MeshHandle source;
    const Vector3f position(1, 1, 1);
    const Vector3f normal(0, 0, 1);
    source->SetVertices(&position, 1);
    source->SetNormals(&normal, 1);
    // A huge scale along z shrinks the inverse transpose's z below 1e-5.
    Matrix4x4f squash;
    squash.SetIdentity();
    squash.Get(2, 2) = 1e7f;
    // With all three axes scaled alike, the normal (0, 0, 1) shrinks to a length of about 1e-7,
    // too short to normalise.
    squash.Get(0, 0) = squash.Get(1, 1) = 1e7f;
    MeshHandle copy;
    copy->CopyTransformed(*source, squash);
    auto n = copy->GetChannelIterator<Vector3f>(kShaderChannelNormal, kChannelFormatFloat, 3);
    // The channel has to survive even though its only normal collapses to zero.
    ASSERT_FALSE(n.IsNull());
    EXPECT_EQ(Vector3f(0, 0, 0), n[0]);
}

TEST(MeshGeometryTests, ExtractionsGiveFloatsWhateverTheStoredFormat)
{
    MeshHandle mesh;
    const Vector3f positions[2] = {Vector3f(1, 2, 3), Vector3f(-1, -2, -3)};
    const ColorRGBA32 colors[2] = {ColorRGBA32(255, 128, 0, 255), ColorRGBA32(0, 0, 0, 0)};
    const float uv[6] = {0.5f, 0.25f, 1.0f, 2.0f, 3.0f, 4.0f};
    mesh->SetVertices(positions, 2);
    mesh->SetColors32(colors, 2);
    // Stores UV set 2 with three components for each of two vertices, which uses up the six
    // floats.
    mesh->SetUVImpl(2, uv, 3, 2);
    Vector3f extracted[2];
    mesh->ExtractVertices(extracted);
    EXPECT_EQ(positions[1], extracted[1]);
    ColorRGBAf floats[2];
    mesh->ExtractColors(floats);
    EXPECT_EQ(1.0f, floats[0].r);
    // Byte colours are divided by 255: 128 / 255 is about 0.50196.
    EXPECT_NEAR(0.50196f, floats[0].g, 1e-5f);
    EXPECT_EQ(0.0f, floats[0].b);
    EXPECT_EQ(1.0f, floats[0].a);
    // None of the expected coordinates is 0, so an element left unwritten would fail the
    // comparison.
    float coordinates[6] = {};
    mesh->ExtractUV(2, coordinates, 3);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(uv[i], coordinates[i]);

    // Float colours convert as floats.
    const ColorRGBAf wide[2] = {ColorRGBAf(1.5f, 0, 0, 1), ColorRGBAf(0, 0.25f, 0, 1)};
    mesh->SetColors(wide, 2);
    // A byte channel cannot hold more than 1, so 1.5 comes back only if neither SetColors nor this
    // format change squeezes the colours through bytes.
    mesh->SetChannelFormat(kShaderChannelColor, kChannelFormatFloat, 4);
    mesh->ExtractColors(floats);
    EXPECT_EQ(1.5f, floats[0].r);
    EXPECT_EQ(0.25f, floats[1].g);
}
