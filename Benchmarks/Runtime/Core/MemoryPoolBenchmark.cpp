/*
 * Times rounds of taking 1024 blocks and then giving them back in the order they were taken, once
 * through a pool and once through malloc and free. Both cases report items as iterations times
 * 1024, so their rates compare directly.
 */
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "Runtime/Core/MemoryPool.h"

// 1024 blocks of 32 bytes taken and given back, from a pool and from malloc.
static const int kBlocks = 1024;

static void BM_MemoryPoolAllocateFree(benchmark::State& state)
{
    // Made before the timed loop: its construction is not measured, and one pool serves all the
    // rounds.
    MemoryPool pool(32, 16384);
    std::vector<void*> blocks(kBlocks);
    for (auto _ : state)
    {
        for (void*& block : blocks)
            block = pool.AllocateBlock();
        benchmark::DoNotOptimize(blocks.data());
        for (void* block : blocks)
            pool.Deallocate(block);
    }
    state.SetItemsProcessed(state.iterations() * kBlocks);
}
BENCHMARK(BM_MemoryPoolAllocateFree);

static void BM_MemoryPoolReferenceMalloc(benchmark::State& state)
{
    std::vector<void*> blocks(kBlocks);
    for (auto _ : state)
    {
        for (void*& block : blocks)
            block = malloc(32);
        benchmark::DoNotOptimize(blocks.data());
        for (void* block : blocks)
            free(block);
    }
    state.SetItemsProcessed(state.iterations() * kBlocks);
}
BENCHMARK(BM_MemoryPoolReferenceMalloc);
