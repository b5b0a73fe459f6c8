/*
 * Checks where a dynamic vertex buffer places its chunks and what it passes on when they are
 * drawn. A chunk goes through GetChunk, which reserves space and gives pointers to write to, then
 * ReleaseChunk, which fixes how much was used and moves the write positions, then DrawChunk, which
 * looks up the chunk's record by its handle. NewFrame rewinds the positions and makes older
 * handles stale. The tests follow the write offsets, the buffers' sizes and the ranges that reach
 * the recording device.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/Mesh/GenericDynamicVBO.h"
#include "Tests/Support/RecordingGfxDevice.h"

namespace
{
// The recording device keeps its buffers' bytes and the last DrawBuffers.
// Each test starts a frame of its own.
class GenericDynamicVBOTest : public testing::Test
{
protected:
    // The frame counter is static and so shared by all these buffers. AdvanceFrame returns the
    // value that NewFrame takes.
    void SetUp() override { DynamicVBO::AdvanceFrame(); }

    // A chunk of `vertices` vertices of `stride` bytes, each byte its vertex
    // number, released with what was asked for.
    DynamicVBOChunkHandle WriteChunk(GenericDynamicVBO& vbo, uint32_t stride, uint32_t vertices, uint32_t indices = 0)
    {
        DynamicVBOChunkHandle chunk;
        EXPECT_TRUE(vbo.GetChunk(stride, vertices, indices, kPrimitiveTriangles, &chunk));
        // Numbers start at 1, so written bytes differ from zeroed ones.
        for (uint32_t v = 0; v < vertices && chunk.vbPtr != nullptr; ++v)
            std::memset(static_cast<uint8_t*>(chunk.vbPtr) + v * stride, int(v + 1), stride);
        // Indices start on a multiple of the vertex stride, which for an odd
        // stride is an odd byte: copied, not stored as 16-bit words.
        for (uint32_t i = 0; i < indices && chunk.ibPtr != nullptr; ++i)
        {
            // The index wraps round to stay within the chunk's vertices. With no vertices the
            // divisor is 1, which avoids a division by zero.
            const uint16_t index = uint16_t(i % (vertices != 0 ? vertices : 1));
            std::memcpy(static_cast<uint8_t*>(chunk.ibPtr) + i * sizeof(index), &index, sizeof(index));
        }
        // The next chunk's place follows from the counts given here, so the release must come
        // before the next GetChunk.
        vbo.ReleaseChunk(chunk, vertices, indices);
        return chunk;
    }

    // The tests make their buffers as locals, so these are gone before the device is.
    RecordingGfxDevice m_Device{kGfxRendererOpenGLES3x};
    ChannelAssigns m_Channels;
};

// Mode 2 shares one buffer among a frame's chunks; the next two arguments are the starting sizes
// of the vertex and index buffers in bytes. A start is rounded up to a multiple of the chunk's
// stride because a draw names it as a whole number of vertices.
TEST_F(GenericDynamicVBOTest, AppendModePutsAFramesChunksOneAfterAnotherOnTheirStrides)
{
    GenericDynamicVBO vbo(m_Device, 2, 0x100000, 0x10000);
    const DynamicVBOChunkHandle first = WriteChunk(vbo, 20, 3, 3);
    EXPECT_EQ(60u, vbo.GetVertexWriteOffset());
    const DynamicVBOChunkHandle second = WriteChunk(vbo, 32, 4, 6);
    // 60 rounds up to 64, a multiple of the second chunk's stride.
    EXPECT_EQ(64u + 128u, vbo.GetVertexWriteOffset());
    EXPECT_EQ(1u, vbo.GetVertexBufferCount());
    EXPECT_EQ(0x100000u, vbo.GetVertexBuffer(0)->size);
    const uint8_t* bytes = m_Device.GetBufferData(vbo.GetVertexBuffer(0));
    ASSERT_NE(nullptr, bytes);
    // The first chunk fills bytes 0 to 59 with vertices 1 to 3, the second bytes 64 to 191 with 1
    // to 4.
    EXPECT_EQ(1, bytes[0]);
    EXPECT_EQ(3, bytes[59]);
    EXPECT_EQ(1, bytes[64]);
    EXPECT_EQ(4, bytes[64 + 127]);

    // The second chunk draws from its own vertices: base vertex 64 / 32.
    vbo.DrawChunk(second, m_Channels, 1, nullptr, nullptr, 0);
    ASSERT_EQ(1u, m_Device.lastDrawBuffersRanges.size());
    const DrawBuffersRange& range = m_Device.lastDrawBuffersRanges[0];
    EXPECT_EQ(2u, range.baseVertex);
    EXPECT_EQ(6u, range.indexCount);
    EXPECT_EQ(vbo.GetVertexBuffer(0), m_Device.lastDrawBuffersVertexStream.buffer);
    EXPECT_EQ(32u, m_Device.lastDrawBuffersVertexStream.stride);
    // Its indices follow the first chunk's 6 bytes, rounded to the vertex stride.
    EXPECT_EQ(32u, range.firstIndexByte);
    // An earlier chunk can still be drawn after a later one, since each keeps its own record.
    vbo.DrawChunk(first, m_Channels, 1, nullptr, nullptr, 0);
    EXPECT_EQ(0u, m_Device.lastDrawBuffersRanges[0].baseVertex);
    EXPECT_EQ(2, vbo.GetChunkDrawCount());
}

// Each chunk has 4 × 16 = 64 vertex bytes, so the vertex starts need no rounding and the index
// starts are what is tested.
TEST_F(GenericDynamicVBOTest, IndicesOfOneStrideStartOnItsMultiples)
{
    GenericDynamicVBO vbo(m_Device, 2, 0x100000, 0x10000);
    // 12 bytes round up to 16; 16 + 40 bytes to 64; then 64 + 6 to 80.
    const struct
    {
        uint32_t indices;
        uint32_t firstIndexByte;
    } cases[] = {{6, 0}, {20, 16}, {3, 64}, {8, 80}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.indices);
        const DynamicVBOChunkHandle chunk = WriteChunk(vbo, 16, 4, c.indices);
        vbo.DrawChunk(chunk, m_Channels, 1, nullptr, nullptr, 0);
        ASSERT_EQ(1u, m_Device.lastDrawBuffersRanges.size());
        EXPECT_EQ(c.firstIndexByte, m_Device.lastDrawBuffersRanges[0].firstIndexByte);
    }
}

TEST_F(GenericDynamicVBOTest, ReleasingMoreThanWasAskedForKeepsTheNextChunkInPlace)
{
    GenericDynamicVBO vbo(m_Device, 2, 0x1000, 0x1000);
    DynamicVBOChunkHandle chunk;
    ASSERT_TRUE(vbo.GetChunk(16, 4, 0, kPrimitiveTriangles, &chunk));
    // The chunk asked for 4 vertices and no indices. The larger counts are cut to that, since
    // space beyond it was never reserved.
    vbo.ReleaseChunk(chunk, 8, 5);
    EXPECT_EQ(4u * 16u, vbo.GetVertexWriteOffset());
    EXPECT_EQ(0u, vbo.GetIndexWriteOffset());
    DynamicVBOChunkHandle next;
    ASSERT_TRUE(vbo.GetChunk(16, 1, 0, kPrimitiveTriangles, &next));
    vbo.ReleaseChunk(next, 1, 0);
    vbo.DrawChunk(next, m_Channels, 1, nullptr, nullptr, 0);
    // Without indices the start goes into firstVertex and not baseVertex: 64 / 16 = 4.
    EXPECT_EQ(4u, m_Device.lastDrawBuffersRanges[0].firstVertex);
}

TEST_F(GenericDynamicVBOTest, TheFrameBeforesLastChunkIsNeitherReleasedNorDrawn)
{
    GenericDynamicVBO vbo(m_Device, 2, 0x100000, 0x10000);
    DynamicVBOChunkHandle unreleased;
    // Left unreleased on purpose, so that its handle crosses into the next frame.
    ASSERT_TRUE(vbo.GetChunk(24, 4, 6, kPrimitiveTriangles, &unreleased));
    vbo.NewFrame(DynamicVBO::AdvanceFrame());
    // Its record went with its frame: the write positions stay at the start.
    vbo.ReleaseChunk(unreleased, 4, 6);
    EXPECT_EQ(0u, vbo.GetVertexWriteOffset());
    EXPECT_EQ(0u, vbo.GetIndexWriteOffset());
    // A stale handle is ignored: nothing is drawn and the count stays at zero.
    vbo.DrawChunk(unreleased, m_Channels, 1, nullptr, nullptr, 0);
    EXPECT_EQ(0, vbo.GetChunkDrawCount());

    const DynamicVBOChunkHandle released = WriteChunk(vbo, 24, 4, 6);
    vbo.NewFrame(DynamicVBO::AdvanceFrame());
    vbo.DrawChunk(released, m_Channels, 1, nullptr, nullptr, 0);
    EXPECT_EQ(0, vbo.GetChunkDrawCount());
    // This frame's chunk of the same id is drawn; the old handle still is not.
    const DynamicVBOChunkHandle current = WriteChunk(vbo, 24, 2, 3);
    // Ids start again with each frame, so the id alone cannot tell the two handles apart. The
    // draws below show that the frame is checked as well.
    ASSERT_EQ(released.id, current.id);
    vbo.DrawChunk(released, m_Channels, 1, nullptr, nullptr, 0);
    EXPECT_EQ(0, vbo.GetChunkDrawCount());
    vbo.DrawChunk(current, m_Channels, 1, nullptr, nullptr, 0);
    EXPECT_EQ(1, vbo.GetChunkDrawCount());
    ASSERT_EQ(1u, m_Device.lastDrawBuffersRanges.size());
    // Two vertices and three indices are the current chunk's counts; the old one had four and six.
    EXPECT_EQ(2u, m_Device.lastDrawBuffersRanges[0].vertexCount);
    EXPECT_EQ(3u, m_Device.lastDrawBuffersRanges[0].indexCount);
}

TEST_F(GenericDynamicVBOTest, AChunkKeepsItsRecordWhileOthersAreMadeAroundIt)
{
    GenericDynamicVBO vbo(m_Device, 2, 0x100000, 0x10000);
    DynamicVBOChunkHandle chunk;
    ASSERT_TRUE(vbo.GetChunk(24, 4, 6, kPrimitiveTriangles, &chunk));
    // Records made for the handles after it outgrow the array's first storage.
    for (int32_t id = chunk.id + 1; id <= chunk.id + 200; ++id)
    {
        // A copy with another id keeps the same frame, and true asks for a record to be made where
        // there is none.
        DynamicVBOChunkHandle later = chunk;
        later.id = id;
        ASSERT_NE(nullptr, vbo.GetChunkRecord(later, true));
    }
    // The release has to find the record again through the handle. A pointer kept from GetChunk
    // would no longer hold once the array has moved.
    vbo.ReleaseChunk(chunk, 3, 5);
    const DynamicVBOChunk* record = vbo.GetChunkRecord(chunk, false);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(3u, record->vertexCount);
    EXPECT_EQ(5u, record->indexCount);
    // Three vertices of 24 bytes, as released, not the four asked for.
    EXPECT_EQ(72u, vbo.GetVertexWriteOffset());
    vbo.DrawChunk(chunk, m_Channels, 1, nullptr, nullptr, 0);
    ASSERT_EQ(1, vbo.GetChunkDrawCount());
    EXPECT_EQ(3u, m_Device.lastDrawBuffersRanges[0].vertexCount);
    EXPECT_EQ(5u, m_Device.lastDrawBuffersRanges[0].indexCount);
}

TEST_F(GenericDynamicVBOTest, ChunksDrawnInAnyOrderAndAtAnyStrideStartOnTheirOwnVertices)
{
    GenericDynamicVBO vbo(m_Device, 2, 0x100000, 0x10000);
    DynamicVBOChunkHandle chunks[4];
    for (DynamicVBOChunkHandle& chunk : chunks)
        chunk = WriteChunk(vbo, 24, 5, 3);
    // Draws a chunk and returns the base vertex that reached the device. A stride of 0 means the
    // one the chunk was made with.
    const auto baseVertexOf = [&](const DynamicVBOChunkHandle& chunk, uint32_t stride) {
        vbo.DrawChunk(chunk, m_Channels, 1, nullptr, nullptr, 0, stride);
        return m_Device.lastDrawBuffersRanges.at(0).baseVertex;
    };
    // Five vertices of 24 bytes are 120 bytes, a multiple of the stride, so the chunks lie close
    // together at vertices 0, 5, 10 and 15.
    EXPECT_EQ(0u, baseVertexOf(chunks[0], 0));
    EXPECT_EQ(5u, baseVertexOf(chunks[1], 0));
    EXPECT_EQ(10u, baseVertexOf(chunks[2], 0));
    EXPECT_EQ(10u, baseVertexOf(chunks[2], 0)) << "drawn again";
    EXPECT_EQ(0u, baseVertexOf(chunks[0], 0)) << "drawn out of order";
    // At 16 bytes the second chunk starts on byte 120, vertex 7.5, rounded
    // up; the third on byte 240, vertex 15.
    EXPECT_EQ(8u, baseVertexOf(chunks[1], 16));
    EXPECT_EQ(15u, baseVertexOf(chunks[2], 16));
    EXPECT_EQ(15u, baseVertexOf(chunks[3], 0));
    // A chunk released with fewer vertices than it asked for ends sooner.
    DynamicVBOChunkHandle few;
    ASSERT_TRUE(vbo.GetChunk(24, 5, 3, kPrimitiveTriangles, &few));
    vbo.ReleaseChunk(few, 2, 3);
    const DynamicVBOChunkHandle after = WriteChunk(vbo, 24, 5, 3);
    // The four chunks end at vertex 20. This one used 2 of its 5 vertices, so the next starts at
    // 22, not 25.
    EXPECT_EQ(20u, baseVertexOf(few, 0));
    EXPECT_EQ(2u, m_Device.lastDrawBuffersRanges.at(0).vertexCount);
    EXPECT_EQ(22u, baseVertexOf(after, 0));
}

TEST_F(GenericDynamicVBOTest, IndexedPlainAndQuadChunksOfOneFrameFollowOneAnother)
{
    // Indexed triangle chunks, chunks without indices and emulated quads are
    // made along different paths; the write positions run on across them.
    GenericDynamicVBO vbo(m_Device, 2, 0x1000, 0x1000);
    // Each chunk adds 64 vertex bytes, or 4 vertices. A draw with indices gives its start as the
    // base vertex, one without as the first vertex. Index bytes run 0-12, then 16-28 for the quad,
    // 32-44 and 48-60, each start rounded up to the stride of 16.
    const struct
    {
        uint32_t indices;
        GfxPrimitiveType topology;
        uint32_t baseVertex;
        uint32_t firstVertex;
        uint32_t firstIndexByte;
        uint32_t drawnIndices;
    } cases[] = {
        {6, kPrimitiveTriangles, 0, 0, 0, 6},
        {0, kPrimitiveTriangles, 0, 4, 0, 0},
        // 12 index bytes so far, rounded up to the stride.
        {0, kPrimitiveQuads, 8, 0, 16, 6},
        {6, kPrimitiveTriangles, 12, 0, 32, 6},
        {6, kPrimitiveTriangles, 16, 0, 48, 6},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "chunk at base vertex " << c.baseVertex << ", first vertex " << c.firstVertex);
        DynamicVBOChunkHandle chunk;
        ASSERT_TRUE(vbo.GetChunk(16, 4, c.indices, c.topology, &chunk));
        EXPECT_EQ(4u, vbo.GetChunkVertexCapacity());
        // For quads this is 0, as asked for: the indices they are drawn with are not part of the
        // caller's chunk.
        EXPECT_EQ(c.indices, vbo.GetChunkIndexCapacity());
        ASSERT_NE(nullptr, chunk.vbPtr);
        std::memset(chunk.vbPtr, 9, 4 * 16);
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        if (c.indices != 0)
            std::memcpy(chunk.ibPtr, indices, sizeof(indices));
        vbo.ReleaseChunk(chunk, 4, c.indices);
        vbo.DrawChunk(chunk, m_Channels, 1, nullptr, nullptr, 0);
        ASSERT_EQ(1u, m_Device.lastDrawBuffersRanges.size());
        const DrawBuffersRange& range = m_Device.lastDrawBuffersRanges[0];
        // Quads reach the device as triangles too, four corners becoming six indices.
        EXPECT_EQ(kPrimitiveTriangles, range.topology);
        EXPECT_EQ(c.baseVertex, range.baseVertex);
        EXPECT_EQ(c.firstVertex, range.firstVertex);
        EXPECT_EQ(c.firstIndexByte, range.firstIndexByte);
        EXPECT_EQ(c.drawnIndices, range.indexCount);
        EXPECT_EQ(4u, range.vertexCount);
        // A chunk without indices must not pass an index buffer left from the chunk before.
        EXPECT_EQ(c.drawnIndices != 0, m_Device.lastDrawBuffersIndices != nullptr);
    }
    EXPECT_EQ(5 * 4 * 16u, vbo.GetVertexWriteOffset());
    // The last index start, 48, plus 12 bytes. The quad's own indices are counted in this.
    EXPECT_EQ(60u, vbo.GetIndexWriteOffset());
    EXPECT_EQ(5, vbo.GetChunkDrawCount());
}

// Sizes are those of the data, with no rounding up: 3 × 12 = 36 and 5 × 20 = 100 vertex bytes, 3
// and 6 indices of two bytes each.
TEST_F(GenericDynamicVBOTest, ModeOneGivesEveryChunkAnExactBufferOfItsOwn)
{
    GenericDynamicVBO vbo(m_Device, 1, 0, 0);
    WriteChunk(vbo, 12, 3, 3);
    WriteChunk(vbo, 20, 5, 6);
    ASSERT_EQ(2u, vbo.GetVertexBufferCount());
    EXPECT_EQ(36u, vbo.GetVertexBuffer(0)->size);
    EXPECT_EQ(100u, vbo.GetVertexBuffer(1)->size);
    ASSERT_EQ(2u, vbo.GetIndexBufferCount());
    EXPECT_EQ(6u, vbo.GetIndexBuffer(0)->size);
    EXPECT_EQ(12u, vbo.GetIndexBuffer(1)->size);
    // The next frame goes round the same buffers again (each chunk moves on
    // from the rewound first), resized to its chunk.
    vbo.NewFrame(DynamicVBO::AdvanceFrame());
    WriteChunk(vbo, 12, 2);
    EXPECT_EQ(2u, vbo.GetVertexBufferCount());
    // Two vertices of 12 bytes: the buffer that held 100 bytes is now 24, so it shrinks as well as
    // grows.
    EXPECT_EQ(24u, vbo.GetVertexBuffer(1)->size);
}

TEST_F(GenericDynamicVBOTest, AChunkBeyondTheBufferMovesToTheNextWhichGrowsToAPowerOfTwo)
{
    GenericDynamicVBO vbo(m_Device, 2, 256, 64);
    WriteChunk(vbo, 16, 4);
    EXPECT_EQ(256u, vbo.GetVertexBuffer(0)->size);
    // 64 + 320 passes the 256 bytes: buffer 1, 512 bytes (the power of two above 320).
    const DynamicVBOChunkHandle big = WriteChunk(vbo, 16, 20);
    ASSERT_EQ(2u, vbo.GetVertexBufferCount());
    EXPECT_EQ(512u, vbo.GetVertexBuffer(1)->size);
    // The offset counts within the current buffer, so the 64 bytes in buffer 0 are not part of it.
    EXPECT_EQ(320u, vbo.GetVertexWriteOffset());
    vbo.DrawChunk(big, m_Channels, 1, nullptr, nullptr, 0);
    EXPECT_EQ(vbo.GetVertexBuffer(1), m_Device.lastDrawBuffersVertexStream.buffer);
    EXPECT_EQ(0u, m_Device.lastDrawBuffersRanges[0].firstVertex);
}

// Ten corners make two whole quads and 12 indices, and the two corners left over are not drawn.
// Three corners make no quad, so no draw is sent.
TEST_F(GenericDynamicVBOTest, QuadChunksDrawTwoTrianglesPerWholeQuad)
{
    GenericDynamicVBO vbo(m_Device, 2, 0x1000, 0x1000);
    struct Case
    {
        uint32_t corners;
        size_t draws;
        uint32_t indices;
    };
    for (const Case& c : {Case{10, 1, 12}, Case{3, 0, 0}})
    {
        // The device counts over the whole test, so each case compares with the count before it.
        const size_t before = m_Device.CountOf("DrawBuffers");
        DynamicVBOChunkHandle chunk;
        ASSERT_TRUE(vbo.GetChunk(12, c.corners, 0, kPrimitiveQuads, &chunk));
        // The caller gets no index pointer for quads; their indices are filled in by the buffer
        // itself.
        EXPECT_EQ(nullptr, chunk.ibPtr);
        vbo.ReleaseChunk(chunk, c.corners, 0);
        vbo.DrawChunk(chunk, m_Channels, 1, nullptr, nullptr, 0);
        EXPECT_EQ(before + c.draws, m_Device.CountOf("DrawBuffers")) << c.corners;
        // Without a draw the recorded values would still be those of the case before.
        if (c.draws == 0)
            continue;
        EXPECT_EQ(kPrimitiveTriangles, m_Device.lastDrawBuffersTopology);
        EXPECT_EQ(c.indices, m_Device.lastDrawBuffersIndexCount);
        // Each quad is split along its first and third corners, and the second quad's indices are
        // raised by 4.
        const uint16_t expected[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
        const uint8_t* data = m_Device.GetBufferData(vbo.GetIndexBuffer(0));
        ASSERT_NE(nullptr, data);
        EXPECT_EQ(0, std::memcmp(expected, data + m_Device.lastDrawBuffersRanges[0].firstIndexByte, sizeof(expected)));
    }
}

// Five chunks of 240 vertex bytes and 24 index bytes come to 1200 and 120, well within the 4096 of
// each buffer. A hundred frames would overrun them many times if the positions were not rewound,
// so the buffer counts at the end show the reuse.
TEST_F(GenericDynamicVBOTest, LaterFramesRewriteTheSameBuffersFromTheirStart)
{
    GenericDynamicVBO vbo(m_Device, 2, 0x1000, 0x1000);
    for (int frame = 0; frame < 100; ++frame)
    {
        for (int chunk = 0; chunk < 5; ++chunk)
            WriteChunk(vbo, 24, 10, 12);
        EXPECT_EQ(5u * 240u, vbo.GetVertexWriteOffset());
        vbo.NewFrame(DynamicVBO::AdvanceFrame());
        EXPECT_EQ(0u, vbo.GetVertexWriteOffset());
        EXPECT_EQ(0u, vbo.GetIndexWriteOffset());
    }
    EXPECT_EQ(1u, vbo.GetVertexBufferCount());
    EXPECT_EQ(1u, vbo.GetIndexBufferCount());
    EXPECT_EQ(2u, m_Device.GetBufferCount());
}

TEST_F(GenericDynamicVBOTest, ManyRangesDrawInOneCall)
{
    GenericDynamicVBO vbo(m_Device, 2, 0x1000, 0x1000);
    // One vertex ahead of the chunk moves its start to vertex 1, so a range passed on without that
    // shift would show.
    WriteChunk(vbo, 8, 1);
    const DynamicVBOChunkHandle chunk = WriteChunk(vbo, 8, 100, 300);
    // More ranges than the stack takes (70): each still lands on the chunk's vertices.
    std::vector<DrawBuffersRange> ranges(100);
    for (uint32_t i = 0; i < 100; ++i)
    {
        // Base vertices and index bytes in a range count from the chunk's own start.
        ranges[i].baseVertex = i;
        ranges[i].vertexCount = 1;
        ranges[i].firstIndexByte = 6 * i;
        ranges[i].indexCount = 3;
    }
    vbo.DrawChunk(chunk, m_Channels, 1, nullptr, ranges.data(), int(ranges.size()), 8);
    ASSERT_EQ(100u, m_Device.lastDrawBuffersRanges.size());
    EXPECT_EQ(1u, m_Device.lastDrawBuffersRanges[0].baseVertex);
    // Range 99 starts at vertex 99 of the chunk, and the chunk at vertex 1. The index bytes are
    // not shifted, since the first chunk had no indices.
    EXPECT_EQ(100u, m_Device.lastDrawBuffersRanges[99].baseVertex);
    EXPECT_EQ(6u * 99u, m_Device.lastDrawBuffersRanges[99].firstIndexByte);
}
} // namespace

TEST_F(GenericDynamicVBOTest, EveryStrideRoundsOffsetsAndBaseVerticesUpToItsMultiples)
{
    // After a chunk of 61 bytes and 7 indices, each stride's chunk starts on
    // the next multiple of it, and so do its indices; a draw at another
    // stride rounds the chunk's start up to whole vertices of that stride.
    for (const uint32_t stride : {1u, 2u, 3u, 7u, 12u, 24u, 36u, 52u, 64u, 100u, 255u})
    {
        SCOPED_TRACE(stride);
        // Each stride gets a frame and a buffer of its own, so its offsets start from zero.
        DynamicVBO::AdvanceFrame();
        GenericDynamicVBO vbo(m_Device, 2, 0x10000, 0x10000);
        WriteChunk(vbo, 61, 1, 7);
        // Division in whole numbers after adding stride - 1 rounds up. At stride 24, 61 becomes 84
        // / 24 × 24 = 72 and the 14 index bytes become 24; at stride 7 they become 63 and 14.
        const uint32_t vertexStart = (61 + stride - 1) / stride * stride;
        const uint32_t indexStart = (14 + stride - 1) / stride * stride;
        for (int repeat = 0; repeat < 2; ++repeat)
        {
            const DynamicVBOChunkHandle chunk = WriteChunk(vbo, stride, 3, 3);
            // The second chunk follows three whole vertices later and so needs no rounding.
            const uint32_t at = vertexStart + uint32_t(repeat) * 3 * stride;
            vbo.DrawChunk(chunk, m_Channels, 1, nullptr, nullptr, 0);
            ASSERT_EQ(1u, m_Device.lastDrawBuffersRanges.size());
            EXPECT_EQ(at / stride, m_Device.lastDrawBuffersRanges[0].baseVertex);
            if (repeat == 0)
            {
                // Checked for the first chunk; the second one's indices follow 6 bytes on and are
                // rounded again.
                EXPECT_EQ(indexStart, m_Device.lastDrawBuffersRanges[0].firstIndexByte);
            }
            DrawBuffersRange range;
            range.baseVertex = 1;
            range.vertexCount = 1;
            range.indexCount = 3;
            vbo.DrawChunk(chunk, m_Channels, 1, nullptr, &range, 1, 5);
            // The start is rounded up to vertices of 5 bytes, and the range's own base vertex adds
            // 1. With the chunk at byte 72, 14.4 becomes 15 and the result is 16, the same as 81 /
            // 5.
            EXPECT_EQ((at + 5 + 4) / 5, m_Device.lastDrawBuffersRanges[0].baseVertex);
        }
    }
}
