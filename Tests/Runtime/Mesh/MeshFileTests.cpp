// A mesh written by the serialized-file writer loads back through the
// persistent manager with its vertices, indices and bounds.
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Mesh/Mesh.h"
#include "Tests/Runtime/Serialize/SerializeStartup.h"

namespace
{
class MeshFileTests : public PersistentManagerFixture
{
protected:
    // Builds a mesh whose size differs on each axis (2, 3 and 4), so swapped axes would show in
    // the positions and the bounds. The test repeats these values by hand as its expectations, so
    // a change here needs the same change there.
    static void Fill(Mesh& mesh)
    {
        mesh.SetName("Wedge");
        const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(0, 3, 0), Vector3f(0, 0, 4)};
        mesh.SetVertices(positions, 4);
        // After loading, only the green of the first colour, 20, is checked.
        const ColorRGBA32 colors[4] = {ColorRGBA32(10, 20, 30, 40), ColorRGBA32(1, 2, 3, 4), ColorRGBA32(), ColorRGBA32()};
        mesh.SetColors32(colors, 4);
        const int32_t indices[6] = {0, 1, 2, 0, 2, 3};
        mesh.SetTriangles(indices, 6, 0);
    }
};
} // namespace

TEST_F(MeshFileTests, AWrittenMeshLoadsBackWithItsVerticesIndicesAndBounds)
{
    // Uncompressed and at level 2 (16-bit positions over a range of 4, 6-bit colours).
    struct Case
    {
        bool typeTrees;
        uint8_t level;
    };
    for (const Case& c : {Case{true, 0}, Case{false, 0}, Case{true, 2}, Case{false, 2}})
    {
        SCOPED_TRACE(testing::Message() << "type trees " << c.typeTrees << ", level " << int(c.level));
        const bool typeTrees = c.typeTrees;
        // Half a quantisation step: 4 / 65535 / 2 is about 0.0000305, and the factor 1.0001 leaves
        // room for float rounding. The widest axis, z from 0 to 4, sets the tolerance for all
        // three. Level 0 must give the floats back unchanged.
        const float positionError = c.level == 0 ? 0.0f : 4.0f / 65535.0f / 2.0f * 1.0001f;
        const int colorError = c.level == 0 ? 0 : 1;
        Mesh* mesh = static_cast<Mesh*>(CreateObjectForFile("meshes.assets", Mesh::kClassID, 1));
        ASSERT_NE(nullptr, mesh);
        Fill(*mesh);
        mesh->SetMeshCompression(c.level);
        SerializedFileWriterOptions options = TestOptions();
        options.typeTrees = typeTrees;
        // The file id 1 given here is the one the lookup below asks for. From then on the checks
        // use the object that lookup returns, not `mesh`.
        ASSERT_TRUE(WriteAndForget("meshes.assets", {{mesh, 1, 0, -1}}, options));

        Mesh* read = dynamic_cast<Mesh*>(
            DereferenceInstanceID(Manager().GetInstanceIDFromPathAndFileID("meshes.assets", 1)));
        ASSERT_NE(nullptr, read) << typeTrees;
        EXPECT_STREQ("Wedge", read->GetName());
        ASSERT_EQ(4u, read->GetVertexCount());
        StrideIterator<Vector3f> positions =
            read->GetChannelIterator<Vector3f>(kShaderChannelVertex, kChannelFormatFloat, 3);
        EXPECT_EQ(c.level, read->GetMeshCompression());
        const Vector3f expectedPositions[4] = {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(0, 3, 0), Vector3f(0, 0, 4)};
        for (int v = 0; v < 4; ++v)
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR((&expectedPositions[v].x)[k], (&positions[v].x)[k], positionError) << v;
        StrideIterator<ColorRGBA32> colors =
            read->GetChannelIterator<ColorRGBA32>(kShaderChannelColor, kChannelFormatColor, 4);
        // Reading colors[0] needs the channel, so a mesh without colours ends the test here.
        ASSERT_FALSE(colors.IsNull());
        EXPECT_NEAR(20, colors[0].g, colorError);
        const uint16_t expected[6] = {0, 1, 2, 0, 2, 3};
        // Six 16-bit indices take 12 bytes. The size is settled first because memcmp reads that
        // many.
        ASSERT_EQ(12u, read->GetIndexBuffer().size());
        EXPECT_EQ(0, std::memcmp(expected, read->GetIndexBuffer().data(), 12));
        // The box runs from the origin to (2, 3, 4), so its centre and its half size are the same
        // vector.
        EXPECT_EQ(Vector3f(1, 1.5f, 2), read->GetLocalAABB().m_Center);
        EXPECT_EQ(Vector3f(1, 1.5f, 2), read->GetLocalAABB().m_Extent);
        EXPECT_EQ(0u, read->GetSubMeshFull(0).firstVertex);
        EXPECT_EQ(4u, read->GetSubMeshFull(0).vertexCount);
        // Awake after load uploaded and gave it a handle.
        EXPECT_NE(0u, read->GetMeshHandle());
        // Every case uses the same path and file id, so the loaded object is deleted and the
        // manager rebuilt before the next pass. A failed ASSERT returns from the test and skips
        // these steps.
        DeleteObject(read);
        CleanupPersistentManager();
        RegisterTypeTreeConversions();
        CreateAsyncReadManager();
        CreatePersistentManager();
    }
}
