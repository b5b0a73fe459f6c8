#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "Runtime/Core/CommonString.h"
#include "Runtime/Core/ConstantString.h"

// Names a type tree asks for: early, middle and late table entries and one miss.
static const char* const kNames[] = {"AABB", "int", "m_GameObject", "Vector4f", "m_ScriptingClassIdentifier",
    "NotACommonName"};

// The index look-up beside the linear scan used before the index exists.
static void BM_ConstantStringTableFindIndexed(benchmark::State& state)
{
    ConstantStringTable::CreateIndex();
    for (auto _ : state)
    {
        for (const char* name : kNames)
            benchmark::DoNotOptimize(ConstantStringTable::Find(name));
    }
    ConstantStringTable::DestroyIndex();
}
BENCHMARK(BM_ConstantStringTableFindIndexed);

static void BM_ConstantStringTableFindReferenceScan(benchmark::State& state)
{
    ConstantStringTable::DestroyIndex();
    for (auto _ : state)
    {
        for (const char* name : kNames)
            benchmark::DoNotOptimize(ConstantStringTable::Find(name));
    }
}
BENCHMARK(BM_ConstantStringTableFindReferenceScan);

// Sharing a heap name beside copying it into a std::string.
static void BM_ConstantStringCopy(benchmark::State& state)
{
    ConstantString name("a name that is not in the common table");
    for (auto _ : state)
    {
        ConstantString copy(name);
        benchmark::DoNotOptimize(copy.c_str());
    }
}
BENCHMARK(BM_ConstantStringCopy);

static void BM_ConstantStringCopyReferenceStdString(benchmark::State& state)
{
    std::string name("a name that is not in the common table");
    for (auto _ : state)
    {
        std::string copy(name);
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_ConstantStringCopyReferenceStdString);
