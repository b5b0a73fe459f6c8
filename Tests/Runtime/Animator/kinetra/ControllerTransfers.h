#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Animator/kinetra/ControllerConstant.h"
#include "Runtime/Serialize/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialize/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialize/Transfer/StreamedWriter.h"
#include "Runtime/Serialize/Transfer/TypeTreeGenerator.h"
#include "Runtime/Serialize/Transfer/TypeTreeReader.h"

// The stored forms of a controller constant for the tests and the fuzz
// target: written to the plain stream, read back through a stream reader or
// a type tree into an allocator, as a loaded controller keeps them.
namespace kinetra
{
namespace fixture
{
inline std::vector<uint8_t> WriteController(ControllerConstant& constant)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    MemoryCacheWriter sink(buffer);
    StreamedWriter writer;
    writer.GetCachedWriter().InitWrite(sink);
    constant.Transfer(writer);
    writer.GetCachedWriter().CompleteWriting();
    return std::vector<uint8_t>(buffer.begin(), buffer.end());
}

// The type tree of a record, rooted at "Base".
template<class T>
void GenerateRecordTree(T& record, TypeTree& tree)
{
    tree.Reset();
    TypeTreeGenerator generator(tree, 0, &record, sizeof(record));
    generator.BeginTransfer("Base", T::GetTypeString(), &record, kNoTransferFlags);
    record.Transfer(generator);
    generator.EndTransfer();
}

template<class Reader>
void ReadControllerStreamed(ControllerConstant& constant, memory::Allocator& allocator, const uint8_t* data, size_t size)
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

inline void ReadControllerWithTree(const TypeTree& tree, ControllerConstant& constant, memory::Allocator& allocator, const uint8_t* data,
    size_t size)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.assign(data, data + size);
    MemoryCacheReader source(buffer);
    TypeTreeReader reader;
    reader.SetupRead(TypeTreeIterator(tree), 0, size, 0, kMemTempAlloc).InitRead(source, 0, size);
    reader.SetAllocator(&allocator);
    reader.BeginTransfer("Base", "ControllerConstant", nullptr, true);
    constant.Transfer(reader);
    reader.EndTransfer();
}
}
}
