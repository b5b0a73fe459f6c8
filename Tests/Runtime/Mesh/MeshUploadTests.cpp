/*
 * Checks how a mesh's vertices, indices and bone weights reach the graphics device. The first test
 * calls the triangle list conversion directly on a plain index array. The others run against a
 * recording device, which keeps buffer contents and a log of calls, so they can compare bytes,
 * sizes and call counts instead of drawn pixels. Most of them fill a small quad, change its
 * layout, flags or skin, then request buffers, since that request is what brings the device copy
 * up to date.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Mesh/Mesh.h"
#include "Tests/Runtime/Mesh/MeshTestSupport.h"

namespace
{
// The recording device current, with its buffers kept in memory.
class MeshUploadTests : public RecordingDeviceTest
{
protected:
    // Reads the buffer back as 16-bit indices. The buffer's size is in bytes, hence the division
    // by two. The index buffer must not be null, so callers check the result of GetMeshBuffers
    // first.
    std::vector<uint16_t> DeviceIndices(const MeshBuffers& buffers) const
    {
        const uint16_t* data = reinterpret_cast<const uint16_t*>(m_Device.GetBufferData(buffers.indexBuffer));
        return std::vector<uint16_t>(data, data + buffers.indexBuffer->size / 2);
    }
};

// Returns the whole array after conversion: the source indices, untouched, followed by whatever
// was appended. The caller's subMesh receives the position and length of the appended list, so
// both results can be checked from one call.
std::vector<uint16_t> Convert(const std::vector<uint16_t>& source, int topology, SubMesh& subMesh)
{
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    indices.assign(source.data(), source.data() + source.size());
    subMesh.topology = topology;
    subMesh.firstByte = 0;
    subMesh.indexCount = uint32_t(source.size());
    AppendSubMeshTriangleLists(&subMesh, 1, indices);
    return std::vector<uint16_t>(indices.begin(), indices.end());
}
} // namespace

TEST(MeshTriangleListTests, StripsAndQuadsBecomeTriangleLists)
{
    SubMesh strip;
    // The strip yields triangles 0,1,2 and 1,2,3. The second is written as 2,1,3 because every
    // other strip triangle has reversed winding and would otherwise face the wrong way.
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 3, 0, 1, 2, 2, 1, 3}), Convert({0, 1, 2, 3}, kSubMeshTriangleStrip, strip));
    // The list starts after the four source indices: 4 * 2 bytes = 8.
    EXPECT_EQ(8u, strip.triangleFirstByte);
    EXPECT_EQ(6u, strip.triangleIndexCount);

    SubMesh degenerate;
    // The first triangle, 0,0,1, repeats an index and is dropped. The second, 0,1,2, still counts
    // as an odd one and comes out as 1,0,2, so a dropped triangle must still advance the winding
    // order.
    EXPECT_EQ((std::vector<uint16_t>{0, 0, 1, 2, 1, 0, 2}), Convert({0, 0, 1, 2}, kSubMeshTriangleStrip, degenerate));
    EXPECT_EQ(3u, degenerate.triangleIndexCount);

    SubMesh quads;
    // Each quad is cut along the diagonal from its first to its third corner, giving 0,1,2 and
    // 0,2,3.
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 3, 0, 1, 2, 0, 2, 3}), Convert({0, 1, 2, 3}, kSubMeshQuads, quads));
    EXPECT_EQ(6u, quads.triangleIndexCount);

    SubMesh shortStrip;
    // Two indices are too few for a triangle, so nothing is appended and the count is zero.
    EXPECT_EQ((std::vector<uint16_t>{0, 1}), Convert({0, 1}, kSubMeshTriangleStrip, shortStrip));
    EXPECT_EQ(0u, shortStrip.triangleIndexCount);

    // A range past the array gives nothing to read.
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    indices.push_back(0);
    SubMesh outside;
    outside.topology = kSubMeshQuads;
    // Eight indices need 16 bytes, while the array holds one index, or 2 bytes.
    outside.indexCount = 8;
    AppendSubMeshTriangleLists(&outside, 1, indices);
    EXPECT_EQ(1u, indices.size());
}

TEST_F(MeshUploadTests, TriangleListsUploadUnchangedAndStripsAsAppendedLists)
{
    MeshHandle mesh;
    mesh->SetName("Quad");
    FillQuad(*mesh);
    MeshBuffers buffers;
    ASSERT_TRUE(mesh->GetMeshBuffers(buffers, kVertex));
    ASSERT_NE(nullptr, buffers.indexBuffer);
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 0, 2, 3}), DeviceIndices(buffers));
    // Six 16-bit indices make 12 bytes: a plain triangle list is uploaded without an appended
    // copy.
    EXPECT_EQ(1u, m_Device.CountOf("UpdateBuffer(12,1)"));
    EXPECT_EQ(1u, m_Device.CountOf("ReleaseSharedMeshData"));
    EXPECT_EQ("Quad", m_Device.lastBufferName);
    // A successful upload clears both change flags.
    EXPECT_EQ(0, mesh->GetMeshFlags() & (Mesh::kVertexDataChanged | Mesh::kIndexDataChanged));
    EXPECT_EQ(1u, buffers.vertexStreamCount);
    EXPECT_EQ(12u, buffers.vertexStreams[0].stride);
    ASSERT_NE(nullptr, buffers.vertexDeclaration);

    const int32_t strip[4] = {0, 1, 2, 3};
    ASSERT_TRUE(mesh->SetIndicesChecked(strip, 4, 0, kSubMeshTriangleStrip, 0));
    ASSERT_TRUE(mesh->GetMeshBuffers(buffers, kVertex));
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 3, 0, 1, 2, 2, 1, 3}), DeviceIndices(buffers));
    // Four strip indices plus six list indices, at 2 bytes each, make 20 bytes.
    EXPECT_EQ(1u, m_Device.CountOf("UpdateBuffer(20,0)"));
    DrawBuffersRange range;
    // With true the range describes the appended list, which begins 8 bytes in; with false it
    // describes the original strip of four indices. Both live in the same index buffer.
    mesh->GetSubMesh(range, 0, true);
    EXPECT_EQ(kPrimitiveTriangles, range.topology);
    EXPECT_EQ(8u, range.firstIndexByte);
    EXPECT_EQ(6u, range.indexCount);
    mesh->GetSubMesh(range, 0, false);
    EXPECT_EQ(kPrimitiveTriangleStrip, range.topology);
    EXPECT_EQ(4u, range.indexCount);
}

TEST_F(MeshUploadTests, UploadsEachStreamFromItsOffsetAndDeletesEmptyOnes)
{
    MeshHandle mesh;
    FillQuad(*mesh);
    const ColorRGBA32 colors[4] = {ColorRGBA32(1, 2, 3, 4), ColorRGBA32(5, 6, 7, 8), ColorRGBA32(9, 10, 11, 12),
        ColorRGBA32(13, 14, 15, 16)};
    mesh->SetColors32(colors, 4);
    // Two streams: positions, then colours from the second stream's offset.
    mesh->ResizeVerticesWithFormats(4, kVertex | kColor, 0, VertexChannelFormats::Default);
    // The layout is changed behind the mesh's back through the const_cast, so the mesh cannot
    // notice it. SetChannelsDirty has to follow, or the next request could return buffers made for
    // the old layout.
    VertexData& data = const_cast<VertexData&>(mesh->GetVertexData());
    data.Resize(4, 0, 0, VertexStreamsLayout{{kVertex, kColor, 0, 0}}, VertexChannelFormats::Default);
    mesh->SetChannelsDirty(kVertex | kColor, false);
    MeshBuffers buffers;
    ASSERT_TRUE(mesh->GetMeshBuffers(buffers, kVertex | kColor));
    ASSERT_EQ(2u, buffers.vertexStreamCount);
    EXPECT_EQ(4u, buffers.vertexStreams[1].stride);
    const uint8_t* uploaded = m_Device.GetBufferData(buffers.vertexStreams[1].buffer);
    // The colours lie after the positions in the block, so this fails if the second stream is
    // uploaded from the start of the block instead of its own offset.
    EXPECT_EQ(0, std::memcmp(colors, uploaded, sizeof(colors)));
    EXPECT_EQ(kColor, buffers.vertexDeclaration->layout.GetChannelMask() & kColor);

    // Back to one stream: the second buffer goes.
    data.Resize(4, 0, 0, VertexStreamsLayout::SingleStream, VertexChannelFormats::Default);
    mesh->SetChannelsDirty(kVertex, false);
    ASSERT_TRUE(mesh->GetMeshBuffers(buffers, kVertex | kColor));
    EXPECT_EQ(1u, buffers.vertexStreamCount);
}

TEST_F(MeshUploadTests, MissingChannelsGetTheDeviceDefaultStreams)
{
    MeshHandle mesh;
    FillQuad(*mesh);
    MeshBuffers buffers;
    ASSERT_TRUE(mesh->GetMeshBuffers(buffers, kVertex | kNormal | kColor));
    // Stream 0 is the mesh's own positions; streams 1 and 2 stand in for the normals and colours
    // the quad lacks.
    ASSERT_EQ(3u, buffers.vertexStreamCount);
    EXPECT_EQ(m_Device.GetDefaultVertexBuffer(1, 4).buffer, buffers.vertexStreams[1].buffer);
    EXPECT_EQ(m_Device.GetDefaultVertexBuffer(0, 4).buffer, buffers.vertexStreams[2].buffer);
    const VertexChannelsLayout& layout = buffers.vertexDeclaration->layout;
    // The declaration has to name the same stream numbers as the buffer array, or the shader would
    // read normals from the colour defaults.
    EXPECT_EQ(1, layout.channels[kShaderChannelNormal].stream);
    EXPECT_EQ(2, layout.channels[kShaderChannelColor].stream);
}

TEST_F(MeshUploadTests, AnUnreadableMeshLosesItsCPUDataButStillDraws)
{
    MeshHandle mesh;
    FillQuad(*mesh);
    mesh->SetIsReadable(false);
    // The upload has to happen in here, before the CPU copy is dropped, because the later
    // GetMeshBuffers call has no data left to upload from.
    mesh->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(nullptr, mesh->GetVertexData().GetDataPtr());
    EXPECT_TRUE(mesh->GetIndexBuffer().empty());
    // Zero capacity shows that the memory was given back, not just that the array was emptied.
    EXPECT_EQ(0u, mesh->GetIndexBuffer().capacity());
    EXPECT_EQ(4u, mesh->GetVertexCount());
    EXPECT_EQ(6u, mesh->GetSubMeshFull(0).indexCount);
    MeshBuffers buffers;
    ASSERT_TRUE(mesh->GetMeshBuffers(buffers, kVertex));
    EXPECT_NE(nullptr, buffers.indexBuffer);
    EXPECT_EQ(1u, buffers.vertexStreamCount);
    // Four vertices of 12 bytes each.
    EXPECT_EQ(48u, buffers.vertexStreams[0].buffer->size);
    // Changed through engine code, it is not uploaded again from no data.
    mesh->SetChannelsDirty(kVertex, true);
    ASSERT_TRUE(mesh->GetMeshBuffers(buffers, kVertex));
    EXPECT_EQ(48u, buffers.vertexStreams[0].buffer->size);
}

TEST_F(MeshUploadTests, AnUnreadableMeshWithBoneWeightsKeepsItsData)
{
    MeshHandle mesh;
    FillQuad(*mesh);
    // The extra reference is dropped at once, and the pointer stays usable because the mesh still
    // holds its own.
    SharedMeshData* shared = mesh->AcquireSharedMeshData();
    shared->Release(kMemVertexData);
    // Bone weights make the mesh keep everything.
    const_cast<dynamic_array<BoneInfluence>&>(shared->m_Skin).resize_initialized(4, BoneInfluence{});
    mesh->SetIsReadable(false);
    mesh->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_NE(nullptr, mesh->GetVertexData().GetDataPtr());
    EXPECT_FALSE(mesh->GetIndexBuffer().empty());
}

TEST_F(MeshUploadTests, BoneInfluencesGoToTheDeviceInThreeStrides)
{
    MeshHandle mesh;
    EXPECT_EQ(nullptr, mesh->GetBoneInfluenceBuffer(4));
    FillQuad(*mesh);
    EXPECT_EQ(nullptr, mesh->GetBoneInfluenceBuffer(4)) << "no skin";
    std::vector<BoneInfluence> skin(4, BoneInfluence{{0.75f, 0.25f, 0, 0}, {1, 2, 0, 0}});
    mesh->SetSkin(skin.data(), 4);
    struct Row
    {
        int bones;
        size_t bytes;
    };
    // Four vertices at 32, 16 and 4 bytes each, for four, two and one bones: 128, 64 and 16 bytes.
    for (const Row& row : {Row{4, 4 * 32}, Row{2, 4 * 16}, Row{1, 4 * 4}})
    {
        VertexBuffer* buffer = mesh->GetBoneInfluenceBuffer(row.bones);
        ASSERT_NE(nullptr, buffer) << row.bones;
        EXPECT_EQ(row.bytes, buffer->size) << row.bones;
        EXPECT_EQ(buffer, mesh->GetBoneInfluenceBuffer(row.bones)) << "made once";
    }
    // Three bones per vertex has no buffer layout, so the request gives null even though the mesh
    // has a skin.
    EXPECT_EQ(nullptr, mesh->GetBoneInfluenceBuffer(3));
    // Clearing the cached data drops them; the next request makes them again.
    mesh->ClearCachedData();
    EXPECT_NE(nullptr, mesh->GetBoneInfluenceBuffer(2));
}

TEST_F(MeshUploadTests, TheDeviceGetsAndDropsOneReferencePerUpload)
{
    MeshHandle mesh;
    FillQuad(*mesh);
    // Holding this reference keeps the data shared while the upload runs, which is what makes the
    // mesh move to a copy.
    SharedMeshData* before = mesh->AcquireSharedMeshData();
    MeshBuffers buffers;
    mesh->GetMeshBuffers(buffers, kVertex);
    // The upload unshared and handed its reference back: only the mesh holds the copy.
    SharedMeshData* after = mesh->AcquireSharedMeshData();
    // One reference belongs to the mesh and one to the Acquire call just above. A reference kept
    // by the upload would make it three.
    EXPECT_EQ(2, after->GetRefCount());
    after->Release(kMemVertexData);
    before->Release(kMemVertexData);
}

TEST_F(MeshUploadTests, EmptyMeshesGiveNoBuffers)
{
    MeshHandle mesh;
    MeshBuffers buffers;
    EXPECT_FALSE(mesh->GetMeshBuffers(buffers, kVertex));
    EXPECT_EQ(nullptr, buffers.indexBuffer);
    EXPECT_EQ(0u, buffers.vertexStreamCount);
    EXPECT_EQ(nullptr, buffers.vertexDeclaration);
}

TEST_F(MeshUploadTests, ACountedMeshWithoutChannelsGivesNoBuffers)
{
    MeshHandle mesh;
    // A stored count with no channels needs no block: nothing may be drawn for it,
    // nor default streams made for its count.
    mesh->ResizeVertices(1000000, 0);
    EXPECT_EQ(1000000u, mesh->GetVertexCount());
    MeshBuffers buffers;
    EXPECT_FALSE(mesh->GetMeshBuffers(buffers, kVertex | kNormal | kColor));
    // Both kinds of default stream are checked, as normals use kind 1 and colours kind 0. The
    // request must therefore give up before it fills in missing channels.
    EXPECT_EQ(0, m_Device.GetDefaultVertexBufferCount(0));
    EXPECT_EQ(0, m_Device.GetDefaultVertexBufferCount(1));
}

TEST_F(MeshUploadTests, DeviceFormatFixesFollowTheCaps)
{
    MeshHandle mesh;
    FillQuad(*mesh);
    VertexChannelFormats formats = VertexChannelFormats::Default;
    formats.channels[kShaderChannelNormal] = {kChannelFormatByte, 4};
    mesh->ResizeVerticesWithFormats(4, kVertex | kNormal, kNormal, formats);
    GetGraphicsCaps().hasSignedByteVertices = false;
    // Without signed byte support, the four-byte normal is turned into three floats, so its fourth
    // component goes.
    mesh->FixChannelFormatsForDevice();
    EXPECT_EQ(kChannelFormatFloat, mesh->GetVertexData().GetChannel(kShaderChannelNormal).format);
    EXPECT_EQ(3, mesh->GetVertexData().GetChannel(kShaderChannelNormal).dimension);

    // Packed colours: only the order flag follows the device.
    const ColorRGBA32 colors[4] = {};
    mesh->SetColors32(colors, 4);
    GetGraphicsCaps().swappedVertexColorOrder = true;
    mesh->ApplyDeviceColorOrder(true);
    EXPECT_TRUE(mesh->GetMeshFlags() & Mesh::kColorsInDeviceOrder);
    mesh->RestoreStoredColorOrder(true);
    EXPECT_FALSE(mesh->GetMeshFlags() & Mesh::kColorsInDeviceOrder);
    // The caps are changed in place, so the flag is put back by hand. A failed EXPECT does not
    // leave the test, so this line is still reached.
    GetGraphicsCaps().swappedVertexColorOrder = false;
}
