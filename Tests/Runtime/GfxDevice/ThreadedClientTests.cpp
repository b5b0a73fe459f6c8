// The threaded client and its worker over a recording device, without a
// render thread: the client runs the worker's commands itself wherever it
// would wait, so every test here runs on one thread, in a fixed order.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/GfxDevice/threaded/GfxCommands.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Tests/Runtime/GfxDevice/TraceGfxDevice.h"
#include "Tests/Support/LogCapture.h"

namespace
{
TraceGfxDevice* s_Made = nullptr;

GfxDevice* MakeTraceDevice(GfxDeviceRenderer)
{
    s_Made = KEMRA_NEW(TraceGfxDevice, kMemGfxDevice)();
    return s_Made;
}

constexpr uint32_t kClientWithoutThread = uint32_t(kGfxCreateThreaded) | kGfxClientWorkerWithoutThread;

// A threaded client whose worker has no thread, over a trace device, made
// current so that display lists find it.
class ThreadedClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetRealGfxDeviceFactoryForTests(&MakeTraceDevice);
        client = static_cast<GfxDeviceClient*>(CreateClientGfxDevice(kGfxRendererOpenGLES3x, kClientWithoutThread));
        real = s_Made;
        SetGfxDevice(client);
    }
    void TearDown() override
    {
        SetGfxDevice(nullptr);
        KEMRA_DELETE(client, kMemGfxDevice);
        SetRealGfxDeviceFactoryForTests(nullptr);
    }
    // Runs what was written so far: a waited command drains the stream.
    void Drain() { client->FinishRendering(); }
    std::vector<std::string> TraceWithoutFinish() const
    {
        std::vector<std::string> calls;
        for (const std::string& call : real->trace)
        {
            if (call != "FinishRendering()")
                calls.push_back(call);
        }
        return calls;
    }

    GfxDeviceClient* client = nullptr;
    TraceGfxDevice* real = nullptr;
};

Matrix4x4f MatrixWith(float value)
{
    Matrix4x4f m;
    m.SetIdentity();
    m.Get(0, 3) = value;
    m.Get(1, 2) = value * 2;
    return m;
}

// One call of (nearly) every command with distinct arguments.
void PlayScript(GfxDevice& device)
{
    const float color[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    device.InvalidateState();
    device.SetDeviceIntMode(3);
    device.Clear(7, color, 0.5f, 9);
    device.SetInvertProjectionMatrix(true);
    device.BlendBarrier();
    GfxBlendState blend;
    std::memset(blend.renderTargetWriteMask, 15, 4);
    blend.srcBlend = 5;
    blend.dstBlend = 6;
    device.SetBlendState(device.CreateBlendState(blend));
    GfxDepthState depth;
    depth.depthWrite = true;
    depth.depthFunc = 4;
    device.SetDepthState(device.CreateDepthState(depth));
    GfxRasterState raster;
    raster.cullMode = 1;
    raster.depthBias = 1;
    device.SetRasterState(device.CreateRasterState(raster));
    GfxStencilState stencil;
    stencil.readMask = 7;
    device.SetStencilState(device.CreateStencilState(stencil), 3);
    device.SetSRGBWrite(true);
    device.SetUserBackfaceMode(true);
    device.SetForceCullMode(2);
    device.SetWireframe(true);
    device.SetWorldMatrix(MatrixWith(1));
    device.SetViewMatrix(MatrixWith(2));
    device.SetProjectionMatrix(MatrixWith(3));
    device.SetLODFadeValue(0.25f);
    device.SetInvertWinding(true);
    device.SetViewport(RectInt(1, 2, 3, 4));
    device.SetScissorRect(RectInt(5, 6, 7, 8));
    device.DisableScissor();
    const GfxTextureBinding bindings[2] = {{0, 1, 2}, {3, 4, 5}};
    device.SetTextures(1, 2, bindings);
    device.SetTextureParams(11, 2, 1, 2, 4, 0.5f, true, 0, 1);
    int subProgram = 0;
    device.DestroySubProgram(&subProgram);
    device.RegisterConstantBuffer(12, 64);
    VertexBuffer* vertices = device.CreateVertexBuffer();
    std::vector<uint8_t> bytes(1024);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 7);
    device.UpdateBuffer(vertices, 1, 2, bytes.size(), bytes.data(), 0);
    uint8_t* written = static_cast<uint8_t*>(device.BeginBufferWrite(vertices, 0, 16));
    for (int i = 0; i < 16; ++i)
        written[i] = uint8_t(200 + i);
    device.EndBufferWrite(vertices, 16);
    VertexChannelsLayout layout;
    layout.channels[0].dimension = 3;
    layout.channels[0].format = 0;
    VertexDeclaration* declaration = device.GetVertexDeclaration(layout);
    const VertexStreamSource stream = {vertices, 12};
    DrawBuffersRange range;
    range.indexCount = 0;
    range.vertexCount = 3;
    ChannelAssigns channels;
    channels.Bind(0, 0);
    device.DrawBuffers(nullptr, &stream, 1, &range, 1, declaration, channels);
    device.RegisterNativeTexture(13, &subProgram, 2);
    device.UnregisterNativeTexture(13);
    device.UploadTexture2D(14, 2, bytes.data(), 64, 4, 4, 4, 1, 0, 0, 1);
    device.UploadTextureSubData2D(14, bytes.data(), 16, 0, 1, 1, 2, 2, 4, 1);
    device.UploadTextureCube(15, bytes.data(), 96, 16, 2, 4, 1, 0, 1);
    device.UploadTexture3D(16, bytes.data(), 128, 2, 4, 4, 4, 1, 0);
    device.DeleteTexture(16);
    device.UploadSparseTextureTile(17, 1, 2, 0, nullptr, 0, 5);
    device.BeginFrame();
    device.EndFrame();
    device.PresentFrame();
    ColorRGBA32 pixel[4];
    device.ReadPixels(0, 0, 2, 2, pixel);
    device.GrabIntoRenderTexture(nullptr, nullptr, 1, 2, 3, 4);
    device.ResetFrameStats();
    device.SaveStats();
    device.RestoreStats();
    device.SetGlobalDepthBias(1.5f, 2.5f);
    device.SetTextureName(14, "albedo");
    device.SetBufferName(vertices, "vertices");
    device.IssuePluginEvent(77);
    device.SetComputeBufferData(3, bytes.data(), 100);
    uint8_t readBack[8];
    device.GetComputeBufferData(3, readBack, sizeof(readBack));
    device.CopyComputeBufferCount(3, 4, 8);
    device.SetRandomWriteTargetTexture(1, 14);
    device.SetRandomWriteTargetBuffer(2, 3);
    device.ClearRandomWriteTargets();
    device.CreateComputeBuffer(5, 10, 16, 1);
    device.DestroyComputeBuffer(5);
    device.UpdateComputeResources(1, bytes.data(), 2, bytes.data(), 0, nullptr, 0, nullptr);
    device.DrawNullGeometry(kPrimitiveTriangles, 3, 2);
    device.DrawNullGeometryIndirect(kPrimitiveLines, 6, 8);
    device.SetStereoEye(1);
    device.StereoDeviceHookA(1);
    device.StereoDeviceHookB(2);
    device.StereoDeviceHookC(3);
    device.SetActiveDisplay(1);
    device.DeleteBuffer(vertices);
}

TEST(ThreadedCommandTableTests, TheTableListsEveryIdOnceInOrderAndLeavesTheUnusedIdsOut)
{
    size_t count = 0;
    const GfxCommandInfo* table = GetGfxCommandTable(&count);
    EXPECT_EQ(145u, count);
    for (size_t i = 1; i < count; ++i)
        EXPECT_LT(table[i - 1].id, table[i].id) << table[i].name;
    const uint32_t unused[] = {10002, 10092, 10107, 10112, 10118, 10126, 10148, 10164};
    for (uint32_t id : unused)
        EXPECT_EQ(nullptr, FindGfxCommand(id)) << id;
    // Understood without a writer: the invalid-state query and the stream switches.
    for (uint32_t id : {10071u, 10154u, 10155u})
        EXPECT_EQ(kGfxCmdNeverWritten, FindGfxCommand(id)->when) << id;
    EXPECT_EQ(kGfxCmdMainStream, FindGfxCommand(kGfxCmdCreateGpuProgram)->when);
    EXPECT_EQ(kGfxCmdSubmit | kGfxCmdWait, FindGfxCommand(kGfxCmdReadPixels)->marks);
}

