#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "Runtime/Camera/ForwardSort.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Core/JobQueue.h"

// The forward walk's opaque sort of 5,000 draw items as the render loop runs
// it (split over jobs the main thread waits for), against std::sort of the same items
// with the same comparator on the calling thread.

namespace
{
constexpr int kItems = 5000;

struct SortInput
{
    std::vector<RenderNode> nodes;
    std::vector<ForwardDrawItem> items;

    SortInput()
    {
        std::mt19937 random(51);
        std::uniform_real_distribution<float> distance(-500.0f, -1.0f);
        std::uniform_int_distribution<int> queue(1990, 2010);
        nodes.resize(kItems);
        for (int i = 0; i < kItems; ++i)
        {
            RenderNode& node = nodes[size_t(i)];
            node = RenderNode{};
            node.queue = int16_t(queue(random));
            node.sortDistance = distance(random);
            node.sortingKey = 0x80008000u;
            node.lightmapIndices = 0xFFFFFFFFu;
            items.push_back(ForwardDrawItem{nullptr, i, 1u << 24});
        }
    }
};

SortInput& Input()
{
    static SortInput input;
    return input;
}

// Argument: the job system's worker count.
void BM_ForwardSortOpaqueAsJob(benchmark::State& state)
{
    CreateJobSystem(int(state.range(0)));
    SortInput& input = Input();
    std::vector<ForwardDrawItem> items;
    for (auto _ : state)
    {
        state.PauseTiming();
        items = input.items;
        state.ResumeTiming();
        const ForwardSortData data{items.data(), items.size(), input.nodes.data(), true, true};
        ParallelForwardSort sort(items.data(), items.size(), ForwardItemOrder{&data});
        JobFence fence;
        sort.Schedule(fence);
        WaitForJobFence(fence);
    }
    benchmark::DoNotOptimize(items.data());
    DestroyJobSystem();
}
BENCHMARK(BM_ForwardSortOpaqueAsJob)->Arg(1)->Arg(7)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The reference: the same comparator through std::sort on this thread.
void BM_ForwardSortReferenceStdSort(benchmark::State& state)
{
    SortInput& input = Input();
    std::vector<ForwardDrawItem> items;
    for (auto _ : state)
    {
        state.PauseTiming();
        items = input.items;
        state.ResumeTiming();
        ForwardSortData data{items.data(), items.size(), input.nodes.data(), true, true};
        std::sort(items.begin(), items.end(),
            [&data](const ForwardDrawItem& a, const ForwardDrawItem& b) { return OpaqueItemLess(data, a, b); });
    }
    benchmark::DoNotOptimize(items.data());
}
BENCHMARK(BM_ForwardSortReferenceStdSort)->Unit(benchmark::kMicrosecond)->UseRealTime();
}
