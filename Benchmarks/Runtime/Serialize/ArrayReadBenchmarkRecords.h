/*
 * Produces one block of serialized bytes for array readers to be timed on. WriteRecordList fills a
 * list, then the list's Transfer hands its records to a StreamedWriter, which calls
 * PlainRecord::Transfer for them. The order of the calls in that method is therefore the stored
 * field order.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Serialize/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

// The records of the array-read benchmarks (StreamedReadArray and
// TypeTreeReadConverted), so that their bytes_per_second compare the readers
// over the same stored bytes.
namespace arrayreadbench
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
// Eight four-byte fields, 12 bytes of position plus 20 for the rest, with no padding.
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

// The type string and field name are the same for every Record, so lists of different record types
// present themselves alike.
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

// Fills `list` with the kElementCount records and writes it, by StreamedWriter, into `bytes`.
inline void WriteRecordList(RecordList& list, dynamic_array<uint8_t>& bytes)
{
    // Records are appended, so pass an empty list to end with exactly kElementCount. The values
    // are exact in a float: i = 3 stores a time of 0.75.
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
    // Ends the cached write; use the bytes only after this call.
    writer.GetCachedWriter().CompleteWriting();
}
}