// The same script, played on a trace device directly and through the
// client, reaches the device as the same calls with the same arguments.
TEST_F(ThreadedClientTest, EveryCommandReachesTheRealDeviceWithItsArguments)
{
    TraceGfxDevice direct;
    PlayScript(direct);
    PlayScript(*client);
    Drain();
    EXPECT_EQ(direct.trace, TraceWithoutFinish());
    EXPECT_GT(direct.trace.size(), 60u);
}

// Slots without a record, or whose record has no real surface yet, bind the
// real device's back buffers.
TEST_F(ThreadedClientTest, TargetsWithoutARealSurfaceBindTheBackBuffers)
{
    RenderSurfaceBase* pending = client->AllocRenderSurface(true);
    RenderTargetSetup targets = {};
    targets.colorCount = 2;
    targets.color[1] = pending;
    targets.mipLevel = 2;
    Drain();
    ClientRenderSurface* record = static_cast<ClientRenderSurface*>(pending);
    RenderSurfaceBase* made = record->real;
    record->real = nullptr;
    client->SetRenderTargets(targets);
    Drain();
    record->real = made;
    EXPECT_EQ(real->GetBackBufferColorSurface(), real->lastRenderTargets.color[0]);
    EXPECT_EQ(real->GetBackBufferColorSurface(), real->lastRenderTargets.color[1]);
    EXPECT_EQ(real->GetBackBufferDepthSurface(), real->lastRenderTargets.depth);
    EXPECT_EQ(2, real->lastRenderTargets.mipLevel);
    EXPECT_EQ(pending, client->GetActiveRenderColorSurface(1));
    client->DeallocRenderSurface(pending);
}

// A command the client waits for never goes into a recording: it runs at
// once through the main stream and the recording is not kept.
TEST_F(ThreadedClientTest, AWaitedCommandInsideARecordingRunsAtOnce)
{
    client->BeginDisplayListRecording();
    ColorRGBA32 pixel;
    EXPECT_TRUE(client->ReadPixels(1, 2, 1, 1, &pixel));
    EXPECT_EQ("ReadPixels(1,2,1,1,1)", real->trace.back());
    GfxDisplayList* list = nullptr;
    EXPECT_FALSE(client->EndDisplayListRecording(&list, nullptr));
    EXPECT_EQ(nullptr, list);
}

bool Inside(const void* pointer, const void* start, size_t size)
{
    const uint8_t* p = static_cast<const uint8_t*>(pointer);
    const uint8_t* begin = static_cast<const uint8_t*>(start);
    return p >= begin && p < begin + size;
}

// Data blocks: a 4 MiB + 4 update is read from the caller's bytes while the
// client waits when the worker has nothing else to run, and travels in a
// block of its own (neither in the ring nor the caller's bytes) behind other
// work; a small one is read in place from the ring, a borrowed one passes
// the caller's address; the same large update inside a recording sits in
// the body.
TEST_F(ThreadedClientTest, DataBlocksTakeTheirForms)
{
    struct Row
    {
        size_t size;
        uint32_t flags;
        bool behindOtherWork;
        bool inRing;
        bool callersBytes;
    };
    constexpr size_t kLarge = 4 * 1024 * 1024 + 4;
    const Row rows[] = {{kLarge, 0, false, false, true}, {kLarge, 0, true, false, false}, {1024, 0, false, true, false},
        {256, 1, false, false, true}};
    VertexBuffer* buffer = client->CreateVertexBuffer();
    const void* ring = client->GetCurrentStream().GetBuffer();
    // A published command the worker has not run yet.
    auto queueOtherWork = [&] {
        client->SetViewport(RectInt(1, 2, 3, 4));
        client->Submit();
    };
    const void* block = nullptr;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(&row - rows);
        std::vector<uint8_t> data(row.size);
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = uint8_t(i * 13 + 1);
        Drain();
        if (row.behindOtherWork)
            queueOtherWork();
        client->UpdateBuffer(buffer, 0, 0, data.size(), data.data(), row.flags);
        Drain();
        EXPECT_EQ(0, std::memcmp(real->GetBufferData(RealBuffer(buffer)), data.data(), data.size()));
        EXPECT_EQ(row.inRing, Inside(real->lastUpdateData, ring, 8 * 1024 * 1024));
        EXPECT_EQ(row.callersBytes, real->lastUpdateData == data.data());
        if (row.behindOtherWork)
            block = real->lastUpdateData;
    }
    std::vector<uint8_t> large(kLarge, 0x3C);
    // Every block has come back, and the next one behind other work is the same one again.
    EXPECT_EQ(0u, client->GetWorker()->GetDataBlockBytesOut());
    queueOtherWork();
    client->UpdateBuffer(buffer, 0, 0, large.size(), large.data(), 0);
    Drain();
    EXPECT_EQ(block, real->lastUpdateData);
    EXPECT_EQ(0, std::memcmp(real->GetBufferData(RealBuffer(buffer)), large.data(), large.size()));
    client->BeginDisplayListRecording();
    client->UpdateBuffer(buffer, 0, 0, large.size(), large.data(), 0);
    GfxDisplayList* list = nullptr;
    ASSERT_TRUE(client->EndDisplayListRecording(&list, nullptr));
    Drain();
    ThreadedDisplayList* threaded = static_cast<ThreadedDisplayList*>(list);
    EXPECT_TRUE(Inside(real->lastUpdateData, threaded->GetBody().data(), threaded->GetBody().size()));
    EXPECT_EQ(0, std::memcmp(real->GetBufferData(RealBuffer(buffer)), large.data(), large.size()));
    list->Release(kMemGfxDevice);
    client->DeleteBuffer(buffer);
}

