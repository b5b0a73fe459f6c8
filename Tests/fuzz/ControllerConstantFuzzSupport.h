#pragma once

// Controller constants read by the controller-constant fuzz target. The
// first input byte picks the reader (0x80 byte-swapped, else the plain
// stream); the rest is the constant's stored form, read into a chained
// allocator as a loaded controller keeps it.
#include <cstdint>
#include <new>
#include <vector>

#include "Runtime/Animator/kinetra/ChainedAllocator.h"
#include "Runtime/Animator/kinetra/ControllerConstant.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Serialize/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialize/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialize/Transfer/StreamedReader.h"
#include "Runtime/Serialize/Transfer/StreamedSwapReader.h"
#include "Runtime/Serialize/Transfer/StreamedWriter.h"
#include "Tests/fuzz/FuzzSeedFile.h"

namespace controllerfuzz
{
using namespace fuzzseeds;

constexpr uint8_t kSwapped = 0x80;

inline kinetra::ControllerConstant* NewConstant(kinetra::memory::ChainedAllocator& allocator)
{
    return new (allocator.Allocate(sizeof(kinetra::ControllerConstant), 16)) kinetra::ControllerConstant();
}

template<class Reader>
void Read(kinetra::ControllerConstant& constant, kinetra::memory::Allocator& allocator, const uint8_t* data, size_t size)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.assign(data, data + size);
    MemoryCacheReader source(buffer);
    Reader reader(0, kMemTempAlloc);
    reader.SetAllocator(&allocator);
    reader.GetCachedReader().InitRead(source, 0, size);
    constant.Transfer(reader);
    reader.GetCachedReader().End();
}

inline void ReadSelected(kinetra::ControllerConstant& constant, kinetra::memory::Allocator& allocator, uint8_t selector,
    const uint8_t* data, size_t size)
{
    if ((selector & kSwapped) != 0)
        Read<StreamedSwapReader>(constant, allocator, data, size);
    else
        Read<StreamedReader>(constant, allocator, data, size);
}

inline std::vector<uint8_t> Write(kinetra::ControllerConstant& constant)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    MemoryCacheWriter sink(buffer);
    StreamedWriter writer(0);
    writer.GetCachedWriter().InitWrite(sink);
    constant.Transfer(writer);
    writer.GetCachedWriter().CompleteWriting();
    return std::vector<uint8_t>(buffer.begin(), buffer.end());
}
}
