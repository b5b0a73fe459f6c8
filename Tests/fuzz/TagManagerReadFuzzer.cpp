// Reads arbitrary bytes as a stored tag manager, then checks what the read
// left: tag numbers a game object can hold, a default sorting layer where the
// default index says, and a stored form that reads back to itself.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Serialize/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialize/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

namespace
{
int DiscardConsole(int, const char* format, va_list args)
{
    char line[64];
    vsnprintf(line, sizeof(line), format, args);
    return 0;
}

void Read(TagManager& tags, const uint8_t* data, size_t size)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.assign(data, data + size);
    MemoryCacheReader source(buffer);
    StreamedReader reader(0, kMemTempAlloc);
    reader.GetCachedReader().InitRead(source, 0, size);
    tags.VirtualRedirectTransfer(reader);
    reader.GetCachedReader().End();
}

void Write(TagManager& tags, dynamic_array<uint8_t>& buffer)
{
    MemoryCacheWriter sink(buffer);
    StreamedWriter writer(0);
    writer.GetCachedWriter().InitWrite(sink);
    tags.VirtualRedirectTransfer(writer);
    writer.GetCachedWriter().CompleteWriting();
}

void Check(const TagManager& tags)
{
    if (tags.StringToTag("Untagged") != 0 || tags.TagToString(5) != "MainCamera")
        __builtin_trap();
    const TagManager::SortingLayers& layers = tags.GetSortingLayers();
    const int defaultIndex = tags.GetDefaultSortingLayer();
    if (defaultIndex < 0 || (size_t)defaultIndex >= layers.size() || layers[defaultIndex].uniqueID != 0)
        __builtin_trap();
    if (!tags.TagToString(TagManager::kLastTagNumber + 1).empty())
        __builtin_trap();
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = [] {
        GetMemoryManager().ThreadInitialize();
        SetConsolePrintHook(DiscardConsole);
        return true;
    }();
    (void)started;

    TagManager* tags = new TagManager(kMemBaseObject);
    Read(*tags, data, size);
    Check(*tags);

    dynamic_array<uint8_t> first(kMemTempAlloc);
    Write(*tags, first);
    Read(*tags, first.data(), first.size());
    Check(*tags);
    dynamic_array<uint8_t> second(kMemTempAlloc);
    Write(*tags, second);
    if (first.size() != second.size() || (first.size() != 0 && memcmp(first.data(), second.data(), first.size()) != 0))
        __builtin_trap();
    delete tags;
    return 0;
}
