#include <benchmark/benchmark.h>

#include <cstring>

#include "Benchmarks/Runtime/Serialize/ArrayReadBenchmarkRecords.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Serialize/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

// StreamedReadArray: an array field of 10,000 plain 32-byte records read by a
// class transfer through StreamedReader over MemoryCacheReader, beside memcpy
// of the same bytes. Compare the bytes_per_second of the two.

namespace
{
using namespace arrayreadbench;

// The same record without the opt-in: every field goes through the fast path
// of the cached reader.
struct FieldRecord : PlainRecord
{
    static constexpr bool kAllowTransferOptimization = false;
    static const char* GetTypeString() { return "FieldRecord"; }
};

struct Data
{
    dynamic_array<uint8_t> bytes{kMemDefault};

    Data()
    {
        GetMemoryManager().ThreadInitialize();
        RecordList list;
        WriteRecordList(list, bytes);
    }
};

Data& GetData()
{
    static Data data;
    return data;
}

template<class List>
void ReadArray(benchmark::State& state)
{
    const dynamic_array<uint8_t>& bytes = GetData().bytes;
    List list;
    for (auto _ : state)
    {
        MemoryCacheReader source(bytes);
        StreamedReader reader(0, kMemDefault);
        reader.GetCachedReader().InitRead(source, 0, bytes.size());
        list.Transfer(reader);
        reader.GetCachedReader().End();
        benchmark::DoNotOptimize(list.m_Records.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes.size());
}

void BM_StreamedReadArray(benchmark::State& state)
{
    ReadArray<RecordList>(state);
}
BENCHMARK(BM_StreamedReadArray);

void BM_StreamedReadArrayPerField(benchmark::State& state)
{
    ReadArray<RecordListOf<FieldRecord>>(state);
}
BENCHMARK(BM_StreamedReadArrayPerField);

void BM_MemcpyReference(benchmark::State& state)
{
    const dynamic_array<uint8_t>& bytes = GetData().bytes;
    dynamic_array<uint8_t> out(kMemDefault);
    out.resize_uninitialized(bytes.size());
    for (auto _ : state)
    {
        memcpy(out.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes.size());
}
BENCHMARK(BM_MemcpyReference);
}
