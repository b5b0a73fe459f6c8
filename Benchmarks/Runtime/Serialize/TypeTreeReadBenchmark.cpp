#include <benchmark/benchmark.h>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Serialize/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialize/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

// TypeTreeReadConverted: the records of StreamedReadArray (10,000 plain 32-byte
// records) read through TypeTreeReader against a stored tree that differs from
// the running one: the stored "m_Flags" is an "int" and converts per element.
// Compare its bytes_per_second with BM_StreamedReadArray's.

namespace
{
constexpr size_t kElementCount = 10000;

struct TreeRecord
{
    DECLARE_SERIALIZE_NO_PPTR_PLAIN(TreeRecord)
    float m_Position[3];
    float m_Weight;
    int32_t m_Index;
    uint32_t m_Flags;
    float m_Time;
    float m_Value;
};
static_assert(sizeof(TreeRecord) == 32, "a 32-byte record");

template<class TransferFunction>
void TreeRecord::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Position[0], "x");
    transfer.Transfer(m_Position[1], "y");
    transfer.Transfer(m_Position[2], "z");
    transfer.Transfer(m_Weight, "m_Weight");
    transfer.Transfer(m_Index, "m_Index");
    transfer.Transfer(m_Flags, "m_Flags");
    transfer.Transfer(m_Time, "m_Time");
    transfer.Transfer(m_Value, "m_Value");
}

struct TreeRecordList
{
    static const char* GetTypeString() { return "RecordList"; }
    static constexpr bool kMightContainPPtr = false;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.Transfer(m_Records, "m_Records"); }
    dynamic_array<TreeRecord> m_Records{kMemDefault};
};

struct StoredData
{
    dynamic_array<uint8_t> bytes{kMemDefault};
    TypeTree tree;

    StoredData()
    {
        GetMemoryManager().ThreadInitialize();
        CreateTypeTreeReaderRegistries();
        RegisterTypeTreeConversions();
        TreeRecordList list;
        for (size_t i = 0; i < kElementCount; ++i)
        {
            TreeRecord& r = list.m_Records.push_back();
            r.m_Position[0] = (float)i;
            r.m_Position[1] = 1.0f;
            r.m_Position[2] = 2.0f;
            r.m_Weight = 0.5f;
            r.m_Index = (int32_t)i;
            r.m_Flags = 0x10;
            r.m_Time = 0.25f * (float)i;
            r.m_Value = -1.0f;
        }
        MemoryCacheWriter sink(bytes);
        StreamedWriter writer;
        writer.GetCachedWriter().InitWrite(sink);
        list.Transfer(writer);
        writer.GetCachedWriter().CompleteWriting();

        TypeTreeGenerator generator(tree, 0, &list, sizeof(list));
        RedirectTransfer(generator, list);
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
    TreeRecordList list;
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
    if (list.m_Records.size() != kElementCount || list.m_Records[7].m_Flags != 0x10 || list.m_Records[7].m_Index != 7)
        state.SkipWithError("the converted read lost data");
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)data.bytes.size());
}
BENCHMARK(BM_TypeTreeReadConverted);
}
