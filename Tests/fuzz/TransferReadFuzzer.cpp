// A record read from damaged data by the three readers. Input: byte 0 picks
// the stored tree's format version, byte 1 the options (bit 0: the tree is
// big-endian, bit 1: the data are), a 32-bit tree length, the stored tree,
// then the record's data. Every reader must stay inside the data, allocate no
// more than the data can hold and finish.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Runtime/Serialize/Transfer/MemoryCacheReader.h"
#include "Tests/fuzz/TransferFuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartTransferFuzzing();
    return 0;
}

namespace
{
template<class Reader>
void ReadStreamed(const dynamic_array<uint8_t>& bytes)
{
    MemoryCacheReader source(bytes);
    Reader reader(0, kMemDefault);
    reader.GetCachedReader().InitRead(source, 0, bytes.size());
    TransferFuzzRecord record;
    record.Transfer(reader);
    reader.GetCachedReader().End();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 6)
        return 0;
    const int version = FuzzTreeVersion(data[0]);
    const bool treeSwapped = (data[1] & 1) != 0;
    const bool dataSwapped = (data[1] & 2) != 0;
    uint32_t treeSize;
    memcpy(&treeSize, data + 2, 4);
    const uint8_t* tree = data + 6;
    const size_t left = size - 6;
    if (treeSize > left)
        treeSize = (uint32_t)left;
    dynamic_array<uint8_t> bytes(kMemDefault);
    bytes.assign(tree + treeSize, data + size);

    ReadStreamed<StreamedReader>(bytes);
    ReadStreamed<StreamedSwapReader>(bytes);

    TypeTree stored;
    const uint8_t* cursor = tree;
    if (!stored.Read(cursor, tree + treeSize, version, treeSwapped))
        return 0;
    MemoryCacheReader source(bytes);
    TypeTreeReader reader;
    reader.SetupRead(TypeTreeIterator(stored), 0, bytes.size(), dataSwapped ? (TransferInstructionFlags)kSwapEndianess : 0u, kMemDefault)
        .InitRead(source, 0, bytes.size());
    TransferFuzzRecord record;
    RedirectTransfer(reader, record);
    reader.GetCachedReader().End();
    return 0;
}
