#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "Runtime/Camera/LODGroupManager.h"

// One camera's LOD refresh over 10,000 groups of three levels (no fades)
// through LODGroupManager::UpdateCamera, against a plain loop over the same
// records that computes the same metric and runs the same level search.

namespace
{
constexpr int kGroups = 10000;

std::vector<LODGroupRecord> MakeRecords()
{
    std::mt19937 random(93);
    std::uniform_real_distribution<float> place(-200.0f, 200.0f);
    std::vector<LODGroupRecord> records(kGroups);
    for (LODGroupRecord& record : records)
    {
        record.referencePoint = Vector3f(place(random), place(random), place(random));
        record.levelCount = 3;
        record.levelHeights[0] = 60.0f;
        record.levelHeights[1] = 150.0f;
        record.levelHeights[2] = 300.0f;
        record.cullHeight = 300.0f;
    }
    return records;
}

const std::vector<LODGroupRecord>& Records()
{
    static const std::vector<LODGroupRecord> records = MakeRecords();
    return records;
}

void BM_LODGroupManagerUpdateCamera10000(benchmark::State& state)
{
    LODGroupManager manager;
    for (const LODGroupRecord& record : Records())
        manager.AddGroup(record);
    const LODCameraParams params;
    double now = 0.0;
    for (auto _ : state)
    {
        // A second later each time, so that every call recomputes the cache.
        now += 1.0;
        const CullingLODData data = manager.UpdateCamera(params, 1, now, 0.016f);
        benchmark::DoNotOptimize(data.visibleMasks);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LODGroupManagerUpdateCamera10000)->Unit(benchmark::kMicrosecond);

// The reference: the records in one array, the masks and fades in two more.
void BM_LODGroupManagerUpdateCamera10000ReferenceNaiveLoop(benchmark::State& state)
{
    const std::vector<LODGroupRecord>& records = Records();
    std::vector<uint8_t> masks(records.size());
    std::vector<float> fades(records.size());
    const LODCameraParams params;
    const float scale = 2.0f * std::tan(params.fieldOfView * float(M_PI) / 360.0f);
    for (auto _ : state)
    {
        for (size_t i = 0; i < records.size(); ++i)
        {
            const LODGroupRecord& record = records[i];
            const float metric = scale * Magnitude(record.referencePoint - params.position);
            int level = 0;
            while (level < record.levelCount && !(record.levelHeights[level] > metric))
                ++level;
            masks[i] = metric > record.cullHeight || level == record.levelCount ? 0 : uint8_t(1u << level);
            fades[i] = 0.0f;
        }
        benchmark::DoNotOptimize(masks.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LODGroupManagerUpdateCamera10000ReferenceNaiveLoop)->Unit(benchmark::kMicrosecond);
}
