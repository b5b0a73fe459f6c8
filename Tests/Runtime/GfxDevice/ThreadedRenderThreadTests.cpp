// The threaded client with a real render thread over a trace device: the
// calls the device receives there are the calls a direct device receives
// from the same script. The main thread only meets the render thread at the
// stream's own synchronisation points (waited commands, fences, presents).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Tests/Runtime/GfxDevice/TraceGfxDevice.h"

namespace
{
TraceGfxDevice* s_RenderThreadDevice = nullptr;

GfxDevice* MakeRenderThreadDevice(GfxDeviceRenderer)
{
    s_RenderThreadDevice = KEMRA_NEW(TraceGfxDevice, kMemGfxDevice)();
    return s_RenderThreadDevice;
}

// A client with a render thread in front of a new trace device.
GfxDeviceClient* MakeRenderThreadClient()
{
    SetRealGfxDeviceFactoryForTests(&MakeRenderThreadDevice);
    GfxDevice* device = CreateClientGfxDevice(kGfxRendererOpenGLES3x, kGfxCreateThreaded);
    SetRealGfxDeviceFactoryForTests(nullptr);
    return static_cast<GfxDeviceClient*>(device);
}

// Whether one of the process's threads carries `name` in /proc.
bool HasThreadNamed(const std::string& name)
{
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error))
    {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        if (std::getline(comm, line) && line == name)
            return true;
    }
    return false;
}

// One frame of the script: state objects, matrices, buffer updates (a 5 MiB
// one every 60th frame), a texture upload, a display-list call, a fence and
// the present; an ownership round trip every 50th frame.
void PlayFrame(GfxDevice& device, int frame, VertexBuffer* buffer, GfxDisplayList* list,
    std::vector<uint8_t>& small, std::vector<uint8_t>& large)
{
    device.BeginFrame();
    GfxBlendState blend;
    std::memset(blend.renderTargetWriteMask, 15, 4);
    blend.srcBlend = uint8_t(2 + frame % 5);
    device.SetBlendState(device.CreateBlendState(blend));
    GfxRasterState raster;
    raster.cullMode = frame % 3;
    raster.depthBias = frame % 4;
    device.SetRasterState(device.CreateRasterState(raster));
    Matrix4x4f world = Matrix4x4f::Identity();
    world.Get(0, 3) = float(frame);
    device.SetWorldMatrix(world);
    device.SetViewport(RectInt(frame, 0, 64, 32));
    small[0] = uint8_t(frame);
    device.UpdateBuffer(buffer, 1, 0, small.size(), small.data(), 0);
    if (frame % 60 == 0)
    {
        large[frame % large.size()] = uint8_t(frame);
        device.UpdateBuffer(buffer, 1, 0, large.size(), large.data(), 0);
    }
    if (frame % 10 == 0)
        device.UploadTexture2D(5, 2, small.data(), 64, 4, 4, 4, 1, 0, 0, 0);
    if (list != nullptr)
        list->Call(nullptr);
    if (frame % 50 == 0)
    {
        device.AcquireThreadOwnership();
        device.SetViewport(RectInt(0, frame, 1, 1));
        device.ReleaseThreadOwnership();
    }
    device.WaitOnCPUFence(device.GetFrameFence());
    device.EndFrame();
    device.PresentFrame();
}

// Holds the render thread until the main thread lets it go.
void WaitUntilReleased(void* flag)
{
    while (!static_cast<std::atomic<bool>*>(flag)->load(std::memory_order_acquire))
        std::this_thread::yield();
}

std::vector<std::string> PlayFrames(GfxDevice& device, TraceGfxDevice& real, GfxDisplayList* list)
{
    std::vector<uint8_t> small(1024, 1);
    std::vector<uint8_t> large(5 * 1024 * 1024, 2);
    VertexBuffer* buffer = device.CreateVertexBuffer();
    for (int frame = 0; frame < 300; ++frame)
        PlayFrame(device, frame, buffer, list, small, large);
    device.DeleteBuffer(buffer);
    // A waited command: everything before it has run on the render thread.
    device.FinishRendering();
    return real.trace;
}
}

TEST(ThreadedRenderThreadTests, ThreeHundredFramesOnTheRenderThreadReachTheDeviceAsTheyDoDirectly)
{
    TraceGfxDevice direct;
    const std::vector<std::string> expected = PlayFrames(direct, direct, nullptr);

    GfxDeviceClient* client = MakeRenderThreadClient();
    ASSERT_NE(nullptr, client);
    ASSERT_TRUE(client->GetWorker()->HasThread());
    SetGfxDevice(client);
    const std::vector<std::string> threaded = PlayFrames(*client, *s_RenderThreadDevice, nullptr);
    // The render thread has answered a waited command, so it has long named itself.
    EXPECT_TRUE(HasThreadNamed("KemraGfxDeviceW"));
    SetGfxDevice(nullptr);
    KEMRA_DELETE(client, kMemGfxDevice);
    EXPECT_GT(expected.size(), 300u * 8);
    EXPECT_EQ(expected, threaded);
}

