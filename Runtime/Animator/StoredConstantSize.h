#pragma once

#include <cstdint>
#include <new>

#include "Runtime/Animator/kinetra/ChainedAllocator.h"
#include "Runtime/Animator/kinetra/OneBlockRead.h"
#include "Runtime/Serialize/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialize/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialize/Transfer/StreamedReader.h"
#include "Runtime/Serialize/Transfer/StreamedWriter.h"

// The bytes reading a stored constant takes, which is what an asset declares
// as the constant's size so that the player reserves one block and reads it
// once. A constant built in one tight block needs less than its reader:
// the reader aligns every record and fills in the ones the builder left
// out, so the size of the built block would be short. Measured by storing
// the constant and reading it back into a scratch arena the way a loaded
// asset does. Main thread or any thread; allocates temporaries.
template<class Constant>
uint32_t MeasureStoredConstantSize(Constant& constant)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter sink(bytes);
    StreamedWriter writer;
    writer.GetCachedWriter().InitWrite(sink);
    constant.Transfer(writer);
    writer.GetCachedWriter().CompleteWriting();

    MemoryCacheReader source(bytes);
    StreamedReader reader(kNoTransferInstructionFlags, kMemTempAlloc);
    kinetra::memory::ChainedAllocator scratch;
    reader.SetAllocator(&scratch);
    reader.GetCachedReader().InitRead(source, 0, bytes.size());
    const size_t size = kinetra::memory::ReadInOneBlock(reader, scratch, 0, [&] {
        void* storage = scratch.Allocate(sizeof(Constant), 16);
        if (storage != nullptr)
            (new (storage) Constant())->Transfer(reader);
    });
    reader.GetCachedReader().End();
    return (uint32_t)size;
}
