#include <benchmark/benchmark.h>

#include "Runtime/Camera/RenderingCommandBuffer.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Shaders/ShaderKeywords.h"

// Executing a command buffer of 10,000 SetGlobalFloat records against the
// same 10,000 ShaderPropertySheet::SetFloat calls made directly: what the
// stream walk, its bounds checks and the device state it saves cost per
// record. Both cycle through 16 property names, so the sheets stay small
// and alike.

namespace
{
constexpr int kRecords = 10000;
constexpr int kNames = 16;

void BM_CommandBufferSetGlobalFloat10000(benchmark::State& state)
{
    NullGfxDevice device;
    GfxDevice* previous = SetGfxDevice(&device);
    RenderingCommandBuffer buffer;
    for (int i = 0; i < kRecords; ++i)
        buffer.RecordSetGlobalFloat(i % kNames, float(i));
    ShaderPassContext context;
    for (auto _ : state)
    {
        buffer.Execute(context);
        benchmark::ClobberMemory();
    }
    SetGfxDevice(previous);
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_CommandBufferSetGlobalFloat10000)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_CommandBufferSetGlobalFloat10000ReferenceDirect(benchmark::State& state)
{
    ShaderPassContext context;
    for (auto _ : state)
    {
        for (int i = 0; i < kRecords; ++i)
            context.properties.SetFloat(i % kNames, float(i));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_CommandBufferSetGlobalFloat10000ReferenceDirect)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace
