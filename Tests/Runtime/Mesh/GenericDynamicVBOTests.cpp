#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Mesh/GenericDynamicVBO.h"
#include "Tests/Support/RecordingGfxDevice.h"

namespace
{
// The recording device keeps its buffers' bytes and the last DrawBuffers.
class GenericDynamicVBOTest : public testing::Test
{
protected:
    RecordingGfxDevice m_Device{kGfxRendererOpenGLES3x};
    ChannelAssigns m_Channels;
};

TEST_F(GenericDynamicVBOTest, AChunkGoesThroughTheDevicesBuffersAndDrawsWithDrawBuffers)
{
    GenericDynamicVBO vbo(m_Device, 1, 0, 0);
    EXPECT_EQ(GenericDynamicVBO::kDefaultVertexBytes, vbo.GetVertexBufferBytes());
    EXPECT_EQ(GenericDynamicVBO::kDefaultIndexBytes, vbo.GetIndexBufferBytes());
    DynamicVBOChunkHandle chunk;
    ASSERT_TRUE(vbo.GetChunk(12, 3, 3, kPrimitiveTriangles, &chunk));
    EXPECT_FALSE(vbo.GetChunk(12, 3, 3, kPrimitiveTriangles, &chunk)) << "one chunk at a time";
    // A device reset forgets the chunk that was out.
    vbo.Recreate();
    ASSERT_TRUE(vbo.GetChunk(12, 3, 3, kPrimitiveTriangles, &chunk));
    const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const uint16_t indices[3] = {2, 1, 0};
    std::memcpy(chunk.vbPtr, positions, sizeof(positions));
    std::memcpy(chunk.ibPtr, indices, sizeof(indices));
    vbo.ReleaseChunk(chunk, 3, 3);
    EXPECT_EQ(2u, m_Device.GetBufferCount());
    vbo.DrawChunk(chunk, m_Channels, 1, nullptr, nullptr, 0);
    EXPECT_EQ(1u, m_Device.CountOf("DrawBuffers"));
    EXPECT_EQ(3u, m_Device.lastDrawBuffersIndexCount);
    EXPECT_EQ(3u, m_Device.lastDrawBuffersVertexCount);
    EXPECT_EQ(1, vbo.GetChunkDrawCount());
    // The drawn chunk is not drawn again under another handle.
    DynamicVBOChunkHandle other = chunk;
    other.id += 1;
    vbo.DrawChunk(other, m_Channels, 1, nullptr, nullptr, 0);
    EXPECT_EQ(1u, m_Device.CountOf("DrawBuffers"));
}

TEST_F(GenericDynamicVBOTest, QuadsAreDrawnAsTwoTrianglesThroughGeneratedIndices)
{
    GenericDynamicVBO vbo(m_Device, 1, 0, 0);
    DynamicVBOChunkHandle chunk;
    ASSERT_TRUE(vbo.GetChunk(12, 8, 0, kPrimitiveQuads, &chunk));
    EXPECT_EQ(nullptr, chunk.ibPtr);
    vbo.ReleaseChunk(chunk, 8, 0);
    vbo.DrawChunk(chunk, m_Channels, 1, nullptr, nullptr, 0);
    EXPECT_EQ(kPrimitiveTriangles, m_Device.lastDrawBuffersTopology);
    EXPECT_EQ(12u, m_Device.lastDrawBuffersIndexCount);
    const uint16_t expected[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    ASSERT_NE(nullptr, vbo.GetIndexBuffer());
    const uint16_t* data = reinterpret_cast<const uint16_t*>(m_Device.GetBufferData(vbo.GetIndexBuffer()));
    ASSERT_NE(nullptr, data);
    const std::vector<uint16_t> seen(data, data + 12);
    EXPECT_EQ(std::vector<uint16_t>(expected, expected + 12), seen);
}

TEST_F(GenericDynamicVBOTest, ChunksItCannotHoldAreRefused)
{
    GenericDynamicVBO vbo(m_Device, 2, 64, 32);
    DynamicVBOChunkHandle chunk;
    EXPECT_FALSE(vbo.GetChunk(12, 0, 0, kPrimitiveTriangles, &chunk));
    EXPECT_FALSE(vbo.GetChunk(0, 3, 0, kPrimitiveTriangles, &chunk));
    EXPECT_FALSE(vbo.GetChunk(1024, DynamicVBO::kMaxChunkBytes / 1024 + 1, 0, kPrimitiveTriangles, &chunk));
    EXPECT_FALSE(chunk.IsValid());
    // A chunk above the buffers' size grows them.
    ASSERT_TRUE(vbo.GetChunk(16, 16, 0, kPrimitiveTriangles, &chunk));
    vbo.ReleaseChunk(chunk, 16, 0);
    EXPECT_EQ(256u, vbo.GetVertexBufferBytes());
    EXPECT_EQ(2, vbo.GetBufferMode());
}
} // namespace
