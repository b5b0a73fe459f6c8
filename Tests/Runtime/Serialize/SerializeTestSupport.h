/*
 * Turns single values into byte vectors and back in memory, using the same transfer for both
 * directions and a reader type chosen by the caller.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Serialize/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialize/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

// The bytes a StreamedWriter produces for `value` (a record with a Transfer template).
template<class T>
std::vector<uint8_t> WriteBytes(T& value, TransferInstructionFlags flags = 0)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    MemoryCacheWriter sink(buffer);
    StreamedWriter writer(flags);
    writer.GetCachedWriter().InitWrite(sink);
    SerializeTraits<T>::Transfer(value, writer);
    // Completes the buffered output, so it must come before the bytes are copied out.
    writer.GetCachedWriter().CompleteWriting();
    return std::vector<uint8_t>(buffer.begin(), buffer.end());
}

// Reads `value` from `bytes` with reader kind TReader; answers the final position.
template<class TReader, class T>
uint64_t ReadBytes(const std::vector<uint8_t>& bytes, T& value, TransferInstructionFlags flags = 0)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.assign(bytes.data(), bytes.data() + bytes.size());
    MemoryCacheReader source(buffer);
    TReader reader(flags, kMemTempAlloc);
    reader.GetCachedReader().InitRead(source, 0, bytes.size());
    SerializeTraits<T>::Transfer(value, reader);
    // Comparing this with the size of the input shows whether the transfer consumed it all.
    return reader.GetCachedReader().End();
}

// Takes ints so that callers need no casts; each keeps its low eight bits, so -1 becomes 255.
inline std::vector<uint8_t> Bytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> out;
    for (int v : values)
        out.push_back((uint8_t)v);
    return out;
}
