#include <benchmark/benchmark.h>

#include <cstdio>

#include "Runtime/Core/StringUtilities.h"

// FormatString beside a bare snprintf into a stack buffer: the ratio is the
// cost of handing the result back as a string.
static void BM_FormatString(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(FormatString("%s %d %f", "value", 42, 1.5));
}
BENCHMARK(BM_FormatString);

static void BM_FormatStringReferenceSnprintf(benchmark::State& state)
{
    char buffer[64];
    for (auto _ : state)
    {
        snprintf(buffer, sizeof(buffer), "%s %d %f", "value", 42, 1.5);
        benchmark::DoNotOptimize(buffer);
    }
}
BENCHMARK(BM_FormatStringReferenceSnprintf);