// A display list recorded on the main thread replays on the render thread
// every frame it is called.
TEST(ThreadedRenderThreadTests, ADisplayListCalledEveryFrameReplaysOnTheRenderThread)
{
    GfxDeviceClient* client = MakeRenderThreadClient();
    ASSERT_NE(nullptr, client);
    SetGfxDevice(client);
    client->BeginDisplayListRecording();
    client->SetScissorRect(RectInt(7, 7, 7, 7));
    GfxDisplayList* list = nullptr;
    ASSERT_TRUE(client->EndDisplayListRecording(&list, nullptr));
    for (int frame = 0; frame < 20; ++frame)
    {
        client->BeginFrame();
        list->Call(nullptr);
        client->EndFrame();
        client->PresentFrame();
    }
    client->FinishRendering();
    const std::vector<std::string>& trace = s_RenderThreadDevice->trace;
    EXPECT_EQ(21, std::count(trace.begin(), trace.end(), std::string("SetScissorRect(7,7,7,7)")));
    EXPECT_EQ(20, s_RenderThreadDevice->GetPresentFrameCount());
    list->Release(kMemGfxDevice);
    SetGfxDevice(nullptr);
    KEMRA_DELETE(client, kMemGfxDevice);
}

// Runs of commands that need no wait and that are longer than the ring: the
// render thread gives the room back as it goes and the writer publishes
// before it could fill the ring with what the render thread cannot see.
TEST(ThreadedRenderThreadTests, RunsOfCommandsLongerThanTheRingReachTheRenderThread)
{
    GfxDeviceClient* client = MakeRenderThreadClient();
    ASSERT_NE(nullptr, client);
    // 68 bytes a matrix: 150,000 of them pass the 8 MiB ring, none publishes.
    Matrix4x4f world = Matrix4x4f::Identity();
    for (int i = 0; i < 150000; ++i)
    {
        world.Get(0, 3) = float(i % 7);
        client->SetWorldMatrix(world);
    }
    // Each draw publishes; the stream still fills many times over.
    VertexBuffer* buffer = client->CreateVertexBuffer();
    const VertexStreamSource stream = {buffer, 12};
    DrawBuffersRange range;
    range.vertexCount = 3;
    const ChannelAssigns channels;
    for (int i = 0; i < 60000; ++i)
    {
        client->SetWorldMatrix(world);
        client->DrawBuffers(nullptr, &stream, 1, &range, 1, nullptr, channels);
    }
    client->DeleteBuffer(buffer);
    client->FinishRendering();
    const std::vector<std::string>& trace = s_RenderThreadDevice->trace;
    EXPECT_EQ(60000, std::count_if(trace.begin(), trace.end(),
                         [](const std::string& call) { return call.compare(0, 12, "DrawBuffers(") == 0; }));
    EXPECT_EQ(210000, std::count_if(trace.begin(), trace.end(),
                          [](const std::string& call) { return call.compare(0, 15, "SetWorldMatrix(") == 0; }));
    KEMRA_DELETE(client, kMemGfxDevice);
}

// Updates larger than half the ring, behind work the render thread has not
// run, reach it in blocks of their own, up to a budget of bytes out at once.
// While the render thread is held, the update past the budget streams
// through the ring instead, and every update arrives whole; the blocks all
// come back.
TEST(ThreadedRenderThreadTests, LargeUpdatesPastTheBlockBudgetStreamAndEveryOneArrivesWhole)
{
    GfxDeviceClient* client = MakeRenderThreadClient();
    ASSERT_NE(nullptr, client);
    const GfxDeviceWorker& worker = *client->GetWorker();
    constexpr size_t kSize = 5 * 1024 * 1024;
    const size_t fitting = GfxDeviceWorker::kDataBlockBudget / kSize;
    std::atomic<bool> released{false};
    client->IssuePluginEventAndData(&WaitUntilReleased, &released);
    // Published: the render thread has work it cannot finish, so no update
    // is copied from the caller's bytes while the client waits.
    client->Submit();
    std::vector<VertexBuffer*> buffers;
    std::vector<size_t> bytesOut;
    std::vector<uint8_t> data(kSize);
    for (size_t i = 0; i <= fitting; ++i)
    {
        for (size_t b = 0; b < kSize; ++b)
            data[b] = uint8_t(b * 7 + i);
        buffers.push_back(client->CreateVertexBuffer());
        client->UpdateBuffer(buffers.back(), 1, 0, kSize, data.data(), 0);
        bytesOut.push_back(worker.GetDataBlockBytesOut());
    }
    released.store(true, std::memory_order_release);
    client->FinishRendering();
    EXPECT_EQ(fitting * kSize, bytesOut[fitting - 1]);
    EXPECT_EQ(fitting * kSize, bytesOut[fitting]);
    EXPECT_EQ(0u, worker.GetDataBlockBytesOut());
    for (size_t i = 0; i < buffers.size(); ++i)
    {
        SCOPED_TRACE(i);
        for (size_t b = 0; b < kSize; ++b)
            data[b] = uint8_t(b * 7 + i);
        const uint8_t* stored = s_RenderThreadDevice->GetBufferData(RealBuffer(buffers[i]));
        ASSERT_NE(nullptr, stored);
        EXPECT_EQ(0, std::memcmp(stored, data.data(), kSize));
        client->DeleteBuffer(buffers[i]);
    }
    KEMRA_DELETE(client, kMemGfxDevice);
}
