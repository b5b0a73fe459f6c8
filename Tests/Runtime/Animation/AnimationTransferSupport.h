#pragma once

// Record transfers for the animation tests: the plain writer and readers
// come from the serialization tests' support (WriteBytes, ReadBytes); the
// tree helpers are here.

#include <cstdint>
#include <vector>

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Serialize/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialize/Transfer/TypeTreeGenerator.h"
#include "Runtime/Serialize/Transfer/TypeTreeReader.h"
#include "Tests/Runtime/Serialize/SerializeTestSupport.h"

// The record's tree rooted at "Base".
template<class T>
void GenerateTree(T& value, TypeTree& tree, TransferInstructionFlags flags = 0)
{
    tree.Reset();
    TypeTreeGenerator generator(tree, flags, &value, sizeof(T));
    generator.BeginTransfer("Base", SerializeTraits<T>::GetTypeString(), &value, kNoTransferFlags);
    SerializeTraits<T>::Transfer(value, generator);
    generator.EndTransfer();
}

// Reads a record against a stored tree; answers the final position.
template<class T>
uint64_t ReadRecordWithTree(const TypeTree& tree, const std::vector<uint8_t>& bytes, T& value,
    TransferInstructionFlags flags = 0)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.assign(bytes.data(), bytes.data() + bytes.size());
    MemoryCacheReader source(buffer);
    TypeTreeReader reader;
    reader.SetupRead(TypeTreeIterator(tree), 0, bytes.size(), flags, kMemTempAlloc).InitRead(source, 0, bytes.size());
    reader.BeginTransfer("Base", SerializeTraits<T>::GetTypeString(), nullptr, true);
    SerializeTraits<T>::Transfer(value, reader);
    reader.EndTransfer();
    return reader.GetCachedReader().End();
}
