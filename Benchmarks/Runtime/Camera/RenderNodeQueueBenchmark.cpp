#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Graphics/GraphicsClasses.h"
#include "Runtime/Graphics/RenderNodeQueue.h"
#include "Tests/Support/ObjectModelStartup.h"

// AddRenderer of 10,000 two-material renderers into a queue reserved for
// them, against a memcpy of the finished entries and byte tables: the least
// any way of filling the same records could cost.

namespace
{
constexpr int kRenderers = 10000;
// Untimed passes of each side's work before its timing: by the third a run's
// passes are steady.
constexpr int kStartPasses = 3;

class BenchRenderer : public BaseRenderer
{
public:
    BenchRenderer(Material* first, Material* second) : BaseRenderer(kRendererMesh), m_Materials{first, second}
    {
        SetLocalAABB(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
        EnsureTransformInfoUpToDate();
    }
    void Render(int, const ChannelAssigns&) override {}
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 2; }
    PPtr<Material> GetMaterial(int slot) const override { return m_Materials[slot]; }
    void UpdateTransformInfo() override { UpdateWorldAABBFromLocal(); }

private:
    Material* m_Materials[2];
};

Material* MakeMaterial()
{
    Material* material =
        static_cast<Material*>(CreateObjectFromClassID(Material::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    material->Reset();
    return material;
}

struct Renderers
{
    std::vector<std::unique_ptr<BenchRenderer>> list;

    Renderers()
    {
        static bool started = false;
        if (!started)
        {
            started = true;
            GetMemoryManager().ThreadInitialize();
            StartObjectModel();
        }
        Material* first = MakeMaterial();
        Material* second = MakeMaterial();
        for (int i = 0; i < kRenderers; ++i)
            list.push_back(std::make_unique<BenchRenderer>(first, second));
    }
};

Renderers& GetRenderers()
{
    static Renderers s_Renderers;
    return s_Renderers;
}

size_t BytesFor(int renderers)
{
    return size_t(renderers) * (2 * sizeof(RenderNodeMaterial) + 8);
}

void FillQueue(RenderNodeQueue& queue, Renderers& renderers)
{
    for (int i = 0; i < kRenderers; ++i)
        queue.AddRenderer(*renderers.list[size_t(i)], 1, i, 0);
}

void BM_RenderNodeQueueAddRenderer(benchmark::State& state)
{
    Renderers& renderers = GetRenderers();
    // Each run's first fill cost four to five steady ones (the renderers,
    // their materials' look-ups and the queue's storage all cold), and a
    // short run times as much of it as of the fills; the reference fills its
    // queue before timing, so the fills timed here are the steady ones too.
    for (int start = 0; start < kStartPasses; ++start)
    {
        RenderNodeQueue queue;
        queue.ReserveEntries(kRenderers);
        queue.ReserveBytes(BytesFor(kRenderers));
        FillQueue(queue, renderers);
        queue.Cleanup();
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        RenderNodeQueue queue;
        queue.ReserveEntries(kRenderers);
        queue.ReserveBytes(BytesFor(kRenderers));
        state.ResumeTiming();
        FillQueue(queue, renderers);
        benchmark::DoNotOptimize(queue.GetEntry(kRenderers - 1));
        state.PauseTiming();
        queue.Cleanup();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RenderNodeQueueAddRenderer)->Unit(benchmark::kMicrosecond);

void BM_RenderNodeQueueReferenceMemcpy(benchmark::State& state)
{
    Renderers& renderers = GetRenderers();
    RenderNodeQueue finished;
    for (int i = 0; i < kRenderers; ++i)
        finished.AddRenderer(*renderers.list[size_t(i)], 1, i, 0);
    const size_t entryBytes = sizeof(RenderNodeQueueEntry) * finished.GetEntryCount();
    std::vector<uint8_t> entries(entryBytes);
    std::vector<uint8_t> tables(finished.GetByteCount());
    auto copy = [&] {
        std::memcpy(entries.data(), &finished.GetEntry(0), entryBytes);
        std::memcpy(tables.data(), finished.GetBytes(0), tables.size());
        benchmark::DoNotOptimize(entries.data());
        benchmark::DoNotOptimize(tables.data());
    };
    // The first copies of a run, cold, cost two to four steady ones: they are
    // paid before timing, as the case's first fills are.
    for (int start = 0; start < kStartPasses; ++start)
        copy();
    for (auto _ : state)
        copy();
    finished.Cleanup();
}
BENCHMARK(BM_RenderNodeQueueReferenceMemcpy)->Unit(benchmark::kMicrosecond);
}
