#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Tests/Support/RecordingGfxDevice.h"

// The threaded client's cost on the main thread: 10,000 (SetWorldMatrix,
// SetBlendState, DrawBuffers) triplets written into the stream for a render
// thread that replays them on a recording device, against the same calls
// made directly on a recording device; and one 5 MiB buffer update written
// and replayed through the stream onto a recording device, against one
// memcpy of 5 MiB. The recording device keeps the name of every call it
// receives: both sides empty that list between iterations, outside the
// timing, so neither measures a growing list.

namespace
{
constexpr int kTriplets = 10000;
constexpr size_t kUploadBytes = 5 * 1024 * 1024;

RecordingGfxDevice* s_RenderThreadDevice = nullptr;

GfxDevice* MakeRenderThreadDevice(GfxDeviceRenderer kind)
{
    s_RenderThreadDevice = KEMRA_NEW(RecordingGfxDevice, kMemGfxDevice)(kind);
    return s_RenderThreadDevice;
}

// A client whose render thread replays onto a new recording device (in
// s_RenderThreadDevice).
GfxDeviceClient* MakeThreadedClient()
{
    SetRealGfxDeviceFactoryForTests(&MakeRenderThreadDevice);
    GfxDevice* device = CreateClientGfxDevice(kGfxRendererOpenGLES3x, kGfxCreateThreaded);
    SetRealGfxDeviceFactoryForTests(nullptr);
    return static_cast<GfxDeviceClient*>(device);
}

void WriteTriplets(GfxDevice& device, const DeviceBlendState* blend, VertexBuffer* buffer)
{
    Matrix4x4f world = Matrix4x4f::Identity();
    const VertexStreamSource stream = {buffer, 12};
    DrawBuffersRange range;
    range.vertexCount = 3;
    const ChannelAssigns channels;
    for (int i = 0; i < kTriplets; ++i)
    {
        world.Get(0, 3) = float(i);
        device.SetWorldMatrix(world);
        device.SetBlendState(blend);
        device.DrawBuffers(nullptr, &stream, 1, &range, 1, nullptr, channels);
    }
}

const DeviceBlendState* AlphaBlend(GfxDevice& device)
{
    GfxBlendState blend;
    std::memset(blend.renderTargetWriteMask, 15, 4);
    blend.srcBlend = 5;
    blend.dstBlend = 10;
    return device.CreateBlendState(blend);
}
}

// Each iteration starts from an empty call list, emptied outside the timing.
static void ForgetCallsUntimed(benchmark::State& state, RecordingGfxDevice& device)
{
    state.PauseTiming();
    device.calls.clear();
    state.ResumeTiming();
}

static void BM_ClientWrite(benchmark::State& state)
{
    GfxDeviceClient* client = MakeThreadedClient();
    const DeviceBlendState* blend = AlphaBlend(*client);
    VertexBuffer* buffer = client->CreateVertexBuffer();
    client->FinishRendering();
    double replaySeconds = 0.0;
    for (auto _ : state)
    {
        WriteTriplets(*client, blend, buffer);
        client->Submit();
        // What the render thread still has to replay after the last publish.
        state.PauseTiming();
        const auto start = std::chrono::steady_clock::now();
        client->FinishRendering();
        replaySeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The render thread waits now: its device's list is the main thread's to empty.
        s_RenderThreadDevice->calls.clear();
        state.ResumeTiming();
    }
    state.counters["replay_ms_after_publish"] = 1000.0 * replaySeconds / double(state.iterations());
    client->DeleteBuffer(buffer);
    KEMRA_DELETE(client, kMemGfxDevice);
}
BENCHMARK(BM_ClientWrite)->Unit(benchmark::kMillisecond);

// The whole replay of the same triplets on the render thread: from the
// first write until the recording device has received the last call.
static void BM_ClientWriteAndReplay(benchmark::State& state)
{
    GfxDeviceClient* client = MakeThreadedClient();
    const DeviceBlendState* blend = AlphaBlend(*client);
    VertexBuffer* buffer = client->CreateVertexBuffer();
    client->FinishRendering();
    for (auto _ : state)
    {
        WriteTriplets(*client, blend, buffer);
        client->Submit();
        client->FinishRendering();
        ForgetCallsUntimed(state, *s_RenderThreadDevice);
    }
    client->DeleteBuffer(buffer);
    KEMRA_DELETE(client, kMemGfxDevice);
}
BENCHMARK(BM_ClientWriteAndReplay)->Unit(benchmark::kMillisecond);

static void BM_ClientWriteReferenceDirect(benchmark::State& state)
{
    RecordingGfxDevice device(kGfxRendererOpenGLES3x);
    const DeviceBlendState* blend = AlphaBlend(device);
    VertexBuffer* buffer = device.CreateVertexBuffer();
    for (auto _ : state)
    {
        WriteTriplets(device, blend, buffer);
        benchmark::ClobberMemory();
        ForgetCallsUntimed(state, device);
    }
    device.DeleteBuffer(buffer);
}
BENCHMARK(BM_ClientWriteReferenceDirect)->Unit(benchmark::kMillisecond);

static void BM_StreamedUpload(benchmark::State& state)
{
    GfxDeviceClient* client = MakeThreadedClient();
    VertexBuffer* buffer = client->CreateVertexBuffer();
    std::vector<uint8_t> data(kUploadBytes, 7);
    for (auto _ : state)
    {
        data[0] = uint8_t(state.iterations());
        client->UpdateBuffer(buffer, 1, 0, data.size(), data.data(), 0);
        // Replayed: the recording device holds the bytes when the wait returns.
        client->FinishRendering();
        ForgetCallsUntimed(state, *s_RenderThreadDevice);
    }
    client->DeleteBuffer(buffer);
    KEMRA_DELETE(client, kMemGfxDevice);
}
BENCHMARK(BM_StreamedUpload)->Unit(benchmark::kMillisecond);

static void BM_StreamedUploadReferenceMemcpy(benchmark::State& state)
{
    std::vector<uint8_t> data(kUploadBytes, 7);
    std::vector<uint8_t> copy(kUploadBytes);
    for (auto _ : state)
    {
        data[0] = uint8_t(state.iterations());
        std::memcpy(copy.data(), data.data(), data.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_StreamedUploadReferenceMemcpy)->Unit(benchmark::kMillisecond);