TEST_F(ThreadedClientTest, PremadeStatesAreSharedAndOnlyNewDescriptionsAreWritten)
{
    GfxBlendState blend;
    std::memset(blend.renderTargetWriteMask, 15, 4);
    blend.srcBlend = 1;
    blend.srcBlendAlpha = 1;
    DeviceBlendState* first = client->CreateBlendState(blend);
    EXPECT_EQ(first, client->CreateBlendState(blend));
    GfxRasterState raster;
    raster.cullMode = 1;
    raster.depthBias = 1;
    DeviceRasterState* biased = client->CreateRasterState(raster);
    EXPECT_EQ(biased, client->CreateRasterState(raster));
    GfxRasterState plain;
    plain.cullMode = 1;
    EXPECT_NE(biased, client->CreateRasterState(plain));
    Drain();
    // The real device made the premade states once at attach time and the
    // biased raster state once through the stream.
    const ClientRasterState* record = reinterpret_cast<const ClientRasterState*>(biased);
    ASSERT_NE(nullptr, record->real);
    EXPECT_EQ(1, record->real->sourceState.depthBias);
    EXPECT_EQ(15, reinterpret_cast<const ClientBlendState*>(first)->real->sourceState.renderTargetWriteMask[0]);
}

TEST_F(ThreadedClientTest, MirrorsAnswerWithoutTheWorker)
{
    client->SetWorldMatrix(MatrixWith(4));
    client->SetViewMatrix(MatrixWith(5));
    // Setting the view resets the mirrored world matrix: world-view is the view.
    const Matrix4x4f worldView = client->GetWorldViewMatrix();
    const Matrix4x4f view = MatrixWith(5);
    EXPECT_EQ(0, std::memcmp(&worldView, &view, sizeof(Matrix4x4f)));
    EXPECT_FALSE(client->IsScissorEnabled());
    client->SetScissorRect(RectInt(1, 2, 3, 4));
    EXPECT_TRUE(client->IsScissorEnabled());
    EXPECT_EQ(3, client->GetScissorRect().width);
    client->SetViewport(RectInt(9, 8, 7, 6));
    EXPECT_EQ(9, client->GetViewport().x);
    EXPECT_EQ(sizeof(ClientRenderSurface), client->GetRenderSurfaceRecordSize(true));
    EXPECT_EQ(uint64_t(1), client->GetGpuTimestamp());
}

TEST_F(ThreadedClientTest, TwoPresentsWithoutAFrameBetweenSignalOnceAndTheNextFrameWaitsOnce)
{
    client->BeginFrame();
    client->EndFrame();
    client->PresentFrame();
    client->PresentFrame();
    Drain();
    EXPECT_EQ(1u, client->GetWorker()->GetPresentSignals());
    EXPECT_EQ(2u, client->GetWorker()->GetLastPresentedFrame());
    client->BeginFrame();
    Drain();
    EXPECT_EQ(2, real->GetPresentFrameCount());
}

TEST_F(ThreadedClientTest, AFenceJustIssuedIsWaitedForAndTheNextOneIsRefused)
{
    const uint64_t fence = client->GetFrameFence();
    LogCapture log;
    client->WaitOnCPUFence(fence);
    EXPECT_EQ(uint32_t(fence), client->GetWorker()->GetCompletedFence());
    EXPECT_FALSE(log.Contains("CPU fence is invalid or very old!"));
    client->WaitOnCPUFence(fence + 1);
    EXPECT_EQ(1u, log.CountContaining("CPU fence is invalid or very old!"));
}

