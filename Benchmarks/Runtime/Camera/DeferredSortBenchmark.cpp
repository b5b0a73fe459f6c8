#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "Runtime/Camera/DeferredNodeSort.h"
#include "Runtime/Core/JobQueue.h"

// The deferred paths' sort of 5,000 opaque nodes as the loops run it (over
// jobs the main thread waits for), on one worker and on seven, against
// std::sort of the same indices with the same order on the calling thread.

namespace
{
constexpr int kNodes = 5000;

const std::vector<RenderNode>& Nodes()
{
    static const std::vector<RenderNode> nodes = [] {
        std::mt19937 random(61);
        std::uniform_real_distribution<float> distance(-500.0f, -1.0f);
        std::uniform_int_distribution<int> queue(1990, 2010);
        std::uniform_int_distribution<int> lightmap(0, 3);
        std::vector<RenderNode> made(kNodes);
        for (RenderNode& node : made)
        {
            node = RenderNode{};
            node.queue = int16_t(queue(random));
            node.sortDistance = distance(random);
            node.sortingKey = 0x80008000u;
            node.lightmapIndices = uint32_t(lightmap(random));
        }
        return made;
    }();
    return nodes;
}

void SortOverJobs(benchmark::State& state, int workers)
{
    CreateJobSystem(workers);
    const std::vector<RenderNode>& nodes = Nodes();
    DeferredNodeSort sort;
    for (auto _ : state)
    {
        sort.Start(nodes.data(), nodes.size(), DeferredSortOptions{true, false});
        benchmark::DoNotOptimize(sort.Wait().data());
    }
    DestroyJobSystem();
}

void BM_DeferredNodeSort5000OneWorker(benchmark::State& state)
{
    SortOverJobs(state, 1);
}
BENCHMARK(BM_DeferredNodeSort5000OneWorker)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_DeferredNodeSort5000SevenWorkers(benchmark::State& state)
{
    SortOverJobs(state, 7);
}
BENCHMARK(BM_DeferredNodeSort5000SevenWorkers)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The reference: the same order through std::sort on this thread, the
// index list filled the same way each time.
void BM_DeferredNodeSort5000ReferenceStdSort(benchmark::State& state)
{
    const std::vector<RenderNode>& nodes = Nodes();
    std::vector<uint32_t> indices(nodes.size());
    const DeferredNodeOrder order{nodes.data(), DeferredSortOptions{true, false}};
    for (auto _ : state)
    {
        for (size_t i = 0; i < indices.size(); ++i)
            indices[i] = uint32_t(i);
        std::sort(indices.begin(), indices.end(), order);
        benchmark::DoNotOptimize(indices.data());
    }
}
BENCHMARK(BM_DeferredNodeSort5000ReferenceStdSort)->Unit(benchmark::kMicrosecond)->UseRealTime();
}
