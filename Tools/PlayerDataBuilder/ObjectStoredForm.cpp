/*
 * Converts an object to its streamed bytes in memory and back by passing a writer or a reader to
 * the object's own transfer, and looks up whole-number stored types. Both directions use
 * kMemoryFlags, so ReadObject expects bytes laid out as WriteObject makes them.
 */
#include "Tools/PlayerDataBuilder/ObjectStoredForm.h"

#include <cstring>

#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Serialize/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialize/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialize/Transfer/StreamedReader.h"
#include "Runtime/Serialize/Transfer/StreamedWriter.h"

namespace
{
const IntegerType kIntegerTypes[] = {
    {"char", 1, true},
    {"SInt8", 1, true},
    {"UInt8", 1, false},
    {"SInt16", 2, true},
    {"UInt16", 2, false},
    {"int", 4, true},
    {"SInt32", 4, true},
    {"unsigned int", 4, false},
    {"UInt32", 4, false},
    {"SInt64", 8, true},
    {"UInt64", 8, false},
};
}

const IntegerType* FindIntegerType(const char* name, int size)
{
    // Name and size must both match: "int" with size 4 is found, "int" with size 8 gives null.
    for (const IntegerType& type : kIntegerTypes)
        if (type.size == size && std::strcmp(type.name, name) == 0)
            return &type;
    return nullptr;
}

void WriteObject(Object& object, dynamic_array<uint8_t>& bytes)
{
    MemoryCacheWriter sink(bytes);
    StreamedWriter writer(kMemoryFlags);
    writer.GetCachedWriter().InitWrite(sink);
    object.VirtualRedirectTransfer(writer);
    writer.GetCachedWriter().CompleteWriting();
}

void ReadObject(Object& object, const std::vector<uint8_t>& bytes)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    // The memory reader is built on a dynamic_array, hence the copy; buffer is declared first so
    // that it outlives both readers.
    buffer.assign(bytes.data(), bytes.data() + bytes.size());
    MemoryCacheReader source(buffer);
    StreamedReader reader(kMemoryFlags, kMemTempAlloc);
    reader.GetCachedReader().InitRead(source, 0, bytes.size());
    object.VirtualRedirectTransfer(reader);
    reader.GetCachedReader().End();
}
