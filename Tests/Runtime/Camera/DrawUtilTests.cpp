/*
 * Tests mesh and procedural drawing by what reaches a recording device, without any real
 * rendering. The fixture builds one mesh whose sub-meshes differ in topology, and AddMeshEntry
 * puts it into a render node queue with the draw and clean-up callbacks attached. Tests then call
 * the draw callback and read the last draw from the device, or let the queue's Cleanup give back
 * the references the entries hold. Procedural draws skip the queue and are judged by the frame
 * counters and the log.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Runtime/Camera/DrawUtil.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderNodeQueue.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Mesh/MeshRenderNodeData.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Tests/Runtime/Camera/CameraTestSupport.h"
#include "Tests/Runtime/Camera/TestRenderer.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RecordingGfxDevice.h"

namespace
{
// A device whose current program uses the tessellation stage it is told, and
// that records its draws without vertex buffers.
class StageDevice : public RecordingGfxDevice
{
public:
    // Reports exactly one stage as used; the default of -1 matches no stage, which stands for a
    // program without tessellation.
    bool DoesProgramUseStage(int stage) const override { return stage == usedStage; }
    void DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount) override
    {
        Record("DrawNullGeometry");
        lastNullTopology = topology;
        // Counts vertices over all instances, so 6 vertices drawn once give 6.
        lastNullVertices = vertexCount * instanceCount;
    }

    int usedStage = -1;
    GfxPrimitiveType lastNullTopology = kPrimitiveTriangles;
    int lastNullVertices = 0;
};

const Vector3f kPoints[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)};
// As a strip these four indices form two triangles, 0-1-3 and 1-3-2, which cover the same square
// as the quad below.
const int32_t kStrip[4] = {0, 1, 3, 2};
const int32_t kQuad[4] = {0, 1, 2, 3};
const int32_t kTriangle[3] = {0, 1, 2};
}

class DrawUtilTests : public CameraFixture
{
protected:
    // The order of the sub-meshes matters to the tests: 0 is the strip, 1 the quads and 2 the
    // plain triangle list.
    void SetUp() override
    {
        m_PreviousDevice = SetGfxDevice(&m_Device);
        m_Mesh = NewCameraTestObject<Mesh>();
        m_Mesh->SetVertices(kPoints, 4);
        m_Mesh->SetSubMeshCount(3, false);
        ASSERT_TRUE(m_Mesh->SetTriangles(kStrip, 4, 0, kSubMeshTriangleStrip));
        ASSERT_TRUE(m_Mesh->SetTriangles(kQuad, 4, 1, kSubMeshQuads));
        ASSERT_TRUE(m_Mesh->SetTriangles(kTriangle, 3, 2));
        m_Channels.Bind(0, 0);
    }
    void TearDown() override
    {
        // The mesh goes while the recording device is still installed, because its buffers were
        // made through that device.
        DestroyObjectImmediate(m_Mesh, false);
        SetGfxDevice(m_PreviousDevice);
        // Back to default capabilities, since the procedural test changes the instancing and
        // indirect flags.
        GetGraphicsCaps() = GraphicsCaps();
        CameraFixture::TearDown();
    }

    // One mesh renderer's entry with the mesh's node data, as mesh renderers
    // add them: the mesh's changes uploaded first.
    int AddMeshEntry(RenderNodeQueue& queue, TestRenderer& renderer)
    {
        UploadChanges();
        const int index = queue.AddRenderer(renderer, 0, 0, -1);
        const int32_t offset = queue.AllocateBytes(sizeof(MeshRenderNodeData));
        RenderNodeQueueEntry& entry = queue.GetEntry(index);
        // The entry keeps an offset into the queue's bytes instead of an address; GetBytes turns
        // it back into one.
        entry.customDataOffset = offset;
        // Takes one reference on the shared mesh data and one on its rendering data, which the
        // clean-up callback gives back.
        MeshRenderNodeData::Init(*reinterpret_cast<MeshRenderNodeData*>(queue.GetBytes(offset)), *m_Mesh, nullptr,
            42, nullptr);
        entry.drawCallback = &DrawUtil::DrawQueueEntryMesh;
        entry.cleanupCallback = &DrawUtil::ReleaseQueueEntryMesh;
        return index;
    }

    // The mesh's pending changes go to the device (nothing when there are none).
    void UploadChanges()
    {
        // The buffers themselves are not used; they are asked for because that makes the mesh
        // upload.
        MeshBuffers buffers;
        m_Mesh->GetMeshBuffers(buffers, m_Channels.GetSourceMap());
    }

    StageDevice m_Device;
    GfxDevice* m_PreviousDevice = nullptr;
    Mesh* m_Mesh = nullptr;
    ChannelAssigns m_Channels;
};

// Strips become triangle lists under tessellation, quads without it.
TEST_F(DrawUtilTests, TheTopologyFollowsTheProgramsStages)
{
    RenderNodeQueue queue;
    TestRenderer renderer;
    const int index = AddMeshEntry(queue, renderer);
    const struct
    {
        // A strip of 4 indices holds 2 triangles and becomes a list of 6 when stage 4 or 5 is in
        // use. A quad likewise splits into 6 indices, but stays a quad of 4 when stage 4 is used.
        // Subsets are clamped: 7 draws the last sub-mesh with its 3 indices, and -2 draws the
        // strip.
        int stage, subset;
        GfxPrimitiveType topology;
        uint32_t indexCount;
    } cases[] = {
        {-1, 0, kPrimitiveTriangleStrip, 4},
        {-1, 1, kPrimitiveTriangles, 6},
        {4, 0, kPrimitiveTriangles, 6},
        {4, 1, kPrimitiveQuads, 4},
        {5, 0, kPrimitiveTriangles, 6},
        {-1, 7, kPrimitiveTriangles, 3},
        {-1, -2, kPrimitiveTriangleStrip, 4},
    };
    for (const auto& c : cases)
    {
        m_Device.usedStage = c.stage;
        m_Device.calls.clear();
        queue.GetEntry(index).drawCallback(queue, index, m_Channels, c.subset);
        // The calls were cleared for this row, so one subset must lead to exactly one draw.
        ASSERT_EQ(1, std::count(m_Device.calls.begin(), m_Device.calls.end(), "DrawBuffers")) << c.stage << " " << c.subset;
        EXPECT_EQ(c.topology, m_Device.lastDrawBuffersTopology) << c.stage << " " << c.subset;
        EXPECT_EQ(c.indexCount, m_Device.lastDrawBuffersIndexCount) << c.stage << " " << c.subset;
    }
    queue.Cleanup();
}

TEST_F(DrawUtilTests, TheQueuesCleanupReleasesTheNodeDataOnce)
{
    // Uploaded before the counts are taken, so the uploads inside AddMeshEntry find nothing left
    // to change.
    UploadChanges();
    SharedMeshData* shared = m_Mesh->AcquireSharedMeshData();
    SharedMeshRenderingData* rendering = m_Mesh->AcquireSharedMeshRenderingData();
    // This count already includes the reference acquired above, which the test itself releases at
    // the end.
    const int sharedBefore = shared->GetRefCount();
    const int renderingBefore = rendering->GetRefCount();
    RenderNodeQueue queue;
    TestRenderer renderer;
    AddMeshEntry(queue, renderer);
    AddMeshEntry(queue, renderer);
    EXPECT_EQ(sharedBefore + 2, shared->GetRefCount());
    EXPECT_EQ(renderingBefore + 2, rendering->GetRefCount());
    queue.Cleanup();
    EXPECT_EQ(sharedBefore, shared->GetRefCount());
    EXPECT_EQ(renderingBefore, rendering->GetRefCount());
    shared->Release(kMemVertexData);
    rendering->Release(kMemVertexData);
}

TEST_F(DrawUtilTests, AnEntryWithoutNodeDataDrawsNothing)
{
    RenderNodeQueue queue;
    TestRenderer renderer;
    // Added without node data or callbacks, so the test calls both functions directly; each must
    // cope with the missing data.
    const int index = queue.AddRenderer(renderer, 0, 0, -1);
    DrawUtil::DrawQueueEntryMesh(queue, index, m_Channels, 0);
    DrawUtil::ReleaseQueueEntryMesh(queue, index);
    EXPECT_EQ(0, std::count(m_Device.calls.begin(), m_Device.calls.end(), "DrawBuffers"));
    queue.Cleanup();
}

TEST_F(DrawUtilTests, ProceduralDrawsNeedTheirCapabilities)
{
    // A reference, so later reads see the counters as they are after each draw.
    GfxDeviceStats::FrameCounters& counters = m_Device.GetFrameStats().m_Frame;
    GetGraphicsCaps().hasInstancing = false;
    const int drawsBefore = counters.drawCalls;
    const int verticesBefore = counters.vertices;
    // A single instance must be drawn even though instancing is switched off.
    DrawProcedural(kPrimitiveTriangles, 6, 1);
    EXPECT_EQ(6, m_Device.lastNullVertices);
    EXPECT_EQ(drawsBefore + 1, counters.drawCalls);
    EXPECT_EQ(verticesBefore + 6, counters.vertices);

    const struct
    {
        // Each row trips one check: two instances without instancing, an indirect draw without its
        // capability although buffer 7 is given, and buffer 0 with both capabilities on.
        const char* message;
        bool instancing, indirect;
        uint32_t buffer;
        bool indirectDraw;
    } refusals[] = {
        {"Can't do instanced Graphics.DrawProcedural", false, false, 0, false},
        {"Can't do indirect Graphics.DrawProcedural", true, false, 7, true},
        {"Graphics.DrawProcedural with invalid buffer", true, true, 0, true},
    };
    for (const auto& r : refusals)
    {
        GetGraphicsCaps().hasInstancing = r.instancing;
        GetGraphicsCaps().gles.hasDrawIndirect = r.indirect;
        LogCapture log;
        m_Device.calls.clear();
        const int draws = counters.drawCalls;
        if (r.indirectDraw)
            DrawProceduralIndirect(kPrimitiveTriangles, r.buffer, 0);
        else
            DrawProcedural(kPrimitiveTriangles, 3, 2);
        // A refusal logs its message once, leaves the draw counter alone and sends nothing to the
        // device.
        EXPECT_EQ(1u, log.CountContaining(r.message)) << r.message;
        EXPECT_EQ(draws, counters.drawCalls) << r.message;
        EXPECT_TRUE(m_Device.calls.empty()) << r.message;
    }
}
