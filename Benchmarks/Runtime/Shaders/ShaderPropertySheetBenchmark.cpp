/*
 * Times finding and overwriting vector properties for 8 and for 16 names. One sheet and one map
 * per size are built on first use and shared by the find and set benchmarks. Setting therefore
 * changes values that stay for later runs, while the names stay the same. Names returns the same
 * ids on each call with the same count, so every timed lookup is a hit. One iteration covers all
 * the names, not one.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "Runtime/Shaders/ShaderPropertySheet.h"

// A sheet's kind-sectioned linear scan beside a hash map from the same name
// ids to value slots: looking every property up once, and setting every
// vector once. The ids are spread like interned names, not 0, 1, 2. The value
// set is made once per pass for both, so neither measures building it.

namespace
{
// The ids run 17, 148, 279 and so on, up to 1982 for 16 names. They never meet 5 or 7, which
// SheetOf uses for its float and its matrix.
std::vector<int> Names(int count)
{
    std::vector<int> names;
    for (int i = 0; i < count; ++i)
        names.push_back(17 + i * 131);
    return names;
}

ShaderPropertySheet& SheetOf(int count)
{
    static ShaderPropertySheet* sheets[2] = {};
    // Slot 0 is for a count of 8 and slot 1 for any other. A third size would need its own slot,
    // or it would share the sheet first built for another count.
    ShaderPropertySheet*& sheet = sheets[count == 8 ? 0 : 1];
    if (sheet == nullptr)
    {
        sheet = new ShaderPropertySheet(kMemShader);
        // A float and a matrix around the vectors, as a material has them.
        sheet->SetFloat(5, 1.0f);
        for (int name : Names(count))
            sheet->SetVector(name, Vector4f(1, 2, 3, 4));
        sheet->SetMatrix(7, Matrix4x4f::Identity());
    }
    return *sheet;
}

// Each name maps to an index into values, so a lookup that only needs the position does not touch
// the vectors.
struct MapSheet
{
    std::unordered_map<int, int> offsets;
    std::vector<Vector4f> values;
};

MapSheet& MapOf(int count)
{
    static MapSheet* maps[2] = {};
    MapSheet*& map = maps[count == 8 ? 0 : 1];
    if (map == nullptr)
    {
        map = new MapSheet();
        for (int name : Names(count))
        {
            // The size before the push is the index the new vector will have, so emplace must come
            // first. The first name gets 0.
            map->offsets.emplace(name, int(map->values.size()));
            map->values.push_back(Vector4f(1, 2, 3, 4));
        }
    }
    return *map;
}
}

static void BM_SheetFindPropertyIndex(benchmark::State& state)
{
    const int count = int(state.range(0));
    const ShaderPropertySheet& sheet = SheetOf(count);
    const std::vector<int> names = Names(count);
    for (auto _ : state)
    {
        for (int name : names)
            benchmark::DoNotOptimize(sheet.FindPropertyIndex(name, ShaderPropertySheet::kVector));
    }
}
BENCHMARK(BM_SheetFindPropertyIndex)->Arg(8)->Arg(16);

static void BM_UnorderedMapFindPropertyIndex(benchmark::State& state)
{
    const int count = int(state.range(0));
    const MapSheet& map = MapOf(count);
    const std::vector<int> names = Names(count);
    for (auto _ : state)
    {
        for (int name : names)
        {
            auto it = map.offsets.find(name);
            // A missing name would give -1, so the comparison with end is part of the timed work
            // even though each name here is present.
            benchmark::DoNotOptimize(it != map.offsets.end() ? it->second : -1);
        }
    }
}
BENCHMARK(BM_UnorderedMapFindPropertyIndex)->Arg(8)->Arg(16);

static void BM_SheetSetVector(benchmark::State& state)
{
    const int count = int(state.range(0));
    ShaderPropertySheet& sheet = SheetOf(count);
    const std::vector<int> names = Names(count);
    float value = 0.0f;
    for (auto _ : state)
    {
        // The value changes with each pass, so no pass writes the same vector as the one before
        // it.
        value += 1.0f;
        const Vector4f vector(value, 2, 3, 4);
        for (int name : names)
            sheet.SetVector(name, vector);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SheetSetVector)->Arg(8)->Arg(16);

static void BM_UnorderedMapSetVector(benchmark::State& state)
{
    const int count = int(state.range(0));
    MapSheet& map = MapOf(count);
    const std::vector<int> names = Names(count);
    float value = 0.0f;
    for (auto _ : state)
    {
        value += 1.0f;
        const Vector4f vector(value, 2, 3, 4);
        for (int name : names)
        {
            auto it = map.offsets.find(name);
            // Setting an unknown name has to add it, so the check belongs to the measured work.
            // The branch is not taken here, because MapOf entered the same names.
            if (it == map.offsets.end())
            {
                it = map.offsets.emplace(name, int(map.values.size())).first;
                map.values.push_back(Vector4f());
            }
            map.values[size_t(it->second)] = vector;
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_UnorderedMapSetVector)->Arg(8)->Arg(16);
