// Object data arrive from files: counts, sizes and strings may claim anything.
// The streamed readers must stay inside the data, refuse counts the bytes
// cannot hold before allocating, and finish. The first byte chooses the reader.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "TransferFuzzRecord.h"

namespace
{
template<class TReader>
void ReadRecord(const dynamic_array<uint8_t>& data)
{
    MemoryCacheReader source(data);
    TReader reader(0, kMemDefault);
    reader.GetCachedReader().InitRead(source, 0, data.size());
    TransferFuzzRecord record;
    record.Transfer(reader);
    reader.GetCachedReader().End();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    GetMemoryManager().ThreadInitialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t mode = data[0];
    dynamic_array<uint8_t> bytes(kMemDefault);
    bytes.assign(data + 1, data + size);
    if (mode & 1)
        ReadRecord<StreamedSwapReader>(bytes);
    else
        ReadRecord<StreamedReader>(bytes);
    return 0;
}
