/*
 * Times TypeTreeReader filling a record list from bytes whose stored tree disagrees with the
 * running class at one field. The bytes and the edited tree are built once in a function-local
 * static, before the timed loop. Each iteration then sets up a new reader over them and transfers
 * into the same list, which is checked once the loop has ended.
 */
#include <benchmark/benchmark.h>

#include "Benchmarks/Runtime/Serialize/ArrayReadBenchmarkRecords.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Serialize/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

// TypeTreeReadConverted: the records of StreamedReadArray (10,000 plain 32-byte
// records) read through TypeTreeReader against a stored tree that differs from
// the running one: the stored "m_Flags" is an "int" and converts per element.
// Compare its bytes_per_second with BM_StreamedReadArray's.

namespace
{
using namespace arrayreadbench;

struct StoredData
{
    dynamic_array<uint8_t> bytes{kMemDefault};
    TypeTree tree;

    StoredData()
    {
        GetMemoryManager().ThreadInitialize();
        CreateTypeTreeReaderRegistries();
        RegisterTypeTreeConversions();
        RecordList list;
        WriteRecordList(list, bytes);
        TypeTreeGenerator generator(tree, 0, &list, sizeof(list));
        RedirectTransfer(generator, list);
        // The tree is generated from the running class, so the mismatch has to be made afterwards.
        // Only the type name changes and the bytes stay as written.
        for (size_t i = 0; i < tree.Nodes().size(); ++i)
            if (strcmp(TypeTreeIterator(&tree, i).GetName(), "m_Flags") == 0)
                tree.InternString(tree.Nodes()[i].m_TypeStrOffset, "int");
    }
};

StoredData& GetStoredData()
{
    static StoredData data;
    return data;
}

void BM_TypeTreeReadConverted(benchmark::State& state)
{
    StoredData& data = GetStoredData();
    RecordList list;
    for (auto _ : state)
    {
        MemoryCacheReader source(data.bytes);
        TypeTreeReader reader;
        reader.SetupRead(TypeTreeIterator(data.tree), 0, data.bytes.size(), 0, kMemDefault).InitRead(source, 0, data.bytes.size());
        RedirectTransfer(reader, list);
        reader.GetCachedReader().End();
        benchmark::DoNotOptimize(list.m_Records.data());
        benchmark::ClobberMemory();
    }
    // The list outlives the loop, so this sees the last pass. Record 7 must come back with index 7
    // and flags 0x10, or the run is reported as an error.
    if (list.m_Records.size() != kElementCount || list.m_Records[7].m_Flags != 0x10 || list.m_Records[7].m_Index != 7)
        state.SkipWithError("the converted read lost data");
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)data.bytes.size());
}
BENCHMARK(BM_TypeTreeReadConverted);
}
