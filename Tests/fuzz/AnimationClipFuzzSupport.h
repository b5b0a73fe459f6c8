#pragma once

// Animation clips read by the animation-clip fuzz target. The first input
// byte picks the reader (0x80 byte-swapped, 0x40 type tree, else the plain
// stream); the rest is the clip's stored form.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Serialize/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialize/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Runtime/Serialize/Transfer/TypeTreeGenerator.h"
#include "Runtime/Serialize/Transfer/TypeTreeReader.h"

namespace clipfuzz
{
constexpr uint8_t kSwapped = 0x80;
constexpr uint8_t kTypeTree = 0x40;

inline int DiscardConsole(int, const char* format, va_list args)
{
    char line[64];
    vsnprintf(line, sizeof(line), format, args);
    return 0;
}

inline void Start()
{
    static bool started = [] {
        GetMemoryManager().ThreadInitialize();
        SetConsolePrintHook(DiscardConsole);
        return true;
    }();
    (void)started;
}

template<class Reader>
void Read(Object& object, const uint8_t* data, size_t size)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.assign(data, data + size);
    MemoryCacheReader source(buffer);
    Reader reader(0, kMemTempAlloc);
    reader.GetCachedReader().InitRead(source, 0, size);
    object.VirtualRedirectTransfer(reader);
    reader.GetCachedReader().End();
}

// Against the clip's own current tree, as a file with stored trees would be read.
inline void ReadWithTypeTree(Object& object, const uint8_t* data, size_t size)
{
    TypeTree tree;
    GenerateTypeTree(object, tree, 0);
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.assign(data, data + size);
    MemoryCacheReader source(buffer);
    TypeTreeReader reader;
    reader.SetupRead(TypeTreeIterator(tree), 0, size, 0, kMemBaseObject).InitRead(source, 0, size);
    object.VirtualRedirectTransfer(reader);
    reader.GetCachedReader().End();
}

inline std::vector<uint8_t> Write(Object& object)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    MemoryCacheWriter sink(buffer);
    StreamedWriter writer(0);
    writer.GetCachedWriter().InitWrite(sink);
    object.VirtualRedirectTransfer(writer);
    writer.GetCachedWriter().CompleteWriting();
    return std::vector<uint8_t>(buffer.begin(), buffer.end());
}
}
