#include <benchmark/benchmark.h>

#include <cstring>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Serialize/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialize/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

// StreamedReadArray: an array field of 10,000 plain 32-byte records read by a
// class transfer through StreamedReader over MemoryCacheReader, beside memcpy
// of the same bytes. Compare the bytes_per_second of the two.

namespace
{
constexpr size_t kElementCount = 10000;

struct PlainRecord
{
    DECLARE_SERIALIZE_NO_PPTR_PLAIN(PlainRecord)
    float m_Position[3];
    float m_Weight;
    int32_t m_Index;
    uint32_t m_Flags;
    float m_Time;
    float m_Value;
};
static_assert(sizeof(PlainRecord) == 32, "a 32-byte record");

template<class TransferFunction>
void PlainRecord::Transfer(TransferFunction& transfer)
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

// The same record without the opt-in: every field goes through the fast path
// of the cached reader.
struct FieldRecord : PlainRecord
{
    static constexpr bool kAllowTransferOptimization = false;
    static const char* GetTypeString() { return "FieldRecord"; }
};

template<class Record>
struct RecordListOf
{
    static const char* GetTypeString() { return "RecordList"; }
    static constexpr bool kMightContainPPtr = false;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.Transfer(m_Records, "m_Records"); }
    dynamic_array<Record> m_Records{kMemDefault};
};
typedef RecordListOf<PlainRecord> RecordList;

struct Data
{
    dynamic_array<uint8_t> bytes{kMemDefault};

    Data()
    {
        GetMemoryManager().ThreadInitialize();
        RecordList list;
        for (size_t i = 0; i < kElementCount; ++i)
        {
            PlainRecord& r = list.m_Records.push_back();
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
