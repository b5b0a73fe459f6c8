/*
 * Drives the paths that build geometry on the fly through a RecordingGfxDevice, which logs its
 * calls as text and keeps the last released vertex bytes and draw arguments. The immediate mode
 * tests send vertices one by one and look at when a chunk is fetched, released and drawn. The job
 * tests let worker code write into mapped buffers or a shared chunk, and the batching tests
 * transform whole meshes into one chunk. In each path memory is obtained first, filled, then
 * released, and a draw follows only if there is something to draw. Tests that change the shared
 * capability record put the old value back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Runtime/Core/JobQueue.h"
#include "Runtime/GfxDevice/BatchVertexTransform.h"
#include "Runtime/GfxDevice/ImmediateModeGeometry.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RecordingGfxDevice.h"

namespace
{
std::vector<ImmediateVertex> ReleasedVertices(const RecordingGfxDevice& device)
{
    // The recorder keeps raw bytes, so they are copied into typed vertices instead of being cast
    // in place, which would depend on their alignment. The division gives whole vertices only.
    std::vector<ImmediateVertex> vertices(device.lastReleasedVertices.size() / sizeof(ImmediateVertex));
    // An empty vector may return a null pointer from data(), which memcpy must not be given even
    // for zero bytes.
    if (!vertices.empty())
        std::memcpy(vertices.data(), device.lastReleasedVertices.data(), vertices.size() * sizeof(ImmediateVertex));
    return vertices;
}
}

TEST(ImmediateModeTests, AFullTriangleBatchDrawsOnceAndStartsEmpty)
{
    RecordingGfxDevice device;
    device.ImmediateBegin(kPrimitiveTriangles);
    // 768 vertices are exactly one full chunk, or 256 triangles. The last of them triggers the
    // release and the draw without waiting for ImmediateEnd.
    for (int i = 0; i < 768; ++i)
        device.ImmediateVertex(float(i), 0.0f, 0.0f);
    EXPECT_EQ(1u, device.CountOf("DrawChunk"));
    EXPECT_EQ(1u, device.CountOf("ReleaseChunk(768,0)"));
    // One chunk is fetched for the batch and another as soon as the first is drawn. The arguments
    // are the stride of 88 bytes, room for 768 vertices, and no indices.
    EXPECT_EQ(2u, device.CountOf("GetChunk(88,768,0)"));
    EXPECT_EQ(0, device.GetImmediateMode().GetVertexCount());
    EXPECT_EQ(256, GetPrimitiveCount(768, kPrimitiveTriangles));
    device.ImmediateEnd();
    // The empty batch closes without a draw.
    EXPECT_EQ(1u, device.CountOf("DrawChunk"));
    EXPECT_FALSE(device.GetImmediateMode().IsOpen());
}

TEST(ImmediateModeTests, AStripGoesOnFromItsLastTwoVertices)
{
    RecordingGfxDevice device;
    device.ImmediateBegin(kPrimitiveTriangleStrip);
    // The first 768 vertices fill a chunk and are drawn. Vertices 766 and 767 are then repeated at
    // the start of the next chunk, followed by 768 and 769, which makes four. Without the repeat,
    // the triangles 766-767-768 and 767-768-769 would be missing at the seam.
    for (int i = 0; i < 770; ++i)
        device.ImmediateVertex(float(i), 1.0f, 2.0f);
    EXPECT_EQ(1u, device.CountOf("DrawChunk"));
    EXPECT_EQ(4, device.GetImmediateMode().GetVertexCount());
    device.ImmediateEnd();
    const std::vector<ImmediateVertex> vertices = ReleasedVertices(device);
    ASSERT_EQ(4u, vertices.size());
    const float expected[] = {766.0f, 767.0f, 768.0f, 769.0f};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(expected[i], vertices[i].vertex.x) << i;
    // One draw for the full chunk and one for the four vertices left at the end.
    EXPECT_EQ(2u, device.CountOf("DrawChunk"));
}

TEST(ImmediateModeTests, TooFewVerticesDrawNothingButClose)
{
    RecordingGfxDevice device;
    device.ImmediateBegin(kPrimitiveTriangles);
    device.ImmediateVertex(0, 0, 0);
    device.ImmediateVertex(1, 0, 0);
    device.ImmediateEnd();
    // The chunk was already fetched, so it has to be given back even though two vertices make no
    // triangle.
    EXPECT_EQ(1u, device.CountOf("ReleaseChunk(2,0)"));
    EXPECT_EQ(0u, device.CountOf("DrawChunk"));
    EXPECT_FALSE(device.GetImmediateMode().IsOpen());
    // Vertices outside a batch are ignored.
    device.ImmediateVertex(2, 0, 0);
    EXPECT_EQ(0, device.GetImmediateMode().GetVertexCount());
}

TEST(ImmediateModeTests, AttributesGoIntoTheNextVertexAndUnitFourChangesNothing)
{
    RecordingGfxDevice device;
    device.ImmediateBegin(kPrimitiveTriangles);
    device.ImmediateNormal(0, 1, 0);
    device.ImmediateColor(0.5f, 0.25f, 0.125f, 1.0f);
    // Sets units 0 to 3 together; the next call then replaces unit 2 alone. That is why unit 2
    // reads 8 in y below while unit 3 still reads 3 in z.
    device.ImmediateTexCoordAll(1, 2, 3);
    device.ImmediateTexCoord(2, 7, 8, 9);
    const ImmediateVertex before = device.GetImmediateMode().GetCurrentVertex();
    device.ImmediateTexCoord(4, 100, 100, 100);
    // Compares the whole current vertex, so a write past the last unit into a neighbouring field
    // would show up as well.
    EXPECT_EQ(0, std::memcmp(&before, &device.GetImmediateMode().GetCurrentVertex(), sizeof(before)));
    for (int i = 0; i < 3; ++i)
        device.ImmediateVertex(float(i), 0, 0);
    device.ImmediateEnd();
    const std::vector<ImmediateVertex> vertices = ReleasedVertices(device);
    ASSERT_EQ(3u, vertices.size());
    // The attributes were set once, before the first vertex, and the third vertex still carries
    // them: they stay current until they are changed.
    EXPECT_EQ(1.0f, vertices[2].normal.y);
    EXPECT_EQ(0.25f, vertices[2].color.y);
    EXPECT_EQ(1.0f, vertices[2].texCoords[0].x);
    EXPECT_EQ(8.0f, vertices[2].texCoords[2].y);
    EXPECT_EQ(3.0f, vertices[2].texCoords[3].z);
    EXPECT_EQ(1u, device.CountOf("DrawChunk"));
    // Drawn with the default assignment and the immediate layout's declaration.
    EXPECT_EQ(0x7Fu, device.lastDrawChannelMask);
    ASSERT_NE(nullptr, device.lastDrawDeclaration);
    // Position and normal take 12 bytes each and the colour four floats, 16 bytes, so the first
    // texture coordinate starts at 12 + 12 + 16 = 40.
    EXPECT_EQ(40, device.lastDrawDeclaration->layout.channels[kShaderChannelTexCoord0].offset);
}

TEST(ImmediateModeTests, TheDefaultAssignmentFeedsComponentsZeroTwoOneFourToSeven)
{
    RecordingGfxDevice device;
    const ChannelAssigns& channels = device.GetImmediateMode().GetDefaultChannels();
    // Indexed by target, with the source component as the value. Target 3 has no source, which
    // reads as -1, so from target 4 on the source is one less than the target.
    const int expectedSource[] = {0, 2, 1, -1, 3, 4, 5, 6};
    for (int target = 0; target < 8; ++target)
        EXPECT_EQ(expectedSource[target], channels.GetSourceForTarget(target)) << target;

    const bool saved = GetGraphicsCaps().immediateAlternativeChannels;
    // The flag has to be set before the device is constructed, since the assignment is chosen
    // then. It is restored before the checks, and the device still keeps the alternative one,
    // where source n feeds target 12 + n.
    GetGraphicsCaps().immediateAlternativeChannels = true;
    RecordingGfxDevice alternative;
    GetGraphicsCaps().immediateAlternativeChannels = saved;
    for (int channel = 0; channel < 7; ++channel)
        EXPECT_EQ(channel, alternative.GetImmediateMode().GetDefaultChannels().GetSourceForTarget(12 + channel));
}

TEST(ImmediateModeTests, WithoutTheDynamicBufferQuadsDrawAsIndexedTriangles)
{
    const bool saved = GetGraphicsCaps().immediateUsesDynamicVBO;
    // The record is shared by the whole process, so the inner block ends the device's life before
    // the old value is put back.
    GetGraphicsCaps().immediateUsesDynamicVBO = false;
    {
        RecordingGfxDevice device;
        device.ImmediateBegin(kPrimitiveQuads);
        for (int i = 0; i < 8; ++i)
            device.ImmediateVertex(float(i), 0, 0);
        device.ImmediateEnd();
        EXPECT_EQ(1u, device.CountOf("DrawBuffers"));
        EXPECT_EQ(0u, device.CountOf("GetChunk(88,768,0)"));
        // Eight vertices are two quads. Each is split into two triangles of three indices, so 2 *
        // 6 = 12 indices address the eight vertices, and none has to be stored twice.
        EXPECT_EQ(12u, device.lastDrawBuffersIndexCount);
        EXPECT_EQ(kPrimitiveTriangles, device.lastDrawBuffersTopology);
        EXPECT_EQ(8u, device.lastDrawBuffersVertexCount);
    }
    GetGraphicsCaps().immediateUsesDynamicVBO = saved;
}

TEST(ImmediateModeTests, TheCubeAndTheSphereAreDrawnAroundTheirCentre)
{
    RecordingGfxDevice device;
    device.ImmediateShape(1.0f, 2.0f, 3.0f, 0.5f, 0);
    std::vector<ImmediateVertex> cube = ReleasedVertices(device);
    // Four corners for each of the six faces. Corners are not shared between faces, or there would
    // be only eight.
    ASSERT_EQ(24u, cube.size());
    for (const ImmediateVertex& v : cube)
    {
        // The size is half the edge length: with 0.5 each coordinate lies exactly half a unit from
        // the centre, so the cube has an edge of 1.
        EXPECT_FLOAT_EQ(0.5f, std::fabs(v.vertex.x - 1.0f));
        EXPECT_FLOAT_EQ(0.5f, std::fabs(v.vertex.y - 2.0f));
        EXPECT_FLOAT_EQ(0.5f, std::fabs(v.vertex.z - 3.0f));
    }
    // Six quad faces, drawn as two triangles each.
    EXPECT_EQ(kPrimitiveTriangles, device.GetDynamicVBO().GetLastPrimitiveType());
    EXPECT_EQ(36u, device.GetDynamicVBO().GetLastDrawIndexCount());

    device.ImmediateShape(1.0f, 2.0f, 3.0f, 2.0f, 1);
    std::vector<ImmediateVertex> sphere = ReleasedVertices(device);
    // A plain triangle list of 108 / 3 = 36 triangles. For size 1 the vertices lie 1.2584079 from
    // the centre, and the distance grows in step with the size.
    ASSERT_EQ(108u, sphere.size());
    const Vector3f centre(1.0f, 2.0f, 3.0f);
    for (const ImmediateVertex& v : sphere)
        EXPECT_NEAR(1.2584079f * 2.0f, Magnitude(v.vertex - centre), 2.0f * 1.2584079f * 1e-3f);
    for (size_t t = 0; t < sphere.size(); t += 3)
    {
        const Vector3f a = sphere[t].vertex - centre;
        const Vector3f b = sphere[t + 1].vertex - centre;
        const Vector3f c = sphere[t + 2].vertex - centre;
        // The sum a + b + c points from the centre through the middle of the triangle. A positive
        // dot product means that the corner order makes the face look outwards; a single swapped
        // pair would be culled from the wrong side.
        const Vector3f normal = Cross(b - a, c - a);
        EXPECT_GT(Dot(normal, a + b + c), 0.0f) << "triangle " << t / 3;
    }

    LogCapture log;
    // Clears the calls of the two shapes above, so that an empty list proves that the unknown
    // shape reached the device with nothing at all.
    device.calls.clear();
    device.ImmediateShape(0, 0, 0, 1, 2);
    EXPECT_TRUE(log.Contains("Unknown ImmediateShape"));
    EXPECT_TRUE(device.calls.empty());
}

TEST(MatrixStackTests, PushesAndPopsAreHeldUpToFifteenAndReportedBeyond)
{
    MatrixStack stack;
    EXPECT_EQ(1, stack.m_Depth);
    Matrix4x4f m = Matrix4x4f::Identity();
    m[12] = 5.0f;
    stack.Push(m);
    stack.Pop();
    // After the pop the top is the matrix that was pushed: Push leaves its argument in the entry
    // that Pop goes back to.
    EXPECT_EQ(5.0f, stack.Top()[12]);

    LogCapture log;
    // The depth starts at 1 and stops at 16, so fifteen pushes fit. The sixteenth is reported and
    // leaves the depth alone.
    for (int i = 0; i < 16; ++i)
        stack.Push(m);
    EXPECT_EQ(16, stack.m_Depth);
    EXPECT_EQ(1u, log.CountContaining("Matrix stack full depth reached"));
    for (int i = 0; i < 15; ++i)
        stack.Pop();
    EXPECT_EQ(0u, log.CountContaining("Matrix stack empty"));
    // Fifteen pops led from depth 16 back to 1, and the last entry can't be removed, so this one
    // is reported and the depth stays at 1.
    stack.Pop();
    EXPECT_EQ(1u, log.CountContaining("Matrix stack empty"));
    EXPECT_EQ(1, stack.m_Depth);
}

namespace
{
// A job that fills its vertices with its own number and its indices with their positions.
void FillJob(void* data)
{
    // The test chooses what the data words mean: word 0 is the byte to fill with and word 1 the
    // number of bytes. Either output pointer may be null, for a task with no vertices or no
    // indices, so each is tested on its own.
    GeometryJobTask& task = *static_cast<GeometryJobTask*>(data);
    GeometryJobOutput& out = *task.output;
    if (out.vertexData != nullptr)
        std::memset(out.vertexData, int(task.data[0]), size_t(task.data[1]));
    if (out.indexData != nullptr)
    {
        uint16_t* indices = static_cast<uint16_t*>(out.indexData);
        // Counts from zero within this job's own part of the index memory, not across the whole
        // chunk.
        for (size_t i = 0; i < out.indexAmount; ++i)
            indices[i] = uint16_t(i);
    }
}

// Starts the job system before each test and stops it afterwards. A device declared in a test body
// is destroyed before TearDown runs, so it never outlives the job system.
class GeometryJobsTest : public testing::Test
{
protected:
    void SetUp() override { CreateJobSystem(2); }
    void TearDown() override { DestroyJobSystem(); }
};
}

TEST_F(GeometryJobsTest, JobsWriteMappedBuffersUntilTheirEnd)
{
    RecordingGfxDevice device;
    VertexBuffer* buffer = device.CreateVertexBuffer();
    device.UpdateBuffer(buffer, 1, 0, 256, nullptr, 0);
    GeometryJobOutput outputs[2] = {};
    GeometryJobTask tasks[2] = {};
    for (int i = 0; i < 2; ++i)
    {
        tasks[i].handle = device.GetGeometryJobHandles().Allocate();
        tasks[i].output = &outputs[i];
        tasks[i].data[0] = uintptr_t(0x10 + i);
        tasks[i].data[1] = 64;
        tasks[i].vertexBuffer = buffer;
        // The jobs write bytes 0 to 63 and 128 to 191. The gap between them shows whether a job
        // strays beyond its range.
        tasks[i].vertexOffset = size_t(i) * 128;
        tasks[i].vertexSize = 64;
    }
    device.ScheduleGeometryJobs(&FillJob, tasks, 2);
    device.EndGeometryJob(tasks[0].handle);
    // A stale handle is ignored.
    device.EndGeometryJob(tasks[0].handle);
    // Ends the second job, whose handle was not ended by itself. The buffer is read only after
    // this, when neither job can still be writing to it.
    device.EndAllGeometryJobs();
    const uint8_t* data = device.GetBufferData(buffer);
    EXPECT_EQ(0x10, data[0]);
    EXPECT_EQ(0x10, data[63]);
    EXPECT_EQ(0, data[64]);
    EXPECT_EQ(0x11, data[128]);
    EXPECT_EQ(0x11, data[191]);
    // FillJob never sets this amount: the device fills it in from the task's vertexSize.
    EXPECT_EQ(64u, outputs[1].vertexAmount);
    EXPECT_FALSE(device.GetGeometryJobHandles().IsValid(tasks[1].handle));
}

TEST_F(GeometryJobsTest, SharedChunkJobsUseTheCommonStrideAndLeaveStrideZeroOut)
{
    RecordingGfxDevice device;
    // The common stride is 72, the least common multiple of 24 and 36. A stride of zero has no
    // multiple to offer, so that task gets no vertex memory, though its three indices still count:
    // 3 + 6 + 3 = 12.
    const uintptr_t strides[3] = {0, 24, 36};
    const uintptr_t vertexCounts[3] = {5, 3, 2};
    const uintptr_t indexCounts[3] = {3, 6, 3};
    GeometryJobOutput outputs[3] = {};
    GeometryJobTask tasks[3] = {};
    for (int i = 0; i < 3; ++i)
    {
        tasks[i].handle = device.GetGeometryJobHandles().Allocate();
        tasks[i].output = &outputs[i];
        tasks[i].data[0] = uintptr_t(0x20 + i);
        tasks[i].data[1] = strides[i] * vertexCounts[i];
        // Words 2 to 4 are read by the scheduling call as stride, vertex count and index count.
        // Word 1 is the byte count that FillJob uses.
        tasks[i].data[2] = strides[i];
        tasks[i].data[3] = vertexCounts[i];
        tasks[i].data[4] = indexCounts[i];
    }
    device.ScheduleDynamicVBOGeometryJobs(&FillJob, tasks, 3, kPrimitiveTriangles, 0x1);
    // 24 * 3 = 72 bytes, then 72 rounded to 36 plus 72: 144 bytes of stride 72.
    EXPECT_EQ(1u, device.CountOf("GetChunk(72,2,12)"));
    EXPECT_EQ(nullptr, outputs[0].vertexData);
    ASSERT_NE(nullptr, outputs[1].vertexData);
    ASSERT_NE(nullptr, outputs[2].vertexData);
    EXPECT_EQ(72, static_cast<uint8_t*>(outputs[2].vertexData) - static_cast<uint8_t*>(outputs[1].vertexData));
    // The second job's indices follow the three of the first job, even though the first one has no
    // vertices.
    EXPECT_EQ(3, static_cast<uint16_t*>(outputs[1].indexData) - static_cast<uint16_t*>(outputs[0].indexData));
    // The chunk belongs to the three jobs together, so ending one of them releases it with the
    // other two jobs' bytes already written. Ending the rest must not release it again.
    device.EndGeometryJob(tasks[0].handle);
    EXPECT_EQ(1u, device.CountOf("ReleaseChunk(2,12)"));
    ASSERT_EQ(144u, device.lastReleasedVertices.size());
    EXPECT_EQ(0x21, device.lastReleasedVertices[0]);
    EXPECT_EQ(0x21, device.lastReleasedVertices[71]);
    EXPECT_EQ(0x22, device.lastReleasedVertices[72]);
    device.EndAllGeometryJobs();
    EXPECT_EQ(1u, device.CountOf("ReleaseChunk(2,12)"));
}

TEST(DynamicBatchingTests, MeshesAreTransformedIntoOneChunkAndOneTooManyIsRefused)
{
    RecordingGfxDevice device;
    VertexChannelsLayout layout;
    layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
    layout.channels[kShaderChannelNormal] = ChannelInfo{0, 12, kChannelFormatFloat, 3};
    layout.channels[kShaderChannelColor] = ChannelInfo{0, 24, kChannelFormatColor, 4};
    VertexDeclaration* declaration = device.GetVertexDeclaration(layout);
    ChannelAssigns channels;
    channels.Bind(0, 0);
    struct Vertex
    {
        float position[3];
        float normal[3];
        uint8_t color[4];
    };
    // The mesh below starts at vertex 1, so the first entry is never copied and the second becomes
    // the first vertex of the batch.
    const Vertex vertices[4] = {
        {{0, 0, 0}, {1, 0, 0}, {1, 2, 3, 4}}, {{1, 0, 0}, {0, 1, 0}, {5, 6, 7, 8}},
        {{0, 1, 0}, {0, 0, 1}, {9, 9, 9, 9}}, {{9, 9, 9}, {0, 0, 0}, {0, 0, 0, 0}},
    };
    const uint16_t indices[3] = {1, 2, 3};
    VertexLayoutView view;
    view.data = reinterpret_cast<const uint8_t*>(vertices);
    std::memcpy(view.channels, layout.channels, sizeof(view.channels));
    view.streamStrides[0] = sizeof(Vertex);
    Matrix4x4f move = Matrix4x4f::Identity();
    move.SetTranslate(Vector3f(10, 20, 30));

    // Reserves room for four vertices and six indices. The first mesh takes three of each, so the
    // second one's indices would fit, but its two vertices would make five.
    device.BeginDynamicBatching(channels, 0x7, sizeof(Vertex), declaration, 4, 6, kPrimitiveTriangles);
    ASSERT_TRUE(device.IsDynamicBatchingActive());
    EXPECT_TRUE(device.DynamicBatchMesh(move, view, 1, 3, indices, 3, 0));
    {
        LogCapture log;
        EXPECT_FALSE(device.DynamicBatchMesh(move, view, 0, 2, indices, 3, 0));
        EXPECT_TRUE(log.Contains("Dynamic batch has no room"));
    }
    EXPECT_TRUE(device.IsDynamicBatchingActive());
    device.EndDynamicBatching(0);
    EXPECT_FALSE(device.IsDynamicBatchingActive());
    // Only the amounts really written are released, not the four and six reserved, and the refused
    // mesh leaves no trace in them.
    EXPECT_EQ(1u, device.CountOf("ReleaseChunk(3,3)"));
    EXPECT_EQ(1u, device.CountOf("DrawChunk"));
    ASSERT_EQ(3 * sizeof(Vertex), device.lastReleasedVertices.size());
    Vertex written[3];
    std::memcpy(written, device.lastReleasedVertices.data(), sizeof(written));
    // Vertex 1 at (1, 0, 0) moved by (10, 20, 30) gives (11, 20, 30). The translation moves
    // positions only, so the normal stays (0, 1, 0), and the colour bytes are copied as they are.
    EXPECT_EQ(11.0f, written[0].position[0]);
    EXPECT_EQ(20.0f, written[0].position[1]);
    EXPECT_EQ(1.0f, written[0].normal[1]);
    EXPECT_EQ(5, written[0].color[0]);
    EXPECT_EQ(39.0f, written[2].position[2]);
    const GfxDeviceStats& stats = device.GetFrameStats();
    // The refused mesh is not counted: one batch, one object, and three indices making one
    // triangle.
    EXPECT_EQ(1, stats.m_Frame.dynamicBatches);
    EXPECT_EQ(1, stats.m_Frame.dynamicBatchedObjects);
    EXPECT_EQ(1, stats.m_Frame.dynamicBatchedPrimitives);
    EXPECT_EQ(3, stats.m_Frame.dynamicBatchedVertices);
}

TEST(DynamicBatchingTests, QuadsBecomeTwoTrianglesEach)
{
    RecordingGfxDevice device;
    ChannelAssigns channels;
    const float positions[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const uint16_t quad[4] = {0, 1, 2, 3};
    VertexLayoutView view;
    view.data = reinterpret_cast<const uint8_t*>(positions);
    view.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
    view.streamStrides[0] = 12;
    // The caller passes four quad indices, but the chunk is fetched with six, because the quad is
    // stored as two triangles.
    device.BeginDynamicBatching(channels, 0x1, 12, nullptr, 4, 4, kPrimitiveQuads);
    EXPECT_EQ(1u, device.CountOf("GetChunk(12,4,6)"));
    EXPECT_TRUE(device.DynamicBatchMesh(Matrix4x4f::Identity(), view, 0, 4, quad, 4, 0));
    device.EndDynamicBatching(0);
    EXPECT_EQ(1u, device.CountOf("ReleaseChunk(4,6)"));
    EXPECT_EQ(2, device.GetFrameStats().m_Frame.dynamicBatchedPrimitives);
}
