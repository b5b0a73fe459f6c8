/*
 * Delivers the same 10,000 draws in two ways to renderers that only add to a counter, so the time
 * left is mostly that of the calls. One case installs a null device, adds every draw to a batch
 * and flushes it; the other goes through base pointers. Both count draws as items, so their rates
 * compare directly.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"

// BatchRenderer::Add and Flush of 10,000 mergeable draws of one pass with a
// renderer that counts what it is handed, against 10,000 direct virtual
// calls of its single draw: what merging costs over drawing each at once.

namespace
{
constexpr int kDraws = 10000;

class CountingRenderer : public BaseRenderer
{
public:
    CountingRenderer() : BaseRenderer(kRendererMesh) {}
    void Render(int subset, const ChannelAssigns&) override { count += subset + 1; }
    // Adds what single Render calls would: subset 0 counts 1, so three merged entries of subset 0
    // add 3, all to the renderer that receives the call.
    void RenderMultiple(const BatchEntry* entries, int entryCount, bool, const ChannelAssigns&) override
    {
        for (int i = 0; i < entryCount; ++i)
            count += entries[i].subsetIndex + 1;
    }
    bool CanDynamicBatch() const override { return true; }
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 0; }
    PPtr<Material> GetMaterial(int) const override { return PPtr<Material>(); }
    void UpdateTransformInfo() override {}
    long count = 0;
};

struct Device
{
    NullGfxDevice device;
    Device() { SetGfxDevice(&device); }
};

// The static is built on the first call and lives until the program exits, so the pointer passed
// to SetGfxDevice outlives the benchmark that asked for it.
Device& GetBenchDevice()
{
    static Device device;
    return device;
}

void BM_BatchRendererAddAndFlushMergeable(benchmark::State& state)
{
    GetBenchDevice();
    std::vector<CountingRenderer> renderers(kDraws);
    const TransformInfo info{Matrix4x4f::Identity(), AABB::zero, AABB::zero, 0};
    const ChannelAssigns channels;
    const ChannelAssigns* pass = &channels;
    for (auto _ : state)
    {
        BatchRenderer batch;
        for (CountingRenderer& renderer : renderers)
            batch.Add(renderer, info, 0, pass, true);
        batch.Flush();
    }
    benchmark::DoNotOptimize(renderers[0].count);
    state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_BatchRendererAddAndFlushMergeable);

// The reference: the same renderers drawn one virtual call each.
void BM_BatchRendererReferenceDirectCalls(benchmark::State& state)
{
    std::vector<CountingRenderer> renderers(kDraws);
    // Pointers to the base class make the timed loop call through the virtual function. They stay
    // valid because renderers is not resized after this.
    std::vector<BaseRenderer*> pointers;
    for (CountingRenderer& renderer : renderers)
        pointers.push_back(&renderer);
    const ChannelAssigns pass;
    for (auto _ : state)
    {
        for (BaseRenderer* renderer : pointers)
            renderer->Render(0, pass);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(renderers[0].count);
    state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_BatchRendererReferenceDirectCalls);
}