TEST_F(ThreadedClientTest, NestedOwnershipHandsTheDeviceOverOnce)
{
    const uint32_t before = client->GetWorker()->GetCompletionSignals();
    client->AcquireThreadOwnership();
    client->AcquireThreadOwnership();
    EXPECT_FALSE(client->IsSerializing());
    EXPECT_FALSE(client->GetWorker()->OwnsDevice());
    // Inside the window every call goes straight to the real device.
    client->SetViewport(RectInt(1, 1, 1, 1));
    EXPECT_EQ("SetViewport(1,1,1,1)", real->trace.back());
    client->ReleaseThreadOwnership();
    EXPECT_FALSE(client->IsSerializing());
    client->ReleaseThreadOwnership();
    EXPECT_TRUE(client->IsSerializing());
    EXPECT_TRUE(client->GetWorker()->OwnsDevice());
    EXPECT_EQ(before + 2, client->GetWorker()->GetCompletionSignals());
}

TEST_F(ThreadedClientTest, BufferWritesStageTheirBytesAndRefuseSizesPastTheStaging)
{
    VertexBuffer* buffer = client->CreateVertexBuffer();
    std::vector<uint8_t> zeros(64);
    client->UpdateBuffer(buffer, 0, 0, zeros.size(), zeros.data(), 0);
    // A zero-size write writes nothing and frees the staging block.
    client->BeginBufferWrite(buffer, 0, 0);
    client->EndBufferWrite(buffer, 0);
    EXPECT_EQ(nullptr, AsThreadedBuffer(buffer)->staging);
    LogCapture log;
    client->BeginBufferWrite(buffer, 0, 8);
    client->EndBufferWrite(buffer, 9);
    EXPECT_EQ(1u, log.CountContaining("EndBufferWrite: 9 bytes written into a 8-byte write"));
    EXPECT_EQ(nullptr, AsThreadedBuffer(buffer)->staging);
    Drain();
    for (const std::string& call : real->trace)
        EXPECT_EQ(std::string::npos, call.find("EndBufferWrite")) << call;
    client->DeleteBuffer(buffer);
}

// A frame's chunks are drawn after their releases in any order: each draw
// replays the geometry of its own chunk.
TEST_F(ThreadedClientTest, EachChunkDrawDrawsItsOwnChunkAfterLaterReleases)
{
    DynamicVBO& vbo = client->GetDynamicVBO();
    DynamicVBOChunkHandle first;
    ASSERT_TRUE(vbo.GetChunk(12, 3, 0, kPrimitiveTriangles, &first));
    std::memset(first.vbPtr, 1, 3 * 12);
    vbo.ReleaseChunk(first, 3, 0);
    DynamicVBOChunkHandle second;
    ASSERT_TRUE(vbo.GetChunk(12, 6, 0, kPrimitiveTriangles, &second));
    std::memset(second.vbPtr, 2, 6 * 12);
    vbo.ReleaseChunk(second, 6, 0);
    const ChannelAssigns channels;
    vbo.DrawChunk(first, channels, 1, nullptr, nullptr, 0);
    Drain();
    DynamicVBO& replayed = real->GetDynamicVBO();
    EXPECT_EQ(1, replayed.GetDrawCount());
    EXPECT_EQ(3u, replayed.GetLastDrawVertexCount());
    vbo.DrawChunk(second, channels, 1, nullptr, nullptr, 0);
    Drain();
    EXPECT_EQ(2, replayed.GetDrawCount());
    EXPECT_EQ(6u, replayed.GetLastDrawVertexCount());
}

// Faults the client refuses before anything reaches the stream: one row each.
TEST_F(ThreadedClientTest, CountsPastTheirArraysAreRefused)
{
    LogCapture log;
    uint8_t entries[17 * 24] = {};
    client->UpdateComputeResources(17, entries, 0, nullptr, 0, nullptr, 0, nullptr);
    RenderTargetSetup targets = {};
    targets.colorCount = 9;
    client->SetRenderTargets(targets);
    DynamicVBO& vbo = client->GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    ASSERT_TRUE(vbo.GetChunk(12, 4, 6, kPrimitiveTriangles, &chunk));
    vbo.ReleaseChunk(chunk, 5, 6);
    uint32_t ids[17] = {};
    uint32_t sizes[17] = {};
    int binds[17] = {};
    client->UpdateComputeConstantBuffers(17, ids, 0, entries, sizes, sizes, binds);
    Drain();
    EXPECT_EQ(1u, log.CountContaining("UpdateComputeResources: more than 16 entries"));
    EXPECT_EQ(1u, log.CountContaining("SetRenderTargets: colour count outside 0..8"));
    EXPECT_EQ(1u, log.CountContaining("DynamicVBO: released 5 vertices and 6 indices of a chunk of 4 and 6"));
    EXPECT_EQ(1u, log.CountContaining("UpdateComputeConstantBuffers: more than 16"));
    for (const std::string& call : real->trace)
    {
        EXPECT_EQ(std::string::npos, call.find("UpdateComputeResources")) << call;
        EXPECT_EQ(std::string::npos, call.find("SetRenderTargets")) << call;
    }
}

// A write whose offset and size pass the real buffer's end is refused on the
// worker, with the sums taken in 64 bits.
TEST_F(ThreadedClientTest, AWriteOutsideTheRealBufferIsRefusedByTheWorker)
{
    VertexBuffer* buffer = client->CreateVertexBuffer();
    std::vector<uint8_t> data(32);
    client->UpdateBuffer(buffer, 0, 0, data.size(), data.data(), 0);
    LogCapture log;
    client->BeginBufferWrite(buffer, 24, 16);
    client->EndBufferWrite(buffer, 16);
    Drain();
    EXPECT_EQ(1u, log.CountContaining("Illegal offset/size in BeginBufferWrite()"));
    client->DeleteBuffer(buffer);
}

// An unknown id puts the stream out of step: the worker reports it once,
// stops, and the waiting client does not hang; nothing further reaches the device.
TEST_F(ThreadedClientTest, AnUnknownCommandStopsTheWorkerWithoutAHang)
{
    Drain();
    real->trace.clear();
    LogCapture log;
    client->SetViewport(RectInt(1, 2, 3, 4));
    client->WriteCommand(GfxCommand(10002));
    client->WriteValue(uint32_t(10018));
    ColorRGBA32 pixel;
    EXPECT_FALSE(client->ReadPixels(0, 0, 1, 1, &pixel));
    EXPECT_EQ(1u, log.CountContaining("Gfx command not handled: 10002 (Last command: 10023)"));
    EXPECT_TRUE(client->GetWorker()->HasFailed());
    EXPECT_FALSE(client->IsValidState());
    client->SetViewport(RectInt(5, 6, 7, 8));
    client->FinishRendering();
    EXPECT_EQ((std::vector<std::string>{"SetViewport(1,2,3,4)"}), real->trace);
}

TEST_F(ThreadedClientTest, AStreamEndingWithShutdownRunsNothingAfterIt)
{
    Drain();
    real->trace.clear();
    client->WriteCommand(kGfxCmdShutdown);
    client->SetViewport(RectInt(1, 2, 3, 4));
    client->Submit();
    client->GetWorker()->RunNextCommand();
    EXPECT_TRUE(client->GetWorker()->HasQuit());
    client->GetWorker()->RunNextCommand();
    EXPECT_TRUE(real->trace.empty());
}

// Display lists.

// Records SetWorldMatrix with a matrix patch named `nameID`: each call
// refreshes the matrix from the device's built-in values.
GfxDisplayList* RecordPatchedWorldMatrix(GfxDeviceClient& client, int32_t nameID)
{
    client.BeginDisplayListRecording();
    const int32_t position = int32_t(client.GetCurrentStream().GetCurrentSize() + sizeof(uint32_t));
    client.SetWorldMatrix(Matrix4x4f::Identity());
    client.GetCurrentContext().patches[kPatchMatrix].push_back(DisplayListPatch{-1, nameID, position, 0, 0});
    GfxDisplayList* list = nullptr;
    client.EndDisplayListRecording(&list, nullptr);
    return list;
}

TEST_F(ThreadedClientTest, AListRecordedOnceReplaysTheValuesOfEachCall)
{
    const int32_t kBuiltinMatrixZero = int32_t(0x80000000u);
    client->GetBuiltinParamValues().GetMatrixParam(0) = MatrixWith(10);
    GfxDisplayList* list = RecordPatchedWorldMatrix(*client, kBuiltinMatrixZero);
    ASSERT_NE(nullptr, list);
    for (float value : {11.0f, 12.0f, 13.0f})
    {
        client->GetBuiltinParamValues().GetMatrixParam(0) = MatrixWith(value);
        list->Call(nullptr);
    }
    Drain();
    std::vector<std::string> expected;
    for (float value : {10.0f, 11.0f, 12.0f, 13.0f})
    {
        const Matrix4x4f m = MatrixWith(value);
        expected.push_back("SetWorldMatrix(" + TraceGfxDevice::Bytes(&m, sizeof(m)) + ")");
    }
    EXPECT_EQ(expected, TraceWithoutFinish());
    list->Release(kMemGfxDevice);
}

// The built-in index is read only from the table the id names: a matrix
// patch with a vector's built-in id takes the identity default.
TEST_F(ThreadedClientTest, AMatrixPatchWithAVectorIdTakesTheDefault)
{
    GfxDisplayList* list = RecordPatchedWorldMatrix(*client, int32_t(0x40000070u));
    Drain();
    const Matrix4x4f identity = Matrix4x4f::Identity();
    EXPECT_EQ((std::vector<std::string>{"SetWorldMatrix(" + TraceGfxDevice::Bytes(&identity, sizeof(identity)) + ")"}),
        TraceWithoutFinish());
    list->Release(kMemGfxDevice);
}

TEST_F(ThreadedClientTest, AnUncacheableRecordingRunsOnceAndIsNotKept)
{
    client->BeginDisplayListRecording();
    std::vector<uint8_t> pixels(16, 9);
    client->UploadTexture2D(3, 2, pixels.data(), pixels.size(), 2, 2, 4, 1, 0, 0, 0);
    GfxDisplayList* list = reinterpret_cast<GfxDisplayList*>(1);
    EXPECT_FALSE(client->EndDisplayListRecording(&list, nullptr));
    EXPECT_EQ(nullptr, list);
    Drain();
    ASSERT_EQ(1u, TraceWithoutFinish().size());
    EXPECT_EQ(0u, TraceWithoutFinish()[0].find("UploadTexture2D(3,"));
}

TEST_F(ThreadedClientTest, ASecondRecordingIsRefusedAndTheFirstGoesOn)
{
    LogCapture log;
    client->BeginDisplayListRecording();
    client->SetViewport(RectInt(1, 1, 1, 1));
    client->BeginDisplayListRecording();
    EXPECT_EQ(1u, log.CountContaining("a display list is already being recorded"));
    client->SetViewport(RectInt(2, 2, 2, 2));
    GfxDisplayList* list = nullptr;
    EXPECT_TRUE(client->EndDisplayListRecording(&list, nullptr));
    EXPECT_EQ(0, client->GetRecordingDepth());
    Drain();
    EXPECT_EQ((std::vector<std::string>{"SetViewport(1,1,1,1)", "SetViewport(2,2,2,2)"}), TraceWithoutFinish());
    list->Release(kMemGfxDevice);
}

// Five lists, each calling the one before: four levels replay, the fifth
// reports and is skipped with the stream kept in step.
TEST_F(ThreadedClientTest, ListsNestFourDeepAndTheFifthIsSkipped)
{
    GfxDisplayList* lists[5] = {};
    for (int i = 0; i < 5; ++i)
    {
        if (i == 4)
            real->trace.clear();
        client->BeginDisplayListRecording();
        client->SetViewport(RectInt(i, 0, 1, 1));
        if (i > 0)
            lists[i - 1]->Call(nullptr);
        LogCapture log;
        ASSERT_TRUE(client->EndDisplayListRecording(&lists[i], nullptr));
        Drain();
        EXPECT_EQ(i == 4 ? 1u : 0u, log.CountContaining("Display lists nest deeper than 4 levels")) << i;
    }
    EXPECT_EQ((std::vector<std::string>{"SetViewport(4,0,1,1)", "SetViewport(3,0,1,1)", "SetViewport(2,0,1,1)",
                  "SetViewport(1,0,1,1)"}),
        TraceWithoutFinish());
    EXPECT_EQ(0, client->GetWorker()->GetDisplayListDepth());
    for (int i = 4; i >= 0; --i)
        lists[i]->Release(kMemGfxDevice);
}
}
