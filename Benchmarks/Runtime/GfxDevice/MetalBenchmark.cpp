#include <cstdlib>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "Platform/Metal/MTLDevice.h"
#include "Runtime/GfxDevice/metal/ConstantBufferRingMetal.h"
#include "Runtime/GfxDevice/metal/MetalFrameState.h"
#include "Runtime/GfxDevice/metal/TextureMetal.h"

// The Metal device's constant ring laying out draws (a block, two stage
// areas, the layout's end and the carry forward that copies the block)
// beside memcpy of the same 512-byte blocks; and texture records from the
// fixed-block pool beside malloc and free of the same size.

namespace
{
constexpr int kLayouts = 10000;
constexpr int kRecords = 10000;
constexpr int kBlockBytes = 512;

void MetalRingLayout(benchmark::State& state)
{
    MTLDevice* device = MTLCreateSystemDefaultDeviceObject();
    // Every frame counts as completed: the ring reuses its buffers as a
    // steady frame rate lets it.
    GetMetalFrameState().lastCompletedFrame.store(1 << 30);
    ConstantBufferRingMetal ring;
    ring.SetDevice(device);
    ring.NextFrame();
    for (auto _ : state)
    {
        for (int i = 0; i < kLayouts; ++i)
        {
            ring.BeginDrawBlock();
            ring.ReserveStage(1, 200);
            ring.ReserveStage(2, 100);
            ring.EndDrawLayout();
            ring.CarryForward();
        }
        benchmark::DoNotOptimize(ring.GetWriteOffset());
        ring.NextFrame();
    }
    ring.Release();
    MTLRelease(device);
}
BENCHMARK(MetalRingLayout);

// The reference: the carry forward's copy alone, block after block through
// a buffer of the ring's size.
void MetalRingLayoutReference(benchmark::State& state)
{
    std::vector<uint8_t> buffer(ConstantBufferRingMetal::kBufferSize);
    for (auto _ : state)
    {
        int offset = 0;
        for (int i = 0; i < kLayouts; ++i)
        {
            int next = offset + kBlockBytes;
            if (next + kBlockBytes > ConstantBufferRingMetal::kBufferSize)
                next = 0;
            std::memcpy(buffer.data() + next, buffer.data() + offset, kBlockBytes);
            offset = next;
        }
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(MetalRingLayoutReference);

void MetalTextureRecords(benchmark::State& state)
{
    TextureRecordPoolMetal pool;
    std::vector<TextureRecordMetal*> records(kRecords);
    for (auto _ : state)
    {
        for (int i = 0; i < kRecords; ++i)
            records[size_t(i)] = pool.Allocate();
        for (int i = kRecords - 1; i >= 0; --i)
            pool.Free(records[size_t(i)]);
        benchmark::DoNotOptimize(records.data());
    }
}
BENCHMARK(MetalTextureRecords);

void MetalTextureRecordsReference(benchmark::State& state)
{
    std::vector<void*> records(kRecords);
    for (auto _ : state)
    {
        for (int i = 0; i < kRecords; ++i)
        {
            records[size_t(i)] = std::malloc(sizeof(TextureRecordMetal));
            // The pool hands records out zeroed.
            std::memset(records[size_t(i)], 0, sizeof(TextureRecordMetal));
        }
        for (int i = kRecords - 1; i >= 0; --i)
            std::free(records[size_t(i)]);
        benchmark::DoNotOptimize(records.data());
    }
}
BENCHMARK(MetalTextureRecordsReference);
} // namespace
