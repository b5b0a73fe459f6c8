#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory_resource>
#include <random>
#include <unordered_map>
#include <vector>

#include "Runtime/Core/MainThread.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/RuntimeInitialize.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/PPtr.h"
#include "artifacts/generated/common/runtime/RegisterAllClasses.h"
#include "Benchmarks/Runtime/Objects/BenchmarkStartup.h"

// Persistent-pointer dereference beside std::unordered_map::find over the same
// 100,000 IDs, and the derivation bit test beside a walk up the base chain.

namespace
{
constexpr int kObjectCount = 100000;

struct Objects
{
    std::vector<int32_t> ids;
    // The map's nodes in a block of their own, as the registry's table is.
    // From the heap they fall between the objects made in the same loop,
    // spread over 30 MB, and the look-ups timed translation misses and the
    // shared cache's other tenants more than the map.
    std::pmr::monotonic_buffer_resource referenceNodes{size_t(kObjectCount) * 64};
    std::pmr::unordered_map<int32_t, Object*> reference{&referenceNodes};

    Objects()
    {
        StartObjectModelForBenchmarks();
        for (int i = 0; i < kObjectCount; ++i)
        {
            Object* object = CreateObjectFromClassID(kTransformClassID, 0, kMemBaseObject, kCreateObjectDefault);
            ids.push_back(object->GetInstanceID());
            reference.emplace(object->GetInstanceID(), object);
        }
        // Visit in a random order, as pointers between objects do.
        std::mt19937 random(12345);
        std::shuffle(ids.begin(), ids.end(), random);
    }
};

Objects& GetObjects()
{
    static Objects objects;
    return objects;
}

void BM_PPtrDereference(benchmark::State& state)
{
    const std::vector<int32_t>& ids = GetObjects().ids;
    for (auto _ : state)
    {
        for (int32_t id : ids)
            benchmark::DoNotOptimize(PPtr<Object>::FromInstanceID(id).Dereference());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjectCount);
}
// Target: ratio <= 0.8 against BM_PPtrDereferenceReferenceUnorderedMap.
BENCHMARK(BM_PPtrDereference);

void BM_PPtrDereferenceReferenceUnorderedMap(benchmark::State& state)
{
    Objects& objects = GetObjects();
    for (auto _ : state)
    {
        for (int32_t id : objects.ids)
        {
            auto it = objects.reference.find(id);
            benchmark::DoNotOptimize(it == objects.reference.end() ? nullptr : it->second);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjectCount);
}
BENCHMARK(BM_PPtrDereferenceReferenceUnorderedMap);

struct ClassPairs
{
    std::vector<std::pair<int, int>> pairs;
    ClassPairs()
    {
        GetObjects();
        std::vector<int> classes;
        Object::FindAllDerivedClasses(Object::kClassID, classes, false);
        for (int derived : classes)
        {
            for (int base : classes)
                pairs.emplace_back(derived, base);
        }
    }
};

const std::vector<std::pair<int, int>>& GetPairs()
{
    static ClassPairs pairs;
    return pairs.pairs;
}

void BM_IsDerivedFrom(benchmark::State& state)
{
    const auto& pairs = GetPairs();
    for (auto _ : state)
    {
        int hits = 0;
        for (const auto& pair : pairs)
            hits += IsDerivedFrom(pair.first, pair.second);
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(pairs.size()));
}
BENCHMARK(BM_IsDerivedFrom);


void BM_IsDerivedFromReferenceBaseChainWalk(benchmark::State& state)
{
    const auto& pairs = GetPairs();
    // The walk starts from records looked up once, as a cached caller would.
    std::vector<std::pair<const ClassRTTI*, int>> records;
    for (const auto& pair : pairs)
        records.emplace_back(ClassIDToRTTI(pair.first), pair.second);
    for (auto _ : state)
    {
        int hits = 0;
        for (const auto& record : records)
        {
            for (const ClassRTTI* rtti = record.first; rtti != nullptr; rtti = rtti->base)
            {
                if (rtti->classID == record.second)
                {
                    ++hits;
                    break;
                }
            }
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(pairs.size()));
}
BENCHMARK(BM_IsDerivedFromReferenceBaseChainWalk);
}
